// A whole session of the window against varnok-unit behind each adapter and
// unit a technician may have: bytes one by one at the line speed, a USB
// adapter that hands them over in chunks every 16 ms or every 1 ms, an
// adapter without the echo, and a unit that answers after 40 ms with gaps
// inside its answers. Every session connects, polls the Information view,
// refreshes the faults in the Errors view, writes a setting and reads it
// back in the Settings view (the 1.4 window) and disconnects, with the designed texts, no
// request repeated unanswered and no disconnect the user did not ask for.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "livedata/data_objects.h"
#include "tests/robustness/unit_window.h"
#include "tests/robustness/unit_window13.h"
#include "tests/shell/qt_print.h"
#include "tests/support/frame_controls.h"
#include "tests/support/hex_bytes.h"
#include "tools/virtual-unit/unit_model.h"

namespace varnok::test {
namespace {

using test::Controls;

// Every profile varnok-unit knows, on a line of real speed.
std::vector<std::string> ProfileNames() {
    std::vector<std::string> names;
    for (const unit::AdapterProfile& profile : unit::AdapterProfiles())
        names.push_back(profile.name);
    return names;
}

unit::UnitOptions WithProfile(unit::UnitOptions options, const std::string& name) {
    options.line.pace = true;
    // As on a real line: a request at another speed than the unit's is not
    // understood, so a unit left in its session shows at the next connect.
    options.line.strictSpeed = true;
    const unit::AdapterProfile* profile = unit::FindAdapterProfile(name);
    if (profile != nullptr) unit::ApplyAdapterProfile(*profile, options.line);
    return options;
}

// The program's requests that went out again before the unit had answered
// them: the link's repetition after a time-out. (The same request sent
// twice with its answer in between is two requests: a field written on
// Enter and again as the focus leaves it.)
std::vector<std::size_t> RepeatedUnanswered(const std::vector<TraceFrame>& trace) {
    std::vector<std::size_t> repeated;
    const TraceFrame* lastRequest = nullptr;
    bool answered = false;
    for (std::size_t i = 0; i < trace.size(); ++i) {
        if (!trace[i].fromProgram) {
            answered = true;
            continue;
        }
        if (lastRequest != nullptr && !answered && trace[i].bytes == lastRequest->bytes) {
            repeated.push_back(i);
        }
        lastRequest = &trace[i];
        answered = false;
    }
    return repeated;
}

// The program's requests from the one whose answer was lost until the next
// connect's StopCommunication, with their speeds.
std::vector<std::string> RequestsFromTheLostRead(const std::vector<TraceFrame>& trace) {
    std::vector<std::string> out;
    bool lost = false;
    for (const TraceFrame& frame : ProgramFrames(trace)) {
        lost = lost || frame.remark == "its answer is lost on the line";
        if (!lost) continue;
        if (frame.Service() == 0x81) break;
        const std::uint8_t service = frame.Service();
        out.push_back((service == 0xA0 ? std::string("read") : test::Hex({service})) + " @" +
                      std::to_string(frame.baud));
    }
    return out;
}

// One present fault in the unit's memory: P0725, "Ошибка ".
void PlantOneFault(unit::VirtualUnit& target) {
    target.WithModel([](unit::UnitModel& model) {
        model.ClearFaults();
        model.SetFault(0, 0, 0x1);
    });
}

std::string TestName(const testing::TestParamInfo<std::string>& profile) {
    std::string name = profile.param;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

class AdapterProfile : public UnitWindow, public testing::WithParamInterface<std::string> {
protected:
    unit::UnitOptions Options() const override {
        return WithProfile(UnitWindow::Options(), GetParam());
    }

    // How long a step may take: a slow unit spends about 150 ms on every
    // read, so the polling's reads of a view wait behind seconds of others.
    int Patience() const { return GetParam() == "slow-unit" ? 40000 : 8000; }

    std::int64_t UnitValue(std::uint16_t object, std::uint16_t offset) {
        return unit->WithModel([&](unit::UnitModel& model) {
            std::int64_t value = -1;
            model.Peek(object, offset, 2, value);
            return value;
        });
    }
};

INSTANTIATE_TEST_SUITE_P(Adapters, AdapterProfile, testing::ValuesIn(ProfileNames()), TestName);

TEST_P(AdapterProfile, WholeSessionKeepsItsTextsAndSendsEveryRequestOnce) {
    PlantOneFault(*unit);
    Connect();
    EXPECT_TRUE(form->StatusText().startsWith("Подключен: ")) << form->StatusText().toStdString();

    // The Information view polls.
    ASSERT_TRUE(AwaitReads(objects::kEngineSpeedN1, 5, Patience()));

    // The Errors view lists the unit's fault.
    Controls(*form).N7->trigger();
    Controls(*form).Button2->click();
    ASSERT_EQ(Controls(*form).ListView1->topLevelItemCount(), 1);
    EXPECT_EQ(Controls(*form).ListView1->topLevelItem(0)->text(2), "Ошибка ");
    EXPECT_EQ(form->isConnected, 1);

    // The Settings view writes the idle speed and reads it back.
    Controls(*form).N8->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Controls(*form).Edit4->isEnabled(); }, Patience()));
    const std::int64_t idle = UnitValue(1009, 2) == 600 ? 620 : 600;
    Controls(*form).Edit4->setFocus(Qt::MouseFocusReason);
    Controls(*form).Edit4->selectAll();
    QTest::keyClicks(Controls(*form).Edit4, QString::number(idle));
    QTest::keyClick(Controls(*form).Edit4, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return UnitValue(1009, 2) == idle; }, Patience()));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Controls(*form).Edit4->text() == QString::number(idle); }, Patience()));

    // Back to the Information view, still connected: the watchdog never
    // took the session down.
    Controls(*form).N6->trigger();
    ASSERT_TRUE(AwaitReads(objects::kEngineSpeedN1, 3, Patience()));
    EXPECT_EQ(form->isConnected, 1);
    Controls(*form).Button1->click();  // "Отключить"
    EXPECT_EQ(form->isConnected, 0);
    EXPECT_EQ(form->StatusText(), "Отключен");
    // The click returns once StopCommunication has left the program; the
    // unit takes a few milliseconds more to hear it (without an echo to
    // wait for, the close is that much sooner).
    EXPECT_TRUE(QTest::qWaitFor([&] { return unit->RequestsReceived(0x82) >= 1; }, Patience()));

    // No request went out again unanswered (a repetition after a
    // time-out), and the session ended with StopDiagnosticSession and
    // StopCommunication.
    const std::vector<TraceFrame> frames = StoppedTrace();
    EXPECT_EQ(RepeatedUnanswered(frames), std::vector<std::size_t>{});
    const auto requests = ProgramFrames(frames);
    ASSERT_GE(requests.size(), 4U);
    EXPECT_EQ(requests[requests.size() - 2].Service(), 0x20);
    EXPECT_EQ(requests.back().Service(), 0x82);
}

