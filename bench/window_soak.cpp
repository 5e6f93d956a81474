// A long run of the program as a technician leaves it running: the real main
// window (offscreen) on the real link object, worker thread, link thread and
// serial channel, connected to varnok-unit, which runs as a process of its
// own so that its memory and descriptors are not counted here.
//
// The run goes in cycles of --cycle-seconds (default 30). In each cycle the
// window is connected and moves to the next view every --switch-seconds
// (default 3): Information, Errors (with "Обновить"), Settings. On every
// visit of the Settings view the warm idle speed entered on the visit before
// must show: the field shows what the unit holds, read back after the write
// and read again at every connect, and a disconnect and connect often lie
// between two visits. Then a new value is typed in and entered. A cycle
// ends with "Отключить", or, every --silence-every-th cycle (default 5),
// with the unit falling silent, so that the watchdog ends the session; the
// unit then talks again and the next cycle connects anew.
//
// With --record 1 a recording ("Сервис" → "Запись данных") runs through
// every session, into a temporary folder; the summary gives the recordings,
// their rows and their size.
//
// Every --sample-seconds (default 60) a row: resident memory, threads, open
// descriptors, the link's queue depth, reconnects and settings so far. At
// the end: the growth of memory after the first sample, the threads and
// descriptors after the last disconnect against those before the first
// connect, and every setting that did not read back. The exit status is 1
// when a setting was lost, a connect failed, a thread or descriptor was left
// behind or a message box came up; it asserts nothing else.
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/run_until.h"
#include "link/csock.h"
#include "settings/message_box.h"
#include "shell/application.h"
#include "shell/main_form.h"
#include "tests/support/frame_controls.h"
#include "userfiles/user_folders.h"

namespace varnok::bench {
namespace {

using test::Controls;

struct Options {
    double minutes = 60;
    double cycleSeconds = 30;
    double switchSeconds = 3;
    int silenceEvery = 5;
    double sampleSeconds = 60;
    bool record = false;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc) return false;
        const std::string arg = argv[i];
        const double value = std::atof(argv[i + 1]);
        if (value <= 0) return false;
        if (arg == "--minutes") {
            options.minutes = value;
        } else if (arg == "--cycle-seconds") {
            options.cycleSeconds = value;
        } else if (arg == "--switch-seconds") {
            options.switchSeconds = value;
        } else if (arg == "--silence-every") {
            options.silenceEvery = static_cast<int>(value);
        } else if (arg == "--sample-seconds") {
            options.sampleSeconds = value;
        } else if (arg == "--record") {
            options.record = value != 0;
        } else {
            return false;
        }
    }
    return options.silenceEvery >= 1;
}

