// Where the settings backups lie and how they are written, read, listed and
// pruned: one sub-folder of BackupsFolder() per unit (named by its unit name,
// UnitName, made fit for a file name), one file per copy named by the unit
// and the moment ("RK-24_ESU_SN004217_2026-12-14_10-32-05.txt"). A file is
// written whole through QSaveFile and never replaces another; after each
// write only the kKeptBackups newest copies of the unit stay.
//
// Main thread only.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include "backups/settings_backup.h"

namespace varnok {

inline constexpr int kKeptBackups = 50;
// A larger file is no backup of ours; it is not read into memory.
inline constexpr qint64 kLongestBackupFile = 64 * 1024;

// The folder of the unit's copies.
QString UnitBackupsFolder(const std::string& identification);

// Writes `backup` as a new file of its unit (its time is set from `when`),
// then prunes the unit's folder. True with the file's path in `path`, or
// false with the reason in `error`, in the program's words.
bool WriteBackup(SettingsBackup backup, const QDateTime& when, QString* path, QString* error);

// One copy in a unit's folder as read from disk.
struct BackupFile {
    QString path;
    BackupReading reading;  // a problem also when the file could not be read
};
// The unit's copies, newest first (by the moment in their names).
QList<BackupFile> ListBackups(const std::string& identification);

// Removes all but the `keep` newest copies in `folder`; files not named as
// copies are left alone. False when one could not be removed.
bool PruneBackups(const QString& folder, int keep);

}  // namespace varnok
