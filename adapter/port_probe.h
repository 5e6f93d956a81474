// One look at a serial port for a control unit: the port is opened at
// 9600 baud, StartCommunication (0x81) goes out once with the link's
// default timing (three attempts), and where the unit answers,
// StopCommunication (0x82) follows, so that the unit is left as it was
// found. Then the port is closed.
//
// A port another program holds is refused by the channel without being
// touched (PortError::InUse): nothing is written to it.
//
// What the probe tells:
// - whether our own frame came back (the adapter echoes what it sends: the
//   link counts such a frame as an echo);
// - whether the unit answered, and the round trip: from the moment our
//   request had gone out whole to the moment the answer was in whole, on
//   the clock handed in;
// - why the port could not be opened.
//
// An unanswered StartCommunication takes about 3 x (request gap + frame
// time + 60 ms), some 0.4 s; the whole probe never runs longer than
// kProbeLimitMs from the open on, whatever the channel does.
//
// Threads: Probe runs on the calling thread and blocks it; `cancelled` may
// be set from any other thread. The clock must be safe to read from the
// channel's link thread as well (the program's SteadyClock is). One probe
// at a time per PortProbe; the link, channel and clock are the probe's
// alone meanwhile, and must outlive it.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "link/clock.h"
#include "link/link.h"
#include "link/serial_channel.h"

namespace varnok {

struct ProbeResult {
    // None: the port opened, and the rest tells what the line did.
    PortError portError = PortError::None;
    // Our StartCommunication came back from the adapter.
    bool echoSeen = false;
    // The unit answered StartCommunication positively.
    bool unitAnswered = false;
    // From our request's end on the line to the answer's end, when answered.
    std::optional<std::uint32_t> roundTripMs;
    // StopCommunication was answered (only tried after an answer).
    bool stopAnswered = false;
    // The unit refused StartCommunication (a negative answer): something
    // answers there, but not as a unit of ours would.
    bool refused = false;
    // The probe was cancelled before it had an answer.
    bool cancelled = false;
    // Bytes that came in from the line, echo included.
    std::uint32_t bytesIn = 0;
};

class PortProbe {
public:
    // No port is held longer than this, from the open to the close.
    static constexpr std::uint32_t kProbeLimitMs = 900;
    // How often the waiting thread looks for the answer: a link tick. The
    // round trip is timed by the link's own events, not by this.
    static constexpr std::uint32_t kPollStepMs = 10;

    // `channel` drives `link` (NativeSerialChannel(link) in the program).
    PortProbe(Link& link, SerialChannel& channel, Clock& clock);

    // Probes the port at `devicePath` (a path, not a port name: see
    // link/device_path.h). `cancelled`, when given, is looked at before the
    // port is opened and while the probe waits; a cancelled probe still
    // sends StopCommunication to a unit that has answered, and closes the
    // port.
    ProbeResult Probe(const std::string& devicePath, const std::atomic<bool>* cancelled = nullptr);

private:
    enum class Outcome { Answered, Refused, GivenUp, Cancelled };
    // Sends one request and waits for its answer until `deadline` on the clock.
    Outcome Exchange(std::uint8_t service, std::uint32_t deadline,
                     const std::atomic<bool>* cancelled);

    Link& link;
    SerialChannel& channel;
    Clock& clock;
};

}  // namespace varnok
