// The Win32 calls the Windows serial channel makes on its port and its tick
// timer, behind one class: each passes straight to Windows, and a test
// derives from it to make a call fail as a driver or a pulled-out adapter
// does (an error from a read or a write, a cancel that never completes, a
// system without high-resolution timers).
//
// The channel calls them from its controlling thread and its link thread;
// a derived class must allow both.
#pragma once

#include <windows.h>

namespace varnok {

// Windows 10 1803 and later; older mingw-w64 headers lack it.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

class Win32Calls {
public:
    virtual ~Win32Calls() = default;

    virtual HANDLE CreateFileW(const wchar_t* path, DWORD access, DWORD share, DWORD creation,
                               DWORD flags);
    // The port's handle only; the channel closes its events itself.
    virtual BOOL CloseHandle(HANDLE port);
    virtual BOOL GetCommState(HANDLE port, DCB* dcb);
    virtual BOOL SetCommState(HANDLE port, DCB* dcb);
    virtual BOOL SetCommMask(HANDLE port, DWORD mask);
    virtual BOOL SetupComm(HANDLE port, DWORD inputBytes, DWORD outputBytes);
    virtual BOOL PurgeComm(HANDLE port, DWORD flags);
    virtual BOOL SetCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts);
    virtual BOOL ReadFile(HANDLE port, void* buffer, DWORD size, DWORD* count, OVERLAPPED* record);
    virtual BOOL WriteFile(HANDLE port, const void* data, DWORD size, DWORD* count,
                           OVERLAPPED* record);
    virtual BOOL GetOverlappedResult(HANDLE port, OVERLAPPED* record, DWORD* count, BOOL wait);
    virtual BOOL CancelIoEx(HANDLE port, OVERLAPPED* record);

    // An auto-reset waitable timer with the given CREATE_WAITABLE_TIMER_*
    // flags; null on failure.
    virtual HANDLE CreateWaitableTimerExW(DWORD flags);
    virtual BOOL SetWaitableTimer(HANDLE timer, const LARGE_INTEGER* due, LONG periodMilliseconds);
    virtual UINT timeBeginPeriod(UINT milliseconds);
    virtual UINT timeEndPeriod(UINT milliseconds);
};

// The calls as Windows makes them.
Win32Calls& SystemWin32Calls();

}  // namespace varnok
