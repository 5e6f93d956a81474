// Faults on the line while the window polls the unit: a unit that falls
// silent, a port that disappears, answers with bad checksums, long runs of
// response-pending answers, answers for another object or offset, and a
// unit too slow for the polling. In each the window must stay responsive,
// show only values the unit really holds, and end the session cleanly.
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <functional>

#include "livedata/data_objects.h"
#include "livedata/dispatch_table.h"
#include "livedata/poll_schedule.h"
#include "tests/robustness/unit_window.h"
#include "tests/shell/qt_print.h"
#include "tests/support/frame_controls.h"

namespace varnok::test {
namespace {

using test::Controls;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The longest the window may go without serving its events while it polls:
// generous for a busy machine, far below what a request waited for on a
// backed-up line would take (seconds).
constexpr auto kFreeWindow = 400ms;

// Values held still in the unit, each different, so that a value shown in
// the wrong place is seen: the seven graph sources and the two engine
// totals, whose reads differ only in their offset.
struct Held {
    const DataObject& data;
    std::int64_t raw;
};
const Held kHeld[] = {
    {objects::kEngineSpeedN1, 850},        {objects::kEngineSpeedN2, 1234},
    {objects::kRackPosition, 4321},        {objects::kRackSetpoint, 5555},
    {objects::kPedalPosition, 2500},       {objects::kVehicleSpeed, 6789},
    {objects::kBoostPressure, 1500},       {objects::kEngineHours, 123456},
    {objects::kEngineRevolutions, 654321},
};

class LineFaults : public UnitWindow {
protected:
    void HoldValues() {
        for (const Held& held : kHeld) {
            ASSERT_TRUE(
                unit->SetValue(held.data.object, held.data.offset, held.data.length, held.raw));
        }
    }

    // Every point of every graph channel and both engine rows show the value
    // the unit holds for that channel's or row's own object and offset, or
    // nothing yet: whether a value has arrived is for the caller to ask.
    void ExpectOnlyHeldValues() {
        for (const Held& held : kHeld) {
            const DispatchRow* row = FindDispatchRow(held.data.object, held.data.offset);
            ASSERT_NE(row, nullptr);
            const double value = Scaled(held.raw, held.data.scale);
            if (row->graphChannel >= 0) {
                const int count = form->informationGraph.Count(row->graphChannel);
                const GraphPoint* points = form->informationGraph.History(row->graphChannel);
                for (int i = 0; i < count; ++i) {
                    ASSERT_EQ(points[i].y, value) << held.data.meaning << ", point " << i;
                }
            }
            if (row->target == DispatchTarget::EngineRow) {
                const QString shown = Controls(*form).ListView2->topLevelItem(row->row)->text(1);
                if (!shown.isEmpty()) {
                    EXPECT_EQ(shown, QString::number(held.raw)) << held.data.meaning;
                }
            }
        }
    }

    // True once every held value has been notified `more` more times than
    // when this was called.
    std::function<bool()> EveryHeldValue(int more) {
        std::vector<int> targets;
        for (const Held& held : kHeld) targets.push_back(Reads(held.data) + more);
        return [this, targets] {
            for (std::size_t i = 0; i < std::size(kHeld); ++i) {
                if (Reads(kHeld[i].data) < targets[i]) return false;
            }
            return true;
        };
    }

