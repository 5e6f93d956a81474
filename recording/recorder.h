// Records the values the window receives into a new file in the folder for
// the user's files (userfiles/user_folders.h), as they come: the file's
// header is written first, and every row as soon as it is finished, straight
// to the system (one write a polling tick), and put on the disk once a
// second. A crash, a pulled cable or a flat battery loses at most the last
// second and leaves a file that opens and plays.
//
// A write that fails (a full disk, a folder that went away), or the file
// removed while recording, ends the recording: Failed says which file and
// why; the session goes on.
//
// Main thread only. The tick source gives the recording's milliseconds; the
// local time of each row is the start's date and time plus them.
#pragma once

#include <QDateTime>
#include <QFile>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "recording/recording_file.h"
#include "recording/row_collector.h"

namespace varnok {

// A row's "Время": the local date and time to the millisecond, as the
// recordings write it.
std::string RecordingTimeText(const QDateTime& time);

class Recorder : public QObject {
    Q_OBJECT

public:
    using TickSource = std::function<std::uint32_t()>;
    explicit Recorder(TickSource tickCount, QObject* parent = nullptr);
    ~Recorder() override;

    // Starts recording into a new file in `folder` (made when missing),
    // named by the unit and the time. False with the reason in `error`
    // ("не удалось создать файл ...: нет доступа") when it cannot.
    bool Start(const QString& folder, RecordingHeader header, QString* error);
    // Writes what is open and closes the file.
    void Stop();
    bool Recording() const { return file.isOpen(); }
    QString FilePath() const { return path; }
    // Milliseconds since the start.
    std::int64_t ElapsedMs() const;

    // A value has arrived: the raw value of an object and offset; values the
    // recording has no column for are passed over.
    void Value(std::uint16_t object, std::uint16_t offset, std::uint32_t raw);
    // A polling tick begins: the row of the tick before is written.
    void Tick();
    // A mark on the recording ("связь потеряна", ...).
    void Mark(const QString& mark);

    // Rows written so far.
    std::int64_t RowsWritten() const { return rowsWritten; }

signals:
    // The recording has ended by itself: `message` names the file and why.
    void Failed(const QString& message);

private:
    std::string TimeText(std::int64_t ms) const;
    void WriteFinished();
    void Fail(const QString& why);

    TickSource tickCount;
    QFile file;
    QString path;
    QDateTime startTime;
    std::uint32_t startTick = 0;
    std::int64_t lastSyncMs = 0;
    std::int64_t rowsWritten = 0;
    RowCollector collector;
    std::vector<RecordingRow> finished;
};

// The Russian for why a file could not be written, from the system's error
// number where there is one.
QString WriteFailureText(int error, const QString& fallback);

}  // namespace varnok
