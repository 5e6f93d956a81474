// The program as the user runs it: the real main window (TForm1, offscreen,
// the graph still composed and painted into the offscreen surface) on the
// real CSock, worker thread, link thread and serial channel, connected to
// varnok-unit, which runs as a process of its own so that its CPU time is
// not counted here. One run measures, and then prints:
//
//  2. notification latency in the Information view at 800 x 600: from the
//     last byte of an answer reaching the port (seen by the link thread's
//     step observer) to the main thread taking its 1025 event (an event
//     filter installed after the window's, so it runs first), and to the
//     end of its dispatch (the window's ObjectRead signal, after the
//     graph's history has taken the value; the lists and the graph show
//     the values of a polling tick together, 80 ms after the first and
//     at most once a polling tick);
//  4. main thread responsiveness: how late a 1 ms single-shot timer fires,
//     restarted at once, over 30 s of polling in the Information view;
//  5. memory: resident size one minute after the connect and at the end,
//     and the peak; the run keeps polling in the Information view at
//     800 x 600 until --minutes have passed since the connect;
//  3. CPU time of this whole process (every thread, getrusage) per second
//     of wall time: idle before connecting (measured first), then, once the
//     memory figure is in, connected and polling in the Errors view
//     (nothing drawn), in the Information view at 1920 x 1080 and at
//     800 x 600, in turn for a few rounds; the median of the rounds, with
//     the main and link threads' shares beside it.
//
// Options: --minutes M (default 2; 10 for the full memory figure),
// --rounds R (default 3), --cpu-seconds S (default 8 a view and round),
// --latency-reads N (default 3000), --timer-seconds T (default 30),
// --no-echo (the unit echoes nothing, unlike a K-line adapter: shows what
// the echo costs the link thread), --adapter NAME (varnok-unit's adapter and
// unit profile, e.g. ftdi16 or slow-unit), --page-out-seconds P (the
// program's pages paged out every P seconds from the connect on, as a
// machine short of memory does), --record (a recording runs from the
// connect on, "Сервис" → "Запись данных", into a temporary folder; the run
// then also prints the file's size and rows, and what an hour makes).
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/run_until.h"
#include "graph/graph_view.h"
#include "link/csock.h"
#include "shell/application.h"
#include "shell/main_form.h"
#include "shell/object_read_event.h"
#include "tests/support/frame_controls.h"
#include "userfiles/user_folders.h"

namespace varnok::bench {
namespace {

using test::Controls;

struct Options {
    double minutes = 2;
    int rounds = 3;
    double cpuSeconds = 8;
    int latencyReads = 3000;
    double timerSeconds = 30;
    bool echo = true;
    std::string adapter;        // varnok-unit's --adapter profile; empty: its default line
    double pageOutSeconds = 0;  // > 0: the process's pages paged out this often
    bool record = false;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--no-echo") {
            options.echo = false;
            continue;
        }
        if (arg == "--record") {
            options.record = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        if (arg == "--adapter") {
            options.adapter = argv[++i];
            continue;
        }
        const double value = std::atof(argv[++i]);
        if (value <= 0) return false;
        if (arg == "--minutes") {
            options.minutes = value;
        } else if (arg == "--rounds") {
            options.rounds = std::max(1, static_cast<int>(value));
        } else if (arg == "--cpu-seconds") {
            options.cpuSeconds = value;
        } else if (arg == "--latency-reads") {
            options.latencyReads = static_cast<int>(value);
        } else if (arg == "--timer-seconds") {
            options.timerSeconds = value;
        } else if (arg == "--page-out-seconds") {
            options.pageOutSeconds = value;
        } else {
            return false;
        }
    }
    return true;
}

double Millis(BenchClock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Counts the window's read notifications and the paints of the graph and
// the sensor list, and
// measures the notification latency while asked to.
class Probe : public QObject {
public:
    Probe(TForm1& window, LinkWatch& linkWatch)
        : form(window),
          graphSurface(Controls(window).GraphSurface),
          sensorList(Controls(window).ListView5->viewport()),
          watch(linkWatch) {
        // Installed after the window's filter, so it sees each event first;
        // an application filter sees the graph's paints too.
        qApp->installEventFilter(this);
        QObject::connect(&form, &TForm1::ObjectRead, this, [this](std::uint16_t, std::uint16_t) {
            if (measuring && havePending) {
                dispatched.push_back(Millis(BenchClock::now() - pendingArrival));
                havePending = false;
            }
        });
    }
    ~Probe() override { qApp->removeEventFilter(this); }

    void Measure(bool on) {
        watch.Record(on);
        measuring = on;
        havePending = false;
    }

    int reads = 0;
    int paints = 0;
    int listPaints = 0;
    std::vector<double> taken;       // ms, arrival to the event taken
    std::vector<double> dispatched;  // ms, arrival to the dispatch done

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == kObjectReadEvent && watched == &form) {
            const auto now = BenchClock::now();
            ++reads;
            const auto* read = static_cast<const ObjectReadEvent*>(event);
            if (measuring) {
                havePending = watch.TakeAnswer(read->Object(), read->Offset(), pendingArrival);
                if (havePending) taken.push_back(Millis(now - pendingArrival));
            }
        } else if (event->type() == QEvent::Paint && watched == graphSurface) {
            ++paints;
        } else if (event->type() == QEvent::Paint && watched == sensorList) {
            ++listPaints;
        }
        return false;
    }

private:
    TForm1& form;
    // Found once: the filter sees every event of the program.
    const QWidget* graphSurface;
    const QWidget* sensorList;
    LinkWatch& watch;
    bool measuring = false;
    bool havePending = false;
    BenchClock::time_point pendingArrival;
};

