/*
 * Runs the 1.3 main window over the synchronous session. The constructor routes the polling
 * thread's link-lost callback into a queued main-thread call. Timer1 pulls complete cycles through
 * cycleSource and spreads their values over list rows, bit lists and graph channels. Every
 * main-thread exchange with the unit is bracketed by StopPolling and SetUnitControls(false), then
 * re-enabled and restarted only if the session is still open. A lost unit, reported from either
 * thread, ends in Button1Click (the disconnect) plus ShowLinkLost.
 */
#include "release13/main_form.h"

#include <QMetaObject>

#include "link/device_path.h"
#include "livedata/dispatch_table.h"
#include "livedata/live_lists.h"
#include "livedata/session_text.h"
#include "livedata/value_text.h"

namespace varnok::release13 {

TForm1::TForm1(CSock& link, Clock& pauses, QWidget* parent)
    : MainFrame(kRelease13Window, pauses, parent),
      // Called on the polling thread: only a queued call crosses over. It
      // is dropped if the window is gone by the time it would run.
      session(link, pauses,
              [this] {
                  // The session number is taken on the polling thread when the loss is reported,
                  // so the queued call can later tell whether a newer connect has happened since.
                  const std::uint64_t lost = session.Number();
                  QMetaObject::invokeMethod(
                      this, [this, lost] { PollingLostTheUnit(lost); }, Qt::QueuedConnection);
              }),
      cycleSource([this] { return session.Link().Polling().TakeCycle(); }) {
    // No event hook and no notifications: the polling thread's cycles are
    // taken by Timer1.
    ShowCalibrationState(0);
    ShowCalibrationState(1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    // Timer1Timer adds 0.01 s per tick, so this interval and that increment must change together;
    // the precise timer keeps ticks close to 10 ms.
    Timer1->setInterval(10);
    Timer1->setTimerType(Qt::PreciseTimer);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);

    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(CheckBox5, &QCheckBox::clicked, this, &TForm1::CheckBox5Click);
}

TForm1::~TForm1() {
    // Timer1 is a child deleted only by the QObject base, after session and cycleSource are
    // destroyed; stopping it first keeps ticks away from them.
    Timer1->stop();
}

void TForm1::SetCycleSource(CycleSource source) {
    cycleSource = std::move(source);
}

void TForm1::FormShow() {
    // Unit controls stay off until SessionStarted turns them on.
    SetUnitControls(false);
    SetUpGraph();
    // No options: the window opens at its design size.
    PlaceOnDesktop(false);
    UpdateGraphArea();
    RedrawGraph(true);
}

void TForm1::FormResize() {
    CenterSettingsGroup();
    UpdateGraphArea();
}

void TForm1::FormPaint() {
    // The InThisPaint form is used because this runs inside the paint handler itself.
    RedrawGraph(true, InformationGraph::Repaint::InThisPaint);
}

void TForm1::FormClose() {
    Timer1->stop();
    // The timer stops before the link closes, so no tick takes a cycle from a connection being
    // torn down.
    session.Link().Close();
}

void TForm1::SessionStarted() {
    const Connection& connection = session.Link();
    // The engine totals, read once for the whole session.
    ShowRowValue(ListView2, 0, QString::fromStdString(IntegerText(connection.engineHours)));
    ShowRowValue(ListView2, 1, QString::fromStdString(IntegerText(connection.engineRevolutions)));

    // Resetting here keeps the first cycle's graph offset from including time spent before the
    // connect.
    sinceLastCycle = 0;
    Timer1->start();
    SetUnitControls(true);
}

void TForm1::SessionEnding() {
    Timer1->stop();
}

void TForm1::PollingLostTheUnit(std::uint64_t lostSession) {
    // The user may have disconnected meanwhile, or even connected again: a
    // late hand-off must neither connect nor end a later session.
    if (lostSession == session.Number() && isConnected != 0) {
        // With a session open, Button1Click acts as the disconnect.
        Button1Click();
        ShowLinkLost(QTime::currentTime());
    }
}

void TForm1::UnitLost() {
    // The flag is set before the disconnect so that it drops the session without stop requests;
    // Button4Click also checks it before writing.
    session.Link().Polling().pollThreadEnded.store(true);
    // A second report after the disconnect only sets the flag again.
    if (isConnected != 0) {
        Button1Click();
        ShowLinkLost(QTime::currentTime());
    }
}

void TForm1::FaultBlockUnreadable() {
    UnitLost();
}

void TForm1::StopPolling() {
    Timer1->stop();
    session.Link().Polling().Stop();
}

void TForm1::StartPolling() {
    // Start fails once the unit is lost, and then Timer1 stays stopped.
    if (session.Link().Polling().Start()) {
        Timer1->start();
    }
}

void TForm1::SetUnitControls(bool on) {
    for (QWidget* control : {static_cast<QWidget*>(Button2), static_cast<QWidget*>(Button3),
                             static_cast<QWidget*>(Button4), static_cast<QWidget*>(CheckBox5)}) {
        control->setEnabled(on);
    }
    for (const SettingsField& field : kSettingsFields) {
        // With on true, a control whose value failed to read in ReadSettings stays disabled; with
        // on false every listed control is disabled.
        Control(field.control)->setEnabled(on && fieldRead[IndexOf(field.control)]);
    }
    CheckBox5->setChecked(fieldRead[IndexOf(SettingsControl::Button7)]);
}

void TForm1::DisableUnitControls() {
    SetUnitControls(false);
}

QWidget* TForm1::Control(SettingsControl control) const {
    switch (control) {
        case SettingsControl::Edit1:
            return Edit1;
        case SettingsControl::Edit2:
            return Edit2;
        case SettingsControl::ComboBox2:
            return ComboBox2;
        case SettingsControl::ComboBox3:
            return ComboBox3;
        case SettingsControl::CheckBox1:
            return CheckBox1;
        case SettingsControl::CheckBox2:
            return CheckBox2;
        case SettingsControl::CheckBox3:
            return CheckBox3;
        case SettingsControl::CheckBox4:
            return CheckBox4;
        case SettingsControl::Button5:
            return Button5;
        case SettingsControl::Button7:
            return Button7;
        case SettingsControl::Edit3:
            return Edit3;
        case SettingsControl::Edit4:
            return Edit4;
        case SettingsControl::Edit5:
            return Edit5;
        case SettingsControl::Edit7:
            return Edit7;
        case SettingsControl::Edit6:
            return Edit6;
    }
    // Reached only for a value outside the listed enumerators.
    return nullptr;
}

void TForm1::Timer1Timer() {
    // Time accrues on every tick, cycle or not: three empty ticks then a cycle give 0.04 s when
    // ShowCycle runs.
    sinceLastCycle += 0.01;
    // An empty optional means no new complete cycle yet; nothing is shown and the count keeps
    // growing.
    if (const std::optional<CycleValues> cycle = cycleSource()) {
        ShowCycle(*cycle);
        sinceLastCycle = 0;
    }
}

void TForm1::ShowCycle(const CycleValues& cycle) {
    // The cycle's reads go where the notifications of the 1.4 window's
    // reads go: list rows, the switch and output lists, graph channels.
    std::array<double, InformationGraph::kChannels> samples{};
    // Reads without a dispatch row are skipped, and graph channels no read fills keep 0 in
    // samples.
    for (const DataObject* read : PollCycle()) {
        const DispatchRow* row = FindDispatchRow(read->object, read->offset);
        if (row == nullptr) {
            continue;
        }
        switch (row->target) {
            case DispatchTarget::SensorRow:
                ShowRowValue(ListView5, row->row, ValueText(*read, cycle.Unsigned(*read)));
                break;
            case DispatchTarget::Switches:
                ShowBitRows(ListView3, kSwitchRows, cycle.Unsigned(*read));
                break;
            case DispatchTarget::Outputs:
                ShowBitRows(ListView4, kOutputRows, cycle.Unsigned(*read));
                break;
            default:
                break;
        }
        // Graphing is independent of the list target; a negative channel means the read is not
        // graphed.
        if (row->graphChannel >= 0) {
            samples[static_cast<std::size_t>(row->graphChannel)] =
                Scaled(cycle.Signed(*read), read->scale);
        }
    }
    // This must run before Timer1Timer resets sinceLastCycle, since the graph moves its points
    // back by that time.
    informationGraph.AppendCycle(samples, sinceLastCycle);
    RedrawGraph(false);
}

void TForm1::Button2Click() {
    StopPolling();
    SetUnitControls(false);
    // A block that cannot be read has ended the session (the view's
    // disconnect action).
    if (!Errors().RefreshFaultList()) {
        return;
    }
    // Controls and polling come back only when the fault list was read.
    SetUnitControls(true);
    StartPolling();
}

void TForm1::Button3Click() {
    StopPolling();
    SetUnitControls(false);
    Errors().Button3Click();
    // The session's state is checked instead of a result because a failed reset can end the
    // session inside Errors().
    if (!session.IsOpen()) {
        return;
    }
    SetUnitControls(true);
    StartPolling();
}

}  // namespace varnok::release13
