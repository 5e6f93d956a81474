/*
 * Writes and reads settings backups as text. The format is a fixed first line, then
 * "identification", "firmware", "time" and "reason" lines, one "setting object offset value" line
 * per SettingWords entry in that order, and a final "crc32" line over everything before it.
 * ParseBackup cuts the text into lines, checks the line count and the checksum first, and then
 * checks each line in order. It returns the first problem with its one-based line number, or a
 * backup. StandingOf and DifferingWords then judge a parsed backup against the connected unit and
 * its current values.
 */
#include "backups/settings_backup.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <vector>

#include "livedata/session_text.h"

namespace varnok {

namespace {

constexpr std::string_view kMagic = "varnok-settings-backup 1";
// Limits the unescaped identification in bytes; longer text is refused while it is being
// unescaped.
constexpr std::size_t kLongestIdentification = 255;

std::string_view ReasonWord(SettingsBackup::Reason reason) {
    return reason == SettingsBackup::Reason::Connect ? "connect" : "store";
}

// A backslash is doubled, printable ASCII is kept, and any other byte becomes "\x" and two
// uppercase hex digits. For example, byte 0x0A gives "\x0A". This keeps the identification on one
// line.
std::string EscapeIdentification(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (b >= 0x20 && b < 0x7F) {
            out += c;
        } else {
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The reverse of EscapeIdentification, which also accepts lowercase hex. A raw control or
// non-ASCII byte, a lone backslash, or a short "\x" escape makes the whole text invalid.
std::optional<std::string> UnescapeIdentification(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (text[i] != '\\') {
            if (b < 0x20 || b >= 0x7F) return std::nullopt;
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            i += 1;
        } else if (i + 3 < text.size() && text[i + 1] == 'x' && HexDigit(text[i + 2]) >= 0 &&
                   HexDigit(text[i + 3]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
            i += 3;
        } else {
            return std::nullopt;
        }
        // Checked after each character, so an overlong text is refused without being unescaped in
        // full.
        if (out.size() > kLongestIdentification) return std::nullopt;
    }
    return out;
}

// A whole decimal number of at most `digits` digits, no sign, no blanks.
std::optional<unsigned long> Number(std::string_view text, std::size_t digits,
                                    unsigned long largest) {
    // The digit limit comes before from_chars, so "123456" with five digits allowed is refused
    // outright. from_chars takes no sign or blank, and leading zeros are accepted: "070" gives 70.
    if (text.empty() || text.size() > digits) return std::nullopt;
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > largest) {
        return std::nullopt;
    }
    return value;
}

bool ValidTime(std::string_view text) {
    // yyyy-MM-dd HH:mm:ss
    static constexpr std::string_view kShape = "0000-00-00 00:00:00";
    if (text.size() != kShape.size()) return false;
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        // A '0' in the shape stands for any digit; every other shape character must match exactly.
        if (kShape[i] == '0' ? !digit : text[i] != kShape[i]) return false;
    }
    const auto part = [&](std::size_t at, std::size_t n) {
        // Dereferencing is sound because the shape check has already made each part all digits.
        return *Number(text.substr(at, n), n, 9999);
    };
    const unsigned long month = part(5, 2), day = part(8, 2);
    // The day is checked only against 1–31, whatever the month.
    return month >= 1 && month <= 12 && day >= 1 && day <= 31 && part(11, 2) < 24 &&
           part(14, 2) < 60 && part(17, 2) < 60;
}

std::string Hex8(std::uint32_t value) {
    char text[9];
    // Eight uppercase hex digits with leading zeros, which is the exact form ParseBackup compares
    // against.
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
    return text;
}

// The file cut into lines, without their line ends.
struct Line {
    std::string_view text;
};

// A final newline adds no empty last line, and a trailing CR is dropped. For example, "a\r\nb\n"
// gives "a" and "b". Empty lines inside the text are kept.
std::vector<Line> Lines(std::string_view text) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back({line});
        start = last ? text.size() : end + 1;
    }
    return lines;
}

BackupReading Problem(int line, std::string problem) {
    BackupReading reading;
    reading.line = line;
    reading.problem = std::move(problem);
    return reading;
}

}  // namespace

std::string FormatBackup(const SettingsBackup& backup) {
    std::string text;
    text += kMagic;
    text += "\nidentification " + EscapeIdentification(backup.identification);
    // This must equal what FirmwareVersion gives for the identification, or ParseBackup refuses
    // the file.
    text += "\nfirmware " + std::to_string(backup.firmwareVersion);
    text += "\ntime " + backup.time;
    text += "\nreason ";
    text += ReasonWord(backup.reason);
    text += '\n';
    const auto words = SettingWords();
    for (std::size_t i = 0; i < words.size(); ++i) {
        text += "setting " + std::to_string(words[i].object->object) + ' ' +
                std::to_string(words[i].object->offset) + ' ' +
                (backup.values[i] ? std::to_string(*backup.values[i]) : std::string("-")) + '\n';
    }
    // Covers every line before, each LF-ended, which is exactly what ParseBackup rebuilds as
    // `covered`.
    text += "crc32 " + Hex8(Crc32(text)) + '\n';
    return text;
}

std::string BackupReading::Describe() const {
    return line > 0 ? "строка " + std::to_string(line) + ": " + problem : problem;
}

