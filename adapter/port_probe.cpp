#include "adapter/port_probe.h"

#include <algorithm>
#include <array>
#include <memory>

#include "link/frame.h"
#include "link/services.h"

namespace varnok {

namespace {

// Times are compared on the clock's wrapping 32-bit count.
bool Reached(std::uint32_t now, std::uint32_t deadline) {
    return static_cast<std::int32_t>(now - deadline) >= 0;
}

// StartCommunication gets this much of the probe's time; the rest is for
// StopCommunication after an answer.
constexpr std::uint32_t kStartShareMs = 650;

// The times of the line events the round trip is made of, noted on the link
// thread under the link's lock and read on the probing thread.
struct LineTimes {
    std::atomic<std::uint32_t> sentAt{0};
    std::atomic<std::uint32_t> answeredAt{0};
    std::atomic<bool> answered{false};
};

// A received frame's first data byte is StartCommunication's positive answer.
bool AnswersStart(const std::uint8_t* bytes, int length) {
    if (length < 2) {
        return false;
    }
    FrameBytes frame{};
    std::copy(bytes, bytes + std::min(length, kFrameCapacity), frame.begin());
    const int at = FrameData(frame);
    return at < length &&
           frame[static_cast<std::size_t>(at)] == kStartCommunication + kPositiveResponse;
}

}  // namespace

PortProbe::PortProbe(Link& l, SerialChannel& s, Clock& c) : link(l), channel(s), clock(c) {}

ProbeResult PortProbe::Probe(const std::string& devicePath, const std::atomic<bool>* cancelled) {
    ProbeResult result;
    if (cancelled != nullptr && cancelled->load()) {
        result.cancelled = true;
        return result;
    }
    const std::uint32_t start = clock.TickCount();
    auto times = std::make_shared<LineTimes>();
    link.SetLineObserver([this, times](const LineEvent& event) {
        if (event.kind == LineEventKind::Sent && !times->answered.load()) {
            times->sentAt.store(clock.TickCount());
        } else if (event.kind == LineEventKind::Received &&
                   AnswersStart(event.bytes, event.length) && !times->answered.load()) {
            times->answeredAt.store(clock.TickCount());
            times->answered.store(true);
        }
    });
    if (channel.SerialOpen(devicePath, kTesterAddress, kLineBaud) == 0) {
        result.portError = channel.OpenError();
        channel.SerialClose();
        link.SetLineObserver({});
        return result;
    }

    const Outcome started = Exchange(kStartCommunication, start + kStartShareMs, cancelled);
    result.unitAnswered = started == Outcome::Answered;
    result.refused = started == Outcome::Refused;
    result.cancelled = started == Outcome::Cancelled;
    if (result.unitAnswered) {
        // The answer has been handed over, so the observer has noted its time.
        if (times->answered.load()) {
            result.roundTripMs = times->answeredAt.load() - times->sentAt.load();
        }
        // Not cancelled here: the unit is left out of its communication.
        result.stopAnswered =
            Exchange(kStopCommunication, start + kProbeLimitMs, nullptr) == Outcome::Answered;
    }
    const LineCounts counts = link.Counts();
    result.echoSeen = counts.echoes > 0;
    result.bytesIn = counts.bytesIn;
    channel.SerialClose();
    link.SetLineObserver({});
    return result;
}

PortProbe::Outcome PortProbe::Exchange(std::uint8_t service, std::uint32_t deadline,
                                       const std::atomic<bool>* cancelled) {
    RequestData data;
    const std::uint16_t length =
        EncodeRequest(ServiceRequest{service}, kSessionBaud, kDefaultTimingTable, data);
    if (link.LinkSend(kUnitAddress, length, data.data()) == 0) {
        return Outcome::GivenUp;
    }
    std::array<std::uint8_t, kMaxFrameLength> answer{};
    for (;;) {
        std::uint8_t source = 0;
        std::uint16_t count = kMaxFrameLength;
        while (link.LinkReceive(source, count, answer.data()) != 0) {
            if (source == kUnitAddress && count > 0) {
                if (answer[0] == static_cast<std::uint8_t>(service + kPositiveResponse)) {
                    return Outcome::Answered;
                }
                if (answer[0] == kNegativeResponse && count > 1 && answer[1] == service) {
                    return Outcome::Refused;
                }
            }
            count = kMaxFrameLength;
        }
        if (link.TakeGivenUp()) {
            return Outcome::GivenUp;
        }
        if (cancelled != nullptr && cancelled->load()) {
            link.AbandonFrame();
            return Outcome::Cancelled;
        }
        if (Reached(clock.TickCount(), deadline)) {
            link.AbandonFrame();
            return Outcome::GivenUp;
        }
        clock.Sleep(kPollStepMs);
    }
}

}  // namespace varnok
