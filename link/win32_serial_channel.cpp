#include "link/win32_serial_channel.h"

#include <windows.h>

#include <chrono>
#include <iterator>
#include <mutex>
#include <string>

#include "link/native_serial_channel.h"

namespace varnok {

namespace {

constexpr DWORD kTickMilliseconds = 10;
constexpr DWORD kDriverBufferBytes = 4096;

// With these time-outs a one-byte read completes as soon as a byte is there,
// and empty after 200 ms (100 ms per byte plus 100 ms) on a silent line, so
// the receive event fires at least every 200 ms. A one-byte write that the
// line cannot take gives up after 200 ms.
constexpr COMMTIMEOUTS kTimeouts{100, 100, 100, 100, 100};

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

bool SetLineParameters(HANDLE port, std::uint32_t baud) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(port, &dcb)) {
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
    return SetCommState(port, &dcb) != 0;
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

}  // namespace

struct Win32SerialChannel::Os {
    HANDLE port = INVALID_HANDLE_VALUE;
    HANDLE receiveEvent = nullptr;   // manual reset; the read record's event
    HANDLE transmitEvent = nullptr;  // auto reset; the write record's event
    HANDLE tickTimer = nullptr;      // auto reset, every 10 ms
    HANDLE stopEvent = nullptr;      // manual reset; set by SerialClose

    // Link thread only while it runs.
    OVERLAPPED readRecord{};
    OVERLAPPED writeRecord{};
    std::uint8_t receiveCell = 0;  // target of the one outstanding read
    std::uint8_t writeCell = 0;    // stays valid until the write completes
    bool readOutstanding = false;
    bool writeOutstanding = false;
};

std::unique_ptr<SerialChannel> NativeSerialChannel(Link& link) {
    return std::make_unique<Win32SerialChannel>(link);
}

Win32SerialChannel::Win32SerialChannel(Link& l) : link(l), os(std::make_unique<Os>()) {}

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
        os->port = CreateFileW(widePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (os->port == INVALID_HANDLE_VALUE) {
            fail(FailureOf(GetLastError()));
        }
    }
    if (os->port != INVALID_HANDLE_VALUE) {
        // Each step is tried even when one before it failed; any failure
        // fails the open.
        bool configured = SetCommMask(os->port, EV_RXCHAR | EV_TXEMPTY) != 0;
        configured = SetupComm(os->port, kDriverBufferBytes, kDriverBufferBytes) != 0 && configured;
        configured = PurgeComm(os->port, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR |
                                             PURGE_RXCLEAR) != 0 &&
                     configured;
        COMMTIMEOUTS timeouts = kTimeouts;
        configured = SetCommTimeouts(os->port, &timeouts) != 0 && configured;
        configured = SetLineParameters(os->port, baud) && configured;
        if (!configured) {
            fail(PortError::Other);  // a device that is not a serial port
        }
    }

    {
        // The worker thread may send a frame meanwhile; it looks at the
        // transmit event with the link lock held.
        std::lock_guard lock(link.linkLock);
        os->receiveEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        os->transmitEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        os->stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        os->tickTimer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
        if (os->receiveEvent == nullptr || os->transmitEvent == nullptr ||
            os->stopEvent == nullptr || os->tickTimer == nullptr) {
            fail(PortError::Other);
            CloseHandles();
            return 0;
        }
    }

    portUsable = os->port != INVALID_HANDLE_VALUE;
    thread = std::thread([this] { LinkThread(); });

    // The first tick comes at once: a due time of 0 has already passed.
    LARGE_INTEGER due{};
    if (!SetWaitableTimer(os->tickTimer, &due, static_cast<LONG>(kTickMilliseconds), nullptr,
                          nullptr, FALSE)) {
        fail(PortError::Other);
    }
    return openError == PortError::None ? 1 : 0;
}

int Win32SerialChannel::SerialSetBaud(std::uint32_t baud) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (os->port == INVALID_HANDLE_VALUE || !GetCommState(os->port, &dcb)) {
        return 0;
    }
    dcb.BaudRate = baud;
    return SetCommState(os->port, &dcb) != 0 ? 1 : 0;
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
    CloseIfOpen(os->port, INVALID_HANDLE_VALUE);
    if (os->tickTimer != nullptr) {
        CancelWaitableTimer(os->tickTimer);
    }
    CloseIfOpen(os->tickTimer, nullptr);
    CloseIfOpen(os->receiveEvent, nullptr);
    CloseIfOpen(os->transmitEvent, nullptr);
    CloseIfOpen(os->stopEvent, nullptr);
    portUsable = false;
}

bool Win32SerialChannel::StartRead() {
    os->readRecord = OVERLAPPED{};
    os->readRecord.hEvent = os->receiveEvent;
    DWORD count = 0;
    if (ReadFile(os->port, &os->receiveCell, 1, &count, &os->readRecord) ||
        GetLastError() == ERROR_IO_PENDING) {
        // Done at once or not: the completion sets the receive event and
        // the next receive step collects the byte.
        os->readOutstanding = true;
        return true;
    }
    // No read could start: the port has failed. The receive event stays
    // unset, so no receive step runs again.
    portUsable = false;
    ResetEvent(os->receiveEvent);
    return false;
}

