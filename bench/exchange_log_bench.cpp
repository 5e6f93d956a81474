// What the exchange log costs: the link's observer per event (the wall
// clock read, the log's lock, the copy into its memory, the oldest records
// dropped once it is full), the memory ten minutes at the line's full rate
// take, and what saving them takes (the copy made under the log's lock,
// while the link waits, and the text).
//
// The line is fed as a 1.4 session at 57,600 baud keeps it busy: reads of
// two-byte data objects back to back, each a request of 11 bytes, its echo
// and an answer of 11, about 260 reads a second. Prints each round, the
// median and the spread.
//
//   exchange_log_bench [--rounds R] [--events N]
//
// R rounds (default 5) of N events each (default 2,000,000) for the cost
// per event.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "exchangelog/exchange_log.h"
#include "exchangelog/exchange_text.h"

namespace varnok::bench {
namespace {

using Steady = std::chrono::steady_clock;

// 57,600 baud, ten bits a byte: 22 bytes a read, 261 reads a second.
constexpr int kReadsPerSecond = 261;

struct Line {
    std::array<std::uint8_t, 11> request{0x87, 0x10, 0xF0, 0xA0, 0x67, 0x00,
                                         0x0E, 0x00, 0x02, 0x00, 0};
    std::array<std::uint8_t, 11> answer{0x87, 0xF0, 0x10, 0xE0, 0x67, 0x00,
                                        0x0E, 0x00, 0xB4, 0x04, 0};

    // The i-th event of the stream: request, echo, answer, in turn, the
    // object and value moving so that no two reads are alike.
    LineEvent Event(std::uint64_t i) {
        const auto read = static_cast<std::uint8_t>(i / 3);
        switch (i % 3) {
            case 0:
                request[4] = read;
                request[10] = Sum(request.data(), 10);
                return {LineEventKind::Sent, 57600, request.data(), 11};
            case 1:
                return {LineEventKind::Echo, 57600, request.data(), 11};
            default:
                answer[4] = read;
                answer[8] = static_cast<std::uint8_t>(i);
                answer[10] = Sum(answer.data(), 10);
                return {LineEventKind::Received, 57600, answer.data(), 11};
        }
    }

    static std::uint8_t Sum(const std::uint8_t* bytes, int count) {
        unsigned sum = 0;
        for (int i = 0; i < count; ++i) sum += bytes[i];
        return static_cast<std::uint8_t>(sum);
    }
};

// A wall clock moved by the benchmark, as the line's events would move it.
class LineClock : public WallClock {
public:
    std::int64_t NowMs() override { return now; }
    std::int64_t now = 1797255910123;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// "median (least to most)"
std::string Spread(const std::vector<double>& values) {
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%.1f (%.1f to %.1f)", Median(values),
                  *std::min_element(values.begin(), values.end()),
                  *std::max_element(values.begin(), values.end()));
    return text.data();
}

double Ms(Steady::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

void Run(int rounds, std::uint64_t events) {
    std::printf(
        "the observer, %llu events a round through the link's callback, the system's "
        "wall clock:\n",
        static_cast<unsigned long long>(events));
    std::vector<double> perEvent;
    for (int r = 0; r < rounds; ++r) {
        SystemWallClock clock;
        ExchangeLog log(clock);
        const LineObserver observer = log.Observer();
        Line line;
        const auto start = Steady::now();
        for (std::uint64_t i = 0; i < events; ++i) observer(line.Event(i));
        const double ns = std::chrono::duration<double, std::nano>(Steady::now() - start).count() /
                          static_cast<double>(events);
        perEvent.push_back(ns);
        std::printf("  round %d: %.1f ns an event (the log holding %.1f MiB)\n", r + 1, ns,
                    static_cast<double>(log.UsedBytes()) / 1024 / 1024);
    }
    std::printf(
        "  ns an event (median, least to most): %s; at 783 events a second %.4f %% of "
        "a processor\n",
        Spread(perEvent).c_str(), Median(perEvent) * 783 / 1e9 * 100);

    // Ten minutes and a second at the full rate, times from the line.
    LineClock clock;
    ExchangeLog log(clock);
    Line line;
    const std::uint64_t tenMinutes = 601ull * kReadsPerSecond * 3;
    for (std::uint64_t i = 0; i < tenMinutes; ++i) {
        clock.now = 1797255910123 + static_cast<std::int64_t>(i * 1000 / (kReadsPerSecond * 3));
        log.Note(line.Event(i));
    }
    // The part of a save that holds the log's lock, and so may keep the
    // link waiting: the copy of its memory.
    std::vector<double> lockedMs;
    std::vector<double> readMs;
    std::vector<double> textMs;
    std::size_t textBytes = 0;
    ExchangeRecords records;
    for (int r = 0; r < rounds; ++r) {
        const auto start = Steady::now();
        const ExchangeStore::Raw raw = log.Copy();
        const auto copied = Steady::now();
        records = ExchangeStore::ReadRecords(raw);
        const auto read = Steady::now();
        const std::string text = ExchangeLogText(records, {"Varnok", "/dev/ttyUSB0"},
                                                 [](std::int64_t ms) { return ms; });
        const auto written = Steady::now();
        lockedMs.push_back(Ms(copied - start));
        readMs.push_back(Ms(read - copied));
        textMs.push_back(Ms(written - read));
        textBytes = text.size();
    }
    const std::int64_t span = records.entries.back().timeMs - records.entries.front().timeMs;
    std::printf(
        "ten minutes at %d reads a second: %zu events over %.3f s kept in %.2f MiB of "
        "the %.0f MiB cap (%.1f bytes an event)\n",
        kReadsPerSecond, records.entries.size(), static_cast<double>(span) / 1000,
        static_cast<double>(log.UsedBytes()) / 1024 / 1024,
        static_cast<double>(kExchangeLogCapacity) / 1024 / 1024,
        static_cast<double>(log.UsedBytes()) / static_cast<double>(records.entries.size()));
    std::printf(
        "saving them, ms (median, least to most): the copy under the log's lock %s, "
        "read out %s, the text %s, %.1f MiB of it\n",
        Spread(lockedMs).c_str(), Spread(readMs).c_str(), Spread(textMs).c_str(),
        static_cast<double>(textBytes) / 1024 / 1024);
}

}  // namespace
}  // namespace varnok::bench

int main(int argc, char** argv) {
    int rounds = 5;
    std::uint64_t events = 2'000'000;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--rounds") {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        } else if (name == "--events") {
            events = std::max(1ull, std::strtoull(argv[i + 1], nullptr, 10));
        } else {
            std::fprintf(stderr, "usage: exchange_log_bench [--rounds R] [--events N]\n");
            return 2;
        }
    }
    varnok::bench::Run(rounds, events);
    return 0;
}
