/*
 * Linux helpers for the benchmarks. UnitProcess starts the unit program with its stdin and stdout
 * on pipes, takes the port name from its first output line, and later ends it by sending "quit"
 * and then escalating signals. LinkWatch hooks the serial channel's step observer and timestamps
 * each request start and each finished answer frame on the thread that drives the channel. Its
 * lock lets other threads read or consume these records. The free functions and RunConditions read
 * /proc and getrusage for CPU time, wakeups, memory and the machine's load between a start
 * snapshot and Now(). PageOut keeps asking the kernel to page out this process's mappings, and
 * Percentile ranks samples.
 */
#include "bench/bench_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace varnok::bench {

namespace {

struct ProcessStat {
    double cpuSeconds = 0;  // user and system
    long majorFaults = 0;
};

// From /proc/<process>/stat ("self" or a pid); zeros when it is gone.
ProcessStat ReadProcessStat(const std::string& process) {
    std::ifstream stat("/proc/" + process + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command name, which ends with the last ')': state is
    // field 3, majflt 12, utime 14 and stime 15.
    ProcessStat result;
    // The command name may hold spaces or parentheses, so fields are counted after the last ')';
    // close + 2 skips ") " and lands on the state field.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 > text.size()) {
        return result;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    // The loop counts from field 3, so the 10th token read is field 12, majflt, and the 12th and
    // 13th tokens are utime and stime.
    for (int i = 3; i <= 15 && (fields >> field); ++i) {
        if (i == 12) result.majorFaults = std::strtol(field.c_str(), nullptr, 10);
        if (i >= 14) ticks += std::strtod(field.c_str(), nullptr);
    }
    // utime and stime are in clock ticks: 250 ticks at 100 ticks a second give 2.5 s.
    result.cpuSeconds = ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
    return result;
}

// Waits up to `timeout` for the child to end; true when it has been reaped.
bool Reap(pid_t pid, std::chrono::milliseconds timeout) {
    const auto end = BenchClock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        // Any error other than EINTR also ends the wait as reaped, so a child that is already gone
        // does not hold Stop for the full timeout.
        if (done == pid || (done < 0 && errno != EINTR)) {
            return true;
        }
        if (BenchClock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The number after `field` in a status file of /proc; 0 when it is missing.
long StatusNumber(const std::string& path, const char* field) {
    std::ifstream status(path);
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        // A prefix match: the field passed includes its colon, and strtol skips the whitespace
        // that follows it.
        if (line.compare(0, length, field) == 0) {
            return std::strtol(line.c_str() + length, nullptr, 10);
        }
    }
    return 0;
}

long StatusKiB(const char* field) {
    return StatusNumber("/proc/self/status", field);
}

std::vector<pid_t> ThreadIds() {
    std::vector<pid_t> ids;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        // Each entry under /proc/self/task is named by a thread id.
        ids.push_back(std::stoi(task.path().filename().string()));
    }
    return ids;
}

}  // namespace

UnitProcess::UnitProcess(std::vector<std::string> unitOptions) : options(std::move(unitOptions)) {}

UnitProcess::~UnitProcess() {
    Stop();
}

bool UnitProcess::Start(std::string& error) {
    int toUnit[2] = {-1, -1};
    int fromUnit[2] = {-1, -1};
    // Close-on-exec keeps the parent's pipe ends out of the child. The dup2 actions give the child
    // stdin and stdout copies that do not carry that flag.
    if (pipe2(toUnit, O_CLOEXEC) != 0 || pipe2(fromUnit, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toUnit[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromUnit[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    // argv[0] is also the path posix_spawn runs, with no PATH search.
    std::vector<std::string> args{VARNOK_UNIT_PROGRAM};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes the child's ends at once, so a read from fromUnit returns 0 once the child
    // has exited, which ends the loop below.
    close(toUnit[0]);
    close(fromUnit[1]);
    if (spawned != 0) {
        pid = -1;
        close(toUnit[1]);
        close(fromUnit[0]);
        error = std::string("cannot start " VARNOK_UNIT_PROGRAM ": ") + std::strerror(spawned);
        return false;
    }
    // The write end is kept for Command and for Stop's "quit".
    commands = toUnit[1];

    // The first line of its output is the port name.
    std::string line;
    const auto end = BenchClock::now() + std::chrono::seconds(5);
    // Waits at most 5 s in 100 ms polls. Any bytes after the first newline are dropped.
    while (line.find('\n') == std::string::npos && BenchClock::now() < end) {
        pollfd fd{fromUnit[0], POLLIN, 0};
        if (poll(&fd, 1, 100) <= 0) continue;
        char chunk[128];
        const ssize_t n = read(fromUnit[0], chunk, sizeof chunk);
        if (n <= 0) break;
        line.append(chunk, static_cast<std::size_t>(n));
    }
    close(fromUnit[0]);
    const std::size_t newline = line.find('\n');
    if (newline == std::string::npos) {
        error = "varnok-unit printed no port name";
        Stop();
        return false;
    }
    portName = line.substr(0, newline);
    return true;
}

void UnitProcess::Stop() {
    // pid <= 0 means never started, failed or already stopped, so the destructor after a failed
    // Start does nothing.
    if (pid <= 0) {
        return;
    }
    if (commands >= 0) {
        const char quit[] = "quit\n";
        (void)!write(commands, quit, sizeof quit - 1);
        close(commands);
        commands = -1;
    }
    // Each stage waits up to 2 s: first for the child to quit on its own, then after SIGTERM, and
    // last after SIGKILL.
    if (!Reap(pid, std::chrono::seconds(2))) {
        kill(pid, SIGTERM);
        if (!Reap(pid, std::chrono::seconds(2))) {
            kill(pid, SIGKILL);
            Reap(pid, std::chrono::seconds(2));
        }
    }
    pid = -1;
}

bool UnitProcess::Command(const std::string& line) {
    if (pid <= 0 || commands < 0) {
        return false;
    }
    const std::string text = line + '\n';
    // A short or failed write counts as failure.
    return write(commands, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

double UnitProcess::CpuSeconds() const {
    // Reads the child's /proc stat; 0 once Stop has cleared pid.
    return pid > 0 ? ReadProcessStat(std::to_string(pid)).cpuSeconds : 0;
}

void LinkWatch::Attach(PosixSerialChannel& channel, Link& link) {
    // The observer runs on whichever thread drives the channel, and keeps `link` by reference, so
    // both must outlive the channel's stepping.
    channel.SetStepObserver([this, &link](PosixSerialChannel::Step step) { OnStep(step, link); });
}

void LinkWatch::Record(bool on) {
    recording.store(on);
    Clear();
}

void LinkWatch::OnStep(PosixSerialChannel::Step step, const Link& link) {
    // The first step records the id of the thread that drives the channel.
    if (linkThread.load(std::memory_order_relaxed) == 0) {
        linkThread.store(gettid());
    }
    if (!recording.load(std::memory_order_relaxed)) {
        return;
    }
    if (step == PosixSerialChannel::Step::Receive) {
        // The byte about to be stored completes the frame when the bytes so
        // far are all of it but the checksum; at four bytes the header,
        // length byte included, is in.
        const LinkBuffer& rx = link.ReceiveBuffer();
        // Only a frame whose target byte is 0xF0 counts, and only on the step whose byte completes
        // it. For a 10-byte frame that is the step taken when 9 bytes are held.
        if (rx.state != 0 || rx.count < 4 || rx.count + 1 != FrameLength(rx.frame) ||
            FrameTarget(rx.frame) != 0xF0) {
            return;
        }
        AnswerEnd end{BenchClock::now()};
        const auto data = static_cast<std::size_t>(FrameData(rx.frame));
        // In a service 0xE0 answer, data bytes 1–2 hold the object and bytes 3–4 the offset, each
        // low byte first: 0x34, 0x12 give 0x1234.
        if (FrameService(rx.frame) == 0xE0 && FrameDataLength(rx.frame) >= 5) {
            end.read = true;
            end.object = static_cast<std::uint16_t>(rx.frame[data + 1] | rx.frame[data + 2] << 8);
            end.offset = static_cast<std::uint16_t>(rx.frame[data + 3] | rx.frame[data + 4] << 8);
        }
        std::lock_guard guard(lock);
        answers.push_back(end);
    } else if (step == PosixSerialChannel::Step::Transmit) {
        const LinkBuffer& tx = link.TransmitBuffer();
        // A transmit step that finds the transmit buffer empty and in state 0 is taken as the
        // start of a new request.
        if (tx.state == 0 && tx.count == 0) {
            const auto now = BenchClock::now();
            std::lock_guard guard(lock);
            requestStarts.push_back(now);
        }
    }
}

void LinkWatch::Clear() {
    std::lock_guard guard(lock);
    answers.clear();
    requestStarts.clear();
}

std::vector<LinkWatch::AnswerEnd> LinkWatch::Answers() {
    std::lock_guard guard(lock);
    return {answers.begin(), answers.end()};
}

std::vector<BenchClock::time_point> LinkWatch::RequestStarts() {
    std::lock_guard guard(lock);
    return requestStarts;
}

bool LinkWatch::TakeAnswer(std::uint16_t object, std::uint16_t offset, BenchClock::time_point& at) {
    std::lock_guard guard(lock);
    // Answers are consumed from the front up to and including the first read answer for this
    // object and offset. Non-matching ones are dropped, so a later call sees only later answers.
    while (!answers.empty()) {
        const AnswerEnd front = answers.front();
        answers.pop_front();
        if (front.read && front.object == object && front.offset == offset) {
            at = front.at;
            return true;
        }
    }
    return false;
}

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double ThreadCpuSeconds(pid_t thread) {
    // The first schedstat field is the thread's time on the CPU in nanoseconds. A thread that has
    // ended leaves 0.
    std::ifstream schedstat("/proc/self/task/" + std::to_string(thread) + "/schedstat");
    double nanoseconds = 0;
    schedstat >> nanoseconds;
    return nanoseconds * 1e-9;
}

double AllThreadsCpuSeconds() {
    double seconds = 0;
    // Threads that end between listing and reading add nothing.
    for (const pid_t thread : ThreadIds()) {
        seconds += ThreadCpuSeconds(thread);
    }
    return seconds;
}

long ThreadWakeups(pid_t thread) {
    return StatusNumber("/proc/self/task/" + std::to_string(thread) + "/status",
                        "voluntary_ctxt_switches:");
}

long AllThreadsWakeups() {
    long wakeups = 0;
    for (const pid_t thread : ThreadIds()) {
        wakeups += ThreadWakeups(thread);
    }
    return wakeups;
}

// VmRSS and VmHWM are given in kB in /proc/self/status.
long ResidentKiB() {
    return StatusKiB("VmRSS:");
}

long PeakResidentKiB() {
    return StatusKiB("VmHWM:");
}

// The start snapshot is taken here; Restart moves it to the present.
RunConditions::RunConditions(std::vector<pid_t> ownProcesses) : own(std::move(ownProcesses)) {
    Restart();
}

void RunConditions::Restart() {
    start = Take();
}

RunConditions::Snapshot RunConditions::Take() const {
    Snapshot snapshot;
    snapshot.at = BenchClock::now();
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    {
        // cpu  user nice system idle iowait irq softirq steal guest guest_nice
        std::ifstream stat("/proc/stat");
        std::string label;
        stat >> label;
        double value[8] = {};
        // The first line is the all-CPU total. Eight values are read, user through steal, so guest
        // time is not added twice.
        for (double& v : value) stat >> v;
        for (double v : value) snapshot.total += v / tick;
        // Busy time is the total less idle and iowait.
        snapshot.busy = snapshot.total - (value[3] + value[4]) / tick;
        snapshot.steal = value[7] / tick;
    }
    {
        std::ifstream vmstat("/proc/vmstat");
        std::string name;
        long value = 0;
        while (vmstat >> name >> value) {
            if (name == "pgmajfault") snapshot.majorFaults = value;
        }
    }
    // Own time covers this process and the processes passed at construction.
    const ProcessStat self = ReadProcessStat("self");
    snapshot.own = self.cpuSeconds;
    snapshot.ownMajorFaults = self.majorFaults;
    for (const pid_t process : own) {
        snapshot.own += ReadProcessStat(std::to_string(process)).cpuSeconds;
    }
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // Only numeric entries under /proc are processes. Those whose command name starts with
        // "kdamond" are summed apart as reclaim.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream comm(entry.path() / "comm");
        std::string command;
        std::getline(comm, command);
        if (command.rfind("kdamond", 0) == 0) snapshot.reclaim += ReadProcessStat(name).cpuSeconds;
    }
    return snapshot;
}

RunConditions::Figures RunConditions::Now() const {
    const Snapshot now = Take();
    Figures figures;
    figures.seconds = std::chrono::duration<double>(now.at - start.at).count();
    // The first field of /proc/loadavg, the one-minute average.
    if (std::ifstream loadavg("/proc/loadavg"); loadavg) loadavg >> figures.load;
    const double total = now.total - start.total;
    // Steal is a share of all CPUs' time. Others and reclaim are shares of one CPU over wall time
    // and can pass 100 on several cores: 0.5 s over 2 s gives 25 %.
    if (total > 0) figures.stealPercent = 100 * (now.steal - start.steal) / total;
    if (figures.seconds > 0) {
        // Kernel threads' time is in the machine's busy time; reclaim is
        // shown on its own and counted among the others.
        const double others =
            (now.busy - start.busy) - (now.own - start.own) - (now.steal - start.steal);
        // The counters are read separately, so the difference can dip below zero; it is clamped at
        // 0.
        figures.othersPercent = std::max(0.0, 100 * others / figures.seconds);
        figures.reclaimPercent = 100 * (now.reclaim - start.reclaim) / figures.seconds;
    }
    figures.majorFaults = now.majorFaults - start.majorFaults;
    figures.ownMajorFaults = now.ownMajorFaults - start.ownMajorFaults;
    return figures;
}

bool RunConditions::Figures::Disturbed() const {
    // Marked disturbed above 2 % steal or 25 % of others' CPU, or on any major fault in this
    // process.
    return stealPercent > 2 || othersPercent > 25 || ownMajorFaults > 0;
}

std::string RunConditions::Figures::Text() const {
    char text[200];
    // snprintf cuts the text to fit the 200-byte buffer.
    std::snprintf(text, sizeof text,
                  "load %.2f, steal %.1f %%, others %.1f %%, reclaim %.1f %%, major faults %ld "
                  "(%ld here)%s",
                  load, stealPercent, othersPercent, reclaimPercent, majorFaults, ownMajorFaults,
                  Disturbed() ? "  TOO DISTURBED TO QUOTE" : "");
    return text;
}

PageOut::PageOut(std::chrono::milliseconds interval) : every(interval) {
    thread = std::thread([this] { Run(); });
}

PageOut::~PageOut() {
    // Run checks `stop` at least every 10 ms while waiting, so the join waits at most for one pass
    // over the mappings.
    stop = true;
    thread.join();
}

void PageOut::Run() {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    while (!stop.load()) {
        std::ifstream maps("/proc/self/maps");
        std::string line;
        while (std::getline(maps, line)) {
            // "start-end perms offset dev inode [path]"
            if (line.find("[vsyscall]") != std::string::npos ||
                line.find("[vvar]") != std::string::npos ||
                line.find("[vdso]") != std::string::npos) {
                continue;
            }
            char* rest = nullptr;
            // Each line begins "start-end": strtoull stops at '-', and rest + 1 is the end
            // address.
            const auto start = static_cast<std::uintptr_t>(std::strtoull(line.c_str(), &rest, 16));
            const auto end = static_cast<std::uintptr_t>(std::strtoull(rest + 1, nullptr, 16));
            // Empty ranges and ranges whose start is not page-aligned are skipped, since madvise
            // takes page-aligned addresses.
            if (end <= start || start % page != 0) continue;
            // MADV_PAGEOUT asks the kernel to reclaim the range's pages; `advised` counts the
            // ranges accepted.
            if (madvise(reinterpret_cast<void*>(start), end - start, MADV_PAGEOUT) == 0) {
                advised.fetch_add(1);
            }
        }
        const auto until = BenchClock::now() + every;
        while (!stop.load() && BenchClock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

double Percentile(std::vector<double> samples, double p) {
    if (samples.empty()) {
        return 0;
    }
    std::sort(samples.begin(), samples.end());
    // Nearest rank: with 10 samples, p = 90 gives rank 9 and index 8, and p = 0 is clamped to rank
    // 1, the smallest.
    const double rank = std::ceil(p / 100.0 * static_cast<double>(samples.size()));
    const auto index = static_cast<std::size_t>(std::clamp(rank, 1.0, double(samples.size()))) - 1;
    return samples[index];
}

double Median(std::vector<double> samples) {
    // For an even count this is the lower middle: 4 samples give rank 2, the second smallest.
    return Percentile(std::move(samples), 50);
}

}  // namespace varnok::bench
