// MainFrame, the frame both builds' main windows (TForm1) are made on: the
// connection bar, the view switcher, the three views that share the
// window's lower part (Information, Errors, Settings), the menu and the
// status bar, the window's geometry, the options record and the switching
// between views.
//
// The frame knows no link object. It reaches the unit only through the
// session its window hands it (Session(), livedata/unit_session.h): the
// connect and disconnect of Button1Click, the Errors view's reads and the
// calibration dialog's. A window adds what its build does otherwise: its
// polling, what it shows of a new session (SessionStarted) and what stops
// before one ends (SessionEnding), FormShow and FormClose, and the handlers
// it overrides.
//
// The controls carry the same names as members and as objectNames.
// Their layout: Panel2 (connection bar and view switcher) along the top of
// the client area, then Panel1 (the live lists) and Splitter1 on the left
// and the graph area right of them (Information view), or Panel5 (Errors
// view) or Panel6 (Settings view) filling the rest. The current view is the
// speed button that is down. The controls follow a WindowDesign
// (window_design.h).
//
// The clock handed to the constructor gives the graph its times and the
// operations that hold the main thread their pauses, so that a test can step
// them; it must outlive the window.
//
// Main thread only.
#pragma once

#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QStatusBar>
#include <QTabWidget>
#include <QTime>
#include <QToolButton>
#include <QTreeWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "faults/errors_view.h"
#include "graph/information_graph.h"
#include "link/clock.h"
#include "livedata/poll_schedule.h"
#include "livedata/unit_session.h"
#include "settings/calib_dialog.h"
#include "shell/align_panel.h"
#include "shell/frame_watch.h"
#include "shell/options_record.h"
#include "shell/port_list.h"
#include "shell/window_design.h"
#include "shell/window_geometry.h"

namespace varnok {

// UTF-8 text of the program's own (livedata/session_text.h) as a QString.
QString Text(std::string_view text);

class TForm3;

class MainFrame : public QMainWindow {
    Q_OBJECT

public:
    ~MainFrame() override;

    // The session with the unit, the window's own.
    virtual UnitSession& Session() = 0;

    // The About box that "О программе" shows; created after this window.
    void SetAboutBox(TForm3* aboutBox);
    // The pedal calibration dialog, created after this window.
    void SetCalibrationDialog(TForm2* dialog);
    // Where the port list comes from (tests hand in their own names).
    void SetPortSource(std::function<QStringList()> source);
    // Where the ports' devices come from, for their names in the list and
    // the latency hint (tests hand in their own); read at once.
    void SetPortDeviceSource(std::function<QList<PortDevice>()> source);

    // Handlers.
    virtual void FormShow() = 0;
    virtual void FormResize();
    virtual void FormPaint();
    virtual void FormClose() = 0;
    void Splitter1Moved();
    void SpeedButton1Click();
    void SpeedButton2Click();
    // Shows the Settings view (ShowSettingsView); a build adds what it does
    // on entering it.
    virtual void SpeedButton3Click();
    void N3Click();
    void N4Click();
    void N5Click();
    void N6Click();
    void N7Click();
    void N8Click();
    void N9Click();
    void ComboBox1DropDown();
    // Connect when disconnected, disconnect when connected.
    void Button1Click();
    // "Обновить" and "Сброс ошибок" of the Errors view.
    virtual void Button2Click();
    virtual void Button3Click();
    // "Калибровка..." of pedal channel 1 and 2: the calibration dialog.
    virtual void Button5Click();
    virtual void Button7Click();

    // Operations used by the views and the session control.
    virtual void DisableUnitControls();
    void UpdateGraphArea();
    void CenterSettingsGroup();
    // Draws the trend graph in the graph area; with `rebuild` its axes, grid
    // and labels are laid out anew for the current area first. From the
    // window's paint event pass InThisPaint: the graph is then shown in the
    // same paint pass instead of by a paint of its own.
    void RedrawGraph(bool rebuild,
                     InformationGraph::Repaint repaint = InformationGraph::Repaint::Now);
    // The view whose speed button is down.
    View CurrentView() const;
    // The session has ended: an open calibration dialog closes, unaccepted.
    void EndCalibration();

    // The status bar: the connection text and, beside it after a dash, why
    // the port could not be opened (empty for none). Each new text replaces
    // the reason, so it stays only with the failed connect it explains.
    void SetStatusText(const QString& text, const QString& reason = {});
    QString StatusText() const;
    // The reason as shown, dash included; empty while there is none.
    QString StatusReason() const;
    // The unit fell silent during the session: beside "Отключен", the time
    // it was last heard, before a reason already shown.
    void ShowLinkLost(const QTime& lastHeard);

