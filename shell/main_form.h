// TForm1 of release 1.4 beta: the main window (main_frame.h) over the
// queued link object.
//
// The window is built on the link object and the clock handed to the
// constructor, which must outlive it (the program hands in Sock() and
// ProgramClock()). Its session is a QueuedSession on that link object. The
// constructor runs FormCreate: it installs AppMessage as an event filter on
// the application and makes the window the receiver of the link's read
// notifications. The link's worker thread posts them as ObjectReadEvents;
// AppMessage sees them on the main thread and emits ObjectRead, never
// consuming the event, and the dispatch hands each value to the list row,
// graph channel, Settings view field or calibration gauge that shows it.
// The graph takes each value at once, but the lists and the graph show the
// values that come together once: 80 ms after the first of them.
//
// What this window adds to the frame: the options record read when it is
// shown and written when it closes, the 200 ms polling timer (Timer2) with
// the connection watchdog, and the Settings view that writes each field as
// the user leaves it. Beyond the design it has a menu of its own,
// "Сервис", between "Окно" and "О программе" (main_form_service.cpp): the
// features of this release (recording and playback, the fault report, the settings backups,
// the exchange log, the search for the unit and the adapter check), and
// "Параметры..." for the program's own settings.
//
// Main thread only.
#pragma once

#include <QDateTime>
#include <QTimer>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "exchangelog/exchange_log.h"
#include "link/csock.h"
#include "livedata/dispatch_table.h"
#include "livedata/queued_session.h"
#include "recording/playback.h"
#include "recording/playback_bar.h"
#include "recording/recorder.h"
#include "settings/settings_view.h"
#include "shell/main_frame.h"
#include "shell/program_options_dialog.h"

namespace varnok {

class NotificationTarget;
class GraphTools;

class TForm1 : public MainFrame {
    Q_OBJECT

public:
    TForm1(CSock& sock, Clock& clock, QWidget* parent = nullptr);
    ~TForm1() override;

    UnitSession& Session() override { return session; }

    // Handlers.
    void FormShow() override;
    void FormClose() override;
    // Shows the Settings view and clears the calibration dialog's marks.
    void SpeedButton3Click() override;
    // The 200 ms polling tick: the watchdog first, then the reads of the
    // current view unless the link's queue is backed up.
    void Timer2Timer();

    // Once a second (every fifth tick): when no frame for the program has
    // arrived since the last check, disconnects and returns true.
    bool ConnectionWatchdog();

    // The polling timer, 200 ms, stopped until a connect starts it.
    QTimer* Timer2;

    // "Сервис" and its last item, "Параметры...".
    QMenu* ServiceMenu;
    QAction* ProgramOptionsItem;
    // "Отчёт об ошибках..." (main_form_report.cpp) and "Копии настроек..."
    // (main_form_backups.cpp), enabled while connected.
    QAction* ReportItem;
    QAction* BackupsItem;
    // "Журнал обмена..." (main_form_exchange_log.cpp): saves what the link
    // saw on the line over the last ten minutes as a text file.
    QAction* ExchangeLogItem;
    // "Найти блок" and "Проверка адаптера..." (main_form_adapter.cpp),
    // enabled while disconnected.
    QAction* FindUnitItem;
    QAction* AdapterCheckItem;

    // Recording and playback (main_form_recording.cpp): "Запись данных"
    // (checkable, Ctrl+R, while connected), "Открыть запись..." (Ctrl+O,
    // while disconnected) and "Закрыть запись" (while a recording plays).
    QAction* RecordItem;
    QAction* OpenRecordingItem;
    QAction* CloseRecordingItem;
    // Records the values that arrive; its file and length show in the
    // status bar (RecordingStatus) while it runs.
    Recorder& ValueRecorder() { return *recorder; }
    // Opens a recording for playback, as "Открыть запись..." does once the
    // file has been chosen: false, with a message shown, when nothing of it
    // can be played.
    bool OpenRecording(const QString& path);
    // A recording is open for playback.
    bool PlayingBack() const { return playback != nullptr; }
    PlaybackBar* Player() const { return playbackBar; }

    // The trend graph's tools (main_form_graph.cpp): pause, spans, cursor,
    // hidden channels, and the picture and values written out.
    GraphTools* GraphTool() const { return graphTools.get(); }
    // Writes the shown span's picture (PNG) and values (a recording) into
    // the folder for the user's files and puts the picture on the
    // clipboard, as the graph's "Сохранить рисунок и данные" does; returns
    // the files written. A failure is shown in a message box.
    QStringList SaveGraph();

signals:
    // AppMessage received the link's notification for a read of `object`
    // starting at `offset`.
    void ObjectRead(std::uint16_t object, std::uint16_t offset);

protected:
    // A new session: the graph's times start again, Timer2 and the
    // watchdog run, and the Errors view's buttons and "Сохранить в блоке"
    // are enabled. The Settings view's fields wait for their answers.
    // The read notifications of the session before that still wait in the
    // event queue (the blocking close and connect serve no events) are
    // dropped: a value of another session, or of another unit, never shows
    // or is recorded as this one's.
    void SessionOpening() override;
    void SessionStarted() override;
    void SessionEnding() override;
    int FinishEditing(UnitSession::Ending ending) override;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    // "Сервис" (main_form_service.cpp).
    void BuildServiceMenu();
    // Adds an item to "Сервис" above "Параметры...", named `name` for tests
    // and automation.
    QAction* AddServiceItem(const QString& caption, const char* name,
                            const QKeySequence& keys = {});
    void ProgramOptionsItemClick();
    // The fault report: read, laid out, saved as PDF, then opened or printed.
    void BuildReport();
    void ReportItemClick();
    // The settings backups: kept after the connect's reads and before every
    // store; "Копии настроек..." lists and restores them.
    void BuildBackups();
    void BackupsItemClick();
    // Writes a backup of `unitValues`; false when none could be kept, with
    // the reason in `reason`.
    bool KeepSettings(const SettingValues& unitValues, bool beforeStore, QString* reason);
    // Tells the Settings view when the connect's reads are through: at the
    // first answer to a read queued after them.
    void NoteConnectReads(std::uint16_t object, std::uint16_t offset);

