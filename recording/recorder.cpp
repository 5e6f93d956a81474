/*
 * Writes a recording to a CSV file while it is taken. Start makes the file and writes its header.
 * Value feeds each value into the RowCollector, and Tick and Mark close the current row.
 * WriteFinished writes the collector's finished rows in one call and, at most once a second,
 * checks that the file still exists and syncs it. After any failure, Fail closes the file, and
 * every entry point then returns at once because file.isOpen() is false.
 */
#include "recording/recorder.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>

#include "recording/file_sync.h"
#include "recording/recording_columns.h"
#include "userfiles/user_folders.h"

namespace varnok {

namespace {

// The disk gets what was written once a second.
constexpr std::int64_t kSyncIntervalMs = 1000;

}  // namespace

// An error number of 0, or one not listed, gives `fallback`. Callers set errno to 0 before the
// call they report on, so a stale value cannot name the wrong reason.
QString WriteFailureText(int error, const QString& fallback) {
    switch (error) {
        case ENOSPC:
            return "на диске нет места";
        case EFBIG:
            return "файл стал слишком большим";
        case EACCES:
        case EPERM:
            return "нет доступа";
        case EROFS:
            return "диск только для чтения";
        case EIO:
            return "ошибка записи на диск";
        case ENOENT:
            return "папки больше нет";
        default:
            return fallback;
    }
}

Recorder::Recorder(TickSource ticks, QObject* parent)
    : QObject(parent), tickCount(std::move(ticks)) {}

Recorder::~Recorder() {
    Stop();
}

bool Recorder::Start(const QString& folder, RecordingHeader header, QString* error) {
    // A recording still open is finished first, so a second Start leaves the earlier file whole.
    Stop();
    QString reason;
    if (!EnsureFolder(folder, &reason)) {
        if (error != nullptr) {
            *error = reason;
        }
        return false;
    }
    startTime = QDateTime::currentDateTime();
    startTick = tickCount();
    header.started = startTime.toString("yyyy-MM-dd HH:mm:ss").toStdString();
    path = FreeFilePath(folder, FileStem(QString::fromStdString(header.identification), startTime),
                        "csv");
    file.setFileName(path);
    // Unbuffered: every row goes to the system as it is written, so nothing
    // waits in the program when it crashes.
    errno = 0;
    // NewOnly makes the open fail rather than overwrite a file already at `path`.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        if (error != nullptr) {
            *error = "не удалось создать файл " + QDir::toNativeSeparators(path) + ": " +
                     WriteFailureText(errno, file.errorString());
        }
        return false;
    }
    const std::string text = RecordingHeaderText(header);
    errno = 0;
    if (file.write(text.data(), static_cast<qint64>(text.size())) !=
        static_cast<qint64>(text.size())) {
        // errno is read before close and remove, which may change it.
        const QString why = WriteFailureText(errno, file.errorString());
        file.close();
        // The failed file is removed so that no file without a whole header is left.
        QFile::remove(path);
        if (error != nullptr) {
            *error = "не удалось записать в файл " + QDir::toNativeSeparators(path) + ": " + why;
        }
        return false;
    }
    // The header is put on the disk at once; the sync's result is not checked.
    SyncToDisk(file.handle());
    // With lastSyncMs at 0, the first row written at or after 1000 ms triggers the next sync.
    collector = RowCollector{};
    finished.clear();
    lastSyncMs = 0;
    rowsWritten = 0;
    return true;
}

void Recorder::Stop() {
    if (!file.isOpen()) {
        return;
    }
    // Finish closes the row still being gathered so that its values are written.
    collector.Finish(finished);
    WriteFinished();
    // WriteFinished may have failed and closed the file through Fail, so the check is made again.
    if (file.isOpen()) {
        SyncToDisk(file.handle());
        file.close();
    }
}

std::int64_t Recorder::ElapsedMs() const {
    // The difference is taken in 32 bits, so a tick counter that wraps still counts right: a start
    // of 4294967000 and a tick of 296 give 592.
    return file.isOpen() ? static_cast<std::uint32_t>(tickCount() - startTick) : 0;
}

std::string RecordingTimeText(const QDateTime& time) {
    return time.toString("yyyy-MM-dd HH:mm:ss,zzz").toStdString();
}

std::string Recorder::TimeText(std::int64_t ms) const {
    return RecordingTimeText(startTime.addMSecs(ms));
}

void Recorder::Value(std::uint16_t object, std::uint16_t offset, std::uint32_t raw) {
    if (!file.isOpen()) {
        return;
    }
    const int column = RecordingColumnOf(object, offset);
    // A negative column means the recording has none for this object and offset.
    if (column < 0) {
        return;
    }
    const std::int64_t ms = ElapsedMs();
    // Whatever rows Add puts into `finished` are written at once.
    collector.Add(column, raw, ms, finished);
    WriteFinished();
}

void Recorder::Tick() {
    if (!file.isOpen()) {
        return;
    }
    collector.Finish(finished);
    WriteFinished();
}

void Recorder::Mark(const QString& mark) {
    if (!file.isOpen()) {
        return;
    }
    const std::int64_t ms = ElapsedMs();
    collector.Mark(mark.toStdString(), ms, finished);
    // Finish follows at once so the marked row is written now, not at the next tick.
    collector.Finish(finished);
    WriteFinished();
}

void Recorder::WriteFinished() {
    // Rows are cleared even with the file closed, so after a failure they are dropped and do not
    // pile up.
    if (finished.empty() || !file.isOpen()) {
        finished.clear();
        return;
    }
    std::string text;
    for (RecordingRow& row : finished) {
        row.time = TimeText(row.ms);
        text += RecordingRowText(row);
    }
    const auto rows = static_cast<std::int64_t>(finished.size());
    finished.clear();
    // The position before the write, so a partial write can be cut back to it.
    const qint64 before = file.pos();
    errno = 0;
    if (file.write(text.data(), static_cast<qint64>(text.size())) !=
        static_cast<qint64>(text.size())) {
        const QString why = WriteFailureText(errno, file.errorString());
        // A disk that filled up in the middle of a row leaves part of it:
        // cut it off, so that the file ends with its last whole row.
        file.resize(before);
        Fail(why);
        return;
    }
    // Counted only after the whole text went out.
    rowsWritten += rows;
    const std::int64_t now = ElapsedMs();
    // Example: since a sync at 1000 ms, a write at 1999 ms does not sync, but one at 2000 ms
    // checks the file, syncs it and sets lastSyncMs to 2000.
    if (now - lastSyncMs >= kSyncIntervalMs) {
        lastSyncMs = now;
        // A file removed (or moved away) while recording would take every
        // row written after it into nothing.
        if (!QFileInfo::exists(path)) {
            Fail("файл удалён");
            return;
        }
        errno = 0;
        if (!SyncToDisk(file.handle())) {
            Fail(WriteFailureText(errno, "ошибка записи на диск"));
        }
    }
}

void Recorder::Fail(const QString& why) {
    // Closing makes every later Value, Tick, Mark and Stop return at once.
    file.close();
    emit Failed("Запись остановлена: не удалось записать в файл " + QDir::toNativeSeparators(path) +
                ": " + why + ".");
}

}  // namespace varnok