    // Whether the adapter on `port` echoed the program's frames when last
    // seen (a connect, an adapter check): an adapter known to echo that
    // brings nothing back is off the line, one that never echoes cannot be
    // told from it. Kept while the program runs.
    void NoteAdapterEcho(const QString& port, bool echoes);
    // Why the last connect failed; None after one that succeeded.
    const ConnectDiagnosis& LastConnectFault() const { return connectFault; }

    // The ports whose adapters echoed at their last connect.
    QSet<QString> echoingPorts;
    ConnectDiagnosis connectFault;

    // 1 after a complete connect, 0 after a disconnect.
    int isConnected = 0;
    // The unit's identification as the status bar shows it after the last
    // connect ("Неизвестное устройство!" without one), and the port it was
    // made on.
    QString unitIdentification;
    QString unitPort;
    // The identification without the option byte that leads the unit's
    // answer (80, which the status bar shows as "Ђ"): the unit's name in
    // files and reports.
    QString UnitName() const;
    // The unit's firmware version, from characters 21 to 23 of its
    // identification at connect; 0 until then. Below 276 the unit holds the
    // tachograph constant in units of 8 pulses per km.
    std::uint16_t firmwareVersion = 0;
    // The graph area in client-area coordinates, as UpdateGraphArea set it.
    GraphArea graphArea;
    // While set, the graph takes its times from here instead of the window's
    // clock (a recording's playback gives the recording's time). Declared
    // before the graph, which asks for the time as it is made.
    std::function<std::uint32_t()> graphTime;
    // The Information view's trend graph and its point histories.
    InformationGraph informationGraph;
    // The pedal calibration dialog's accepted marks of pedal channels 1 and
    // 2. The dialog sets a channel's mark when the user accepts a finished
    // calibration; the save writes the calibration of the channels whose
    // mark is set; each build clears them when its Settings view is entered
    // or read.
    std::array<bool, 2> calibrationAccepted{};

    // The actions that open the maker's web site and a new mail to the
    // maker, for the About box.
    QAction* MakerSiteAction() const { return BrowseURL1; }
    QAction* MakerMailAction() const { return BrowseURL2; }

protected:
    // Builds the window of `design`.
    MainFrame(const WindowDesign& design, Clock& clock, QWidget* parent);

    // The controls, the window's own: a test finds them by objectName.
    // The client area: everything between the menu bar and the status bar.
    AlignPanel* ClientArea;

    // Connection bar and view switcher.
    QFrame* Panel2;
    QGroupBox* GroupBox1;
    PortComboBox* ComboBox1;
    QPushButton* Button1;
    QGroupBox* GroupBox2;
    QToolButton* SpeedButton1;
    QToolButton* SpeedButton2;
    QToolButton* SpeedButton3;
    QButtonGroup* ViewButtons;

    // Information view.
    AlignPanel* Panel1;
    QTreeWidget* ListView5;
    SplitterHandle* Splitter3;
    QTabWidget* PageControl2;
    QWidget* TabSheet6;
    QWidget* TabSheet7;
    QWidget* TabSheet8;
    QTreeWidget* ListView2;
    QTreeWidget* ListView3;
    QTreeWidget* ListView4;
    SplitterHandle* Splitter1;
    // Covers the graph area; the trend graph is drawn on it.
    GraphView* GraphSurface;

    // Errors view.
    QFrame* Panel5;
    QFrame* Panel3;
    QPushButton* Button2;
    QPushButton* Button3;
    QTreeWidget* ListView1;

    // Settings view.
    QFrame* Panel6;
    QGroupBox* GroupBox3;
    QLabel* Label7;
    QPushButton* Button5;
    QLabel* Label8 = nullptr;  // only with WindowDesign::calibrationState
    QLabel* Label14;
    QPushButton* Button7;
    QLabel* Label15 = nullptr;  // only with WindowDesign::calibrationState
    QCheckBox* CheckBox5;
    QLabel* Label1;
    QLineEdit* Edit1;
    QLabel* Label2;
    QLineEdit* Edit2;
    QCheckBox* CheckBox6 = nullptr;  // not with WindowDesign::speedLimiterList
    QComboBox* ComboBox2 = nullptr;  // only with WindowDesign::speedLimiterList
    QLabel* Label3;
    QComboBox* ComboBox3;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QCheckBox* CheckBox3;
    QCheckBox* CheckBox4;
    QGroupBox* GroupBox8;
    QLabel* Label9;
    QLineEdit* Edit3;
    QLabel* Label10;
    QLineEdit* Edit4;
    QLabel* Label11;
    QLineEdit* Edit5;
    QLabel* Label4 = nullptr;  // only with WindowDesign::kpField
    QLineEdit* Edit8 = nullptr;
    QLabel* Label12;
    QLineEdit* Edit6;
    QLabel* Label13;
    QLineEdit* Edit7;
    QPushButton* Button4;