    void BuildGraphTools();

    // The exchange log (main_form_exchange_log.cpp): watches the line from
    // the window's start, across sessions.
    void BuildExchangeLog();
    void ExchangeLogItemClick();
    // A lost link taken up again (main_form_reconnect.cpp): after the
    // watchdog's disconnect, with the option on, a connect every 2 s until
    // one succeeds, the user disconnects or another port is chosen.
    void BuildReconnect();
    bool Reconnecting() const;
    void StartReconnecting();
    void ShowReconnecting();
    void ReconnectAttempt();
    void StopReconnecting();
    bool EndsWaitingConnect() override;

    // The adapter tools: the search for the unit over the port list and
    // the check of the port in the box.
    void BuildAdapterTools();
    void EnableAdapterTools(bool on);
    void FindUnitItemClick();
    void AdapterCheckItemClick();

    // Recording and playback (main_form_recording.cpp).
    void BuildRecording();
    void RecordItemToggled(bool on);
    void RecordingFailed(const QString& message);
    void StopRecording();
    void ShowRecordingState();
    QString StatusFileName(const QString& path) const;
    void UpdateRecordingItems();
    void OpenRecordingItemClick();
    void CloseRecordingItemClick();
    void PlaybackStep();
    void PlaybackSeek(std::int64_t ms);
    // Puts the row's values into their buffers and shows them as their
    // answers would be; `toGraph`: the graph takes them as new points.
    void ShowRecordedRow(const RecordingRow& row, bool toGraph);
    // The part of the dispatch that shows a value in the lists and the
    // graph (dispatch.cpp).
    void ShowInListsAndGraph(const DispatchRow& row, bool toGraph);
    // AppMessage, the application's event hook: hands read notifications
    // addressed to this window on; never consumes an event.
    void AppMessage(QObject* watched, QEvent* event);

    // The dispatch of read notifications (dispatch.cpp).
    void Dispatch(std::uint16_t object, std::uint16_t offset);
    // Starts the wait before the values that have arrived are shown, unless
    // it runs already.
    void ShowValuesSoon();
    // Shows the list rows whose values have arrived since the last call,
    // and draws the graph when it has new points and is in view.
    void ShowArrivedValues();

    CSock& sock;
    QueuedSession session;
    // Shows the values that arrive together once; the rows they go to, and
    // whether the graph has points to draw.
    QTimer* valuesShown;
    std::uint32_t valuesShownAt = 0;  // the clock's time of the last showing
    std::vector<const DispatchRow*> rowsToShow;
    bool graphToDraw = false;
    std::shared_ptr<NotificationTarget> notificationTarget;
    std::unique_ptr<SettingsView> settingsView;
    // The separator above "Параметры...": items go before it.
    QAction* serviceOptionsSeparator = nullptr;
    QPointer<ProgramOptionsDialog> programOptions;
    // Until the first answer to a read queued after the connect's reads.
    bool connectReadsPending = false;
    // When "Сброс ошибок" was last pressed for each unit (by identification)
    // in this run, for the report's marks.
    std::map<std::string, QDateTime> faultsCleared;

    // Not a Qt child: it must go before the graph it works on, which the
    // frame destroys before its children.
    std::unique_ptr<GraphTools> graphTools;

    // The link's observer refers to the log: the destructor takes it off
    // the link first.
    SystemWallClock wallClock;
    std::unique_ptr<ExchangeLog> exchangeLog;

    std::unique_ptr<Recorder> recorder;
    QLabel* recordingStatus = nullptr;
    QTimer* recordingStatusTimer = nullptr;
    // The recording open for playback, and where its playback stands.
    std::unique_ptr<Recording> playbackRecording;
    std::unique_ptr<Playback> playback;
    QString playbackFile;
    PlaybackBar* playbackBar = nullptr;
    QTimer* playbackTimer = nullptr;
    std::uint32_t playbackTick = 0;    // the window clock at the last step
    std::int64_t graphPlaybackMs = 0;  // the graph's time: the row being shown

    // The connection watchdog's tick divider and the link's frame count at
    // its last check.
    std::int16_t watchdogDivider = 0;
    std::uint32_t watchdogLastCount = 0;
    // When the watchdog last found frames from the unit.
    QTime lastHeard;
    // The reconnect's timer, port, attempts so far, what the status bar
    // said of the loss and why the last attempt failed.
    QTimer* reconnectTimer = nullptr;
    QString reconnectPort;
    int reconnectAttempts = 0;
    QString lostReason;
    QString lastAttemptFault;
    // Set while the watchdog ends a session that is to be taken up again:
    // a running recording then stays open.
    bool keepingThroughLoss = false;
};

}  // namespace varnok
