#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "link/device_path.h"
#include "link/posix_line.h"
#include "link/posix_serial_channel.h"
#include "tests/support/port_fault.h"
#include "tests/support/pty_pair.h"
#include "tests/support/user_rights.h"

namespace varnok::test {
namespace {

using namespace std::chrono_literals;

int OpenDescriptors() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) ++count;
        closedir(dir);
    }
    return count;
}

// Polls `condition` for up to `limit`; for results that the link thread
// produces in its own time.
template <typename Condition>
bool Eventually(Condition condition, std::chrono::milliseconds limit = 2000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(1ms);
    }
    return condition();
}

TEST(DevicePath, FromPortName) {
    const std::pair<const char*, const char*> cases[] = {
        {"COM1", "/dev/ttyS0"},
        {"COM12", "/dev/ttyS11"},
        {"ttyUSB0", "/dev/ttyUSB0"},
        {"pts/3", "/dev/pts/3"},
        {"/dev/ttyACM1", "/dev/ttyACM1"},
        {"COM0", "/dev/COM0"},
        {"COM", "/dev/COM"},
        {"COMx", "/dev/COMx"},
        {"", "/dev/"},
    };
    for (const auto& [name, path] : cases) {
        EXPECT_EQ(DevicePathForPort(name), path) << name;
    }
}

TEST(SerialChannel, MissingPortFailsAndClosesCleanly) {
    Link link;
    PosixSerialChannel channel(link);
    const int before = OpenDescriptors();
    EXPECT_EQ(channel.SerialOpen("/dev/varnok-no-such-port", 0xF0, 9600), 0);
    channel.SerialClose();
    EXPECT_FALSE(channel.LinkThreadRunning());
    EXPECT_EQ(OpenDescriptors(), before);
    channel.SerialClose();  // closing twice is harmless
}

TEST(SerialLine, EveryRateMapsToItsSpeedConstantAndBackOthersAreRefused) {
    const std::pair<std::uint32_t, speed_t> table[] = {
        {1200, B1200},   {2400, B2400},   {4800, B4800},   {9600, B9600},
        {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
    };
    for (const auto& [baud, code] : table) {
        speed_t speed = B0;
        EXPECT_TRUE(posix_line::SpeedOf(baud, speed)) << baud;
        EXPECT_EQ(speed, code) << baud;
        EXPECT_EQ(posix_line::BaudOf(code), baud);
    }
    for (const std::uint32_t baud : {0u, 10400u, 57601u, 230400u}) {
        speed_t speed = B0;
        EXPECT_FALSE(posix_line::SpeedOf(baud, speed)) << baud;
    }
    EXPECT_EQ(posix_line::BaudOf(B0), 0u);
    EXPECT_EQ(posix_line::BaudOf(B230400), 0u);
    EXPECT_FALSE(posix_line::SetBaud(-1, 9600));
    EXPECT_EQ(posix_line::LineBaud(-1), 0u);
}

TEST(SerialChannel, OpensRawEightNOneAndKeepsItAcrossABaudChange) {
    PtyPair pty;
    Link link;
    PosixSerialChannel channel(link);
    ASSERT_EQ(channel.SerialOpen(pty.SlavePath(), 0xF0, 9600), 1);
    termios tio{};
    ASSERT_EQ(tcgetattr(pty.Master(), &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), B9600);

    ASSERT_EQ(channel.SerialSetBaud(57600), 1);
    ASSERT_EQ(tcgetattr(pty.Master(), &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), B57600);
    EXPECT_EQ(cfgetispeed(&tio), B57600);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);

    EXPECT_EQ(channel.SerialSetBaud(12345), 0) << "no such line speed";
    channel.SerialClose();
}

TEST(SerialChannel, ThePortIsOpenedExclusively) {
    PtyPair pty;
    Link first, second;
    PosixSerialChannel a(first), b(second);
    ASSERT_EQ(a.SerialOpen(pty.SlavePath(), 0xF0, 9600), 1);
    EXPECT_EQ(b.SerialOpen(pty.SlavePath(), 0xF0, 9600), 0);
    EXPECT_EQ(b.OpenError(), PortError::InUse);
    b.SerialClose();
    a.SerialClose();
}

