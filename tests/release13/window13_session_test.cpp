// The 1.3 program's windows against varnok-unit on a pseudo-terminal: the
// real window (offscreen), the synchronous link object with its link
// thread, the polling thread and the serial channel, and the simulated unit
// in-process. The frames the unit receives are taken from its trace.
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <algorithm>
#include <sstream>

#include "settings/settings_save.h"
#include "tests/release13/window13_fixture.h"
#include "tests/settings/recorded_boxes.h"
#include "tests/shell/port_fault_texts.h"
#include "tests/support/frame_controls.h"
#include "tests/support/user_rights.h"
#include "tools/virtual-unit/virtual_unit.h"

namespace varnok::test {
namespace {

using test::Controls;

using unit::UnitModel;
using unit::VirtualUnit;
using Strings = std::vector<std::string>;

// QTest::qWaitFor runs the Qt event loop while it polls the condition. It returns false if the
// condition is still false when the time runs out.
bool WaitFor(const std::function<bool()>& condition, int milliseconds = 5000) {
    return QTest::qWaitFor(condition, milliseconds);
}

// The service data of a frame as the unit's trace prints it (the whole
// frame, header and checksum included).
std::string ServiceData(const std::vector<unsigned>& frame) {
    // The low six bits of the first byte give the data length, with data starting at index 3. When
    // they are zero, the length is in byte 3 and the data starts at index 4. The loop stops at the
    // frame's end, so a short frame gives fewer bytes, and the trailing checksum is never
    // included.
    if (frame.size() < 4) return {};
    const bool lengthByte = (frame[0] & 0x3F) == 0;
    const std::size_t start = lengthByte ? 4 : 3;
    const std::size_t length = lengthByte ? frame[3] : (frame[0] & 0x3F);
    std::string out;
    for (std::size_t i = start; i < start + length && i < frame.size(); ++i) {
        char hex[4];
        // Four chars hold a space, two hex digits and the terminating zero.
        std::snprintf(hex, sizeof hex, "%s%02X", out.empty() ? "" : " ", frame[i]);
        out += hex;
    }
    return out;
}

class Session13 : public Window13Fixture {
protected:
    // The unit serving and the window shown, with the unit's port in its box.
    void StartUnit(unit::UnitOptions options = {}) {
        // No driver model, no pacing on the line, and a trace that Received parses for the frames
        // the unit got.
        options.model.driver = false;  // the pedal stays where the test puts it
        options.line.pace = false;
        options.line.trace = true;
        unitSim = std::make_unique<VirtualUnit>(options);
        unitSim->SetTraceStream(&trace);
        std::string error;
        ASSERT_TRUE(unitSim->Start(error)) << error;
        form().show();
        // The connect button opens whatever port name is in this box.
        Controls(form()).ComboBox1->setEditText(QString::fromStdString(unitSim->PortName()));
    }
    void Start(unit::UnitOptions options = {}) {
        ASSERT_NO_FATAL_FAILURE(StartUnit(options));
        Controls(form()).Button1->click();
        ASSERT_EQ(form().isConnected, 1) << form().StatusText().toStdString();
    }
    void TearDown() override {
        // The window is closed and released before the unit is destroyed.
        Window13Fixture::TearDown();
        unitSim.reset();
    }

    // The service data of every frame the unit has received, in order.
    Strings Received() {
        // The trace text is taken through WithModel, the same call that reaches the unit's model.
        const std::string text = unitSim->WithModel([this](UnitModel&) { return trace.str(); });
        Strings frames;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string time, baud, direction, word;
            // Each trace line starts with a time, a baud rate and a direction. Only "rx" lines,
            // the frames the unit received, are kept.
            words >> time >> baud >> direction;
            if (direction != "rx") continue;
            std::vector<unsigned> bytes;
            // Hex bytes run until the first word that starts with '('.
            while (words >> word && word.front() != '(')
                bytes.push_back(std::stoul(word, nullptr, 16));
            frames.push_back(ServiceData(bytes));
        }
        return frames;
    }
    // Those that start with `prefix`, from frame `from` on.
    Strings Received(const std::string& prefix, std::size_t from = 0) {
        const Strings all = Received();
        Strings out;
        for (std::size_t i = from; i < all.size(); ++i) {
            // rfind with position 0 matches only at the start, so this is a starts-with test.
            if (all[i].rfind(prefix, 0) == 0) out.push_back(all[i]);
        }
        return out;
    }
    std::int64_t UnitValue(std::uint16_t object, std::uint16_t offset, std::uint16_t length = 2) {
        return unitSim->WithModel([&](UnitModel& model) {
            // Stays -1 unless Peek writes it.
            std::int64_t value = -1;
            model.Peek(object, offset, length, value);
            return value;
        });
    }
    // The session ended without StopDiagnosticSession or StopCommunication.
    void ExpectDroppedWithoutStopRequests() {
        EXPECT_EQ(form().isConnected, 0);
        EXPECT_EQ(form().StatusText(), "Отключен");
        EXPECT_EQ(Controls(form()).Button1->text(), "Подключить");
        EXPECT_TRUE(Controls(form()).ComboBox1->isEnabled());
        EXPECT_FALSE(form().Timer1->isActive());
        EXPECT_FALSE(Controls(form()).Button2->isEnabled());
        EXPECT_EQ(sock.sessionOpen.load(), 0);
        // Gives any late stop request time to reach the unit's trace before the checks.
        QTest::qWait(200);
        EXPECT_EQ(Received("20"), Strings());
        EXPECT_EQ(Received("82"), Strings());
    }

