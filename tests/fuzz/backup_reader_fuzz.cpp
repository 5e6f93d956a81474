// Any file in the backups folder, as the program reads it: the reader never
// reads past the text and never crashes, and whatever it accepts is written
// back by the program to a file that reads as the same backup.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "backups/settings_backup.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly the file's bytes, so that reading past it is caught.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const varnok::BackupReading reading = varnok::ParseBackup(text);
    Check(reading.backup.has_value() == reading.problem.empty());
    if (!reading.backup) {
        (void)reading.Describe();
        return 0;
    }
    const varnok::SettingsBackup& backup = *reading.backup;
    Check(!backup.identification.empty() && backup.identification.size() <= 255);
    const varnok::BackupReading again = varnok::ParseBackup(varnok::FormatBackup(backup));
    Check(again.backup.has_value() && *again.backup == backup);
    (void)varnok::IdentificationText(backup.identification);
    (void)varnok::StandingOf(backup, backup.identification);
    return 0;
}
