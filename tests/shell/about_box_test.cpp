/*
 * Checks the about box that the main window opens from its menu: its title, fixed size, texts and
 * flags. It also checks that the box runs modally until its close button is clicked, and that its
 * two address labels hand their web and mail addresses to the desktop. A UrlRecorder catches those
 * addresses in place of a browser or mail program. A zero-delay timer acts on the box from inside
 * the modal loop that N3's trigger starts.
 */
#include "shell/about_box.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "shell/main_form.h"
#include "tests/shell/qt_print.h"
#include "tests/shell/window_fixture.h"
#include "tests/support/frame_controls.h"

namespace varnok {
namespace {

using test::Controls;

// Takes the addresses the program hands to the desktop, instead of a
// browser or mail program.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    UrlRecorder() {
        // The handler is named by its slot, so Open must stay a slot and the file must pass
        // through moc, hence the include at the end.
        QDesktopServices::setUrlHandler("http", this, "Open");
        QDesktopServices::setUrlHandler("mailto", this, "Open");
    }
    // Unsetting restores the desktop's own handling for later tests.
    ~UrlRecorder() override {
        QDesktopServices::unsetUrlHandler("http");
        QDesktopServices::unsetUrlHandler("mailto");
    }

    QList<QUrl> opened;

public slots:
    void Open(const QUrl& url) { opened << url; }
};

using AboutBox = test::WindowFixture;

TEST_F(AboutBox, ShowsModallyUntilClosedAndOpensTheMakersAddresses) {
    TForm1 window(sock, clock);
    TForm3 about(window.MakerSiteAction(), window.MakerMailAction());
    window.SetAboutBox(&about);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    UrlRecorder recorder;

    EXPECT_EQ(about.windowTitle(), "О программе");
    EXPECT_EQ(about.size(), QSize(229, 240));
    EXPECT_EQ(about.minimumSize(), about.maximumSize()) << "not resizable";
    // Without these hints the title bar offers no way to close the box.
    EXPECT_FALSE(about.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(about.windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_EQ(about.Button1->text(), "Закрыть");
    EXPECT_EQ(about.Label1->text(), "Varnok 1.4 beta\nВерсия 1.4.0.143, 12.12.2026");
    EXPECT_EQ(about.Label6->text(), "www.kmor.example");
    EXPECT_EQ(about.Label5->text(), "info@kmor.example");

    // A second run shows that the box opens again after it has been closed.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        bool checked = false;
        QTimer::singleShot(0, &about, [&] {
            EXPECT_TRUE(about.isVisible());
            EXPECT_EQ(QApplication::activeModalWidget(), &about);
            EXPECT_EQ(about.Label4->text(), "KMOR");

            QTest::mouseClick(about.Label6, Qt::LeftButton);
            QTest::mouseClick(about.Label5, Qt::LeftButton);
            // Escape would close a plain dialog; this box stays open.
            QTest::keyClick(&about, Qt::Key_Escape);
            EXPECT_TRUE(about.isVisible()) << "only Закрыть closes the box";
            EXPECT_EQ(QApplication::activeModalWidget(), &about);

            QTest::mouseClick(about.Button1, Qt::LeftButton);
            checked = true;
        });
        Controls(window).N3->trigger();  // returns when the box has closed
        EXPECT_TRUE(checked);
        EXPECT_FALSE(about.isVisible());
    }
    // Each run's two clicks add one web and one mail address, in click order.
    EXPECT_EQ(recorder.opened,
              (QList<QUrl>{QUrl("http://www.kmor.example"), QUrl("mailto:info@kmor.example"),
                           QUrl("http://www.kmor.example"), QUrl("mailto:info@kmor.example")}));
}

}  // namespace
}  // namespace varnok

#include "about_box_test.moc"
