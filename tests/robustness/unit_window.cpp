/*
 * Implements the fault fixture and its measuring tools. EventLoopWatch records the longest gap
 * between ticks of a 10 ms timer. PollTicks notes each polling-timer tick with the link's queue
 * depth before and after the window's handler. ParseTrace and ProgramFrames turn the unit's text
 * trace into frames and keep the program's requests to the unit. UnitWindow::SetUp starts a
 * VirtualUnit writing into `trace`, builds the window on the fixture's sock and clock, counts each
 * ObjectRead into `reads`, and enters the unit's port in ComboBox1.
 */
#include "tests/robustness/unit_window.h"

#include <time.h>

#include <QEvent>
#include <QTest>
#include <filesystem>
#include <iostream>

#include "link/frame.h"
#include "tests/support/frame_controls.h"
#include "tests/support/pty_pair.h"

namespace varnok::test {

// A PreciseTimer keeps the ticks close to 10 ms, so a long gap reflects a busy event loop rather
// than timer coarseness. Each tick keeps the larger of the stored maximum and the time since the
// previous tick, then restarts that clock.
EventLoopWatch::EventLoopWatch() {
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(10);
    connect(&timer, &QTimer::timeout, this,
            [this] { longestMs = std::max(longestMs, sinceTick.restart()); });
    Restart();
}

// Calling start() on a running QTimer restarts it, so the first tick after Restart comes a full
// interval later.
void EventLoopWatch::Restart() {
    longestMs = 0;
    sinceTick.start();
    timer.start();
}

// Counts the gap still open: if no tick has come for 300 ms and the stored maximum is 12, this
// returns 300 ms.
std::chrono::milliseconds EventLoopWatch::LongestGap() const {
    return std::chrono::milliseconds(std::max(longestMs, sinceTick.elapsed()));
}

// depthAfter stays -1 on a tick until the timeout slot fills it in.
PollTicks::PollTicks(QTimer& timer, const CSock& link) : sock(link) {
    timer.installEventFilter(this);
    connect(&timer, &QTimer::timeout, this, [this] {
        if (!ticks.empty()) {
            ticks.back().depthAfter = sock.QueueDepth();
        }
    });
}

// Returning false passes the timer event on, so the timer still fires and the window's handler
// still runs.
bool PollTicks::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Timer) {
        ticks.push_back(PollTick{std::chrono::steady_clock::now(), sock.QueueDepth()});
    }
    return false;
}

// A tick counts when it began above `depth` and its handler left the queue no deeper. With depth 2
// and before 3, an after of 3 counts, an after of 4 does not, and an after of -1 (never filled) is
// skipped.
int PollTicks::HeldBack(int depth) const {
    int held = 0;
    for (const PollTick& tick : ticks) {
        if (tick.depthBefore > depth && tick.depthAfter >= 0 &&
            tick.depthAfter <= tick.depthBefore) {
            ++held;
        }
    }
    return held;
}

// Up to one frame's worth of bytes is copied into a FrameBytes so FrameData and FrameDataLength
// can read it. If those offsets reach past the recorded bytes, the result is empty rather than a
// read out of range.
std::vector<std::uint8_t> TraceFrame::Data() const {
    FrameBytes frame{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), frame.size()), frame.begin());
    const auto from = static_cast<std::size_t>(FrameData(frame));
    const auto length = static_cast<std::size_t>(FrameDataLength(frame));
    if (from + length > bytes.size()) {
        return {};
    }
    return {bytes.begin() + static_cast<std::ptrdiff_t>(from),
            bytes.begin() + static_cast<std::ptrdiff_t>(from + length)};
}

// A frame without data reads as service 0.
std::uint8_t TraceFrame::Service() const {
    const auto data = Data();
    return data.empty() ? 0 : data[0];
}