// A read's answer lost on the line just before "Отключить": the
// disconnect used to leave the read on the line past the close's pause,
// so that StopDiagnosticSession never reached the unit and the next
// connect at 9600 baud failed while the unit stayed in its session. Now
// the stop goes out at the session's speed, the unit leaves its session,
// and the next connect succeeds at once.
TEST_P(AdapterProfile, ALostAnswerJustBeforeTheDisconnectStillEndsTheUnitsSession) {
    Connect();
    ASSERT_TRUE(AwaitReads(objects::kEngineSpeedN1, 2, Patience()));
    unit->SetLoseReads(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return unit->Line().loseReads == 0; }, Patience()));
    Controls(*form).Button1->click();  // "Отключить", while the lost read waits
    EXPECT_EQ(form->isConnected, 0);
    EXPECT_EQ(form->StatusText(), "Отключен");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !unit->InDiagnosticSession(); }, Patience()));
    EXPECT_EQ(unit->UnitBaud(), 9600U);

    Connect();
    EXPECT_TRUE(form->StatusText().startsWith("Подключен: "));
    Controls(*form).Button1->click();
    EXPECT_EQ(unit->FramesAtWrongSpeed(), 0U);
    // Nothing of the polling after the lost read, the stop at the session's
    // speed, and nothing but StopCommunication at 9600 baud. (Whether
    // StopCommunication leaves before the port closes depends on the
    // machine: the close waits 100 ms for it.)
    std::vector<std::string> requests = RequestsFromTheLostRead(StoppedTrace());
    if (requests.size() == 3 && requests.back() == "82 @9600") requests.pop_back();
    EXPECT_EQ(requests, (std::vector<std::string>{"read @57600", "20 @57600"}));
}

