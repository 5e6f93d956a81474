// The serial channel on Windows: a COM port opened for overlapped I/O, one
// link thread that waits with WaitForMultipleObjects on the stop event, the
// receive event (completion of the one outstanding one-byte read), the
// transmit event (completion of a one-byte write, or StartTransmit) and a
// 10 ms waitable timer.
//
// The link thread serves, in this order of precedence: one received byte per
// receive step, one transmit step per completed write or StartTransmit, one
// tick per 10 ms. Ticks are counted from the clock: every 10 ms that has
// passed since the port was opened is one tick, and at every wake-up, for
// whichever event, the ticks that have fallen due are run first, since they
// passed before what woke the thread. A timer that fires late, or folds
// several periods into one, therefore neither loses a tick nor runs it after
// a byte that came later. The timer itself is a high-resolution one where
// Windows has them (10 version 1803 and later); elsewhere the system timer's
// resolution is raised to 1 ms (timeBeginPeriod) while the port is open, as
// the default of 15.6 ms would wake the thread in bursts.
//
// A read that fails delivers nothing, and the next read is started at once.
// A port that has really gone (an adapter pulled out) fails that read as
// well, and two failed reads in a row, or two failed writes in a row, with
// no completed one between, end the port's use: no read is started any more,
// the receive event stays unset so that the thread does not spin, and writes
// are refused. The thread keeps ticking, and the link's time-outs and the
// connection watchdog end the session. A failed write runs no transmit step:
// the link's byte time-out repeats the frame.
//
// SerialClose lets a write still on its way finish (the last byte of
// StopCommunication), for at most the write time-out, then cancels what is
// left and waits a little for the cancellation. A driver that never
// completes a cancelled request does not hold the close: after
// kCloseLimit the request's record and buffer are left to the driver (never
// freed, since it may still write to them) and the port is closed.
//
// Threads: SerialOpen, SerialSetBaud and SerialClose from one controlling
// thread; the SerialPort operations from the link thread inside a step,
// StartTransmit also from the worker thread, always with the link lock held.
// SerialClose releases the handles with the link lock held, so a frame sent
// from the worker thread meanwhile never signals a closed event. The Link
// and the Win32Calls must outlive the channel.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "link/link.h"
#include "link/serial_channel.h"
#include "link/serial_port.h"

namespace varnok {

class Win32Calls;

class Win32SerialChannel final : public SerialChannel, private SerialPort {
public:
    // `calls` are the Win32 calls the channel makes on its port and timer;
    // the system's own by default (win32_calls.h).
    explicit Win32SerialChannel(Link& link);
    Win32SerialChannel(Link& link, Win32Calls& calls);
    ~Win32SerialChannel() override;
    Win32SerialChannel(const Win32SerialChannel&) = delete;
    Win32SerialChannel& operator=(const Win32SerialChannel&) = delete;

    // `path` is a device path in UTF-8, such as "\\.\COM12".
    int SerialOpen(const std::string& path, std::uint8_t ownAddress, std::uint32_t baud) override;
    int SerialSetBaud(std::uint32_t baud) override;
    void SerialClose() override;
    PortError OpenError() const override { return openError; }

    bool LinkThreadRunning() const { return thread.joinable(); }

    // The longest SerialClose waits for the port's requests to end: the
    // write time-out for a write on its way, then the cancellation of the
    // rest.
    static constexpr std::chrono::milliseconds kCloseLimit{500};

    // Which step the link thread runs next, as on POSIX systems: 'r'
    // receive, 't' transmit, 'k' tick. Set it before SerialOpen. Called on
    // the link thread with the link lock held.
    enum class Step : char { Receive = 'r', Transmit = 't', Tick = 'k' };
    void SetStepObserver(std::function<void(Step)> observer) { stepObserver = std::move(observer); }

    // False once the port's use has ended after failed reads or writes
    // (see above), and while no port is open.
    bool PortUsable() const { return portUsable.load(); }

private:
    struct Os;
    struct Io;

    bool ReadByte(std::uint8_t& destination) override;
    bool WriteByte(std::uint8_t value) override;
    void StartTransmit() override;

    void LinkThread();
    void TransmitStep();
    bool StartRead();
    // The outcome of the write on its way, once it has completed.
    enum class Written { Nothing, Pending, Done, Failed };
    Written CollectWrite();
    void ReadFailed();
    void WriteFailed();
    void EndUse();
    void EndOutstandingIo();
    void CloseHandles();
    void Observe(Step step);

    Link& link;
    Win32Calls& calls;
    std::function<void(Step)> stepObserver;
    // Handles, overlapped records and the I/O cells. The handles are created
    // and closed by the controlling thread (closed with the link lock held);
    // the records and cells belong to the link thread while it runs.
    std::unique_ptr<Os> os;
    std::thread thread;
    PortError openError = PortError::None;
    // Written by the link thread, read by tests.
    std::atomic<bool> portUsable{false};
};

}  // namespace varnok
