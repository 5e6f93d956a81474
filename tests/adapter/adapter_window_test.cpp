// "Найти блок" and "Проверка адаптера..." in the 1.4 window (offscreen)
// against varnok-unit on a pseudo-terminal, with ports of the test's own
// beside it in the port box's list (which the box sorts by name).
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <vector>

#include "adapter/adapter_check_dialog.h"
#include "settings/message_box.h"
#include "tests/robustness/unit_window.h"
#include "tests/support/frame_controls.h"
#include "tests/support/modal.h"
#include "tests/support/pty_pair.h"

namespace varnok::test {
namespace {

using namespace std::chrono_literals;

// Drops the first five characters of the pty's path, so "/dev/pts/3" becomes "pts/3".
QString PortName(const PtyPair& pty) {
    return QString::fromStdString(pty.SlavePath()).mid(5);  // after "/dev/"
}

// Adds three things to UnitWindow's form and unit: menu actions found by object name, control over
// which ports the port box lists, and an answerer that takes every message box.
class AdapterToolsWindow : public UnitWindow {
protected:
    QAction* Item(const char* name) {
        // A missing action fails the test, and the call still returns null.
        auto* item = form->findChild<QAction*>(name);
        EXPECT_NE(item, nullptr) << name;
        return item;
    }
    // The port box's list: silent ports first, then the unit's.
    void ListPorts(const std::vector<std::unique_ptr<PtyPair>>& silent, bool withUnit) {
        QStringList names;
        for (const auto& pty : silent) names << PortName(*pty);
        if (withUnit) names << QString::fromStdString(unit->PortName());
        // The names are captured by value, so the form keeps this list after the caller's vector
        // is gone.
        form->SetPortSource([names] { return names; });
    }
    std::vector<std::unique_ptr<PtyPair>> SilentPorts(int count) {
        std::vector<std::unique_ptr<PtyPair>> ports;
        for (int i = 0; i < count; ++i) ports.push_back(std::make_unique<PtyPair>());
        return ports;
    }
    // The port box shows another port than any listed.
    QComboBox* BoxWithOtherPort() {
        QComboBox* box = Controls(*form).ComboBox1;
        // ttyS9 is in no list, so a test can tell whether the search wrote a port into the box.
        box->setEditText("ttyS9");
        return box;
    }

