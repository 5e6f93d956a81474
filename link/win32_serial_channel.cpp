#include "link/win32_serial_channel.h"

#include <windows.h>
// timeapi.h needs windows.h first.
#include <timeapi.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <mutex>
#include <string>

#include "link/native_serial_channel.h"
#include "link/win32_calls.h"

namespace varnok {

namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD kTickMilliseconds = 10;
constexpr std::chrono::milliseconds kTick{kTickMilliseconds};
constexpr DWORD kDriverBufferBytes = 4096;

// With these time-outs a one-byte read completes as soon as a byte is there,
// and empty after 200 ms (100 ms per byte plus 100 ms) on a silent line, so
// the receive event fires at least every 200 ms. A one-byte write that the
// line cannot take gives up after 200 ms.
constexpr COMMTIMEOUTS kTimeouts{100, 100, 100, 100, 100};
// A write still on its way at a close is let finish for this long: its own
// time-out, and a little for the driver.
constexpr std::chrono::milliseconds kWriteDrain{250};

// Failed reads, or failed writes, in a row that end the port's use: the
// first may be a hiccup of the driver; a port that has gone fails the next
// one at once as well.
constexpr int kFailuresInARow = 2;

std::wstring Widen(const std::string& text) {
    if (text.empty() || text.find('\0') != std::string::npos) {
        return {};  // a zero byte would cut the name short and open another device
    }
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        wide.data(), length);
    return wide;
}

bool SetLineParameters(Win32Calls& calls, HANDLE port, std::uint32_t baud) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!calls.GetCommState(port, &dcb)) {
        return false;
    }
    dcb.BaudRate = baud;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    // The port keeps whatever its last user left in the other fields. These
    // would drop zero bytes, replace bytes with parity errors, ignore bytes
    // while DSR is low, or stop every read and write after a line error
    // until the error is cleared: the frames need every byte as it came.
    dcb.fDsrSensitivity = FALSE;
    dcb.fNull = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fAbortOnError = FALSE;
    return calls.SetCommState(port, &dcb) != 0;
}

// What a failed CreateFileW means to the user. A COM port allows one
// opener: one held by another program is refused with access denied (or a
// sharing violation), so on Windows that means in use, not a missing right.
PortError FailureOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return PortError::NoSuchPort;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return PortError::InUse;
        default:
            return PortError::Other;
    }
}

void CloseIfOpen(HANDLE& handle, HANDLE closed) {
    if (handle != closed) {
        CloseHandle(handle);
        handle = closed;
    }
}

// Waits until the request of `record` has completed, or `deadline` has
// passed. The record's status word is the truth: its event may have been
// taken by a wait before, or set by StartTransmit.
bool AwaitCompletion(const OVERLAPPED& record, Clock::time_point deadline) {
    while (!HasOverlappedIoCompleted(&record)) {
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) {
            return false;
        }
        const auto slice = std::min<Clock::duration>(left, kTick);
        WaitForSingleObject(
            record.hEvent,
            static_cast<DWORD>(std::chrono::ceil<std::chrono::milliseconds>(slice).count()));
    }
    return true;
}

}  // namespace

// What the driver reads into and writes from: it must stay where it is for
// as long as a request on it may complete.
struct Win32SerialChannel::Io {
    OVERLAPPED readRecord{};
    OVERLAPPED writeRecord{};
    std::uint8_t receiveCell = 0;  // target of the one outstanding read
    std::uint8_t writeCell = 0;    // stays valid until the write completes
};

struct Win32SerialChannel::Os {
    HANDLE port = INVALID_HANDLE_VALUE;
    HANDLE receiveEvent = nullptr;   // manual reset; the read record's event
    HANDLE transmitEvent = nullptr;  // auto reset; the write record's event
    HANDLE tickTimer = nullptr;      // auto reset, every 10 ms
    HANDLE stopEvent = nullptr;      // manual reset; set by SerialClose
    // timeBeginPeriod(1) is held while the port is open: the tick timer is
    // not a high-resolution one.
    bool periodRaised = false;
    // When the first tick was due; the others follow every 10 ms. Set before
    // the timer starts and the link thread runs.
    Clock::time_point tickEpoch;

