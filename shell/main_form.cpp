#include "shell/main_form.h"

#include <QApplication>
#include <QDateTime>
#include <algorithm>

#include "graph/graph_tools.h"
#include "livedata/data_objects.h"
#include "livedata/poll_schedule.h"
#include "shell/object_read_event.h"
#include "shell/program_options_dialog.h"

namespace varnok {

namespace {

constexpr int kPollingMs = 200;
constexpr int kWatchdogTicks = 5;  // once a second at 200 ms a tick
// The 16 answers of a polling tick in the Information view take about 64 ms
// on the line; the lists and the graph show them once, after the first of
// them has waited this long, with whatever has arrived by then. Shown
// after the last answer, the paint also never holds up one of them.
constexpr int kValuesShownDelayMs = 80;
// Behind an adapter that hands over the answers slowly a tick's answers run
// into the next tick's; they are still shown only once a polling tick.
constexpr int kValuesShownSpacingMs = kPollingMs;

}  // namespace

TForm1::TForm1(CSock& link, Clock& time, QWidget* parent)
    : MainFrame(kRelease14Window, time, parent),
      sock(link),
      session(link),
      notificationTarget(std::make_shared<NotificationTarget>(this)) {
    Timer2 = new QTimer(this);
    Timer2->setObjectName("Timer2");
    Timer2->setInterval(kPollingMs);
    Timer2->setTimerType(Qt::PreciseTimer);
    connect(Timer2, &QTimer::timeout, this, &TForm1::Timer2Timer);

    valuesShown = new QTimer(this);
    valuesShown->setSingleShot(true);
    connect(valuesShown, &QTimer::timeout, this, &TForm1::ShowArrivedValues);
    valuesShownAt = clock.TickCount() - kValuesShownSpacingMs;

    settingsView = std::make_unique<SettingsView>(FindSettingsControls(*GroupBox3), session,
                                                  firmwareVersion, clock, this);
    BuildServiceMenu();
    BuildGraphTools();
    BuildRecording();
    BuildReport();
    BuildBackups();
    BuildExchangeLog();
    BuildAdapterTools();
    BuildReconnect();
    FormCreate();
}

TForm1::~TForm1() {
    // A notification the worker thread is about to post must not reach a
    // window that is gone.
    notificationTarget->Detach();
    sock.SetNotifier({});
    // The link outlives the window and its exchange log.
    sock.LineLink().SetLineObserver({});
    qApp->removeEventFilter(this);
}

void TForm1::ShowValuesSoon() {
    if (valuesShown->isActive()) {
        return;
    }
    const std::uint32_t since = clock.TickCount() - valuesShownAt;
    const int spacingLeft =
        since < kValuesShownSpacingMs ? kValuesShownSpacingMs - static_cast<int>(since) : 0;
    valuesShown->start(std::max(kValuesShownDelayMs, spacingLeft));
}

void TForm1::FormCreate() {
    qApp->installEventFilter(this);
    // Reals are formatted and parsed by the program's own code with "." as
    // the decimal separator, never through the user's locale; there is no
    // program-wide setting to make.
    sock.SetNotifier(MakeReadNotifier(notificationTarget));
}

void TForm1::FormShow() {
    RestorePortName();
    DisableUnitControls();
    SetUpGraph();
    // Always 800 x 600, wherever and however large the window was when it closed.
    PlaceOnDesktop(true);
    UpdateGraphArea();
}

void TForm1::FormClose() {
    reconnectTimer->stop();
    Timer2->stop();
    StopRecording();
    if (PlayingBack()) {
        CloseRecordingItemClick();
    }
    // As a disconnect would: typing in a field is written before the stop.
    if (session.IsOpen()) {
        FinishEditing(UnitSession::Ending::ByUser);
    }
    session.Close(UnitSession::Ending::ByUser);
    StoreOptions();
}

void TForm1::SpeedButton3Click() {
    ShowSettingsView();
    calibrationAccepted = {false, false};
}

void TForm1::SessionOpening() {
    QCoreApplication::removePostedEvents(this, kObjectReadEvent);
}

void TForm1::SessionStarted() {
    informationGraph.ResetChannelTimes();
    // The history starts again with each session; until then it keeps the
    // last one, so that the end of a drive can still be looked at.
    informationGraph.StartHistory(QDateTime::currentMSecsSinceEpoch());
    Timer2->start();
    Button2->setEnabled(true);
    Button3->setEnabled(true);
    Button4->setEnabled(true);
    watchdogDivider = 0;
    watchdogLastCount = 0;
    lastHeard = QTime::currentTime();
    settingsView->SessionStarted();
    connectReadsPending = true;
    ReportItem->setEnabled(true);
    BackupsItem->setEnabled(true);
    EnableAdapterTools(false);
    UpdateRecordingItems();
}

int TForm1::FinishEditing(UnitSession::Ending ending) {
    return settingsView->LeaveFocusedField(ending == UnitSession::Ending::ByUser) ? 0 : 1;
}

void TForm1::SessionEnding() {
    Timer2->stop();
    ReportItem->setEnabled(false);
    BackupsItem->setEnabled(false);
    EnableAdapterTools(true);
    // What arrived while connected is shown now: nothing may change later.
    ShowArrivedValues();
    // A recording ends with its session, unless the session is to be taken
    // up again: it then goes on in the same file after a mark at the gap.
    if (keepingThroughLoss && recorder->Recording()) {
        recorder->Mark(QStringLiteral("связь потеряна"));
    } else {
        StopRecording();
    }
    UpdateRecordingItems();
}

bool TForm1::ConnectionWatchdog() {
    watchdogDivider = static_cast<std::int16_t>((watchdogDivider + 1) % kWatchdogTicks);
    if (watchdogDivider != 0) {
        return false;
    }
    const std::uint32_t frames = sock.FramesForMe();
    if (frames == watchdogLastCount) {
        // No frame for us during the last second: the unit is gone. The
        // disconnect is Button1's, but waits for no answer.
        keepingThroughLoss = ReconnectOnLoss();
        Disconnect(UnitSession::Ending::UnitSilent);
        ShowLinkLost(lastHeard);
        if (keepingThroughLoss) {
            keepingThroughLoss = false;
            StartReconnecting();
        }
        return true;
    }
    watchdogLastCount = frames;
    lastHeard = QTime::currentTime();
    return false;
}

void TForm1::Timer2Timer() {
    // The values of the tick before make one row of a recording.
    recorder->Tick();
    if (ConnectionWatchdog()) {
        return;
    }
    if (session.QueueDepth() > kPollBackPressure) {
        return;
    }
    for (const DataObject* read : PollReads(CurrentView(), PageControl2->currentIndex())) {
        session.ReadQueued(*read);
    }
}

void TForm1::AppMessage(QObject* watched, QEvent* event) {
    // Notifications that arrive after a disconnect are dropped, although
    // their value buffers were filled (those still queued at the next
    // connect are removed then).
    if (event->type() == kObjectReadEvent && watched == this && isConnected != 0) {
        const auto* read = static_cast<const ObjectReadEvent*>(event);
        const std::uint16_t object = read->Object();
        const std::uint16_t offset = read->Offset();
        Dispatch(object, offset);
        emit ObjectRead(object, offset);
    }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    AppMessage(watched, event);
    return MainFrame::eventFilter(watched, event);
}

}  // namespace varnok
