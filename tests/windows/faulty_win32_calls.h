// The Windows channel's Win32 calls as a driver or a pulled-out adapter
// makes them behave: reads and writes that fail with a chosen error, when
// they start or when they complete; requests that never complete, not even
// when cancelled; writes that take their time; no high-resolution timers; a
// tick timer that fires late. Everything else goes to Windows as it is, so
// the port behind it is real.
//
// The channel calls in from its controlling thread and its link thread, the
// test from its own: every member takes the one lock.
#pragma once

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "link/win32_calls.h"

namespace varnok::test {

class FaultyWin32Calls : public Win32Calls {
    // The status a cancelled request completes with (ntstatus.h).
    static constexpr ULONG_PTR kStatusCancelled = 0xC0000120;

public:
    enum class At { ReadStart, ReadCompletion, WriteStart, WriteCompletion };
    static constexpr int kEvery = -1;

    ~FaultyWin32Calls() override {
        std::unique_lock lock(mutex);
        cancelAll = true;
        changed.notify_all();
        lock.unlock();
        for (std::thread& writer : slowWriters) writer.join();
    }

    // The next `times` calls at `at` (kEvery: all of them) fail with `error`.
    void Fail(At at, DWORD error, int times) {
        std::lock_guard lock(mutex);
        failAt = at;
        failError = error;
        failTimes = times;
    }
    // Calls behave as Windows makes them again; requests already hanging
    // go on hanging.
    void Heal() {
        std::lock_guard lock(mutex);
        failTimes = 0;
        hangReads = hangWrites = false;
        slowWrite = {};
    }
    // Failures made so far.
    int Failures() const {
        std::lock_guard lock(mutex);
        return failures;
    }

    // Reads or writes started from now on never complete, and a cancel does
    // nothing to them.
    void HangReads() {
        std::lock_guard lock(mutex);
        hangReads = true;
    }
    void HangWrites() {
        std::lock_guard lock(mutex);
        hangWrites = true;
    }
    int Hanging() const {
        std::lock_guard lock(mutex);
        return static_cast<int>(hanging.size());
    }

    // Writes go to the port `delay` after they start; one cancelled before
    // then completes at once, cancelled and unwritten.
    void SlowWrites(std::chrono::milliseconds delay) {
        std::lock_guard lock(mutex);
        slowWrite = delay;
    }
    // The bytes slow writes have put on the line, and the writes a cancel
    // stopped.
    std::vector<std::uint8_t> SlowlyWritten() const {
        std::lock_guard lock(mutex);
        return slowlyWritten;
    }
    int CancelledWrites() const {
        std::lock_guard lock(mutex);
        return cancelledWrites;
    }

    // A Windows before 10 version 1803: timers without the high-resolution
    // flag only.
    void RefuseHighResolutionTimers() {
        std::lock_guard lock(mutex);
        noHighResolution = true;
    }
    // The tick timer fires every `period` instead of what the channel asks.
    void TimerPeriod(LONG period) {
        std::lock_guard lock(mutex);
        timerPeriod = period;
    }
    // timeBeginPeriod calls not yet ended by timeEndPeriod.
    int PeriodsRaised() const {
        std::lock_guard lock(mutex);
        return periodsRaised;
    }

    BOOL ReadFile(HANDLE port, void* buffer, DWORD size, DWORD* count,
                  OVERLAPPED* record) override {
        std::unique_lock lock(mutex);
        readRecord = record;
        if (Failing(At::ReadStart)) return FailWith(failError);
        if (hangReads) return Hang(record);
        lock.unlock();
        return Win32Calls::ReadFile(port, buffer, size, count, record);
    }

    BOOL WriteFile(HANDLE port, const void* data, DWORD size, DWORD* count,
                   OVERLAPPED* record) override {
        std::unique_lock lock(mutex);
        writeRecord = record;
        if (Failing(At::WriteStart)) return FailWith(failError);
        if (hangWrites) return Hang(record);
        if (slowWrite.count() > 0) return StartSlowWrite(port, data, size, record);
        const bool failAtCompletion = failTimes != 0 && failAt == At::WriteCompletion;
        lock.unlock();
        const BOOL result = Win32Calls::WriteFile(port, data, size, count, record);
        if (result && failAtCompletion) {
            // A write to a pseudo-terminal completes at once; one that is to
            // fail as it completes is reported as going on, so that its
            // completion is asked for.
            return FailWith(ERROR_IO_PENDING);
        }
        return result;
    }

    BOOL GetOverlappedResult(HANDLE port, OVERLAPPED* record, DWORD* count, BOOL wait) override {
        std::unique_lock lock(mutex);
        if (hanging.count(record) != 0 && wait) {
            // Waiting for a request that never ends waits for ever; the
            // test gives up after a while, so that a channel that waits
            // fails its test instead of hanging it.
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::seconds(5));
            lock.lock();
        }
        if (hanging.count(record) != 0 || slowRecords.count(record) != 0) {
            // Ours: the status word tells, as Windows' own would.
            if (!HasOverlappedIoCompleted(record)) {
                SetLastError(ERROR_IO_INCOMPLETE);
                return FALSE;
            }
            slowRecords.erase(record);
            *count = static_cast<DWORD>(record->InternalHigh);
            if (record->Internal != 0) return FailWith(ERROR_OPERATION_ABORTED);
            return TRUE;
        }
        lock.unlock();
        const BOOL result = Win32Calls::GetOverlappedResult(port, record, count, wait);
        const DWORD error = result ? ERROR_SUCCESS : GetLastError();
        lock.lock();
        if (error != ERROR_IO_INCOMPLETE &&
            ((record == readRecord && Failing(At::ReadCompletion)) ||
             (record == writeRecord && Failing(At::WriteCompletion)))) {
            *count = 0;
            return FailWith(failError);
        }
        SetLastError(error);
        return result;
    }

