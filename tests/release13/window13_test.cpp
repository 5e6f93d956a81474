// The 1.3 window without a unit: what its design changes against the 1.4
// window, the controls that follow the fieldRead flags, the display timer
// with its 50-point graph histories, the calibration state labels, and the
// pure parts of its Settings view (the saved words, the engine-stop wait).
#include <gtest/gtest.h>

#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <deque>
#include <string>

#include "tests/release13/window13_fixture.h"
#include "tests/support/frame_controls.h"

namespace varnok::test {
namespace {

using test::Controls;

using release13::CycleValues;
using release13::SettingsControl;

using Window13 = Window13Fixture;

QStringList Captions(const QTreeWidget* list) {
    QStringList captions;
    for (int i = 0; i < list->topLevelItemCount(); ++i) captions << list->topLevelItem(i)->text(0);
    return captions;
}

QStringList Values(const QTreeWidget* list) {
    QStringList values;
    for (int i = 0; i < list->topLevelItemCount(); ++i) values << list->topLevelItem(i)->text(1);
    return values;
}

TEST_F(Window13, TheDesignDiffersFromTheBetaWindow) {
    release13::TForm1& f = form();
    EXPECT_EQ(f.objectName(), "Form1");
    EXPECT_EQ(f.windowTitle(), "Varnok 1.3");
    // The design's 792 by 546 is checked before show; once shown, the frame grows to at least 800
    // by 600, as OpensDisconnectedWithoutReadingOrWritingOptions checks.
    EXPECT_EQ(f.size(), QSize(792, 546)) << "the design size until shown";
    EXPECT_EQ(Controls(f).Button1->geometry(), QRect(126, 15, 91, 30));

    // The display timer in place of the polling timer.
    EXPECT_EQ(f.findChild<QTimer*>("Timer2"), nullptr);
    // A 10 ms interval is what the display tests count on: each Timer1Timer call adds 0.01 s to
    // sinceLastCycle, so three ticks give 0.03.
    EXPECT_EQ(f.Timer1->interval(), 10);
    // Not running before show, so the Display13 tests can call Timer1Timer by hand and know the
    // exact number of ticks.
    EXPECT_FALSE(f.Timer1->isActive());

    // The design's three menus, and nothing of the 1.4 window's own.
    QStringList menus;
    // Takes the menu bar's top-level actions in order; the comparison below is order-sensitive.
    for (const QAction* menu : f.menuBar()->actions()) menus << menu->text();
    EXPECT_EQ(menus, (QStringList{"Файл", "Окно", "О программе"}));

    // "Файл" holds only "Выход"; no item has a shortcut key.
    EXPECT_EQ(Controls(f).N1->actions(), QList<QAction*>({Controls(f).N5}));
    // findChild returns nullptr when no child has that object name, so each of these checks that
    // the action is absent.
    for (const char* gone : {"N4", "N9", "N10"}) EXPECT_EQ(f.findChild<QAction*>(gone), nullptr);
    for (QAction* item : {Controls(f).N5, Controls(f).N6, Controls(f).N7, Controls(f).N8}) {
        // An empty QKeySequence means no shortcut is set.
        EXPECT_TRUE(item->shortcut().isEmpty()) << item->objectName().toStdString();
    }

    // The list rows are there from the start, before the window is shown.
    EXPECT_EQ(Captions(Controls(f).ListView2).size(), 2);
    EXPECT_EQ(Captions(Controls(f).ListView3).size(), 14);
    EXPECT_EQ(Captions(Controls(f).ListView4).size(), 8);
    EXPECT_EQ(Captions(Controls(f).ListView5).first(), "Частота вращения двигателя n1, об/мин");

    // The Settings view: no Kp field, ComboBox2 for the speed limiter, the
    // changed labels, and the calibration state beside each button.
    for (const char* gone : {"Label4", "Edit8", "CheckBox6"}) {
        // Widgets by object name; the streamed name tells which one was still found.
        EXPECT_EQ(f.findChild<QWidget*>(gone), nullptr) << gone;
    }
    EXPECT_FALSE(Controls(f).ComboBox2->isEditable());
    EXPECT_EQ(Controls(f).ComboBox2->count(), 2);
    EXPECT_EQ(Controls(f).ComboBox2->itemText(1), "Выключить");
    EXPECT_EQ(Controls(f).ComboBox2->currentText(), "Включить");
    EXPECT_EQ(Controls(f).Label10->text(),
              "Минимальные обороты холостого хода прогретого двигателя, об/мин (630...670):");
    EXPECT_EQ(Controls(f).Label11->text(),
              "Максимальная коррекция педали прогретого двигателя, % (12...18):");
    // Both calibration state labels start as not done, in red.
    // CalibrationLabelsShowTheDialogsAnswer turns Label8 dark green once its dialog is accepted.
    for (QLabel* state : {Controls(f).Label8, Controls(f).Label15}) {
        EXPECT_EQ(state->text(), "не выполнена");
        EXPECT_EQ(state->palette().color(QPalette::WindowText), QColor(Qt::red));
    }
    EXPECT_EQ(Controls(f).CheckBox5->text(), "включить");

    // The other two windows.
    EXPECT_EQ(windows->form3.Label1->text(), "Varnok, версия 1.3, 16.04.2008");
    SaveScreenshot(windows->form3, "r13-about");
    EXPECT_EQ(dialog().size(), QSize(403, 156));
    // The about dialog must not be a Qt::Tool window.
    EXPECT_FALSE(dialog().windowFlags().testFlag(Qt::Tool) && dialog().windowType() == Qt::Tool);
}

TEST_F(Window13, OpensDisconnectedWithoutReadingOrWritingOptions) {
    // The size argument of 8 keeps the trailing NUL bytes in the record. The window must neither
    // read this record (ComboBox1 stays at COM1) nor rewrite it when closed.
    QSettings("KMOR", "Varnok").setValue("Options/Options", QByteArray("COM12\0\0\0", 8));
    release13::TForm1& f = form();
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    EXPECT_EQ(Controls(f).ComboBox1->currentText(), "COM1");
    EXPECT_EQ(f.StatusText(), "Отключен");
    // The frame size after show, against the 792 by 546 design size checked in
    // TheDesignDiffersFromTheBetaWindow.
    EXPECT_GE(f.frameGeometry().width(), 800);
    EXPECT_GE(f.frameGeometry().height(), 600);
    EXPECT_TRUE(Controls(f).SpeedButton1->isChecked());

    // Each pointer is cast to QWidget* so that the braced list has a single element type.
    for (QWidget* off :
         {static_cast<QWidget*>(Controls(f).Button2), static_cast<QWidget*>(Controls(f).Button3),
          static_cast<QWidget*>(Controls(f).Button4),
          static_cast<QWidget*>(Controls(f).CheckBox5)}) {
        EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
    }
    // While disconnected, every settings field's control is disabled, whatever its fieldRead flag
    // holds.
    for (const release13::SettingsField& field : release13::kSettingsFields) {
        EXPECT_FALSE(f.Control(field.control)->isEnabled());
    }
    for (QLabel* label : {Controls(f).Label1, Controls(f).Label2, Controls(f).Label7,
                          Controls(f).Label10, Controls(f).Label14}) {
        EXPECT_TRUE(label->isEnabled()) << "labels are never disabled";
    }
    SaveScreenshot("r13-information-disconnected");

    // The port text is changed before closing, so any write on close or on destruction would leave
    // a different record.
    Controls(f).ComboBox1->setEditText("ttyUSB3");
    f.close();
    // Destroying the windows runs their teardown before the record is read back.
    windows.reset();
    EXPECT_EQ(QSettings("KMOR", "Varnok").value("Options/Options").toByteArray(),
              QByteArray("COM12\0\0\0", 8))
        << "the record is left as it was";
}

TEST_F(Window13, SetUnitControlsFollowsTheReadFlags) {
    release13::TForm1& f = form();
    // Every second control read; among them Button7, so CheckBox5 is checked.
    for (std::size_t i = 0; i < f.fieldRead.size(); ++i) f.fieldRead[i] = i % 2 == 1;
    // The CheckBox5 expectations below need Button7's flag to be one of the odd, read ones.
    ASSERT_TRUE(f.fieldRead[release13::IndexOf(SettingsControl::Button7)]);

    f.SetUnitControls(true);
    for (const release13::SettingsField& field : release13::kSettingsFields) {
        // With true, each field's control is enabled exactly when its fieldRead flag is set.
        EXPECT_EQ(f.Control(field.control)->isEnabled(),
                  f.fieldRead[release13::IndexOf(field.control)])
            << f.Control(field.control)->objectName().toStdString();
    }
    EXPECT_TRUE(Controls(f).Button2->isEnabled() && Controls(f).Button3->isEnabled() &&
                Controls(f).Button4->isEnabled());
    EXPECT_TRUE(Controls(f).CheckBox5->isEnabled());
    EXPECT_TRUE(Controls(f).CheckBox5->isChecked());

    f.fieldRead[release13::IndexOf(SettingsControl::Button7)] = false;
    // Button7's flag is cleared first, so the unchecked CheckBox5 below shows that the box follows
    // the flag and not the connect state.
    f.SetUnitControls(false);
    for (const release13::SettingsField& field : release13::kSettingsFields) {
        EXPECT_FALSE(f.Control(field.control)->isEnabled());
    }
    EXPECT_FALSE(Controls(f).Button4->isEnabled() || Controls(f).CheckBox5->isEnabled());
    EXPECT_FALSE(Controls(f).CheckBox5->isChecked()) << "follows Button7's flag whether on or off";
    // Labels stay enabled in both states.
    EXPECT_TRUE(Controls(f).Label3->isEnabled() && Controls(f).Label13->isEnabled());
}

// A cycle whose words are given by object.
CycleValues Cycle(std::initializer_list<std::pair<const DataObject*, std::uint16_t>> words) {
    // Every PollCycle position that reads the object takes the word, so an object read twice is
    // filled twice. Positions not named keep CycleValues' default, and an object that PollCycle
    // does not read is ignored.
    CycleValues cycle;
    const auto reads = release13::PollCycle();
    for (const auto& [object, word] : words) {
        for (std::size_t i = 0; i < reads.size(); ++i) {
            if (reads[i] == object) cycle.words[i] = word;
        }
    }
    return cycle;
}

// Supplies cycles from a queue. The source returns nullopt when the queue is empty, which the tick
// treats as no finished cycle.
class Display13 : public Window13 {
protected:
    void SetUp() override {
        Window13::SetUp();
        form().SetCycleSource([this]() -> std::optional<CycleValues> {
            if (cycles.empty()) return std::nullopt;
            CycleValues next = cycles.front();
            cycles.pop_front();
            return next;
        });
        form().show();  // sets the graph up
    }
    // `ticks` ticks of Timer1, the last of which finds `cycle` done.
    void TicksThenCycle(int ticks, const CycleValues& cycle) {
        // Runs ticks minus one ticks with an empty queue, then queues the cycle so that only the
        // last tick finds it; with ticks equal to 1 there are no empty ticks.
        for (int i = 1; i < ticks; ++i) form().Timer1Timer();
        cycles.push_back(cycle);
        form().Timer1Timer();
    }

