/*
 * Tests the main window one TForm1 at a time, built by Open and torn down by Close, so a test can
 * reopen it and see what was stored. The tests cover the disconnected first view, the Service menu
 * and its options dialog, Alt keys and shortcuts, and the graph's focus and hidden channels. They
 * also cover the sixteen-byte options record with the port name and window position, view
 * switching with F1 to F3, and the layout of the splitter, graph area and settings group. The port
 * list and latency hint, the errors view, and how read notifications are dispatched and shown
 * together once per polling tick are tested too. Modal dialogs are driven through WithModal, which
 * triggers them and then acts on the dialog that opened.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "graph/graph_tools.h"
#include "shell/main_form.h"
#include "shell/object_read_event.h"
#include "shell/program_options_dialog.h"
#include "tests/link/fake_line.h"
#include "tests/settings/recorded_boxes.h"
#include "tests/shell/qt_print.h"
#include "tests/shell/window_fixture.h"
#include "tests/support/frame_controls.h"
#include "tests/support/modal.h"
#include "tests/support/pty_pair.h"
#include "userfiles/user_folders.h"

namespace varnok {
namespace {

using test::Controls;

using namespace std::string_literals;

// The main window, opened and closed by each test.
class MainWindow : public test::WindowFixture {
protected:
    // Each call builds a new window, so closing and opening again shows what the last run stored;
    // the active-window wait lets key clicks and focus changes reach it.
    TForm1& Open() {
        form = std::make_unique<TForm1>(sock, clock);
        form->show();
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        return *form;
    }

    void Close() {
        // close() runs the window's closing, which stores the options record and stops an open
        // session, before the object is destroyed.
        form->close();
        form.reset();
    }

    static void StoreOptions(const QVariant& value) {
        // The same store the window reads its options from, so a case can seed a record before
        // opening.
        QSettings("KMOR", "Varnok").setValue("Options/Options", value);
    }

    static QByteArray StoredOptions() {
        return QSettings("KMOR", "Varnok").value("Options/Options").toByteArray();
    }

    QWidget* Control(const char* name) const {
        // A missing name fails the test, naming the control.
        auto* control = form->findChild<QWidget*>(name);
        EXPECT_NE(control, nullptr) << name;
        return control;
    }

    enum class View { Information, Errors, Settings };

    // Exactly one view is selected, and its speed button, its menu item and its panel agree; the
    // information view shows both Panel1 and the splitter.
    void ExpectView(View view) const {
        const bool information = view == View::Information;
        EXPECT_EQ(Controls(*form).SpeedButton1->isChecked(), information);
        EXPECT_EQ(Controls(*form).SpeedButton2->isChecked(), view == View::Errors);
        EXPECT_EQ(Controls(*form).SpeedButton3->isChecked(), view == View::Settings);
        EXPECT_EQ(Controls(*form).N6->isChecked(), information);
        EXPECT_EQ(Controls(*form).N7->isChecked(), view == View::Errors);
        EXPECT_EQ(Controls(*form).N8->isChecked(), view == View::Settings);
        EXPECT_EQ(Controls(*form).Panel1->isVisible(), information);
        EXPECT_EQ(Controls(*form).Splitter1->isVisible(), information);
        EXPECT_EQ(Controls(*form).Panel5->isVisible(), view == View::Errors);
        EXPECT_EQ(Controls(*form).Panel6->isVisible(), view == View::Settings);
    }

    void ExpectSettingsGroupCentred() const {
        // Centred means the position CenteredPosition gives for the group inside Panel6's current
        // size.
        const Position centre = CenteredPosition(
            Controls(*form).Panel6->width(), Controls(*form).Panel6->height(),
            Controls(*form).GroupBox3->width(), Controls(*form).GroupBox3->height());
        EXPECT_EQ(Controls(*form).GroupBox3->pos(), QPoint(centre.left, centre.top));
    }

    void ExpectGraphAreaFromLayout() const {
        // The expected area is recomputed from the splitter, the client area and Panel1, so the
        // check holds after any layout change.
        const GraphArea expected =
            ComputeGraphArea(Controls(*form).Splitter1->x(), Controls(*form).Splitter1->width(),
                             Controls(*form).ClientArea->width(), Controls(*form).Panel1->width(),
                             Controls(*form).Panel1->y(), Controls(*form).Panel1->height());
        EXPECT_EQ(form->graphArea, expected);
        EXPECT_EQ(Controls(*form).GraphSurface->geometry(),
                  QRect(expected.left, expected.top, expected.width, expected.height));
    }
    std::unique_ptr<TForm1> form;
};

TEST_F(MainWindow, FirstRunShowsTheDisconnectedInformationView) {
    TForm1& window = Open();

    EXPECT_EQ(window.windowTitle(), "Varnok 1.4 beta");
    EXPECT_EQ(Controls(window).ComboBox1->currentText(), "COM1");
    ExpectView(View::Information);
    EXPECT_EQ(window.StatusText(), "Отключен");

    // The disconnected state.
    EXPECT_EQ(Controls(window).Button1->text(), "Подключить");
    EXPECT_TRUE(Controls(window).Button1->isEnabled());
    EXPECT_TRUE(Controls(window).ComboBox1->isEnabled());
    EXPECT_TRUE(Controls(window).N4->isEnabled());
    EXPECT_FALSE(Controls(window).N9->isEnabled());
    // The polling timer keeps its 200 ms interval but runs only while connected.
    EXPECT_FALSE(window.Timer2->isActive());
    EXPECT_EQ(window.Timer2->interval(), 200);
    EXPECT_EQ(window.isConnected, 0);
    // Every settings control stays disabled until its answer arrives.
    for (const char* name :
         {"Button2",   "Button3",   "Button4",   "Button5",   "Button7",   "CheckBox1", "CheckBox2",
          "CheckBox3", "CheckBox4", "CheckBox5", "CheckBox6", "ComboBox3", "Edit1",     "Edit2",
          "Edit3",     "Edit4",     "Edit5",     "Edit6",     "Edit7",     "Edit8",     "Label1",
          "Label2",    "Label3",    "Label4",    "Label7",    "Label9",    "Label10",   "Label11",
          "Label12",   "Label13",   "Label14"}) {
        EXPECT_FALSE(Control(name)->isEnabled()) << name;
    }

    // 800 x 600 in the middle of the desktop, and no smaller.
    EXPECT_EQ(window.frameGeometry().size(), QSize(800, 600));
    // frameGeometry includes the frame, so the outer size, not the client size, is 800 x 600.
    EXPECT_EQ(window.frameGeometry().center(),
              QGuiApplication::primaryScreen()->availableGeometry().center());
    window.resize(500, 400);
    // Shrinking below the minimum leaves the outer size unchanged.
    EXPECT_EQ(window.frameGeometry().size(), QSize(800, 600));

    // The live lists hold their captions and no values; page 0 is open.
    EXPECT_EQ(Controls(window).PageControl2->currentIndex(), 0);
    // Row 0 and the last row of each list, and the row counts.
    struct Rows {
        QTreeWidget* list;
        int count;
        const char* first;
        const char* last;
    };
    const Rows lists[] = {
        {Controls(window).ListView5, 10, "Частота вращения двигателя n1, об/мин",
         "Напряжение питания Uпит, В"},
        {Controls(window).ListView2, 2, "Общее время работы двигателя, мин",
         "Общее число оборотов двигателя, об*1000"},
        {Controls(window).ListView3, 14, "Положение переключателя зажигание",
         "Положение переключателя датчика нейтрали"},
        {Controls(window).ListView4, 8, "Состояние главного реле",
         "Состояние дополнительной лампы"},
    };
    for (const Rows& rows : lists) {
        SCOPED_TRACE(rows.list->objectName().toStdString());
        // ASSERT so that a short list stops before rows past its end are read.
        ASSERT_EQ(rows.list->topLevelItemCount(), rows.count);
        EXPECT_EQ(rows.list->topLevelItem(0)->text(0), rows.first);
        EXPECT_EQ(rows.list->topLevelItem(rows.count - 1)->text(0), rows.last);
        for (int row = 0; row < rows.count; ++row) {
            // Column 1 holds the values and stays empty until data arrives.
            EXPECT_TRUE(rows.list->topLevelItem(row)->text(1).isEmpty());
        }
    }
}

// Beyond the design the 1.4 window has "Сервис" between "Окно" and "О
// программе"; its "Параметры..." keeps the folder for the user's files in
// the program's own settings, and a folder that cannot be used is refused
// with a message while the dialog stays open.
TEST_F(MainWindow, ServiceMenuSitsBetweenWindowAndAboutAndItsOptionsKeepTheFolder) {
    TForm1& window = Open();
    QStringList menus;
    for (const QAction* menu : window.menuBar()->actions()) menus << menu->text();
    // The & in Се&рвис marks its Alt key; the other menu texts carry none.
    EXPECT_EQ(menus, (QStringList{"Файл", "Окно", "Се&рвис", "О программе"}));
    EXPECT_EQ(window.ServiceMenu->actions().last(), window.ProgramOptionsItem);

    QTemporaryDir documents;
    const QString chosen = documents.filePath("Записи/Варнок");
    // WithModal triggers the dialog and then runs the second function on the modal dialog that
    // opened.
    test::WithModal([&] { window.ProgramOptionsItem->trigger(); },
                    [&](QWidget& dialog) {
                        EXPECT_EQ(dialog.objectName(), "ProgramOptions");
                        auto* folder = dialog.findChild<QLineEdit*>("FolderEdit");
                        ASSERT_NE(folder, nullptr);
                        // Native separators are converted back so the comparison holds on every
                        // platform.
                        EXPECT_EQ(QDir::fromNativeSeparators(folder->text()),
                                  DefaultDocumentsFolder());
                        // A folder that does not exist yet, two levels under a temporary one;
                        // choosing it is expected to create it.
                        folder->setText(chosen);
                        auto* reconnect = dialog.findChild<QCheckBox*>("ReconnectBox");
                        ASSERT_NE(reconnect, nullptr);
                        EXPECT_FALSE(reconnect->isChecked()) << "off by default";
                        EXPECT_FALSE(reconnect->accessibleName().isEmpty());
                        reconnect->setChecked(true);
                        // Return accepts the dialog, which stores both options and closes.
                        QTest::keyClick(&dialog, Qt::Key_Return);
                        EXPECT_FALSE(dialog.isVisible());
                    });
    EXPECT_EQ(DocumentsFolder(), chosen);
    EXPECT_TRUE(ReconnectOnLoss());
    EXPECT_TRUE(QFileInfo(chosen).isDir()) << "made when chosen";

    QFile inTheWay(documents.filePath("файл"));
    // Opening for writing creates a plain file at the path that is then offered as a folder.
    ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
    // Captures the message boxes shown during its life instead of showing them.
    test::RecordedBoxes boxes;
    test::WithModal([&] { window.ProgramOptionsItem->trigger(); },
                    [&](QWidget& dialog) {
                        dialog.findChild<QLineEdit*>("FolderEdit")->setText(inTheWay.fileName());
                        QTest::keyClick(&dialog, Qt::Key_Return);
                        EXPECT_TRUE(dialog.isVisible()) << "stays open";
                        // The refused dialog does not close by itself.
                        static_cast<QDialog&>(dialog).reject();
                    });
    ASSERT_EQ(boxes.shown.size(), 1U);
    EXPECT_TRUE(boxes.shown[0].text.contains("это файл, а не папка"))
        << boxes.shown[0].text.toStdString();
    EXPECT_EQ(DocumentsFolder(), chosen) << "unchanged";
}

// Recording, the fault report and the settings backups came into "Сервис"
// from separate branches, and two pairs of its commands answered the same
// Alt key ("&Отчёт об ошибках..." and "&Открыть запись...", "&Копии
// настроек..." and "За&крыть запись"): each command has a key of its own,
// and no two commands of the window share a shortcut.
TEST_F(MainWindow, ServiceMenuCommandsHaveKeysOfTheirOwn) {
    TForm1& window = Open();
    QStringList keys;
    for (const QAction* item : window.ServiceMenu->actions()) {
        if (item->isSeparator()) continue;
        // The Alt key is the character after the first &, lowercased so that Alt+A and Alt+a count
        // as the same key.
        const qsizetype amp = item->text().indexOf(u'&');
        ASSERT_GE(amp, 0) << item->text().toStdString() << " has no Alt key";
        const QString key = item->text().mid(amp + 1, 1).toLower();
        EXPECT_FALSE(keys.contains(key))
            << item->text().toStdString() << " shares Alt+" << key.toStdString();
        keys << key;
    }
    EXPECT_EQ(keys.size(), 9) << "recording (3), the report, the backups, the exchange log, the "
                                 "search for the unit, the adapter check and the options";

    QList<QKeySequence> shortcuts;
    // Takes every action of the window, menus and toolbars alike; an action with no shortcut is
    // skipped.
    for (const QAction* item : window.findChildren<QAction*>()) {
        if (item->shortcut().isEmpty()) continue;
        EXPECT_FALSE(shortcuts.contains(item->shortcut()))
            << item->text().toStdString() << " shares "
            << item->shortcut().toString().toStdString();
        shortcuts << item->shortcut();
    }
    // Ctrl+P, Ctrl+R and Ctrl+O are among the window's shortcuts.
    EXPECT_TRUE(shortcuts.contains(QKeySequence(Qt::CTRL | Qt::Key_P)));
    EXPECT_TRUE(shortcuts.contains(QKeySequence(Qt::CTRL | Qt::Key_R)));
    EXPECT_TRUE(shortcuts.contains(QKeySequence(Qt::CTRL | Qt::Key_O)));
}

// The graph is reached with Tab from the lists and named for screen
// readers; the channels the user hid are hidden again in the next run.
TEST_F(MainWindow, TheGraphTakesTheKeysByTabAndItsHiddenChannelsAreKept) {
    TForm1& window = Open();
    GraphView* graph = Controls(window).GraphSurface;
    EXPECT_EQ(graph->accessibleName(), "График");
    EXPECT_EQ(graph->focusPolicy(), Qt::StrongFocus);
    Controls(window).ListView4->setFocus();
    bool reached = false;
    // Presses Tab at most 30 times from ListView4; the focus chain must reach the graph within
    // that.
    for (int i = 0; i < 30 && !reached; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached = QApplication::focusWidget() == graph;
    }
    ASSERT_TRUE(reached) << "Tab reaches the graph";
    // Space pauses the graph and End resumes it.
    QTest::keyClick(graph, Qt::Key_Space);
    EXPECT_TRUE(window.informationGraph.Paused());
    QTest::keyClick(graph, Qt::Key_End);
    EXPECT_FALSE(window.informationGraph.Paused());

    // Hiding channel 5 sets bit 5 of the mask, 1u << 5 being 32.
    window.GraphTool()->ChannelItems[5]->trigger();
    EXPECT_EQ(window.informationGraph.HiddenChannels(), 1u << 5);
    Close();
    // The new window restores the mask from the stored settings.
    TForm1& again = Open();
    EXPECT_EQ(again.informationGraph.HiddenChannels(), 1u << 5);
    // Toggling again shows the channel, and the next run stores and restores 0.
    again.GraphTool()->ToggleChannel(5);
    Close();
    EXPECT_EQ(Open().informationGraph.HiddenChannels(), 0u);
}

TEST_F(MainWindow, ClosingStoresTheSixteenByteOptionsRecord) {
    TForm1& window = Open();
    // Moved so the stored position is not a default one.
    window.move(40, 30);
    const QPoint position = window.pos();
    Close();

    const QByteArray stored = StoredOptions();
    // The port name is in bytes 0 to 7, x in bytes 8 to 11 and y in bytes 12 to 15.
    ASSERT_EQ(stored.size(), 16);
    // COM1 with its terminating zero.
    EXPECT_EQ(stored.left(5), QByteArray("COM1\0", 5));
    // Assembles four bytes, low byte first, into a signed 32-bit number, so a position left of or
    // above the screen reads back negative.
    const auto word = [&stored](int at) {
        return static_cast<std::int32_t>(static_cast<std::uint8_t>(stored[at]) |
                                         static_cast<std::uint8_t>(stored[at + 1]) << 8 |
                                         static_cast<std::uint8_t>(stored[at + 2]) << 16 |
                                         static_cast<std::uint8_t>(stored[at + 3]) << 24);
    };
    EXPECT_EQ(word(8), position.x());
    EXPECT_EQ(word(12), position.y());
}

TEST_F(MainWindow, ClosingWithASessionOpenStopsTheSessionAndStillStoresTheOptions) {
    test::PtyPair unit;
    // The pseudo-terminal's other end plays the unit on a serial port at 9600 baud; 1 is the
    // success return.
    ASSERT_EQ(channel.SerialOpen(unit.SlavePath(), sock.testerAddress, 9600), 1);
    // Marks the session as open, as a connect would.
    sock.sessionOpen = 1;
    Open();
    Close();

    EXPECT_EQ(sock.sessionOpen, 0);
    // Closing sends five bytes to the unit, which must arrive within two seconds.
    EXPECT_EQ(test::Hex(unit.Read(5, std::chrono::seconds(2))), "81 10 F0 20 A1")
        << "StopDiagnosticSession";
    // The record is stored even though a session had to be stopped first.
    EXPECT_EQ(StoredOptions().left(5), QByteArray("COM1\0", 5));
}

TEST_F(MainWindow, OptionsRecordRoundTrips) {
    struct Case {
        const char* what;
        QVariant stored;       // before the run; invalid: nothing stored
        QString shown;         // in the port box after the window is shown
        QString chosen;        // typed before closing
        QByteArray nameBytes;  // bytes 0-7 stored afterwards
    };
    const QByteArray position("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    // With nothing stored the box shows COM1, and the typed COM12 is padded with zeros to 8 bytes.
    // A 20-byte record is ignored as a whole (COM1 is shown, not COM7), while a 5-byte record
    // still gives its name. A stored name filling all 8 bytes without a zero is read and kept. A
    // typed 8-character name is not taken, so the stored COM2 stays. A device path loses its /dev/
    // prefix.
    const Case cases[] = {
        {"first run", QVariant(), "COM1", "COM12", QByteArray("COM12\0\0\0", 8)},
        {"COM12 kept", QByteArray("COM12\0\0\0", 8) + position, "COM12", "COM12",
         QByteArray("COM12\0\0\0", 8)},
        {"empty name", QByteArray(16, '\0'), "", "", QByteArray(8, '\0')},
        {"20 bytes", QByteArray("COM7\0\0\0\0", 8) + position + QByteArray("\x09\x0A\x0B\x0C", 4),
         "COM1", "COM3", QByteArray("COM3\0\0\0\0", 8)},
        {"short value", QByteArray("COM9\0", 5), "COM9", "COM9", QByteArray("COM9\0\0\0\0", 8)},
        {"no zero byte", QByteArray("ttyACM10", 8) + position, "ttyACM10", "ttyACM10",
         QByteArray("ttyACM10", 8)},
        {"name too long", QByteArray("COM2\0\0\0\0", 8) + position, "COM2", "ttyACM10",
         QByteArray("COM2\0\0\0\0", 8)},
        {"same device shorter", QVariant(), "COM1", "/dev/ttyUSB0", QByteArray("ttyUSB0\0", 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared so no case sees the record of the case before.
        QSettings("KMOR", "Varnok").clear();
        if (c.stored.isValid()) {
            StoreOptions(c.stored);
        }
        TForm1& window = Open();
        EXPECT_EQ(Controls(window).ComboBox1->currentText(), c.shown);
        Controls(window).ComboBox1->setEditText(c.chosen);
        Close();

        const QByteArray stored = StoredOptions();
        ASSERT_EQ(stored.size(), 16);
        EXPECT_EQ(stored.left(8), c.nameBytes);

        // The next run shows what was stored.
        Open();
        // The next run shows the stored bytes up to the first zero, or all eight when there is no
        // zero.
        const qsizetype end = c.nameBytes.indexOf('\0');
        EXPECT_EQ(Controls(*form).ComboBox1->currentText(),
                  QString::fromLatin1(end < 0 ? c.nameBytes : c.nameBytes.left(end)));
        Close();
    }
}

TEST_F(MainWindow, ViewsSwitchByButtonMenuAndKey) {
    TForm1& window = Open();
    struct Step {
        const char* how;
        std::function<void()> select;
        View view;
    };
    const Step steps[] = {
        {"SpeedButton2", [&] { QTest::mouseClick(Controls(window).SpeedButton2, Qt::LeftButton); },
         View::Errors},
        {"SpeedButton3", [&] { QTest::mouseClick(Controls(window).SpeedButton3, Qt::LeftButton); },
         View::Settings},
        {"SpeedButton1", [&] { QTest::mouseClick(Controls(window).SpeedButton1, Qt::LeftButton); },
         View::Information},
        {"SpeedButton1 again",
         [&] { QTest::mouseClick(Controls(window).SpeedButton1, Qt::LeftButton); },
         View::Information},
        {"N7", [&] { Controls(window).N7->trigger(); }, View::Errors},
        {"N8", [&] { Controls(window).N8->trigger(); }, View::Settings},
        {"N6", [&] { Controls(window).N6->trigger(); }, View::Information},
        {"F2", [&] { QTest::keyClick(&window, Qt::Key_F2); }, View::Errors},
        {"F3", [&] { QTest::keyClick(&window, Qt::Key_F3); }, View::Settings},
        {"F3 again", [&] { QTest::keyClick(&window, Qt::Key_F3); }, View::Settings},
        {"F1", [&] { QTest::keyClick(&window, Qt::Key_F1); }, View::Information},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.how);
        // Both marks are set before every step; only a step that ends in Settings clears them,
        // even when Settings was already shown.
        window.calibrationAccepted = {true, true};
        step.select();
        ExpectView(step.view);
        const bool cleared = step.view == View::Settings;
        EXPECT_EQ(window.calibrationAccepted, (std::array<bool, 2>{!cleared, !cleared}));
    }
}

TEST_F(MainWindow, F3InSettingsCentresTheGroupAgainAndClearsTheCalibrationMarks) {
    TForm1& window = Open();
    QTest::keyClick(&window, Qt::Key_F3);
    // Moved off centre so the second F3 shows that the group is centred again, not merely left
    // where it was.
    Controls(window).GroupBox3->move(0, 0);
    window.calibrationAccepted = {true, true};

    QTest::keyClick(&window, Qt::Key_F3);
    ExpectSettingsGroupCentred();
    EXPECT_GT(Controls(window).GroupBox3->x(), 0);
    EXPECT_EQ(window.calibrationAccepted, (std::array<bool, 2>{false, false}));
}

TEST_F(MainWindow, F1DocksTheSplitterAgainAndRecomputesTheGraphArea) {
    TForm1& window = Open();
    // The splitter and the graph area are put out of place so the F1 that follows must restore
    // them.
    Controls(window).Splitter1->move(600, Controls(window).Splitter1->y());
    window.graphArea = GraphArea{};

    QTest::keyClick(&window, Qt::Key_F1);
    // Docked right after Panel1 and 4 pixels wide, with the graph starting one pixel past it.
    EXPECT_EQ(Controls(window).Splitter1->x(), Controls(window).Panel1->geometry().right() + 1);
    EXPECT_EQ(Controls(window).Splitter1->width(), 4);
    EXPECT_EQ(window.graphArea.left, Controls(window).Panel1->width() + 4 + 1);
    ExpectGraphAreaFromLayout();
}

TEST_F(MainWindow, ConnectShortcutsWorkOnlyInTheirState) {
    TForm1& window = Open();
    // A port that fails at once: the clicks try to connect and give up.
    Controls(window).ComboBox1->setEditText("/dev/varnok-no-such-port");
    QSignalSpy clicks(Controls(window).Button1, &QPushButton::clicked);

    // Alt+D does nothing while disconnected; Alt+C clicks Button1.
    QTest::keyClick(&window, Qt::Key_D, Qt::AltModifier);
    EXPECT_EQ(clicks.count(), 0) << "Alt+D while disconnected";
    QTest::keyClick(&window, Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(clicks.count(), 1) << "Alt+C while disconnected clicks Button1";

    // The menu items of the connected state.
    Controls(window).N4->setEnabled(false);
    Controls(window).N9->setEnabled(true);
    QTest::keyClick(&window, Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(clicks.count(), 1) << "Alt+C while connected";
    QTest::keyClick(&window, Qt::Key_D, Qt::AltModifier);
    EXPECT_EQ(clicks.count(), 2) << "Alt+D while connected clicks Button1";
}

TEST_F(MainWindow, GraphAreaFollowsASplitterMove) {
    TForm1& window = Open();
    const GraphArea before = window.graphArea;
    // Panel1 is 321 wide and the splitter 4, and the graph begins one pixel further, at 326.
    ASSERT_EQ(before.left, 321 + 4 + 1);
    ExpectGraphAreaFromLayout();
    QSignalSpy moved(Controls(window).Splitter1, &SplitterHandle::Moved);

    const QPoint grip(2, 100);
    // A 50-pixel drag to the right widens Panel1 to 371 and moves the graph's left edge by 50,
    // narrowing the graph by the same amount.
    QTest::mousePress(Controls(window).Splitter1, Qt::LeftButton, {}, grip);
    QTest::mouseMove(Controls(window).Splitter1, grip + QPoint(50, 0));
    QTest::mouseRelease(Controls(window).Splitter1, Qt::LeftButton, {}, grip + QPoint(50, 0));

    // One Moved signal for the whole drag.
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(Controls(window).Panel1->width(), 371);
    EXPECT_EQ(window.graphArea.left, before.left + 50);
    EXPECT_EQ(window.graphArea.width, before.width - 50);
    EXPECT_EQ(window.graphArea.top, before.top);
    EXPECT_EQ(window.graphArea.height, before.height);
    ExpectGraphAreaFromLayout();

    // Dragged far left, Panel1 keeps the splitter's minimum.
    const QPoint at(2, 100);
    QTest::mousePress(Controls(window).Splitter1, Qt::LeftButton, {}, at);
    // A drag of 1000 pixels to the left is stopped at the splitter's minimum width for Panel1.
    QTest::mouseMove(Controls(window).Splitter1, at - QPoint(1000, 0));
    QTest::mouseRelease(Controls(window).Splitter1, Qt::LeftButton, {}, at - QPoint(1000, 0));
    EXPECT_EQ(Controls(window).Panel1->width(), SplitterHandle::kMinSize);
    ExpectGraphAreaFromLayout();
}

TEST_F(MainWindow, SettingsGroupStaysCentredWhenTheWindowIsResized) {
    TForm1& window = Open();
    QTest::keyClick(&window, Qt::Key_F3);
    // An odd size such as 1301 x 967 checks that centring rounds without pushing the group outside
    // Panel6.
    for (const QSize size : {QSize(1000, 800), QSize(1301, 967), QSize(800, 600)}) {
        SCOPED_TRACE(size.width());
        window.resize(size);
        ExpectSettingsGroupCentred();
        EXPECT_TRUE(
            Controls(window).Panel6->rect().contains(Controls(window).GroupBox3->geometry()));
    }

    // Resized in another view: entering Settings centres by the panel's new size.
    QTest::keyClick(&window, Qt::Key_F2);
    window.resize(1200, 900);
    ExpectGraphAreaFromLayout();
    QTest::keyClick(&window, Qt::Key_F3);
    EXPECT_EQ(Controls(window).Panel6->size(), Controls(window).Panel5->size());
    ExpectSettingsGroupCentred();
}

TEST_F(MainWindow, PortListIsRefilledSortedOnEveryDropDownAndKeepsTheText) {
    TForm1& window = Open();
    QStringList ports{"COM2", "COM10", "COM1"};
    // The window asks this source for the ports; capturing by reference lets the test change the
    // list between drop-downs.
    window.SetPortSource([&ports] { return ports; });
    Controls(window).ComboBox1->setEditText("ttyUSB0");

    // The list is filled only when it is first dropped down.
    EXPECT_EQ(Controls(window).ComboBox1->count(), 0) << "not filled before the first drop-down";
    Controls(window).ComboBox1->showPopup();
    Controls(window).ComboBox1->hidePopup();
    QStringList listed;
    for (int i = 0; i < Controls(window).ComboBox1->count(); ++i) {
        listed << Controls(window).ComboBox1->itemText(i);
    }
    // Sorted as text, so COM10 comes before COM2.
    EXPECT_EQ(listed, (QStringList{"COM1", "COM10", "COM2"}));
    // Refilling the list leaves typed text alone, even text that is not in the list.
    EXPECT_EQ(Controls(window).ComboBox1->currentText(), "ttyUSB0");

    ports = {"ttyS0"};
    Controls(window).ComboBox1->showPopup();
    Controls(window).ComboBox1->hidePopup();
    // Each drop-down replaces the list rather than adding to it.
    EXPECT_EQ(Controls(window).ComboBox1->count(), 1);
    EXPECT_EQ(Controls(window).ComboBox1->itemText(0), "ttyS0");
    EXPECT_EQ(Controls(window).ComboBox1->currentText(), "ttyUSB0");
}

TEST_F(MainWindow, PortListShowsEachDevicesNameBesideItsPortAndTheBoxKeepsThePort) {
    TForm1& window = Open();
    PortComboBox* box = Controls(window).ComboBox1;
    window.SetPortSource([] { return QStringList{"COM5", "COM1"}; });
    window.SetPortDeviceSource([] {
        // Only COM5 has a device entry, and its latency is unknown.
        return QList<PortDevice>{{"COM5", "USB Serial Port (COM5)", std::nullopt}};
    });
    box->showPopup();
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemText(1), "COM5") << "the item is the port";
    // The list row adds the device's name after a dash, without the (COM5) that the description
    // repeats.
    EXPECT_EQ(box->ListText(1), "COM5 — USB Serial Port");
    EXPECT_EQ(box->ListText(0), "COM1");
    EXPECT_EQ(box->itemData(1, Qt::AccessibleTextRole).toString(), "COM5 — USB Serial Port")
        << "what a screen reader says of the row";
    // The list is wide enough for the device's name: the text and the
    // margins the style leaves either side of an item's text.
    QAbstractItemView* list = box->view();
    // The style's horizontal focus margin plus one pixel, on each side of the text.
    const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    const int needed = QFontMetrics(list->font()).horizontalAdvance(box->ListText(1)) + 2 * margin;
    // The name makes the row wider than the box, so the list must be widened beyond it.
    EXPECT_GT(needed, box->width());
    EXPECT_GE(list->viewport()->width(), needed);

    // Picking it from the list puts the port alone in the box, and the
    // options record keeps the port.
    QTest::keyClick(box->view(), Qt::Key_Down);
    QTest::keyClick(box->view(), Qt::Key_Return);
    EXPECT_EQ(box->currentText(), "COM5");
    Close();
    // The stored name is the bare port, not the list row's text.
    EXPECT_EQ(StoredOptions().left(5), QByteArray("COM5\0", 5));
}

TEST_F(MainWindow, LatencyHintFollowsThePortBoxAndIsReadAgainAtAConnect) {
    TForm1& window = Open();
    int latency = 16;
    // The latency is read through the reference each time the source is asked, so a change takes
    // effect at the next query.
    window.SetPortDeviceSource([&latency] {
        return QList<PortDevice>{{"COM5", "USB Serial Port (COM5)", latency},
                                 {"COM6", "Bluetooth (COM6)", std::nullopt}};
    });
    auto* hint = window.findChild<QLabel*>("LatencyHint");
    ASSERT_NE(hint, nullptr);
    PortComboBox* box = Controls(window).ComboBox1;

    box->setEditText("COM5");
    EXPECT_TRUE(hint->isVisible());
    // COM5's 16 ms is named in the hint, which also serves as its tooltip.
    EXPECT_TRUE(hint->text().contains("16 мс")) << hint->text().toStdString();
    EXPECT_EQ(hint->toolTip(), hint->text());
    EXPECT_EQ(hint->focusPolicy() & Qt::TabFocus, Qt::TabFocus) << "reachable by Tab";
    // The hint's length must not raise the window's minimum width past 800.
    EXPECT_LE(window.minimumSizeHint().width(), 800) << "a long hint does not widen the window";

    box->setEditText("COM6");
    // COM6 has no latency, so no hint is shown.
    EXPECT_FALSE(hint->isVisible());

    // Changed to 2 ms in Device Manager: the next connect reads it again.
    box->setEditText("COM5");
    latency = 2;
    QTest::mouseClick(Controls(window).Button1, Qt::LeftButton);
    // The connect reads the devices again, and at 2 ms the hint is hidden.
    EXPECT_FALSE(hint->isVisible());
}

TEST_F(MainWindow, ErrorsViewButtonsRunTheFaultActions) {
    TForm1& window = Open();
    Controls(window).N7->trigger();
    Controls(window).Button2->setEnabled(true);
    Controls(window).Button3->setEnabled(true);
    QSignalSpy toggles(Controls(window).Button1, &QPushButton::clicked);

    // A fault row is added by hand; the reset button clears the list without a unit.
    new QTreeWidgetItem(Controls(window).ListView1, QStringList{"1", "P1904", "Повторяющаяся "});
    QTest::mouseClick(Controls(window).Button3, Qt::LeftButton);
    EXPECT_EQ(Controls(window).ListView1->topLevelItemCount(), 0)
        << "Сброс ошибок empties the list";

    // No session: the fault block cannot be read, and the refresh runs the
    // connect/disconnect toggle.
    QTest::mouseClick(Controls(window).Button2, Qt::LeftButton);
    // With no session the refresh clicks the connect button once instead.
    EXPECT_EQ(toggles.count(), 1);
}

// Sees events after the application's filters, just before the window.
class EventWitness : public QObject {
public:
    // Counts the read notifications it sees and returns false, so each one goes on to its object.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == kObjectReadEvent) {
            ++seen;
        }
        return false;
    }
    int seen = 0;
};

TEST_F(MainWindow, AppMessageHandsReadNotificationsOnWithoutConsumingThem) {
    TForm1& window = Open();
    QSignalSpy reads(&window, &TForm1::ObjectRead);
    EventWitness witness;
    window.installEventFilter(&witness);

    QCoreApplication::postEvent(&window, new ObjectReadEvent(1009, 16));
    QCoreApplication::sendPostedEvents();
    // While disconnected the window still receives the event but does not emit ObjectRead.
    EXPECT_EQ(reads.count(), 0) << "nothing is dispatched while disconnected";
    EXPECT_EQ(witness.seen, 1);

    window.isConnected = 1;
    QCoreApplication::postEvent(&window, new ObjectReadEvent(1009, 16));
    // Posted to a child: the window's dispatch acts only on events addressed to the window itself.
    QCoreApplication::postEvent(Controls(window).Button1, new ObjectReadEvent(1, 2));
    QCoreApplication::sendPostedEvents();
    window.isConnected = 0;

    ASSERT_EQ(reads.count(), 1) << "only notifications addressed to the window";
    EXPECT_EQ(reads[0][0].value<std::uint16_t>(), 1009);
    EXPECT_EQ(reads[0][1].value<std::uint16_t>(), 16);
    EXPECT_EQ(witness.seen, 2) << "the event goes on to the window";
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // Returns false so the paint still happens.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
    int paints = 0;
};

// One polling tick's answers for four of the graph's channels, two of
// them with sensor rows and one for an engine row.
void PostOneTicksAnswers(TForm1& window) {
    for (const DataObject* value :
         {&objects::kEngineSpeedN1, &objects::kEngineSpeedN2, &objects::kVehicleSpeed,
          &objects::kBoostPressure, &objects::kEngineHours}) {
        // Each answer is posted to the window as a read notification.
        QCoreApplication::postEvent(&window, new ObjectReadEvent(value->object, value->offset));
    }
    // All five are dispatched before the test looks.
    QCoreApplication::sendPostedEvents();
}

TEST_F(MainWindow, TheListsAndTheGraphShowTheValuesThatArriveTogetherOnce) {
    TForm1& window = Open();
    QCoreApplication::processEvents();  // the paints of the window's showing
    PaintCounter graphPaints;
    PaintCounter listPaints;
    Controls(window).GraphSurface->installEventFilter(&graphPaints);
    Controls(window).ListView5->viewport()->installEventFilter(&listPaints);
    window.isConnected = 1;
    // 0x0352, low byte first, is 850.
    ValueBuffer(objects::kEngineSpeedN1)[0] = 0x52;  // 850
    ValueBuffer(objects::kEngineSpeedN1)[1] = 0x03;

    PostOneTicksAnswers(window);
    // The graph takes each point on its notification, while the lists and the graph's painting
    // wait.
    EXPECT_EQ(window.informationGraph.Count(kGraphEngineSpeed1), 1)
        << "the points are taken at once";
    EXPECT_EQ(window.informationGraph.Count(kGraphBoostPressure), 1);
    EXPECT_EQ(graphPaints.paints, 0) << "not painted once for every value";
    EXPECT_EQ(listPaints.paints, 0);
    EXPECT_EQ(Controls(window).ListView5->topLevelItem(0)->text(1), "");

    // The deferred showing happens within a second; processEvents then lets any extra paint
    // arrive, so the count of one is final.
    EXPECT_TRUE(QTest::qWaitFor([&] { return graphPaints.paints > 0; }, 1000));
    QCoreApplication::processEvents();
    EXPECT_EQ(graphPaints.paints, 1) << "one paint shows all four";
    EXPECT_EQ(listPaints.paints, 1);
    EXPECT_EQ(Controls(window).ListView5->topLevelItem(0)->text(1), "850");
    EXPECT_FALSE(Controls(window).ListView2->topLevelItem(0)->text(1).isEmpty());

    // Values waiting to be shown when the user disconnects are shown at
    // once; nothing changes afterwards.
    ValueBuffer(objects::kEngineSpeedN1)[0] = 0x53;
    PostOneTicksAnswers(window);
    // Disconnecting shows the waiting 851 at once; the 852 (0x54) put in the buffer afterwards is
    // never shown.
    window.Button1Click();
    EXPECT_EQ(Controls(window).ListView5->topLevelItem(0)->text(1), "851");
    ValueBuffer(objects::kEngineSpeedN1)[0] = 0x54;
    QTest::qWait(100);
    EXPECT_EQ(Controls(window).ListView5->topLevelItem(0)->text(1), "851");
}

TEST_F(MainWindow, ValuesArrivingWithoutPauseAreShownOnceAPollingTick) {
    // Behind an adapter that hands over the answers slowly, one tick's
    // answers run into the next tick's: there is no pause to wait for.
    test::FakeClock hand([] {});  // stands still until the test moves it
    // The window gets the hand-moved clock instead of the fixture's, so the test decides how much
    // time passes between answers.
    form = std::make_unique<TForm1>(sock, hand);
    TForm1& window = *form;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    PaintCounter listPaints;
    Controls(window).ListView5->viewport()->installEventFilter(&listPaints);
    window.isConnected = 1;
    const auto post = [&window](std::uint16_t n1) {
        // n1 goes into the value buffer low byte first, as the unit's answer would.
        ValueBuffer(objects::kEngineSpeedN1)[0] = static_cast<std::uint8_t>(n1);
        ValueBuffer(objects::kEngineSpeedN1)[1] = static_cast<std::uint8_t>(n1 >> 8);
        QCoreApplication::postEvent(&window, new ObjectReadEvent(objects::kEngineSpeedN1.object,
                                                                 objects::kEngineSpeedN1.offset));
        QCoreApplication::sendPostedEvents();
    };
    const auto shown = [&window] { return Controls(window).ListView5->topLevelItem(0)->text(1); };

    // The first value shows after the usual wait.
    post(850);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown() == "850"; }, 2000));
    const int paints = listPaints.paints;

    // 20 ms after that showing the next value comes: it waits out the rest
    // of the polling tick, not only the usual 80 ms.
    hand.now += 20;
    post(851);
    // 140 ms of real time is past the usual 80 ms, yet 851 is still held back.
    QTest::qWait(140);
    EXPECT_EQ(shown(), "850");
    // No list paint happens in the meantime.
    EXPECT_EQ(listPaints.paints, paints);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown() == "851"; }, 2000));

    // After a pause longer than a tick the usual wait applies again.
    hand.now += 500;
    post(852);
    EXPECT_EQ(shown(), "851") << "still not shown at once";
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown() == "852"; }, 2000));
    window.isConnected = 0;
}

// The notifier posts to its target's object from any thread until Detach; after that its calls
// reach nothing.
TEST(ReadNotifier, PostsFromAnotherThreadUntilTheTargetIsDetached) {
    QObject receiver;
    EventWitness witness;
    receiver.installEventFilter(&witness);
    // Shared so the notifier and the test hold the same target, and Detach affects both.
    auto target = std::make_shared<NotificationTarget>(&receiver);
    const ReadNotifier notify = MakeReadNotifier(target);

    // join makes the post complete before the posted events are sent.
    std::thread([&notify] { notify(103, 14); }).join();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(witness.seen, 1);

    target->Detach();
    std::thread([&notify] { notify(103, 14); }).join();
    QCoreApplication::sendPostedEvents();
    // The count stays at 1 because the detached target gets nothing.
    EXPECT_EQ(witness.seen, 1);
}

}  // namespace
}  // namespace varnok
