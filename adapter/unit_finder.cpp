/*
 * Tries the listed ports in turn with the shared PortProbe, reporting progress before each and
 * checking the cancel flag before each probe. Every probed port is recorded in order, and the
 * search ends at the first unit that answers.
 */
#include "adapter/unit_finder.h"

#include "link/device_path.h"

namespace varnok {

UnitFinder::UnitFinder(PortProbe& p) : probe(p) {}

FindResult UnitFinder::Find(const std::vector<std::string>& ports, const Progress& progress,
                            const std::atomic<bool>* cancelled) {
    FindResult found;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        if (cancelled != nullptr && cancelled->load()) {
            found.cancelled = true;
            break;
        }
        if (progress) {
            progress(i, ports.size(), ports[i]);
        }
        PortTried tried{ports[i], probe.Probe(DevicePathForPort(ports[i]), cancelled)};
        const bool answered = tried.result.unitAnswered;
        // Overwritten by every probe, so a cancel seen during a probe ends the search only after
        // that port's result is kept.
        found.cancelled = tried.result.cancelled;
        found.tried.push_back(std::move(tried));
        if (answered) {
            found.found = ports[i];
            break;
        }
        if (found.cancelled) {
            break;
        }
    }
    return found;
}

}  // namespace varnok
