// A lost link taken up again: with "Переподключаться при потере связи" on,
// the watchdog's disconnect is followed by a connect every 2 s until the
// unit talks again, the user disconnects or chooses another port; the view
// stays, and a running recording goes on in the same file with a mark at
// the gap. Off (the default), the watchdog's disconnect stays a disconnect.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "recording/recording_file.h"
#include "tests/recording/read_recording_file.h"
#include "tests/robustness/unit_window.h"
#include "tests/shell/qt_print.h"
#include "tests/support/frame_controls.h"
#include "userfiles/program_settings.h"
#include "userfiles/user_folders.h"

namespace varnok::test {
namespace {

using test::Controls;

Recording ReadFile(const QString& path) {
    return ReadRecordingFile(path);
}

// Counts the program's requests to the unit whose service byte is 0x81. The unit's answers are
// dropped by ProgramFrames. The last test compares this count before and after a wait to show that
// no new connect attempt went out.
int StartCommunications(const std::vector<TraceFrame>& trace) {
    const auto frames = ProgramFrames(trace);
    return static_cast<int>(std::count_if(frames.begin(), frames.end(),
                                          [](const TraceFrame& f) { return f.Service() == 0x81; }));
}

// Each test gets its own temporary documents folder with the Reconnect setting on. The folder is
// checked before UnitWindow::SetUp, so a failed temporary directory stops the test before a unit
// or window is started.
class Reconnect : public UnitWindow {
protected:
    void SetUp() override {
        ASSERT_TRUE(documents.isValid());
        UnitWindow::SetUp();
        // Recordings are written into this test's own folder, so Recordings() sees no file from
        // any other test.
        ASSERT_TRUE(SetDocumentsFolder(documents.path()));
        // On for every test here; the Off test sets it back to false before it connects.
        ASSERT_TRUE(SetProgramSetting("Reconnect", true));
    }
    // Waits until the watchdog has ended the session and the window waits
    // to connect again.
    void LoseTheUnit() {
        // isConnected turning 0 shows the watchdog ended the session. Button1 still offering
        // "Отключить" tells a window waiting to reconnect apart from one that is idle.
        unit->GoSilent();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->isConnected == 0; }, 5000));
        EXPECT_EQ(form->StatusText(), "Отключен");
        EXPECT_TRUE(form->StatusReason().startsWith("— связь потеряна в "))
            << form->StatusReason().toStdString();
        EXPECT_TRUE(form->StatusReason().contains(", переподключение"));
        EXPECT_EQ(Controls(*form).Button1->text(), "Отключить");
    }
    // Only .csv files directly in the documents folder count; the first test expects exactly one
    // across the gap.
    QStringList Recordings() const {
        return QDir(documents.path()).entryList({"*.csv"}, QDir::Files);
    }

    QTemporaryDir documents;
};

