// The main window behind every adapter and unit varnok-unit can play
// (varnok-unit --adapter NAME): the real window (offscreen, 800 x 600), the
// real CSock, worker thread, link thread and serial channel, the unit as a
// process of its own at the line's speed. For each profile it prints:
//
// - connect: from the click on "Подключить" to the first live value (n1)
//   in the window; the session start itself holds a fixed 500 ms pause
//   before the port changes speed, and the connect's own reads follow it;
// - the Information view's polling over --seconds: ticks of the 200 ms
//   timer, how many of them queued nothing because more than 50 requests
//   were still waiting, and n1's values a second;
// - a change of view: from choosing the Settings view to its first value
//   that only that view polls (the idle speed), and from going back to the
//   Information view to its first value of its own (the supply voltage);
// - CPU of the whole process per second of wall time in the Information
//   view at 800 x 600;
// - "Обновить" in the Errors view chosen straight after the Information
//   view: how long the main thread waits in the click (its reads are waited
//   for, behind the polling reads still queued), and the queue's depth when
//   it was clicked; then how long the queue took to drain in the Errors
//   view, and "Обновить" once more with the queue empty.
//
// Options: --seconds S (default 10 a profile), --adapter NAME (only that one).
#include <QApplication>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "bench/run_until.h"
#include "link/csock.h"
#include "link/posix_serial_channel.h"
#include "livedata/data_objects.h"
#include "livedata/poll_schedule.h"
#include "shell/application.h"
#include "shell/main_form.h"
#include "tests/support/frame_controls.h"
#include "tools/virtual-unit/unit_options.h"