    // Polls on the faulty line until `arrived` holds; meanwhile the session
    // must stay up and the window free, and only true values may show.
    void PollUntil(const std::function<bool()>& arrived, int timeoutMs) {
        EventLoopWatch watch;
        EXPECT_TRUE(QTest::qWaitFor(arrived, timeoutMs)) << "values stopped coming";
        EXPECT_EQ(form->isConnected, 1);
        EXPECT_LE(watch.LongestGap(), kFreeWindow);
        ExpectOnlyHeldValues();
    }
};

TEST_F(LineFaults, UnitFallingSilentMidPollIsDisconnectedWithinTwoSeconds) {
    Connect();
    ASSERT_TRUE(AwaitReads(objects::kEngineSpeedN1, 2));
    PollTicks ticks(*form->Timer2, sock);
    EventLoopWatch watch;
    const auto silent = Clock::now();
    unit->GoSilent();

    QTRY_COMPARE_WITH_TIMEOUT(form->isConnected, 0, 4000);
    const auto over = Clock::now();
    // The tick that found the line dead was the last: the disconnect
    // stopped the timer.
    ASSERT_FALSE(ticks.Ticks().empty());
    const auto found = ticks.Ticks().back().start - silent;
    EXPECT_GE(found, 900ms) << "a whole second without a frame comes first";
    EXPECT_LE(found, 2100ms);
    EXPECT_LE(over - ticks.Ticks().back().start, 1000ms)
        << "the close: its 500 ms pause and the stop requests, no wait for the unit";
    EXPECT_LE(watch.LongestGap(), 1000ms) << "only the close holds the window";
    EXPECT_EQ(form->StatusText(), "Отключен");
    EXPECT_EQ(Controls(*form).Button1->text(), "Подключить");
    EXPECT_FALSE(channel.LinkThreadRunning());
    RecordProperty("found_ms", static_cast<int>(found / 1ms));
    RecordProperty("disconnected_ms", static_cast<int>((over - silent) / 1ms));
    RecordProperty("window_held_ms", static_cast<int>(watch.LongestGap().count()));

    // The unit comes back: the next connect starts afresh, without the
    // reads the last session left unanswered.
    unit->Talk();
    Connect();
    EXPECT_TRUE(AwaitReads(objects::kEngineSpeedN1, 2));
    const auto requests = ProgramFrames(StoppedTrace());
    const auto afresh = std::find_if(requests.rbegin(), requests.rend(),
                                     [](const TraceFrame& f) { return f.remark == "silent"; });
    ASSERT_NE(afresh, requests.rend());
    // After the last frame the silent unit ignored: the close's stop
    // requests (a loaded unit may hear them only once it talks again), then
    // the new session, StartCommunication first.
    auto next = afresh.base();
    while (next != requests.end() && (next->Service() == 0x20 || next->Service() == 0x82)) ++next;
    ASSERT_NE(next, requests.end());
    EXPECT_EQ(next->Service(), 0x81) << "StartCommunication first";
}

TEST_F(LineFaults, PortClosedUnderTheProgramNeitherSpinsNorHangs) {
    Connect();
    ASSERT_TRUE(AwaitReads(objects::kEngineSpeedN1, 2));
    PollTicks ticks(*form->Timer2, sock);
    EventLoopWatch watch;
    const auto closed = Clock::now();
    unit->Stop();  // closes the pseudo-terminal's master side under the program

    // Before the watchdog's verdict the link thread keeps ticking on a dead
    // port: it must sleep between its ticks, not spin.
    const auto linkCpu = channel.LinkThreadCpuTime();
    const auto processCpu = ProcessCpuTime();
    const auto measured = Clock::now();
    QTest::qWait(600);
    const auto wall = Clock::now() - measured;
    ASSERT_EQ(form->isConnected, 1) << "the measurement must end before the disconnect";
    const auto linkUsed = channel.LinkThreadCpuTime() - linkCpu;
    const auto processUsed = ProcessCpuTime() - processCpu;
    EXPECT_LT(linkUsed, wall / 10) << "link thread";
    EXPECT_LT(processUsed, wall / 2) << "whole process";

    QTRY_COMPARE_WITH_TIMEOUT(form->isConnected, 0, 3000);
    const auto found = ticks.Ticks().back().start - closed;
    EXPECT_LE(found, 2100ms);
    EXPECT_LE(watch.LongestGap(), 1000ms);
    EXPECT_EQ(form->StatusText(), "Отключен");
    EXPECT_FALSE(channel.LinkThreadRunning());
    RecordProperty("link_thread_cpu_us", static_cast<int>(linkUsed / 1us));
    RecordProperty("process_cpu_us", static_cast<int>(processUsed / 1us));
    RecordProperty("measured_ms", static_cast<int>(wall / 1ms));
    RecordProperty("found_ms", static_cast<int>(found / 1ms));

    // The port is gone for good: a new connect fails at once.
    QElapsedTimer connecting;
    connecting.start();
    Controls(*form).Button1->click();
    EXPECT_LT(connecting.elapsed(), 500);
    EXPECT_EQ(form->StatusText(), "Отключен: ошибка подключения");
    EXPECT_EQ(form->isConnected, 0);
}

// A spoiled answer costs the link its response time-out before the request
// goes out again, so two in a row leave the watchdog more than a second
// without a frame, and it disconnects as it should. The unit's draws are
// seeded: the same answers are spoiled in every run, and the first two in a
// row come long after the answers this test needs.
TEST_F(LineFaults, TenPercentBadChecksumsStillBringOnlyTrueValues) {
    HoldValues();
    Connect();
    unit->SetCorruptShare(0.1);
    PollUntil(EveryHeldValue(2), 15000);
    int answers = 0;
    int spoiled = 0;
    for (const TraceFrame& frame : StoppedTrace()) {
        if (frame.fromProgram) continue;
        std::uint8_t sum = 0;
        for (std::size_t i = 0; i + 1 < frame.bytes.size(); ++i) sum += frame.bytes[i];
        ++answers;
        spoiled += sum != frame.bytes.back();
    }
    EXPECT_GT(spoiled, 0) << "the scenario spoiled some answers";
    RecordProperty("answers", answers);
    RecordProperty("spoiled", spoiled);
}

TEST_F(LineFaults, LongRunsOfResponsePendingKeepTheSessionAndSendEachRequestOnce) {
    HoldValues();
    Connect();
    // The first polling answers come after the connect's own reads.
    ASSERT_TRUE(AwaitReads(objects::kEngineSpeedN1, 1));
    // Fifty response-pending answers 20 ms apart before every answer: each
    // read takes a second, longer than the watchdog's interval.
    unit->SetPending(50);
    const int before = AllReads();
    PollUntil([&] { return AllReads() >= before + 3; }, 6000);

    // Every pending answer restarts the program's wait: no request goes out twice.
    const auto requests = ProgramFrames(StoppedTrace());
    for (std::size_t i = 1; i < requests.size(); ++i) {
        EXPECT_NE(requests[i].bytes, requests[i - 1].bytes) << "request " << i << " repeated";
    }
}

TEST_F(LineFaults, AnswersForAnotherObjectOrOffsetAreNeverShown) {
    HoldValues();
    Connect();
    unit->SetMisdirectShare(0.3);
    PollUntil(EveryHeldValue(3), 10000);

    // Both kinds of misdirected answer were on the line.
    int otherObject = 0;
    int otherOffset = 0;
    std::vector<std::uint8_t> previous;
    for (const TraceFrame& frame : ProgramFrames(StoppedTrace())) {
        const auto data = frame.Data();
        if (data.size() != 7 || data[0] != 0xA0) continue;
        if (frame.remark == "answered as the read before" && !previous.empty()) {
            const bool sameObject = data[1] == previous[1] && data[2] == previous[2];
            ++(sameObject ? otherOffset : otherObject);
        }
        previous = data;
    }
    EXPECT_GT(otherObject, 0);
    EXPECT_GT(otherOffset, 0);
}

TEST_F(LineFaults, SlowUnitFillsTheQueueWhilePollingHoldsBackAndTheWindowStaysFree) {
    Connect();
    ASSERT_TRUE(AwaitReads(objects::kEngineSpeedN1, 1));
    unit->SetAnswerDelay(150);
    PollTicks ticks(*form->Timer2, sock);
    EventLoopWatch watch;
    int deepest = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout,
                     [&] { deepest = std::max(deepest, sock.QueueDepth()); });
    sampler.start(5);
    const int before = AllReads();

