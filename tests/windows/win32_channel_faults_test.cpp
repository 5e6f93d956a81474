// The Windows channel when its port misbehaves, on a COM port whose far end
// is varnok-unit, with the failures made by FaultyWin32Calls: reads and
// writes that fail with the errors drivers give when a USB adapter hiccups
// or goes away, a cancel that never completes, the last byte of a frame at
// a close, a system without high-resolution timers, and a tick timer that
// fires late.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "link/device_path.h"
#include "link/win32_serial_channel.h"
#include "tests/windows/faulty_win32_calls.h"
#include "tests/windows/unit_ports.h"

namespace varnok::test {
namespace {

using namespace std::chrono_literals;
using At = FaultyWin32Calls::At;

// The channel on faulty calls, with the link it drives.
struct FaultyLine {
    explicit FaultyLine(const std::string& port) : path(DevicePathForPort(port)) {
        link.SetSignalWorker([this] { ++signals; });
        channel.SetStepObserver([this](Win32SerialChannel::Step step) {
            if (step == Win32SerialChannel::Step::Receive) ++receives;
            if (step == Win32SerialChannel::Step::Transmit) ++transmits;
        });
    }

    int Open() { return channel.SerialOpen(path, 0xF0, 9600); }

    // Sends StartCommunication; true once the unit's positive answer (C1)
    // has been received. The link repeats an unanswered request twice.
    bool StartCommunicationAnswered() {
        const int before = signals.load();
        const std::uint8_t start[] = {0x81};
        if (link.LinkSend(0x10, 1, start) != 1) return false;
        if (!Eventually([&] { return signals.load() > before; }, 3000ms)) return false;
        std::uint8_t source = 0;
        std::uint16_t capacity = 260;
        std::array<std::uint8_t, 260> data{};
        return link.LinkReceive(source, capacity, data.data()) == 1 && source == 0x10 &&
               capacity >= 1 && data[0] == 0xC1;
    }

    // After a close: with the failures gone, the port opens again and the
    // unit answers.
    bool HealedOpensAndIsAnswered() {
        calls.Heal();
        const bool answered = Open() == 1 && StartCommunicationAnswered();
        channel.SerialClose();
        return answered;
    }

    // How long SerialClose takes.
    std::chrono::milliseconds TimedClose() {
        const auto start = std::chrono::steady_clock::now();
        channel.SerialClose();
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
    }

    std::string path;
    FaultyWin32Calls calls;
    Link link;
    Win32SerialChannel channel{link, calls};
    std::atomic<int> signals{0};
    std::atomic<int> receives{0};
    std::atomic<int> transmits{0};
};

const char* Place(At at) {
    switch (at) {
        case At::ReadStart:
            return "a read as it starts";
        case At::ReadCompletion:
            return "a read as it completes";
        case At::WriteStart:
            return "a write as it starts";
        case At::WriteCompletion:
            return "a write as it completes";
    }
    return "";
}

// What drivers give when a USB adapter hiccups or is pulled out: access
// denied (the device's handle is no longer valid), the device does not know
// the command, a device attached does not work, the request was aborted, the
// device is not connected.
constexpr DWORD kDriverErrors[] = {ERROR_ACCESS_DENIED, ERROR_BAD_COMMAND, ERROR_GEN_FAILURE,
                                   ERROR_OPERATION_ABORTED, ERROR_DEVICE_NOT_CONNECTED};
constexpr At kPlaces[] = {At::ReadStart, At::ReadCompletion, At::WriteStart, At::WriteCompletion};

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) {
        char two[4];
        std::snprintf(two, sizeof two, "%02X ", byte);
        text += two;
    }
    return text;
}

// The close's own limit, and time for a step and the thread's end.
constexpr auto kCloseWithin = Win32SerialChannel::kCloseLimit + 250ms;