BackupReading ParseBackup(std::string_view text) {
    const std::vector<Line> lines = Lines(text);
    // Only an empty text gives no lines; a text of just "\n" gives one empty line and fails on the
    // first line instead.
    if (lines.empty()) return Problem(0, "файл пуст");
    if (lines[0].text != kMagic) return Problem(1, "это не копия настроек этой программы");

    const auto words = SettingWords();
    const std::size_t crcLine = 5 + words.size();
    if (lines.size() <= crcLine) {
        // The line the file ends in, or the first missing one after a whole line.
        const bool wholeLines = text.back() == '\n';
        return Problem(static_cast<int>(lines.size()) + (wholeLines ? 1 : 0), "файл обрезан");
    }
    if (lines.size() > crcLine + 1) {
        // crcLine + 2 is the number of the first line after the checksum.
        return Problem(static_cast<int>(crcLine) + 2, "лишние строки после контрольной суммы");
    }

    // The checksum first: a damaged file is named as such, whatever line the
    // damage fell in.
    const auto [crcKey, crcValue] = [&] {
        const std::string_view line = lines[crcLine].text;
        const std::size_t space = line.find(' ');
        return std::pair{line.substr(0, space), space == std::string_view::npos
                                                    ? std::string_view{}
                                                    : line.substr(space + 1)};
    }();
    const int crcNumber = static_cast<int>(crcLine) + 1;
    if (crcKey != "crc32") return Problem(crcNumber, "нет контрольной суммы: файл обрезан");
    // Over the lines as written, LF-ended: a copy that an editor saved with
    // CR LF line ends still reads.
    std::string covered;
    for (std::size_t i = 0; i < crcLine; ++i) {
        covered += lines[i].text;
        covered += '\n';
    }
    // Compared as text, so the checksum must be written in Hex8's form, eight uppercase digits.
    if (crcValue != Hex8(Crc32(covered))) {
        return Problem(crcNumber, "контрольная сумма не сходится: файл повреждён");
    }

    SettingsBackup backup;
    // Each line but the first and the last: "key value".
    const auto value = [&](std::size_t index,
                           std::string_view key) -> std::optional<std::string_view> {
        const std::string_view line = lines[index].text;
        if (line.size() <= key.size() || line.substr(0, key.size()) != key ||
            line[key.size()] != ' ') {
            return std::nullopt;
        }
        return line.substr(key.size() + 1);
    };

    const auto identification = value(1, "identification");
    if (!identification) return Problem(2, "нет идентификации блока");
    const auto bytes = UnescapeIdentification(*identification);
    // An empty identification is refused, which also rejects an "identification " line with no
    // value.
    if (!bytes || bytes->empty()) return Problem(2, "идентификация блока испорчена");
    backup.identification = *bytes;

    const auto firmware = value(2, "firmware");
    const auto version = firmware ? Number(*firmware, 5, 65535) : std::nullopt;
    if (!version) return Problem(3, "нет версии прошивки");
    backup.firmwareVersion = static_cast<std::uint16_t>(*version);
    if (backup.firmwareVersion != FirmwareVersion(backup.identification)) {
        return Problem(3, "версия прошивки не та, что в идентификации");
    }

    const auto time = value(3, "time");
    if (!time || !ValidTime(*time)) return Problem(4, "нет даты и времени");
    backup.time = std::string(*time);

    const auto reason = value(4, "reason");
    if (reason && *reason == ReasonWord(SettingsBackup::Reason::Connect)) {
        backup.reason = SettingsBackup::Reason::Connect;
    } else if (reason && *reason == ReasonWord(SettingsBackup::Reason::Store)) {
        backup.reason = SettingsBackup::Reason::Store;
    } else {
        return Problem(5, "непонятно, когда сделана копия");
    }

    for (std::size_t i = 0; i < words.size(); ++i) {
        const int number = static_cast<int>(i) + 6;
        const auto setting = value(5 + i, "setting");
        const std::string expected = std::to_string(words[i].object->object) + ' ' +
                                     std::to_string(words[i].object->offset) + ' ';
        // Each setting line must carry the object and offset of the SettingWords entry at the same
        // position, so copies made with another order of settings are refused.
        if (!setting || setting->substr(0, expected.size()) != expected) {
            return Problem(number,
                           "ожидалась настройка " + expected.substr(0, expected.size() - 1));
        }
        const std::string_view word = setting->substr(expected.size());
        // Leaves this value as the default-constructed backup has it, read back as unknown.
        if (word == "-") continue;
        const auto raw = Number(word, 5, 65535);
        if (!raw) return Problem(number, "значение не число от 0 до 65535");
        backup.values[i] = static_cast<std::uint16_t>(*raw);
    }

    BackupReading reading;
    reading.backup = std::move(backup);
    return reading;
}

// The unit name is compared first, so the same unit with a different identification counts as
// other firmware, not another unit.
BackupStanding StandingOf(const SettingsBackup& backup, std::string_view connectedIdentification) {
    if (UnitName(backup.identification) != UnitName(connectedIdentification)) {
        return BackupStanding::OtherUnit;
    }
    if (backup.identification != connectedIdentification) {
        return BackupStanding::OtherFirmware;
    }
    return BackupStanding::Restorable;
}

// Only settings known on both sides can count; a missing value is never a difference.
int DifferingWords(const SettingValues& then, const SettingValues& now) {
    const auto words = SettingWords();
    int differing = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (then[i] && now[i] && !SameSetting(words[i], *then[i], *now[i])) {
            ++differing;
        }
    }
    return differing;
}

std::uint32_t Crc32(std::string_view bytes) {
    // A 256-entry table for the reflected, byte-at-a-time CRC-32, built once on first use.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // The register starts at all ones and is inverted at the end, so an empty input gives 0.
    std::uint32_t crc = 0xFFFFFFFFU;
    for (const char c : bytes) {
        crc = table[(crc ^ static_cast<unsigned char>(c)) & 0xFFU] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFU;
}

}  // namespace varnok
