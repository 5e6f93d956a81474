// Both programs' windows on a desktop with a window manager that frames
// them (the test runs under tests/support/with-window-manager.sh): the frame
// arrives only after the window has been shown, and the window must still
// take its designed outer size in the middle of the desktop, keep its
// minimum outer size, and open its dialogs at their designed sizes.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>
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

// The window with its frame, as the window system has it now. The widget's
// own copy (QWidget::frameGeometry) is brought up to date only when the
// window moves or is resized: a frame that arrives after the window's last
// move, as it does on a busy desktop, never shows there.
QRect Outer(const QWidget& window) {
    return window.windowHandle()->frameGeometry();
}

// The window is on the screen and the window manager has framed it; a busy
// machine may take seconds over it.
bool Framed(QWidget& window) {
    return QTest::qWaitForWindowExposed(&window, 15000) &&
           QTest::qWaitFor([&] { return Outer(window) != window.windowHandle()->geometry(); },
                           15000);
}

QPoint DesktopCentre() {
    return QGuiApplication::primaryScreen()->availableGeometry().center();
}

// Centred: the outer rectangle's middle at the desktop's, give or take the
// pixel an odd difference of sizes leaves; a window framed a moment ago is
// given the moment to place itself again.
void ExpectCentred(const QWidget& window) {
    const auto off = [&] { return Outer(window).center() - DesktopCentre(); };
    (void)QTest::qWaitFor([&] { return std::abs(off().x()) <= 1 && std::abs(off().y()) <= 1; },
                          10000);
    EXPECT_LE(std::abs(off().x()), 1) << Text(Outer(window));
    EXPECT_LE(std::abs(off().y()), 1) << Text(Outer(window));
}

using Desktop = WindowFixture;

TEST_F(Desktop, MainWindowTakesItsOuterSizeInTheMiddleAndKeepsItsMinimum) {
    TForm1 window(sock, clock);
    TForm3 about(window.MakerSiteAction(), window.MakerMailAction());
    window.SetAboutBox(&about);
    window.show();
    ASSERT_TRUE(Framed(window)) << "no window manager framed the window";
    // The placement is made again once the frame is known.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Outer(window).size() == QSize(800, 600); }, 10000))
        << Text(Outer(window));
    ExpectCentred(window);

    window.resize(500, 400);
    QTest::qWait(200);
    EXPECT_GE(Outer(window).width(), 800);
    EXPECT_GE(Outer(window).height(), 600);

    WithModal([&] { Controls(window).N3->trigger(); },
              [&](QWidget& box) {
                  EXPECT_EQ(&box, &about);
                  EXPECT_EQ(box.size(), QSize(229, 240));
                  EXPECT_TRUE(Framed(box));
                  ExpectCentred(box);
                  box.close();
              });
}

// Maximized right after it was shown, before the window manager's frame
// has arrived: the frame's arrival used to place the window again at
// 800 x 600 in the middle, undoing the maximize.
TEST_F(Desktop, AMaximizeWhileTheFrameIsAwaitedIsKept) {
    TForm1 window(sock, clock);
    window.show();
    window.showMaximized();
    ASSERT_TRUE(Framed(window)) << "no window manager framed the window";
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Long enough for every check of the frame watch that could still act.
    EXPECT_FALSE(QTest::qWaitFor([&] { return !window.isMaximized(); }, 2000));
    EXPECT_TRUE(window.isMaximized());
    EXPECT_GT(Outer(window).width(), available.width() * 9 / 10) << Text(Outer(window));
    EXPECT_GT(Outer(window).height(), available.height() * 9 / 10) << Text(Outer(window));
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
    EXPECT_GE(Outer(form()).width(), 800);
    EXPECT_GE(Outer(form()).height(), 600);
}

// On a small desktop (the registration desktop_test@1280x720-125: a
// laptop's 1280 x 720 at 125 %, 1024 x 576 logical pixels, less than the
// main window's 600) the framed windows are no larger than the desktop and
// lie inside it, caption bar included. On a large one they are centred.
void ExpectInsideDesktop(const QWidget& window) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    (void)QTest::qWaitFor([&] { return area.contains(Outer(window)); }, 10000);
    EXPECT_TRUE(area.contains(Outer(window))) << Text(Outer(window)) << " in " << Text(area);
}

TEST_F(Desktop, SmallDesktopKeepsTheWindowAndItsAboutBoxInside) {
    TForm1 window(sock, clock);
    TForm3 about(window.MakerSiteAction(), window.MakerMailAction());
    window.SetAboutBox(&about);
    window.show();
    ASSERT_TRUE(Framed(window));
    ExpectInsideDesktop(window);
    WithModal([&] { Controls(window).N3->trigger(); },
              [&](QWidget& box) {
                  EXPECT_TRUE(Framed(box));
                  ExpectInsideDesktop(box);
                  box.close();
              });
}

TEST_F(Desktop13, SmallDesktopKeepsTheWindowInside) {
    form().show();
    ASSERT_TRUE(Framed(form()));
    ExpectInsideDesktop(form());
}

}  // namespace
}  // namespace varnok::test
