// The exchange log of the 1.4 window against varnok-unit on a
// pseudo-terminal, saved through "Сервис" → "Журнал обмена...": the real
// window (offscreen), link object, threads and serial channel, compared
// with the unit's own trace of the line, and real files in a folder of the
// test's own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <iostream>
#include <string>
#include <vector>

#include "exchangelog/exchange_text.h"
#include "livedata/dispatch_table.h"
#include "shell/save_file_name.h"
#include "tests/robustness/unit_window.h"
#include "tests/settings/recorded_boxes.h"
#include "tests/support/frame_controls.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/user_rights.h"
#include "userfiles/user_folders.h"

namespace varnok::test {
namespace {

using namespace objects;

// A line of the saved file, read back into its fields.
using LogLine = ExchangeLineFields;

struct SavedLog {
    std::vector<std::string> header;
    std::vector<LogLine> lines;
};

SavedLog ReadLog(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot open " << path.toStdString();
        return {};
    }
    const std::string text = file.readAll().toStdString();
    EXPECT_TRUE(text.starts_with("\xEF\xBB\xBF"));
    SavedLog log;
    bool events = false;
    for (std::size_t from = 3; from < text.size();) {
        const std::size_t end = text.find("\r\n", from);
        if (end == std::string::npos) {
            ADD_FAILURE() << "the last line does not end in CR LF";
            break;
        }
        const std::string line = text.substr(from, end - from);
        from = end + 2;
        if (!events) {
            log.header.push_back(line);
            events = line.starts_with("Время\t");
            continue;
        }
        std::vector<std::string> fields;
        for (std::size_t at = 0;;) {
            const std::size_t tab = line.find('\t', at);
            fields.push_back(line.substr(at, tab - at));
            if (tab == std::string::npos) break;
            at = tab + 1;
        }
        if (fields.size() != 6) {
            ADD_FAILURE() << "not six fields: " << line;
            continue;
        }
        log.lines.push_back({fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]});
    }
    return log;
}

// A frame as both sides can be compared: its bytes and the line's speed.
struct Seen {
    std::string bytes;
    std::string baud;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
    return out << seen.bytes << " @" << seen.baud;
}

// Leaves out the StopCommunication at the very end and its answer: the
// port closes 100 ms after it, and whether the frame and its answer cross
// before that depends on the machine.
void DropClosingStop(std::vector<Seen>& frames) {
    while (!frames.empty() && (frames.back().bytes.find(" 82 ") != std::string::npos ||
                               frames.back().bytes.find(" C2 ") != std::string::npos)) {
        frames.pop_back();
    }
}

class ExchangeLogSession : public UnitWindow {
protected:
    void SetUp() override {
        ASSERT_TRUE(documents.isValid());
        UnitWindow::SetUp();
        ASSERT_TRUE(SetDocumentsFolder(documents.path()));
    }

    // "Сервис" → "Журнал обмена...", the save dialog answered with
    // `chosen`, or with the name it suggests when empty; returns the path
    // the dialog was given.
    QString SaveThroughTheMenu(const QString& chosen = {}) {
        QString suggested;
        SaveFileNameAnswer answer([&](const QString& offered) {
            suggested = offered;
            return chosen.isEmpty() ? offered : chosen;
        });
        form->ExchangeLogItem->trigger();
        return suggested;
    }

    // Connects, lets the Information view poll for a while, disconnects.
    void ASession() {
        Connect();
        ASSERT_TRUE(AwaitReads(kEngineSpeedN1, 3));
        Controls(*form).Button1->click();
        ASSERT_EQ(form->isConnected, 0);
    }

    // The saved log, when the test has failed, beside the unit's trace.
    void PrintOnFailure(const QString& path) { savedPath = path; }
    void TearDown() override {
        if (HasFailure() && !savedPath.isEmpty()) {
            QFile file(savedPath);
            if (file.open(QIODevice::ReadOnly)) {
                std::cout << "# the saved exchange log:\n" << file.readAll().toStdString();
            }
        }
        UnitWindow::TearDown();
    }

    QStringList Files() const { return QDir(documents.path()).entryList(QDir::Files); }

    QTemporaryDir documents;
    RecordedBoxes boxes;
    QString savedPath;
};