// Each way a port is kept from a user, as the user meets it: the open fails
// and says why, also after the close that follows it, and the next open of a
// free port says nothing.
TEST(SerialChannel, APortThatCannotBeOpenedSaysWhy) {
    const std::pair<PortFault::Kind, PortError> cases[] = {
        {PortFault::Missing, PortError::NoSuchPort},
        {PortFault::NoPermission, PortError::NoPermission},
        {PortFault::HeldByAnother, PortError::InUse},
        {PortFault::LockedByAnother, PortError::InUse},
        {PortFault::NotATerminal, PortError::Other},
    };
    Link link;
    PosixSerialChannel channel(link);
    for (const auto& [kind, expected] : cases) {
        SCOPED_TRACE(PortFault::Name(kind));
        PtyPair pty;
        PortFault fault(kind, pty.SlavePath());
        UserRights user;
        if (!user.Lowered()) {
            GTEST_SKIP() << "running as root, and this thread cannot give up root's rights "
                            "over file modes and exclusive use";
        }
        EXPECT_EQ(channel.SerialOpen(fault.Path(), 0xF0, 9600), 0);
        EXPECT_EQ(channel.OpenError(), expected);
        channel.SerialClose();
        EXPECT_EQ(channel.OpenError(), expected);
        EXPECT_FALSE(channel.LinkThreadRunning());
    }
    PtyPair freePort;
    EXPECT_EQ(channel.SerialOpen(freePort.SlavePath(), 0xF0, 9600), 1);
    EXPECT_EQ(channel.OpenError(), PortError::None);
    channel.SerialClose();
}

// A failed open used to go on configuring and flushing the port it could
// not lock: the other program's line speed changed under it and the bytes
// waiting for it were thrown away, and the port was left exclusive.
TEST(SerialChannel, APortLockedByAnotherProgramIsLeftAsThatProgramHasIt) {
    PtyPair pty;
    PortFault other(PortFault::LockedByAnother, pty.SlavePath());
    termios tio{};
    ASSERT_EQ(tcgetattr(other.Holder(), &tio), 0);
    cfmakeraw(&tio);
    ASSERT_EQ(cfsetspeed(&tio, B57600), 0);
    ASSERT_EQ(tcsetattr(other.Holder(), TCSANOW, &tio), 0);
    pty.Write(Bytes("83 F0"));
    pollfd arrived{other.Holder(), POLLIN, 0};
    ASSERT_EQ(poll(&arrived, 1, 2000), 1) << "the bytes wait for the other program";

    Link link;
    PosixSerialChannel channel(link);
    EXPECT_EQ(channel.SerialOpen(pty.SlavePath(), 0xF0, 9600), 0);
    EXPECT_EQ(channel.OpenError(), PortError::InUse);
    channel.SerialClose();

    ASSERT_EQ(tcgetattr(other.Holder(), &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), B57600);
    int exclusive = -1;
    ASSERT_EQ(ioctl(other.Holder(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    std::uint8_t waiting[4] = {};
    ASSERT_TRUE(Eventually([&] { return read(other.Holder(), waiting, sizeof waiting) == 2; }));
    EXPECT_EQ(waiting[0], 0x83);
}

// Exclusive use stayed on the terminal after the close while another
// program still had it open, and kept every later opener out but root.
TEST(SerialChannel, ExclusiveUseEndsWithTheClose) {
    PtyPair pty;  // holds the slave open all along
    Link link;
    PosixSerialChannel channel(link);
    ASSERT_EQ(channel.SerialOpen(pty.SlavePath(), 0xF0, 9600), 1);
    channel.SerialClose();

    UserRights user;
    if (!user.Lowered()) {
        GTEST_SKIP() << "running as root, and this thread cannot give up root's right to open "
                        "a port held exclusively";
    }
    EXPECT_EQ(channel.SerialOpen(pty.SlavePath(), 0xF0, 9600), 1) << "opened again";
    channel.SerialClose();
}

TEST(SerialChannel, BytesArrivingTogetherAreTwoReceiveStepsBeforeTheNextTick) {
    PtyPair pty;
    Link link;
    PosixSerialChannel channel(link);
    std::mutex stepsLock;
    std::string steps;
    channel.SetStepObserver([&](PosixSerialChannel::Step step) {
        std::lock_guard lock(stepsLock);
        steps += static_cast<char>(step);
    });
    ASSERT_EQ(channel.SerialOpen(pty.SlavePath(), 0xF0, 9600), 1);
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard lock(stepsLock);
        return steps.find('k') != std::string::npos;
    }));
    pty.Write(Bytes("83 F0"));
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard lock(stepsLock);
        return steps.find('r') != std::string::npos;
    }));
    channel.SerialClose();
    const auto first = steps.find('r');
    EXPECT_EQ(steps.substr(first, 2), "rr") << steps;
    std::lock_guard lock(link.linkLock);
    EXPECT_EQ(link.ReceiveBuffer().count, 2);
}