namespace varnok::bench {
namespace {

using test::Controls;

double Millis(BenchClock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Ticks of the polling timer, and those that began with the queue past the
// polling's back-pressure limit, so that the tick queued nothing. The
// timer's event reaches this filter before the window's handler runs.
class TickCounter : public QObject {
public:
    explicit TickCounter(const CSock& sock) : sock_(sock) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Timer) {
            ++ticks;
            if (sock_.QueueDepth() > kPollBackPressure) ++skipped;
        }
        return false;
    }
    int ticks = 0;
    int skipped = 0;

private:
    const CSock& sock_;
};

struct Figures {
    double connectMs = -1;
    int ticks = 0;
    int skipped = 0;
    double n1PerSecond = 0;
    double toSettingsMs = -1;
    double toInformationMs = -1;
    double cpuPercent = 0;
    double refreshMs = -1;
    int refreshQueue = 0;
    double drainMs = -1;
    double drainedRefreshMs = -1;
    RunConditions::Figures conditions;  // over the whole run of the profile
};

bool RunProfile(const std::string& profile, double seconds, Figures& figures) {
    UnitProcess unit({"--adapter", profile, "--no-driver"});
    std::string error;
    if (!unit.Start(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    const RunConditions conditions({unit.Pid()});
    Link link;
    PosixSerialChannel channel{link};
    SteadyClock clock;
    CSock sock{link, channel, clock};
    TForm1 form(sock, clock);
    form.show();
    Controls(form).ComboBox1->setEditText(QString::fromStdString(unit.PortName()));
    RunUntil(0.3);

    // When the latest value of each object the figures need reached the window.
    std::map<const DataObject*, BenchClock::time_point> latest;
    int n1Values = 0;
    const auto last = [&](const DataObject& data) {
        const auto found = latest.find(&data);
        return found == latest.end() ? BenchClock::time_point{} : found->second;
    };
    QObject::connect(&form, &TForm1::ObjectRead, [&](std::uint16_t object, std::uint16_t offset) {
        const auto now = BenchClock::now();
        for (const DataObject* data :
             {&objects::kEngineSpeedN1, &objects::kIdleSpeed, &objects::kSupplyVoltage}) {
            if (data->object == object && data->offset == offset) latest[data] = now;
        }
        if (object == objects::kEngineSpeedN1.object && offset == objects::kEngineSpeedN1.offset) {
            ++n1Values;
        }
    });
    const auto after = [&](const DataObject& data, BenchClock::time_point from) {
        return [&data, from, &last] { return last(data) > from; };
    };

    const auto clicked = BenchClock::now();
    Controls(form).Button1->click();
    if (form.isConnected != 1) {
        std::fprintf(stderr, "%s: no connection\n", profile.c_str());
        return false;
    }
    RunUntil(60, after(objects::kEngineSpeedN1, clicked));
    figures.connectMs = Millis(last(objects::kEngineSpeedN1) - clicked);

    TickCounter ticks(sock);
    form.Timer2->installEventFilter(&ticks);
    const int n1Before = n1Values;
    const double cpuBefore = ProcessCpuSeconds();
    const auto start = BenchClock::now();
    RunUntil(seconds);
    const double wall = std::chrono::duration<double>(BenchClock::now() - start).count();
    figures.cpuPercent = 100.0 * (ProcessCpuSeconds() - cpuBefore) / wall;
    figures.ticks = ticks.ticks;
    figures.skipped = ticks.skipped;
    figures.n1PerSecond = (n1Values - n1Before) / wall;
    form.Timer2->removeEventFilter(&ticks);

    auto from = BenchClock::now();
    Controls(form).N8->trigger();
    RunUntil(60, after(objects::kIdleSpeed, from));
    figures.toSettingsMs = Millis(last(objects::kIdleSpeed) - from);
    RunUntil(2);
    from = BenchClock::now();
    Controls(form).N6->trigger();
    RunUntil(60, after(objects::kSupplyVoltage, from));
    figures.toInformationMs = Millis(last(objects::kSupplyVoltage) - from);

    RunUntil(2);
    Controls(form).N7->trigger();
    figures.refreshQueue = sock.QueueDepth();
    from = BenchClock::now();
    Controls(form).Button2->click();
    figures.refreshMs = Millis(BenchClock::now() - from);
    // Again once the Errors view, which polls nothing, has let the queue drain.
    from = BenchClock::now();
    RunUntil(60, [&sock] { return sock.QueueDepth() == 0; });
    figures.drainMs = Millis(BenchClock::now() - from);
    from = BenchClock::now();
    Controls(form).Button2->click();
    figures.drainedRefreshMs = Millis(BenchClock::now() - from);

    const bool stayed = form.isConnected == 1;
    Controls(form).Button1->click();
    figures.conditions = conditions.Now();
    if (!stayed) std::fprintf(stderr, "%s: the session was lost\n", profile.c_str());
    return stayed;
}

}  // namespace
}  // namespace varnok::bench

int main(int argc, char** argv) {
    using namespace varnok::bench;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    double seconds = 10;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::max(1.0, std::atof(argv[++i]));
        } else if (arg == "--adapter" && i + 1 < argc) {
            only = argv[++i];
        } else {
            std::fprintf(stderr, "usage: adapter_bench [--seconds S] [--adapter NAME]\n");
            return 2;
        }
    }
    varnok::VarnokApplication application(argc, argv);
    QTemporaryDir settingsFolder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());

    std::printf(
        "6. The window behind each adapter and unit, Information view at 800 x 600, "
        "%.0f s each\n",
        seconds);
    std::printf("  %-10s %11s %13s %9s %11s %11s %7s\n", "profile", "connect ms", "ticks skipped",
                "n1 /s", "to Settings", "to Inform.", "CPU %");
    std::vector<std::pair<const char*, Figures>> runs;
    for (const varnok::unit::AdapterProfile& profile : varnok::unit::AdapterProfiles()) {
        if (!only.empty() && only != profile.name) continue;
        Figures f;
        if (!RunProfile(profile.name, seconds, f)) return 1;
        std::printf("  %-10s %11.0f %6d of %-4d %9.2f %8.0f ms %8.0f ms %7.2f\n", profile.name,
                    f.connectMs, f.skipped, f.ticks, f.n1PerSecond, f.toSettingsMs,
                    f.toInformationMs, f.cpuPercent);
        std::printf("  %-10s %s\n", "", f.conditions.Text().c_str());
        runs.emplace_back(profile.name, f);
    }
    std::printf(
        "   \"Обновить\" in the Errors view chosen straight after the Information view: the\n"
        "   main thread's wait, the reads queued at the click; the queue drained in the\n"
        "   Errors view, and the wait for \"Обновить\" then\n");
    for (const auto& [name, f] : runs) {
        std::printf("  %-10s %8.0f ms (%2d queued), drained after %6.0f ms, then %6.0f ms\n", name,
                    f.refreshMs, f.refreshQueue, f.drainMs, f.drainedRefreshMs);
    }
    return 0;
}
