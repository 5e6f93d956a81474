// Both programs' windows on a screen scaled above 100 %, as most laptops
// run: the ctest registrations give the offscreen platform a screen of
// device pixel ratio 1.25, 1.5 or 2 (or scale everything with
// QT_SCALE_FACTOR). Each window starts, connects to varnok-unit, runs every
// view with values arriving, and opens its calibration dialog, its About box
// and a message box; the trend graph's picture is made at the screen's ratio
// and the windows keep their designed sizes in logical pixels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QtMath>
#include <memory>
#include <string>

#include "link/posix_serial_channel.h"
#include "livedata/data_objects.h"
#include "release13/program_windows.h"
#include "settings/calib_dialog.h"
#include "settings/settings_save.h"
#include "shell/about_box.h"
#include "tests/robustness/unit_window.h"
#include "tests/robustness/unit_window13.h"
#include "tests/support/frame_controls.h"
#include "tests/support/modal.h"
#include "tests/support/screenshot.h"
#include "tools/virtual-unit/virtual_unit.h"

namespace varnok::test {
namespace {

using test::Controls;

// The ratio the test was started at.
qreal ScreenRatio() {
    return QGuiApplication::primaryScreen()->devicePixelRatio();
}

// A screenshot named after the window and the screen's scale in per cent.
void SaveScaledScreenshot(QWidget& window, const QString& name) {
    SaveScreenshot(window, QStringLiteral("%1-%2").arg(name).arg(qRound(ScreenRatio() * 100)));
}

// A grab of the window: as many device pixels as the ratio gives, and drawn.
void ExpectDrawnAtRatio(QWidget& window, qreal ratio) {
    const QImage image = window.grab().toImage();
    ASSERT_FALSE(image.isNull()) << window.objectName().toStdString();
    EXPECT_EQ(image.devicePixelRatio(), ratio) << window.objectName().toStdString();
    EXPECT_NEAR(image.width(), window.width() * ratio, 1.0) << window.objectName().toStdString();
}

// The trend graph's picture has the device size of the graph area.
void ExpectGraphAtRatio(const InformationGraph& graph, qreal ratio) {
    ASSERT_NE(graph.Graph(), nullptr);
    const QImage& picture = graph.Graph()->Picture();
    const QRect area = graph.GraphArea();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.devicePixelRatio(), ratio);
    EXPECT_EQ(picture.size(),
              QSize(qCeil(area.width() * ratio - 1e-6), qCeil(area.height() * ratio - 1e-6)));
}

// The engine's stop question, shown for real and closed by the user.
void ExpectMessageBoxCloses(QWidget* owner, qreal ratio) {
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    WithModal([&] { answer = AskToStopEngine(owner); },
              [&](QWidget& box) {
                  ExpectDrawnAtRatio(box, ratio);
                  QTest::keyClick(&box, Qt::Key_Escape);
              });
    EXPECT_NE(answer, QMessageBox::Ok);
}

class HighDpi14 : public UnitWindow {};

TEST_F(HighDpi14, WindowRunsEveryViewAndDialogConnected) {
    const qreal ratio = ScreenRatio();
    EXPECT_EQ(form->devicePixelRatioF(), ratio);
    EXPECT_EQ(form->frameGeometry().size(), QSize(800, 600));
    TForm2 dialog(form->Session(), form->calibrationAccepted);
    form->SetCalibrationDialog(&dialog);
    TForm3 about(form->MakerSiteAction(), form->MakerMailAction());
    form->SetAboutBox(&about);

    Connect();
    ASSERT_TRUE(AwaitReads(objects::kEngineSpeedN1, 3));
    ExpectGraphAtRatio(form->informationGraph, ratio);
    ExpectDrawnAtRatio(*form, ratio);

    // Every view with values arriving, the Information view last so that the
    // graph is painted again after the others covered it.
    for (QAction* view : {Controls(*form).N7, Controls(*form).N8, Controls(*form).N6}) {
        SCOPED_TRACE(view->objectName().toStdString());
        view->trigger();
        ASSERT_TRUE(AwaitReads(objects::kEngineSpeedN1, 2));
        ExpectDrawnAtRatio(*form, ratio);
    }
    if (!qEnvironmentVariableIsEmpty("VARNOK_SCREENSHOTS")) {
        AwaitReads(objects::kEngineSpeedN1, 40, 15000);  // a few seconds of curves
        SaveScaledScreenshot(*form, "varnok");
    }
    form->resize(1000, 700);
    ASSERT_TRUE(AwaitReads(objects::kEngineSpeedN1, 2));
    ExpectGraphAtRatio(form->informationGraph, ratio);

    Controls(*form).N8->trigger();
    WithModal([&] { Controls(*form).Button5->click(); },
              [&](QWidget& modal) {
                  EXPECT_EQ(&modal, &dialog);
                  EXPECT_EQ(dialog.size(), QSize(403, 164));
                  ExpectDrawnAtRatio(dialog, ratio);
                  form->EndCalibration();
              });
    WithModal([&] { Controls(*form).N3->trigger(); },
              [&](QWidget& modal) {
                  EXPECT_EQ(&modal, &about);
                  EXPECT_EQ(about.size(), QSize(229, 240));
                  ExpectDrawnAtRatio(about, ratio);
                  QTest::mouseClick(about.Button1, Qt::LeftButton);
              });
    ExpectMessageBoxCloses(form.get(), ratio);

    // Still connected and polling after all of it.
    Controls(*form).N6->trigger();
    EXPECT_TRUE(AwaitReads(objects::kEngineSpeedN1, 2));
    EXPECT_EQ(form->isConnected, 1);
}

using HighDpi13 = UnitWindow13;

TEST_F(HighDpi13, WindowRunsEveryViewAndDialogConnected) {
    const qreal ratio = ScreenRatio();
    release13::TForm1& form = this->form();
    Connect();
    EXPECT_EQ(form.devicePixelRatioF(), ratio);

    // The graph takes a cycle of values every polling round.
    const auto graphCount = [&] { return form.informationGraph.Count(kGraphEngineSpeed1); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return graphCount() >= 2; }, 5000));
    ExpectGraphAtRatio(form.informationGraph, ratio);
    for (QToolButton* view :
         {Controls(form).SpeedButton2, Controls(form).SpeedButton3, Controls(form).SpeedButton1}) {
        SCOPED_TRACE(view->objectName().toStdString());
        view->click();
        const int before = graphCount() + 1;
        EXPECT_TRUE(QTest::qWaitFor([&] { return graphCount() >= std::min(before, 50); }, 3000));
        ExpectDrawnAtRatio(form, ratio);
    }
    ExpectGraphAtRatio(form.informationGraph, ratio);
    SaveScaledScreenshot(form, "varnok13");

    Controls(form).SpeedButton3->click();
    WithModal([&] { Controls(form).Button5->click(); },
              [&](QWidget& modal) {
                  EXPECT_EQ(&modal, &windows->form2);
                  EXPECT_EQ(modal.size(), QSize(403, 156));
                  ExpectDrawnAtRatio(modal, ratio);
                  form.EndCalibration();
              });
    WithModal([&] { Controls(form).N3->trigger(); },
              [&](QWidget& modal) {
                  EXPECT_EQ(&modal, &windows->form3);
                  ExpectDrawnAtRatio(modal, ratio);
                  QTest::mouseClick(windows->form3.Button1, Qt::LeftButton);
              });
    ExpectMessageBoxCloses(&form, ratio);
    Controls(form).SpeedButton1->click();
    EXPECT_EQ(form.isConnected, 1);
}

}  // namespace
}  // namespace varnok::test
