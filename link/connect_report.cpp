/*
 * Turns a failed connect's report into one fault by comparing the line's counts at the failed
 * step's start and end. Failures of the port itself decide at once; otherwise the checks run in a
 * fixed order, from a negative answer through wrong or broken frames down to silence, and the
 * first that holds decides.
 */
#include "link/connect_report.h"

namespace varnok {

ConnectDiagnosis DiagnoseConnect(const ConnectReport& report, bool adapterEchoes) {
    ConnectDiagnosis diagnosis;
    diagnosis.sessionBaud = report.sessionBaud;
    const LineCounts& a = report.after;
    const LineCounts& b = report.before;
    const auto fault = [&diagnosis](ConnectFault f) {
        diagnosis.fault = f;
        return diagnosis;
    };
    switch (report.failedAt) {
        case ConnectStep::None:
            return diagnosis;
        case ConnectStep::OpenPort:
            return fault(ConnectFault::PortNotOpened);
        case ConnectStep::SessionSpeed:
            return fault(ConnectFault::SpeedNotSet);
        default:
            break;
    }
    // A negative answer outranks every other sign, even at the session's speed.
    if (a.negatives > b.negatives) {
        diagnosis.service = a.negativeService;
        diagnosis.code = a.negativeCode;
        return fault(ConnectFault::Refused);
    }
    if (report.failedAt == ConnectStep::TesterPresent) {
        return fault(ConnectFault::SilentAtSessionSpeed);
    }
    if (a.framesForMe > b.framesForMe) {
        return fault(ConnectFault::WrongAnswer);
    }
    if (report.failedAt == ConnectStep::StartDiagnosticSession) {
        return fault(ConnectFault::NoSessionStart);
    }
    if (a.brokenFrames > b.brokenFrames) {
        return fault(ConnectFault::Garbled);
    }
    if (a.echoes > b.echoes || a.otherFrames > b.otherFrames) {
        return fault(ConnectFault::UnitSilent);
    }
    // No byte came in during the step; an adapter known to echo should at least have echoed.
    if (a.bytesIn == b.bytesIn) {
        return fault(adapterEchoes ? ConnectFault::NoEcho : ConnectFault::NoReply);
    }
    // Bytes still on their way to making a frame when the step gave up.
    return fault(ConnectFault::Garbled);
}

}  // namespace varnok
