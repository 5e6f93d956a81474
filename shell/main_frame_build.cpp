// Building the main window's controls: names, captions, places and sizes.
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QVBoxLayout>

#include "faults/errors_panel.h"
#include "livedata/data_objects.h"
#include "shell/browse_url.h"
#include "shell/fonts.h"
#include "shell/list_view.h"
#include "shell/main_frame.h"
#include "shell/program_info.h"

namespace varnok {

namespace {

// Sets a widget's objectName and hands back the same pointer, so a control can be made, named and
// stored in one expression; tests find the controls by these names.
template <typename Widget>
Widget* Named(Widget* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
}

// Returns the panel it was given, so a caller that already holds a derived panel, as Panel1's
// builder does, can ignore the result and keep its own typed pointer.
QFrame* MakePanel(QFrame* panel, const char* name, bool bevel) {
    panel->setObjectName(name);
    // A panel is opaque: the graph surface behind the other views must not
    // show through.
    panel->setAutoFillBackground(true);
    if (bevel) {
        panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    } else {
        panel->setFrameStyle(QFrame::NoFrame);
    }
    return panel;
}

// The caption is right-aligned and vertically centred so that it sits against its control in the
// next grid column; the control is its buddy, so a mnemonic in the caption, if it has one, moves
// the focus there.
QLabel* MakeLabel(const char* name, const QString& text, QWidget* buddy) {
    auto* label = Named(new QLabel(text), name);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setBuddy(buddy);
    return label;
}

QLineEdit* MakeEdit(const char* name, int width) {
    auto* edit = Named(new QLineEdit, name);
    // A fixed width keeps the field from growing or shrinking with its grid column, so fields in
    // different rows line up.
    edit->setFixedWidth(width);
    return edit;
}

QLineEdit* MakeReadOnlyEdit(const char* name, int width) {
    QLineEdit* edit = MakeEdit(name, width);
    edit->setReadOnly(true);
    // Click focus leaves the read-only field out of the Tab order while still letting the user
    // click into it to select and copy the value.
    edit->setFocusPolicy(Qt::ClickFocus);
    QPalette grey = edit->palette();
    // The field's base takes the window colour, so it looks like the background and not like an
    // editable box.
    grey.setColor(QPalette::Base, grey.color(QPalette::Window));
    edit->setPalette(grey);
    return edit;
}

// Shared by the Settings view's edits, calibration buttons and ratio box, so that column 1 of the
// grid has one width.
constexpr int kFieldWidth = 90;

// One grid cell holding `left` at its left and `right`, if any, at its right.
QWidget* SideBySide(QWidget* left, QWidget* right) {
    auto* cell = new QWidget;
    auto* layout = new QHBoxLayout(cell);
    // With no margins the cell lines up with the grid's other cells; the stretch pushes `right` to
    // the cell's right edge, and with no `right` it keeps `left` at its natural width at the left.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(left);
    layout->addStretch(1);
    if (right != nullptr) {
        layout->addWidget(right);
    }
    return cell;
}

// The caption of a setting is its data object's meaning.
QString CaptionOf(const DataObject& object) {
    return QString::fromUtf8(object.meaning);
}

}  // namespace

// ClientArea must exist before the builders, since each adds to it; the Information view is built
// before the Errors and Settings views so that their panels are made after the graph surface and
// cover it.
void MainFrame::BuildWindow(const WindowDesign& design) {
    setObjectName("Form1");
    setWindowTitle(design.caption);
    setFont(WindowFont());
    resize(design.width, design.height);

    ClientArea = Named(new AlignPanel(this), "ClientArea");
    setCentralWidget(ClientArea);

    BuildConnectionBar(design);
    BuildInformationView();
    BuildErrorsView();
    BuildSettingsView(design);
    BuildMenu(design);

    StatusBar1 = Named(new QStatusBar(this), "StatusBar1");
    // A new window has no session, so the status starts as the disconnected text.
    statusText = new QLabel("Отключен");
    StatusBar1->addWidget(statusText);
    // Right after the status text, in the rest of the bar; hidden while empty.
    statusReason = Named(new QLabel, "StatusReason");
    statusReason->hide();
    // The reason gets stretch 1 and the latency hint stretch 2, so when both are shown the width
    // left after the status text is split about one to two between them: of 300 spare pixels,
    // about 100 and 200.
    StatusBar1->addWidget(statusReason, 1);
    // At the bar's right end; hidden while empty. Its text is long: it is
    // cut rather than make the window wider, shown whole as its tip, and
    // reachable by Tab for a screen reader.
    latencyHint = Named(new QLabel, "LatencyHint");
    // With an ignored horizontal policy the label's width comes from its stretch alone, not from
    // its text, which is why a long hint is cut instead of widening the window.
    latencyHint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    latencyHint->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    // Keyboard selection together with strong focus is what lets Tab reach the hint.
    latencyHint->setFocusPolicy(Qt::StrongFocus);
    latencyHint->hide();
    StatusBar1->addWidget(latencyHint, 2);
    setStatusBar(StatusBar1);

    BrowseURL1 = Named(new QAction(this), "BrowseURL1");
    // Each action carries its address in its data, and the handler reads it when triggered rather
    // than capturing the text.
    BrowseURL1->setData(QString(kMakerSite));
    BrowseURL2 = Named(new QAction(this), "BrowseURL2");
    // A mailto: address, so that opening it starts a new mail instead of a page.
    BrowseURL2->setData(QString("mailto:") + kMakerMail);
    for (QAction* browse : {BrowseURL1, BrowseURL2}) {
        // The window is the connection's context, so the handler goes away with the window.
        connect(browse, &QAction::triggered, this,
                [browse] { OpenAddress(browse->data().toString()); });
    }

    // Group captions sit on the frame's top line, as the control positions
    // inside the groups expect: the frame starts half a caption down, not
    // below the caption. Set once the controls exist: a style sheet set
    // before would give controls made later the application's font.
    setStyleSheet(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
        " left: 7px; padding: 0px 2px; background-color: palette(window); }");
}

void MainFrame::BuildConnectionBar(const WindowDesign& design) {
    Panel2 = MakePanel(new QFrame, "Panel2", true);
    // resize is bounded by the minimum size just set, so the panel starts at 200 x 64.
    Panel2->setMinimumSize(200, 64);
    Panel2->resize(0, 64);
    ClientArea->Add(Panel2, Align::Top);

    GroupBox1 = Named(new QGroupBox("Подключение", Panel2), "GroupBox1");
    GroupBox1->setGeometry(7, 3, 242, 53);
    ComboBox1 = Named(new PortComboBox(GroupBox1), "ComboBox1");
    ComboBox1->setEditText(kDefaultPortName);
    ComboBox1->setGeometry(26, 19, 91, ComboBox1->sizeHint().height());
    // The port box has no label of its own, so a screen reader gets its name here.
    ComboBox1->setAccessibleName("Порт");
    Button1 = Named(new QPushButton("Подключить", GroupBox1), "Button1");
    // Button1's left edge varies with the design; its top and size match the view buttons.
    Button1->setGeometry(design.button1Left, 15, 91, 30);

    GroupBox2 = Named(new QGroupBox("Окно", Panel2), "GroupBox2");
    GroupBox2->setGeometry(255, 3, 332, 53);
    ViewButtons = Named(new QButtonGroup(this), "ViewButtons");
    // In an exclusive group, checking one view button unchecks the others, so at most one is down
    // at a time.
    ViewButtons->setExclusive(true);
    auto makeViewButton = [this](const char* name, const QString& caption, int left) {
        auto* button = Named(new QToolButton(GroupBox2), name);
        button->setText(caption);
        button->setCheckable(true);
        button->setAutoRaise(true);
        // At lefts 23, 120 and 217 with width 91 the buttons sit 6 px apart, and the last ends at
        // 308, inside GroupBox2's width of 332.
        button->setGeometry(left, 15, 91, 30);
        ViewButtons->addButton(button);
        return button;
    };
    SpeedButton1 = makeViewButton("SpeedButton1", "Информация", 23);
    SpeedButton2 = makeViewButton("SpeedButton2", "Ошибки", 120);
    SpeedButton3 = makeViewButton("SpeedButton3", "Настройка", 217);
    // The Information view is current at start, matching N6 being checked in BuildMenu.
    SpeedButton1->setChecked(true);
}

void MainFrame::BuildInformationView() {
    Panel1 = new AlignPanel;
    MakePanel(Panel1, "Panel1", true);
    // The live lists' two columns take 240 + 65 = 305 of this width.
    Panel1->resize(321, 0);
    ClientArea->Add(Panel1, Align::Left);

    PageControl2 = Named(new QTabWidget, "PageControl2");
    PageControl2->resize(0, 250);
    // The tabs are added at the bottom before ListView5 takes the rest of Panel1 with the client
    // alignment.
    Panel1->Add(PageControl2, Align::Bottom);
    auto addPage = [this](const char* pageName, const QString& caption, const char* listName) {
        auto* page = Named(new QWidget, pageName);
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        QTreeWidget* list =
            MakeListView(page, listName, {{"Параметр", 240}, {"Значение", 65}}, true);
        layout->addWidget(list);
        PageControl2->addTab(page, caption);
        return std::pair{page, list};
    };
    // addPage returns the page and its list as a pair, which std::tie unpacks into the two
    // members.
    std::tie(TabSheet6, ListView2) = addPage("TabSheet6", "Двигатель", "ListView2");
    std::tie(TabSheet7, ListView3) = addPage("TabSheet7", "Переключатели", "ListView3");
    std::tie(TabSheet8, ListView4) = addPage("TabSheet8", "Выходы", "ListView4");

    Splitter3 = Named(new SplitterHandle(Align::Bottom, 4, Panel1), "Splitter3");
    ListView5 = MakeListView(Panel1, "ListView5", {{"Датчик", 240}, {"Значение", 65}}, true);
    Panel1->Add(ListView5, Align::Client);

    // A 4-pixel handle aligned left in the client area; Splitter1Moved is the window's handler for
    // its moves.
    Splitter1 = Named(new SplitterHandle(Align::Left, 4, ClientArea), "Splitter1");

    // Made before the other views' panels, so that they cover it.
    GraphSurface = Named(new GraphView(ClientArea), "GraphArea");
    // The trend graph draws on this surface; the surface fills itself with the palette's Base
    // colour.
    informationGraph.AttachView(GraphSurface);
    GraphSurface->setBackgroundRole(QPalette::Base);
    GraphSurface->setAutoFillBackground(true);
}

void MainFrame::BuildErrorsView() {
    const ErrorsPanel errors = CreateErrorsPanel(ClientArea);
    // The Errors view's controls are made elsewhere and copied into the members, so that the
    // window's handlers reach them by name.
    Panel5 = errors.Panel5;
    Panel3 = errors.Panel3;
    Button2 = errors.Button2;
    Button3 = errors.Button3;
    ListView1 = errors.ListView1;
    // Opaque like the panels from MakePanel, so the graph surface behind it does not show through.
    Panel5->setAutoFillBackground(true);
    ClientArea->Add(Panel5, Align::Client);
}

void MainFrame::BuildSettingsView(const WindowDesign& design) {
    Panel6 = MakePanel(new QFrame, "Panel6", true);
    // Hidden at start, since the Information view is the current one.
    Panel6->hide();
    ClientArea->Add(Panel6, Align::Client);

    GroupBox3 = Named(new QGroupBox(Panel6), "GroupBox3");
    // GroupBox3 is not in a layout of Panel6; it keeps this size and CenterSettingsGroup places
    // it.
    GroupBox3->resize(641, 446);
    auto* grid = new QGridLayout(GroupBox3);
    grid->setContentsMargins(16, 14, 16, 12);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(5);
    grid->setColumnStretch(0, 1);
    // Columns 0 and 2 take all spare width and column 1 none, so the labels are pushed right
    // against the fixed-width controls.
    grid->setColumnStretch(2, 1);

    Button5 = Named(new QPushButton("Калибровка..."), "Button5");
    Button5->setFixedWidth(kFieldWidth);
    Label7 = MakeLabel("Label7", CaptionOf(objects::kPedal1Enabled), Button5);
    Button7 = Named(new QPushButton("Калибровка..."), "Button7");
    Button7->setFixedWidth(kFieldWidth);
    Label14 = MakeLabel("Label14", CaptionOf(objects::kPedal2Enabled), Button7);
    CheckBox5 = Named(new QCheckBox("включить"), "CheckBox5");
    Edit1 = MakeEdit("Edit1", kFieldWidth);
    Label1 = MakeLabel("Label1", CaptionOf(objects::kTachographConstant), Edit1);
    Edit2 = MakeEdit("Edit2", kFieldWidth);
    Label2 = MakeLabel("Label2", CaptionOf(objects::kSpeedLimiterOn), Edit2);
    QWidget* speedLimiterSwitch = nullptr;
    if (design.speedLimiterList) {
        ComboBox2 = Named(new QComboBox, "ComboBox2");
        ComboBox2->addItems({"Включить", "Выключить"});
        ComboBox2->setCurrentIndex(0);
        ComboBox2->setAccessibleName(Label2->text());
        // With no right-hand widget, the combo box keeps its own width at the left of column 2
        // instead of stretching across it.
        speedLimiterSwitch = SideBySide(ComboBox2, nullptr);
    } else {
        CheckBox6 = Named(new QCheckBox("включить"), "CheckBox6");
        speedLimiterSwitch = CheckBox6;
    }
    QWidget* pedal1State = nullptr;
    QWidget* pedal2Row = CheckBox5;
    // Without calibrationState, pedal 1's row has nothing in column 2 and CheckBox5 alone sits
    // beside pedal 2's button.
    if (design.calibrationState) {
        Label8 = Named(new QLabel, "Label8");
        Label15 = Named(new QLabel, "Label15");
        pedal1State = Label8;
        // The state of the calibration, then the channel's switch at the
        // right-hand side.
        pedal2Row = SideBySide(Label15, CheckBox5);
    }
    ComboBox3 = Named(new QComboBox, "ComboBox3");
    ComboBox3->setEditable(true);
    // Editable, so the user can type a ratio that is not in the list; NoInsert keeps typed text
    // out of the list's items.
    ComboBox3->setInsertPolicy(QComboBox::NoInsert);
    ComboBox3->addItems({"2.08", "2.34", "3.32", "3.65", "4.00"});
    ComboBox3->setCurrentIndex(0);
    ComboBox3->setFixedWidth(kFieldWidth);
    Label3 = MakeLabel("Label3", CaptionOf(objects::kTachometerRatio), ComboBox3);

    int row = 0;
    // Captures `row` by reference, so the rows added later continue from where addRow stopped.
    auto addRow = [&](QLabel* label, QWidget* control, QWidget* beside = nullptr) {
        grid->addWidget(label, row, 0);
        grid->addWidget(control, row, 1);
        if (beside != nullptr) {
            grid->addWidget(beside, row, 2);
        }
        ++row;
    };
    addRow(Label7, Button5, pedal1State);
    addRow(Label14, Button7, pedal2Row);
    addRow(Label1, Edit1);
    addRow(Label2, Edit2, speedLimiterSwitch);
    // These five rows are 0 to 4, which leaves row at 5: the switches take row 5, GroupBox8 row 6,
    // Button4 row 7, and row 8 takes the spare height so the rows stay at the top.
    addRow(Label3, ComboBox3);

    CheckBox1 = Named(new QCheckBox(CaptionOf(objects::kDoorPedalLock)), "CheckBox1");
    CheckBox2 = Named(new QCheckBox(CaptionOf(objects::kCabSpeedControl)), "CheckBox2");
    CheckBox3 = Named(new QCheckBox(CaptionOf(objects::kEngineBaySpeedControl)), "CheckBox3");
    CheckBox4 = Named(new QCheckBox(CaptionOf(objects::kCanSetting)), "CheckBox4");
    auto* switches = new QGridLayout;
    switches->setHorizontalSpacing(24);
    switches->addWidget(CheckBox1, 0, 0);
    switches->addWidget(CheckBox2, 1, 0);
    switches->addWidget(CheckBox3, 0, 1);
    switches->addWidget(CheckBox4, 1, 1);
    // The switches span all three columns and are centred as one block.
    grid->addLayout(switches, row++, 0, 1, 3, Qt::AlignHCenter);

    GroupBox8 = Named(new QGroupBox("Настройка холостого хода"), "GroupBox8");
    auto* idle = new QGridLayout(GroupBox8);
    idle->setHorizontalSpacing(8);
    idle->setVerticalSpacing(5);
    idle->setColumnStretch(0, 1);
    struct IdleField {
        // The fields hold references to the member pointers, so the loop below assigns the members
        // themselves.
        QLabel*& label;
        const char* labelName;
        QLineEdit*& edit;
        const char* editName;
        const DataObject& object;
        bool readOnly;
        bool present;
        const char* caption;  // null: the object's own
    };
    const IdleField idleFields[] = {
        {Label9, "Label9", Edit3, "Edit3", objects::kSpeedGainKd, false, true, nullptr},
        {Label10, "Label10", Edit4, "Edit4", objects::kWarmIdleSpeed, false, true, design.label10},
        {Label11, "Label11", Edit5, "Edit5", objects::kWarmPedalCorrection, false, true,
         design.label11},
        {Label4, "Label4", Edit8, "Edit8", objects::kRackGainKp, false, design.kpField, nullptr},
        {Label12, "Label12", Edit6, "Edit6", objects::kIdleSpeed, true, true, nullptr},
        {Label13, "Label13", Edit7, "Edit7", objects::kPedalCorrection, true, true, nullptr},
    };
    // Only present fields take a row, so no row is left empty: without kpField, Label12 lands on
    // row 3 instead of 4.
    int idleRow = 0;
    for (const IdleField& field : idleFields) {
        // A field that is not present is skipped, and its members keep their null values.
        if (!field.present) {
            continue;
        }
        field.edit = field.readOnly ? MakeReadOnlyEdit(field.editName, kFieldWidth)
                                    : MakeEdit(field.editName, kFieldWidth);
        const QString caption =
            field.caption != nullptr ? QString(field.caption) : CaptionOf(field.object);
        field.label = MakeLabel(field.labelName, caption, field.edit);
        idle->addWidget(field.label, idleRow, 0);
        idle->addWidget(field.edit, idleRow, 1);
        ++idleRow;
    }
    grid->addWidget(GroupBox8, row++, 0, 1, 3);

    Button4 = Named(new QPushButton("Сохранить в блоке"), "Button4");
    Button4->setMinimumSize(160, 30);
    grid->addWidget(Button4, row++, 0, 1, 3, Qt::AlignHCenter);
    grid->setRowStretch(row, 1);
}

void MainFrame::BuildMenu(const WindowDesign& design) {
    auto shortcut = [&design](QAction* item, const QKeySequence& keys) {
        // The items exist in every design; only their key sequences depend on design.shortcuts.
        if (design.shortcuts) {
            item->setShortcut(keys);
        }
    };
    N1 = Named(menuBar()->addMenu("Файл"), "N1");
    if (design.connectItems) {
        N4 = Named(N1->addAction("Подключить ЭСУ"), "N4");
        shortcut(N4, QKeySequence(Qt::ALT | Qt::Key_C));
        N9 = Named(N1->addAction("Отключить ЭСУ"), "N9");
        shortcut(N9, QKeySequence(Qt::ALT | Qt::Key_D));
        // No session is open at start, so disconnecting is not offered; ShowConnected enables it.
        N9->setEnabled(false);
        // The separator is an action too, and is named so that a test can find it.
        N10 = Named(N1->addSeparator(), "N10");
    }
    N5 = Named(N1->addAction("Выход"), "N5");
    shortcut(N5, QKeySequence(Qt::ALT | Qt::Key_F4));

    N2 = Named(menuBar()->addMenu("Окно"), "N2");
    ViewItems = Named(new QActionGroup(this), "ViewItems");
    // In an exclusive group, checking one view item unchecks the others, as with the view buttons.
    ViewItems->setExclusive(true);
    auto addViewItem = [this, &shortcut](const char* name, const QString& caption, Qt::Key key) {
        QAction* item = Named(N2->addAction(caption), name);
        shortcut(item, QKeySequence(key));
        item->setCheckable(true);
        ViewItems->addAction(item);
        return item;
    };
    N6 = addViewItem("N6", "Информация", Qt::Key_F1);
    N7 = addViewItem("N7", "Ошибки", Qt::Key_F2);
    N8 = addViewItem("N8", "Настройка", Qt::Key_F3);
    // Checked to match SpeedButton1, which is down at start.
    N6->setChecked(true);

    // An action placed directly on the menu bar, with no submenu, so a click on it acts at once.
    N3 = Named(menuBar()->addAction("О программе"), "N3");
}

}  // namespace varnok
