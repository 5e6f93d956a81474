/*
 * Turns recorded exchange events into the tab-separated text of the exchange log. ExchangeLogText
 * writes the header lines, then passes each entry with its local time to ExchangeFields.
 * ExchangeFields formats the time, the baud rate and the hex bytes, finds the frame's data through
 * DataOf and names its service through DescribeService and ServiceName, then sets the direction
 * and the note by the entry's kind. ExchangeLine joins the fields, and dates are worked out from
 * milliseconds alone.
 */
#include "exchangelog/exchange_text.h"

#include <array>
#include <cstdio>

#include "link/services.h"

namespace varnok {

namespace {

// Every line of the file, header lines included, ends with this pair.
constexpr char kEnd[] = "\r\n";

// Two uppercase hex digits, high nibble first: 0xA5 gives "A5".
std::string Hex2(std::uint8_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[value >> 4], kDigits[value & 0x0F]};
}

// Days since 1970-01-01 as a civil date (proleptic Gregorian calendar).
void CivilDate(std::int64_t days, int& year, int& month, int& day) {
    // Shifts the epoch so that each year starts in March (shifted 0 is month 3); for days 0 this
    // gives era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306, shifted 10, so day 1, month 1,
    // year 369 + 1600 + 1 = 1970.
    days += 719468;
    // Taking 146096 off negative counts makes this division round down instead of toward zero.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shifted = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * shifted + 2) / 5 + 1);
    month = static_cast<int>(shifted < 10 ? shifted + 3 : shifted - 9);
    // January and February belong to the year that began the March before, hence the added year.
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    // C++ division truncates toward zero, so a non-zero remainder with operands of opposite signs
    // takes one off: FloorDiv(-1, 86400000) is -1, not 0.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// The service's data of a frame (first byte the service), or length 0 when
// the bytes hold no data field.
struct FrameDataPart {
    const std::uint8_t* data = nullptr;
    int length = 0;
};

FrameDataPart DataOf(const std::uint8_t* frame, int length) {
    if (length < 2) {
        return {};
    }
    const std::uint8_t format = frame[0];
    // Bit 0x80 adds two header bytes, and zero low six bits mean the length sits in an extra byte
    // that ends the header. For "86 10 F0 A0 67 00 0E 00 02 A5": header 3, data length 6,
    // available min(6, 10 - 3 - 1) = 6, data from A0.
    const int header = 1 + ((format & 0x80) != 0 ? 2 : 0) + ((format & 0x3F) == 0 ? 1 : 0);
    // A length byte that lies past the given bytes counts as length 0.
    const int dataLength = (format & 0x3F) != 0 ? format & 0x3F
                           : header <= length   ? frame[header - 1]
                                                : 0;
    // The checksum follows the data; bytes of a broken frame may end early.
    const int available = std::min(dataLength, length - header - 1);
    // Negative when the bytes stop inside the header.
    if (available <= 0) {
        return {};
    }
    return {frame + header, available};
}

struct ServiceParts {
    std::string name;
    std::string note;
};

ServiceParts DescribeService(const std::uint8_t* frame, int length) {
    const FrameDataPart part = DataOf(frame, length);
    if (part.length == 0) {
        return {};
    }
    const std::uint8_t* data = part.data;
    ServiceParts parts;
    std::uint8_t service = data[0];
    // A negative response names the refused service in its second byte and the reason in its
    // third; the pending reason gets its own note instead of a code.
    if (service == kNegativeResponse) {
        if (part.length < 3) {
            return {"отказ", {}};
        }
        parts.name = ServiceName(data[1]);
        parts.note = data[2] == kResponsePending ? "ожидание ответа (78)"
                                                 : "отказ, код " + Hex2(data[2]) + "h";
        return parts;
    }
    // The kPositiveResponse bits are cleared so the request's name is found; ", ответ" marks the
    // response afterwards.
    const bool response = (service & kPositiveResponse) != 0;
    if (response) {
        service = static_cast<std::uint8_t>(service & ~kPositiveResponse);
    }
    parts.name = ServiceName(service);
    // With five or more data bytes, the two words after the service byte are appended as "a:b".
    if ((service == kReadDataObject || service == kWriteDataObject) && part.length >= 5) {
        parts.name += ' ' + std::to_string(Word(data + 1)) + ':' + std::to_string(Word(data + 3));
    }
    if (response) {
        parts.name += ", ответ";
    }
    return parts;
}

}  // namespace

std::string ExchangeClockText(std::int64_t localMs) {
    // Always 0 to 86399999, even before 1970: localMs -1 gives 86399999, printed as 23:59:59.999.
    const std::int64_t msOfDay = localMs - FloorDiv(localMs, 86400000) * 86400000;
    std::array<char, 40> text{};
    std::snprintf(text.data(), text.size(), "%02d:%02d:%02d.%03d",
                  static_cast<int>(msOfDay / 3600000), static_cast<int>(msOfDay / 60000 % 60),
                  static_cast<int>(msOfDay / 1000 % 60), static_cast<int>(msOfDay % 1000));
    return text.data();
}

std::string ExchangeDateTimeText(std::int64_t localMs) {
    int year = 0;
    int month = 0;
    int day = 0;
    // The same floor division as the clock part, so the date and the time agree for negative
    // times.
    CivilDate(FloorDiv(localMs, 86400000), year, month, day);
    std::array<char, 40> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02d-%02d ", year, month, day);
    return text.data() + ExchangeClockText(localMs);
}

std::string ServiceName(std::uint8_t service) {
    switch (service) {
        case kStartCommunication:
            return "StartCommunication";
        case kStopCommunication:
            return "StopCommunication";
        case kStartDiagnosticSession:
            return "StartDiagnosticSession";
        case kStopDiagnosticSession:
            return "StopDiagnosticSession";
        case kTesterPresent:
            return "TesterPresent";
        case kReadEcuIdentification:
            return "ReadEcuIdentification";
        case kReadDtcByStatus:
            return "ReadDTCByStatus";
        case kClearDiagnosticInformation:
            return "ClearDiagnosticInformation";
        case kReadDataByLocalIdentifier:
            return "ReadDataByLocalIdentifier";
        case kReadDataObject:
            return "ReadDataObject";
        case kWriteDataObject:
            return "WriteDataObject";
        default:
            return "служба " + Hex2(service) + "h";
    }
}

// The frame sets the service and the note first. Echoes, frames of other nodes, broken frames and
// the link's repeats replace the note, and a broken frame also loses its service name but keeps
// its bytes. Sent, Received and Pending keep the frame's own note, such as a refusal code.
ExchangeLineFields ExchangeFields(const ExchangeRecords& records, const ExchangeEntry& entry,
                                  std::int64_t localMs) {
    ExchangeLineFields fields;
    fields.time = ExchangeClockText(localMs);
    fields.baud = std::to_string(entry.baud);
    const std::uint8_t* bytes = records.Bytes(entry);
    for (int i = 0; i < entry.length; ++i) {
        if (i != 0) {
            fields.bytes += ' ';
        }
        fields.bytes += Hex2(bytes[i]);
    }
    ServiceParts service = DescribeService(bytes, entry.length);
    fields.service = std::move(service.name);
    fields.note = std::move(service.note);
    switch (entry.kind) {
        case LineEventKind::Sent:
            fields.direction = "→";
            break;
        case LineEventKind::Echo:
            fields.direction = "←";
            fields.note = "эхо";
            break;
        case LineEventKind::Received:
        case LineEventKind::Pending:
            fields.direction = "←";
            break;
        case LineEventKind::Other:
            fields.direction = "↔";
            fields.note = "кадр других узлов";
            break;
        case LineEventKind::Broken:
            fields.direction = "←";
            fields.service.clear();
            fields.note = "искажённый кадр";
            break;
        case LineEventKind::Repeated:
            fields.direction = "–";
            fields.note = "нет ответа, повтор";
            break;
        case LineEventKind::GivenUp:
            fields.direction = "–";
            fields.note = "нет ответа, запрос оставлен";
            break;
    }
    return fields;
}

std::string ExchangeLine(const ExchangeLineFields& fields) {
    return fields.time + '\t' + fields.baud + '\t' + fields.direction + '\t' + fields.bytes + '\t' +
           fields.service + '\t' + fields.note;
}

std::string ExchangeLogText(const ExchangeRecords& records, const ExchangeLogHeader& header,
                            const LocalTimeOf& localTime) {
    std::string text = "\xEF\xBB\xBF";
    text += "Журнал обмена Varnok";
    text += kEnd;
    text += "Программа: " + header.program + kEnd;
    if (!header.port.empty()) {
        text += "Порт: " + header.port + kEnd;
    }
    // Only with at least one entry: the span runs from the first entry's time to the last's.
    if (!records.entries.empty()) {
        text += "Время: с " + ExchangeDateTimeText(localTime(records.entries.front().timeMs)) +
                " по " + ExchangeDateTimeText(localTime(records.entries.back().timeMs)) +
                ", событий: " + std::to_string(records.entries.size()) + kEnd;
    }
    text += "Направление: → к блоку, ← от блока, ↔ между другими узлами, – действие программы";
    text += kEnd;
    text += kEnd;
    text += "Время\tСкорость, бод\tНаправление\tБайты\tСлужба\tЧто было";
    text += kEnd;
    // Each entry is converted to local time on its own, so an offset change within the log shows
    // in its lines.
    for (const ExchangeEntry& entry : records.entries) {
        text += ExchangeLine(ExchangeFields(records, entry, localTime(entry.timeMs)));
        text += kEnd;
    }
    return text;
}

}  // namespace varnok
