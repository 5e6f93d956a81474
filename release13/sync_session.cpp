/*
 * Implements UnitSession by forwarding directly to CSock and Connection. Every read and write
 * blocks until answered or given up, the queued forms just discard the result, and Open advances
 * the session counter before connecting.
 */
#include "release13/sync_session.h"

namespace varnok::release13 {

SyncSession::SyncSession(CSock& link, Clock& clock, PollThread::LinkLostHandler linkLost)
    : sock(link), connection(link, clock, std::move(linkLost)) {}

SessionStart SyncSession::Open(const std::string& devicePath) {
    // Counted before connecting, so even a failed connect invalidates any late hand-off from the
    // previous session.
    number.fetch_add(1);
    SessionStart start;
    start.open = connection.Connect(devicePath) != 0;
    // The line used is reported even when the connect failed.
    start.line = sock.LastConnect();
    if (!start.open) {
        start.portError = sock.PortOpenError();
        return start;
    }
    start.identified = connection.identified;
    start.identification = connection.identification;
    start.firmwareVersion = connection.firmwareVersion;
    return start;
}

int SyncSession::Close(Ending) {
    // The 1.3 window has no watchdog: a lost unit is dropped by the polling
    // thread's hand-off without stop requests, never closed here.
    connection.Disconnect();
    // Always reports 0, whatever Disconnect did.
    return 0;
}

bool SyncSession::IsOpen() const {
    return sock.sessionOpen.load() != 0;
}

int SyncSession::ReadWaiting(const DataObject& object) {
    // The answer lands in the object's value buffer; 0 means the read failed or timed out.
    return sock.ReadObject(object.object, object.offset, ValueBuffer(object), object.length);
}

void SyncSession::ReadQueued(const DataObject& object) {
    ReadWaiting(object);
}

int SyncSession::WriteWaiting(const DataObject& object, const void* bytes) {
    return sock.WriteObject(object.object, object.offset, bytes, object.length);
}

void SyncSession::WriteQueued(const DataObject& object, const void* bytes) {
    WriteWaiting(object, bytes);
}

int SyncSession::QueueDepth() const {
    // Nothing is ever queued, so there is never a backlog.
    return 0;
}

void SyncSession::ClearFaults() {
    sock.ClearFaults();
}

int SyncSession::StoreSettings() {
    return sock.StoreSettings();
}

}  // namespace varnok::release13