struct CpuFigure {
    double processShare = 0;  // CPU seconds per wall second
    // The same from the scheduler's statistics: the main thread, the link
    // thread, and the others (worker thread, Qt's threads).
    double mainShare = 0;
    double linkShare = 0;
    double otherShare = 0;
    double unitShare = 0;
    double readsPerSecond = 0;
    double paintsPerSecond = 0;
    double listPaintsPerSecond = 0;
    // Wake-ups a second of the same threads.
    double mainWakeups = 0;
    double linkWakeups = 0;
    double otherWakeups = 0;
    RunConditions::Figures conditions;
};

CpuFigure MeasureCpu(double seconds, Probe& probe, const UnitProcess& unit, LinkWatch& watch) {
    RunUntil(0.5);  // let a change of view or size settle
    probe.reads = probe.paints = probe.listPaints = 0;
    const pid_t mainThread = getpid();
    const pid_t linkThread = watch.LinkThreadId();
    const double cpu = ProcessCpuSeconds();
    const double all = AllThreadsCpuSeconds();
    const double main = ThreadCpuSeconds(mainThread);
    const double link = linkThread != 0 ? ThreadCpuSeconds(linkThread) : 0;
    const double unitCpu = unit.CpuSeconds();
    const long allWakeups = AllThreadsWakeups();
    const long mainWakeups = ThreadWakeups(mainThread);
    const long linkWakeups = linkThread != 0 ? ThreadWakeups(linkThread) : 0;
    const auto start = BenchClock::now();
    RunUntil(seconds);
    const double wall = std::chrono::duration<double>(BenchClock::now() - start).count();
    CpuFigure f;
    f.processShare = (ProcessCpuSeconds() - cpu) / wall;
    f.mainShare = (ThreadCpuSeconds(mainThread) - main) / wall;
    f.linkShare = linkThread != 0 ? (ThreadCpuSeconds(linkThread) - link) / wall : 0;
    f.otherShare = (AllThreadsCpuSeconds() - all) / wall - f.mainShare - f.linkShare;
    f.unitShare = (unit.CpuSeconds() - unitCpu) / wall;
    f.readsPerSecond = probe.reads / wall;
    f.paintsPerSecond = probe.paints / wall;
    f.listPaintsPerSecond = probe.listPaints / wall;
    f.mainWakeups = static_cast<double>(ThreadWakeups(mainThread) - mainWakeups) / wall;
    f.linkWakeups =
        linkThread != 0 ? static_cast<double>(ThreadWakeups(linkThread) - linkWakeups) / wall : 0;
    f.otherWakeups = static_cast<double>(AllThreadsWakeups() - allWakeups) / wall - f.mainWakeups -
                     f.linkWakeups;
    return f;
}

