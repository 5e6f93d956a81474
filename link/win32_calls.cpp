/*
 * Forwards each virtual Win32 call to the system function of the same name and fills in the
 * arguments the channel never varies. SystemWin32Calls hands out one shared instance of this base
 * class, which is used when no test supplies a derived one.
 */
#include "link/win32_calls.h"

#include <timeapi.h>  // windows.h comes with win32_calls.h

namespace varnok {

HANDLE Win32Calls::CreateFileW(const wchar_t* path, DWORD access, DWORD share, DWORD creation,
                               DWORD flags) {
    // With no security attributes the handle is not inherited, and with no template file only the
    // caller's flags and creation mode apply.
    return ::CreateFileW(path, access, share, nullptr, creation, flags, nullptr);
}

BOOL Win32Calls::CloseHandle(HANDLE port) {
    return ::CloseHandle(port);
}

BOOL Win32Calls::GetCommState(HANDLE port, DCB* dcb) {
    return ::GetCommState(port, dcb);
}

BOOL Win32Calls::SetCommState(HANDLE port, DCB* dcb) {
    return ::SetCommState(port, dcb);
}

BOOL Win32Calls::SetCommMask(HANDLE port, DWORD mask) {
    return ::SetCommMask(port, mask);
}

BOOL Win32Calls::SetupComm(HANDLE port, DWORD inputBytes, DWORD outputBytes) {
    return ::SetupComm(port, inputBytes, outputBytes);
}

BOOL Win32Calls::PurgeComm(HANDLE port, DWORD flags) {
    return ::PurgeComm(port, flags);
}

BOOL Win32Calls::SetCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts) {
    return ::SetCommTimeouts(port, timeouts);
}

BOOL Win32Calls::ReadFile(HANDLE port, void* buffer, DWORD size, DWORD* count, OVERLAPPED* record) {
    return ::ReadFile(port, buffer, size, count, record);
}

BOOL Win32Calls::WriteFile(HANDLE port, const void* data, DWORD size, DWORD* count,
                           OVERLAPPED* record) {
    return ::WriteFile(port, data, size, count, record);
}

BOOL Win32Calls::GetOverlappedResult(HANDLE port, OVERLAPPED* record, DWORD* count, BOOL wait) {
    return ::GetOverlappedResult(port, record, count, wait);
}

BOOL Win32Calls::CancelIoEx(HANDLE port, OVERLAPPED* record) {
    return ::CancelIoEx(port, record);
}

HANDLE Win32Calls::CreateWaitableTimerExW(DWORD flags) {
    // The timer is unnamed, with default security and full access; the caller's flags decide
    // whether it is a high-resolution one.
    return ::CreateWaitableTimerExW(nullptr, nullptr, flags, TIMER_ALL_ACCESS);
}

BOOL Win32Calls::SetWaitableTimer(HANDLE timer, const LARGE_INTEGER* due, LONG periodMilliseconds) {
    // With no completion routine and no resume, the timer only signals its handle, which the link
    // thread waits on.
    return ::SetWaitableTimer(timer, due, periodMilliseconds, nullptr, nullptr, FALSE);
}

UINT Win32Calls::timeBeginPeriod(UINT milliseconds) {
    return ::timeBeginPeriod(milliseconds);
}

UINT Win32Calls::timeEndPeriod(UINT milliseconds) {
    return ::timeEndPeriod(milliseconds);
}

Win32Calls& SystemWin32Calls() {
    // Built on first use and shared by every channel that takes the system calls.
    static Win32Calls calls;
    return calls;
}

}  // namespace varnok