    std::deque<CycleValues> cycles;
};

TEST_F(Display13, EachCompleteCycleIsShownOnceInTheListsAndTheGraph) {
    using namespace objects;
    release13::TForm1& f = form();
    // Three ticks without a cycle: 3 × 0.01 s = 0.03, and the lists stay blank.
    for (int i = 0; i < 3; ++i) f.Timer1Timer();
    EXPECT_NEAR(f.sinceLastCycle, 0.03, 1e-12);
    EXPECT_EQ(Values(Controls(f).ListView5).first(), "") << "no cycle yet";

    TicksThenCycle(1, Cycle({{&kEngineSpeedN1, 850},
                             {&kVehicleSpeed, 1234},
                             {&kBoostPressure, 1500},
                             {&kSupplyVoltage, 2750},
                             {&kRackSetpoint, 4000},
                             {&kSwitches, 0x0009},
                             {&kOutputs, 0xFF01}}));
    // Finding a cycle resets sinceLastCycle to zero.
    EXPECT_EQ(f.sinceLastCycle, 0.0);
    // Raw words are scaled for display: 850 is shown as is, 1234 becomes 12.34 and 2750 becomes
    // 27.5 (both divided by 100), and 1500 becomes 1.5 (divided by 1000).
    EXPECT_EQ(Values(Controls(f).ListView5),
              QStringList({"850", "0", "12.34", "0", "0", "1.5", "0", "0", "0", "27.5"}));
    // For switches word 0x0009, only the first of the 14 rows reads 1.
    EXPECT_EQ(Values(Controls(f).ListView3),
              QStringList({"1", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}));
    // For outputs word 0xFF01, only the first of the eight rows reads 1, so the set bits of the
    // high byte appear in none of them.
    EXPECT_EQ(Values(Controls(f).ListView4), QStringList({"1", "0", "0", "0", "0", "0", "0", "0"}));
    EXPECT_EQ(Values(Controls(f).ListView2), QStringList({"", ""}))
        << "totals come from the connect only";

    const InformationGraph& graph = f.informationGraph;
    EXPECT_EQ(graph.HistoryLength(), 50);
    for (int ch = 0; ch < InformationGraph::kChannels; ++ch) {
        // Every channel gets one point per cycle, including channels whose word stayed 0.
        EXPECT_EQ(graph.Count(ch), 1) << "every channel steps, the setpoint too";
    }
    EXPECT_EQ(graph.History(kGraphEngineSpeed1)[0].y, 850.0);
    // The rack setpoint word 4000 is plotted as 40.0 (divided by 100), and the boost pressure 1500
    // as 1.5.
    EXPECT_DOUBLE_EQ(graph.History(kGraphRackSetpoint)[0].y, 40.0);
    EXPECT_DOUBLE_EQ(graph.History(kGraphBoostPressure)[0].y, 1.5);

    // The next cycle 25 ticks later: the older point moves back by 0.25 s.
    TicksThenCycle(25, Cycle({{&kEngineSpeedN1, 900}}));
    EXPECT_EQ(graph.Count(kGraphEngineSpeed1), 2);
    // Index 0 holds the newest point.
    EXPECT_EQ(graph.History(kGraphEngineSpeed1)[0].x, 24.0);
    EXPECT_NEAR(graph.History(kGraphEngineSpeed1)[1].x, 23.75, 1e-9);
    EXPECT_EQ(graph.History(kGraphEngineSpeed1)[1].y, 850.0);
    EXPECT_EQ(Values(Controls(f).ListView5).first(), "900");

    // A tick without a new cycle shows nothing again.
    f.Timer1Timer();
    // A tick with an empty queue adds no point.
    EXPECT_EQ(graph.Count(kGraphEngineSpeed1), 2);

    // Fifty points at the most, all channels alike.
    for (int i = 0; i < 60; ++i) TicksThenCycle(1, Cycle({{&kEngineSpeedN1, 1000}}));
    for (int ch = 0; ch < InformationGraph::kChannels; ++ch) {
        EXPECT_EQ(graph.Count(ch), 50);
    }
    EXPECT_NEAR(graph.History(kGraphEngineSpeed1)[49].x, 24.0 - 49 * 0.01, 1e-9);
}

TEST_F(Window13, CalibrationLabelsShowTheDialogsAnswer) {
    release13::TForm1& f = form();
    f.show();
    // Accepted: "ОК" of a finished calibration.
    QTimer::singleShot(0, &dialog(), [this] {
        SaveScreenshot(dialog(), "r13-calibration");
        // A disabled QPushButton ignores click(), so Button1 is enabled by hand first.
        dialog().Button1->setEnabled(true);
        dialog().Button1->click();
    });
    f.Button5Click();
    // Index 0 belongs to Button5 and Label8, index 1 to Button7 and Label15.
    EXPECT_TRUE(f.calibrationAccepted[0]);
    EXPECT_EQ(Controls(f).Label8->text(), "выполнена");
    EXPECT_EQ(Controls(f).Label8->palette().color(QPalette::WindowText), QColor(Qt::darkGreen));

    // Button2 rejects the dialog, so the channel stays not done, in red.
    QTimer::singleShot(0, &dialog(), [this] { dialog().Button2->click(); });
    f.Button7Click();
    EXPECT_FALSE(f.calibrationAccepted[1]);
    EXPECT_EQ(Controls(f).Label15->text(), "не выполнена");
    EXPECT_EQ(Controls(f).Label15->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(Controls(f).Label8->text(), "выполнена") << "the other channel keeps its state";
}

TEST(SettingsFields13, TheSaveWritesWhatTheControlsHoldCutTowardZero) {
    using release13::kSettingsFields;
    struct Case {
        SettingsControl control;
        const char* text;
        std::uint16_t firmware;
        std::optional<std::uint16_t> word;
    };
    // Traced cases. On firmware 276, Edit1 is saved as is; on 275, 8007 / 8 = 1000.875 is cut to
    // 1000. "-1x" wraps to 65535 and "65537" to 1, modulo 65536. "abc" and "" give 0. Edit2 scales
    // by 100 (85.559 gives 8555), ComboBox3 by 1000 (3.659 gives 3659), Edit5 by 100 (13.999 gives
    // 1399). "1e30" gives no word at all.
    const Case cases[] = {
        {SettingsControl::Edit1, "8007", 276, 8007},
        {SettingsControl::Edit1, "8007", 275, 1000},  // units of 8 pulses
        {SettingsControl::Edit1, " -1x", 276, 65535},
        {SettingsControl::Edit1, "65537", 276, 1},
        {SettingsControl::Edit1, "abc", 276, 0},
        {SettingsControl::Edit2, "85.559", 276, 8555},
        {SettingsControl::ComboBox3, "3.659", 276, 3659},
        {SettingsControl::Edit3, "5000.9", 276, 5000},  // no range is checked
        {SettingsControl::Edit4, "-5", 276, 65531},
        {SettingsControl::Edit5, "13.999", 276, 1399},
        {SettingsControl::Edit5, "", 276, 0},
        {SettingsControl::Edit2, "1e30", 276, std::nullopt},
    };
    for (const Case& c : cases) {
        // Labels a failure with its text and firmware.
        SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.firmware));
        EXPECT_EQ(release13::SavedWord(kSettingsFields[release13::IndexOf(c.control)], c.text,
                                       c.firmware),
                  c.word);
    }
}

// Counts the waits; the engine stops at a given check (0 the first).
class StopClock : public Clock {
public:
    // The clock moves only through Sleep: each wait adds 50 ms to the tick count.
    std::uint32_t TickCount() override { return static_cast<std::uint32_t>(waits * 50); }
    void Sleep(std::uint32_t milliseconds) override {
        // Every wait must ask for 50 ms.
        EXPECT_EQ(milliseconds, 50U);
        ++waits;
    }
    int waits = 0;
};

TEST(EngineStopWait13, StoppedAtACheckBeforeTheHundredthWaitHasEnded) {
    struct Case {
        int stopsAtCheck;  // -1: never
        bool stopped;
        int waits;
    };
    // A stop seen at check k ends the wait after k waits, for k up to 99. At check 100, which
    // comes after the 100th wait, the result is false with 100 waits. A stop never seen takes 101
    // waits.
    const Case cases[] = {
        {0, true, 0},
        {49, true, 49},
        {99, true, 99},
        // Reads 0 just after the 100th wait: too late.
        {100, false, 100},
        {-1, false, 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stopsAtCheck);
        StopClock clock;
        int checks = 0;
        const bool stopped = release13::WaitForEngineStop(
            [&] { return c.stopsAtCheck >= 0 && checks++ >= c.stopsAtCheck; }, clock);
        EXPECT_EQ(stopped, c.stopped);
        EXPECT_EQ(clock.waits, c.waits);
    }
}

}  // namespace
}  // namespace varnok::test
