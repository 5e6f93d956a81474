// QueuedSession: the session of release 1.4 on the queued link object.
//
// Open is the connect sequence: the session opened at 57600 baud, the
// unit's identification read and waited for, then the connect marker
// (object 103, offset 8) written and waited for, the engine running word
// read and waited for, and the connect reads (the engine totals) queued;
// their answers arrive as read notifications. A port that cannot be opened
// drops the session again. Close sends the stop requests of an open session.
//
// The link object must outlive the session.
#pragma once

#include <string>

#include "link/csock.h"
#include "livedata/unit_session.h"

namespace varnok {

class QueuedSession final : public UnitSession {
public:
    explicit QueuedSession(CSock& link) : sock(link) {}

    SessionStart Open(const std::string& devicePath) override;
    int Close(Ending ending) override;
    bool IsOpen() const override;
    int ReadWaiting(const DataObject& object) override;
    void ReadQueued(const DataObject& object) override;
    int WriteWaiting(const DataObject& object, const void* bytes) override;
    void WriteQueued(const DataObject& object, const void* bytes) override;
    int QueueDepth() const override;
    void ClearFaults() override;
    int StoreSettings() override;

    // The unit's identification as the last Open got it (its Windows-1251
    // bytes, the option byte 80 first); empty when the unit gave none.
    const std::string& Identification() const { return identification; }

private:
    CSock& sock;
    std::string identification;
};

}  // namespace varnok
