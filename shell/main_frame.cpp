/*
 * MainFrame is the main window's base. It builds the window from a WindowDesign, creates the
 * Errors view on ListView1 with requests that go through Session(), wires the design's buttons,
 * menu actions and panels, and keeps the status bar as a text plus an optional reason. Views
 * switch through SpeedButton1–3 or the matching menu actions, and each path sets the other's check
 * mark. A connect runs SessionOpening, Session().Open and then SessionStarted and ShowConnected. A
 * disconnect clears isConnected, then runs SessionEnding, FinishEditing and Session().Close. The
 * graph takes its time from graphTime when that is set, and from the clock otherwise.
 */
#include "shell/main_frame.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

#include "link/device_path.h"
#include "livedata/list_rows.h"
#include "livedata/session_text.h"
#include "shell/about_box.h"
#include "shell/list_view.h"
#include "shell/screen_place.h"

namespace varnok {

namespace {

// One caption per row, in the table's order, so the list rows line up with the rows they show.
QStringList Captions(std::span<const DataObject* const> rows) {
    QStringList captions;
    for (const DataObject* row : rows) {
        captions << QString::fromUtf8(row->meaning);
    }
    return captions;
}

QStringList Captions(std::span<const BitRow> rows) {
    QStringList captions;
    for (const BitRow& row : rows) {
        captions << QString::fromUtf8(row.caption.data(),
                                      static_cast<qsizetype>(row.caption.size()));
    }
    return captions;
}

}  // namespace

// Uses the view's explicit length, so the text needs no terminating zero.
QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

MainFrame::MainFrame(const WindowDesign& design, Clock& time, QWidget* parent)
    : QMainWindow(parent),
      informationGraph([this, &time] { return graphTime ? graphTime() : time.TickCount(); },
                       design.graphHistory),
      clock(time),
      portSource(SystemPortNames),
      deviceSource(SystemPortDevices) {
    BuildWindow(design);

    // The session is the derived window's: it is asked for only once the
    // window is built.
    errorsView = std::make_unique<ErrorsView>(
        *ListView1,
        FaultRequests{
            [this](const DataObject& object) { return Session().ReadWaiting(object); },
            [this] { return Session().IsOpen(); },
            [this] { Session().ClearFaults(); },
        },
        [this] { FaultBlockUnreadable(); });

    connect(ClientArea, &AlignPanel::Resized, this, &MainFrame::FormResize);
    connect(ClientArea, &AlignPanel::Painted, this, &MainFrame::FormPaint);
    connect(Splitter1, &SplitterHandle::Moved, this, &MainFrame::Splitter1Moved);
    connect(SpeedButton1, &QToolButton::clicked, this, &MainFrame::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &MainFrame::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &MainFrame::SpeedButton3Click);
    connect(N3, &QAction::triggered, this, &MainFrame::N3Click);
    connect(N5, &QAction::triggered, this, &MainFrame::N5Click);
    connect(N6, &QAction::triggered, this, &MainFrame::N6Click);
    connect(N7, &QAction::triggered, this, &MainFrame::N7Click);
    connect(N8, &QAction::triggered, this, &MainFrame::N8Click);
    // The design may lack N4. N9 is wired only together with it, and later uses of both are
    // guarded the same way.
    if (N4 != nullptr) {
        connect(N4, &QAction::triggered, this, &MainFrame::N4Click);
        connect(N9, &QAction::triggered, this, &MainFrame::N9Click);
    }
    connect(ComboBox1, &PortComboBox::DropDown, this, &MainFrame::ComboBox1DropDown);
    connect(ComboBox1, &QComboBox::editTextChanged, this, &MainFrame::UpdateLatencyHint);
    // A connect reads the devices again: the user may have just changed the
    // adapter's setting.
    connect(Button1, &QPushButton::clicked, this, &MainFrame::ReadPortDevices);
    // Qt calls a signal's slots in the order they were connected, so the devices are read again
    // before Button1Click acts.
    connect(Button1, &QPushButton::clicked, this, &MainFrame::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &MainFrame::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &MainFrame::Button3Click);
    connect(Button5, &QPushButton::clicked, this, &MainFrame::Button5Click);
    connect(Button7, &QPushButton::clicked, this, &MainFrame::Button7Click);

    // The window starts on the first page. The list captions, the Settings group's place and the
    // device list are set up once here.
    PageControl2->setCurrentIndex(0);
    CreateListRows();
    CenterSettingsGroup();
    ReadPortDevices();
}

MainFrame::~MainFrame() = default;

void MainFrame::SetAboutBox(TForm3* box) {
    aboutBox = box;
}

void MainFrame::SetCalibrationDialog(TForm2* dialog) {
    calibrationDialog = dialog;
}

void MainFrame::SetPortSource(std::function<QStringList()> source) {
    portSource = std::move(source);
}

void MainFrame::CreateListRows() {
    SetRowCaptions(ListView2, Captions(kEngineRows));
    SetRowCaptions(ListView3, Captions(kSwitchRows));
    SetRowCaptions(ListView4, Captions(kOutputRows));
    SetRowCaptions(ListView5, Captions(kSensorRows));
}

void MainFrame::RestorePortName() {
    // A readable options record supplies the last port; otherwise the default port name is shown.
    if (ReadOptionsRecord(options)) {
        ComboBox1->setEditText(PortNameText(options));
    } else {
        ComboBox1->setEditText(kDefaultPortName);
    }
}

void MainFrame::StoreOptions() {
    StorePortNameText(options, ComboBox1->currentText());
    StoreWindowPosition(options, x(), y());
    WriteOptionsRecord(options);
}

void MainFrame::PlaceOnDesktop(bool atMinimumSize) {
    // The frame is known only once the window system has decorated the
    // window; until then the size is the inside, and WatchFrame places the
    // window again when the frame arrives.
    const QMargins margins = FrameMargins(*this).value_or(QMargins());
    const QSize frame(margins.left() + margins.right(), margins.top() + margins.bottom());
    placedAtMinimumSize = atMinimumSize;
    // A screen smaller than the minimum (a laptop at 125 %) gets a window
    // that fits it, caption bar and all.
    const QRect area = AvailableArea(*this);
    // The minimum is 800 x 600, cut to the screen's available area when that is smaller. For
    // example, an area 1280 x 560 gives 800 x 560, and with margins 8, 31, 8, 8 the inside minimum
    // becomes 784 x 521.
    const QSize minimum = area.isEmpty() ? QSize(800, 600) : QSize(800, 600).boundedTo(area.size());
    setMinimumSize(minimum - frame);
    if (atMinimumSize) {
        resize(minimum - frame);
    }
    if (!area.isEmpty()) {
        // The outer size is cut to the area, so the centred window never reaches past the screen's
        // edges.
        const QSize outer = (size() + frame).boundedTo(area.size());
        PlaceWithFrame(*this, CentredInside(outer, area), margins);
    }
    frameWatch.Placed();
}

void MainFrame::SetUpGraph() {
    informationGraph.SetUpGraph();
    // A first graph area until UpdateGraphArea computes it from the splitter and panels.
    graphArea = GraphArea{0, 0, 400, 300};
}

void MainFrame::FormResize() {
    CenterSettingsGroup();
    UpdateGraphArea();
    RedrawGraph(true);
}

void MainFrame::FormPaint() {
    // The graph is painted only while the Information view is showing.
    if (SpeedButton1->isChecked()) {
        RedrawGraph(true, InformationGraph::Repaint::InThisPaint);
    }
}

void MainFrame::Splitter1Moved() {
    UpdateGraphArea();
    RedrawGraph(true);
}

void MainFrame::UpdateGraphArea() {
    graphArea = ComputeGraphArea(Splitter1->x(), Splitter1->width(), ClientArea->width(),
                                 Panel1->width(), Panel1->y(), Panel1->height());
    informationGraph.SetGraphArea(graphArea.left, graphArea.top, graphArea.width, graphArea.height);
}

void MainFrame::CenterSettingsGroup() {
    const Position centre = CenteredPosition(Panel6->width(), Panel6->height(), GroupBox3->width(),
                                             GroupBox3->height());
    GroupBox3->move(centre.left, centre.top);
}

void MainFrame::RedrawGraph(bool rebuild, InformationGraph::Repaint repaint) {
    informationGraph.RedrawGraph(rebuild, repaint);
}

void MainFrame::DisableUnitControls() {
    const std::initializer_list<QWidget*> controls{
        Button2,   Button3,   Button4,   Button5,   Button7, CheckBox1, CheckBox2, CheckBox3,
        CheckBox4, CheckBox5, CheckBox6, ComboBox3, Edit1,   Edit2,     Edit3,     Edit4,
        Edit5,     Edit6,     Edit7,     Edit8,     Label1,  Label2,    Label3,    Label4,
        Label7,    Label9,    Label10,   Label11,   Label12, Label13,   Label14};
    for (QWidget* control : controls) {
        // Controls the design lacks are null and are skipped.
        if (control != nullptr) {
            control->setEnabled(false);
        }
    }
}

void MainFrame::SpeedButton1Click() {
    N6->setChecked(true);
    Panel5->hide();
    Panel6->hide();
    Panel1->show();
    Splitter1->show();
    // Docks the splitter again directly right of Panel1.
    ClientArea->SetAlign(Splitter1, Align::None);
    ClientArea->SetAlign(Splitter1, Align::Left);
    UpdateGraphArea();
}

void MainFrame::SpeedButton2Click() {
    N7->setChecked(true);
    Panel1->hide();
    Splitter1->hide();
    Panel6->hide();
    Panel5->show();
}

void MainFrame::SpeedButton3Click() {
    ShowSettingsView();
}

void MainFrame::ShowSettingsView() {
    N8->setChecked(true);
    Panel1->hide();
    Splitter1->hide();
    Panel5->hide();
    Panel6->show();
    CenterSettingsGroup();
}

void MainFrame::N6Click() {
    // setChecked does not emit clicked, so the click handler is called directly to switch the
    // panels.
    SpeedButton1->setChecked(true);
    SpeedButton1Click();
}

void MainFrame::N7Click() {
    SpeedButton2->setChecked(true);
    SpeedButton2Click();
}

void MainFrame::N8Click() {
    SpeedButton3->setChecked(true);
    SpeedButton3Click();
}

void MainFrame::N3Click() {
    if (aboutBox != nullptr) {
        aboutBox->exec();
    }
}

void MainFrame::N4Click() {
    // Both actions go through Button1's click, so they take the same path as the button: devices
    // read, then connect, disconnect or end waiting.
    Button1->click();
}

void MainFrame::N9Click() {
    Button1->click();
}

void MainFrame::N5Click() {
    close();
}

void MainFrame::ComboBox1DropDown() {
    // Fills the list from fresh port names merged with freshly read devices.
    ReadPortDevices();
    ComboBox1->FillList(MergePortList(portSource(), portDevices));
}

void MainFrame::Button1Click() {
    // A waiting reconnect takes the click first, and nothing else happens.
    if (EndsWaitingConnect()) {
        return;
    }
    if (isConnected == 0) {
        Connect();
    } else {
        Disconnect(UnitSession::Ending::ByUser);
    }
}

void MainFrame::Connect() {
    SessionOpening();
    const SessionStart start =
        Session().Open(DevicePathForPort(ComboBox1->currentText().toStdString()));
    // The port text is read again after the open attempt, for the echo note and the diagnosis.
    const QString port = ComboBox1->currentText();
    if (!start.open) {
        connectFault = DiagnoseConnect(start.line, echoingPorts.contains(port));
        // A port error's own text takes precedence over the diagnosed connect fault.
        SetStatusText(
            Text(kConnectFailedText),
            Text(start.portError != PortError::None ? std::string(PortErrorText(start.portError))
                                                    : ConnectFaultText(connectFault)));
        return;
    }
    connectFault = {};
    // Whether this port's adapter echoed is kept for diagnosing a later failed connect on it.
    NoteAdapterEcho(port, start.line.after.echoes > 0);
    // The unit's text is Windows-1251; the status text is built as a whole,
    // however long it is.
    unitIdentification =
        Text(start.identified ? Cp1251ToUtf8(start.identification) : std::string(kUnknownDevice));
    unitPort = ComboBox1->currentText();
    SetStatusText(Text(kConnectedText) + unitIdentification);
    firmwareVersion = start.firmwareVersion;
    // isConnected is set before SessionStarted and ShowConnected, so both see a live connection.
    isConnected = 1;
    SessionStarted();
    ShowConnected();
}

void MainFrame::Disconnect(UnitSession::Ending ending) {
    // Cleared first, so everything called during the disconnect sees no connection.
    isConnected = 0;
    SessionEnding();
    // Before the session closes: disabling the focused field below would
    // leave it only once the session can no longer take its value.
    int notWritten = FinishEditing(ending);
    // Changes lost while editing and changes the session could not write are counted together.
    notWritten += Session().Close(ending);
    DisableUnitControls();
    ShowDisconnected();
    // ShowDisconnected has just set the plain text; the reason is added only when something was
    // lost.
    if (notWritten > 0) {
        SetStatusText(Text(kDisconnectedText), Text(kChangesNotWrittenText));
    }
}

// The base has no editing to finish and reports no lost changes.
int MainFrame::FinishEditing(UnitSession::Ending) {
    return 0;
}

void MainFrame::ShowConnected() {
    ComboBox1->setEnabled(false);
    if (N4 != nullptr) {
        N4->setEnabled(false);
        N9->setEnabled(true);
    }
    Button1->setText(QStringLiteral("Отключить"));
    // When the Settings view is showing, it is shown again, which re-centres GroupBox3.
    if (SpeedButton3->isChecked()) {
        SpeedButton3Click();
    }
}

void MainFrame::ShowDisconnected() {
    // A calibration still running ends with the session, unsaved.
    EndCalibration();
    ComboBox1->setEnabled(true);
    Button1->setText(QStringLiteral("Подключить"));
    if (N4 != nullptr) {
        N4->setEnabled(true);
        N9->setEnabled(false);
    }
    SetStatusText(Text(kDisconnectedText));
}

void MainFrame::Button2Click() {
    errorsView->Button2Click();
}

void MainFrame::Button3Click() {
    errorsView->Button3Click();
}

void MainFrame::FaultBlockUnreadable() {
    // Goes through Button1's click path, so while a session is open it ends it.
    Button1->click();
}

void MainFrame::Button5Click() {
    if (calibrationDialog != nullptr) {
        calibrationDialog->Calibrate(0);
    }
}

void MainFrame::Button7Click() {
    if (calibrationDialog != nullptr) {
        calibrationDialog->Calibrate(1);
    }
}

void MainFrame::EndCalibration() {
    if (calibrationDialog != nullptr) {
        calibrationDialog->SessionEnded();
    }
}

// Ports are keyed by their text, as typed or chosen.
void MainFrame::NoteAdapterEcho(const QString& port, bool echoes) {
    if (echoes) {
        echoingPorts.insert(port);
    } else {
        echoingPorts.remove(port);
    }
}

void MainFrame::ShowLinkLost(const QTime& lastHeard) {
    // A reason already shown (changes not written) stays after the time.
    const QString before = StatusReason().mid(2);  // without its dash
    QString reason = Text(LinkLostText(lastHeard.toString("HH:mm:ss").toStdString()));
    if (!before.isEmpty()) {
        reason += ", " + before;
    }
    SetStatusText(Text(kDisconnectedText), reason);
}

QString MainFrame::UnitName() const {
    // 0x80 in Windows-1251.
    constexpr char16_t kOptionByte = u'\u0402';
    return unitIdentification.startsWith(QChar(kOptionByte)) ? unitIdentification.mid(1).trimmed()
                                                             : unitIdentification.trimmed();
}

View MainFrame::CurrentView() const {
    if (SpeedButton1->isChecked()) return View::Information;
    if (SpeedButton3->isChecked()) return View::Settings;
    // With neither the first nor the third button checked, the Errors view is the one showing.
    return View::Errors;
}

void MainFrame::SetStatusText(const QString& text, const QString& reason) {
    statusText->setText(text);
    // A dash, so that the two read as the error and its reason rather than
    // as one run-on line.
    statusReason->setText(reason.isEmpty() ? QString() : QStringLiteral("— ") + reason);
    statusReason->setToolTip(reason);  // in full, should the bar be too narrow
    statusReason->setVisible(!reason.isEmpty());
}

QString MainFrame::StatusText() const {
    return statusText->text();
}

// The text includes the leading "— ", so callers take mid(2) to get the bare reason, and an empty
// reason stays empty.
QString MainFrame::StatusReason() const {
    return statusReason->text();
}

void MainFrame::showEvent(QShowEvent* event) {
    // Shown by the program, not restored from the taskbar.
    if (!event->spontaneous()) {
        FormShow();
    }
    QMainWindow::showEvent(event);
}

void MainFrame::closeEvent(QCloseEvent* event) {
    FormClose();
    // FormClose runs on every close, and the close is always accepted.
    event->accept();
}

}  // namespace varnok
