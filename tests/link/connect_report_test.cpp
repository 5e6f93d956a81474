/*
 * Checks that DiagnoseConnect names a fault from the step a connect failed at, from whether the
 * adapter echoes, and from how the line counters grew between the report's before and after
 * snapshots. Each case adds its counters to one fixed earlier snapshot, so only what a step
 * brought decides its fault. The cases show that the same counts give different faults at
 * different steps: echo only is UnitSilent at StartCommunication but NoSessionStart at
 * StartDiagnosticSession. They also show that silence is NoReply or NoEcho depending on the
 * adapter flag alone.
 */
#include "link/connect_report.h"

#include <gtest/gtest.h>

namespace varnok::test {
namespace {

// What the line brought during the failed step, on top of what it had
// brought before it.
struct Case {
    const char* what;
    ConnectStep step;
    LineCounts during;
    // Only decides silent cases: with nothing arriving, false gives NoReply and true gives NoEcho.
    bool adapterEchoes;
    ConnectFault expected;
};

// Adds every counter of d to a, so after minus before equals d for each counter.
LineCounts Plus(LineCounts a, const LineCounts& d) {
    a.bytesIn += d.bytesIn;
    a.echoes += d.echoes;
    a.framesForMe += d.framesForMe;
    a.otherFrames += d.otherFrames;
    a.brokenFrames += d.brokenFrames;
    // The refusal's service and code are taken from d only when d holds a refusal; otherwise those
    // of a are kept. In "a refusal", after gets negatives 1, service 0x81 and code 0x22.
    if (d.negatives > 0) {
        a.negatives += d.negatives;
        a.negativeService = d.negativeService;
        a.negativeCode = d.negativeCode;
    }
    return a;
}

TEST(DiagnoseConnect, EachFailedStepIsJudgedByWhatTheLineBroughtDuringIt) {
    const LineCounts nothing{};
    const LineCounts echoOnly{.bytesIn = 15, .echoes = 3};
    const Case cases[] = {
        {"silence from an adapter not known to echo", ConnectStep::StartCommunication, nothing,
         false, ConnectFault::NoReply},
        {"silence from an adapter that echoed before", ConnectStep::StartCommunication, nothing,
         true, ConnectFault::NoEcho},
        {"the echo and nothing else", ConnectStep::StartCommunication, echoOnly, true,
         ConnectFault::UnitSilent},
        {"traffic of other nodes",
         ConnectStep::StartCommunication,
         {.bytesIn = 12, .otherFrames = 2},
         false,
         ConnectFault::UnitSilent},
        {"broken frames beside the echo",
         ConnectStep::StartCommunication,
         {.bytesIn = 40, .echoes = 3, .brokenFrames = 3},
         true,
         ConnectFault::Garbled},
        {"bytes that are still no frame",
         ConnectStep::StartCommunication,
         {.bytesIn = 2},
         false,
         ConnectFault::Garbled},
        {"a refusal",
         ConnectStep::StartCommunication,
         {.bytesIn = 11,
          .echoes = 1,
          .framesForMe = 1,
          .negatives = 1,
          .negativeService = 0x81,
          .negativeCode = 0x22},
         true,
         ConnectFault::Refused},
        {"an answer that is not the one asked for",
         ConnectStep::StartCommunication,
         {.bytesIn = 11, .framesForMe = 1},
         false,
         ConnectFault::WrongAnswer},
        {"StartDiagnosticSession unanswered", ConnectStep::StartDiagnosticSession, echoOnly, true,
         ConnectFault::NoSessionStart},
        {"the port refused the speed", ConnectStep::SessionSpeed, nothing, true,
         ConnectFault::SpeedNotSet},
        {"silence at the session's speed", ConnectStep::TesterPresent, echoOnly, true,
         ConnectFault::SilentAtSessionSpeed},
        {"noise at the session's speed",
         ConnectStep::TesterPresent,
         {.bytesIn = 9, .brokenFrames = 2},
         true,
         ConnectFault::SilentAtSessionSpeed},
        {"the port did not open", ConnectStep::OpenPort, nothing, false,
         ConnectFault::PortNotOpened},
        {"nothing failed", ConnectStep::None, nothing, false, ConnectFault::None},
    };
    // What came before the failed step (StartCommunication answered, say)
    // does not count for it.
    const LineCounts before{.bytesIn = 20, .echoes = 1, .framesForMe = 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConnectReport report;
        report.failedAt = c.step;
        report.before = before;
        // after is built from before, never the reverse, so a step with nothing new has after
        // equal to before rather than zero counters.
        report.after = Plus(before, c.during);
        report.sessionBaud = 57600;
        // sessionBaud must pass through unchanged for every case, including None and a failed
        // open; service and code are checked only for Refused.
        const ConnectDiagnosis diagnosis = DiagnoseConnect(report, c.adapterEchoes);
        EXPECT_EQ(diagnosis.fault, c.expected);
        EXPECT_EQ(diagnosis.sessionBaud, 57600u);
        if (c.expected == ConnectFault::Refused) {
            EXPECT_EQ(diagnosis.service, 0x81);
            EXPECT_EQ(diagnosis.code, 0x22);
        }
    }
}

}  // namespace
}  // namespace varnok::test
