// The fault report as a PDF file, read back as text with pdftotext (poppler).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPdfWriter>
#include <QTemporaryDir>

#include "report/report_page.h"
#include "tests/report/pdf_text.h"

namespace varnok {
namespace {

// Sets the first faults fields in block order: field i goes in byte i / 2, in the low nibble as
// state 1 when i is even and in the high nibble as state 2 when i is odd. clearedAt is set, so
// every row comes out marked as back.
FaultReport Report(std::size_t faults) {
    FaultReportInput input;
    input.identification = "\x80\xDD\xD1\xD3 RK-24 SN004217 276 2005-03-14";
    input.firmwareVersion = 276;
    input.time = "14.12.2026 10:32:05";
    input.clearedAt = "14.12.2026 10:31:50";
    for (std::size_t i = 0; i < faults; ++i) {
        input.block[i / 2] =
            static_cast<std::uint8_t>(input.block[i / 2] | (i % 2 == 0 ? 0x01 : 0x20));
    }
    return MakeFaultReport(input);
}

TEST(ReportPdf, ThePageHoldsTheUnitAndEveryFaultWithItsCodeTextAndState) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("report.pdf");
    const FaultReport report = Report(6);
    QString error;
    ASSERT_TRUE(WriteFaultReportPdf(report, path, &error)) << error.toStdString();
    // Only the PDF is left in the folder: nothing beside it and no leftovers.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"report.pdf"});

    const QString text = test::PdfText(path);
    for (const char* part :
         {"Отчёт об ошибках блока управления двигателем", "Блок: ЭСУ RK-24 SN004217 276 2005-03-14",
          "Версия прошивки: 276", "Дата и время: 14.12.2026 10:32:05",
          "Результат самотестирования: не прочитан"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << "\n" << text.toStdString();
    }
    for (const FaultReport::Row& row : report.rows) {
        // Each row must read as one line (number, code, text, state, mark), which works because
        // PdfText folds wrapped cells into one line.
        const QString line = QString::fromStdString(row.number + " " + row.code + " " + row.text +
                                                    " " + row.state + " " + kCameBackText);
        EXPECT_TRUE(text.contains(line)) << line.toStdString() << "\n" << text.toStdString();
    }
}

TEST(ReportPdf, ManyFaultsGetSmallerTypeAndThenMorePagesNeverFewerRows) {
    // The probe writes to /dev/null and serves only for counting pages.
    QPdfWriter probe(QStringLiteral("/dev/null"));
    EXPECT_EQ(FaultReportPages(Report(12), probe), 1);
    EXPECT_EQ(FaultReportPages(Report(24), probe), 1) << "smaller type keeps one page";
    const FaultReport all = Report(2 * kFaultBlockWords);  // two fields of every word
    EXPECT_GE(FaultReportPages(all, probe), 2);

    QTemporaryDir folder;
    const QString path = folder.filePath("long.pdf");
    QString error;
    ASSERT_TRUE(WriteFaultReportPdf(all, path, &error)) << error.toStdString();
    const QString text = test::PdfText(path);
    // Every row's number and code is found, so no row is dropped across pages.
    for (const FaultReport::Row& row : all.rows) {
        EXPECT_TRUE(text.contains(QString::fromStdString(row.number + " " + row.code + " ")))
            << row.code;
    }
}

TEST(ReportPdf, AFileThatCannotBeWrittenIsNamedAndLeavesNothing) {
    QTemporaryDir folder;
    // The subfolder "missing" does not exist. The write fails, names the path in the error, and
    // creates neither the file nor the folder.
    const QString path = folder.filePath("missing/report.pdf");
    QString error;
    EXPECT_FALSE(WriteFaultReportPdf(Report(1), path, &error));
    EXPECT_TRUE(error.contains("missing")) << error.toStdString();
    EXPECT_TRUE(
        QDir(folder.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

}  // namespace
}  // namespace varnok
