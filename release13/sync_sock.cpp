/*
 * Carries one request at a time over the link. Request validates the service and length, takes
 * lineLock and calls Exchange, which encodes, sends and polls TakeAnswer every kPollStepMs until
 * an answer is taken, refused or kAnswerWaitMs has passed. Chunked splits object reads and writes
 * into kObjectChunk pieces. Opening, closing and storing settings run shared step sequences under
 * lineLock, while portInUse and sessionOpen track the port and the session.
 */
#include "release13/sync_sock.h"

#include <algorithm>
#include <array>

#include "link/session_steps.h"
#include "link/value_lock.h"

namespace varnok::release13 {

namespace {

// Identification answers hold at most 254 bytes after the service identifier.
constexpr std::int32_t kDefaultAnswerCapacity = 256;

}  // namespace

CSock::CSock(Link& l, SerialChannel& c, Clock& k) : link(l), channel(c), clock(k) {
    link.SetSignalWorker(nullptr);
}

CSock::~CSock() {
    std::lock_guard lock(lineLock);
    // A port still in use at destruction is closed without stop requests.
    if (portInUse) {
        DropSession();
    }
}

int CSock::Request(std::uint8_t target, std::uint8_t service, std::uint16_t object,
                   std::uint16_t offset, std::int32_t length, void* buffer) {
    // These services are rejected with the same 0 as a failed exchange.
    if (service == kReadDataByLocalIdentifier || !KnownService(service)) {
        return 0;
    }
    const bool objectService = service == kReadDataObject || service == kWriteDataObject;
    // A length above kObjectChunk is rejected here; Chunked splits larger objects before calling.
    if (objectService && (length < 0 || length > kObjectChunk)) {
        return 0;
    }
    std::lock_guard lock(lineLock);
    if (!portInUse) {
        return 0;
    }
    return Exchange(target, service, object, offset, length, static_cast<std::uint8_t*>(buffer));
}

int CSock::Exchange(std::uint8_t target, std::uint8_t service, std::uint16_t object,
                    std::uint16_t offset, std::int32_t length, std::uint8_t* buffer) {
    // Count stays 0 except for object services, and only writes carry bytes.
    ServiceRequest request{service, 0, object, offset};
    if (service == kReadDataObject || service == kWriteDataObject) {
        request.count = length;
    }
    if (service == kWriteDataObject) {
        request.bytes = buffer;
    }
    RequestData data;
    const std::uint16_t dataLength = EncodeRequest(request, baud, timing, data);
    // An encoded length of 0 means the request could not be built.
    if (dataLength == 0 || link.LinkSend(target, dataLength, data.data()) == 0) {
        return 0;
    }
    // Unsigned tick subtraction keeps the timeout correct across a counter wrap.
    const std::uint32_t start = clock.TickCount();
    bool taken = false;
    do {
        switch (TakeAnswer(service, object, offset, length, buffer)) {
            case Answer::Refused:
                return 0;
            case Answer::Taken:
                taken = true;
                break;
            case Answer::None:
                break;
        }
        // The step sleep also runs once after an answer is taken, before the loop ends.
        clock.Sleep(kPollStepMs);
    } while (!taken && clock.TickCount() - start < kAnswerWaitMs);
    return taken ? 1 : 0;
}

CSock::Answer CSock::TakeAnswer(std::uint8_t service, std::uint16_t object, std::uint16_t offset,
                                std::int32_t length, std::uint8_t* buffer) {
    std::array<std::uint8_t, kMaxFrameLength> answer{};
    std::uint8_t source = 0;
    std::uint16_t n = kMaxFrameLength;
    // Frames from other addresses or empty frames are ignored and the wait goes on.
    if (link.LinkReceive(source, n, answer.data()) == 0 || source != unitAddress || n == 0) {
        return Answer::None;
    }
    if (answer[0] == kNegativeResponse) {
        // Any refusal ends the request, whatever request it refers to.
        return Answer::Refused;
    }
    // A positive answer carries the service plus kPositiveResponse; other answers are ignored.
    if (answer[0] != static_cast<std::uint8_t>(service + kPositiveResponse)) {
        return Answer::None;
    }
    switch (service) {
        case kReadEcuIdentification: {
            // With no length given, up to 256 bytes are taken: a 10-byte answer copies 9.
            const std::int32_t capacity = length > 0 ? length : kDefaultAnswerCapacity;
            const std::int32_t count = std::min<std::int32_t>(n - 1, capacity);
            if (buffer != nullptr) {
                CopyValue(buffer, &answer[1], static_cast<std::size_t>(count));
            }
            return Answer::Taken;
        }
        case kReadDataObject: {
            // A read answer is E0, object, offset, data. One for another
            // object or offset belongs to an earlier request whose thread
            // has stopped waiting: it is not ours, and the wait goes on.
            if (n < 5 || Word(&answer[1]) != object || Word(&answer[3]) != offset) {
                return Answer::None;
            }
            // Shorter data than requested is accepted; e.g. length 2 with n = 8 gives 3 bytes and
            // is refused.
            const std::int32_t count = n - 5;
            if (count > length) {
                return Answer::Refused;
            }
            if (buffer != nullptr) {
                CopyValue(buffer, &answer[5], static_cast<std::size_t>(count));
            }
            return Answer::Taken;
        }
        default:
            // Other services need only the positive answer; no data is copied.
            return Answer::Taken;
    }
}

int CSock::Chunked(std::uint8_t service, std::uint16_t object, std::uint16_t offset,
                   std::uint8_t* buffer, std::int32_t length) {
    // A length of 0 skips the loop and succeeds.
    if (length < 0) {
        return 0;
    }
    for (std::int32_t start = 0; start < length; start += kObjectChunk) {
        const std::int32_t chunk = std::min(kObjectChunk, length - start);
        // Offsets wrap at 16 bits as the chunks advance.
        const auto at = static_cast<std::uint16_t>((offset + start) & 0xFFFF);
        // The first failing chunk ends the transfer; chunks already sent are not undone.
        if (Request(unitAddress, service, object, at, chunk,
                    buffer != nullptr ? buffer + start : nullptr) == 0) {
            return 0;
        }
    }
    return 1;
}

int CSock::ReadObject(std::uint16_t object, std::uint16_t offset, void* buffer,
                      std::int32_t length) {
    return Chunked(kReadDataObject, object, offset, static_cast<std::uint8_t*>(buffer), length);
}

int CSock::WriteObject(std::uint16_t object, std::uint16_t offset, const void* buffer,
                       std::int32_t length) {
    // Only read from: the bytes go into the request data.
    return Chunked(kWriteDataObject, object, offset,
                   const_cast<std::uint8_t*>(static_cast<const std::uint8_t*>(buffer)), length);
}

int CSock::ClearFaults() {
    return Request(unitAddress, kClearDiagnosticInformation);
}

int CSock::StoreSettings() {
    std::lock_guard lock(lineLock);
    return StoreSettingsSteps(
        clock,
        [this](std::uint16_t object, std::uint16_t offset, std::uint16_t value) {
            // The word goes out as its two bytes in host order.
            return WriteObject(object, offset, &value, 2);
        },
        [this](std::uint16_t object, std::uint16_t offset, std::uint16_t& value) {
            return ReadObject(object, offset, &value, 2);
        });
}

int CSock::OpenSession(const std::string& path, std::uint16_t sessionBaud) {
    std::lock_guard lock(lineLock);
    portName = path;
    baud = sessionBaud;
    // Cleared while the steps run, so IsOpen reads false until they succeed; portInUse is set
    // first so their requests can pass Request.
    sessionOpen.store(0);
    portInUse = true;
    const int opened = OpenSessionSteps(
        link, channel, clock, portName, testerAddress, baud, timing,
        [this](std::uint8_t service) { return Request(unitAddress, service); }, connectReport);
    sessionOpen.store(opened);
    return opened;
}

int CSock::CloseSession() {
    std::lock_guard lock(lineLock);
    // A read whose caller gave up waiting may still be on the line, and the
    // link would repeat it: its attempt now becomes its last and is waited
    // for, since the link takes StopDiagnosticSession only when idle.
    link.SetSingleAttempt(true);
    const std::uint32_t start = clock.TickCount();
    while (link.Busy() && clock.TickCount() - start < kAnswerWaitMs) {
        clock.Sleep(kPollStepMs);
    }
    CloseSessionSteps(
        channel, clock, [this](std::uint8_t service) { return Request(unitAddress, service); },
        // StopDiagnosticSession has been answered or given up by now; what
        // may still be on the line must not go out at 9600 baud.
        [this] { link.AbandonFrame(); });
    // The port is closed whatever the steps returned, and the result is always 1.
    ClosePort();
    return 1;
}

int CSock::DropSession() {
    std::lock_guard lock(lineLock);
    // Closes the port directly, with no stop requests.
    ClosePort();
    return 1;
}

void CSock::ClosePort() {
    sessionOpen.store(0);
    portInUse = false;
    channel.SerialClose();
}

}  // namespace varnok::release13