// The data bytes of the frame the link holds, and its source; "none" when
// it holds none.
std::string HeldFrame(Link& link, std::uint8_t& source) {
    std::uint16_t capacity = 260;
    std::array<std::uint8_t, 260> data{};
    if (link.LinkReceive(source, capacity, data.data()) != 1) return "none";
    return Hex({data.begin(), data.begin() + capacity});
}

TEST(SerialChannel, ARequestGoesOutExactlyAndItsAnswerIsHeld) {
    PtyPair pty;
    Link link;
    std::atomic<int> signals{0};
    link.SetSignalWorker([&] { ++signals; });
    PosixSerialChannel channel(link);
    ASSERT_EQ(channel.SerialOpen(pty.SlavePath(), 0xF0, 9600), 1);

    const auto read200 = Bytes("A0 C8 00 00 00 02 00");
    ASSERT_EQ(link.LinkSend(0x10, static_cast<std::uint16_t>(read200.size()), read200.data()), 1);
    // With the default gaps the request waits for 9 quiet ticks, then goes out.
    EXPECT_EQ(Hex(pty.Read(11, 2000ms)), "87 10 F0 A0 C8 00 00 00 02 00 F1");
    // The counter follows the write, so the bytes can reach this end first.
    EXPECT_TRUE(Eventually([&] { return channel.PortWrites() > 0; }));
    EXPECT_EQ(channel.PortWrites(), 1u) << "the frame goes to the driver in one write";

    pty.Write(Bytes("87 10 F0 A0 C8 00 00 00 02 00 F1"));  // the adapter's echo
    pty.Write(Bytes("87 F0 10 E0 C8 00 00 00 34 12 75"));
    ASSERT_TRUE(Eventually([&] { return signals.load() > 0; }));
    std::uint8_t source = 0;
    EXPECT_EQ(HeldFrame(link, source), "E0 C8 00 00 00 34 12");
    EXPECT_EQ(source, 0x10);
    EXPECT_EQ(link.FramesForMe(), 1u);
    channel.SerialClose();
}

// A driver that refuses bytes (its buffer full) holds the frame back; once
// it takes bytes again the frame goes out whole and exactly once, even when
// the link has meanwhile abandoned the attempt and started it again, and
// its answer is held.
TEST(SerialChannel, AFrameTheDriverRefusesGoesOutWholeWhenItTakesBytesAgain) {
    for (const auto refused : {30ms, 70ms}) {
        SCOPED_TRACE(refused.count());
        PtyPair pty;
        Link link;
        std::atomic<int> signals{0};
        link.SetSignalWorker([&] { ++signals; });
        PosixSerialChannel channel(link);
        std::atomic<int> transmitSteps{0};
        channel.SetStepObserver([&](PosixSerialChannel::Step step) {
            if (step == PosixSerialChannel::Step::Transmit) ++transmitSteps;
        });
        ASSERT_EQ(channel.SerialOpen(pty.SlavePath(), 0xF0, 9600), 1);
        pty.SuspendSlaveOutput(true);
        const auto read200 = Bytes("A0 C8 00 00 00 02 00");
        ASSERT_EQ(link.LinkSend(0x10, 7, read200.data()), 1);
        ASSERT_TRUE(Eventually([&] { return transmitSteps.load() > 0; }));
        // After 70 ms the link has abandoned the attempt (its byte time-out
        // is 50 ms) and starts the next only 90 ms after the first.
        std::this_thread::sleep_for(refused);
        EXPECT_TRUE(pty.Read(1, 10ms).empty());
        pty.SuspendSlaveOutput(false);
        EXPECT_EQ(Hex(pty.Read(11, 2000ms)), "87 10 F0 A0 C8 00 00 00 02 00 F1");

        pty.Write(Bytes("87 10 F0 A0 C8 00 00 00 02 00 F1 87 F0 10 E0 C8 00 00 00 34 12 75"));
        ASSERT_TRUE(Eventually([&] { return signals.load() > 0; }));
        std::uint8_t source = 0;
        EXPECT_EQ(HeldFrame(link, source), "E0 C8 00 00 00 34 12");
        EXPECT_EQ(Hex(pty.ReadUntilQuiet(100ms, 500ms)), "") << "nothing went out twice";
        channel.SerialClose();
    }
}