// The 1.3 window behind the same adapters: it connects, polls the
// Information view in complete cycles, refreshes the faults and disconnects.
class AdapterProfile13 : public UnitWindow13, public testing::WithParamInterface<std::string> {
protected:
    unit::UnitOptions Options() const override {
        return WithProfile(UnitWindow13::Options(), GetParam());
    }
};

INSTANTIATE_TEST_SUITE_P(Adapters, AdapterProfile13, testing::ValuesIn(ProfileNames()), TestName);

TEST_P(AdapterProfile13, SessionKeepsItsTextsAndSendsEveryRequestOnce) {
    PlantOneFault(*unitSim);
    Connect();
    release13::TForm1& form = this->form();
    EXPECT_TRUE(form.StatusText().startsWith("Подключен: ")) << form.StatusText().toStdString();
    const int patience = GetParam() == "slow-unit" ? 40000 : 10000;
    const auto cycles = [&] { return form.informationGraph.Count(kGraphEngineSpeed1); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return cycles() >= 2; }, patience));

    Controls(form).SpeedButton2->click();
    Controls(form).Button2->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Controls(form).ListView1->topLevelItemCount() == 1; },
                                patience));
    EXPECT_EQ(Controls(form).ListView1->topLevelItem(0)->text(2), "Ошибка ");

    Controls(form).SpeedButton1->click();
    const int before = cycles();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cycles() > before; }, patience));
    EXPECT_EQ(form.isConnected, 1);
    Controls(form).Button1->click();
    EXPECT_EQ(form.isConnected, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return unitSim->RequestsReceived(0x82) >= 1; }, patience));

    unitSim->Stop();
    const std::vector<TraceFrame> frames = ParseTrace(trace.str());
    EXPECT_EQ(RepeatedUnanswered(frames), std::vector<std::size_t>{});
    const auto requests = ProgramFrames(frames);
    ASSERT_GE(requests.size(), 4U);
    EXPECT_EQ(requests.back().Service(), 0x82);
}

// The 1.3 form of the same fault: the polling read's answers are lost, its
// caller gives up after 1000 ms while the link still repeats it, and
// StopDiagnosticSession used to be refused by the busy link, the repetition
// going out after the switch to 9600 baud.
TEST_P(AdapterProfile13, ALostAnswerJustBeforeTheDisconnectStillEndsTheUnitsSession) {
    Connect();
    release13::TForm1& form = this->form();
    const int patience = GetParam() == "slow-unit" ? 40000 : 10000;
    const auto cycles = [&] { return form.informationGraph.Count(kGraphEngineSpeed1); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return cycles() >= 1; }, patience));
    unitSim->SetLoseReads(2);  // the read and its repetition
    ASSERT_TRUE(QTest::qWaitFor([&] { return unitSim->Line().loseReads == 1; }, patience));
    Controls(form).Button1->click();
    EXPECT_EQ(form.isConnected, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !unitSim->InDiagnosticSession(); }, patience));

    Controls(form).Button1->click();
    EXPECT_EQ(form.isConnected, 1) << form.StatusText().toStdString();
    Controls(form).Button1->click();
    EXPECT_EQ(unitSim->FramesAtWrongSpeed(), 0U);
    unitSim->Stop();
    EXPECT_EQ(RequestsFromTheLostRead(ParseTrace(trace.str())),
              (std::vector<std::string>{"read @57600", "read @57600", "20 @57600", "82 @9600"}));
}

}  // namespace
}  // namespace varnok::test
