/*
 * Decides where the program's files go and what they are named. DocumentsFolder uses the choice
 * stored in the program settings, or else the Varnok folder under the documents location.
 * SetDocumentsFolder stores only a choice that differs from that default. EnsureFolder creates a
 * folder and tests it before anything is written there. UnitFileName, FileStem and FreeFilePath
 * build a name that does not clash with an existing file.
 */
#include "userfiles/user_folders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include "userfiles/program_settings.h"

namespace varnok {

namespace {

constexpr char kDocumentsFolderKey[] = "DocumentsFolder";
constexpr int kLongestUnitName = 40;

}  // namespace

QString DefaultDocumentsFolder() {
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Some systems report no documents location; the home folder is used then.
    if (documents.isEmpty()) {
        documents = QDir::homePath();
    }
    return QDir(documents).filePath("Varnok");
}

QString DocumentsFolder() {
    const QString chosen = ProgramSetting(kDocumentsFolderKey).toString();
    // A stored path is cleaned when read, so callers never see trailing separators or ".." parts
    // from the setting.
    return chosen.isEmpty() ? DefaultDocumentsFolder() : QDir::cleanPath(chosen);
}

bool SetDocumentsFolder(const QString& folder) {
    const QString clean =
        folder.trimmed().isEmpty() ? QString() : QDir::cleanPath(folder.trimmed());
    // Choosing the default removes the key instead of storing the path, so a later change of the
    // default location still applies.
    if (clean.isEmpty() || clean == QDir::cleanPath(DefaultDocumentsFolder())) {
        RemoveProgramSetting(kDocumentsFolderKey);
        return true;
    }
    return SetProgramSetting(kDocumentsFolderKey, clean);
}

QString BackupsFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath("backups");
}

bool EnsureFolder(const QString& folder, QString* reason) {
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir()) {
        if (reason != nullptr) {
            *reason =
                QStringLiteral("%1 — это файл, а не папка").arg(QDir::toNativeSeparators(folder));
        }
        return false;
    }
    if (!info.exists() && !QDir().mkpath(folder)) {
        if (reason != nullptr) {
            *reason =
                QStringLiteral("не удалось создать папку %1").arg(QDir::toNativeSeparators(folder));
        }
        return false;
    }
    // Whether a file can be made there is found out by making one: the mode
    // bits do not tell of a read-only disk, access lists or a process's
    // rights.
    QTemporaryFile probe(QDir(folder).filePath(".varnok-XXXXXX"));
    // The probe file is removed when it goes out of scope, so nothing stays behind.
    if (!probe.open()) {
        if (reason != nullptr) {
            *reason =
                QStringLiteral("нет доступа к папке %1").arg(QDir::toNativeSeparators(folder));
        }
        return false;
    }
    return true;
}

QString UnitFileName(const QString& identification) {
    QString name;
    bool gap = false;
    for (const QChar c : identification.trimmed()) {
        // Letters (Cyrillic too), digits, '-' and '.' pass; the characters
        // Windows refuses, control characters and blanks become one '_'.
        const bool keep = c.isLetterOrNumber() || c == u'-' || c == u'.';
        if (keep) {
            // The pending '_' is written only before the next kept character, so runs of refused
            // characters at either end vanish: "AB / 12" gives "AB_12".
            if (gap && !name.isEmpty()) {
                name += u'_';
            }
            name += c;
            gap = false;
        } else {
            gap = true;
        }
        // The check follows each added character, so the name stops at exactly 40 characters, and
        // a '_' counts towards that limit.
        if (name.size() >= kLongestUnitName) {
            break;
        }
    }
    // A name may not end in a point on Windows.
    while (name.endsWith(u'.')) {
        name.chop(1);
    }
    return name.isEmpty() ? QStringLiteral("блок") : name;
}

QString FileStem(const QString& identification, const QDateTime& when) {
    return UnitFileName(identification) + u'_' + when.toString("yyyy-MM-dd_HH-mm-ss");
}

QString FreeFilePath(const QString& folder, const QString& stem, const QString& extension) {
    const QDir dir(folder);
    QString path = dir.filePath(stem + u'.' + extension);
    // Counting starts at 2, so when stem.ext exists the next try is "stem (2).ext".
    for (int n = 2; QFileInfo::exists(path); ++n) {
        path = dir.filePath(QStringLiteral("%1 (%2).%3").arg(stem).arg(n).arg(extension));
    }
    return path;
}

}  // namespace varnok
