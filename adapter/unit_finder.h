// "Найти блок": the ports of a list tried one after another with a
// PortProbe, until one answers.
//
// Each port gets one probe (at most PortProbe::kProbeLimitMs); a port that
// another program holds is refused by the channel untouched and counts as
// held. The search stops at the first port whose unit answered
// StartCommunication, or when cancelled.
//
// Threads: Find runs on the calling thread and blocks it; `progress` is
// called on that thread before each port; `cancelled` may be set from any
// thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "adapter/port_probe.h"

namespace varnok {

struct PortTried {
    std::string port;  // the name as the list gives it: "ttyUSB0", "COM3"
    ProbeResult result;
};

struct FindResult {
    // The first port whose unit answered; empty when none did.
    std::string found;
    // Every port probed, in order, the one found last.
    std::vector<PortTried> tried;
    bool cancelled = false;
};

class UnitFinder {
public:
    // Called before port `index` of `count` is probed.
    using Progress =
        std::function<void(std::size_t index, std::size_t count, const std::string& port)>;

    // The probe must outlive the finder.
    explicit UnitFinder(PortProbe& probe);

    // Port names go through DevicePathForPort (link/device_path.h).
    FindResult Find(const std::vector<std::string>& ports, const Progress& progress = {},
                    const std::atomic<bool>* cancelled = nullptr);

private:
    PortProbe& probe;
};

}  // namespace varnok