    // Made at each open. Link thread only while it runs.
    std::unique_ptr<Io> io;
    bool readOutstanding = false;
    bool writeOutstanding = false;
    int readFailures = 0;   // failed reads since the last completed one
    int writeFailures = 0;  // failed writes since the last completed one
};

std::unique_ptr<SerialChannel> NativeSerialChannel(Link& link) {
    return std::make_unique<Win32SerialChannel>(link);
}

Win32SerialChannel::Win32SerialChannel(Link& l) : Win32SerialChannel(l, SystemWin32Calls()) {}

Win32SerialChannel::Win32SerialChannel(Link& l, Win32Calls& c)
    : link(l), calls(c), os(std::make_unique<Os>()) {}

Win32SerialChannel::~Win32SerialChannel() {
    SerialClose();
}

int Win32SerialChannel::SerialOpen(const std::string& path, std::uint8_t ownAddress,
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

    const std::wstring widePath = Widen(path);
    if (widePath.empty()) {
        fail(PortError::NoSuchPort);  // no port has a name that is not text
    } else {
        os->port = calls.CreateFileW(widePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                     OPEN_EXISTING, FILE_FLAG_OVERLAPPED);
        if (os->port == INVALID_HANDLE_VALUE) {
            fail(FailureOf(GetLastError()));
        }
    }
    if (os->port != INVALID_HANDLE_VALUE) {
        // The event mask and the driver's buffer sizes are requests a driver
        // may turn down (nothing waits on the mask, and the buffer sizes are
        // advice): a port that refuses them works all the same.
        calls.SetCommMask(os->port, EV_RXCHAR | EV_TXEMPTY);
        calls.SetupComm(os->port, kDriverBufferBytes, kDriverBufferBytes);
        // Each of the others is tried even when one before it failed; any
        // failure fails the open.
        bool configured = calls.PurgeComm(os->port, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR |
                                                        PURGE_RXCLEAR) != 0;
        COMMTIMEOUTS timeouts = kTimeouts;
        configured = calls.SetCommTimeouts(os->port, &timeouts) != 0 && configured;
        configured = SetLineParameters(calls, os->port, baud) && configured;
        if (!configured) {
            fail(PortError::Other);  // a device that is not a serial port
        } else {
            link.NoteBaud(baud);
        }
    }

    {
        // The worker thread may send a frame meanwhile; it looks at the
        // transmit event with the link lock held.
        std::lock_guard lock(link.linkLock);
        os->receiveEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        os->transmitEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        os->stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        os->tickTimer = calls.CreateWaitableTimerExW(CREATE_WAITABLE_TIMER_HIGH_RESOLUTION);
        if (os->tickTimer == nullptr) {
            // Windows before 10 version 1803: a timer of the system's
            // resolution, raised to 1 ms while the port is open.
            os->tickTimer = calls.CreateWaitableTimerExW(0);
            os->periodRaised =
                os->tickTimer != nullptr && calls.timeBeginPeriod(1) == TIMERR_NOERROR;
        }
        if (os->receiveEvent == nullptr || os->transmitEvent == nullptr ||
            os->stopEvent == nullptr || os->tickTimer == nullptr) {
            fail(PortError::Other);
            CloseHandles();
            return 0;
        }
    }

    os->io = std::make_unique<Io>();
    os->io->readRecord.hEvent = os->receiveEvent;
    os->io->writeRecord.hEvent = os->transmitEvent;
    os->readOutstanding = false;
    os->writeOutstanding = false;
    os->readFailures = 0;
    os->writeFailures = 0;
    portUsable = os->port != INVALID_HANDLE_VALUE;

    // The first tick comes at once: a due time of 0 has already passed. The
    // clock's count starts before the timer's, so each expiry finds its
    // tick due.
    os->tickEpoch = Clock::now();
    LARGE_INTEGER due{};
    if (!calls.SetWaitableTimer(os->tickTimer, &due, static_cast<LONG>(kTickMilliseconds))) {
        fail(PortError::Other);
    }
    thread = std::thread([this] { LinkThread(); });
    return openError == PortError::None ? 1 : 0;
}

int Win32SerialChannel::SerialSetBaud(std::uint32_t baud) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (os->port == INVALID_HANDLE_VALUE || !calls.GetCommState(os->port, &dcb)) {
        return 0;
    }
    dcb.BaudRate = baud;
    if (calls.SetCommState(os->port, &dcb) == 0) {
        return 0;
    }
    link.NoteBaud(baud);
    return 1;
}