TEST_F(Reconnect, AUnitSilentFor5SecondsIsTakenUpAgainWithTheRecordingGoingOn) {
    Connect();
    Controls(*form).SpeedButton3->click();  // the Settings view
    form->RecordItem->trigger();
    ASSERT_TRUE(form->RecordItem->isChecked());
    // Reads before the loss put rows into the file ahead of the "lost" mark, which the
    // row-position check below relies on.
    ASSERT_TRUE(AwaitReads(objects::kEngineSpeedN1, 3));

    LoseTheUnit();
    EXPECT_TRUE(form->RecordItem->isChecked()) << "the recording stays open";
    // Two attempts fail while the unit is silent, and the bar counts them.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return form->StatusReason().contains("переподключение: попытка 2"); }, 6000))
        << form->StatusReason().toStdString();
    // While the unit stays silent, each failed attempt carries this hint in the bar.
    EXPECT_TRUE(form->StatusReason().contains("(блок не отвечает: проверьте зажигание)"))
        << form->StatusReason().toStdString();
    // Keeps the unit silent a little longer, so that the next attempt, not a pending one, is what
    // finds it talking.
    QTest::qWait(500);
    unit->Talk();
    // With attempts every 2 s, 5000 ms covers the wait for the next attempt plus the connect
    // itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->isConnected == 1; }, 5000))
        << form->StatusReason().toStdString();
    EXPECT_TRUE(form->StatusText().startsWith("Подключен: "));
    EXPECT_TRUE(Controls(*form).SpeedButton3->isChecked()) << "the same view";
    EXPECT_TRUE(Controls(*form).Panel6->isVisible());
    // New reads after the reconnect give the file rows that follow the "restored" mark.
    ASSERT_TRUE(AwaitReads(objects::kEngineSpeedN1, 3));
    form->RecordItem->trigger();  // stop
    Controls(*form).Button1->click();

    ASSERT_EQ(Recordings().size(), 1) << "one file across the gap";
    const Recording file = ReadFile(documents.filePath(Recordings()[0]));
    ASSERT_TRUE(file.Complete()) << file.error;
    // Finds the first row whose mark equals the text, or rows.end() if none does.
    const auto mark = [&](const char* text) {
        return std::find_if(file.rows.begin(), file.rows.end(),
                            [&](const RecordingRow& row) { return row.mark == text; });
    };
    const auto lost = mark("связь потеряна");
    const auto back = mark("связь восстановлена");
    ASSERT_NE(lost, file.rows.end());
    ASSERT_NE(back, file.rows.end());
    // A distance from begin above 0 means at least one row comes before the loss mark.
    EXPECT_GT(lost - file.rows.begin(), 0) << "rows before the gap";
    // If the "restored" row were the last one, end - back would be 1. More than 1 means at least
    // one row follows it.
    EXPECT_GT(file.rows.end() - back, 1) << "rows after it";
    // The two marks must be at least 4000 ms apart, in line with the time the unit was silent.
    EXPECT_GE(back->ms - lost->ms, 4000) << "the gap is where the unit was silent";
}

// Two user actions end the attempts: clicking Button1 while it reads "Отключить", and editing the
// port name. After either, Button1 offers to connect and the bar drops the reconnect wording.
TEST_F(Reconnect, TheUserDisconnectingOrChoosingAnotherPortEndsTheAttempts) {
    Connect();
    LoseTheUnit();
    Controls(*form).Button1->click();  // "Отключить"
    EXPECT_EQ(Controls(*form).Button1->text(), "Подключить");
    EXPECT_TRUE(form->StatusReason().startsWith("— связь потеряна в "));
    EXPECT_FALSE(form->StatusReason().contains("переподключение"));

    // The unit talks again so that the second Connect succeeds.
    unit->Talk();
    Connect();
    LoseTheUnit();
    // Typing another port name, without connecting, is enough to stop the attempts.
    Controls(*form).ComboBox1->setEditText("ttyS9");
    EXPECT_EQ(Controls(*form).Button1->text(), "Подключить");
    EXPECT_FALSE(form->StatusReason().contains("переподключение"));

    // The baseline is taken before the unit talks again. 2500 ms is longer than one 2 s attempt
    // interval, so any attempt still scheduled would have added a request by the second count.
    const int before = StartCommunications(ParseTrace(trace.str()));
    unit->Talk();
    QTest::qWait(2500);
    EXPECT_EQ(form->isConnected, 0);
    // StoppedTrace stops the unit and parses its whole trace.
    EXPECT_EQ(StartCommunications(StoppedTrace()), before) << "no attempt after the user's word";
}

// With the setting off, silence ends in a plain disconnect. No attempt connects even once the unit
// talks, 2.5 s later.
TEST_F(Reconnect, OffTheWatchdogsDisconnectStaysADisconnect) {
    ASSERT_TRUE(SetProgramSetting("Reconnect", false));
    Connect();
    unit->GoSilent();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->isConnected == 0; }, 5000));
    EXPECT_EQ(Controls(*form).Button1->text(), "Подключить");
    EXPECT_FALSE(form->StatusReason().contains("переподключение"));
    unit->Talk();
    QTest::qWait(2500);
    EXPECT_EQ(form->isConnected, 0);
}

}  // namespace
}  // namespace varnok::test
