// Whole sessions of the program's link object on the Windows channel against
// varnok-unit behind a COM port: the connect at 9600 baud and the change to
// 57600, reads and writes, a burst of reads, closing with reads queued, a
// unit that falls silent and an adapter pulled out.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "link/csock.h"
#include "link/device_path.h"
#include "link/win32_serial_channel.h"
#include "tests/windows/unit_ports.h"

namespace varnok::test {
namespace {

using namespace std::chrono_literals;

// The program's side of the line, as the program builds it.
struct ProgramLink {
    ProgramLink() {
        sock.SetNotifier([this](std::uint16_t, std::uint16_t) { ++notified; });
    }
    Link link;
    Win32SerialChannel channel{link};
    SteadyClock clock;
    CSock sock{link, channel, clock};
    std::atomic<int> notified{0};
};

std::int16_t Word(const std::uint8_t* at) {
    return static_cast<std::int16_t>(at[0] | (at[1] << 8));
}

// The program's connection watchdog: once a second, a count of frames for
// the program that has not moved means the unit is gone. Polls as the
// polling timer does (a read of the engine speed every 200 ms) and returns
// the time until the watchdog fires, or `limit`.
std::chrono::milliseconds WatchdogFires(ProgramLink& program, std::chrono::milliseconds limit) {
    static std::uint8_t speed[2];
    const auto start = std::chrono::steady_clock::now();
    std::uint32_t lastCount = program.sock.FramesForMe();
    for (int divider = 1;; ++divider) {
        std::this_thread::sleep_for(200ms);
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        if (elapsed >= limit) return limit;
        if (divider % 5 == 0) {
            const std::uint32_t count = program.sock.FramesForMe();
            if (count == lastCount) return elapsed;
            lastCount = count;
        }
        if (program.sock.QueueDepth() <= 50) program.sock.ReadObject(100, 0, speed, 2, 0);
    }
}

TEST(Win32Session, ConnectsReadsWritesAndCloses) {
    VARNOK_REQUIRE_PORT(port, "VARNOK_UNIT_PORT");
    ProgramLink program;
    CSock& sock = program.sock;
    // StartCommunication and StartDiagnosticSession at 9600 baud; the unit
    // then changes to 57600 and only TesterPresent at 57600 is answered.
    ASSERT_EQ(sock.OpenSession(DevicePathForPort(port), 57600), 1);

    std::array<char, 256> ident{};
    ASSERT_EQ(sock.Request(kReadEcuIdentification, 0, 1, ident.data()), 1);
    EXPECT_EQ(static_cast<std::uint8_t>(ident[0]), 0x80);
    EXPECT_EQ(std::string(ident.data() + 20, 3), "276") << "the firmware version";

    std::array<std::uint8_t, 2> word{};
    ASSERT_EQ(sock.ReadObject(117, 0, word.data(), 2, 1), 1);
    EXPECT_NEAR(Word(word.data()), 2750, 20) << "supply voltage";
    const std::uint16_t idle = 640;
    EXPECT_EQ(sock.WriteObject(1009, 2, &idle, 2, 1), 1);
    ASSERT_EQ(sock.ReadObject(1009, 2, word.data(), 2, 1), 1);
    EXPECT_EQ(Word(word.data()), 640);
    std::array<std::uint8_t, 58> faults{};
    EXPECT_EQ(sock.ReadObject(600, 0, faults.data(), 58, 1), 1) << "a read of several chunks";

    EXPECT_EQ(sock.CloseSession(), 1);
    EXPECT_FALSE(program.channel.LinkThreadRunning());
    // The unit is back at 9600 baud with no session: a second connect works.
    ASSERT_EQ(sock.OpenSession(DevicePathForPort(port), 57600), 1);
    EXPECT_EQ(sock.CloseSession(), 1);
}

TEST(Win32Session, APortThatCannotBeOpenedFailsTheConnectAtOnce) {
    ProgramLink program;
    for (const char* name : {"COM77", "COM12345678"}) {
        SCOPED_TRACE(name);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(program.sock.OpenSession(DevicePathForPort(name), 57600), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "no request is waited for";
        EXPECT_EQ(program.sock.DropSession(), 1);
        EXPECT_FALSE(program.channel.LinkThreadRunning());
    }
}

TEST(Win32Session, ABurstOfReadsAgainstTheLineLimit) {
    VARNOK_REQUIRE_PORT(port, "VARNOK_UNIT_PORT");
    ProgramLink program;
    CSock& sock = program.sock;
    ASSERT_EQ(sock.OpenSession(DevicePathForPort(port), 57600), 1);

    // A two-byte read is an 11-byte request and an 11-byte answer: 22 bytes
    // of 10 bits at 57600 baud, 3.819 ms, at most 261.8 reads a second.
    constexpr double kLineLimit = 57600.0 / 220.0;
    constexpr int kReads = 99;
    static std::uint8_t buffers[kReads][2];
    std::vector<double> rates;
    for (int burst = 0; burst < 5; ++burst) {
        const int before = program.notified.load();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kReads; ++i) {
            ASSERT_EQ(sock.ReadObject(static_cast<std::uint16_t>(i % 2 == 0 ? 100 : 102), 0,
                                      buffers[i], 2, 0),
                      1);
        }
        ASSERT_TRUE(Eventually([&] { return program.notified.load() == before + kReads; }, 10s))
            << program.notified.load() - before << " of " << kReads << " reads answered";
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        rates.push_back(kReads / took.count());
    }
    std::sort(rates.begin(), rates.end());
    const double median = rates[rates.size() / 2];
    std::printf(
        "burst of %d two-byte reads through the Windows channel: median %.1f reads/s, "
        "%.1f %% of the line limit (%.1f to %.1f reads/s over %zu bursts)\n",
        kReads, median, 100.0 * median / kLineLimit, rates.front(), rates.back(), rates.size());
    ::testing::Test::RecordProperty("reads_per_second", std::to_string(median));
    EXPECT_EQ(sock.CloseSession(), 1);
}

TEST(Win32Session, ClosingWithReadsQueuedEndsCleanlyAndThePortOpensAgain) {
    VARNOK_REQUIRE_PORT(port, "VARNOK_UNIT_PORT");
    ProgramLink program;
    CSock& sock = program.sock;
    static std::uint8_t buffers[60][2];
    for (const bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "dropped" : "closed");
        ASSERT_EQ(sock.OpenSession(DevicePathForPort(port), 57600), 1);
        for (auto& buffer : buffers) {
            ASSERT_EQ(sock.ReadObject(100, 0, buffer, 2, 0), 1);
        }
        // Closed at once, while reads are queued and one is on the line.
        if (drop) {
            EXPECT_EQ(sock.DropSession(), 1);
        } else {
            EXPECT_EQ(sock.CloseSession(), 1);
        }
        EXPECT_FALSE(program.channel.LinkThreadRunning());
    }
    // Nothing of the closed sessions is left on the port.
    ASSERT_EQ(sock.OpenSession(DevicePathForPort(port), 57600), 1);
    std::array<std::uint8_t, 2> word{};
    EXPECT_EQ(sock.ReadObject(117, 0, word.data(), 2, 1), 1);
    EXPECT_EQ(sock.CloseSession(), 1);
}

TEST(Win32Session, TheWatchdogFindsAUnitThatFellSilent) {
    // This unit stops answering after its first few frames.
    VARNOK_REQUIRE_PORT(port, "VARNOK_SILENT_PORT");
    ProgramLink program;
    ASSERT_EQ(program.sock.OpenSession(DevicePathForPort(port), 57600), 1);
    const auto fired = WatchdogFires(program, 5s);
    EXPECT_LT(fired, 5s) << "the watchdog never fired";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(program.sock.CloseSession(), 1);
    const auto closing = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(program.channel.LinkThreadRunning());
    std::printf("silent unit: watchdog after %lld ms, disconnect took %lld ms\n",
                static_cast<long long>(fired.count()), static_cast<long long>(closing / 1ms));
}

TEST(Win32Session, AnAdapterPulledOutEndsTheSessionWithoutSpinning) {
    // The script stops this unit, which closes its side of the line, when
    // the file named in VARNOK_PULL_FILE appears.
    VARNOK_REQUIRE_PORT(port, "VARNOK_PULL_PORT");
    VARNOK_REQUIRE_PORT(pullFile, "VARNOK_PULL_FILE");
    ProgramLink program;
    ASSERT_EQ(program.sock.OpenSession(DevicePathForPort(port), 57600), 1);
    std::array<std::uint8_t, 2> word{};
    ASSERT_EQ(program.sock.ReadObject(117, 0, word.data(), 2, 1), 1);

    std::ofstream(pullFile) << "pull\n";
    const auto cpuBefore = ProcessCpuTime();
    const auto fired = WatchdogFires(program, 5s);
    const auto cpu = ProcessCpuTime() - cpuBefore;
    EXPECT_LT(fired, 5s) << "the watchdog never fired";
    // Polling and ticking cost little; a link thread spinning on a failed
    // port would use the whole time.
    EXPECT_LT(cpu, fired / 4);
    EXPECT_FALSE(program.channel.PortUsable()) << "reading ended with the failed port";
    EXPECT_EQ(program.sock.CloseSession(), 1);
    EXPECT_FALSE(program.channel.LinkThreadRunning());
    std::printf("pulled adapter: watchdog after %lld ms, %lld ms CPU meanwhile\n",
                static_cast<long long>(fired.count()), static_cast<long long>(cpu / 1ms));
}

}  // namespace
}  // namespace varnok::test
