// The fault report of the 1.4 window against varnok-unit: the unit's faults
// read as "Обновить" reads them, the PDF in the folder for the user's files,
// read back as text, opened or printed; after "Сброс ошибок" the faults that
// came back are marked; a fault block that cannot be read, or a folder that
// cannot be written, is told and leaves no file.
#include <gtest/gtest.h>

#include <QDir>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

#include "report/report_output.h"
#include "settings/message_box.h"
#include "tests/report/pdf_text.h"
#include "tests/robustness/unit_window.h"
#include "tests/support/frame_controls.h"
#include "userfiles/user_folders.h"

namespace varnok::test {
namespace {

// The unit's faults for every test: P0107, P1902 (self-test 0 after the
// clear), P1904 and a field the catalogue does not name.
const char* const kRows[] = {
    "1 поле 0.1 неизвестная ошибка Ошибка",
    "2 P0107 Низкий уровень сигнала датчика давления наддува Ошибка Повторяющаяся",
    "3 P1902 Ошибка начального тестирования системы - Останов двигателя (0 - Нет ошибок) "
    "Ошибка",
    "4 P1904 Ошибка автокалибровки датчика положения рейки - Останов двигателя Повторяющаяся",
};

class Report : public UnitWindow {
protected:
    void SetUp() override {
        UnitWindow::SetUp();
        ASSERT_TRUE(documents.isValid());
        ASSERT_TRUE(SetDocumentsFolder(documents.path()));
        Connect();
        unit->WithModel([](unit::UnitModel& model) {
            model.ClearFaults();
            model.SetFault(0, 1, 1);
            model.SetFault(7, 0, 5);
            model.SetFault(16, 2, 1);
            model.SetFault(16, 3, 4);
        });
    }

    // "Отчёт об ошибках..." with the saved report's box answered `answer`;
    // the text of the box.
    QString MakeReport(QMessageBox::StandardButton answer) {
        QString told;
        MessageBoxAnswer boxes([&](const MessageBoxRequest& request) {
            told = request.text;
            return request.text.startsWith("Отчёт сохранён") ? answer : QMessageBox::Ok;
        });
        form->ReportItem->trigger();
        return told;
    }

    QStringList Reports() const {
        return QDir(documents.path()).entryList({"*.pdf"}, QDir::Files, QDir::Name);
    }

    QTemporaryDir documents;
    QStringList opened;
    QTemporaryDir printed;
    ReportOutputStandIn output{[this](const QString& path) {
                                   opened.push_back(path);
                                   return true;
                               },
                               [this](QPrinter& printer) {
                                   printer.setOutputFormat(QPrinter::PdfFormat);
                                   printer.setOutputFileName(printed.filePath("printed.pdf"));
                                   return true;
                               }};
};

TEST_F(Report, ThePdfHoldsTheUnitAndItsFaultsAndIsOpenedOrPrinted) {
    EXPECT_EQ(form->ReportItem->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    EXPECT_EQ(form->ReportItem->text(), "О&тчёт об ошибках...");
    const QString told = MakeReport(QMessageBox::Open);
    ASSERT_EQ(Reports().size(), 1) << told.toStdString();
    const QString path = documents.filePath(Reports().front());
    EXPECT_TRUE(QRegularExpression(
                    R"(^RK-24_ESU_SN004217_276_2005-03-14_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.pdf$)")
                    .match(Reports().front())
                    .hasMatch())
        << Reports().front().toStdString();
    EXPECT_TRUE(told.contains(QDir::toNativeSeparators(path))) << told.toStdString();
    EXPECT_EQ(opened, QStringList{path});

    const QString text = PdfText(path);
    EXPECT_TRUE(text.contains("Блок: RK-24 ESU SN004217 276 2005-03-14")) << text.toStdString();
    EXPECT_TRUE(text.contains("Версия прошивки: 276"));
    EXPECT_TRUE(
        QRegularExpression("Общее время работы двигателя, мин: \\d+ ").match(text).hasMatch())
        << text.toStdString();
    EXPECT_TRUE(text.contains("Результат самотестирования: (0 - Нет ошибок)"));
    for (const char* row : kRows) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(row))) << row << "\n" << text.toStdString();
    }
    EXPECT_FALSE(text.contains("вернулась после сброса"));
    // The Errors view's list is the user's "Обновить"'s alone.
    EXPECT_EQ(Controls(*form).ListView1->topLevelItemCount(), 0);

    // Printed: the same page on the printer the dialog gave.
    MakeReport(QMessageBox::Yes);
    EXPECT_EQ(Reports().size(), 2) << "a report never replaces one";
    const QString print = PdfText(printed.filePath("printed.pdf"));
    for (const char* row : kRows) {
        EXPECT_TRUE(print.contains(QString::fromUtf8(row))) << row << "\n" << print.toStdString();
    }
}

TEST_F(Report, AfterAClearTheFaultThatCameBackIsMarked) {
    Controls(*form).SpeedButton2->click();
    Controls(*form).Button3->click();  // "Сброс ошибок"
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return unit->WithModel([](unit::UnitModel& m) { return m.FaultState(16, 3) == 0; });
        },
        5000));
    unit->WithModel([](unit::UnitModel& model) { model.SetFault(16, 3, 4); });  // back at once

    MakeReport(QMessageBox::Close);
    ASSERT_EQ(Reports().size(), 1);
    const QString text = PdfText(documents.filePath(Reports().front()));
    EXPECT_TRUE(text.contains(QString::fromUtf8(kRows[3]).replace("4 P1904", "1 P1904") +
                              " вернулась после сброса"))
        << text.toStdString();
    EXPECT_TRUE(QRegularExpression("Сброс ошибок: \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d")
                    .match(text)
                    .hasMatch())
        << text.toStdString();
    EXPECT_FALSE(text.contains("P0107"));
}

TEST_F(Report, AnUnreadableFaultBlockOrAFolderThatCannotBeWrittenIsToldAndLeavesNoFile) {
    unit->WithModel([](unit::UnitModel& model) { model.RefuseReads(600, 0); });
    EXPECT_EQ(MakeReport(QMessageBox::Close),
              "Отчёт не составлен: блок не ответил на чтение ошибок.");
    EXPECT_EQ(form->isConnected, 1) << "the report disconnects nothing";
    unit->WithModel([](unit::UnitModel& model) { model.AllowReads(); });

    QFile blocker(documents.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    ASSERT_TRUE(SetDocumentsFolder(blocker.fileName()));
    const QString told = MakeReport(QMessageBox::Close);
    EXPECT_TRUE(told.startsWith("Отчёт не сохранён:")) << told.toStdString();
    EXPECT_TRUE(told.contains("это файл, а не папка")) << told.toStdString();
    EXPECT_TRUE(Reports().isEmpty());
    EXPECT_TRUE(opened.isEmpty());
}

}  // namespace
}  // namespace varnok::test
