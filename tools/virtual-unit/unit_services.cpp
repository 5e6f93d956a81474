/*
 * Turns one request's data bytes into the unit's answer, as a KWP2000-style responder over a
 * UnitModel. Handle is the only entry: it first ends a session that has been quiet longer than
 * quietLimitMs, then either refuses the request or passes it to Dispatch, which checks length and
 * session rules and asks the model for data. Two flags make up the state: communicating (set by
 * StartCommunication) and session (set by StartDiagnosticSession), along with the session's speed
 * and quiet limit. Every answer carries baudAfter, the speed the line must take once the answer
 * has left, or 0 for no change.
 */
#include "tools/virtual-unit/unit_services.h"

#include <algorithm>

#include "link/frame.h"
#include "link/services.h"

namespace varnok::unit {

namespace {

constexpr std::uint8_t kPositive = kPositiveResponse;
constexpr std::int64_t kDefaultQuietLimitMs = 5000;
constexpr std::uint8_t kIdentificationOption = 0x80;
// Data bytes one frame carries, its length byte being 8 bits.
constexpr std::size_t kMaxFrameData = 255;
constexpr std::uint8_t kDiagnosticMode = 0x80;
// Key bytes of the answer to StartCommunication: the unit speaks frames with
// address bytes and with or without a length byte.
constexpr std::uint8_t kKeyByte1 = 0xEF;
constexpr std::uint8_t kKeyByte2 = 0x8F;
// The one local identifier the unit answers: speed, coolant and supply.
constexpr std::uint8_t kEngineSummary = 0x01;

// Two bytes, low byte first; bits above 16 are dropped.
void PutWord(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// Only the last two decimal digits are kept: 12 gives 0x12, and 123 gives 0x23.
std::uint8_t Bcd(unsigned value) {
    return static_cast<std::uint8_t>(((value / 10) % 10) << 4 | (value % 10));
}

bool SupportedBaud(std::uint32_t baud) {
    return baud == 9600 || baud == 19200 || baud == 38400 || baud == 57600 || baud == 115200;
}

// The first byte is the service plus the positive-response offset (1A becomes 5A), followed by the
// rest unchanged; baudAfter stays 0.
ServiceAnswer Positive(std::uint8_t service, std::vector<std::uint8_t> rest = {}) {
    ServiceAnswer answer;
    answer.data.push_back(static_cast<std::uint8_t>(service + kPositive));
    answer.data.insert(answer.data.end(), rest.begin(), rest.end());
    return answer;
}

ServiceAnswer Refused(std::uint8_t service, std::uint8_t code) {
    return ServiceAnswer{Refusal(service, code), 0};
}

}  // namespace

// Three bytes: the negative-response marker, the refused service and the code. Also used outside
// this file for response-pending answers and forced refusals.
std::vector<std::uint8_t> Refusal(std::uint8_t service, std::uint8_t code) {
    return {kNegativeResponse, service, code};
}

UnitServices::UnitServices(UnitModel& m) : model(m), quietLimitMs(kDefaultQuietLimitMs) {}

// Drops both the communication and the diagnostic session, so every request but StartCommunication
// is refused again until one arrives.
void UnitServices::EndSession() {
    communicating = false;
    session = false;
    sessionBaud = kLineBaud;
    quietLimitMs = kDefaultQuietLimitMs;
}

// Returns the speed the line must fall back to: kLineBaud if the ended session ran at another
// speed, otherwise 0. With the default limit, a request at 1000 ms followed by the next at 6001 ms
// ends the session, because 5001 > 5000.
std::uint32_t UnitServices::Expire(std::int64_t nowMs) {
    if (!communicating || nowMs - lastRequestMs <= quietLimitMs) {
        return 0;
    }
    const bool wasFast = Baud() != kLineBaud;
    EndSession();
    return wasFast ? kLineBaud : 0;
}

// An empty request gets an empty answer, so nothing is sent.
ServiceAnswer UnitServices::Handle(const std::uint8_t* data, std::size_t length,
                                   std::int64_t nowMs) {
    if (length == 0) {
        return {};
    }
    // Expire runs before the request is judged, so a request that arrives after the time-out is
    // treated as coming to a unit that has ended its session. Unless it is StartCommunication, it
    // is refused, and its answer still takes the line back to 9600 baud.
    const std::uint32_t fellBack = Expire(nowMs);
    // The quiet time restarts with every request, refused ones included.
    lastRequestMs = nowMs;
    const std::uint8_t service = data[0];
    ServiceAnswer answer = !communicating && service != kStartCommunication
                               ? Refused(service, kConditionsNotCorrect)
                               : Dispatch(service, data, length);
    // A speed change set by the service itself takes precedence over the fall-back from the
    // time-out.
    if (answer.baudAfter == 0) {
        answer.baudAfter = fellBack;
    }
    return answer;
}

ServiceAnswer UnitServices::Dispatch(std::uint8_t service, const std::uint8_t* data,
                                     std::size_t length) {
    switch (service) {
        case kStartCommunication:
            communicating = true;
            return Positive(service, {kKeyByte1, kKeyByte2});
        case kStopCommunication: {
            ServiceAnswer answer = Positive(service);
            // The speed drops back only if a diagnostic session had changed it; otherwise the line
            // stays where it was.
            answer.baudAfter = session ? kLineBaud : 0;
            EndSession();
            return answer;
        }
        case kStartDiagnosticSession:
            return StartSession(data, length);
        case kStopDiagnosticSession: {
            if (!session) {
                return Refused(service, kConditionsNotCorrect);
            }
            ServiceAnswer answer = Positive(service);
            answer.baudAfter = kLineBaud;
            // The communication stays up, so the program may start a new session without a new
            // StartCommunication.
            session = false;
            sessionBaud = kLineBaud;
            return answer;
        }
        case kTesterPresent:
            if (length != 2 || (data[1] != 0x01 && data[1] != 0x02)) {
                return Refused(service, kInvalidFormat);
            }
            // 3E 01 gets 7E; 3E 02 gets an empty answer, so no frame goes out.
            return data[1] == 0x01 ? Positive(service) : ServiceAnswer{};  // 02: no answer wanted
        case kReadEcuIdentification: {
            if (length != 2 || data[1] != kIdentificationOption) {
                return Refused(service, kInvalidFormat);
            }
            // A text longer than one frame holds is cut: the answer's 5A and
            // 80 leave room for 253 of its bytes.
            const std::string text = model.Identification().substr(0, kMaxFrameData - 2);
            std::vector<std::uint8_t> rest{kIdentificationOption};
            rest.insert(rest.end(), text.begin(), text.end());
            return Positive(service, rest);
        }
        case kReadDtcByStatus:
            // The two bytes after the service are only counted; every present fault is reported
            // whatever they ask for.
            if (length != 3) {
                return Refused(service, kInvalidFormat);
            }
            return TroubleCodes();
        case kClearDiagnosticInformation:
            if (length < 2 || length > 3) {
                return Refused(service, kInvalidFormat);
            }
            if (!session) {
                return Refused(service, kConditionsNotCorrect);
            }
            model.ClearFaults();
            // The positive answer repeats the one or two group bytes of the request.
            return Positive(service, std::vector<std::uint8_t>(data + 1, data + length));
        case kReadDataByLocalIdentifier:
            if (length != 2) {
                return Refused(service, kInvalidFormat);
            }
            return LocalIdentifier(data[1]);
        case kReadDataObject:
            return ReadObject(data, length);
        case kWriteDataObject:
            return WriteObject(data, length);
        default:
            return Refused(service, kServiceNotSupported);
    }
}

ServiceAnswer UnitServices::StartSession(const std::uint8_t* data, std::size_t length) {
    // 10 80, baud rate, six timing values in milliseconds.
    if (length != 16 || data[1] != kDiagnosticMode) {
        return Refused(data[0], kInvalidFormat);
    }
    const std::uint32_t baud = Word(data + 2);
    if (!SupportedBaud(baud)) {
        return Refused(data[0], kRequestOutOfRange);
    }
    session = true;
    sessionBaud = baud;
    const std::uint16_t quiet = Word(data + 4);
    quietLimitMs = quiet != 0 ? quiet : kDefaultQuietLimitMs;
    ServiceAnswer answer = Positive(data[0], {kDiagnosticMode});
    // The answer is still sent at the old speed; the new speed applies only after it has left.
    answer.baudAfter = baud;
    return answer;
}

ServiceAnswer UnitServices::ReadObject(const std::uint8_t* data, std::size_t length) {
    // A0, object, offset, count.
    if (length != 7) {
        return Refused(data[0], kInvalidFormat);
    }
    const std::uint16_t object = Word(data + 1);
    const std::uint16_t offset = Word(data + 3);
    const std::uint16_t count = Word(data + 5);
    // The answer carries 5 bytes besides the data and must fit one frame.
    if (count > kMaxFrameLength - 10) {
        return Refused(data[0], kRequestOutOfRange);
    }
    std::vector<std::uint8_t> bytes;
    if (const std::uint8_t code = model.Read(object, offset, count, bytes); code != 0) {
        return Refused(data[0], code);
    }
    // The answer repeats the request's object and offset (four bytes) ahead of the data, so a
    // reader can check which read it got.
    std::vector<std::uint8_t> rest(data + 1, data + 5);
    rest.insert(rest.end(), bytes.begin(), bytes.end());
    return Positive(data[0], rest);
}

ServiceAnswer UnitServices::WriteObject(const std::uint8_t* data, std::size_t length) {
    // A1, object, offset, the bytes.
    if (length < 5) {
        return Refused(data[0], kInvalidFormat);
    }
    if (!session) {
        return Refused(data[0], kConditionsNotCorrect);
    }
    // Five bytes of header leave length minus five bytes of data; a bare header (length 5) writes
    // zero bytes.
    const auto count = static_cast<std::uint16_t>(length - 5);
    if (const std::uint8_t code = model.Write(Word(data + 1), Word(data + 3), data + 5, count);
        code != 0) {
        return Refused(data[0], code);
    }
    return Positive(data[0], std::vector<std::uint8_t>(data + 1, data + 5));
}

ServiceAnswer UnitServices::TroubleCodes() const {
    // 58, number of codes, then per code: the number in two BCD bytes and its state.
    const auto faults = model.PresentFaults();
    std::vector<std::uint8_t> rest{static_cast<std::uint8_t>(faults.size())};
    for (const auto& fault : faults) {
        // Fault 1234 is sent as 12 34 followed by its state byte.
        rest.push_back(Bcd(fault.number / 100u));
        rest.push_back(Bcd(fault.number % 100u));
        rest.push_back(fault.state);
    }
    return Positive(kReadDtcByStatus, rest);
}

ServiceAnswer UnitServices::LocalIdentifier(std::uint8_t identifier) const {
    if (identifier != kEngineSummary) {
        return Refused(kReadDataByLocalIdentifier, kRequestOutOfRange);
    }
    std::vector<std::uint8_t> rest{identifier};
    // Objects 100, 115 and 117 at offset 0, each read as 2 bytes and sent low byte first. The
    // answer is therefore 61 01 followed by six bytes.
    for (const auto& [object, offset] : {std::pair{100, 0}, {115, 0}, {117, 0}}) {
        std::int64_t value = 0;
        model.Peek(static_cast<std::uint16_t>(object), static_cast<std::uint16_t>(offset), 2,
                   value);
        PutWord(rest, static_cast<std::uint32_t>(value));
    }
    return Positive(kReadDataByLocalIdentifier, rest);
}

}  // namespace varnok::unit
