/*
 * Keeps one folder of settings backup files per unit. A save formats the backup, writes it through
 * QSaveFile into a fresh file name, then prunes the folder. Listing and pruning share Copies(),
 * which recognizes copy files by name and orders them newest first. Each listed file is read and
 * parsed; a file that cannot be read or is too large comes back as a BackupReading holding only a
 * problem.
 */
#include "backups/backup_files.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>

#include "userfiles/user_folders.h"

namespace varnok {

namespace {

constexpr char kExtension[] = "txt";

// The unit's name, taken from its identification and made fit for a file name, used both as the
// folder name and as the stem of every copy's file name.
QString UnitFolderName(const std::string& identification) {
    return UnitFileName(QString::fromStdString(IdentificationText(UnitName(identification))));
}

// A copy's file name: anything, "_", the moment, and " (n)" when several
// were made in one second.
const QRegularExpression& CopyName() {
    // Group 1 is the moment and group 2 the optional counter. For example, "X_2026-12-14_10-32-05
    // (2).txt" gives moment "2026-12-14_10-32-05" and number 2. A name without " (n)" leaves group
    // 2 empty.
    static const QRegularExpression name(
        QStringLiteral(R"(^.+_(\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d)(?: \((\d{1,6})\))?\.txt$)"));
    return name;
}

struct Copy {
    QString path;
    QString moment;
    int number;  // 1 for the first file of its second
};

// The copies in `folder`, newest first.
QList<Copy> Copies(const QString& folder) {
    QList<Copy> copies;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.txt")}, QDir::Files)) {
        const QRegularExpressionMatch match = CopyName().match(name);
        if (match.hasMatch()) {
            const QString number = match.captured(2);
            copies.push_back(
                {dir.filePath(name), match.captured(1), number.isEmpty() ? 1 : number.toInt()});
        }
    }
    // The moment is fixed-width with its fields largest first, so comparing the strings gives time
    // order. Within one second, a higher counter is the later copy.
    std::sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) {
        return a.moment != b.moment ? a.moment > b.moment : a.number > b.number;
    });
    return copies;
}

BackupReading ReadProblem(const QString& problem) {
    BackupReading reading;
    reading.problem = problem.toStdString();
    return reading;
}

BackupReading ReadBackupFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return ReadProblem(QStringLiteral("не читается: %1").arg(file.errorString()));
    }
    // Checked before reading, so a large foreign file is never loaded. The read below asks for at
    // most one byte more than the limit.
    if (file.size() > kLongestBackupFile) {
        return ReadProblem(QStringLiteral("слишком велик для копии настроек"));
    }
    const QByteArray text = file.read(kLongestBackupFile + 1);
    if (file.error() != QFileDevice::NoError) {
        return ReadProblem(QStringLiteral("не читается: %1").arg(file.errorString()));
    }
    return ParseBackup(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

}  // namespace

QString UnitBackupsFolder(const std::string& identification) {
    return QDir(BackupsFolder()).filePath(UnitFolderName(identification));
}

bool WriteBackup(SettingsBackup backup, const QDateTime& when, QString* path, QString* error) {
    // The same shape that ParseBackup's ValidTime accepts, so a written copy reads back.
    backup.time = when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    const QString folder = UnitBackupsFolder(backup.identification);
    QString reason;
    if (!EnsureFolder(folder, &reason)) {
        if (error != nullptr) *error = reason;
        return false;
    }
    const QString file = FreeFilePath(folder, FileStem(UnitFolderName(backup.identification), when),
                                      QString(kExtension));
    const std::string text = FormatBackup(backup);
    QSaveFile out(file);
    // Write, then rename: a reader never sees half a copy, and a failed
    // write leaves no file behind.
    const bool written = out.open(QIODevice::WriteOnly) &&
                         out.write(text.data(), static_cast<qint64>(text.size())) ==
                             static_cast<qint64>(text.size()) &&
                         out.commit();
    if (!written) {
        if (error != nullptr) {
            *error = QStringLiteral("не удалось записать %1: %2")
                         .arg(QDir::toNativeSeparators(file), out.errorString());
        }
        // Discards the temporary file, so a failed save leaves nothing in the folder.
        out.cancelWriting();
        return false;
    }
    if (path != nullptr) *path = file;
    // A failed prune still returns true, because the copy itself is saved; only `error` tells of
    // the leftover files.
    if (!PruneBackups(folder, kKeptBackups) && error != nullptr) {
        *error =
            QStringLiteral("старые копии в %1 не удалены").arg(QDir::toNativeSeparators(folder));
    }
    return true;
}

QList<BackupFile> ListBackups(const std::string& identification) {
    QList<BackupFile> files;
    for (const Copy& copy : Copies(UnitBackupsFolder(identification))) {
        files.push_back({copy.path, ReadBackupFile(copy.path)});
    }
    return files;
}

bool PruneBackups(const QString& folder, int keep) {
    bool removed = true;
    const QList<Copy> copies = Copies(folder);
    // Indices below `keep` are the newest copies and stay. A `keep` at or above the count removes
    // nothing.
    for (qsizetype i = keep; i < copies.size(); ++i) {
        // The remove is evaluated first, so every surplus file is still tried after an earlier
        // failure.
        removed = QFile::remove(copies[i].path) && removed;
    }
    return removed;
}

}  // namespace varnok
