/*
 * Converts text between Windows-1251 and UTF-8, takes the firmware version and the name out of the
 * identification answer, and builds the Russian messages shown for port errors, connect faults and
 * a lost link. Cp1251ToUtf8 decodes byte by byte through FromCp1251 and AppendUtf8. Utf8ToCp1251
 * decodes UTF-8 and searches FromCp1251's 128 upper bytes for each code point. Identification
 * texts drop the leading option byte before they are shown.
 */
#include "livedata/session_text.h"

#include <cctype>

#include "link/services.h"

namespace varnok {

namespace {

// The identification answer's option byte, which the program keeps in front
// of the unit's text.
constexpr char kOptionByte = '\x80';

// Windows-1251 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order. 0x98 is
// unassigned and shown as U+FFFD.
constexpr char16_t kHighHalf[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

char16_t FromCp1251(unsigned char c) {
    if (c < 0x80) return c;
    // Bytes from 0xC0 up map by their offset: 0xC5 gives 0x0415.
    if (c >= 0xC0) return static_cast<char16_t>(0x0410 + (c - 0xC0));
    // Only the bytes 0x80..0xBF need the table.
    return kHighHalf[c - 0x80];
}

void AppendUtf8(std::string& out, char16_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string Cp1251ToUtf8(std::string_view text) {
    std::string out;
    for (char c : text) {
        // Stops at the first zero byte, and anything after it is dropped.
        if (c == '\0') break;
        AppendUtf8(out, FromCp1251(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string Utf8ToCp1251(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        char32_t c = lead;
        std::size_t length = 1;
        // A four-byte sequence yields a value the table never holds, so it becomes '?'.
        if (lead >= 0xF0) {
            length = 4;
        } else if (lead >= 0xE0) {
            length = 3;
            c = lead & 0x0F;
        } else if (lead >= 0xC0) {
            length = 2;
            c = lead & 0x1F;
        }
        if (length > 1) {
            // A sequence cut short at the end of the text is decoded from the bytes that are
            // there. i still advances by the full length, which ends the loop.
            for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
                c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            }
        }
        i += length;
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        // Each non-ASCII code point is searched for among the 128 upper bytes, and the first byte
        // that decodes to it wins. U+FFFD is never mapped back, and anything with no match becomes
        // '?'.
        char mapped = '?';
        for (int b = 0x80; b <= 0xFF; ++b) {
            if (FromCp1251(static_cast<unsigned char>(b)) == c && c != 0xFFFD) {
                mapped = static_cast<char>(b);
                break;
            }
        }
        out += mapped;
    }
    return out;
}

std::uint16_t FirmwareVersion(std::string_view text) {
    if (text.size() < 21) {
        return 0;
    }
    // The version is the three bytes from index 20, read like strtol: leading spaces, an optional
    // sign, then digits up to the first other byte. For example, " 12" gives 12, and a text
    // shorter than 21 bytes gives 0.
    const std::string_view field = text.substr(20, 3);
    std::size_t i = 0;
    while (i < field.size() && std::isspace(static_cast<unsigned char>(field[i])) != 0) ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
        negative = field[i] == '-';
        ++i;
    }
    long value = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
        value = value * 10 + (field[i] - '0');
    }
    return static_cast<std::uint16_t>(negative ? -value : value);
}

std::string UnitName(std::string_view identification) {
    // The firmware version's digits begin at byte 21.
    std::string_view name = identification.substr(0, 20);
    if (!name.empty() && name.front() == kOptionByte) name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.remove_suffix(1);
    return std::string(name);
}

std::string IdentificationText(std::string_view identification) {
    if (!identification.empty() && identification.front() == kOptionByte) {
        identification.remove_prefix(1);
    }
    std::string printable;
    for (const char c : identification) {
        if (c == '\0') break;
        // Control bytes and 0x7F become spaces before decoding, so the shown text holds no control
        // characters.
        printable += static_cast<unsigned char>(c) < 0x20 || c == '\x7F' ? ' ' : c;
    }
    return Cp1251ToUtf8(printable);
}

std::string_view PortErrorText(PortError error) {
    switch (error) {
        case PortError::None:
            return {};
        case PortError::NoSuchPort:
            return "порт не найден";
        case PortError::NoPermission:
            return "нет доступа к порту: добавьте пользователя в группу dialout и войдите в "
                   "систему заново";
        case PortError::InUse:
            return "порт занят другой программой";
        case PortError::Other:
            break;
    }
    // PortError::Other, and any value the switch does not list, get the general message.
    return "не удалось открыть порт";
}

namespace {

std::string Hex(std::uint8_t value) {
    static const char digits[] = "0123456789ABCDEF";
    // Two upper-case hex digits and an 'h': 0x1F gives "1Fh".
    return {digits[value >> 4], digits[value & 0x0F], 'h'};
}

// The opening request a refusal names.
std::string_view RefusedRequest(std::uint8_t service) {
    switch (service) {
        case kStartCommunication:
            return "в начале связи";
        case kStartDiagnosticSession:
            return "в начале сеанса";
        case kTesterPresent:
            return "в продолжении сеанса";
        default:
            return "в запросе";
    }
}

}  // namespace

std::string ConnectFaultText(const ConnectDiagnosis& diagnosis) {
    // Only SpeedNotSet and SilentAtSessionSpeed use the session baud in their text.
    const std::string baud = std::to_string(diagnosis.sessionBaud);
    switch (diagnosis.fault) {
        case ConnectFault::None:
        // No fault, and a port that was not opened, both give empty text.
        case ConnectFault::PortNotOpened:
            return {};
        case ConnectFault::NoReply:
            return "нет ответа: проверьте адаптер, его питание от разъёма и зажигание";
        case ConnectFault::NoEcho:
            return "нет эха: адаптер не подключён к линии K или нет питания";
        case ConnectFault::UnitSilent:
            return "блок не отвечает: проверьте зажигание";
        case ConnectFault::Garbled:
            return "ответ искажён: помехи на линии или не та скорость";
        case ConnectFault::WrongAnswer:
            return "неверный ответ: подключён другой блок?";
        case ConnectFault::Refused:
            // A refusal names the opening request by its service and gives the unit's code in hex.
            return "блок отказал " + std::string(RefusedRequest(diagnosis.service)) + ", код " +
                   Hex(diagnosis.code) + ": выключите зажигание на 10 с и повторите";
        case ConnectFault::NoSessionStart:
            return "блок не начал сеанс: выключите зажигание на 10 с и повторите";
        case ConnectFault::SpeedNotSet:
            return "порт не принял скорость " + baud + " бод: адаптер её не поддерживает";
        case ConnectFault::SilentAtSessionSpeed:
            return "нет ответа на " + baud + " бод: адаптер не держит эту скорость";
    }
    return {};
}

std::string LinkLostText(std::string_view timeOfDay) {
    // The time of day is inserted just as it is given.
    return "связь потеряна в " + std::string(timeOfDay);
}

}  // namespace varnok