    QTRY_VERIFY_WITH_TIMEOUT(ticks.HeldBack(kPollBackPressure) >= 5, 6000);
    EXPECT_GT(deepest, kPollBackPressure) << "the queue was kept full";
    EXPECT_LE(deepest, kPollBackPressure + 16) << "one tick's reads above the limit at most";
    for (const PollTick& tick : ticks.Ticks()) {
        if (tick.depthAfter < 0) continue;
        if (tick.depthBefore > kPollBackPressure) {
            EXPECT_LE(tick.depthAfter, tick.depthBefore) << "held back";
        } else {
            EXPECT_GE(tick.depthAfter - tick.depthBefore, 15) << "polled";
        }
    }
    EXPECT_GE(AllReads() - before, 5) << "answers still come, one every 150 ms";
    EXPECT_EQ(form->isConnected, 1);

    // The user moves between the views and pages: nothing waits for the unit.
    QElapsedTimer step;
    for (const auto& choose : std::initializer_list<std::function<void()>>{
             [&] { form->N7Click(); }, [&] { form->N8Click(); }, [&] { form->N6Click(); },
             [&] { Controls(*form).PageControl2->setCurrentIndex(1); },
             [&] { Controls(*form).PageControl2->setCurrentIndex(0); }}) {
        step.start();
        choose();
        QTest::qWait(50);
        EXPECT_LT(step.elapsed(), kFreeWindow.count());
    }
    EXPECT_LE(watch.LongestGap(), kFreeWindow);
    RecordProperty("deepest_queue", deepest);
    RecordProperty("ticks", static_cast<int>(ticks.Ticks().size()));
    RecordProperty("ticks_held_back", ticks.HeldBack(kPollBackPressure));
    RecordProperty("window_held_ms", static_cast<int>(watch.LongestGap().count()));
}

}  // namespace
}  // namespace varnok::test
