// What recording costs the program, measured on the recorder alone: the
// window's share while connected moves by more than a point from minute to
// minute on a shared machine, far more than the recorder adds, so the
// recorder is fed here as the Information view feeds it (a polling tick
// every 200 ms, 16 values a tick, 80 a second) on a clock the benchmark
// moves, and the process's CPU time (getrusage: the formatting, the write
// a tick, the flush to the disk and the file's check once a second, all of
// them real) is divided by the seconds recorded. Prints each round, the
// median and the spread, and the file's size an hour.
//
//   recording_bench [--seconds S] [--rounds R] [--folder DIR]
//
// S seconds of recording a round (default 600), R rounds (default 3), in a
// temporary folder, or in DIR (a folder on the disk the recordings go to).
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "livedata/data_objects.h"
#include "livedata/list_rows.h"
#include "recording/recorder.h"

namespace varnok::bench {
namespace {

using namespace objects;

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Round {
    double cpuUsPerSecond = 0;  // CPU time per second recorded
    double wallSeconds = 0;
    std::int64_t rows = 0;
    qint64 bytes = 0;
};

// The 16 reads of an Information view tick: the sensor list, the engine
// list, the graph's own two and the switches and outputs.
std::vector<const DataObject*> TickReads() {
    std::vector<const DataObject*> reads(kSensorRows.begin(), kSensorRows.end());
    reads.insert(reads.end(), kEngineRows.begin(), kEngineRows.end());
    for (const DataObject* object : {&kRackSetpoint, &kEngineRunning, &kSwitches, &kOutputs}) {
        reads.push_back(object);
    }
    return reads;
}

bool RunRound(const QString& folder, int seconds, Round& round) {
    std::uint32_t nowMs = 0;
    Recorder recorder([&nowMs] { return nowMs; });
    RecordingHeader header;
    header.program = "recording_bench";
    header.identification = "RK-24 ESU SN004217 276 2005-03-14";
    header.firmwareVersion = 276;
    header.port = "pts/0";
    QString error;
    if (!recorder.Start(folder, header, &error)) {
        std::fprintf(stderr, "the recording did not start: %s\n", error.toUtf8().constData());
        return false;
    }
    const std::vector<const DataObject*> reads = TickReads();
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    const int ticks = seconds * 5;
    for (int tick = 0; tick < ticks; ++tick) {
        nowMs = static_cast<std::uint32_t>(tick * 200);
        recorder.Tick();
        for (std::size_t i = 0; i < reads.size(); ++i) {
            nowMs = static_cast<std::uint32_t>(tick * 200 + 4 * static_cast<int>(i));
            // Values that move, as a running engine's do.
            const auto raw =
                static_cast<std::uint32_t>((tick * 7 + static_cast<int>(i) * 131) % 3000);
            recorder.Value(reads[i]->object, reads[i]->offset, raw);
        }
        if (!recorder.Recording()) {
            std::fprintf(stderr, "the recording ended by itself\n");
            return false;
        }
    }
    const QString path = recorder.FilePath();
    recorder.Stop();
    round.cpuUsPerSecond = (CpuSeconds() - cpuStart) * 1e6 / seconds;
    round.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    round.rows = recorder.RowsWritten();
    round.bytes = QFileInfo(path).size();
    QFile::remove(path);
    return true;
}

int Run(int seconds, int rounds, const QString& folderOption) {
    QTemporaryDir temporary;
    const QString folder = folderOption.isEmpty() ? temporary.path() : folderOption;
    std::printf(
        "Recording the Information view's values (16 a tick, 5 ticks a second) for %d s, "
        "%d rounds, into %s:\n",
        seconds, rounds, QDir::toNativeSeparators(folder).toUtf8().constData());
    std::vector<Round> done;
    for (int i = 0; i < rounds; ++i) {
        Round round;
        if (!RunRound(folder, seconds, round)) return 1;
        std::printf(
            "  round %d: %.1f us of CPU a second recorded (%.4f %% of a processor), "
            "%lld rows, %.0f KiB, %.1f s\n",
            i + 1, round.cpuUsPerSecond, round.cpuUsPerSecond / 1e4,
            static_cast<long long>(round.rows), round.bytes / 1024.0, round.wallSeconds);
        done.push_back(round);
    }
    std::vector<double> cpu;
    for (const Round& round : done) cpu.push_back(round.cpuUsPerSecond);
    std::sort(cpu.begin(), cpu.end());
    const double median = cpu[cpu.size() / 2];
    const double perHour = static_cast<double>(done.front().bytes) / seconds * 3600;
    std::printf(
        "Recording costs %.1f us of CPU a second recorded, %.3f %% of a processor "
        "(median; %.1f to %.1f us); the file grows %.1f MiB an hour\n",
        median, median / 1e4, cpu.front(), cpu.back(), perHour / 1024 / 1024);
    return 0;
}

}  // namespace
}  // namespace varnok::bench

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    int seconds = 600;
    int rounds = 3;
    QString folder;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--seconds") {
            seconds = std::max(1, std::atoi(argv[i + 1]));
        } else if (name == "--rounds") {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        } else if (name == "--folder") {
            folder = QString::fromLocal8Bit(argv[i + 1]);
        } else {
            std::fprintf(stderr,
                         "usage: recording_bench [--seconds S] [--rounds R] [--folder DIR]\n");
            return 2;
        }
    }
    if (argc % 2 == 0) {
        std::fprintf(stderr, "usage: recording_bench [--seconds S] [--rounds R] [--folder DIR]\n");
        return 2;
    }
    return varnok::bench::Run(seconds, rounds, folder);
}