std::vector<TraceFrame> ParseTrace(const std::string& text) {
    // "      1.234  57600  rx  81 10 F0 20 A1  (remark)"
    std::vector<TraceFrame> frames;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        double seconds = 0;
        unsigned baud = 0;
        std::string direction;
        // Skips comment lines and any line whose first three words are not a time, a baud rate and
        // a direction.
        if (line.starts_with('#') || !(words >> seconds >> baud >> direction)) {
            continue;
        }
        TraceFrame frame;
        frame.fromProgram = direction == "rx";
        frame.baud = baud;
        std::string rest;
        std::getline(words, rest);
        // The remark is the text between the first '(' and the last ')', running to the end of the
        // line if there is no ')'. Everything from '(' on is removed before Bytes parses the hex.
        const std::size_t remark = rest.find('(');
        if (remark != std::string::npos) {
            frame.remark = rest.substr(remark + 1, rest.rfind(')') - remark - 1);
            rest.erase(remark);
        }
        frame.bytes = Bytes(rest);
        frames.push_back(std::move(frame));
    }
    return frames;
}

std::vector<TraceFrame> ProgramFrames(const std::vector<TraceFrame>& trace) {
    std::vector<TraceFrame> requests;
    for (const TraceFrame& frame : trace) {
        // The second byte must equal unit::kUnitAddress, and frames of two bytes or fewer are
        // dropped.
        if (frame.fromProgram && frame.bytes.size() > 2 && frame.bytes[1] == unit::kUnitAddress) {
            requests.push_back(frame);
        }
    }
    return requests;
}

namespace {

using test::Controls;

// directory_iterator skips "." and "..". Its own descriptor is among those counted in
// /proc/self/fd, equally on every call, so counts taken at different times still compare.
int Entries(const char* folder) {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++count;
    }
    return count;
}

}  // namespace

int ThreadCount() {
    return Entries("/proc/self/task");
}

int OpenDescriptors() {
    return Entries("/proc/self/fd");
}

// Covers all threads of the process, not only the calling one.
std::chrono::nanoseconds ProcessCpuTime() {
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

// Steps back over count+1 newlines, the first being the text's trailing one. For "a\nb\nc\n" and
// count 2, the search stops at index 1 and returns "b\nc\n". Text with fewer lines comes back
// whole.
std::string LastLines(const std::string& text, int count) {
    std::size_t from = text.size();
    while (count-- >= 0 && from > 0) {
        from = text.rfind('\n', from - 1);
        if (from == std::string::npos) return text;
    }
    return text.substr(from + 1);
}

unit::UnitOptions UnitWindow::Options() const {
    unit::UnitOptions options;
    options.model.driver = false;
    options.line.pace = false;
    // Trace output is what fills `trace` for ParseTrace and for the dump printed on failure.
    options.line.trace = true;
    return options;
}

void UnitWindow::SetUp() {
    WindowFixture::SetUp();
    unit = std::make_unique<unit::VirtualUnit>(Options());
    unit->SetTraceStream(&trace);
    std::string error;
    ASSERT_TRUE(unit->Start(error)) << error;

    form = std::make_unique<TForm1>(sock, clock);
    QObject::connect(form.get(), &TForm1::ObjectRead,
                     [this](std::uint16_t object, std::uint16_t offset) {
                         ++reads[{object, offset}];
                     });
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    Controls(*form).ComboBox1->setEditText(QString::fromStdString(unit->PortName()));
}

// The window is closed before the unit stops. The trace is printed only after Stop, from which
// point it may be read.
void UnitWindow::TearDown() {
    if (form) {
        form->close();
        form.reset();
    }
    if (unit) {
        unit->Stop();
        if (HasFailure()) {
            std::cout << "# the unit's trace, its last lines:\n" << LastLines(trace.str(), 60);
        }
    }
}

// Asserts right after the click with no wait, so the connect must be finished when click()
// returns.
void UnitWindow::Connect() {
    Controls(*form).Button1->click();
    ASSERT_EQ(form->isConnected, 1) << form->StatusText().toStdString();
}

int UnitWindow::Reads(const DataObject& data) const {
    const auto found = reads.find({data.object, data.offset});
    return found == reads.end() ? 0 : found->second;
}

int UnitWindow::AllReads() const {
    int all = 0;
    for (const auto& [key, count] : reads) {
        all += count;
    }
    return all;
}

// The target comes from the count at the call: with 5 reads so far and more = 3, it waits for 8.
bool UnitWindow::AwaitReads(const DataObject& data, int more, int timeoutMs) {
    const int target = Reads(data) + more;
    return QTest::qWaitFor([&] { return Reads(data) >= target; }, timeoutMs);
}

std::vector<TraceFrame> UnitWindow::StoppedTrace() {
    unit->Stop();
    return ParseTrace(trace.str());
}

}  // namespace varnok::test
