// The serial channel on POSIX systems: a tty device in raw mode, one link
// thread that waits with poll() on the port, an eventfd (the transmit event),
// a timerfd (the 10 ms tick), an eventfd that wakes it for ticks and a stop
// eventfd.
//
// The port is this program's alone while it is open: it takes an advisory
// lock (flock) and exclusive use (TIOCEXCL). A port that another program
// holds fails the open as in use, and is left as that program has it.
//
// The link thread serves, in this order of precedence: one received byte per
// receive step, one transmit step per completed write or StartTransmit, one
// tick per timer expiry. Every timer expiry counts as a tick, also several
// that passed while the thread was busy, so the link's time-outs follow wall
// time. A port that hangs up or fails is no longer polled; the thread keeps
// ticking and the link's time-outs and the connection watchdog end the
// session.
//
// Most ticks only count: while a request waits 800 ms for its answer, only
// the 80th tick can act. The thread does not wake for the ticks that the
// link calls quiet (Link::QuietTicks), but for the tick after them, or
// earlier for a byte or a transmit step; the ticks it slept through are then
// run first, one after another, since they passed before what woke it. Every
// tick is still run and in its place among the steps, so the link's times
// are what they would be with a wake-up every 10 ms. A frame that waits for
// the start rule (TicksWanted) wakes the thread to tick again.
//
// While a frame trickles in at line speed, one byte a read, the thread does
// not wake for every byte: it waits until all but the last of the bytes the
// link still expects should have arrived at the line's rate (at most 0.8 ms),
// takes them in one read, and then waits on the port again, so that a
// frame's last byte is handled as soon as it arrives. A wait that finds
// nothing (a pause inside the frame) falls back to waiting on the port.
// Bytes that come in chunks (a USB adapter) are read as they come.
//
// A frame goes to the driver in one write: the transmit steps that hand
// over its bytes run one after another, their bytes are collected and
// written together, and the step after the frame's last byte (which starts
// the wait for the answer) runs once the driver has taken them all. Bytes
// the driver refuses wait for the port to become writable; those of an
// attempt the link has abandoned are dropped when it starts again. While a
// frame written at once is on the line, the port is not read: nothing but
// its echo can come meanwhile, and it is then taken in one read.
//
// Threads: SerialOpen, SerialSetBaud and SerialClose from one controlling
// thread; the SerialPort operations from the link thread inside a step,
// StartTransmit also from the worker thread. The Link must outlive the
// channel.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "link/link.h"
#include "link/serial_channel.h"
#include "link/serial_port.h"

namespace varnok {

class PosixSerialChannel final : public SerialChannel, private SerialPort {
public:
    explicit PosixSerialChannel(Link& link);
    ~PosixSerialChannel() override;
    PosixSerialChannel(const PosixSerialChannel&) = delete;
    PosixSerialChannel& operator=(const PosixSerialChannel&) = delete;

    int SerialOpen(const std::string& path, std::uint8_t ownAddress, std::uint32_t baud) override;
    int SerialSetBaud(std::uint32_t baud) override;
    void SerialClose() override;
    PortError OpenError() const override { return openError; }

    bool LinkThreadRunning() const { return thread.joinable(); }

    // Which step the link thread runs next: 'r' receive, 't' transmit,
    // 'k' tick. For tests that check the order of steps; set it before
    // SerialOpen. Called with the link lock held, on the link thread, or on
    // a thread sending a frame for the ticks the send catches up (CatchUp).
    enum class Step : char { Receive = 'r', Transmit = 't', Tick = 'k' };
    void SetStepObserver(std::function<void(Step)> observer) { stepObserver = std::move(observer); }
    // CPU time the link thread has used so far; zero when it is not running.
    std::chrono::nanoseconds LinkThreadCpuTime() const;
    // Reads of the port that returned bytes, and writes that the driver
    // took bytes from, since the channel was made.
    std::uint64_t PortReads() const { return portReads.load(std::memory_order_relaxed); }
    std::uint64_t PortWrites() const { return portWrites.load(std::memory_order_relaxed); }
    // Waits of the link thread in which it could sleep, since the channel
    // was made: its wake-ups, as far as the channel can tell.
    std::uint64_t LinkThreadWaits() const { return waits.load(std::memory_order_relaxed); }

private:
    bool ReadByte(std::uint8_t& destination) override;
    bool WriteByte(std::uint8_t value) override;
    void StartTransmit() override;
    void TicksWanted() override;
    void CatchUp() override;

    void LinkThread();
    bool FillReceiveBuffer();
    void TransmitSteps();
    void WriteOutgoing();
    void DropOutgoing();
    // Bytes of a frame wait for the driver to take them.
    bool WritePending() const { return outgoingHead != outgoingTail; }
    void CloseDescriptors();
    void Observe(Step step);

    Link& link;
    std::function<void(Step)> stepObserver;

    // Owned by the controlling thread; read by the link thread while it runs.
    int port = -1;
    int transmitEvent = -1;
    int tickTimer = -1;
    int wakeEvent = -1;
    int stopEvent = -1;
    std::thread thread;
    PortError openError = PortError::None;
    // The time of one byte of 10 bits at the line's baud rate; set by the
    // controlling thread, read by the link thread.
    std::atomic<std::uint32_t> byteNanoseconds{0};
    std::atomic<std::uint64_t> portReads{0};
    std::atomic<std::uint64_t> portWrites{0};
    std::atomic<std::uint64_t> waits{0};
    // When the tick timer's first expiry was due (CLOCK_MONOTONIC, ns); the
    // others follow every 10 ms. Set before the link thread starts.
    std::uint64_t tickEpoch = 0;

    // Guarded by the link lock: the stretch of quiet ticks the link thread
    // sleeps through, as of the link's last step (the index of its first
    // tick, how many it has, how many have run), and the ticks a send has
    // run ahead of the timer, which the thread leaves out when it reads the
    // timer.
    std::uint64_t quietFrom = 0;
    std::uint64_t quietSize = 0;
    std::uint64_t quietRun = 0;
    std::uint64_t ticksRunAhead = 0;

    // Link thread only.
    std::array<std::uint8_t, 64> received{};
    std::size_t receivedHead = 0;
    std::size_t receivedTail = 0;
    bool portUsable = false;
    // Bytes handed over by transmit steps and not yet taken by the driver.
    std::array<std::uint8_t, kMaxFrameLength> outgoing{};
    std::size_t outgoingHead = 0;
    std::size_t outgoingTail = 0;
    // The link's count of handed bytes when they were collected.
    int outgoingHanded = -1;
    bool stepWrote = false;
    // Until when (CLOCK_MONOTONIC, ns) the port is not read while the frame
    // just written is on the line; 0: not holding.
    std::uint64_t echoHeldUntil = 0;
    bool writeCompleted = false;
};

}  // namespace varnok
