#include "link/posix_serial_channel.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <mutex>

#include "link/native_serial_channel.h"
#include "link/posix_line.h"

namespace varnok {

namespace {

constexpr long kTickNanoseconds = 10'000'000;
constexpr std::uint64_t kNoTimeLimit = std::numeric_limits<std::uint64_t>::max();
// The longest wait for a frame's bytes before reading. USB adapters hand
// received bytes over at the start of a 1 ms frame; a shorter wait never
// leaves a frame's bytes unread past the next one.
constexpr std::uint64_t kLongestGather = 800'000;

void RaiseModemLines(int fd) {
    // A device without modem lines (a pseudo-terminal) refuses this; the
    // adapter then simply has no use for them.
    int lines = TIOCM_DTR | TIOCM_RTS;
    (void)ioctl(fd, TIOCMBIS, &lines);
}

void AskForLowLatency(int fd) {
    // USB serial adapters hold received bytes back for their latency timer
    // (16 ms by default on common chips), which would delay every answer.
    serial_struct serial{};
    if (ioctl(fd, TIOCGSERIAL, &serial) == 0) {
        serial.flags = static_cast<int>(static_cast<unsigned>(serial.flags) | ASYNC_LOW_LATENCY);
        (void)ioctl(fd, TIOCSSERIAL, &serial);
    }
}

// What a failed open(), flock() or configuration call means to the user.
// A serial port's node can exist with no device behind it (/dev/ttyS1 on a
// machine with one port): it opens, and then refuses its settings with EIO.
PortError FailureOf(int error) {
    switch (error) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case ENOTDIR:
        case EIO:
            return PortError::NoSuchPort;
        case EACCES:
        case EPERM:
            return PortError::NoPermission;
        case EBUSY:        // opened exclusively (TIOCEXCL) by another program
        case EWOULDBLOCK:  // locked by another program
            return PortError::InUse;
        default:
            return PortError::Other;
    }
}

std::uint64_t MonotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000 +
           static_cast<std::uint64_t>(now.tv_nsec);
}

