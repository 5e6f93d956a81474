// A PDF file read back as text with pdftotext (poppler-utils).
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

namespace varnok::test {

// The file's text in the order it was drawn, each run of blanks and line
// ends made one space, so that a wrapped table cell reads as one line.
inline QString PdfText(const QString& path) {
    const QString pdftotext = QStringLiteral(VARNOK_PDFTOTEXT);
    if (!QFile::exists(pdftotext)) {
        ADD_FAILURE() << "pdftotext is missing: scripts/setup.sh installs poppler-utils";
        return {};
    }
    QProcess process;
    process.start(pdftotext, {"-raw", "-enc", "UTF-8", path, "-"});
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext failed on " << path.toStdString() << ": "
                      << process.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput())
        .replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
}

}  // namespace varnok::test
