// Why a connect failed, as both programs tell it: varnok-unit plays each
// fault of the line (an adapter that brings nothing back, a unit that does
// not answer, noise, a refusal, a unit that stays at 9600 baud) and the
// status bar must name it beside "Отключен: ошибка подключения". An adapter
// without the echo must never be taken for one off the line; a unit lost
// during a session shows when it was last heard.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTest>
#include <functional>
#include <string>

#include "tests/robustness/unit_window.h"
#include "tests/robustness/unit_window13.h"
#include "tests/shell/qt_print.h"
#include "tests/support/frame_controls.h"

namespace varnok::test {
namespace {

using test::Controls;

const QString kFailed = QStringLiteral("Отключен: ошибка подключения");
const QString kNoReply =
    QStringLiteral("— нет ответа: проверьте адаптер, его питание от разъёма и зажигание");
const QString kNoEcho = QStringLiteral("— нет эха: адаптер не подключён к линии K или нет питания");

struct FaultCase {
    const char* what;
    std::function<void(unit::LineOptions&)> fault;
    const char* reason;
};

// In this order: the last leaves the unit in a session at 9600 baud.
const FaultCase kCases[] = {
    {"no echo and a silent unit",
     [](unit::LineOptions& line) {
         line.echo = false;
         line.silentAfterFrames = 0;
     },
     "— нет ответа: проверьте адаптер, его питание от разъёма и зажигание"},
    {"the echo and a silent unit", [](unit::LineOptions& line) { line.silentAfterFrames = 0; },
     "— блок не отвечает: проверьте зажигание"},
    {"noise for answers", [](unit::LineOptions& line) { line.garbage = true; },
     "— ответ искажён: помехи на линии или не та скорость"},
    {"StartCommunication refused",
     [](unit::LineOptions& line) {
         line.refuseService = 0x81;
         line.refuseCode = 0x22;
     },
     "— блок отказал в начале связи, код 22h: выключите зажигание на 10 с и повторите"},
    {"StartDiagnosticSession refused",
     [](unit::LineOptions& line) {
         line.refuseService = 0x10;
         line.refuseCode = 0x12;
     },
     "— блок отказал в начале сеанса, код 12h: выключите зажигание на 10 с и повторите"},
    {"a unit that stays at 9600 baud", [](unit::LineOptions& line) { line.stayAtLineSpeed = true; },
     "— нет ответа на 57600 бод: адаптер не держит эту скорость"},
};

// Runs every case on a unit and a window of either program: `click` presses
// Button1 and returns whether the window is connected.
void ExpectEachReason(unit::VirtualUnit& unit, MainFrame& window,
                      const std::function<bool()>& click) {
    const unit::LineOptions healthy = unit.Line();
    for (const FaultCase& c : kCases) {
        SCOPED_TRACE(c.what);
        unit::LineOptions line = healthy;
        c.fault(line);
        unit.Talk();
        unit.SetLine(line);
        EXPECT_FALSE(click());
        EXPECT_EQ(window.StatusText(), kFailed);
        EXPECT_EQ(window.StatusReason(), QString::fromUtf8(c.reason));
    }
}

const QRegularExpression kLost(QStringLiteral("^— связь потеряна в \\d\\d:\\d\\d:\\d\\d$"));

class ConnectFaults : public UnitWindow {
protected:
    bool Click() {
        Controls(*form).Button1->click();
        return form->isConnected != 0;
    }
};

TEST_F(ConnectFaults, EachFaultOfTheLineIsNamed) {
    ExpectEachReason(*unit, *form, [this] { return Click(); });
}

TEST_F(ConnectFaults, AnAdapterThatEchoedAndNowBringsNothingIsOffTheLine) {
    Connect();
    ASSERT_FALSE(Click());
    unit->SetEcho(false);
    unit->GoSilent();
    EXPECT_FALSE(Click());
    EXPECT_EQ(form->StatusReason(), kNoEcho);
    // Connected again, the adapter's echo is known anew.
    unit->SetEcho(true);
    unit->Talk();
    Connect();
}

TEST_F(ConnectFaults, AUnitLostDuringTheSessionShowsWhenItWasLastHeard) {
    Connect();
    const QTime before = QTime::currentTime().addSecs(-1);
    unit->GoSilent();
    QTRY_COMPARE_WITH_TIMEOUT(form->isConnected, 0, 5000);
    EXPECT_EQ(form->StatusText(), QStringLiteral("Отключен"));
    const QString reason = form->StatusReason();
    EXPECT_TRUE(kLost.match(reason).hasMatch()) << reason.toStdString();
    const QTime heard = QTime::fromString(reason.right(8), "HH:mm:ss");
    EXPECT_GE(heard, QTime(before.hour(), before.minute(), before.second()));
}

// An adapter that never echoes, behind which a silent unit brings nothing
// back either: "нет ответа", even after a session on it.
class EcholessAdapter : public UnitWindow {
protected:
    unit::UnitOptions Options() const override {
        unit::UnitOptions options = UnitWindow::Options();
        unit::ApplyAdapterProfile(*unit::FindAdapterProfile("no-echo"), options.line);
        return options;
    }
};

TEST_F(EcholessAdapter, IsNeverTakenForAnAdapterOffTheLine) {
    Connect();
    Controls(*form).Button1->click();
    ASSERT_EQ(form->isConnected, 0);
    unit->GoSilent();
    Controls(*form).Button1->click();
    EXPECT_EQ(form->isConnected, 0);
    EXPECT_EQ(form->StatusReason(), kNoReply);
}

class ConnectFaults13 : public UnitWindow13 {
protected:
    bool Click() {
        Controls(form()).Button1->click();
        return form().isConnected != 0;
    }
};

TEST_F(ConnectFaults13, EachFaultOfTheLineIsNamed) {
    form().show();
    Controls(form()).ComboBox1->setEditText(QString::fromStdString(unitSim->PortName()));
    ExpectEachReason(*unitSim, form(), [this] { return Click(); });
}

TEST_F(ConnectFaults13, AUnitLostDuringTheSessionShowsWhenItWasLastHeard) {
    Connect();
    unitSim->GoSilent();
    QTRY_COMPARE_WITH_TIMEOUT(form().isConnected, 0, 5000);
    EXPECT_EQ(form().StatusText(), QStringLiteral("Отключен"));
    EXPECT_TRUE(kLost.match(form().StatusReason()).hasMatch())
        << form().StatusReason().toStdString();
}

}  // namespace
}  // namespace varnok::test
