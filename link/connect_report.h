// Why a connect failed, judged from what the line brought back.
//
// The session's opening steps note which step failed and what the line had
// brought before it and after it gave up (LineCounts); DiagnoseConnect turns
// that into one fault a technician can act on. An adapter that does not echo
// the program's bytes and an adapter that is not on the line both bring
// nothing back: they are told apart only when the adapter is known to echo.
#pragma once

#include <cstdint>

#include "link/line_events.h"

namespace varnok {

// The opening steps in their order.
enum class ConnectStep {
    None,                    // every step succeeded, or none has run
    OpenPort,                // the port at 9600 baud
    StartCommunication,      // at 9600 baud
    StartDiagnosticSession,  // at 9600 baud
    SessionSpeed,            // the port to the session's speed
    TesterPresent,           // the first request at the session's speed
};

struct ConnectReport {
    ConnectStep failedAt = ConnectStep::None;
    // The line's counts when the failed step began and when it gave up.
    LineCounts before;
    LineCounts after;
    // The session's speed.
    std::uint32_t sessionBaud = 0;
};

enum class ConnectFault {
    None,
    PortNotOpened,         // the port's own error says why
    NoReply,               // nothing came back: no echo, no answer (an echo-less adapter, or none)
    NoEcho,                // nothing came back from an adapter known to echo
    UnitSilent,            // the echo, or other traffic, but no answer from the unit
    Garbled,               // bytes that never made a correct frame
    WrongAnswer,           // frames for us, but not the answer asked for
    Refused,               // a negative answer to one of the opening requests
    NoSessionStart,        // StartCommunication answered, StartDiagnosticSession not
    SpeedNotSet,           // the port refused the session's speed
    SilentAtSessionSpeed,  // answers at 9600 baud, none at the session's speed
};

struct ConnectDiagnosis {
    ConnectFault fault = ConnectFault::None;
    // Refused: the refused service and the unit's code.
    std::uint8_t service = 0;
    std::uint8_t code = 0;
    std::uint32_t sessionBaud = 0;
};

// `adapterEchoes`: this port's adapter has echoed the program's frames
// before (at an earlier connect or an adapter check).
ConnectDiagnosis DiagnoseConnect(const ConnectReport& report, bool adapterEchoes);

}  // namespace varnok