// Entries of /proc/self/task and /proc/self/fd.
int CountEntries(const char* folder) {
    return static_cast<int>(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}
int Threads() {
    return CountEntries("/proc/self/task");
}
int Descriptors() {
    return CountEntries("/proc/self/fd");
}

struct Tally {
    int connects = 0;
    int failedConnects = 0;
    int userDisconnects = 0;
    int watchdogDisconnects = 0;
    int settingsWritten = 0;
    int settingsReadBack = 0;
    std::vector<std::string> lostSettings;
    int messageBoxes = 0;
    int recordings = 0;
    int recordingsNotStarted = 0;
};

class Soak {
public:
    Soak(const Options& runOptions, TForm1& window, CSock& link, UnitProcess& unitProcess)
        : options(runOptions), form(window), sock(link), unit(unitProcess) {}

    int Run() {
        start = BenchClock::now();
        threadsBefore = Threads();
        descriptorsBefore = Descriptors();
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [this] { Sample(); });
        sampler.start(static_cast<int>(options.sampleSeconds * 1000));
        std::printf("%8s %10s %8s %12s %6s %10s %9s %9s %9s %6s\n", "minute", "resident", "threads",
                    "descriptors", "queue", "reconnects", "watchdog", "written", "read back",
                    "lost");
        Sample();

        for (int cycle = 1; Elapsed() < options.minutes * 60; ++cycle) {
            if (!Connect()) continue;
            const auto cycleEnd = BenchClock::now() + Seconds(options.cycleSeconds);
            while (BenchClock::now() < cycleEnd && form.isConnected == 1) {
                NextView();
                RunUntil(options.switchSeconds, [this] { return form.isConnected != 1; });
            }
            if (form.isConnected != 1) {
                std::fprintf(stderr, "window_soak: the session ended by itself in cycle %d: %s\n",
                             cycle, form.StatusText().toStdString().c_str());
            } else if (cycle % options.silenceEvery == 0) {
                LetTheWatchdogDisconnect();
            } else {
                Controls(form).Button1->click();
                ++tally.userDisconnects;
            }
            RunUntil(0.5);  // the threads of the session end
            threadsAfter = Threads();
            descriptorsAfter = Descriptors();
        }
        sampler.stop();
        Sample();
        return Summary();
    }

    void CountMessageBox() { ++tally.messageBoxes; }

private:
    static BenchClock::duration Seconds(double s) {
        return std::chrono::duration_cast<BenchClock::duration>(std::chrono::duration<double>(s));
    }
    double Elapsed() const {
        return std::chrono::duration<double>(BenchClock::now() - start).count();
    }

    bool Connect() {
        Controls(form).Button1->click();
        if (form.isConnected == 1) {
            ++tally.connects;
            if (options.record) {
                form.RecordItem->trigger();
                ++(form.ValueRecorder().Recording() ? tally.recordings
                                                    : tally.recordingsNotStarted);
            }
            return true;
        }
        ++tally.failedConnects;
        std::fprintf(stderr, "window_soak: connect failed: %s\n",
                     form.StatusText().toStdString().c_str());
        RunUntil(1);
        return false;
    }

    void LetTheWatchdogDisconnect() {
        unit.Command("silent");
        const bool dropped = [&] {
            RunUntil(5, [this] { return form.isConnected != 1; });
            return form.isConnected != 1;
        }();
        unit.Command("talk");
        if (dropped) {
            ++tally.watchdogDisconnects;
        } else {
            std::fprintf(stderr, "window_soak: the watchdog kept a silent unit's session\n");
            Controls(form).Button1->click();
        }
    }

    void NextView() {
        switch (view++ % 3) {
            case 0:
                form.N6Click();
                break;
            case 1:
                form.N7Click();
                Controls(form).Button2->click();  // "Обновить"
                break;
            default:
                form.N8Click();
                VisitSettings();
                break;
        }
    }

    // The value entered on the last visit must show; then a new one is
    // entered.
    void VisitSettings() {
        QLineEdit* edit = Controls(form).Edit4;
        if (written != 0) {
            const QString expected = QString::number(written);
            RunUntil(3, [&] { return edit->isEnabled() && edit->text() == expected; });
            if (form.isConnected != 1) return;
            if (edit->isEnabled() && edit->text() == expected) {
                ++tally.settingsReadBack;
            } else {
                tally.lostSettings.push_back("wrote " + expected.toStdString() + ", read " +
                                             edit->text().toStdString());
            }
        } else {
            RunUntil(3, [&] { return edit->isEnabled(); });
        }
        if (!edit->isEnabled()) return;
        // 600 to 670 rpm, never the value the field shows now.
        written = 600 + (tally.settingsWritten * 7 + 3) % 71;
        if (edit->text() == QString::number(written)) written = written == 670 ? 600 : written + 1;
        edit->setFocus(Qt::MouseFocusReason);
        edit->selectAll();
        QTest::keyClicks(edit, QString::number(written));
        QTest::keyClick(edit, Qt::Key_Return);
        ++tally.settingsWritten;
    }

    void Sample() {
        const long resident = ResidentKiB();
        if (samples == 1) residentFirst = resident;
        if (samples >= 1) residentMax = std::max(residentMax, resident);
        ++samples;
        std::printf("%8.1f %7ld KiB %8d %12d %6d %10d %9d %9d %9d %6zu\n", Elapsed() / 60, resident,
                    Threads(), Descriptors(), sock.QueueDepth(), tally.connects,
                    tally.watchdogDisconnects, tally.settingsWritten, tally.settingsReadBack,
                    tally.lostSettings.size());
    }

    int Summary() {
        std::printf(
            "\n%.1f minutes: %d connects (%d failed), %d disconnects by the button, %d by the "
            "watchdog\n",
            Elapsed() / 60, tally.connects, tally.failedConnects, tally.userDisconnects,
            tally.watchdogDisconnects);
        std::printf(
            "resident memory after the first minute's sample: %ld KiB, highest later "
            "%ld KiB (growth %ld KiB)\n",
            residentFirst, residentMax, std::max(0L, residentMax - residentFirst));
        std::printf(
            "disconnected: threads %d before the first connect, %d after the last "
            "disconnect; descriptors %d and %d\n",
            threadsBefore, threadsAfter, descriptorsBefore, descriptorsAfter);
        std::printf("settings: %d written, %d read back, %zu lost\n", tally.settingsWritten,
                    tally.settingsReadBack, tally.lostSettings.size());
        for (const std::string& lost : tally.lostSettings)
            std::printf("  lost: %s\n", lost.c_str());
        std::printf("message boxes: %d\n", tally.messageBoxes);
        if (options.record) {
            qint64 bytes = 0;
            const QFileInfoList files =
                QDir(DocumentsFolder()).entryInfoList({"*.csv"}, QDir::Files);
            for (const QFileInfo& file : files) bytes += file.size();
            std::printf("recordings: %d made (%d did not start), %lld files, %.1f MiB in all\n",
                        tally.recordings, tally.recordingsNotStarted,
                        static_cast<long long>(files.size()), bytes / 1048576.0);
        }
        const bool sound = tally.lostSettings.empty() && tally.failedConnects == 0 &&
                           tally.recordingsNotStarted == 0 && tally.messageBoxes == 0 &&
                           threadsAfter <= threadsBefore && descriptorsAfter <= descriptorsBefore;
        std::printf("%s\n", sound ? "sound" : "NOT SOUND");
        return sound ? 0 : 1;
    }

    const Options& options;
    TForm1& form;
    CSock& sock;
    UnitProcess& unit;
    BenchClock::time_point start;
    Tally tally;
    int view = 0;
    int written = 0;  // the warm idle speed entered last, 0 before the first
    int samples = 0;
    long residentFirst = 0;
    long residentMax = 0;
    int threadsBefore = 0;
    int threadsAfter = 0;
    int descriptorsBefore = 0;
    int descriptorsAfter = 0;
};

