/*
 * Runs the open, close and store sequences on the caller's thread, through callables that the link
 * object supplies. The open wraps each of its steps so that a failure records which step failed
 * and the line's counts around that step.
 */
#include "link/session_steps.h"

namespace varnok {

int OpenSessionSteps(Link& link, SerialChannel& channel, Clock& clock, const std::string& path,
                     std::uint8_t testerAddress, std::uint16_t baud, const TimingTable& timing,
                     const SessionRequest& request, ConnectReport& report) {
    report = ConnectReport{};
    report.sessionBaud = baud;
    // Runs one step; on its failure notes it with the line's counts.
    const auto step = [&](ConnectStep which, const std::function<int()>& run) {
        // Counts are taken before every step, so a failure reports only what the line brought
        // during that step.
        report.before = link.Counts();
        if (run() != 0) {
            return true;
        }
        report.after = link.Counts();
        report.failedAt = which;
        return false;
    };
    if (!step(ConnectStep::OpenPort,
              [&] { return channel.SerialOpen(path, testerAddress, kLineBaud); }) ||
        !step(ConnectStep::StartCommunication, [&] { return request(kStartCommunication); }) ||
        !step(ConnectStep::StartDiagnosticSession,
              [&] { return request(kStartDiagnosticSession); })) {
        return 0;
    }
    link.SetTiming(SessionLinkTiming(timing));
    // The pause comes after the link's timing has changed and before the port's speed does.
    clock.Sleep(kSessionPauseMs);
    if (!step(ConnectStep::SessionSpeed, [&] { return channel.SerialSetBaud(baud); }) ||
        !step(ConnectStep::TesterPresent, [&] { return request(kTesterPresent); })) {
        return 0;
    }
    // On success, before and after span only the last step, TesterPresent.
    report.after = link.Counts();
    return 1;
}

void CloseSessionSteps(SerialChannel& channel, Clock& clock, const SessionRequest& request,
                       const std::function<void()>& settle) {
    request(kStopDiagnosticSession);
    clock.Sleep(kSessionPauseMs);
    settle();
    channel.SerialSetBaud(kLineBaud);
    request(kStopCommunication);
}

int StoreSettingsSteps(Clock& clock, const WordWrite& write, const WordRead& read) {
    if (write(kStoreObject, 0, 1) == 0) {
        return 0;
    }
    // Starting at 1 makes the loop pause and read at least once.
    std::uint16_t status = 1;
    while (status == 1) {
        clock.Sleep(kStorePollMs);
        if (read(kStoreObject, 0, status) == 0) {
            return 0;
        }
    }
    // A read value other than 0 or 1 ends the loop and fails the store.
    return status == 0 ? 1 : 0;
}

}  // namespace varnok