// Every frame the unit heard from the program, and every answer it sent,
// stands in the saved log in the same order with the same bytes and speed:
// StartCommunication at 9600 baud, the session at 57600. The echo of each
// frame is marked, not shown as a frame of the unit's.
TEST_F(ExchangeLogSession, TheSavedLogShowsTheFramesTheUnitTraced) {
    ASession();
    const std::vector<TraceFrame> traced = StoppedTrace();

    const QString path = SaveThroughTheMenu();
    ASSERT_EQ(boxes.shown.size(), 1U);
    EXPECT_EQ(boxes.shown[0].text,
              "Журнал обмена сохранён в файл\n" + QDir::toNativeSeparators(path));
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(documents.path()).absolutePath());
    EXPECT_TRUE(QRegularExpression(R"(^Журнал обмена \d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.txt$)")
                    .match(QFileInfo(path).fileName())
                    .hasMatch())
        << QFileInfo(path).fileName().toStdString();
    const SavedLog log = ReadLog(path);
    PrintOnFailure(path);
    ASSERT_GE(log.header.size(), 3U);
    EXPECT_EQ(log.header[0], "Журнал обмена Varnok");
    EXPECT_TRUE(std::find(log.header.begin(), log.header.end(), "Порт: " + unit->DevicePath()) !=
                    log.header.end() ||
                std::find(log.header.begin(), log.header.end(), "Порт: " + unit->PortName()) !=
                    log.header.end());

    std::vector<Seen> fromProgram;
    std::vector<Seen> fromUnit;
    for (const TraceFrame& frame : traced) {
        (frame.fromProgram ? fromProgram : fromUnit)
            .push_back({Hex(frame.bytes), std::to_string(frame.baud)});
    }
    std::vector<Seen> sent;
    std::vector<Seen> received;
    int echoes = 0;
    for (const LogLine& line : log.lines) {
        if (line.note == "эхо") {
            ++echoes;
            // Its bytes are left out when it follows its frame; a late one
            // (a busy machine may delay the unit past a time-out) shows them.
            if (!line.bytes.empty()) {
                ASSERT_FALSE(sent.empty());
                EXPECT_EQ(line.bytes, sent.back().bytes) << line.time;
            }
        } else if (line.direction == "→") {
            sent.push_back({line.bytes, line.baud});
        } else if (line.direction == "←") {
            received.push_back({line.bytes, line.baud});
        } else {
            EXPECT_EQ(line.note, "нет ответа, повтор") << line.time;
        }
    }
    ASSERT_GE(sent.size(), 5U);
    const std::size_t allSent = sent.size();
    EXPECT_EQ(log.lines.front().service, "StartCommunication");
    EXPECT_EQ(log.lines.front().baud, "9600");
    EXPECT_TRUE(std::any_of(log.lines.begin(), log.lines.end(), [](const LogLine& line) {
        return line.service.starts_with("ReadDataObject") && line.baud == "57600";
    }));
    DropClosingStop(fromProgram);
    DropClosingStop(fromUnit);
    DropClosingStop(sent);
    DropClosingStop(received);
    EXPECT_EQ(sent, fromProgram);
    EXPECT_EQ(received, fromUnit);
    // Every frame's echo came back, the closing StopCommunication's perhaps
    // after the port closed.
    EXPECT_GE(static_cast<std::size_t>(echoes), sent.size());
    EXPECT_LE(static_cast<std::size_t>(echoes), allSent);
}