    // Every message box is answered and its text kept.
    QStringList told;
    // Every box is answered with Ok, so no message box holds a test up. A test checks told for
    // silence or for the text it expects.
    MessageBoxAnswer answer{[this](const MessageBoxRequest& request) {
        told << request.text;
        return QMessageBox::Ok;
    }};
};

TEST_F(AdapterToolsWindow, FindUnitPutsTheAnsweringPortIntoThePortBox) {
    const auto silent = SilentPorts(2);
    ListPorts(silent, true);
    QComboBox* box = BoxWithOtherPort();

    Item("FindUnitItem")->trigger();

    EXPECT_EQ(box->currentText().toStdString(), unit->PortName());
    EXPECT_TRUE(told.isEmpty());
    // The unit's port got exactly one StartCommunication (0x81) and one StopCommunication (0x82):
    // the unit is asked once and then let go.
    EXPECT_EQ(unit->RequestsReceived(0x81), 1u);
    EXPECT_EQ(unit->RequestsReceived(0x82), 1u);
    // The port found connects.
    Connect();
    // Both adapter tools stay disabled while a session is open and come back once Button1
    // disconnects.
    EXPECT_FALSE(Item("FindUnitItem")->isEnabled());
    EXPECT_FALSE(Item("AdapterCheckItem")->isEnabled());
    Controls(*form).Button1->click();
    EXPECT_EQ(form->isConnected, 0);
    EXPECT_TRUE(Item("FindUnitItem")->isEnabled());
    EXPECT_TRUE(Item("AdapterCheckItem")->isEnabled());
}

TEST_F(AdapterToolsWindow, CancelStopsTheSearchAtThePortBeingTried) {
    const auto silent = SilentPorts(4);
    ListPorts(silent, false);
    QComboBox* box = BoxWithOtherPort();

    QElapsedTimer cancelled;
    QString tried;  // the port named when "Отмена" came
    // The second function gets the dialog that the trigger opens.
    WithModal([&] { Item("FindUnitItem")->trigger(); },
              [&](QWidget& dialog) {
                  auto* port = dialog.findChild<QLabel*>("FindUnitPort");
                  ASSERT_NE(port, nullptr);
                  // QTRY_VERIFY keeps processing events until the label names a port, so Escape
                  // arrives while a port is being tried.
                  QTRY_VERIFY(port->text().startsWith("Проверяется порт"));
                  EXPECT_FALSE(port->accessibleName().isEmpty());
                  tried = port->text();
                  cancelled.start();
                  QTest::keyClick(&dialog, Qt::Key_Escape);
              });

    // The cancel must take effect within a second of Escape.
    EXPECT_LT(cancelled.elapsed(), 1000);
    EXPECT_EQ(box->currentText(), "ttyS9");
    EXPECT_TRUE(told.isEmpty());
    // No port after the one being tried heard a byte.
    for (const auto& pty : silent) {
        // The port being tried is the one whose name, followed by a space, appears in the label.
        // It is skipped because it may already have heard the request.
        if (tried.contains(PortName(*pty) + " ")) continue;
        EXPECT_TRUE(pty->ReadUntilQuiet(20ms, 50ms).empty()) << PortName(*pty).toStdString();
    }
}

TEST_F(AdapterToolsWindow, NoUnitFoundIsToldWithEveryPort) {
    const auto silent = SilentPorts(2);
    ListPorts(silent, false);
    QComboBox* box = BoxWithOtherPort();
    Item("FindUnitItem")->trigger();
    // A search that finds nothing says so in exactly one message box that names every port with
    // its outcome, and it leaves the box's text as it was.
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith("Блок не найден")) << told[0].toStdString();
    for (const auto& pty : silent) {
        EXPECT_TRUE(told[0].contains(PortName(*pty) + ": блок не ответил"))
            << told[0].toStdString();
    }
    EXPECT_EQ(box->currentText(), "ttyS9");
}

TEST_F(AdapterToolsWindow, AdapterCheckShowsEchoAndRoundTripAndCopiesThem) {
    QString shown;
    WithModal([&] { Item("AdapterCheckItem")->trigger(); },
              [&](QWidget& window) {
                  auto* dialog = qobject_cast<AdapterCheckDialog*>(&window);
                  ASSERT_NE(dialog, nullptr);
                  // Waits for the check to finish before the text is read.
                  QTRY_VERIFY(dialog->Done());
                  auto* text = dialog->findChild<QPlainTextEdit*>("AdapterCheckText");
                  auto* copy = dialog->findChild<QPushButton*>("AdapterCopyButton");
                  auto* close = dialog->findChild<QPushButton*>("AdapterCloseButton");
                  ASSERT_TRUE(text && copy && close);
                  // Each of the three controls needs an accessible name and must be reachable with
                  // Tab.
                  for (QWidget* control : {static_cast<QWidget*>(text), static_cast<QWidget*>(copy),
                                           static_cast<QWidget*>(close)}) {
                      EXPECT_FALSE(control->accessibleName().isEmpty());
                      EXPECT_NE(control->focusPolicy() & Qt::TabFocus, 0);
                  }
                  shown = text->toPlainText();
                  // Copy starts with the focus, so Space presses it, and the clipboard must then
                  // hold exactly the text shown.
                  EXPECT_TRUE(copy->hasFocus());
                  QTest::keyClick(copy, Qt::Key_Space);
                  EXPECT_EQ(QApplication::clipboard()->text(), shown);
                  close->click();
              });
    const QString port = QString::fromStdString(unit->PortName());
    EXPECT_TRUE(shown.startsWith("Порт: " + port + "\n")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Устройство: система его не называет")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Эхо адаптера: есть")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Ответ блока: через ")) << shown.toStdString();
    // The check sent StopCommunication once, as a unit found by the search gets it.
    EXPECT_EQ(unit->RequestsReceived(0x82), 1u);

    // A connect that fails later on this port is judged with the echo the
    // check saw: an adapter that echoed and now brings nothing back is off
    // the line.
    unit->SetEcho(false);
    unit->GoSilent();
    // The form is disconnected here, so Button1Click calls Connect.
    Controls(*form).Button1->click();
    EXPECT_EQ(form->isConnected, 0);
    EXPECT_EQ(form->StatusReason(), "— нет эха: адаптер не подключён к линии K или нет питания");
}

}  // namespace
}  // namespace varnok::test