    QStatusBar* StatusBar1;

    // Menu.
    QMenu* N1;
    QAction* N4 = nullptr;  // N4, N9 and N10 only with WindowDesign::connectItems
    QAction* N9 = nullptr;
    QAction* N10 = nullptr;
    QAction* N5;
    QMenu* N2;
    QActionGroup* ViewItems;
    QAction* N6;
    QAction* N7;
    QAction* N8;
    QAction* N3;

    // Open the maker's web site and a new mail to the maker (About box).
    QAction* BrowseURL1;
    QAction* BrowseURL2;

    // The two ways of Button1Click. Connect opens the session on the port
    // box's port; a port that cannot be opened shows "Отключен: ошибка
    // подключения" and why. Otherwise the status bar shows the unit's
    // identification, isConnected is set, the window's own part runs
    // (SessionStarted) and the connected state is shown. Disconnect clears
    // isConnected, stops what the window runs (SessionEnding), finishes the
    // user's typing while the session is still open (FinishEditing), closes
    // the session and shows the disconnected state; changes of the user's
    // that the unit did not take are named beside "Отключен". The button
    // and the menu disconnect by the user; the connection watchdog with
    // Ending::UnitSilent.
    void Connect();
    void Disconnect(UnitSession::Ending ending);
    // Right before a session opens.
    virtual void SessionOpening() {}
    virtual void SessionStarted() = 0;
    virtual void SessionEnding() = 0;
    // A field the user is typing in when the session ends is left as
    // leaving it by Tab would, before the stop requests: by the user its
    // value is written and read back; with a silent unit it cannot be, and
    // nothing is written. Returns the changes that were not written (1 for
    // typing left unwritten); by default there is no such field.
    virtual int FinishEditing(UnitSession::Ending ending);
    // Button1 (and "Отключить ЭСУ") while the window, disconnected, is
    // waiting to connect again by itself: true when it has stopped that
    // and the click is done. By default it never waits.
    virtual bool EndsWaitingConnect() { return false; }
    // "Обновить" could not read the fault block; by default Button1 is
    // clicked, which disconnects.
    virtual void FaultBlockUnreadable();

    // The steps of the Settings view's selection: check N8, show Panel6
    // alone, centre GroupBox3.
    void ShowSettingsView();
    // The window's side of a complete connect: the port box disabled, N4
    // disabled and N9 enabled, Button1 "Отключить", and the Settings view
    // entered again when it is current.
    void ShowConnected();
    // And of a disconnect: an open calibration dialog closes unaccepted; the
    // port box, N4, N9 and Button1 as before the connect; "Отключен".
    void ShowDisconnected();
    // The rows of the four live lists with their captions, values empty.
    void CreateListRows();
    // The minimum outer size of 800 x 600; with `atMinimumSize` the window
    // takes that size. Then it is placed in the middle of the desktop. On a
    // desktop whose window manager frames the window only after it has been
    // shown, the placement is made again once, as soon as the frame is known.
    void PlaceOnDesktop(bool atMinimumSize);
    void SetUpGraph();
    TForm2* CalibrationDialog() const { return calibrationDialog; }
    ErrorsView& Errors() { return *errorsView; }

    // The options record: the port box takes the stored port name, or the
    // default one when there is no record. StoreOptions keeps the port
    // box's text and the window's position.
    void RestorePortName();
    void StoreOptions();

    // The graph's times and the pauses of the operations that hold the
    // main thread.
    Clock& clock;

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Building the controls (main_frame_build.cpp).
    void BuildWindow(const WindowDesign& design);
    void BuildConnectionBar(const WindowDesign& design);
    void BuildInformationView();
    void BuildErrorsView();
    void BuildSettingsView(const WindowDesign& design);
    void BuildMenu(const WindowDesign& design);

    std::unique_ptr<ErrorsView> errorsView;
    TForm3* aboutBox = nullptr;
    QPointer<TForm2> calibrationDialog;
    std::function<QStringList()> portSource;
    // The ports' devices as last read: at the start, at each drop-down of
    // the list and at each click on Button1.
    std::function<QList<PortDevice>()> deviceSource;
    QList<PortDevice> portDevices;
    // Beside the status: the hint about the port box's adapter, when its
    // latency timer is above 2 ms (LatencyHint); hidden otherwise.
    QLabel* latencyHint = nullptr;
    void ReadPortDevices();
    void UpdateLatencyHint();
    QLabel* statusText = nullptr;
    QLabel* statusReason = nullptr;
    // The options record, one buffer for the whole run: all zeros until read.
    OptionsRecord options{};

    // Places the window again once a window manager has framed it.
    bool placedAtMinimumSize = false;
    FrameWatch frameWatch{*this, [this] { PlaceOnDesktop(placedAtMinimumSize); }};
};

}  // namespace varnok
