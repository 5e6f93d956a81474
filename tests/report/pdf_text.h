// A PDF file read back as text with pdftotext (poppler-utils).
#pragma once

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <string>
#include <vector>

namespace varnok::test {

// The file's text in the order it was drawn, each run of blanks and line
// ends made one space, so that a wrapped table cell reads as one line.
inline QString PdfText(const QString& path) {
    const QString pdftotext = QStringLiteral(VARNOK_PDFTOTEXT);
    if (!QFile::exists(pdftotext)) {
        ADD_FAILURE() << "pdftotext is missing: scripts/setup.sh installs poppler-utils";
        return {};
    }
    // pdftotext writes the text into a file beside the PDF. It is started
    // with posix_spawn, not a fork: ThreadSanitizer stops a child forked
    // from a test whose unit runs threads.
    const QString textPath = path + QStringLiteral(".txt");
    const std::string program = pdftotext.toStdString();
    const std::string in = path.toStdString();
    const std::string out = textPath.toStdString();
    std::vector<char*> argv = {const_cast<char*>(program.c_str()),
                               const_cast<char*>("-raw"),
                               const_cast<char*>("-enc"),
                               const_cast<char*>("UTF-8"),
                               const_cast<char*>(in.c_str()),
                               const_cast<char*>(out.c_str()),
                               nullptr};
    pid_t child = 0;
    int status = 0;
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0 ||
        waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "pdftotext failed on " << in << " (status " << status << ")";
        return {};
    }
    QFile text(textPath);
    if (!text.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "pdftotext wrote no " << out;
        return {};
    }
    const QByteArray bytes = text.readAll();
    text.close();
    QFile::remove(textPath);
    return QString::fromUtf8(bytes).replace(QRegularExpression(QStringLiteral("\\s+")),
                                            QStringLiteral(" "));
}

}  // namespace varnok::test
