// UnitSession: what the main window, its views and the calibration dialog
// ask of a session with the control unit. Each build implements it on its
// own link object: release 1.4 on the queued CSock (QueuedSession), release
// 1.3 on its synchronous link (release13/sync_session.h). The window frame
// knows no link object; it reaches the unit only through this.
//
// Reads go into the objects' program-wide value buffers (data_objects.h).
// A queued read's answer arrives later as the link's read notification; a
// link without a queue reads at once, and nothing is notified.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "link/connect_report.h"
#include "link/serial_channel.h"
#include "livedata/data_objects.h"

namespace varnok {

// What a connect learnt.
struct SessionStart {
    // The port was opened and the session started; the rest is meaningful
    // only then.
    bool open = false;
    // Why the port could not be opened when `open` is false.
    PortError portError = PortError::None;
    // Which opening step failed and what the line brought back; on success
    // the line's counts at the end of the opening (the adapter's echoes).
    ConnectReport line;
    // False when the unit refused or did not answer the identification.
    bool identified = false;
    // The identification as the unit sent it, in its code page (Windows-1251),
    // up to the first zero byte.
    std::string identification;
    // From characters 21 to 23 of the identification; 0 without one.
    std::uint16_t firmwareVersion = 0;
};

class UnitSession {
public:
    virtual ~UnitSession() = default;

    // Opens the port on `devicePath` and runs the build's connect sequence.
    // A port that cannot be opened leaves no session behind.
    virtual SessionStart Open(const std::string& devicePath) = 0;
    // How a session ends: by the user (or the window closing), or because the
    // unit has not been heard for a second (the connection watchdog), when
    // no answer is waited for beyond the stop's pause.
    enum class Ending { ByUser, UnitSilent };
    // Ends an open session with its stop requests; nothing without one.
    // Returns how many of the writes still queued the unit did not take
    // (refused, unanswered or never sent); 0 for a link without a queue,
    // whose writes report their own results.
    virtual int Close(Ending ending) = 0;
    virtual bool IsOpen() const = 0;

    // Reads `object` and waits for the answer: 1 when it was read, else 0.
    virtual int ReadWaiting(const DataObject& object) = 0;
    // Reads `object` without waiting for the answer.
    virtual void ReadQueued(const DataObject& object) = 0;
    // Writes `object.length` bytes and waits for the answer: 1 when the
    // unit took them, else 0.
    virtual int WriteWaiting(const DataObject& object, const void* bytes) = 0;
    // Writes `object.length` bytes without waiting; they are copied at once.
    virtual void WriteQueued(const DataObject& object, const void* bytes) = 0;
    // Requests not yet answered; always 0 for a link without a queue.
    virtual int QueueDepth() const = 0;

    // ClearDiagnosticInformation; its answer is not looked at.
    virtual void ClearFaults() = 0;
    // Stores the settings permanently in the unit; 1 when it answered.
    virtual int StoreSettings() = 0;
};

}  // namespace varnok