CpuFigure MedianFigure(std::vector<CpuFigure> rounds) {
    const auto median = [&rounds](double CpuFigure::*field) {
        std::vector<double> values;
        for (const CpuFigure& f : rounds) values.push_back(f.*field);
        return Median(values);
    };
    CpuFigure f;
    for (double CpuFigure::*field :
         {&CpuFigure::processShare, &CpuFigure::mainShare, &CpuFigure::linkShare,
          &CpuFigure::otherShare, &CpuFigure::unitShare, &CpuFigure::readsPerSecond,
          &CpuFigure::paintsPerSecond, &CpuFigure::listPaintsPerSecond, &CpuFigure::mainWakeups,
          &CpuFigure::linkWakeups, &CpuFigure::otherWakeups}) {
        f.*field = median(field);
    }
    return f;
}

void PrintCpu(const std::string& name, const CpuFigure& f, const char* target = "") {
    std::printf("  %-46s %5.2f %% %s\n", name.c_str(), 100 * f.processShare, target);
    if (f.readsPerSecond <= 0) return;
    std::printf(
        "  %-46s   main thread %.2f %%, link thread %.2f %% (%.0f us a read), others %.2f "
        "%%;\n  %-46s   %.0f reads/s, %.0f graph and %.0f sensor list paints/s; varnok-unit %.2f "
        "%%;\n  %-46s   wake-ups/s: main thread %.0f, link thread %.0f, others %.0f\n",
        "", 100 * f.mainShare, 100 * f.linkShare, 1e6 * f.linkShare / f.readsPerSecond,
        100 * f.otherShare, "", f.readsPerSecond, f.paintsPerSecond, f.listPaintsPerSecond,
        100 * f.unitShare, "", f.mainWakeups, f.linkWakeups, f.otherWakeups);
}

void Progress(const char* what) {
    std::fprintf(stderr, "window_bench: %s\n", what);
}

struct Scene {
    const char* view;
    int width = 0;
    int height = 0;
};

// Shows the scene's view at its window size; returns its name with the
// size of the graph area.
std::string Show(TForm1& form, const Scene& scene) {
    if (scene.width == 0) {
        form.N7Click();
        return scene.view;
    }
    form.N6Click();
    form.resize(scene.width, scene.height);
    RunUntil(0.2);
    char name[96];
    std::snprintf(name, sizeof name, "%s, %d x %d (graph %d x %d)", scene.view, scene.width,
                  scene.height, form.graphArea.width, form.graphArea.height);
    return name;
}

