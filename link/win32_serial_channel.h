// The serial channel on Windows: a COM port opened for overlapped I/O, one
// link thread that waits with WaitForMultipleObjects on the stop event, the
// receive event (completion of the one outstanding one-byte read), the
// transmit event (completion of a one-byte write, or StartTransmit) and a
// 10 ms waitable timer.
//
// The link thread serves, in this order of precedence: one received byte per
// receive step, one transmit step per completed write or StartTransmit, one
// tick per 10 ms. A waitable timer does not count the periods that passed
// while the thread was busy (and on Windows it fires at the system timer's
// granularity, 15.6 ms unless raised), so the ticks are counted from the
// clock: every 10 ms that has passed since the port was opened is one tick,
// and the link's time-outs follow wall time as on POSIX systems.
//
// A read that fails (an adapter pulled out, a port that has gone away) ends
// reading: no new read is started and the receive event is left unset, so
// the thread does not spin; writes are refused from then on. The thread
// keeps ticking, and the link's time-outs and the connection watchdog end
// the session.
//
// Threads: SerialOpen, SerialSetBaud and SerialClose from one controlling
// thread; the SerialPort operations from the link thread inside a step,
// StartTransmit also from the worker thread, always with the link lock held.
// SerialClose releases the handles with the link lock held, so a frame sent
// from the worker thread meanwhile never signals a closed event. The Link
// must outlive the channel.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "link/link.h"
#include "link/serial_channel.h"
#include "link/serial_port.h"

namespace varnok {

class Win32SerialChannel final : public SerialChannel, private SerialPort {
public:
    explicit Win32SerialChannel(Link& link);
    ~Win32SerialChannel() override;
    Win32SerialChannel(const Win32SerialChannel&) = delete;
    Win32SerialChannel& operator=(const Win32SerialChannel&) = delete;

    // `path` is a device path in UTF-8, such as "\\.\COM12".
    int SerialOpen(const std::string& path, std::uint8_t ownAddress, std::uint32_t baud) override;
    int SerialSetBaud(std::uint32_t baud) override;
    void SerialClose() override;
    PortError OpenError() const override { return openError; }

    bool LinkThreadRunning() const { return thread.joinable(); }

    // Which step the link thread runs next, as on POSIX systems: 'r'
    // receive, 't' transmit, 'k' tick. Set it before SerialOpen. Called on
    // the link thread with the link lock held.
    enum class Step : char { Receive = 'r', Transmit = 't', Tick = 'k' };
    void SetStepObserver(std::function<void(Step)> observer) { stepObserver = std::move(observer); }

    // False once a read has failed and reading has ended (see above).
    bool PortUsable() const { return portUsable.load(); }

private:
    struct Os;

    bool ReadByte(std::uint8_t& destination) override;
    bool WriteByte(std::uint8_t value) override;
    void StartTransmit() override;

    void LinkThread();
    bool StartRead();
    void EndOutstandingIo();
    void CloseHandles();
    void Observe(Step step);

    Link& link;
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