TEST(Win32ChannelFaults, OneFailedReadOrWriteIsGotOverAndTheSessionGoesOn) {
    VARNOK_REQUIRE_PORT(port, "VARNOK_UNIT_PORT");
    for (const At at : kPlaces) {
        for (const DWORD error : kDriverErrors) {
            SCOPED_TRACE(std::string(Place(at)) + " fails with error " + std::to_string(error));
            FaultyLine line(port);
            ASSERT_EQ(line.Open(), 1);
            line.calls.Fail(at, error, 1);
            // A failed read is started again, and a write that failed is
            // repeated by the link with its frame.
            EXPECT_TRUE(line.StartCommunicationAnswered());
            EXPECT_EQ(line.calls.Failures(), 1) << "the failure was made";
            EXPECT_TRUE(line.channel.PortUsable());
            EXPECT_TRUE(line.StartCommunicationAnswered()) << "and the next request";
            EXPECT_LT(line.TimedClose(), kCloseWithin);
        }
    }
}

TEST(Win32ChannelFaults, APortThatFailsEveryRequestIsLeftWithoutSpinningAndOpensAgain) {
    VARNOK_REQUIRE_PORT(port, "VARNOK_UNIT_PORT");
    for (const At at : kPlaces) {
        for (const DWORD error : kDriverErrors) {
            SCOPED_TRACE(std::string(Place(at)) + " fails with error " + std::to_string(error));
            FaultyLine line(port);
            line.calls.Fail(at, error, FaultyWin32Calls::kEvery);
            ASSERT_EQ(line.Open(), 1);
            // Writes are made only for a frame; reads all the time.
            const std::uint8_t start[] = {0x81};
            ASSERT_EQ(line.link.LinkSend(0x10, 1, start), 1);
            ASSERT_TRUE(Eventually([&] { return !line.channel.PortUsable(); }, 2000ms))
                << "the port's use never ended";
            // A failed request and the one started again at once; a write
            // is repeated by the link a byte time-out later.
            EXPECT_LE(line.calls.Failures(), 2);

            // Left alone: no read is started again, and nothing wakes the
            // thread but its ticks. The link tries its frame again at each
            // tick, and each try is refused at once.
            const int receives = line.receives.load();
            const int transmits = line.transmits.load();
            const auto cpuBefore = ProcessCpuTime();
            std::this_thread::sleep_for(300ms);
            // A read still on its way when writes ended the port's use
            // completes once more.
            EXPECT_LE(line.receives.load() - receives, 1);
            EXPECT_LE(line.transmits.load() - transmits, 300ms / 10ms + 2);
            EXPECT_LT(ProcessCpuTime() - cpuBefore, 100ms);
            EXPECT_LE(line.calls.Failures(), 2) << "no request after the port was left";

            EXPECT_LT(line.TimedClose(), kCloseWithin);
            EXPECT_TRUE(line.HealedOpensAndIsAnswered());
        }
    }
}

TEST(Win32ChannelFaults, ACancelThatNeverCompletesDoesNotHoldTheClose) {
    VARNOK_REQUIRE_PORT(port, "VARNOK_UNIT_PORT");
    for (const bool writes : {false, true}) {
        SCOPED_TRACE(writes ? "a write hangs" : "a read hangs");
        FaultyLine line(port);
        if (writes) {
            line.calls.HangWrites();
        } else {
            line.calls.HangReads();
        }
        ASSERT_EQ(line.Open(), 1);
        if (writes) {
            const std::uint8_t start[] = {0x81};
            ASSERT_EQ(line.link.LinkSend(0x10, 1, start), 1);
        }
        ASSERT_TRUE(Eventually([&] { return line.calls.Hanging() > 0; }, 1000ms));

        EXPECT_LT(line.TimedClose(), kCloseWithin);
        EXPECT_FALSE(line.channel.LinkThreadRunning());
        EXPECT_TRUE(line.HealedOpensAndIsAnswered());
    }
}

