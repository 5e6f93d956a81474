// Both programs' windows on a desktop with a window manager that frames
// them (the test runs under tests/support/with-window-manager.sh): the frame
// arrives only after the window has been shown, and the window must still
// take its designed outer size in the middle of the desktop, keep its
// minimum outer size, and open its dialogs at their designed sizes.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <memory>
#include <string>

#include "settings/calib_dialog.h"
#include "shell/about_box.h"
#include "shell/main_form.h"
#include "tests/release13/window13_fixture.h"
#include "tests/shell/qt_print.h"
#include "tests/shell/window_fixture.h"
#include "tests/support/frame_controls.h"
#include "tests/support/modal.h"

namespace varnok::test {
namespace {

using test::Controls;

std::string Text(const QRect& r) {
    return std::to_string(r.width()) + " x " + std::to_string(r.height()) + " at " +
           std::to_string(r.x()) + ", " + std::to_string(r.y());
}

// The window is on the screen and the window manager has framed it; a busy
// machine may take seconds over it.
bool Framed(QWidget& window) {
    return QTest::qWaitForWindowExposed(&window, 15000) &&
           QTest::qWaitFor([&] { return window.frameGeometry() != window.geometry(); }, 15000);
}

QPoint DesktopCentre() {
    return QGuiApplication::primaryScreen()->availableGeometry().center();
}

// Centred: the outer rectangle's middle at the desktop's, give or take the
// pixel an odd difference of sizes leaves; a window framed a moment ago is
// given the moment to place itself again.
void ExpectCentred(const QWidget& window) {
    const auto off = [&] { return window.frameGeometry().center() - DesktopCentre(); };
    (void)QTest::qWaitFor([&] { return std::abs(off().x()) <= 1 && std::abs(off().y()) <= 1; },
                          10000);
    EXPECT_LE(std::abs(off().x()), 1) << Text(window.frameGeometry());
    EXPECT_LE(std::abs(off().y()), 1) << Text(window.frameGeometry());
}

using Desktop = WindowFixture;

TEST_F(Desktop, MainWindowTakesItsOuterSizeInTheMiddleAndKeepsItsMinimum) {
    TForm1 window(sock, clock);
    TForm3 about(window.MakerSiteAction(), window.MakerMailAction());
    window.SetAboutBox(&about);
    window.show();
    ASSERT_TRUE(Framed(window)) << "no window manager framed the window";
    // The placement is made again once the frame is known.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return window.frameGeometry().size() == QSize(800, 600); }, 10000))
        << Text(window.frameGeometry());
    ExpectCentred(window);

    window.resize(500, 400);
    QTest::qWait(200);
    EXPECT_GE(window.frameGeometry().width(), 800);
    EXPECT_GE(window.frameGeometry().height(), 600);

    WithModal([&] { Controls(window).N3->trigger(); },
              [&](QWidget& box) {
                  EXPECT_EQ(&box, &about);
                  EXPECT_EQ(box.size(), QSize(229, 240));
                  EXPECT_TRUE(Framed(box));
                  ExpectCentred(box);
                  box.close();
              });
}

TEST_F(Desktop, CalibrationDialogOpensAtItsDesignedSize) {
    TForm1 window(sock, clock);
    TForm2 dialog(window.Session(), window.calibrationAccepted);
    window.SetCalibrationDialog(&dialog);
    window.show();
    ASSERT_TRUE(Framed(window));
    Controls(window).Button5->setEnabled(true);
    WithModal([&] { Controls(window).Button5->click(); },
              [&](QWidget& box) {
                  EXPECT_EQ(&box, &dialog);
                  EXPECT_EQ(box.size(), QSize(403, 164));
                  EXPECT_TRUE(Framed(box));
                  window.EndCalibration();
                  box.close();
              });
}

using Desktop13 = Window13Fixture;

TEST_F(Desktop13, WindowIsCentredAndKeepsTheMinimumOuterSize) {
    form().show();
    ASSERT_TRUE(Framed(form()));
    ExpectCentred(form());
    EXPECT_GE(form().frameGeometry().width(), 800);
    EXPECT_GE(form().frameGeometry().height(), 600);
}

}  // namespace
}  // namespace varnok::test