void Win32SerialChannel::SerialClose() {
    if (thread.joinable()) {
        SetEvent(os->stopEvent);
        thread.join();  // the thread leaves between steps, its I/O ended
    }
    // The worker thread signals the transmit event from LinkSend with the
    // link lock held; closing under the same lock means it finds either the
    // open event or none.
    std::lock_guard lock(link.linkLock);
    CloseHandles();
}

void Win32SerialChannel::CloseHandles() {
    if (os->port != INVALID_HANDLE_VALUE) {
        calls.CloseHandle(os->port);
        os->port = INVALID_HANDLE_VALUE;
    }
    if (os->tickTimer != nullptr) {
        CancelWaitableTimer(os->tickTimer);
    }
    if (os->periodRaised) {
        calls.timeEndPeriod(1);
        os->periodRaised = false;
    }
    CloseIfOpen(os->tickTimer, nullptr);
    CloseIfOpen(os->receiveEvent, nullptr);
    CloseIfOpen(os->transmitEvent, nullptr);
    CloseIfOpen(os->stopEvent, nullptr);
    os->io.reset();
    portUsable = false;
}

void Win32SerialChannel::EndUse() {
    portUsable = false;
    // No read is outstanding to set it again: no receive step runs any more.
    ResetEvent(os->receiveEvent);
}

void Win32SerialChannel::ReadFailed() {
    if (++os->readFailures >= kFailuresInARow) {
        EndUse();
    }
}

void Win32SerialChannel::WriteFailed() {
    if (++os->writeFailures >= kFailuresInARow) {
        EndUse();
    }
}

bool Win32SerialChannel::StartRead() {
    Io& io = *os->io;
    while (portUsable) {
        DWORD count = 0;
        if (calls.ReadFile(os->port, &io.receiveCell, 1, &count, &io.readRecord) ||
            GetLastError() == ERROR_IO_PENDING) {
            // Done at once or not: the completion sets the receive event and
            // the next receive step collects the byte.
            os->readOutstanding = true;
            return true;
        }
        // No read could start: try once more at once, unless the port has
        // failed too often already.
        ReadFailed();
    }
    return false;
}

bool Win32SerialChannel::ReadByte(std::uint8_t& destination) {
    bool delivered = false;
    if (os->readOutstanding) {
        Io& io = *os->io;
        DWORD count = 0;
        const bool completed =
            calls.GetOverlappedResult(os->port, &io.readRecord, &count, FALSE) != 0;
        const DWORD error = completed ? ERROR_SUCCESS : GetLastError();
        if (completed || error == ERROR_TIMEOUT) {
            // A read that ran out of time on a silent line delivers nothing;
            // wine reports it as a failure with ERROR_TIMEOUT.
            os->readOutstanding = false;
            os->readFailures = 0;
            if (completed && count == 1) {
                destination = io.receiveCell;
                delivered = true;
            }
        } else if (error == ERROR_IO_INCOMPLETE) {
            // Woken without a completion: the read goes on. Unset the event
            // unless the read has completed in the meantime.
            ResetEvent(os->receiveEvent);
            if (HasOverlappedIoCompleted(&io.readRecord)) {
                SetEvent(os->receiveEvent);
            }
            return false;
        } else {
            // The read failed and delivers nothing.
            os->readOutstanding = false;
            ReadFailed();
        }
    }
    // Exactly one read is outstanding at any time while the port is in use;
    // once its use has ended, the event stays unset.
    if (!StartRead()) {
        ResetEvent(os->receiveEvent);
    }
    return delivered;
}

Win32SerialChannel::Written Win32SerialChannel::CollectWrite() {
    if (!os->writeOutstanding) {
        return Written::Nothing;
    }
    DWORD count = 0;
    if (!calls.GetOverlappedResult(os->port, &os->io->writeRecord, &count, FALSE)) {
        if (GetLastError() == ERROR_IO_INCOMPLETE) {
            return Written::Pending;
        }
        count = 0;
    }
    os->writeOutstanding = false;
    if (count == 1) {
        os->writeFailures = 0;
        return Written::Done;
    }
    // Failed, or ran out of time without the byte going out.
    WriteFailed();
    return Written::Failed;
}