// Bytes written one by one at the line's pace, as a unit sends them; with
// `pauseAfter` the unit pauses for `pause` after that many bytes.
void WritePaced(PtyPair& pty, const std::vector<std::uint8_t>& bytes,
                std::chrono::microseconds byteTime, std::size_t pauseAfter = 0,
                std::chrono::milliseconds pause = {}) {
    auto next = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (pauseAfter != 0 && i == pauseAfter) next += pause;
        std::this_thread::sleep_until(next);
        pty.Write({bytes[i]});
        next += byteTime;
    }
}

// The echo and the answer of a read come in at 57600 baud, one byte every
// 174 us: the link thread takes them in a few reads, not one per byte, and
// the answer is held complete. A unit that pauses inside its answer (10 ms,
// below the byte time-out) is waited for as before.
TEST(SerialChannel, FramesAtLineSpeedAreTakenInAFewReads) {
    for (const std::size_t pauseAfter : {std::size_t{0}, std::size_t{16}}) {
        SCOPED_TRACE(pauseAfter);
        PtyPair pty;
        Link link;
        std::atomic<int> wakeups{0};
        link.SetSignalWorker([&] { ++wakeups; });
        PosixSerialChannel channel(link);
        ASSERT_EQ(channel.SerialOpen(pty.SlavePath(), 0xF0, 57600), 1);
        const auto read200 = Bytes("A0 C8 00 00 00 02 00");
        ASSERT_EQ(link.LinkSend(0x10, 7, read200.data()), 1);
        ASSERT_EQ(pty.Read(11, 2000ms).size(), 11u);

        const std::uint64_t readsBefore = channel.PortReads();
        WritePaced(pty, Bytes("87 10 F0 A0 C8 00 00 00 02 00 F1 87 F0 10 E0 C8 00 00 00 34 12 75"),
                   174us, pauseAfter, 10ms);
        ASSERT_TRUE(Eventually([&] { return wakeups.load() > 0; }));
        // Here 4 reads a frame, one more with the pause; one a byte without
        // the waits.
        EXPECT_LE(channel.PortReads() - readsBefore, 11u) << "for 22 bytes";
        std::uint8_t source = 0;
        EXPECT_EQ(HeldFrame(link, source), "E0 C8 00 00 00 34 12");
        channel.SerialClose();
    }
}

