// The Settings view and the calibration dialog as the main window builds
// and reaches them.
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include "settings/message_box.h"
#include "shell/main_form.h"
#include "tests/settings/unit_memory.h"
#include "tests/support/frame_controls.h"

namespace varnok {
namespace {

using test::Controls;

using test::FakeLine;
using test::UnitMemory;
using Seen = std::vector<std::string>;

class SettingsWindowTest : public ::testing::Test {
protected:
    // Every frame the tests' steps send is answered from the unit memory.
    void SetUp() override { memory.Attach(line); }

    // A read queued as the polling does, answered, and its notification
    // dispatched by the window.
    void Read(const DataObject& object) {
        // The answer lands in the object's value buffer, and the window learns of it through a
        // posted event.
        line.sock->ReadObject(object.object, object.offset, ValueBuffer(object), object.length, 0);
        test::RunLine(line);
        // Delivers the posted notification, which the window dispatches to the view or the gauge.
        QCoreApplication::sendPostedEvents();
    }

    // The unit outlives the line, whose end closes the session.
    UnitMemory memory;
    FakeLine line;
    TForm1 window{*line.sock, line.clock};
    TForm2 dialog{window.Session(), window.calibrationAccepted};
};

TEST_F(SettingsWindowTest, AnswersReachTheViewAndTheGaugeThroughTheDispatch) {
    // The window dispatches nothing while disconnected.
    window.isConnected = 1;
    // 1009, 2 is the warm idle speed, F1 03 02 00 in the frames.
    memory.words[{1009, 2}] = 650;
    memory.words[{105, 14}] = 300;
    Read(objects::kWarmIdleSpeed);
    EXPECT_EQ(Controls(window).Edit4->text(), "650");
    EXPECT_TRUE(Controls(window).Edit4->isEnabled());
    EXPECT_TRUE(Controls(window).Label10->isEnabled());

    // A read with no dialog set must pass without effect.
    Read(objects::kPedal2Reading);  // no dialog yet: nothing to move
    window.SetCalibrationDialog(&dialog);
    Read(objects::kPedal2Reading);
    // The reading at 105, 14 moves the calibration dialog's gauge.
    EXPECT_EQ(dialog.CGauge1->value(), 300);
}

TEST_F(SettingsWindowTest, FieldsOfTheWindowWriteAndReadBack) {
    window.isConnected = 1;
    Controls(window).Edit4->setEnabled(true);
    Controls(window).Edit4->setText("640");
    QTest::keyClick(Controls(window).Edit4, Qt::Key_Return);
    test::RunLine(line);
    EXPECT_EQ(test::SeenHex(line), (Seen{"A1 F1 03 02 00 80 02", "A0 F1 03 02 00 02 00"}));
    // Emptied by hand; the posted answer of the read-back fills 640 in again.
    Controls(window).Edit4->setText("");
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(Controls(window).Edit4->text(), "640");

    line.seen.clear();
    Controls(window).CheckBox4->setEnabled(true);
    Controls(window).CheckBox4->click();
    test::RunLine(line);
    EXPECT_EQ(test::SeenHex(line), (Seen{"A1 02 F0 00 00 01 00", "A0 02 F0 00 00 02 00"}));
}

TEST_F(SettingsWindowTest, SaveButtonStoresTheSettings) {
    // The save runs with the engine-running value at 0.
    StoreUnsigned16(objects::kEngineRunning, 0);
    std::vector<QString> shown;
    // Answers any message box at once with Ok and records its text instead of showing it.
    MessageBoxAnswer answer([&](const MessageBoxRequest& request) {
        shown.push_back(request.text);
        return QMessageBox::Ok;
    });
    Controls(window).Button4->setEnabled(true);
    Controls(window).Button4->click();
    EXPECT_EQ(shown, std::vector<QString>{"Настройки успешно сохранены!"});
}

TEST_F(SettingsWindowTest, CalibrationButtonsOpenTheirChannelAndTheSessionEndClosesIt) {
    window.SetCalibrationDialog(&dialog);
    for (const auto& [button, title] :
         {std::pair{Controls(window).Button5, "Калибровка педали (1 канал)"},
          std::pair{Controls(window).Button7, "Калибровка педали (2 канал)"}}) {
        window.calibrationAccepted = {true, true};
        QString seenTitle;
        // Runs inside the dialog's modal loop that the click starts, ends the calibration from
        // there, and so lets click() return.
        QTimer::singleShot(0, &dialog, [&] {
            seenTitle = dialog.windowTitle();
            window.EndCalibration();
        });
        button->setEnabled(true);
        button->click();
        EXPECT_EQ(seenTitle, title);
        EXPECT_FALSE(dialog.isVisible());
        // Button5 is channel 0 and Button7 channel 1; only the chosen channel's mark is cleared.
        const int channel = button == Controls(window).Button5 ? 0 : 1;
        EXPECT_FALSE(window.calibrationAccepted[channel]);
        EXPECT_TRUE(window.calibrationAccepted[1 - channel]);
    }
    // Calibration only reads: no frame starts with the write marker A1.
    for (const std::string& frame : test::SeenHex(line)) {
        EXPECT_NE(frame.rfind("A1", 0), 0U) << "nothing is written: " << frame;
    }
}

}  // namespace
}  // namespace varnok