TEST(Win32ChannelFaults, TheLastByteOfAFrameIsWrittenBeforeThePortCloses) {
    // The session ends with StopCommunication and closes the port as soon
    // as the link has handed over its last byte: a cancel then would cut
    // off the byte the driver is still writing.
    VARNOK_REQUIRE_PORT(port, "VARNOK_UNIT_PORT");
    FaultyLine line(port);
    line.calls.SlowWrites(15ms);
    ASSERT_EQ(line.Open(), 1);
    const std::uint8_t stop[] = {0x82};
    ASSERT_EQ(line.link.LinkSend(0x10, 1, stop), 1);
    ASSERT_TRUE(Eventually([&] { return line.link.TransmitterDone(); }, 2000ms));
    EXPECT_LT(line.TimedClose(), kCloseWithin);
    // A busy machine may hold a write up past the link's byte time-out, and
    // the link then sends the frame again: it must end whole all the same.
    const std::vector<std::uint8_t> frame{0x81, 0x10, 0xF0, 0x82, 0x03};
    const std::vector<std::uint8_t> written = line.calls.SlowlyWritten();
    ASSERT_GE(written.size(), frame.size());
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), written.end() - 5))
        << "the frame's last bytes: " << Hex(written);
    EXPECT_EQ(line.calls.CancelledWrites(), 0);
}

TEST(Win32ChannelFaults, WithoutHighResolutionTimersTheTimerResolutionIsRaisedWhileOpen) {
    VARNOK_REQUIRE_PORT(port, "VARNOK_UNIT_PORT");
    FaultyWin32Calls calls;
    calls.RefuseHighResolutionTimers();
    Link link;
    Win32SerialChannel channel(link, calls);
    std::atomic<int> ticks{0};
    channel.SetStepObserver([&](Win32SerialChannel::Step step) {
        if (step == Win32SerialChannel::Step::Tick) ++ticks;
    });
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(channel.SerialOpen(DevicePathForPort(port), 0xF0, 9600), 1);
    EXPECT_EQ(calls.PeriodsRaised(), 1);
    std::this_thread::sleep_for(500ms);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    channel.SerialClose();
    EXPECT_EQ(calls.PeriodsRaised(), 0) << "given back at the close";
    EXPECT_NEAR(ticks.load(), elapsed / 10ms, 3);

    // Where the system has them the timer is a high-resolution one, and the
    // system's resolution is left alone.
    FaultyWin32Calls plain;
    Win32SerialChannel other(link, plain);
    ASSERT_EQ(other.SerialOpen(DevicePathForPort(port), 0xF0, 9600), 1);
    EXPECT_EQ(plain.PeriodsRaised(), 0);
    other.SerialClose();
}

TEST(Win32ChannelFaults, TicksDueBeforeAStepRunBeforeItWhenTheTimerFiresLate) {
    // A timer of the system's default resolution fires every 15.6 ms: here
    // every 16 ms. The ticks that fell due meanwhile must still run before
    // the bytes and writes that came after them, not after them at the
    // timer's next firing.
    VARNOK_REQUIRE_PORT(port, "VARNOK_UNIT_PORT");
    FaultyLine line(port);
    line.calls.TimerPeriod(16);
    using Clock = std::chrono::steady_clock;
    std::mutex lock;
    std::vector<Clock::time_point> steps;  // receive and transmit steps
    std::vector<int> ticksBefore;          // ticks run before each of them
    int ticks = 0;
    line.channel.SetStepObserver([&](Win32SerialChannel::Step step) {
        std::lock_guard guard(lock);
        if (step == Win32SerialChannel::Step::Tick) {
            ++ticks;
        } else {
            steps.push_back(Clock::now());
            ticksBefore.push_back(ticks);
        }
    });
    ASSERT_EQ(line.Open(), 1);
    // The first tick fell due at the open, no later than now.
    const auto epoch = Clock::now();
    while (Clock::now() - epoch < 1s) {
        ASSERT_TRUE(line.StartCommunicationAnswered());
    }
    line.channel.SerialClose();

    std::lock_guard guard(lock);
    ASSERT_GT(steps.size(), 100u);
    // Each step's observer runs a little after the thread woke; a tick that
    // fell due in that moment is not yet run, so allow it 2 ms.
    std::size_t late = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const auto due = steps[i] - epoch < 2ms ? 0 : (steps[i] - 2ms - epoch) / 10ms + 1;
        if (ticksBefore[i] < due) ++late;
    }
    std::printf("late timer: %zu of %zu steps ran before a tick that was due\n", late,
                steps.size());
    // Scheduling under load may hold the odd step up; the timer alone would
    // put ticks after about half of them.
    EXPECT_LE(late, steps.size() / 50);
}

}  // namespace
}  // namespace varnok::test
