// What the link saw on the line: counts for judging a connect that failed,
// and the events an exchange log keeps.
//
// The link fills both from its steps, under its lock; neither reads a clock.
#pragma once

#include <cstdint>
#include <functional>

namespace varnok {

// Counted since the link was last prepared for a port.
struct LineCounts {
    // Every byte received, whatever it turned out to be.
    std::uint32_t bytesIn = 0;
    // Complete frames from our own address: the adapter's echo of our frames.
    std::uint32_t echoes = 0;
    // Complete, correct frames addressed to us, response-pending ones too.
    std::uint32_t framesForMe = 0;
    // Complete, correct frames between other nodes.
    std::uint32_t otherFrames = 0;
    // Received bytes dropped without making a correct frame: a bad checksum,
    // a frame cut off by a gap, bytes that never formed a header.
    std::uint32_t brokenFrames = 0;
    // Negative answers to us, response-pending ones aside, and the last one's
    // refused service and code.
    std::uint32_t negatives = 0;
    std::uint8_t negativeService = 0;
    std::uint8_t negativeCode = 0;
};

enum class LineEventKind {
    Sent,      // a frame of ours has gone out whole
    Echo,      // the adapter's echo of a frame of ours
    Received,  // a correct frame addressed to us
    Pending,   // a response-pending answer addressed to us
    Other,     // a correct frame between other nodes
    Broken,    // received bytes dropped without making a correct frame
    Repeated,  // a request's time-out ran out; it goes out again
    GivenUp,   // a request's last time-out ran out, or it was abandoned
};

struct LineEvent {
    LineEventKind kind = LineEventKind::Sent;
    // The line's speed as the channel last set it.
    std::uint32_t baud = 0;
    // The frame's bytes (Sent, Echo, Received, Pending, Other, Broken: the
    // bytes dropped) or the request's (Repeated, GivenUp); valid only during
    // the call.
    const std::uint8_t* bytes = nullptr;
    int length = 0;
};

// Called on the link's thread (or, for an abandoned request, the caller's)
// with the link's lock held: it must only copy what it keeps.
using LineObserver = std::function<void(const LineEvent&)>;

}  // namespace varnok
