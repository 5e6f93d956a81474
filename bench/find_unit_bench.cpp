// "Найти блок" over a list of ten ports: how long the search takes, as the
// user waits for it. The real PortProbe and UnitFinder on the POSIX serial
// channel; the silent ports are pseudo-terminals nobody answers on (each
// port then costs StartCommunication's three attempts), the unit is
// varnok-unit as a process of its own on a pseudo-terminal, paced at 9600
// baud with its echo.
//
// Two lists: nine silent ports and the unit last, and ten silent ports.
// Each is searched --runs times (default 7); printed are every run's total,
// the median with the fastest and slowest, the slowest single port, and
// what the rest of the machine did meanwhile.
//
// Options: --runs N.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "adapter/port_probe.h"
#include "adapter/unit_finder.h"
#include "bench/bench_support.h"
#include "link/posix_serial_channel.h"

namespace varnok::bench {
namespace {

// A pseudo-terminal nobody answers on; its slave's name is the port.
class SilentPort {
public:
    SilentPort() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) {
            const char* name = ptsname(master);
            if (name != nullptr) portName = std::string(name).substr(std::strlen("/dev/"));
        }
    }
    ~SilentPort() {
        if (master >= 0) close(master);
    }
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;
    // Drops what the probes wrote, so that the master's buffer never fills.
    void Drain() const {
        char buffer[256];
        while (read(master, buffer, sizeof buffer) > 0) {
        }
    }
    std::string portName;

private:
    int master = -1;
};

struct Run {
    double totalMs = 0;
    double slowestPortMs = 0;
    std::string found;
};

Run Search(UnitFinder& finder, const std::vector<std::string>& ports) {
    std::vector<BenchClock::time_point> starts;
    const FindResult result = finder.Find(ports, [&](std::size_t, std::size_t, const std::string&) {
        starts.push_back(BenchClock::now());
    });
    starts.push_back(BenchClock::now());
    Run run;
    run.found = result.found;
    run.totalMs = std::chrono::duration<double, std::milli>(starts.back() - starts.front()).count();
    for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
        run.slowestPortMs =
            std::max(run.slowestPortMs,
                     std::chrono::duration<double, std::milli>(starts[i + 1] - starts[i]).count());
    }
    return run;
}

void Report(const char* caption, const std::vector<Run>& runs, const RunConditions& conditions) {
    std::vector<double> totals;
    double slowestPort = 0;
    std::printf("%s\n  runs (ms):", caption);
    for (const Run& run : runs) {
        totals.push_back(run.totalMs);
        slowestPort = std::max(slowestPort, run.slowestPortMs);
        std::printf(" %.0f", run.totalMs);
    }
    std::printf("\n  median %.0f ms (%.0f to %.0f), slowest port %.0f ms, found: %s\n",
                Median(totals), *std::min_element(totals.begin(), totals.end()),
                *std::max_element(totals.begin(), totals.end()), slowestPort,
                runs.empty() || runs.back().found.empty() ? "none" : runs.back().found.c_str());
    std::printf("  %s\n", conditions.Now().Text().c_str());
}

int Main(int argc, char** argv) {
    int runs = 7;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: find_unit_bench [--runs N]\n");
            return 2;
        }
    }
    UnitProcess unit({"--no-driver"});
    std::string error;
    if (!unit.Start(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::vector<std::unique_ptr<SilentPort>> silent;
    for (int i = 0; i < 10; ++i) {
        silent.push_back(std::make_unique<SilentPort>());
        if (silent.back()->portName.empty()) {
            std::fprintf(stderr, "no pseudo-terminal\n");
            return 1;
        }
    }
    Link link;
    PosixSerialChannel channel{link};
    SteadyClock clock;
    PortProbe probe(link, channel, clock);
    UnitFinder finder(probe);

    const auto measure = [&](const char* caption, const std::vector<std::string>& ports) {
        const RunConditions conditions({unit.Pid()});
        std::vector<Run> done;
        for (int i = 0; i < runs; ++i) {
            done.push_back(Search(finder, ports));
            for (const auto& port : silent) port->Drain();
        }
        Report(caption, done, conditions);
    };

    std::vector<std::string> ports;
    for (int i = 0; i < 9; ++i) ports.push_back(silent[static_cast<std::size_t>(i)]->portName);
    ports.push_back(unit.PortName());
    measure("nine silent ports, the unit last", ports);
    ports.back() = silent[9]->portName;
    measure("ten silent ports", ports);
    return 0;
}

}  // namespace
}  // namespace varnok::bench

int main(int argc, char** argv) {
    return varnok::bench::Main(argc, argv);
}
