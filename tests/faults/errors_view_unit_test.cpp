// The Errors view in the real window against varnok-unit on a
// pseudo-terminal: refresh, clear, and a unit that stops answering.
#include <gtest/gtest.h>

#include <QTest>

#include "shell/main_form.h"
#include "tests/shell/window_fixture.h"
#include "tests/support/frame_controls.h"
#include "tools/virtual-unit/virtual_unit.h"

namespace varnok::test {
namespace {

using test::Controls;

// The assertions in SetUp end it early, and gtest then skips the test body, so each test starts
// with a connected, shown form.
class ErrorsViewWithUnit : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        unit::UnitOptions options;
        options.model.driver = false;
        options.line.pace = false;
        unitOnLine = std::make_unique<unit::VirtualUnit>(options);
        std::string error;
        ASSERT_TRUE(unitOnLine->Start(error)) << error;
        form = std::make_unique<TForm1>(sock, clock);
        form->show();
        // The connection is made through the window's own controls: the unit's port name goes into
        // the combo box before Button1 is clicked, and a failed assertion prints the form's status
        // text.
        Controls(*form).ComboBox1->setEditText(QString::fromStdString(unitOnLine->PortName()));
        Controls(*form).Button1->click();
        ASSERT_EQ(form->isConnected, 1) << form->StatusText().toStdString();
        form->N7Click();
    }
    // The form is closed and destroyed before the unit it talks to.
    void TearDown() override {
        form->close();
        form.reset();
        unitOnLine.reset();
    }
    // Joins the first three columns of each top-level item with " | " in list order, so a whole
    // table compares as one QStringList.
    QStringList Rows() const {
        QStringList rows;
        for (int i = 0; i < Controls(*form).ListView1->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = Controls(*form).ListView1->topLevelItem(i);
            rows << item->text(0) + " | " + item->text(1) + " | " + item->text(2);
        }
        return rows;
    }

    std::unique_ptr<unit::VirtualUnit> unitOnLine;
    std::unique_ptr<TForm1> form;
};

TEST_F(ErrorsViewWithUnit, RefreshListsTheUnitsFaultsAndClearEmptiesThem) {
    unitOnLine->WithModel([](unit::UnitModel& model) {
        // Clearing first leaves exactly the faults set below, so the expected list has three rows.
        model.ClearFaults();
        model.SetFault(0, 0, 0x1);   // P0725, fault
        model.SetFault(16, 2, 0x1);  // P1902, fault, with the self-test code
        model.SetFault(16, 3, 0x4);  // P1904, recurring
        model.Poke(602, 0, 2, 1);
    });
    Controls(*form).Button2->click();
    // The flag 0x4 shows as the recurring status, 0x1 as a plain fault; the trailing space is part
    // of the expected text.
    EXPECT_EQ(Rows(), QStringList({
                          "1 | P0725 Сбой датчика датчика частоты вращения двигателя A | Ошибка ",
                          "2 | P1902 Ошибка начального тестирования системы - Останов двигателя "
                          "(1 - Не откалиброван датчик рейки) | Ошибка ",
                          "3 | P1904 Ошибка автокалибровки датчика положения рейки - Останов "
                          "двигателя | Повторяющаяся ",
                      }));

    Controls(*form).Button3->click();
    EXPECT_EQ(Controls(*form).ListView1->topLevelItemCount(), 0) << "emptied at once";
    // An empty second refresh shows the unit's fault memory was cleared, not only the view.
    Controls(*form).Button2->click();
    EXPECT_EQ(Rows(), QStringList()) << "the unit's fault memory was cleared";
    EXPECT_EQ(form->isConnected, 1);
}

TEST_F(ErrorsViewWithUnit, ASilentUnitMakesRefreshDisconnectAndKeepsTheRows) {
    Controls(*form).Button2->click();
    const QStringList before = Rows();
    // The unit must report faults at start, so that keeping the rows proves something.
    ASSERT_FALSE(before.isEmpty());
    unitOnLine->GoSilent();
    Controls(*form).Button2->click();
    EXPECT_EQ(form->isConnected, 0);
    EXPECT_EQ(form->StatusText(), "Отключен");
    EXPECT_EQ(Rows(), before);
}

}  // namespace
}  // namespace varnok::test
