// The Windows serial channel on a COM port whose far end is varnok-unit:
// opening, the line settings, ports that cannot be had, and the order of the
// link thread's steps.
#include <gtest/gtest.h>

#include <mutex>

#include "link/device_path.h"
#include "link/win32_serial_channel.h"
#include "tests/windows/unit_ports.h"

namespace varnok::test {
namespace {

using namespace std::chrono_literals;

std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// A handle of our own on the port, as another program would hold it.
class RawPort {
public:
    explicit RawPort(const std::string& port)
        : handle(CreateFileW(Wide(DevicePathForPort(port)).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                             nullptr, OPEN_EXISTING, 0, nullptr)) {}
    ~RawPort() {
        if (IsOpen()) CloseHandle(handle);
    }
    RawPort(const RawPort&) = delete;
    RawPort& operator=(const RawPort&) = delete;
    bool IsOpen() const { return handle != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return handle; }
    DCB State() const {
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        EXPECT_TRUE(GetCommState(handle, &dcb));
        return dcb;
    }

private:
    HANDLE handle;
};

TEST(Win32DevicePath, EveryNameGoesAfterTheDevicePrefix) {
    const std::pair<const char*, const char*> cases[] = {
        {"COM1", "\\\\.\\COM1"},
        {"COM12", "\\\\.\\COM12"},
        {"CNCA0", "\\\\.\\CNCA0"},
        {"", "\\\\.\\"},
    };
    for (const auto& [name, path] : cases) {
        EXPECT_EQ(DevicePathForPort(name), path) << name;
    }
}

TEST(Win32SerialChannel, PortsThatCannotBeOpenedFailAndCloseCleanly) {
    VARNOK_REQUIRE_PORT(port, "VARNOK_UNIT_PORT");
    const std::string unitPath = DevicePathForPort(port);
    const std::string cases[] = {
        DevicePathForPort("COM77"),        // no such port
        DevicePathForPort("COM12345678"),  // longer than a stored name can be
        DevicePathForPort("no-such-device"),
        "",
        // A zero byte must not cut the name down to a port that exists.
        unitPath + std::string(1, '\0') + "9",
        // Not UTF-8.
        std::string("\\\\.\\COM\xff"),
    };
    Link link;
    Win32SerialChannel channel(link);
    const DWORD before = HandleCount();
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(channel.SerialOpen(path, 0xF0, 9600), 0);
        EXPECT_EQ(channel.OpenError(), PortError::NoSuchPort);
        EXPECT_EQ(channel.SerialSetBaud(57600), 0);
        channel.SerialClose();
        EXPECT_FALSE(channel.LinkThreadRunning());
    }
    EXPECT_EQ(HandleCount(), before);
    channel.SerialClose();  // closing twice is harmless
}

// Wine does not keep a COM port to one opener: a second CreateFileW on a
// port mapped to a pseudo-terminal succeeds. On Windows the port's driver
// refuses it (ERROR_ACCESS_DENIED), and SerialOpen fails with the port in
// use.
bool UnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST(Win32SerialChannel, APortHeldByAnotherProgramIsRefused) {
    VARNOK_REQUIRE_PORT(port, "VARNOK_UNIT_PORT");
    if (UnderWine()) {
        GTEST_SKIP() << "wine lets a second opener have the port";
    }
    Link link;
    Win32SerialChannel channel(link);
    {
        RawPort other(port);
        ASSERT_TRUE(other.IsOpen());
        EXPECT_EQ(channel.SerialOpen(DevicePathForPort(port), 0xF0, 9600), 0);
        EXPECT_EQ(channel.OpenError(), PortError::InUse);
        channel.SerialClose();
        EXPECT_FALSE(channel.LinkThreadRunning());
    }
    EXPECT_EQ(channel.SerialOpen(DevicePathForPort(port), 0xF0, 9600), 1) << "free again";
    EXPECT_EQ(channel.OpenError(), PortError::None);
    channel.SerialClose();
}

TEST(Win32SerialChannel, OpensEightNOneAndABaudChangeKeepsTheRest) {
    VARNOK_REQUIRE_PORT(port, "VARNOK_UNIT_PORT");
    {
        // Another program left the port at 4800 baud, 7 data bits, even
        // parity, 2 stop bits, with hardware and software flow control.
        RawPort previous(port);
        ASSERT_TRUE(previous.IsOpen());
        DCB dcb = previous.State();
        dcb.BaudRate = 4800;
        dcb.ByteSize = 7;
        dcb.Parity = EVENPARITY;
        dcb.StopBits = TWOSTOPBITS;
        dcb.fOutxCtsFlow = TRUE;
        dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
        dcb.fOutX = TRUE;
        dcb.fInX = TRUE;
        ASSERT_TRUE(SetCommState(previous.Get(), &dcb));
    }
    // The port keeps its settings after it is closed; a second handle reads
    // them back.
    auto expectEightNOneAt = [&port](DWORD baud) {
        RawPort check(port);
        ASSERT_TRUE(check.IsOpen());
        const DCB dcb = check.State();
        EXPECT_EQ(dcb.BaudRate, baud);
        EXPECT_EQ(dcb.ByteSize, 8);
        EXPECT_EQ(dcb.Parity, NOPARITY);
        EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
        EXPECT_FALSE(dcb.fOutxCtsFlow);
        EXPECT_FALSE(dcb.fOutxDsrFlow);
        EXPECT_FALSE(dcb.fOutX);
        EXPECT_FALSE(dcb.fInX);
        EXPECT_NE(dcb.fRtsControl, static_cast<DWORD>(RTS_CONTROL_HANDSHAKE));
    };

    Link link;
    Win32SerialChannel channel(link);
    ASSERT_EQ(channel.SerialOpen(DevicePathForPort(port), 0xF0, 9600), 1);
    channel.SerialClose();
    expectEightNOneAt(9600);

    ASSERT_EQ(channel.SerialOpen(DevicePathForPort(port), 0xF0, 9600), 1);
    EXPECT_EQ(channel.SerialSetBaud(57600), 1);
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(channel.PortUsable()) << "reading goes on at the new speed";
    channel.SerialClose();
    expectEightNOneAt(57600);
}

TEST(Win32SerialChannel, ARequestGoesOutAndEachAnswerByteIsAReceiveStep) {
    VARNOK_REQUIRE_PORT(port, "VARNOK_UNIT_PORT");
    Link link;
    std::atomic<int> signals{0};
    link.SetSignalWorker([&] { ++signals; });
    Win32SerialChannel channel(link);
    std::mutex stepsLock;
    std::string steps;
    channel.SetStepObserver([&](Win32SerialChannel::Step step) {
        std::lock_guard lock(stepsLock);
        steps += static_cast<char>(step);
    });
    ASSERT_EQ(channel.SerialOpen(DevicePathForPort(port), 0xF0, 9600), 1);

    // StartCommunication; the unit echoes the 5 bytes and answers with 7.
    const std::uint8_t start[] = {0x81};
    ASSERT_EQ(link.LinkSend(0x10, 1, start), 1);
    ASSERT_TRUE(Eventually([&] { return signals.load() > 0; }, 2000ms));
    std::uint8_t source = 0;
    std::uint16_t capacity = 260;
    std::array<std::uint8_t, 260> data{};
    ASSERT_EQ(link.LinkReceive(source, capacity, data.data()), 1);
    EXPECT_EQ(source, 0x10);
    ASSERT_GE(capacity, 1);
    EXPECT_EQ(data[0], 0xC1);
    EXPECT_EQ(link.FramesForMe(), 1u);
    channel.SerialClose();

    // Every byte on the line was one receive step: the echo and the answer.
    // The answer's 3-byte keyword part makes 5 + 7 = 12 bytes at least.
    std::lock_guard lock(stepsLock);
    const auto received = std::count(steps.begin(), steps.end(), 'r');
    EXPECT_GE(received, 12) << steps;
    // Five transmit steps write the five bytes; the last completes the frame.
    EXPECT_GE(std::count(steps.begin(), steps.end(), 't'), 5) << steps;
    EXPECT_EQ(steps.front(), 'r') << "the first receive step starts the first read";
}

TEST(Win32SerialChannel, ASilentLineWakesTheReceiveStepRarelyAndTicksEveryTenMilliseconds) {
    VARNOK_REQUIRE_PORT(port, "VARNOK_UNIT_PORT");
    Link link;
    Win32SerialChannel channel(link);
    std::atomic<int> receives{0}, ticks{0};
    channel.SetStepObserver([&](Win32SerialChannel::Step step) {
        if (step == Win32SerialChannel::Step::Receive) ++receives;
        if (step == Win32SerialChannel::Step::Tick) ++ticks;
    });
    ASSERT_EQ(channel.SerialOpen(DevicePathForPort(port), 0xF0, 9600), 1);
    // After a change of speed wine lets the empty reads time out, and
    // reports each as a failure (ERROR_TIMEOUT): they must neither end
    // reading nor come back at once.
    ASSERT_EQ(channel.SerialSetBaud(57600), 1);
    const auto start = std::chrono::steady_clock::now();
    const auto cpuBefore = ProcessCpuTime();
    std::this_thread::sleep_for(1s);
    const auto cpu = ProcessCpuTime() - cpuBefore;
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(channel.PortUsable()) << "a read that timed out ended reading";
    channel.SerialClose();
    const auto elapsedTicks = elapsed / 10ms;
    std::printf("silent line, %lld ms: %d receive steps, %d ticks, %lld ms CPU\n",
                static_cast<long long>(elapsed / 1ms), receives.load(), ticks.load(),
                static_cast<long long>(cpu / 1ms));
    // An empty read completes after 200 ms: a handful of receive steps, not
    // a thread that spins on reads coming back empty.
    EXPECT_LE(receives.load(), 12);
    // Ticks are counted from the clock, so however the timer fires there is
    // one per 10 ms.
    EXPECT_GE(ticks.load(), elapsedTicks - 3);
    EXPECT_LE(ticks.load(), elapsedTicks + 3);
    EXPECT_LT(cpu, 300ms);
}

}  // namespace
}  // namespace varnok::test
