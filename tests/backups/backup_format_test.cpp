// The settings backup's file format read back, damaged files refused, how a
// backup stands to the connected unit, and what the restore may write.
// Plain C++: runs in the Windows build's tests too.
#include <gtest/gtest.h>

#include <string>

#include "backups/settings_backup.h"
#include "settings/setting_words.h"

namespace varnok {
namespace {

const std::string kIdentification = "\x80RK-24 ESU SN004217 276 2005-03-14";

// Every word gets a distinct value 1000 + i, so a word read into the wrong slot shows. Word 4 is
// left unset to cover the "-" form, and word 0 holds 65535, the top of the 16-bit range.
SettingsBackup Sample() {
    SettingsBackup backup;
    // A backslash and Windows-1251 letters beside the option byte.
    backup.identification = "\x80\xDD\xD1\xD3 \\ SN004217     276 2005";
    backup.firmwareVersion = 276;
    backup.time = "2026-12-14 10:32:05";
    backup.reason = SettingsBackup::Reason::Store;
    for (std::size_t i = 0; i < backup.values.size(); ++i) {
        backup.values[i] = static_cast<std::uint16_t>(1000 + i);
    }
    backup.values[4].reset();  // not read
    backup.values[0] = 65535;
    return backup;
}

// The text with line `line` (from 1) replaced, and the checksum made right
// again, as a program that writes wrong values would leave it.
std::string WithLine(const SettingsBackup& backup, int line, const std::string& replacement) {
    // Reaches the start of line `line` by skipping line - 1 newlines, then replaces the text up to
    // the next newline. The text must have at least that many lines.
    std::string text = FormatBackup(backup);
    std::size_t start = 0;
    for (int n = 1; n < line; ++n) start = text.find('\n', start) + 1;
    text.replace(start, text.find('\n', start) - start, replacement);
    // Everything from the last "crc32 " on is cut. Crc32 is recomputed over what precedes it and
    // written as 8 uppercase hex digits, so the parser must refuse the case on its content, not on
    // the checksum.
    const std::size_t crc = text.rfind("crc32 ");
    text.resize(crc);
    char sum[16];
    std::snprintf(sum, sizeof sum, "%08X", static_cast<unsigned>(Crc32(text)));
    return text + "crc32 " + sum + "\n";
}

TEST(BackupFormat, ACopyReadsBackAsItWasWritten) {
    const SettingsBackup backup = Sample();
    const std::string text = FormatBackup(backup);
    // Bytes outside plain text are written as \xHH and a backslash is doubled, so the
    // identification round-trips byte for byte.
    EXPECT_NE(text.find("identification \\x80\\xDD\\xD1\\xD3 \\\\ SN004217"), std::string::npos)
        << text;
    // Word 4, left unset in Sample(), is written as "-" on its line: object 810, offset 0.
    EXPECT_NE(text.find("\nsetting 810 0 -\n"), std::string::npos) << text;
    const BackupReading reading = ParseBackup(text);
    ASSERT_TRUE(reading.backup) << reading.Describe();
    EXPECT_EQ(*reading.backup, backup);

    // As a Windows editor may save it.
    std::string crlf;
    // Every \n becomes \r\n. The parse must still give an equal backup, so line ends must not
    // affect the checksum check.
    for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const BackupReading edited = ParseBackup(crlf);
    ASSERT_TRUE(edited.backup) << edited.Describe();
    EXPECT_EQ(*edited.backup, backup);
}

// Each case must fail, report its line (0 for an empty text) and give a problem text. The cases
// fix the layout: header 1, identification 2, firmware 3, time 4, reason 5, settings from 6,
// checksum 19.
TEST(BackupFormat, DamagedCutAndForeignFilesAreRefusedWithTheirLine) {
    const SettingsBackup backup = Sample();
    const std::string text = FormatBackup(backup);
    std::string flipped = text;
    flipped[text.find("setting 1004") + 10] ^= 0x01;
    const struct {
        const char* what;
        std::string text;
        int line;
    } cases[] = {
        {"empty", "", 0},
        {"another program's file", "[Service]\nDocumentsFolder=/tmp\n", 1},
        {"cut in the middle of line 12", text.substr(0, text.find("setting 812") + 3), 12},
        {"cut before the checksum", text.substr(0, text.rfind("crc32")), 19},
        {"one bit changed", flipped, 19},
        {"a line after the checksum", text + "setting 1 2 3\n", 20},
        {"a value past 16 bits", WithLine(backup, 6, "setting 103 14 65536"), 6},
        {"a value with a sign", WithLine(backup, 7, "setting 1101 0 -1"), 7},
        {"settings out of order", WithLine(backup, 6, "setting 1101 0 1"), 6},
        {"firmware not the identification's", WithLine(backup, 3, "firmware 275"), 3},
        {"no identification", WithLine(backup, 2, "identification "), 2},
        {"a broken escape", WithLine(backup, 2, "identification ab\\x8"), 2},
        {"a raw control byte", WithLine(backup, 2, "identification a\tb"), 2},
        {"a month 13", WithLine(backup, 4, "time 2026-13-14 10:32:05"), 4},
        {"an unknown reason", WithLine(backup, 5, "reason later"), 5},
    };
    for (const auto& c : cases) {
        const BackupReading reading = ParseBackup(c.text);
        EXPECT_FALSE(reading.backup) << c.what;
        EXPECT_EQ(reading.line, c.line) << c.what << ": " << reading.Describe();
        EXPECT_FALSE(reading.problem.empty()) << c.what;
    }
}

// Same serial and firmware gives Restorable, a different serial gives OtherUnit. A different
// firmware number, or the same number followed by a different date, both give OtherFirmware.
TEST(BackupFormat, ACopyIsRestorableOnlyOnItsOwnUnitUnderItsFirmware) {
    SettingsBackup backup = Sample();
    backup.identification = kIdentification;
    EXPECT_EQ(UnitName(kIdentification), "RK-24 ESU SN004217");
    EXPECT_EQ(IdentificationText(kIdentification), "RK-24 ESU SN004217 276 2005-03-14");
    EXPECT_EQ(StandingOf(backup, kIdentification), BackupStanding::Restorable);
    EXPECT_EQ(StandingOf(backup, "\x80RK-24 ESU SN004218 276 2005-03-14"),
              BackupStanding::OtherUnit);
    EXPECT_EQ(StandingOf(backup, "\x80RK-24 ESU SN004217 281 2006-01-20"),
              BackupStanding::OtherFirmware);
    EXPECT_EQ(StandingOf(backup, "\x80RK-24 ESU SN004217 276 2006-01-20"),
              BackupStanding::OtherFirmware);
}

TEST(SettingWords, TheRestoreWritesWhatTheFieldsOwnEditWould) {
    const auto word = [](std::uint16_t object, std::uint16_t offset) -> const SettingWord& {
        return SettingWords()[*SettingWordIndex(object, offset)];
    };
    const struct {
        const SettingWord& word;
        std::uint16_t value;
        std::uint16_t firmware;
        std::optional<std::uint16_t> written;
    } cases[] = {
        {word(103, 14), 1000, 276, 1000},
        {word(103, 14), 1000, 275, 1000},  // shown as 8000, written /8
        {word(103, 14), 8192, 275, {}},    // shown wrapped: its own text writes 0
        {word(501, 8), 2340, 276, 2340},   // "2.34"
        {word(1009, 2), 650, 276, 650},
        {word(1009, 2), 599, 276, {}},     // below the field's 600
        {word(1009, 2), 65535, 276, {}},   // -1
        {word(1004, 8), 1500, 276, 1500},  // Kd has no lower limit
        {word(400, 8), 5501, 276, {}},
        {word(810, 0), 2, 276, 1},   // a box writes 1 or 0
        {word(1101, 0), 2, 276, 0},  // checked only for 1
    };
    // An empty result means the restore skips that word; otherwise it is the word the field's own
    // edit would send.
    for (const auto& c : cases) {
        EXPECT_EQ(WordToWrite(c.word, c.value, c.firmware), c.written)
            << c.word.name << " " << c.value << " at firmware " << c.firmware;
    }
    // 2340 shows as "2.34", so 4000 shows as "4": the trailing zeros are dropped.
    EXPECT_EQ(SettingText(word(501, 8), 4000, 276), "4");
    // 2 is not 1, so word (1101, 0) shows as off, in line with the 0 the restore writes for it.
    EXPECT_EQ(SettingText(word(1101, 0), 2, 276), "выкл.");

    SettingValues then;
    SettingValues now;
    // Words are compared by what they show, not by their raw value. 2 and 1 both show as checked,
    // 640 and 650 differ, and a word unread on one side is skipped, so the count is 1.
    then[*SettingWordIndex(810, 0)] = 2;  // shown checked, as 1 is
    now[*SettingWordIndex(810, 0)] = 1;
    then[*SettingWordIndex(1009, 2)] = 640;
    now[*SettingWordIndex(1009, 2)] = 650;
    then[*SettingWordIndex(400, 8)] = 4000;  // not read now: not counted
    EXPECT_EQ(DifferingWords(then, now), 1);
}

}  // namespace
}  // namespace varnok