bool Win32SerialChannel::ReadByte(std::uint8_t& destination) {
    bool delivered = false;
    if (os->readOutstanding) {
        DWORD count = 0;
        const bool completed = GetOverlappedResult(os->port, &os->readRecord, &count, FALSE) != 0;
        const DWORD error = completed ? ERROR_SUCCESS : GetLastError();
        if (completed || error == ERROR_TIMEOUT) {
            // A read that ran out of time on a silent line delivers nothing;
            // wine reports it as a failure with ERROR_TIMEOUT.
            os->readOutstanding = false;
            if (completed && count == 1) {
                destination = os->receiveCell;
                delivered = true;
            }
        } else if (error == ERROR_IO_INCOMPLETE) {
            // Woken without a completion: the read goes on. Unset the event
            // unless the read has completed in the meantime.
            ResetEvent(os->receiveEvent);
            if (HasOverlappedIoCompleted(&os->readRecord)) {
                SetEvent(os->receiveEvent);
            }
            return false;
        } else {
            os->readOutstanding = false;
            portUsable = false;
        }
    }
    if (!portUsable) {
        // A failed port is read no more; the event stays unset.
        ResetEvent(os->receiveEvent);
        return delivered;
    }
    // Exactly one read is outstanding at any time.
    StartRead();
    return delivered;
}

bool Win32SerialChannel::WriteByte(std::uint8_t value) {
    if (!portUsable) {
        return false;
    }
    if (os->writeOutstanding) {
        // The record and the byte belong to the write until it completes.
        DWORD count = 0;
        if (!GetOverlappedResult(os->port, &os->writeRecord, &count, FALSE) &&
            GetLastError() == ERROR_IO_INCOMPLETE) {
            return false;
        }
        os->writeOutstanding = false;
    }
    os->writeCell = value;
    os->writeRecord = OVERLAPPED{};
    os->writeRecord.hEvent = os->transmitEvent;
    DWORD count = 0;
    if (WriteFile(os->port, &os->writeCell, 1, &count, &os->writeRecord)) {
        return count == 1;
    }
    if (GetLastError() == ERROR_IO_PENDING) {
        os->writeOutstanding = true;
        return true;
    }
    return false;
}

void Win32SerialChannel::StartTransmit() {
    if (os->transmitEvent != nullptr) {
        SetEvent(os->transmitEvent);
    }
}

void Win32SerialChannel::EndOutstandingIo() {
    if (os->port == INVALID_HANDLE_VALUE || (!os->readOutstanding && !os->writeOutstanding)) {
        return;
    }
    // The records and cells must not be touched by the driver once this
    // thread has left, so the pending reads and writes are cancelled and
    // waited for.
    CancelIoEx(os->port, nullptr);
    DWORD count = 0;
    if (os->readOutstanding) {
        GetOverlappedResult(os->port, &os->readRecord, &count, TRUE);
        os->readOutstanding = false;
    }
    if (os->writeOutstanding) {
        GetOverlappedResult(os->port, &os->writeRecord, &count, TRUE);
        os->writeOutstanding = false;
    }
}

void Win32SerialChannel::Observe(Step step) {
    if (stepObserver) {
        stepObserver(step);
    }
}

void Win32SerialChannel::LinkThread() {
    using Clock = std::chrono::steady_clock;
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);

    enum : DWORD { kStop, kReceive, kTransmit, kTick };
    const HANDLE handles[] = {os->stopEvent, os->receiveEvent, os->transmitEvent, os->tickTimer};
    os->readOutstanding = false;
    os->writeOutstanding = false;
    // The first receive step finds no read and starts the first one.
    SetEvent(os->receiveEvent);

    const Clock::time_point start = Clock::now();
    std::uint64_t ticksCounted = 0;
    std::uint64_t ticksOwed = 0;

    for (;;) {
        const DWORD woken = WaitForMultipleObjects(static_cast<DWORD>(std::size(handles)), handles,
                                                   FALSE, ticksOwed > 0 ? 0 : INFINITE);
        if (woken == WAIT_OBJECT_0 + kStop || woken == WAIT_FAILED) {
            break;
        }
        if (woken == WAIT_OBJECT_0 + kTick) {
            // Every 10 ms since the open is a tick: the first at once, and
            // those the timer folded into one wake-up are owed.
            const auto due =
                static_cast<std::uint64_t>((Clock::now() - start) /
                                           std::chrono::milliseconds(kTickMilliseconds)) +
                1;
            if (due > ticksCounted) {
                ticksOwed += due - ticksCounted;
                ticksCounted = due;
            }
        }

        std::lock_guard lock(link.linkLock);
        if (woken == WAIT_OBJECT_0 + kReceive) {
            Observe(Step::Receive);
            link.LinkRxStep();
        } else if (woken == WAIT_OBJECT_0 + kTransmit) {
            Observe(Step::Transmit);
            link.LinkTxStep();
        } else if (ticksOwed > 0) {
            --ticksOwed;
            Observe(Step::Tick);
            link.LinkTick();
        }
    }
    EndOutstandingIo();
}

}  // namespace varnok
