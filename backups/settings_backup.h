// A settings backup: the unit's settings words as the program read them, with
// the unit's identification and the moment, and its file format. Plain C++:
// the reader is a fuzz target and runs in the Windows build's tests too.
//
// The file is UTF-8 text, one item a line, in this order (lines end in LF;
// a CR before it is allowed, as a Windows editor may leave):
//
//   varnok-settings-backup 1
//   identification <the unit's identification, escaped>
//   firmware <the firmware version taken from it>
//   time <yyyy-MM-dd HH:mm:ss, the computer's local time>
//   reason connect | store
//   setting <object> <offset> <value 0..65535, or "-" when not read>   (13 lines)
//   crc32 <CRC-32 of the lines before it, each ended by LF; 8 hex digits>
//
// The identification is the unit's own bytes (Windows-1251, the option byte
// 80 of its answer first, as the program keeps it): printable ASCII stands
// as it is, a backslash as "\\", every other byte as "\xHH". The settings
// lines follow SettingWords() exactly. "reason" says when the copy was made:
// when the Settings view had read the unit's settings after a connect, or
// right before a store in the unit.
//
// Any function here may be called from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "livedata/session_text.h"
#include "settings/setting_words.h"

namespace varnok {

struct SettingsBackup {
    enum class Reason { Connect, Store };

    std::string identification;  // the unit's bytes, as the program keeps them
    std::uint16_t firmwareVersion = 0;
    std::string time;  // "yyyy-MM-dd HH:mm:ss"
    Reason reason = Reason::Connect;
    SettingValues values;

    bool operator==(const SettingsBackup&) const = default;
};

// The file's whole text.
std::string FormatBackup(const SettingsBackup& backup);

// What a reader made of a file: the backup, or the first problem found with
// its line (from 1; 0 for the file as a whole).
struct BackupReading {
    std::optional<SettingsBackup> backup;
    int line = 0;
    std::string problem;  // in the program's words, e.g. "не число"
    // "строка 5: не число", or the problem alone for line 0.
    std::string Describe() const;
};
// Trusts nothing in `text`: a cut, altered or foreign file gives a problem,
// never a backup with made-up values.
BackupReading ParseBackup(std::string_view text);

// How a backup stands to the unit connected now.
enum class BackupStanding {
    Restorable,
    OtherUnit,      // another unit's settings
    OtherFirmware,  // this unit's, made under other firmware: words may mean other things
};
BackupStanding StandingOf(const SettingsBackup& backup, std::string_view connectedIdentification);

// How many words differ, as the view shows them, between the backup and
// `now`; words missing on either side are not counted.
int DifferingWords(const SettingValues& then, const SettingValues& now);

// CRC-32 (IEEE 802.3, as zip uses it).
std::uint32_t Crc32(std::string_view bytes);

}  // namespace varnok
