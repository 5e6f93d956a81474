// The program's own settings: what the features of release 1.4 beyond the
// design remember (the folder for the user's files, the graph's hidden
// channels, ...). They are kept apart from the design's 16-byte options
// record, which holds only what the design puts there: in QSettings of
// organisation "KMOR" and application "Varnok", in its usual place on each
// system (an INI file in the user's configuration folder on Linux, the
// registry under HKEY_CURRENT_USER\Software\KMOR\Varnok on Windows), in the
// group "Service".
//
// Main thread only.
#pragma once

#include <QString>
#include <QVariant>

namespace varnok {

// The setting's value, or `fallback` when it was never stored.
QVariant ProgramSetting(const QString& key, const QVariant& fallback = {});
// Stores a setting; false when it could not be written (a read-only
// configuration folder), so that the caller can say so.
bool SetProgramSetting(const QString& key, const QVariant& value);
// Forgets a setting: its default applies again.
void RemoveProgramSetting(const QString& key);

}  // namespace varnok