bool Win32SerialChannel::WriteByte(std::uint8_t value) {
    // The record and the byte belong to a write until it completes.
    if (!portUsable || CollectWrite() == Written::Pending || !portUsable) {
        return false;
    }
    Io& io = *os->io;
    io.writeCell = value;
    DWORD count = 0;
    if (calls.WriteFile(os->port, &io.writeCell, 1, &count, &io.writeRecord)) {
        if (count == 1) {
            os->writeFailures = 0;
            return true;
        }
        WriteFailed();
        return false;
    }
    if (GetLastError() == ERROR_IO_PENDING) {
        os->writeOutstanding = true;
        return true;
    }
    // Refused: the transmit step keeps its place, and the link's byte
    // time-out repeats the frame.
    WriteFailed();
    return false;
}

void Win32SerialChannel::StartTransmit() {
    if (os->transmitEvent != nullptr) {
        SetEvent(os->transmitEvent);
    }
}

void Win32SerialChannel::TransmitStep() {
    if (CollectWrite() == Written::Failed && link.TransmitBytesHanded() != 0) {
        // The byte did not go out, so its step does not run: the link's
        // byte time-out repeats the frame. A frame still waiting for its
        // first byte has been started meanwhile and gets its step.
        return;
    }
    Observe(Step::Transmit);
    link.LinkTxStep();
}

void Win32SerialChannel::EndOutstandingIo() {
    if (os->port == INVALID_HANDLE_VALUE || (!os->readOutstanding && !os->writeOutstanding)) {
        return;
    }
    // The records and cells must not be touched by the driver once they are
    // freed. A write on its way is let finish first: at a close it carries
    // the last byte of StopCommunication, which a cancel would cut off.
    Io& io = *os->io;
    const auto start = Clock::now();
    if (os->writeOutstanding) {
        AwaitCompletion(io.writeRecord, start + kWriteDrain);
    }
    calls.CancelIoEx(os->port, nullptr);
    const auto deadline = start + kCloseLimit;
    bool ended = true;
    if (os->readOutstanding) {
        ended = AwaitCompletion(io.readRecord, deadline);
    }
    if (os->writeOutstanding) {
        ended = AwaitCompletion(io.writeRecord, deadline) && ended;
    }
    os->readOutstanding = false;
    os->writeOutstanding = false;
    if (!ended) {
        // A driver that does not complete a cancelled request may still
        // write to its record and buffer at any time: they are left to it,
        // never freed, and the port closes without waiting longer.
        static_cast<void>(os->io.release());
    }
}

void Win32SerialChannel::Observe(Step step) {
    if (stepObserver) {
        stepObserver(step);
    }
}

void Win32SerialChannel::LinkThread() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);

    enum : DWORD { kStopped, kReceived, kTransmitted, kTimer };
    const HANDLE handles[] = {os->stopEvent, os->receiveEvent, os->transmitEvent, os->tickTimer};
    std::uint64_t ticksRun = 0;
    {
        // The first receive step finds no read and starts the first one.
        std::lock_guard lock(link.linkLock);
        Observe(Step::Receive);
        link.LinkRxStep();
    }

    for (;;) {
        const DWORD woken = WaitForMultipleObjects(static_cast<DWORD>(std::size(handles)), handles,
                                                   FALSE, INFINITE);
        if (woken == WAIT_OBJECT_0 + kStopped || woken == WAIT_FAILED) {
            break;
        }
        // Every 10 ms since the open is a tick, the first at once. Those that
        // have fallen due by now passed before whatever woke the thread.
        const auto due = static_cast<std::uint64_t>((Clock::now() - os->tickEpoch) / kTick) + 1;

        std::lock_guard lock(link.linkLock);
        for (; ticksRun < due; ++ticksRun) {
            Observe(Step::Tick);
            link.LinkTick();
        }
        if (woken == WAIT_OBJECT_0 + kReceived) {
            Observe(Step::Receive);
            link.LinkRxStep();
        } else if (woken == WAIT_OBJECT_0 + kTransmitted) {
            TransmitStep();
        }
    }
    EndOutstandingIo();
}

}  // namespace varnok