timespec Duration(std::uint64_t nanoseconds) {
    return timespec{static_cast<time_t>(nanoseconds / 1'000'000'000),
                    static_cast<long>(nanoseconds % 1'000'000'000)};
}

void Signal(int eventFd) {
    const std::uint64_t one = 1;
    ssize_t written = 0;
    do {
        written = write(eventFd, &one, sizeof one);
    } while (written < 0 && errno == EINTR);
}

std::uint64_t Drain(int fd) {
    std::uint64_t value = 0;
    return read(fd, &value, sizeof value) == sizeof value ? value : 0;
}

}  // namespace

std::unique_ptr<SerialChannel> NativeSerialChannel(Link& link) {
    return std::make_unique<PosixSerialChannel>(link);
}

PosixSerialChannel::PosixSerialChannel(Link& l) : link(l) {}

PosixSerialChannel::~PosixSerialChannel() {
    SerialClose();
}

int PosixSerialChannel::SerialOpen(const std::string& path, std::uint8_t ownAddress,
                                   std::uint32_t baud) {
    SerialClose();
    openError = PortError::None;
    // The first failure is the one the user hears of; later steps still run.
    const auto fail = [this](PortError error) {
        if (openError == PortError::None) {
            openError = error;
        }
    };

    link.Prepare(*this, ownAddress);

    port = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (port < 0) {
        fail(FailureOf(errno));
    } else if (flock(port, LOCK_EX | LOCK_NB) != 0 || ioctl(port, TIOCEXCL) != 0) {
        // The advisory lock keeps out a second program that locks the port
        // as well, also one run by root; TIOCEXCL keeps out every other
        // opener but root. A port another program holds is left exactly as
        // that program has it: not made exclusive, configured or flushed.
        // The lock comes first, since TIOCEXCL would stay on the port after
        // we let go of it.
        fail(FailureOf(errno));
        close(port);
        port = -1;
    } else {
        errno = 0;
        if (!posix_line::SetRawLine(port, baud)) {
            fail(FailureOf(errno));
        } else {
            link.NoteBaud(baud);
        }
        RaiseModemLines(port);
        AskForLowLatency(port);
        if (tcflush(port, TCIOFLUSH) != 0) {
            fail(FailureOf(errno));
        }
    }

    {
        // The worker signals the transmit event from LinkSend under the link
        // lock; the descriptor changes only under it.
        std::lock_guard lock(link.linkLock);
        transmitEvent = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        wakeEvent = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    }
    stopEvent = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    tickTimer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (transmitEvent < 0 || wakeEvent < 0 || stopEvent < 0 || tickTimer < 0) {
        fail(PortError::Other);
        CloseDescriptors();
        return 0;
    }

    receivedHead = receivedTail = 0;
    byteNanoseconds = static_cast<std::uint32_t>(posix_line::ByteTime(baud).count());
    portUsable = port >= 0;
    DropOutgoing();
    echoHeldUntil = 0;
    writeCompleted = false;

    // The first tick comes at once, the others every 10 ms after it, so the
    // link thread can tell when each is due.
    tickEpoch = MonotonicNanoseconds();
    itimerspec period{};
    period.it_value = Duration(tickEpoch);
    period.it_interval.tv_nsec = kTickNanoseconds;
    if (timerfd_settime(tickTimer, TFD_TIMER_ABSTIME, &period, nullptr) != 0) {
        fail(PortError::Other);
    }
    thread = std::thread([this] { LinkThread(); });
    return openError == PortError::None ? 1 : 0;
}

int PosixSerialChannel::SerialSetBaud(std::uint32_t baud) {
    if (port < 0 || !posix_line::SetBaud(port, baud)) {
        return 0;
    }
    byteNanoseconds = static_cast<std::uint32_t>(posix_line::ByteTime(baud).count());
    link.NoteBaud(baud);
    return 1;
}

void PosixSerialChannel::SerialClose() {
    if (thread.joinable()) {
        Signal(stopEvent);
        thread.join();  // the thread leaves only between steps, with the lock released
    }
    CloseDescriptors();
}

void PosixSerialChannel::CloseDescriptors() {
    // Under the link lock: a worker in LinkSend may be signalling the
    // transmit event, and must never write to a closed or reused descriptor.
    std::lock_guard lock(link.linkLock);
    // Nor run ticks for a link thread that is gone.
    quietFrom = quietSize = quietRun = ticksRunAhead = 0;
    if (port >= 0) {
        // Exclusive use belongs to the terminal, not to our descriptor: it
        // would outlast the close while any other program still has the port
        // open, and keep every later opener out, this program included.
        (void)ioctl(port, TIOCNXCL);
    }
    for (int* fd : {&port, &transmitEvent, &tickTimer, &wakeEvent, &stopEvent}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
}

std::chrono::nanoseconds PosixSerialChannel::LinkThreadCpuTime() const {
    if (!thread.joinable()) {
        return {};
    }
    clockid_t clock{};
    timespec used{};
    if (pthread_getcpuclockid(const_cast<std::thread&>(thread).native_handle(), &clock) != 0 ||
        clock_gettime(clock, &used) != 0) {
        return {};
    }
    return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

bool PosixSerialChannel::ReadByte(std::uint8_t& destination) {
    if (receivedHead == receivedTail) {
        return false;
    }
    destination = received[receivedHead++];
    return true;
}

bool PosixSerialChannel::WriteByte(std::uint8_t value) {
    if (!portUsable || outgoingTail == outgoing.size()) {
        return false;
    }
    outgoing[outgoingTail++] = value;
    stepWrote = true;
    return true;
}

void PosixSerialChannel::StartTransmit() {
    Signal(transmitEvent);
}

void PosixSerialChannel::TicksWanted() {
    Signal(wakeEvent);
}

void PosixSerialChannel::CatchUp() {
    if (quietRun >= quietSize) {
        return;  // the link thread is not sleeping through ticks
    }
    // The ticks of the stretch whose time has come; the rest are run by the
    // link thread at their time.
    const std::uint64_t next = quietFrom + quietRun;
    const std::uint64_t nextDue = tickEpoch + next * static_cast<std::uint64_t>(kTickNanoseconds);
    const std::uint64_t now = MonotonicNanoseconds();
    if (now < nextDue) {
        return;
    }
    const std::uint64_t due = std::min(
        (now - nextDue) / static_cast<std::uint64_t>(kTickNanoseconds) + 1, quietSize - quietRun);
    for (std::uint64_t i = 0; i < due; ++i) {
        Observe(Step::Tick);
        link.LinkTick();
    }
    quietRun += due;
    ticksRunAhead += due;
}

bool PosixSerialChannel::FillReceiveBuffer() {
    const ssize_t n = read(port, received.data(), received.size());
    if (n > 0) {
        portReads.fetch_add(1, std::memory_order_relaxed);
        receivedHead = 0;
        receivedTail = static_cast<std::size_t>(n);
        return true;
    }
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        portUsable = false;  // hung up or failed
    }
    return false;
}

void PosixSerialChannel::TransmitSteps() {
    // Only the start of a frame runs a step while the driver still refuses
    // bytes: what is left of the attempt before is no longer wanted.
    DropOutgoing();
    do {
        stepWrote = false;
        Observe(Step::Transmit);
        link.LinkTxStep();
    } while (stepWrote && link.TransmitBytesToSend() > 0);
    outgoingHanded = link.TransmitBytesHanded();
    WriteOutgoing();
}

void PosixSerialChannel::DropOutgoing() {
    outgoingHead = outgoingTail = 0;
}

void PosixSerialChannel::WriteOutgoing() {
    if (outgoingHead == outgoingTail) {
        return;
    }
    const std::size_t bytes = outgoingTail - outgoingHead;
    const ssize_t written = write(port, outgoing.data() + outgoingHead, bytes);
    if (written > 0 && outgoingHead == 0 && static_cast<std::size_t>(written) == bytes) {
        // The whole frame went to the driver at once: until the line has
        // carried it, only its echo can come back. Half a byte more lets
        // the echo's last byte arrive too.
        const std::uint64_t byteTime = byteNanoseconds.load(std::memory_order_relaxed);
        echoHeldUntil = MonotonicNanoseconds() + bytes * byteTime + byteTime / 2;
    }
    if (written > 0) {
        portWrites.fetch_add(1, std::memory_order_relaxed);
        outgoingHead += static_cast<std::size_t>(written);
    } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
        DropOutgoing();
        portUsable = false;
        return;
    }
    // Bytes left over wait for the port to become writable again (the
    // driver's buffer is full); once all are taken the next transmit step
    // follows.
    if (outgoingHead == outgoingTail) {
        DropOutgoing();
        writeCompleted = true;
    }
}

void PosixSerialChannel::Observe(Step step) {
    if (stepObserver) {
        stepObserver(step);
    }
}

void PosixSerialChannel::LinkThread() {
    // The waits for a frame's bytes end a byte's time before its last byte
    // comes; the kernel's default slack of 50 us would eat into that.
    prctl(PR_SET_TIMERSLACK, 1UL);
    enum { kPort, kTransmit, kTick, kWake, kStop };
    std::array<pollfd, 5> fds{};
    fds[kTransmit] = {transmitEvent, POLLIN, 0};
    fds[kWake] = {wakeEvent, POLLIN, 0};
    fds[kStop] = {stopEvent, POLLIN, 0};
    std::uint64_t ticksOwed = 0;
    // Expirations of the tick timer read so far; the next is the one of
    // that index.
    std::uint64_t ticksRead = 0;
    const auto tickDue = [this](std::uint64_t index) {
        return tickEpoch + index * static_cast<std::uint64_t>(kTickNanoseconds);
    };
    // Ticks that can only count, as of the link's last step: the thread
    // sleeps through them.
    int quietTicks = 0;
    bool transmitOwed = false;
    // Bytes of the frame coming in that the link still expects, as of its
    // last step.
    int bytesToCome = 0;
    // The last read that was not a gathering one took a single byte, and no
    // wait for the frame's bytes has found none since.
    bool trickling = false;

    for (;;) {
        const bool haveReceived = receivedHead != receivedTail;
        const bool workWaiting = haveReceived || transmitOwed || writeCompleted || ticksOwed > 0;
        const std::uint32_t byteTime = byteNanoseconds.load(std::memory_order_relaxed);
        const bool skipTicks = quietTicks > 0;
        // While our own frame is on the line the port holds nothing but its
        // echo, which can wait until the line has carried the frame: then it
        // is read at once instead of byte by byte.
        const std::uint64_t now = echoHeldUntil != 0 || skipTicks ? MonotonicNanoseconds() : 0;
        const bool holding = portUsable && echoHeldUntil > now;
        if (!holding) {
            echoHeldUntil = 0;
        }
        // Bytes handed over in chunks (a USB adapter) are read a chunk at a
        // time anyway: only bytes that trickle in one by one are gathered.
        const bool gather =
            !workWaiting && !holding && portUsable && trickling && bytesToCome > 1 && byteTime > 0;
        const bool readPort = portUsable && !haveReceived && !gather && !holding;
        const short portEvents = static_cast<short>((readPort ? POLLIN : 0) |
                                                    (portUsable && WritePending() ? POLLOUT : 0));
        // While gathering or holding the port stays in the set without
        // POLLIN, so that a hang-up still ends the wait.
        fds[kPort] = {portEvents != 0 || gather || holding ? port : -1, portEvents, 0};
        fds[kTick] = {skipTicks ? -1 : tickTimer, POLLIN, 0};
        std::uint64_t wait = 0;
        if (!workWaiting) {
            wait = kNoTimeLimit;
            if (holding) {
                wait = echoHeldUntil - now;
            } else if (gather) {
                wait = std::min<std::uint64_t>(
                    static_cast<std::uint64_t>(bytesToCome - 1) * byteTime, kLongestGather);
            }
            if (skipTicks) {
                // The tick after the quiet ones may act: it is not slept through.
                const std::uint64_t due = tickDue(quietFrom + quietSize);
                wait = std::min(wait, due > now ? due - now : 0);
            }
            waits.fetch_add(1, std::memory_order_relaxed);
        }
        const timespec timeout = Duration(wait);
        if (ppoll(fds.data(), fds.size(), wait != kNoTimeLimit ? &timeout : nullptr, nullptr) < 0 &&
            errno != EINTR) {
            break;
        }
        if (fds[kStop].revents != 0) {
            break;
        }
        const short portRevents = fds[kPort].revents;
        if ((portRevents & POLLOUT) != 0) {
            WriteOutgoing();
        }
        if ((portRevents & POLLIN) != 0) {
            if (FillReceiveBuffer()) {
                trickling = receivedTail == 1;
            }
        } else if ((portRevents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            portUsable = false;  // stop polling a port that has gone away
        } else if (gather) {
            // A read with nothing to read may return 0 on a terminal, as at a
            // hang-up: ask first.
            pollfd readable{port, POLLIN, 0};
            if (poll(&readable, 1, 0) == 1 && (readable.revents & POLLIN) != 0) {
                FillReceiveBuffer();
            } else {
                trickling = false;  // a pause inside the frame: wait for its next byte
            }
        }
        if ((fds[kTransmit].revents & POLLIN) != 0 && Drain(transmitEvent) > 0) {
            transmitOwed = true;
        }
        // The timer lags behind the clock by the time its expiry takes to be
        // handled; while it does, the thread waits for the timer itself
        // instead of finding nothing to read again and again.
        bool timerBehind = false;
        // Expirations of the timer read at this wake-up.
        std::uint64_t passed = 0;
        if (skipTicks) {
            // The timer is read only when one of its ticks has passed.
            const std::uint64_t woke = MonotonicNanoseconds();
            if (woke >= tickDue(ticksRead)) {
                passed = Drain(tickTimer);
                ticksRead += passed;
                timerBehind = woke >= tickDue(ticksRead);
            }
        } else if ((fds[kTick].revents & POLLIN) != 0) {
            passed = Drain(tickTimer);
            ticksRead += passed;
        }
        if ((fds[kWake].revents & POLLIN) != 0) {
            Drain(wakeEvent);  // the link's next step tells whether to tick
        }
        if (writeCompleted) {
            writeCompleted = false;
            transmitOwed = true;
        }

        std::lock_guard lock(link.linkLock);
        // A send may have run the first of them already (CatchUp).
        const std::uint64_t ranAhead = std::min(passed, ticksRunAhead);
        ticksRunAhead -= ranAhead;
        passed -= ranAhead;
        // Quiet ticks that have passed, to run before anything else; the
        // others are owed.
        std::uint64_t quietPassed = skipTicks ? std::min(passed, quietSize - quietRun) : 0;
        quietRun += quietPassed;
        ticksOwed += passed - quietPassed;
        // Ticks slept through come first: they passed before whatever woke
        // the thread, and they can only count.
        for (; quietPassed > 0; --quietPassed) {
            Observe(Step::Tick);
            link.LinkTick();
        }
        if (receivedHead != receivedTail) {
            // Every byte already read comes before anything else, one receive
            // step each, so they are stepped through without polling between.
            do {
                const std::size_t before = receivedHead;
                Observe(Step::Receive);
                link.LinkRxStep();
                if (receivedHead == before) {
                    break;  // the link took nothing (it has no port)
                }
            } while (receivedHead != receivedTail);
        } else if (transmitOwed) {
            transmitOwed = false;
            TransmitSteps();
        } else if (ticksOwed > 0) {
            --ticksOwed;
            Observe(Step::Tick);
            link.LinkTick();
        }
        if (WritePending() && link.TransmitBytesHanded() != outgoingHanded) {
            // The link has abandoned the attempt (its byte time-out ran out
            // while the driver refused the bytes): they must not go out
            // late, ahead of its next attempt.
            DropOutgoing();
        }
        bytesToCome = link.ReceiveBytesToCome();
        quietTicks = ticksOwed > 0 || timerBehind ? 0 : link.QuietTicks();
        // The stretch starts with the next tick not yet run.
        quietFrom = ticksRead + ticksRunAhead;
        quietSize = static_cast<std::uint64_t>(quietTicks);
        quietRun = 0;
    }
}

}  // namespace varnok