int Run(const Options& options) {
    QTemporaryDir settingsFolder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
    QTemporaryDir documents;
    SetDocumentsFolder(documents.path());

    UnitProcess unit;
    std::string error;
    if (!unit.Start(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    Link link;
    PosixSerialChannel channel{link};
    SteadyClock clock;
    CSock sock{link, channel, clock};

    TForm1 form(sock, clock);
    form.show();
    Controls(form).ComboBox1->setEditText(QString::fromStdString(unit.PortName()));
    RunUntil(0.5);

    Soak soak(options, form, sock, unit);
    MessageBoxAnswer answer([&soak](const MessageBoxRequest& request) {
        std::fprintf(stderr, "window_soak: message box: %s\n", request.text.toStdString().c_str());
        soak.CountMessageBox();
        return QMessageBox::Ok;
    });
    const int status = soak.Run();
    form.close();
    return status;
}

}  // namespace
}  // namespace varnok::bench

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    varnok::bench::Options options;
    if (!varnok::bench::ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: window_soak [--minutes M] [--cycle-seconds S] [--switch-seconds S] "
                     "[--silence-every N] [--sample-seconds S] [--record 1]\n");
        return 2;
    }
    varnok::bench::QuietOffscreenQt();
    varnok::VarnokApplication application(argc, argv);
    return varnok::bench::Run(options);
}
