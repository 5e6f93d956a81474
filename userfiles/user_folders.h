// Where the program writes files: only where the user asked for them, the
// folder for recordings, reports and pictures (the documents folder's
// "Varnok" sub-folder unless another was chosen in "Параметры..."), or to
// keep the user's data safe (settings backups in the application data
// folder). Names are made from the unit and the moment, and a file that
// exists is never overwritten.
//
// Main thread only.
#pragma once

#include <QDateTime>
#include <QString>

namespace varnok {

// The documents folder's "Varnok" sub-folder.
QString DefaultDocumentsFolder();
// The folder chosen in "Параметры...", or the default one.
QString DocumentsFolder();
// Chooses the folder; an empty one, or the default, brings the default
// back. False when the choice could not be stored.
bool SetDocumentsFolder(const QString& folder);

// The application data folder's "backups" sub-folder (on Linux
// ~/.local/share/KMOR/Varnok/backups, on Windows
// %APPDATA%\KMOR\Varnok\backups).
QString BackupsFolder();

// Creates `folder` and its parents when missing. False when it is not
// there afterwards or cannot be written to, with the reason in `reason`
// as the program says it ("нет доступа к папке ...").
bool EnsureFolder(const QString& folder, QString* reason);

// The unit's part of a file name: its identification with every character
// that some file system refuses, and every run of blanks, made one "_",
// at most 40 characters; "блок" without one.
QString UnitFileName(const QString& identification);
// "<unit>_<yyyy-MM-dd_HH-mm-ss>" for a file about that unit made then.
QString FileStem(const QString& identification, const QDateTime& when);
// folder/stem.extension, or folder/stem (2).extension and so on when that
// exists already: a new file never replaces one of the user's.
QString FreeFilePath(const QString& folder, const QString& stem, const QString& extension);

}  // namespace varnok
