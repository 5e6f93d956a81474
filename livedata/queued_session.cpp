/*
 * Implements UnitSession by forwarding each call to a CSock link object. Reads and writes pass the
 * object's number, offset, value buffer and length, with a last argument of 1 for the waiting
 * forms and 0 for the queued ones. Open also keeps the unit's identification text for
 * Identification().
 */
#include "livedata/queued_session.h"

#include <array>

#include "livedata/poll_schedule.h"
#include "livedata/session_text.h"

namespace varnok {

SessionStart QueuedSession::Open(const std::string& devicePath) {
    SessionStart start;
    // Cleared first, so a failed open or a unit that gives no identification leaves it empty.
    identification.clear();
    const int opened = sock.OpenSession(devicePath, kSessionBaud);
    start.line = sock.LastConnect();
    // OpenSession returns zero when the port could not be opened; the port error is then fetched
    // before the session is dropped.
    if (opened == 0) {
        start.portError = sock.PortOpenError();
        sock.DropSession();
        return start;
    }
    start.open = true;

    // The identification answer lands here with a zero after it; the unit's
    // text is Windows-1251, its character positions are byte positions.
    std::array<char, 256> identText{};
    start.identified = sock.Request(kReadEcuIdentification, 0, 1, identText.data(), 0, 0,
                                    static_cast<std::int32_t>(identText.size())) != 0;
    if (start.identified) {
        // The buffer starts zeroed, so the string ends at the first zero byte the answer leaves in
        // it.
        start.identification = std::string(identText.data());
        start.firmwareVersion = FirmwareVersion(start.identification);
        identification = start.identification;
    }

    const std::uint16_t one = 1;
    // The identification request has returned before this point, and the marker write and the
    // running-word read that follow both wait.
    sock.WriteObject(objects::kConnectMarker.object, objects::kConnectMarker.offset, &one, 2, 1);
    sock.ReadObject(objects::kEngineRunning.object, objects::kEngineRunning.offset,
                    ValueBuffer(objects::kEngineRunning), 2, 1);
    for (const DataObject* read : ConnectReads()) {
        ReadQueued(*read);
    }
    return start;
}

int QueuedSession::Close(Ending ending) {
    if (!IsOpen()) {
        return 0;
    }
    // The flag tells CloseSession whether the unit had gone silent; the result is the count of
    // writes lost at the close.
    sock.CloseSession(ending == Ending::UnitSilent);
    return sock.WritesLostAtClose();
}

bool QueuedSession::IsOpen() const {
    return sock.sessionOpen.load() != 0;
}

int QueuedSession::ReadWaiting(const DataObject& object) {
    return sock.ReadObject(object.object, object.offset, ValueBuffer(object), object.length, 1);
}

void QueuedSession::ReadQueued(const DataObject& object) {
    sock.ReadObject(object.object, object.offset, ValueBuffer(object), object.length, 0);
}

int QueuedSession::WriteWaiting(const DataObject& object, const void* bytes) {
    return sock.WriteObject(object.object, object.offset, bytes, object.length, 1);
}

void QueuedSession::WriteQueued(const DataObject& object, const void* bytes) {
    sock.WriteObject(object.object, object.offset, bytes, object.length, 0);
}

int QueuedSession::QueueDepth() const {
    return sock.QueueDepth();
}

void QueuedSession::ClearFaults() {
    sock.ClearFaults();
}

int QueuedSession::StoreSettings() {
    return sock.StoreSettings();
}

}  // namespace varnok