    std::ostringstream trace;
    std::unique_ptr<VirtualUnit> unitSim;
    RecordedBoxes boxes;
};

TEST_F(Session13, ConnectShowsTheTotalsThenPollingCyclesUntilTheUnitIsLost) {
    ASSERT_NO_FATAL_FAILURE(Start());
    release13::TForm1& f = form();
    // The engine totals are shown at once and not read again.
    EXPECT_EQ(Controls(f).ListView2->topLevelItem(0)->text(1).toLongLong(), UnitValue(803, 0, 4));
    EXPECT_EQ(Controls(f).ListView2->topLevelItem(1)->text(1).toLongLong(), UnitValue(803, 4, 4));
    EXPECT_TRUE(f.StatusText().startsWith("Подключен: ")) << f.StatusText().toStdString();
    EXPECT_EQ(f.firmwareVersion, 276);
    EXPECT_TRUE(f.Timer1->isActive());
    EXPECT_FALSE(Controls(f).ComboBox1->isEnabled());
    EXPECT_EQ(Controls(f).Button1->text(), "Отключить");
    EXPECT_TRUE(Controls(f).Button2->isEnabled() && Controls(f).Button3->isEnabled() &&
                Controls(f).Button4->isEnabled());

    const InformationGraph& graph = f.informationGraph;
    // Waits until the engine speed channel has at least three points, with up to 10 s for the
    // cycles.
    ASSERT_TRUE(WaitFor([&] { return graph.Count(kGraphEngineSpeed1) >= 3; }, 10000));
    for (int ch = 0; ch < InformationGraph::kChannels; ++ch) {
        EXPECT_EQ(graph.Count(ch), graph.Count(kGraphEngineSpeed1)) << "stepped together";
    }
    // A cycle of 14 reads takes about a second. The graph steps by the
    // window's counted 10 ms ticks, and a loaded machine misses some of them.
    EXPECT_LT(graph.History(kGraphEngineSpeed1)[1].x, 23.5);
    EXPECT_GT(graph.History(kGraphEngineSpeed1)[1].x, 20.0);
    EXPECT_NE(Controls(f).ListView5->topLevelItem(8)->text(1), "");  // coolant
    EXPECT_NE(Controls(f).ListView3->topLevelItem(0)->text(1), "");
    // 803 is 0x0323. Exactly the two total reads appear in the whole trace, so polling never asks
    // for them again.
    EXPECT_EQ(Received("A0 23 03"), Strings({"A0 23 03 00 00 04 00", "A0 23 03 04 00 04 00"}));
    SaveScreenshot("r13-information-connected");

    unitSim->GoSilent();
    // With the unit silent, polling ends the session within 4 s.
    EXPECT_TRUE(WaitFor([&] { return f.isConnected == 0; }, 4000));
    ExpectDroppedWithoutStopRequests();
}

TEST_F(Session13, APortThatCannotBeOpenedIsExplainedUntilAConnectSucceeds) {
    UserRights user;
    // Under root, file modes and exclusive use cannot be refused, so the port faults cannot be
    // produced.
    if (!user.Lowered()) {
        GTEST_SKIP() << "running as root, and this thread cannot give up root's rights over "
                        "file modes and exclusive use";
    }
    ASSERT_NO_FATAL_FAILURE(StartUnit());
    ASSERT_NO_FATAL_FAILURE(ExpectEveryPortFaultExplained(form(), unitSim->DevicePath()));
    Controls(form()).Button1->click();
    // After the faults have been shown, a connect that works clears the reason text and hides its
    // label.
    ASSERT_EQ(form().isConnected, 1) << form().StatusText().toStdString();
    EXPECT_TRUE(form().StatusText().startsWith("Подключен: "));
    EXPECT_EQ(form().StatusReason(), "");
    EXPECT_FALSE(Controls(form()).StatusBar1->findChild<QLabel*>("StatusReason")->isVisible());
}

TEST_F(Session13, TheSettingsViewReadsEverythingOnEntryAndAnUnreadableValueOnlyDisablesItsControl) {
    unit::UnitOptions options;
    options.model.firmwareVersion = 275;  // the tachograph constant in units of 8 pulses
    ASSERT_NO_FATAL_FAILURE(Start(options));
    release13::TForm1& f = form();
    unitSim->WithModel([](UnitModel& model) {
        // Every read of object 61442 (0xF002) at offset 0 is refused, which should leave only
        // CheckBox4 disabled.
        model.RefuseReads(61442, 0);
        model.Poke(1101, 0, 2, 2);  // any value but 0 shows "Включить"
    });
    // Frames counted before the view is entered, so only the entry's reads are searched.
    const std::size_t before = Received().size();
    Controls(f).N8->trigger();

    Strings reads;
    for (const release13::SettingsField& field : release13::kSettingsFields) {
        char read[32];
        // Builds each field's two-byte read with object and offset little-endian, in the order the
        // fields are listed.
        std::snprintf(read, sizeof read, "A0 %02X %02X %02X %02X 02 00",
                      field.object->object & 0xFF, field.object->object >> 8,
                      field.object->offset & 0xFF, field.object->offset >> 8);
        reads.push_back(read);
    }
    // Polling stops for the entry's reads, which follow each other in order.
    const Strings received = Received("A0", before);
    // std::search needs the reads as one unbroken run, with no poll read between them.
    EXPECT_NE(std::search(received.begin(), received.end(), reads.begin(), reads.end()),
              received.end())
        << testing::PrintToString(received);

    EXPECT_FALSE(Controls(f).CheckBox4->isEnabled()) << "object 61442 was refused";
    for (const release13::SettingsField& field : release13::kSettingsFields) {
        if (field.control == release13::SettingsControl::CheckBox4) continue;
        EXPECT_TRUE(f.Control(field.control)->isEnabled())
            << f.Control(field.control)->objectName().toStdString();
    }
    EXPECT_EQ(Controls(f).Edit1->text(), "8000");
    EXPECT_EQ(Controls(f).Edit2->text(), "90");
    EXPECT_EQ(Controls(f).ComboBox2->currentText(), "Включить");
    EXPECT_EQ(Controls(f).ComboBox3->currentText(), "3.32");
    EXPECT_TRUE(Controls(f).CheckBox1->isChecked());
    EXPECT_FALSE(Controls(f).CheckBox2->isChecked());
    EXPECT_EQ(Controls(f).Edit3->text(), "3200");
    EXPECT_EQ(Controls(f).Edit4->text(), "650");
    EXPECT_EQ(Controls(f).Edit5->text(), "15");
    // A live value that moves between the read and this check, so it is compared within 10.
    EXPECT_NEAR(Controls(f).Edit6->text().toLongLong(), UnitValue(1009, 16), 10);  // a live value
    EXPECT_TRUE(Controls(f).CheckBox5->isEnabled() && Controls(f).CheckBox5->isChecked());
    EXPECT_TRUE(f.Timer1->isActive()) << "polling again";
    SaveScreenshot("r13-settings-connected");

    // The Errors view reads the faults with polling stopped, then polls again.
    Controls(f).N7->trigger();
    Controls(f).Button2->click();
    // The unit reports three faults.
    EXPECT_EQ(Controls(f).ListView1->topLevelItemCount(), 3);
    EXPECT_TRUE(f.Timer1->isActive());
    EXPECT_TRUE(Controls(f).Button2->isEnabled());
    SaveScreenshot("r13-errors-connected");
}

TEST_F(Session13, TheSaveStopsTheEngineThenWritesEveryFieldAndTheAcceptedCalibrationInOrder) {
    unit::UnitOptions options;
    // The engine stops 300 ms after the stop request, and restartAfterMs 0 is passed as well.
    options.model.stopTimeMs = 300;
    options.model.restartAfterMs = 0;
    ASSERT_NO_FATAL_FAILURE(Start(options));
    release13::TForm1& f = form();
    ASSERT_NE(LoadUnsigned16(objects::kEngineRunning), 0) << "the engine runs";
    Controls(f).N8->trigger();

    Controls(f).Edit1->setText("9000");
    Controls(f).Edit2->setText("85.55");
    Controls(f).ComboBox2->setCurrentIndex(1);  // "Выключить"
    Controls(f).ComboBox3->setEditText("2.34");
    Controls(f).CheckBox1->setChecked(false);
    Controls(f).CheckBox2->setChecked(true);
    Controls(f).CheckBox4->setChecked(true);
    Controls(f).Edit3->setText("4000");
    Controls(f).Edit4->setText("640");
    Controls(f).Edit5->setText("13.5");

    // Pedal 1: the dialog moves its gauge from its own reads; "ОК" accepts.
    unitSim->PressPedal(50);
    // Queued with zero delay, so it runs from the event loop after Button5's click has shown the
    // dialog.
    QTimer::singleShot(0, &dialog(), [&] {
        // Half-way between the sensor's ends (102 and 921).
        EXPECT_TRUE(WaitFor([&] { return dialog().CGauge1->value() == UnitValue(104, 14); }, 3000))
            << dialog().CGauge1->value();
        // Half-way between 102 and 921 is 511.5, so 511 within 5.
        EXPECT_NEAR(dialog().CGauge1->value(), 511, 5);
        // Readings set by hand, and the OK button enabled so the click can accept them.
        dialog().readings[0] = {100, 900};
        dialog().Button1->setEnabled(true);
        dialog().Button1->click();
    });
    Controls(f).Button5->click();
    EXPECT_EQ(Controls(f).Label8->text(), "выполнена");
    // The dialog's acceptance alone writes nothing: offset 54 of object 104 still holds 112.
    EXPECT_EQ(UnitValue(104, 54), 112) << "nothing written until the save";

    const std::size_t before = Received().size();
    Controls(f).Button4->click();
    ASSERT_EQ(boxes.shown.size(), 1U) << "only the question; the store says nothing";
    EXPECT_EQ(boxes.shown[0].text, kStopEngineQuestion);
    // Every value goes out little-endian: 9000 is 0x2328, 85.55 is 8555 = 0x216B, 2.34 is 2340 =
    // 0x0924, 4000 is 0x0FA0, 640 is 0x0280 and 13.5 is 1350 = 0x0546. The engine stop request
    // comes first and is withdrawn before the store to object 10004.
    EXPECT_EQ(Received("A1", before), Strings({
                                          "A1 16 27 00 00 01 00",  // stop the engine
                                          "A1 67 00 0E 00 28 23",  // 9000
                                          "A1 4D 04 02 00 6B 21",  // 85.55 km/h
                                          "A1 4D 04 00 00 00 00",  // "Выключить"
                                          "A1 F5 01 08 00 24 09",  // 2.34
                                          "A1 2A 03 00 00 00 00", "A1 2B 03 00 00 01 00",
                                          "A1 2C 03 00 00 01 00", "A1 02 F0 00 00 01 00",
                                          "A1 EC 03 08 00 A0 0F",  // Kd 4000
                                          "A1 F1 03 02 00 80 02",  // 640 rpm
                                          "A1 F1 03 06 00 46 05",  // 13.5 %
                                          "A1 68 00 16 00 00 00 10 27 FF 7F",
                                          "A1 68 00 36 00 6E 00 7A 03 FF 7F",  // 110, 890
                                          "A1 68 00 14 00 00 00",
                                          "A1 16 27 00 00 00 00",  // the stop request withdrawn
                                          "A1 14 27 00 00 01 00",  // store
                                      }));
    EXPECT_EQ(UnitValue(103, 14), 9000);
    EXPECT_EQ(UnitValue(501, 8), 2340);
    EXPECT_EQ(UnitValue(104, 54), 110);
    // Status 0 at object 10004 is the result the store's polling waits for.
    EXPECT_EQ(UnitValue(10004, 0), 0) << "stored";
    EXPECT_TRUE(f.Timer1->isActive());
    EXPECT_TRUE(Controls(f).Button4->isEnabled());
    EXPECT_EQ(Controls(f).Label8->text(), "выполнена") << "until the view is entered again";
}

TEST_F(Session13, AUnitLostWhileTheCalibrationDialogReadsEndsTheSessionUnaccepted) {
    ASSERT_NO_FATAL_FAILURE(Start());
    release13::TForm1& f = form();
    Controls(f).N8->trigger();
    // Set beforehand, so the check below shows that the lost session clears the acceptance.
    f.calibrationAccepted[1] = true;
    bool closed = false;
    QTimer::singleShot(0, &dialog(), [&] {
        // The unit goes silent while the dialog is reading, and the dialog is expected to close on
        // its own within 4 s.
        unitSim->GoSilent();
        closed = WaitFor([&] { return !dialog().isVisible(); }, 4000);
        // Cancels the dialog if it stayed open, so the test reaches its checks instead of hanging.
        if (!closed) dialog().Button2->click();
    });
    Controls(f).Button7->click();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(f.calibrationAccepted[1]);
    EXPECT_EQ(Controls(f).Label15->text(), "не выполнена");
    ExpectDroppedWithoutStopRequests();
}

}  // namespace
}  // namespace varnok::test
