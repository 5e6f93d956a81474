// The COM ports whose far ends are varnok-unit instances, handed in by
// scripts/windows-tests.sh, which starts the units on pseudo-terminals and
// maps them as COM ports of the test's wine prefix.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace varnok::test {

// The port name in environment variable `variable` ("COM5"), or empty.
inline std::string UnitPort(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr ? value : "";
}

// Fails the test when the script did not hand the port in.
#define VARNOK_REQUIRE_PORT(name, variable)                             \
    const std::string name = ::varnok::test::UnitPort(variable);        \
    ASSERT_FALSE(name.empty()) << variable                              \
                               << " is not set: run the Windows tests " \
                                  "through scripts/windows-tests.sh"

// Polls `condition` for up to `limit`; for results that threads produce in
// their own time.
template <typename Condition>
bool Eventually(Condition condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

// Handles the process holds: a closed channel must give back all it took.
inline DWORD HandleCount() {
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return count;
}

// CPU time the whole process has used, user and kernel.
inline std::chrono::microseconds ProcessCpuTime() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto micro = [](const FILETIME& t) {
        return ((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10;
    };
    return std::chrono::microseconds(micro(kernel) + micro(user));
}

}  // namespace varnok::test