// The link thread does not wake for ticks that can only count, yet every
// link time holds: an idle link still starts a request after its quiet
// ticks, and an unanswered request is repeated when its 800 ms are over,
// not earlier and not a tick later than the thread can wake.
TEST(SerialChannel, TheThreadSleepsThroughTicksThatCanOnlyCountAndKeepsTheLinksTimes) {
    PtyPair pty;
    Link link;
    PosixSerialChannel channel(link);
    std::atomic<int> ticks{0};
    std::atomic<int> ticksBySender{0};
    const std::thread::id sender = std::this_thread::get_id();
    channel.SetStepObserver([&](PosixSerialChannel::Step step) {
        if (step == PosixSerialChannel::Step::Tick) {
            ++ticks;
            if (std::this_thread::get_id() == sender) ++ticksBySender;
        }
    });
    ASSERT_EQ(channel.SerialOpen(pty.SlavePath(), 0xF0, 9600), 1);
    ASSERT_TRUE(Eventually([&] { return ticks.load() > 0; }));
    const std::uint64_t idleWaits = channel.LinkThreadWaits();
    std::this_thread::sleep_for(300ms);
    EXPECT_LE(channel.LinkThreadWaits() - idleWaits, 3u) << "30 ticks passed on an idle link";

    // With the default gaps the frame waits for a tick to start it. The
    // ticks slept through passed before the send, and the send runs them
    // before it takes the frame (they used to run after it, on the link
    // thread, so that the start rule found the frame already waiting in
    // ticks that had passed before it was sent).
    const auto read200 = Bytes("A0 C8 00 00 00 02 00");
    ASSERT_EQ(link.LinkSend(0x10, 7, read200.data()), 1);
    EXPECT_GE(ticksBySender.load(), 28) << "run by the send";
    EXPECT_EQ(Hex(pty.Read(11, 2000ms)), "87 10 F0 A0 C8 00 00 00 02 00 F1");
    EXPECT_GE(ticks.load(), 30) << "the ticks slept through are counted";
    // Unanswered, it goes out twice more 60 ms apart and is given up.
    EXPECT_EQ(pty.ReadUntilQuiet(300ms, 2000ms).size(), 22u);

    link.SetTiming({500, 20, 80, 59, 0, 0});
    ASSERT_EQ(link.LinkSend(0x10, 7, read200.data()), 1);
    ASSERT_EQ(pty.Read(11, 2000ms).size(), 11u);
    const auto sent = std::chrono::steady_clock::now();
    const std::uint64_t waitsBefore = channel.LinkThreadWaits();
    ASSERT_EQ(pty.Read(11, 3000ms).size(), 11u) << "repeated";
    const auto repeatedAfter = std::chrono::steady_clock::now() - sent;
    EXPECT_GE(repeatedAfter, 780ms);
    EXPECT_LT(repeatedAfter, 1500ms);
    EXPECT_LE(channel.LinkThreadWaits() - waitsBefore, 10u) << "80 ticks passed meanwhile";
    // Sent after the line had been idle for longer than a byte's time-out,
    // it still has all three attempts: the ticks slept through before the
    // send are run before it, not after, where they used to run out the
    // new frame's byte time-out and take one attempt away.
    EXPECT_EQ(pty.Read(11, 3000ms).size(), 11u) << "repeated a second time";
    EXPECT_EQ(pty.ReadUntilQuiet(1200ms, 3000ms).size(), 0u) << "then given up";
    channel.SerialClose();
}

// The worker sends in a loop (LinkSend with the session's timing, no gaps,
// signals the transmit event at once, under the link lock) while the main
// thread closes and opens the port again: close and send exclude each other,
// so the worker never writes to a descriptor that is closed, or reused by
// another open meanwhile.
TEST(SerialChannel, CloseAndOpenWhileTheWorkerSendsInALoop) {
    PtyPair pty;
    Link link;
    PosixSerialChannel channel(link);
    ASSERT_EQ(channel.SerialOpen(pty.SlavePath(), 0xF0, 9600), 1);
    std::atomic<bool> stop{false};
    std::atomic<int> sends{0};
    const auto read200 = Bytes("A0 C8 00 00 00 02 00");
    std::thread worker([&] {
        while (!stop.load()) {
            link.SetTiming({500, 20, 80, 59, 0, 0});  // each open puts the defaults back
            sends +=
                link.LinkSend(0x10, static_cast<std::uint16_t>(read200.size()), read200.data());
        }
    });
    // The worker is sending before the first close: on a busy machine it
    // could start only after all twenty, and the test then showed nothing.
    EXPECT_TRUE(Eventually([&] { return sends.load() > 0; }));
    for (int i = 0; i < 20; ++i) {
        channel.SerialClose();
        EXPECT_FALSE(channel.LinkThreadRunning());
        ASSERT_EQ(channel.SerialOpen(pty.SlavePath(), 0xF0, 9600), 1);
    }
    stop.store(true);
    worker.join();
    channel.SerialClose();
}

TEST(SerialChannel, HangUpOfTheFarEndDoesNotMakeTheThreadSpin) {
    PtyPair pty;
    Link link;
    PosixSerialChannel channel(link);
    ASSERT_EQ(channel.SerialOpen(pty.SlavePath(), 0xF0, 9600), 1);
    pty.HangUp();
    const auto before = channel.LinkThreadCpuTime();
    std::this_thread::sleep_for(1s);
    const auto used = channel.LinkThreadCpuTime() - before;
    // Ticking alone costs a few milliseconds a second; a spinning thread
    // would use the whole second.
    EXPECT_LT(used, 200ms) << std::chrono::duration_cast<std::chrono::milliseconds>(used).count();
    EXPECT_TRUE(channel.LinkThreadRunning());
    const auto data = Bytes("81");
    link.LinkSend(0x10, 1, data.data());  // writes fail quietly; nothing hangs
    std::this_thread::sleep_for(50ms);
    channel.SerialClose();
    EXPECT_FALSE(channel.LinkThreadRunning());
}

}  // namespace
}  // namespace varnok::test
