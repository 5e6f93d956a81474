// Both programs' windows on a laptop's small screen (the ctest registrations
// give the offscreen platform one of 1366 x 768 at 125 %, 1093 x 614
// logical pixels, or of 1280 x 720 at 150 %, 853 x 480, less than the main
// window's 600): every window, dialog and message box lies inside the
// screen's available area, and the main window is no larger than it.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <string>

#include "settings/calib_dialog.h"
#include "settings/settings_save.h"
#include "shell/about_box.h"
#include "shell/main_form.h"
#include "tests/release13/window13_fixture.h"
#include "tests/shell/window_fixture.h"
#include "tests/support/frame_controls.h"
#include "tests/support/modal.h"

namespace varnok::test {
namespace {

std::string Text(const QRect& r) {
    return std::to_string(r.width()) + " x " + std::to_string(r.height()) + " at " +
           std::to_string(r.x()) + ", " + std::to_string(r.y());
}

void ExpectInside(const QWidget& window) {
    const QRect area = window.screen()->availableGeometry();
    EXPECT_TRUE(area.contains(window.frameGeometry()))
        << window.objectName().toStdString() << ": " << Text(window.frameGeometry()) << " outside "
        << Text(area);
}

using SmallScreen = WindowFixture;

TEST_F(SmallScreen, MainWindowItsDialogsAndMessageBoxesStayOnTheScreen) {
    TForm1 window(sock, clock);
    TForm3 about(window.MakerSiteAction(), window.MakerMailAction());
    window.SetAboutBox(&about);
    TForm2 dialog(window.Session(), window.calibrationAccepted);
    window.SetCalibrationDialog(&dialog);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ExpectInside(window);
    const QSize area = window.screen()->availableGeometry().size();
    EXPECT_EQ(window.frameGeometry().size(), QSize(800, 600).boundedTo(area))
        << "the designed size, or the screen's where it is smaller";

    WithModal([&] { Controls(window).N3->trigger(); },
              [&](QWidget& box) {
                  ExpectInside(box);
                  box.close();
              });
    Controls(window).Button5->setEnabled(true);
    WithModal([&] { Controls(window).Button5->click(); },
              [&](QWidget& box) {
                  ExpectInside(box);
                  window.EndCalibration();
                  box.close();
              });
    WithModal([&] { AskToStopEngine(&window); },
              [&](QWidget& box) {
                  ExpectInside(box);
                  QTest::keyClick(&box, Qt::Key_Escape);
              });
}

using SmallScreen13 = Window13Fixture;

TEST_F(SmallScreen13, WindowAndItsCalibrationDialogStayOnTheScreen) {
    form().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form()));
    ExpectInside(form());
    Controls(form()).Button5->setEnabled(true);
    WithModal([&] { Controls(form()).Button5->click(); },
              [&](QWidget& box) {
                  ExpectInside(box);
                  box.close();
              });
}

}  // namespace
}  // namespace varnok::test