    BOOL CancelIoEx(HANDLE port, OVERLAPPED* record) override {
        std::unique_lock lock(mutex);
        for (OVERLAPPED* slow : slowRecords) {
            if ((record == nullptr || record == slow) && !HasOverlappedIoCompleted(slow)) {
                cancelling.insert(slow);
            }
        }
        changed.notify_all();
        lock.unlock();
        return Win32Calls::CancelIoEx(port, record);
    }

    HANDLE CreateWaitableTimerExW(DWORD flags) override {
        std::unique_lock lock(mutex);
        if (noHighResolution && (flags & CREATE_WAITABLE_TIMER_HIGH_RESOLUTION) != 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        lock.unlock();
        return Win32Calls::CreateWaitableTimerExW(flags);
    }

    BOOL SetWaitableTimer(HANDLE timer, const LARGE_INTEGER* due, LONG period) override {
        std::unique_lock lock(mutex);
        if (timerPeriod > 0) period = timerPeriod;
        lock.unlock();
        return Win32Calls::SetWaitableTimer(timer, due, period);
    }

    UINT timeBeginPeriod(UINT milliseconds) override {
        const UINT result = Win32Calls::timeBeginPeriod(milliseconds);
        std::lock_guard lock(mutex);
        if (result == 0) ++periodsRaised;
        return result;
    }

    UINT timeEndPeriod(UINT milliseconds) override {
        const UINT result = Win32Calls::timeEndPeriod(milliseconds);
        std::lock_guard lock(mutex);
        if (result == 0) --periodsRaised;
        return result;
    }

private:
    // With the lock held: whether this call is to fail.
    bool Failing(At at) {
        if (failTimes == 0 || failAt != at) return false;
        if (failTimes > 0) --failTimes;
        ++failures;
        return true;
    }

    static BOOL FailWith(DWORD error) {
        SetLastError(error);
        return FALSE;
    }

    // With the lock held: a request that has started and will never end.
    BOOL Hang(OVERLAPPED* record) {
        record->Internal = STATUS_PENDING;
        record->InternalHigh = 0;
        ResetEvent(record->hEvent);  // as Windows does when a request starts
        hanging.insert(record);
        return FailWith(ERROR_IO_PENDING);
    }

    // With the lock held: a write that goes to the port after the delay,
    // unless a cancel comes first; either way it completes as Windows
    // completes a request, status word first, then the event.
    BOOL StartSlowWrite(HANDLE port, const void* data, DWORD size, OVERLAPPED* record) {
        record->Internal = STATUS_PENDING;
        record->InternalHigh = 0;
        ResetEvent(record->hEvent);
        slowRecords.insert(record);
        const std::vector<std::uint8_t> bytes(static_cast<const std::uint8_t*>(data),
                                              static_cast<const std::uint8_t*>(data) + size);
        const auto due = std::chrono::steady_clock::now() + slowWrite;
        slowWriters.emplace_back([this, port, bytes, record, due] {
            std::unique_lock lock(mutex);
            const bool cancelled = changed.wait_until(
                lock, due, [&] { return cancelAll || cancelling.count(record) != 0; });
            cancelling.erase(record);
            if (cancelled) {
                ++cancelledWrites;
                record->InternalHigh = 0;
                record->Internal = kStatusCancelled;
            } else {
                lock.unlock();
                const DWORD written = WriteNow(port, bytes);
                lock.lock();
                slowlyWritten.insert(slowlyWritten.end(), bytes.begin(), bytes.begin() + written);
                record->InternalHigh = written;
                record->Internal = 0;
            }
            SetEvent(record->hEvent);
        });
        return FailWith(ERROR_IO_PENDING);
    }

    // Writes the bytes on the overlapped port and waits until they are out.
    DWORD WriteNow(HANDLE port, const std::vector<std::uint8_t>& bytes) {
        OVERLAPPED own{};
        own.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        DWORD written = 0;
        if (Win32Calls::WriteFile(port, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                                  &own) ||
            GetLastError() == ERROR_IO_PENDING) {
            Win32Calls::GetOverlappedResult(port, &own, &written, TRUE);
        }
        CloseHandle(own.hEvent);
        return written;
    }

    mutable std::mutex mutex;
    std::condition_variable changed;
    At failAt = At::ReadStart;
    DWORD failError = 0;
    int failTimes = 0;
    int failures = 0;
    const OVERLAPPED* readRecord = nullptr;
    const OVERLAPPED* writeRecord = nullptr;
    bool hangReads = false;
    bool hangWrites = false;
    std::set<const OVERLAPPED*> hanging;
    std::chrono::milliseconds slowWrite{0};
    std::set<OVERLAPPED*> slowRecords;
    std::set<const OVERLAPPED*> cancelling;
    std::vector<std::thread> slowWriters;
    std::vector<std::uint8_t> slowlyWritten;
    int cancelledWrites = 0;
    bool cancelAll = false;
    bool noHighResolution = false;
    LONG timerPeriod = 0;
    int periodsRaised = 0;
};

}  // namespace varnok::test
