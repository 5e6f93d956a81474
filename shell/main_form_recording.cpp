// Recording the live values and playing a recording back, wired into the
// 1.4 window: the items of "Сервис", the recording's state in the status
// bar, and the playback that shows a recording in the Information view as
// if the unit were sending it.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QStatusBar>

#include "livedata/dispatch_table.h"
#include "livedata/live_lists.h"
#include "recording/recording_columns.h"
#include "settings/message_box.h"
#include "shell/main_form.h"
#include "shell/program_info.h"
#include "userfiles/user_folders.h"

namespace varnok {

namespace {

// How often the playback moves on, and the status bar's recording time.
constexpr int kPlaybackStepMs = 50;
// The recording's status label is refreshed on this period while a recording runs, so its elapsed
// time moves on once a second; a stop or a failure halts the refresh.
constexpr int kRecordingStatusMs = 1000;
// The graph shows the last 24 seconds.
constexpr std::int64_t kGraphSpanMs = 24000;
// A recording larger than this is not one the program wrote in a working
// week; it is not read into memory.
constexpr qint64 kLargestRecording = 1024LL * 1024 * 1024;

// Drops the folder part and keeps only the last component of the path, as the status bar shows it.
QString FileName(const QString& path) {
    return QFileInfo(path).fileName();
}

}  // namespace

// The recorder reads time through the same clock the window uses, so the recording's times and the
// live graph's share one time base.
void TForm1::BuildRecording() {
    recorder = std::make_unique<Recorder>([this] { return clock.TickCount(); }, this);
    connect(recorder.get(), &Recorder::Failed, this, &TForm1::RecordingFailed);

    RecordItem = AddServiceItem("&Запись данных", "RecordItem", QKeySequence(Qt::CTRL | Qt::Key_R));
    RecordItem->setCheckable(true);
    connect(RecordItem, &QAction::toggled, this, &TForm1::RecordItemToggled);
    OpenRecordingItem = AddServiceItem("&Открыть запись...", "OpenRecordingItem",
                                       QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(OpenRecordingItem, &QAction::triggered, this, &TForm1::OpenRecordingItemClick);
    CloseRecordingItem = AddServiceItem("За&крыть запись", "CloseRecordingItem");
    connect(CloseRecordingItem, &QAction::triggered, this, &TForm1::CloseRecordingItemClick);
    // AddServiceItem always inserts before serviceOptionsSeparator, so items added after this
    // point land between this separator and that one, and the three recording items stay a group
    // of their own.
    ServiceMenu->insertSeparator(serviceOptionsSeparator);

    recordingStatus = new QLabel(this);
    recordingStatus->setObjectName("RecordingStatus");
    recordingStatus->setAccessibleName("Запись данных");
    recordingStatus->hide();
    StatusBar1->addPermanentWidget(recordingStatus);
    recordingStatusTimer = new QTimer(this);
    recordingStatusTimer->setInterval(kRecordingStatusMs);
    connect(recordingStatusTimer, &QTimer::timeout, this, &TForm1::ShowRecordingState);

    playbackBar = new PlaybackBar(this);
    playbackBar->hide();
    // Stretch 1 lets the playback bar take the status bar's spare width; the recording label
    // beside it keeps only its own width.
    StatusBar1->addPermanentWidget(playbackBar, 1);
    playbackTimer = new QTimer(this);
    playbackTimer->setInterval(kPlaybackStepMs);
    // PlaybackStep measures the real ticks since the last step, so timer jitter changes only how
    // many rows one step shows, never the total time played.
    playbackTimer->setTimerType(Qt::PreciseTimer);
    connect(playbackTimer, &QTimer::timeout, this, &TForm1::PlaybackStep);
    connect(playbackBar, &PlaybackBar::PlayPressed, this, [this] {
        if (playback->AtEnd()) {
            PlaybackSeek(0);  // from the start again
        }
        playback->Play();
        // PlaybackStep advances by the ticks since playbackTick; without this reset, the whole
        // time spent paused would be played at once on the next step.
        playbackTick = clock.TickCount();
        playbackBar->Show(playback->Position(), playback->Playing());
    });
    connect(playbackBar, &PlaybackBar::PausePressed, this, [this] {
        playback->Pause();
        playbackBar->Show(playback->Position(), false);
    });
    connect(playbackBar, &PlaybackBar::SeekTo, this, &TForm1::PlaybackSeek);
    connect(playbackBar, &PlaybackBar::SpeedChosen, this,
            [this](int factor) { playback->SetSpeed(factor); });
    // Sets the items' first state: nothing connected, nothing playing, so only the open item is
    // enabled.
    UpdateRecordingItems();
}

void TForm1::UpdateRecordingItems() {
    const bool playing = PlayingBack();
    {
        // Without the blocker, setting the check mark would emit toggled and run
        // RecordItemToggled, which starts or stops the recorder.
        const QSignalBlocker quiet(RecordItem);
        RecordItem->setChecked(recorder->Recording());
    }
    // Recording needs a live session and no playback; opening needs neither a session, a playback
    // nor a waiting reconnect; closing needs a playback.
    RecordItem->setEnabled(isConnected != 0 && !playing);
    OpenRecordingItem->setEnabled(isConnected == 0 && !playing && !Reconnecting());
    CloseRecordingItem->setEnabled(playing);
    ShowRecordingState();
}

void TForm1::RecordItemToggled(bool on) {
    if (!on) {
        StopRecording();
        return;
    }
    // A check with no session, or while already recording, is undone: UpdateRecordingItems sets
    // the mark back to the recorder's real state.
    if (isConnected == 0 || recorder->Recording()) {
        UpdateRecordingItems();
        return;
    }
    RecordingHeader header;
    header.program = std::string(kProgramCaption) + " " + kProgramVersion;
    header.identification = UnitName().toStdString();
    header.firmwareVersion = firmwareVersion;
    header.port = unitPort.toStdString();
    QString error;
    // On failure the recorder is not recording, so UpdateRecordingItems clears the check mark
    // before the message says why.
    if (!recorder->Start(DocumentsFolder(), header, &error)) {
        UpdateRecordingItems();
        ShowMessageBox(this, {QMessageBox::Warning, "Запись данных",
                              "Запись не начата: " + error + ".", QMessageBox::Ok});
        return;
    }
    recordingStatusTimer->start();
    UpdateRecordingItems();
}

void TForm1::StopRecording() {
    recorder->Stop();
    recordingStatusTimer->stop();
    UpdateRecordingItems();
}

// Stops the one-second refresh; the items and the label then follow whatever state the recorder is
// left in.
void TForm1::RecordingFailed(const QString& message) {
    recordingStatusTimer->stop();
    UpdateRecordingItems();
    ShowMessageBox(this, {QMessageBox::Warning, "Запись данных", message, QMessageBox::Ok});
}

// A file's name as the status bar shows it: the names the program gives
// (the unit, then the date and time) are long, and at 800 x 600 a whole
// name would push the status text, or the playback's controls, out of the
// window. The start goes, the date and time stay; the whole path is in the
// tooltip.
QString TForm1::StatusFileName(const QString& path) const {
    const QFontMetrics metrics(recordingStatus->font());
    // The label gets room for an ellipsis plus a date-and-time stem in its own font, and 2 pixels
    // more; a longer name loses its start, and a shorter one is shown whole.
    const int width = metrics.horizontalAdvance(QStringLiteral("…0000-00-00_00-00-00.csv")) + 2;
    return metrics.elidedText(FileName(path), Qt::ElideLeft, width);
}

void TForm1::ShowRecordingState() {
    QString path;
    if (recorder->Recording()) {
        path = recorder->FilePath();
        // Only the text before the first comma of PlaybackTimeText is kept for the elapsed time.
        recordingStatus->setText("Запись: " + StatusFileName(path) + "  " +
                                 PlaybackTimeText(recorder->ElapsedMs()).section(',', 0, 0));
    } else if (PlayingBack()) {
        path = playbackFile;
        recordingStatus->setText("Воспроизведение: " + StatusFileName(path));
    }
    // Recording is checked first. With neither recording nor playback, the path stays empty and
    // the label is hidden and cleared, so old text cannot show again.
    if (path.isEmpty()) {
        recordingStatus->hide();
        recordingStatus->clear();
        return;
    }
    recordingStatus->setToolTip(QDir::toNativeSeparators(path));
    recordingStatus->setAccessibleDescription(QDir::toNativeSeparators(path));
    recordingStatus->show();
}

void TForm1::OpenRecordingItemClick() {
    if (isConnected != 0 || PlayingBack()) {
        return;
    }
    const QString path = QFileDialog::getOpenFileName(this, "Открыть запись", DocumentsFolder(),
                                                      "Записи данных (*.csv);;Все файлы (*)");
    // A cancelled dialog returns an empty path, and nothing is opened.
    if (!path.isEmpty()) {
        OpenRecording(path);
    }
}

bool TForm1::OpenRecording(const QString& path) {
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    // The size is checked before reading, because the whole file is read into memory below. For a
    // file that does not exist, QFile::size gives 0, so that case reaches the open failure
    // instead.
    if (file.size() > kLargestRecording) {
        ShowMessageBox(this,
                       {QMessageBox::Warning, "Открыть запись",
                        "Файл " + shown + " слишком велик для записи данных.", QMessageBox::Ok});
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        ShowMessageBox(this, {QMessageBox::Warning, "Открыть запись",
                              "Не удалось открыть файл " + shown + ".", QMessageBox::Ok});
        return false;
    }
    const QByteArray bytes = file.readAll();
    auto read = std::make_unique<Recording>(
        ReadRecording(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
    // A file with no readable rows is refused. One that breaks later is played up to the row
    // before the error, after a warning that gives the line.
    if (!read->Complete()) {
        const QString where = QStringLiteral("строка %1: %2")
                                  .arg(read->errorLine)
                                  .arg(QString::fromStdString(read->error));
        if (read->rows.empty()) {
            ShowMessageBox(this, {QMessageBox::Warning, "Открыть запись",
                                  "Файл " + shown + " не открыт: " + where + ".", QMessageBox::Ok});
            return false;
        }
        ShowMessageBox(this, {QMessageBox::Warning, "Открыть запись",
                              "Запись " + shown + " повреждена (" + where +
                                  "). Будет показано то, что прочитано до этого места.",
                              QMessageBox::Ok});
    }
    playbackRecording = std::move(read);
    // Playback is built on the recording that playbackRecording owns, so the recording must
    // outlive it; CloseRecordingItemClick releases them in that order.
    playback = std::make_unique<Playback>(*playbackRecording);
    playbackFile = path;

    // The connection waits until the recording is closed.
    Button1->setEnabled(false);
    ComboBox1->setEnabled(false);
    if (N4 != nullptr) {
        N4->setEnabled(false);
    }
    // Switches to the Information view, the view the playback fills.
    N6Click();
    // The graph's clock becomes the playback position instead of the tick count (see the MainFrame
    // constructor), so points are placed in recording time.
    graphTime = [this] { return static_cast<std::uint32_t>(graphPlaybackMs); };
    playbackBar->SetDuration(playback->Duration());
    playbackBar->show();
    playbackBar->SpeedBox->setCurrentIndex(0);
    PlaybackSeek(0);
    playback->Play();
    // The tick is taken after the dialogs and messages, so their time is not counted as played on
    // the first step.
    playbackTick = clock.TickCount();
    playbackBar->Show(playback->Position(), playback->Playing());
    playbackTimer->start();
    UpdateRecordingItems();
    return true;
}

void TForm1::CloseRecordingItemClick() {
    if (!PlayingBack()) {
        return;
    }
    playbackTimer->stop();
    playbackBar->hide();
    // Playback refers to playbackRecording, so it is released first.
    playback.reset();
    playbackRecording.reset();
    playbackFile.clear();
    // With graphTime empty, the graph goes back to clock.TickCount.
    graphTime = nullptr;
    // What was played was not the unit's: the lists and the graph are
    // emptied.
    valuesShown->stop();
    rowsToShow.clear();
    CreateListRows();
    informationGraph.ClearHistories();
    RedrawGraph(false);
    // Undoes the disabling done in OpenRecording, so a connection can be made again.
    Button1->setEnabled(true);
    ComboBox1->setEnabled(true);
    if (N4 != nullptr) {
        N4->setEnabled(true);
    }
    UpdateRecordingItems();
}

void TForm1::PlaybackStep() {
    if (!PlayingBack()) {
        return;
    }
    const std::uint32_t now = clock.TickCount();
    // Unsigned subtraction stays right when the tick count wraps: playbackTick 0xFFFFFFF0 and now
    // 0x10 give 0x20, so 32 ms are played. Advance returns the range of rows that fall due in that
    // time.
    const auto [first, end] = playback->Advance(static_cast<std::uint32_t>(now - playbackTick));
    playbackTick = now;
    for (std::size_t i = first; i < end; ++i) {
        ShowRecordedRow(playbackRecording->rows[i], true);
    }
    playbackBar->Show(playback->Position(), playback->Playing());
}

void TForm1::PlaybackSeek(std::int64_t ms) {
    if (!PlayingBack()) {
        return;
    }
    playback->Seek(ms);
    const std::size_t end = playback->NextRow();
    // end is the first row not yet due at the new place; first is the earliest of the rows before
    // it that lie within the graph's 24 seconds.
    const std::size_t first =
        FirstRowWithin(*playbackRecording, end, playback->Position(), kGraphSpanMs);
    // The lists show the last value of every row before the place, the
    // graph the rows of its last 24 seconds.
    const std::vector<std::optional<std::uint32_t>> latest = LatestValues(*playbackRecording, end);
    RecordingRow state;
    state.values = latest;
    // The graph's time starts at the first row of that window, or at the position if the window
    // has no rows. For example, a seek to 60000 whose window starts with a row at 36100 gives
    // 36100.
    graphPlaybackMs = first < end ? playbackRecording->rows[first].ms : playback->Position();
    informationGraph.ClearHistories();
    // The graph's times are the recording's clock times.
    const QDateTime started = QDateTime::fromString(
        QString::fromStdString(playbackRecording->header.started), "yyyy-MM-dd HH:mm:ss");
    // The time origin is the recording's start time plus that offset. A start that does not parse
    // gives 0.
    informationGraph.SetTimeOrigin(started.isValid() ? started.toMSecsSinceEpoch() + graphPlaybackMs
                                                     : 0);
    // toGraph false puts the latest values into the lists without adding a graph point at one
    // shared time.
    ShowRecordedRow(state, false);
    for (std::size_t i = first; i < end; ++i) {
        ShowRecordedRow(playbackRecording->rows[i], true);
    }
    // After the window's rows, the graph's "now" is set to the seek place, even when the last row
    // lies earlier.
    graphPlaybackMs = playback->Position();
    playbackTick = clock.TickCount();
    ShowArrivedValues();
    RedrawGraph(false);
    playbackBar->Show(playback->Position(), playback->Playing());
}

void TForm1::ShowRecordedRow(const RecordingRow& row, bool toGraph) {
    if (toGraph) {
        // The graph clock moves to the row's time before its values are stored, so each point is
        // drawn at the time it was recorded.
        graphPlaybackMs = row.ms;
    }
    const auto columns = RecordingColumns();
    // Both sizes bound the loop, so a row with fewer or more values than there are columns is read
    // only as far as both go.
    for (std::size_t i = 0; i < columns.size() && i < row.values.size(); ++i) {
        // Skips columns with no value in this row, and columns whose bit is 0 or more.
        if (!row.values[i] || columns[i].bit >= 0) {
            continue;
        }
        const DataObject& source = *columns[i].source;
        // Values with no dispatch entry are not shown.
        const DispatchRow* dispatch = FindDispatchRow(source.object, source.offset);
        if (dispatch == nullptr) {
            continue;
        }
        switch (dispatch->target) {
            case DispatchTarget::SensorRow:
            case DispatchTarget::EngineRow:
            case DispatchTarget::Switches:
            case DispatchTarget::Outputs:
            case DispatchTarget::GraphOnly:
                // Only what the Information view shows: the Settings view
                // and the calibration stay as the last session left them.
                StoreValue(source, *row.values[i]);
                ShowInListsAndGraph(*dispatch, toGraph);
                break;
            default:
                break;
        }
    }
}

}  // namespace varnok
