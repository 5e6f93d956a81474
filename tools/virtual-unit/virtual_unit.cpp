/*
 * Serves the unit on a serial device or on a newly created pseudo-terminal from a background
 * thread. Loop polls the port and a stop eventfd. Received bytes go to OnBytes, which echoes them,
 * paces them through LineSchedule and feeds the FrameAssembler. Each complete frame reaches
 * OnFrame, which applies the configured line faults, asks UnitServices for the answer and queues
 * it. ServePort writes whatever is due, and AfterFrames traces each sent frame and switches the
 * device speed it asks for. The setters and the loop thread share line, model, services and
 * schedule under one mutex. Start must run before anything is served; Stop wakes and joins the
 * thread and closes both descriptors.
 */
#include "tools/virtual-unit/virtual_unit.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "link/frame.h"
#include "link/posix_line.h"
#include "link/services.h"

namespace varnok::unit {

namespace {

// While the program has the port closed the pseudo-terminal reports a
// hang-up at once; look again this often.
constexpr std::chrono::milliseconds kClosedPortPoll{10};
// Longest sleep when nothing is due: bounds how late a session time-out is noticed.
constexpr std::chrono::milliseconds kIdlePoll{100};

// Adds 1 to the eventfd counter, which makes the stop descriptor readable in Loop's ppoll; a write
// cut short by a signal is tried again.
void Signal(int fd) {
    const std::uint64_t one = 1;
    while (write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

// A negative wait becomes zero, so a due time already passed gives an immediate poll; 1.5e9 ns
// gives {1, 500000000}.
timespec Timespec(std::chrono::nanoseconds wait) {
    const auto ns = std::max<std::int64_t>(0, wait.count());
    return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

}  // namespace

VirtualUnit::VirtualUnit(UnitOptions options)
    : devicePath(options.device),
      pseudoTerminal(options.device.empty()),
      replayFile(options.replayFile),
      replayLoop(options.replayLoop),
      line(options.line),
      model(options.model),
      silentSecondsBase(started),
      traceStream(&std::cerr),
      random(options.model.seed) {}

VirtualUnit::~VirtualUnit() {
    Stop();
}

std::int64_t VirtualUnit::ElapsedMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
}

bool VirtualUnit::Start(std::string& error, std::string* warning) {
    // A second Start on a running unit changes nothing and reports success.
    if (Serving()) {
        return true;
    }
    if (!replayFile.empty()) {
        Recording recording;
        std::string damaged;
        if (!ReadReplayFile(replayFile, recording, error, damaged)) {
            return false;
        }
        // The warning is overwritten even when the recording had no damage.
        if (warning != nullptr) {
            *warning = damaged;
        }
        // The recording is loaded under the mutex because the model is shared with any thread
        // already holding a reference through WithModel.
        std::lock_guard lock(mutex);
        if (!model.Playback().Load(recording, replayLoop)) {
            error = replayFile + " holds no live value to replay";
            return false;
        }
    }
    if (pseudoTerminal) {
        port = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        char name[128] = {};
        if (port < 0 || grantpt(port) != 0 || unlockpt(port) != 0 ||
            ptsname_r(port, name, sizeof name) != 0) {
            error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
            // Stop closes whatever descriptor was already opened; the thread is not yet running.
            Stop();
            return false;
        }
        // From here on, devicePath names the pseudo-terminal's far side; that is the path the
        // program must open, and PortName reports it.
        devicePath = name;
    } else {
        port = open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (port < 0) {
            error = "cannot open " + devicePath + ": " + std::strerror(errno);
            return false;
        }
    }
    // The line starts raw at 9600 baud; on a pseudo-terminal the program
    // sets its own parameters when it opens its side.
    if (!posix_line::SetRawLine(port, kLineBaud)) {
        error = "cannot set the line parameters of " + devicePath;
        Stop();
        return false;
    }
    deviceBaud = kLineBaud;
    unitBaud = kLineBaud;
    stopEvent = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (stopEvent < 0) {
        error = "cannot create an event";
        Stop();
        return false;
    }
    {
        std::lock_guard lock(mutex);
        // silentAfterSeconds counts from the moment serving begins, not from construction.
        silentSecondsBase = Clock::now();
        if (line.trace && traceStream != nullptr) {
            *traceStream << "# varnok-unit on " << devicePath
                         << ": time s, line baud, rx from the program, tx from the unit\n"
                         << std::flush;
        }
    }
    thread = std::thread([this] { Loop(); });
    return true;
}

void VirtualUnit::Stop() {
    // Only a running thread is signalled. The descriptors are then closed and set to -1, so a
    // second Stop, or the one in the destructor, finds nothing left to do.
    if (thread.joinable()) {
        Signal(stopEvent);
        thread.join();
    }
    for (int* fd : {&port, &stopEvent}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
}

std::string VirtualUnit::PortName() const {
    const std::string dev = "/dev/";
    // Strips a leading "/dev/": "/dev/pts/3" becomes "pts/3"; other paths are returned whole.
    return devicePath.rfind(dev, 0) == 0 ? devicePath.substr(dev.size()) : devicePath;
}

std::uint32_t VirtualUnit::LineBaud() const {
    // On a pseudo-terminal the speed is read back from termios each time, since the program sets
    // it from its side; a serial device reports the speed last set here.
    if (pseudoTerminal && port >= 0) {
        termios tio{};
        if (tcgetattr(port, &tio) == 0) {
            return posix_line::BaudOf(cfgetospeed(&tio));
        }
    }
    return deviceBaud.load();
}

// 0 means no change. unitBaud records the speed the unit speaks even on a pseudo-terminal, where
// the device itself is left alone; strictSpeed compares against unitBaud.
void VirtualUnit::SetDeviceBaud(std::uint32_t baud) {
    if (baud != 0) {
        unitBaud = baud;
    }
    if (pseudoTerminal || baud == 0 || baud == deviceBaud.load()) {
        return;
    }
    // Let the last answer leave at the old speed first.
    tcdrain(port);
    // If setting the speed fails, deviceBaud keeps the old value, so LineBaud does not report a
    // speed the device lacks.
    if (posix_line::SetBaud(port, baud)) {
        deviceBaud = baud;
    }
}

LineOptions VirtualUnit::Line() const {
    std::lock_guard lock(mutex);
    return line;
}

void VirtualUnit::SetLine(const LineOptions& options) {
    std::lock_guard lock(mutex);
    line = options;
}

void VirtualUnit::SetEcho(bool on) {
    std::lock_guard lock(mutex);
    line.echo = on;
}

void VirtualUnit::SetPacing(bool on) {
    std::lock_guard lock(mutex);
    line.pace = on;
}

void VirtualUnit::SetPending(int count) {
    std::lock_guard lock(mutex);
    line.pendingCount = std::max(0, count);
}

void VirtualUnit::SetCorruptShare(double share) {
    std::lock_guard lock(mutex);
    line.corruptShare = std::clamp(share, 0.0, 1.0);
}

void VirtualUnit::SetAnswerDelay(int milliseconds) {
    std::lock_guard lock(mutex);
    line.answerDelayMs = std::max(0, milliseconds);
}

void VirtualUnit::SetMisdirectShare(double share) {
    std::lock_guard lock(mutex);
    line.misdirectShare = std::clamp(share, 0.0, 1.0);
}

void VirtualUnit::SetAnswerStartCommunication(bool on) {
    std::lock_guard lock(mutex);
    line.answerStartCommunication = on;
}

void VirtualUnit::SetLoseReads(int count) {
    std::lock_guard lock(mutex);
    line.loseReads = std::max(0, count);
}

void VirtualUnit::SetStrictSpeed(bool on) {
    std::lock_guard lock(mutex);
    line.strictSpeed = on;
}

bool VirtualUnit::InDiagnosticSession() const {
    std::lock_guard lock(mutex);
    return services.InDiagnosticSession();
}

void VirtualUnit::SetTrace(bool on) {
    std::lock_guard lock(mutex);
    line.trace = on;
}

void VirtualUnit::SetTraceStream(std::ostream* stream) {
    std::lock_guard lock(mutex);
    traceStream = stream;
}

void VirtualUnit::PressPedal(double percent) {
    WithModel([percent](UnitModel& m) { m.PedalDriver().Press(percent); });
}

bool VirtualUnit::SetValue(std::uint16_t object, std::uint16_t offset, std::uint16_t length,
                           std::int64_t value) {
    return WithModel([&](UnitModel& m) { return m.Poke(object, offset, length, value); });
}

void VirtualUnit::GoSilent() {
    std::lock_guard lock(mutex);
    silent = true;
}

void VirtualUnit::SetSilentAfterFrames(long frames) {
    std::lock_guard lock(mutex);
    line.silentAfterFrames = frames;
    // The limit counts from the frames received so far. With a base of 10 and a limit of 3, frames
    // 11 to 13 are answered and frame 14 is not, because OnFrame counts a frame before it checks
    // for silence.
    silentFramesBase = framesReceived.load();
}

void VirtualUnit::SetSilentAfterSeconds(double seconds) {
    std::lock_guard lock(mutex);
    line.silentAfterSeconds = seconds;
    silentSecondsBase = Clock::now();
}

// Clears the explicit silence and both limits, so the unit answers again at once.
void VirtualUnit::Talk() {
    std::lock_guard lock(mutex);
    silent = false;
    line.silentAfterFrames = -1;
    line.silentAfterSeconds = -1;
}

bool VirtualUnit::Silent() const {
    std::lock_guard lock(mutex);
    return SilentLocked();
}

// Must be called with the mutex held.
bool VirtualUnit::SilentLocked() const {
    if (silent) {
        return true;
    }
    if (line.silentAfterFrames >= 0 && framesReceived.load() - silentFramesBase >
                                           static_cast<std::uint32_t>(line.silentAfterFrames)) {
        return true;
    }
    return line.silentAfterSeconds >= 0 &&
           std::chrono::duration<double>(Clock::now() - silentSecondsBase).count() >=
               line.silentAfterSeconds;
}

// One line per frame: seconds since start, the line speed, the direction, the bytes in hex and an
// optional remark in brackets.
void VirtualUnit::TraceLocked(const char* direction, const std::vector<std::uint8_t>& frame,
                              const char* remark) {
    if (!line.trace || traceStream == nullptr) {
        return;
    }
    char head[64];
    std::snprintf(head, sizeof head, "%10.3f %6u  %s ",
                  std::chrono::duration<double>(Clock::now() - started).count(),
                  static_cast<unsigned>(LineBaud()), direction);
    std::string text = head;
    for (std::uint8_t b : frame) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", b);
        text += hex;
    }
    if (remark != nullptr) {
        text += std::string("  (") + remark + ")";
    }
    *traceStream << text << '\n' << std::flush;
}

std::vector<std::uint8_t> VirtualUnit::AnswerFrame(std::uint8_t target,
                                                   const std::vector<std::uint8_t>& data) {
    LinkBuffer buffer;
    // BuildFrame's checksum is dropped and recomputed here, so that a chosen frame can be sent
    // with a sum that is off by one.
    BuildFrame(buffer, target, kUnitAddress, static_cast<std::uint16_t>(data.size()), data.data());
    const auto length = static_cast<std::size_t>(FrameLength(buffer.frame));
    std::vector<std::uint8_t> frame(buffer.frame.begin(),
                                    buffer.frame.begin() + static_cast<std::ptrdiff_t>(length - 1));
    std::uint8_t sum = 0;
    for (std::uint8_t b : frame) {
        sum = static_cast<std::uint8_t>(sum + b);
    }
    // A random number is drawn only when corruptShare is above 0, so switching the option off
    // leaves the random sequence untouched. If the bytes sum to 0x1FE, the sum sent is FE, or FF
    // when the frame is corrupted.
    if (line.corruptShare > 0 &&
        std::uniform_real_distribution<double>(0.0, 1.0)(random) < line.corruptShare) {
        ++sum;
    }
    frame.push_back(sum);
    return frame;
}

// Runs under the mutex taken in OnBytes. passed is the moment the request's last byte has passed
// the line, and answers are timed from it.
void VirtualUnit::OnFrame(FrameAssembler::Result result, LineSchedule::Time passed) {
    const std::vector<std::uint8_t>& frame = assembler.Frame();
    if (result == FrameAssembler::Result::BadChecksum) {
        TraceLocked("rx", frame, "bad checksum, ignored");
        return;
    }
    const FrameBytes& bytes = assembler.Bytes();
    if (FrameTarget(bytes) != kUnitAddress) {
        TraceLocked("rx", frame, "not for the unit");
        return;
    }
    const std::uint8_t service = FrameService(bytes);
    // Frames for the unit are counted before the speed, silence and StartCommunication checks, so
    // frames the unit ignores still count toward silentAfterFrames.
    ++framesReceived;
    ++requestsReceived[service];
    if ((line.strictSpeed || line.stayAtLineSpeed) && LineBaud() != unitBaud.load()) {
        ++framesAtWrongSpeed;
        TraceLocked("rx", frame, "at another speed than the unit's, not understood");
        return;
    }
    if (SilentLocked()) {
        TraceLocked("rx", frame, "silent");
        return;
    }
    if (service == 0x81 && !line.answerStartCommunication) {
        TraceLocked("rx", frame, "StartCommunication not answered");
        return;
    }
    const std::uint8_t* data = bytes.data() + FrameData(bytes);
    std::vector<std::uint8_t> request(data, data + FrameDataLength(bytes));
    bool misdirect = false;
    if (service == kReadDataObject) {
        // A misdirected read is answered as the read before it was.
        std::vector<std::uint8_t> asked = request;
        // Only a read that differs from the previous one can be misdirected. lastRead always takes
        // the read actually asked, so a misdirected answer carries the data of the read that came
        // before.
        misdirect = !lastRead.empty() && lastRead != request && line.misdirectShare > 0 &&
                    std::uniform_real_distribution<double>(0.0, 1.0)(random) < line.misdirectShare;
        if (misdirect) {
            request = lastRead;
        }
        lastRead = std::move(asked);
    }
    // A read whose answer is lost is still handled: only the answer goes.
    const bool lost = service == kReadDataObject && line.loseReads > 0;
    if (lost) {
        --line.loseReads;
    }
    TraceLocked("rx", frame,
                lost        ? "its answer is lost on the line"
                : misdirect ? "answered as the read before"
                            : nullptr);
    const std::int64_t now = ElapsedMs();
    model.AdvanceTo(now);
    // The model is advanced to the current time first, so a read sees live values for this moment.
    ServiceAnswer answer = services.Handle(request.data(), request.size(), now);
    // The forced refusal replaces the answer after Handle has run, so any state change the request
    // made (session, write, clear) has already happened.
    if (service == line.refuseService) {
        answer = ServiceAnswer{Refusal(service, static_cast<std::uint8_t>(line.refuseCode)), 0};
    }
    if (answer.data.empty()) {
        return;
    }
    // The unit keeps speaking at 9600 baud and unitBaud is not changed, so with stayAtLineSpeed a
    // program that moves to the session speed is no longer understood.
    if (line.stayAtLineSpeed) {
        answer.baudAfter = 0;
    }
    if (service == kStartDiagnosticSession && answer.data[0] == kStartDiagnosticSession + 0x40 &&
        model.Playback().Loaded()) {
        // Each session meets the recorded drive from its start.
        model.Playback().Start(now);
        model.AdvanceTo(now);
    }
    // A lost read has already changed the model's and the services' state; only the sending is
    // skipped.
    if (lost) {
        return;
    }
    const std::uint8_t source = FrameSource(bytes);
    // With a delay of 0, two pending answers and a gap of 20 ms, the pending frames are queued for
    // passed and passed+20 ms, and the answer for passed+40 ms.
    LineSchedule::Time at = passed + std::chrono::milliseconds(line.answerDelayMs);
    for (int i = 0; i < line.pendingCount; ++i) {
        const auto pending = AnswerFrame(source, Refusal(service, kResponsePending));
        // Response-pending frames carry baudAfter 0, so the speed changes only after the real
        // answer.
        schedule.Queue(pending, at, LineSchedule::Note{pending, 0});
        at += std::chrono::milliseconds(line.pendingGapMs);
    }
    auto frameOut = AnswerFrame(source, answer.data);
    if (line.garbage) {
        // Noise of the answer's length: a header that announces 63 data
        // bytes, so that it never completes a frame, and random bytes.
        frameOut[0] = 0xBF;
        for (std::size_t i = 1; i < frameOut.size(); ++i) {
            frameOut[i] = static_cast<std::uint8_t>(random());
        }
    }
    // A noise frame keeps the answer's length and its baudAfter, so timing and speed changes stay
    // as they would have been.
    schedule.Queue(frameOut, at, LineSchedule::Note{frameOut, answer.baudAfter});
    ++framesAnswered;
}

void VirtualUnit::OnBytes(const std::uint8_t* bytes, std::size_t count, Clock::time_point arrival) {
    std::lock_guard lock(mutex);
    // The pacing, gap and delivery settings are reloaded from line on every batch of received
    // bytes, so a setter takes effect at the next request.
    schedule.SetByteTime(line.pace ? posix_line::ByteTime(LineBaud()) : LineSchedule::Duration{0});
    schedule.SetFrameGap(std::chrono::milliseconds(line.answerGapMs));
    schedule.SetDelivery(std::chrono::milliseconds(line.chunkIntervalMs),
                         static_cast<std::size_t>(std::max(0, line.chunkBytes)), started);
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(arrival - started).count();
    for (std::size_t i = 0; i < count; ++i) {
        // The echo is the program's own byte coming back as it passes the line.
        const LineSchedule::Time passed =
            line.echo ? schedule.Queue({bytes[i]}, arrival) : schedule.Receive(arrival);
        const FrameAssembler::Result result = assembler.Feed(bytes[i], micros);
        if (result != FrameAssembler::Result::Incomplete) {
            OnFrame(result, passed);
        }
    }
}

// Called without the mutex held. Each note comes from a frame whose last byte has been written, so
// the speed switches only after the answer has left at the old speed.
void VirtualUnit::AfterFrames(const std::vector<LineSchedule::Note>& finished) {
    for (const LineSchedule::Note& note : finished) {
        {
            std::lock_guard lock(mutex);
            TraceLocked("tx", note.frame, nullptr);
        }
        SetDeviceBaud(note.baudAfter);
    }
}

void VirtualUnit::ServePort(std::vector<LineSchedule::Note>& finished) {
    const auto now = Clock::now();
    std::lock_guard lock(mutex);
    // Nothing is written before the first queued byte is due.
    if (schedule.Empty() || schedule.NextDue() > now) {
        return;
    }
    const std::vector<std::uint8_t> due = schedule.DueBytes(now);
    const ssize_t written = write(port, due.data(), due.size());
    if (written > 0) {
        // After a partial write only the bytes written are consumed; the rest stay queued. Notes
        // of frames that have left completely go into finished.
        schedule.Consume(static_cast<std::size_t>(written), finished);
    } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
        schedule.Clear();  // the port has failed: what was on the way is lost
    }
}

void VirtualUnit::Loop() {
    // Wake-ups within microseconds, so that paced bytes leave on time.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    std::vector<LineSchedule::Note> finished;
    bool farEndClosed = false;
    for (;;) {
        finished.clear();
        ServePort(finished);
        AfterFrames(finished);

        auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(kIdlePoll);
        bool writeBlocked = false;
        {
            std::lock_guard lock(mutex);
            // A session that has been quiet too long ends by itself.
            SetDeviceBaud(services.Expire(ElapsedMs()));
            if (!schedule.Empty()) {
                const auto until = schedule.NextDue() - Clock::now();
                // A due time already passed means ServePort could not write everything, so POLLOUT
                // is added to wake when the port can take more.
                writeBlocked = until <= std::chrono::nanoseconds{0};
                wait = std::min(wait, std::max(std::chrono::nanoseconds{0}, until));
            }
        }
        if (farEndClosed) {
            wait = std::min(wait,
                            std::chrono::duration_cast<std::chrono::nanoseconds>(kClosedPortPoll));
        }
        pollfd fds[2] = {
            {farEndClosed ? -1 : port, static_cast<short>(POLLIN | (writeBlocked ? POLLOUT : 0)),
             0},
            {stopEvent, POLLIN, 0},
        };
        const timespec timeout = Timespec(wait);
        // Any poll error other than an interruption ends the loop; the thread then waits only for
        // Stop to join it.
        if (ppoll(fds, 2, &timeout, nullptr) < 0 && errno != EINTR) {
            break;
        }
        if (fds[1].revents != 0) {
            break;
        }
        if (farEndClosed) {
            // Look whether the program has opened its side again.
            pollfd probe{port, POLLIN, 0};
            // The far end counts as closed while the port reports a hang-up without readable data;
            // otherwise normal polling resumes on the next pass.
            farEndClosed = poll(&probe, 1, 0) > 0 && (probe.revents & POLLHUP) != 0 &&
                           (probe.revents & POLLIN) == 0;
            continue;
        }
        const short revents = fds[0].revents;
        if ((revents & POLLIN) != 0) {
            std::uint8_t bytes[256];
            const ssize_t n = read(port, bytes, sizeof bytes);
            // A read of zero or less falls through to the hang-up check below.
            if (n > 0) {
                OnBytes(bytes, static_cast<std::size_t>(n), Clock::now());
                continue;
            }
        }
        if ((revents & (POLLHUP | POLLERR)) != 0) {
            // The program has closed its side: what was on the way is lost.
            std::lock_guard lock(mutex);
            // Bytes queued for the closed far end, and any partly received frame, are discarded.
            schedule.Clear();
            assembler.Reset();
            farEndClosed = true;
        }
    }
}

}  // namespace varnok::unit
