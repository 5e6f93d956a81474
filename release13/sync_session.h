// SyncSession: the session of release 1.3 on its synchronous link object.
//
// Open runs Connection::Connect (connection.h): the session, the
// identification, the connect marker, the settings stored while the engine
// stands, the engine totals, and the polling thread started. Every read and
// write is sent at once and waited for; there is no queue, so a queued read
// and a queued write are a read and a write whose result is not looked
// at, and the queue depth is always 0.
// Close is the disconnect: the polling thread stopped and the session ended,
// without stop requests once the unit has been found lost.
//
// Each Open counts as a new session (Number), so that a hand-off of the
// polling thread that arrives late can tell whether its session still runs.
//
// Main thread only, except that the link-lost handler runs on the polling
// thread and Number may be read there. The link object and the clock must
// outlive the session.
#pragma once

#include <atomic>
#include <cstdint>

#include "livedata/unit_session.h"
#include "release13/connection.h"

namespace varnok::release13 {

class SyncSession final : public UnitSession {
public:
    SyncSession(CSock& sock, Clock& clock, PollThread::LinkLostHandler linkLost);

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

    // Connects so far, the one running included.
    std::uint64_t Number() const { return number.load(); }
    Connection& Link() { return connection; }

private:
    CSock& sock;
    Connection connection;
    std::atomic<std::uint64_t> number{0};
};

}  // namespace varnok::release13