int Run(const Options& options) {
    QTemporaryDir settingsFolder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
    QTemporaryDir documents;
    SetDocumentsFolder(documents.path());

    std::vector<std::string> unitOptions;
    if (!options.adapter.empty()) unitOptions = {"--adapter", options.adapter};
    if (!options.echo) unitOptions.push_back("--no-echo");
    UnitProcess unit(unitOptions);
    std::string error;
    if (!unit.Start(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    Link link;
    PosixSerialChannel channel{link};
    SteadyClock clock;
    CSock sock{link, channel, clock};
    LinkWatch watch;
    watch.Attach(channel, link);
    watch.Record(false);

    TForm1 form(sock, clock);
    form.show();
    Probe probe(form, watch);
    Controls(form).ComboBox1->setEditText(QString::fromStdString(unit.PortName()));
    RunUntil(0.5);

    Progress("idle before connecting");
    const CpuFigure idle = MeasureCpu(options.cpuSeconds, probe, unit, watch);

    Controls(form).Button1->click();
    if (form.isConnected != 1) {
        std::fprintf(stderr, "no connection: %s\n", form.StatusText().toStdString().c_str());
        return 1;
    }
    const auto connected = BenchClock::now();
    if (options.record) {
        form.RecordItem->trigger();
        if (!form.ValueRecorder().Recording()) {
            std::fprintf(stderr, "the recording did not start\n");
            return 1;
        }
    }
    std::unique_ptr<PageOut> pageOut;
    if (options.pageOutSeconds > 0) {
        pageOut = std::make_unique<PageOut>(
            std::chrono::milliseconds(static_cast<long long>(options.pageOutSeconds * 1000)));
    }
    long residentAtMinute = 0;
    QTimer::singleShot(60'000, Qt::PreciseTimer, &form,
                       [&residentAtMinute] { residentAtMinute = ResidentKiB(); });
    // The Information view at 800 x 600 until the memory figure is in: its
    // size stays, so that memory the larger window takes later is not
    // counted as growth.
    form.N6Click();
    RunUntil(0.5);

    // 2. Latency, in rounds.
    struct LatencyRound {
        std::vector<double> taken, dispatched;
        RunConditions::Figures conditions;
    };
    std::vector<LatencyRound> latencyRounds;
    RunConditions conditions({unit.Pid()});
    for (int round = 0; round < options.rounds; ++round) {
        Progress("notification latency");
        const int reads = std::max(1, options.latencyReads / options.rounds);
        probe.taken.clear();
        probe.dispatched.clear();
        conditions.Restart();
        probe.Measure(true);
        RunUntil(reads / 40.0 + 30, [&] { return static_cast<int>(probe.taken.size()) >= reads; });
        probe.Measure(false);
        latencyRounds.push_back({probe.taken, probe.dispatched, conditions.Now()});
    }

    // 4. A 1 ms single-shot timer on the main thread, restarted as it fires; in rounds.
    struct TimerRound {
        std::vector<double> late;
        RunConditions::Figures conditions;
    };
    std::vector<TimerRound> timerRounds;
    for (int round = 0; round < options.rounds; ++round) {
        Progress("main thread timer");
        std::vector<double> late;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        BenchClock::time_point due;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            late.push_back(std::max(0.0, Millis(BenchClock::now() - due)));
            due = BenchClock::now() + std::chrono::milliseconds(1);
            timer.start(1);
        });
        conditions.Restart();
        due = BenchClock::now() + std::chrono::milliseconds(1);
        timer.start(1);
        RunUntil(options.timerSeconds / options.rounds);
        timer.stop();
        timerRounds.push_back({std::move(late), conditions.Now()});
    }
    const bool connectedThroughout = form.isConnected == 1;

    // 5. Memory: poll on until the run's minutes are up.
    Progress("polling on for the memory figure");
    const auto end =
        connected + std::chrono::milliseconds(static_cast<long long>(options.minutes * 60'000));
    RunUntil(std::max(0.0, std::chrono::duration<double>(end - BenchClock::now()).count()));
    const double minutes =
        std::chrono::duration<double>(BenchClock::now() - connected).count() / 60;
    const long residentAtEnd = ResidentKiB();
    const long peak = PeakResidentKiB();

    // 3. The views in turn, round after round; the median of the rounds.
    const Scene scenes[] = {{"Errors view (nothing drawn)"},
                            {"Information view", 1920, 1080},
                            {"Information view", 800, 600}};
    std::vector<std::string> names(std::size(scenes));
    std::vector<std::vector<CpuFigure>> rounds(std::size(scenes));
    RunConditions cpuConditions({unit.Pid()});
    for (int round = 0; round < options.rounds; ++round) {
        for (std::size_t i = 0; i < std::size(scenes); ++i) {
            names[i] = Show(form, scenes[i]);
            cpuConditions.Restart();
            Progress(names[i].c_str());
            rounds[i].push_back(MeasureCpu(options.cpuSeconds, probe, unit, watch));
            rounds[i].back().conditions = cpuConditions.Now();
        }
    }
    if (form.isConnected != 1) {
        std::fprintf(stderr, "the session ended during the run\n");
        return 1;
    }
    const bool recorded = form.ValueRecorder().Recording();
    const QString recording = form.ValueRecorder().FilePath();
    const std::int64_t recordedRows = form.ValueRecorder().RowsWritten();
    const double recordedMinutes = form.ValueRecorder().ElapsedMs() / 60000.0;
    form.close();

    std::vector<double> taken, dispatched;
    for (const LatencyRound& r : latencyRounds) {
        taken.insert(taken.end(), r.taken.begin(), r.taken.end());
        dispatched.insert(dispatched.end(), r.dispatched.begin(), r.dispatched.end());
    }
    std::printf(
        "2. Notification latency over %zu reads in %zu rounds, Information view at 800 x 600, ms "
        "(median / 99th percentile / longest):\n",
        taken.size(), latencyRounds.size());
    std::printf(
        "  answer's last byte at the port to the main thread taking its 1025 event  "
        "%.3f / %.3f / %.3f  (target: 99th below 2)\n",
        Median(taken), Percentile(taken, 99), Percentile(taken, 100));
    std::printf(
        "  ... to the end of its dispatch (graph history; lists shown in 80-200 ms) "
        "%.3f / %.3f / %.3f\n",
        Median(dispatched), Percentile(dispatched, 99), Percentile(dispatched, 100));
    for (std::size_t r = 0; r < latencyRounds.size(); ++r) {
        const LatencyRound& round = latencyRounds[r];
        std::printf("    round %zu: %.3f / %.3f / %.3f; %s\n", r + 1, Median(round.taken),
                    Percentile(round.taken, 99), Percentile(round.taken, 100),
                    round.conditions.Text().c_str());
    }

    std::printf(
        "3. Cost of being connected: CPU time of the whole program (every thread, "
        "getrusage) per second of wall time,\n"
        "   median of %d rounds of %.0f s; varnok-unit runs as a process of its own and "
        "is not counted:\n",
        options.rounds, options.cpuSeconds);
    PrintCpu("idle before connecting", idle);
    for (std::size_t i = 0; i < std::size(scenes); ++i) {
        PrintCpu(names[i], MedianFigure(rounds[i]),
                 i + 1 == std::size(scenes) ? "(target: below 3 %)" : "");
        for (std::size_t r = 0; r < rounds[i].size(); ++r) {
            std::printf("    round %zu: %.2f %%; %s\n", r + 1, 100 * rounds[i][r].processShare,
                        rounds[i][r].conditions.Text().c_str());
        }
    }

    std::vector<double> late;
    for (const TimerRound& r : timerRounds) late.insert(late.end(), r.late.begin(), r.late.end());
    std::printf(
        "4. Main thread: a 1 ms single-shot timer over %.0f s of polling in the "
        "Information view, %zu firings in %zu rounds:\n"
        "  late by %.2f ms at the 99th percentile, %.2f ms at most  (target: never more "
        "than 16)%s\n",
        options.timerSeconds, late.size(), timerRounds.size(), Percentile(late, 99),
        Percentile(late, 100), connectedThroughout ? "" : "; the session ended!");
    for (std::size_t r = 0; r < timerRounds.size(); ++r) {
        const TimerRound& round = timerRounds[r];
        std::printf("    round %zu: %.2f / %.2f ms; %s\n", r + 1, Percentile(round.late, 99),
                    Percentile(round.late, 100), round.conditions.Text().c_str());
    }

    std::printf(
        "5. Memory over %.1f minutes of polling in the Information view at 800 x 600: resident "
        "%.1f MiB at minute 1,\n"
        "  %.1f MiB at the end, growth %+ld KiB (target: none); peak %.1f MiB\n",
        minutes, residentAtMinute / 1024.0, residentAtEnd / 1024.0,
        residentAtMinute > 0 ? residentAtEnd - residentAtMinute : 0, peak / 1024.0);
    if (options.record) {
        const double bytes = static_cast<double>(QFileInfo(recording).size());
        std::printf(
            "6. Recording: %s; %lld rows in %.1f minutes (every view in turn), %.0f KiB: "
            "%.1f KiB a minute, %.1f MiB an hour\n",
            recorded ? "ran throughout" : "ENDED EARLY", static_cast<long long>(recordedRows),
            recordedMinutes, bytes / 1024, bytes / 1024 / recordedMinutes,
            bytes / 1024 / 1024 / recordedMinutes * 60);
    }
    return 0;
}

}  // namespace
}  // namespace varnok::bench

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    varnok::bench::Options options;
    if (!varnok::bench::ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: window_bench [--minutes M] [--rounds R] [--cpu-seconds S] "
                     "[--latency-reads N] [--timer-seconds T] [--no-echo] [--adapter NAME] "
                     "[--page-out-seconds P] [--record]\n");
        return 2;
    }
    varnok::bench::QuietOffscreenQt();
    varnok::VarnokApplication application(argc, argv);
    return varnok::bench::Run(options);
}