// A lost answer: its request times out and goes again ("повтор"); lost
// again as the user disconnects, it is given up ("нет ответа"). The
// repeated request is the one sent before, and goes out once more.
TEST_F(ExchangeLogSession, LostAnswersShowAsRepeatedAndGivenUp) {
    Connect();
    ASSERT_TRUE(AwaitReads(kEngineSpeedN1, 2));
    unit->SetLoseReads(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return unit->Line().loseReads == 0; }, 5000));
    ASSERT_TRUE(AwaitReads(kEngineSpeedN1, 2, 5000));
    ASSERT_EQ(form->isConnected, 1) << "the session goes on after the repetition";
    unit->SetLoseReads(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return unit->Line().loseReads == 0; }, 5000));
    Controls(*form).Button1->click();  // "Отключить", while the lost read waits
    ASSERT_EQ(form->isConnected, 0);
    unit->Stop();

    const SavedLog log = ReadLog(SaveThroughTheMenu());
    int repeated = 0;
    int givenUp = 0;
    for (std::size_t i = 0; i < log.lines.size(); ++i) {
        const LogLine& line = log.lines[i];
        if (line.note != "нет ответа, повтор" && line.note != "нет ответа, запрос оставлен") {
            continue;
        }
        SCOPED_TRACE(line.time + " " + line.note);
        EXPECT_EQ(line.direction, "–");
        EXPECT_TRUE(line.service.starts_with("ReadDataObject ")) << line.service;
        // The last frame sent before it is the same request.
        const auto before =
            std::find_if(log.lines.rend() - static_cast<std::ptrdiff_t>(i), log.lines.rend(),
                         [](const LogLine& l) { return l.direction == "→"; });
        ASSERT_NE(before, log.lines.rend());
        EXPECT_EQ(before->bytes, line.bytes);
        if (line.note == "нет ответа, повтор") {
            ++repeated;
            const auto again =
                std::find_if(log.lines.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                             log.lines.end(), [](const LogLine& l) { return l.direction == "→"; });
            ASSERT_NE(again, log.lines.end());
            EXPECT_EQ(again->bytes, line.bytes);
        } else {
            ++givenUp;
        }
    }
    EXPECT_EQ(repeated, 1);
    EXPECT_EQ(givenUp, 1);
}

// Nothing to save is said, and no file is made; a folder for the user's
// files that cannot be made still lets the log be saved elsewhere; a file
// that cannot be written is named and the log is kept, so that another
// place can be chosen.
TEST_F(ExchangeLogSession, AnEmptyLogOrAFailedWriteLeavesNoFile) {
    bool asked = false;
    {
        SaveFileNameAnswer answer([&](const QString& offered) {
            asked = true;
            return offered;
        });
        form->ExchangeLogItem->trigger();
    }
    EXPECT_FALSE(asked);
    ASSERT_EQ(boxes.shown.size(), 1U);
    EXPECT_EQ(boxes.shown[0].text, "Журнал обмена пуст: по линии ещё ничего не передавалось.");
    EXPECT_TRUE(Files().isEmpty());

    ASession();
    // The folder for the user's files cannot be made: the dialog starts in
    // the home folder, and the log is saved where the user chooses.
    QFile inTheWay(documents.filePath("файл"));
    ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
    ASSERT_TRUE(SetDocumentsFolder(inTheWay.fileName() + "/Varnok"));
    const QString elsewhere = documents.filePath("журнал обмена.txt");
    const QString offered = SaveThroughTheMenu(elsewhere);
    EXPECT_EQ(QFileInfo(offered).absolutePath(), QDir::homePath());
    ASSERT_EQ(boxes.shown.size(), 2U);
    EXPECT_EQ(boxes.shown[1].text,
              "Журнал обмена сохранён в файл\n" + QDir::toNativeSeparators(elsewhere));
    EXPECT_FALSE(ReadLog(elsewhere).lines.empty());
    ASSERT_TRUE(SetDocumentsFolder(documents.path()));

    UserRights user;
    if (!user.Lowered()) {
        GTEST_SKIP() << "running as root, whom no folder's mode keeps out";
    }
    const QString locked = documents.filePath("locked");
    ASSERT_TRUE(QDir().mkdir(locked));
    ASSERT_EQ(chmod(QFile::encodeName(locked).constData(), 0500), 0);
    const QString refused = locked + "/журнал.txt";
    SaveThroughTheMenu(refused);
    ASSERT_EQ(boxes.shown.size(), 3U);
    EXPECT_TRUE(boxes.shown[2].text.startsWith("Журнал обмена не сохранён: файл " +
                                               QDir::toNativeSeparators(refused) + " не записан: "))
        << boxes.shown[2].text.toStdString();
    EXPECT_TRUE(QDir(locked).isEmpty());
    chmod(QFile::encodeName(locked).constData(), 0700);

    const QString path = SaveThroughTheMenu();
    ASSERT_EQ(boxes.shown.size(), 4U);
    const SavedLog log = ReadLog(path);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.front().service, "StartCommunication");
}

}  // namespace
}  // namespace varnok::test
