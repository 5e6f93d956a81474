// The settings backups of the 1.4 window against varnok-unit: the copy kept
// when the Settings view has read the unit's settings and the one kept right
// before a store, and "Копии настроек..." restoring a copy word by word, each
// read back, the store only after the question. The real window (offscreen),
// link object, threads and serial channel; the unit in-process.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <tuple>

#include "backups/backup_files.h"
#include "backups/backups_dialog.h"
#include "livedata/queued_session.h"
#include "settings/message_box.h"
#include "tests/robustness/unit_window.h"
#include "tests/support/frame_controls.h"

namespace varnok::test {
namespace {

// Upper bound for each qWaitFor on work that finishes on the link's threads.
constexpr int kWaitMs = 5000;

std::size_t Word(std::uint16_t object, std::uint16_t offset) {
    return *SettingWordIndex(object, offset);
}

// A write the program sent: object, offset and the word written.
using Write = std::tuple<std::uint16_t, std::uint16_t, std::uint16_t>;

struct ProgramRequest {
    std::uint8_t service;
    std::uint16_t object;
    std::uint16_t offset;
    std::uint16_t value;  // for a write
};

// Keeps the program's frames whose service byte is 0xA0 (read) or 0xA1 (write) and that have at
// least 5 data bytes. Object, offset and value are little-endian; for example A1 F1 03 02 00 80 02
// gives object 1009, offset 2, value 640.
std::vector<ProgramRequest> DataRequests(const std::vector<TraceFrame>& trace) {
    std::vector<ProgramRequest> requests;
    for (const TraceFrame& frame : ProgramFrames(trace)) {
        const std::vector<std::uint8_t> data = frame.Data();
        if (data.size() < 5 || (data[0] != 0xA0 && data[0] != 0xA1)) continue;
        const auto word = [&](std::size_t at) {
            return static_cast<std::uint16_t>(data[at] | (data[at + 1] << 8));
        };
        requests.push_back({data[0], word(1), word(3),
                            data[0] == 0xA1 && data.size() >= 7 ? word(5) : std::uint16_t{0}});
    }
    return requests;
}

// Answers the program's message boxes by their caption and text, recording
// each; a box nobody expected fails the test.
class Boxes {
public:
    using Answer = std::function<QMessageBox::StandardButton(const MessageBoxRequest&)>;
    // Answers are tried in the order they were registered; the first one whose text occurs in the
    // box wins.
    void On(const QString& textPart, Answer answer) { answers.emplace_back(textPart, answer); }
    std::vector<MessageBoxRequest> shown;

private:
    std::vector<std::pair<QString, Answer>> answers;
    // Every box is recorded before it is matched, so `shown` holds unexpected boxes too. Those get
    // Cancel and fail the test.
    MessageBoxAnswer answerer{[this](const MessageBoxRequest& request) {
        shown.push_back(request);
        for (const auto& [part, answer] : answers) {
            if (request.text.contains(part)) return answer(request);
        }
        ADD_FAILURE() << "an unexpected box: " << request.text.toStdString();
        return QMessageBox::Cancel;
    }};
};

// The Settings view is chosen before Connect, so the connect reads the settings and keeps a copy.
// SetUp waits until exactly one copy exists for this unit.
class Backups : public UnitWindow {
protected:
    void SetUp() override {
        UnitWindow::SetUp();
        Controls(*form).N8->trigger();  // the Settings view
        Connect();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return ListBackups(Identification()).size() == 1; }, kWaitMs))
            << "no copy after the connect";
    }

    std::string Identification() {
        // The form's session is cast to QueuedSession to get the identification that keys this
        // unit's backup folder.
        return static_cast<QueuedSession&>(form->Session()).Identification();
    }

    // Reads the word straight from the unit's model, not over the link. If Peek leaves the value
    // at -1, the cast turns it into 65535.
    std::uint16_t UnitWord(std::uint16_t object, std::uint16_t offset) {
        return static_cast<std::uint16_t>(unit->WithModel([&](unit::UnitModel& model) {
            std::int64_t value = -1;
            model.Peek(object, offset, 2, value);
            return value;
        }));
    }

    // The copy made at the connect, with some words changed, written as a
    // newer copy.
    SettingsBackup PlantCopy(const std::vector<std::pair<std::size_t, std::uint16_t>>& changes) {
        // The newest copy at this point is the connect's, and it must be readable.
        SettingsBackup backup = *ListBackups(Identification()).front().reading.backup;
        for (const auto& [word, value] : changes) backup.values[word] = value;
        QString error;
        // A minute in the future, so the planted copy sorts as the newest; the path out-parameter
        // is not needed.
        EXPECT_TRUE(WriteBackup(backup, QDateTime::currentDateTime().addSecs(60), nullptr, &error))
            << error.toStdString();
        return backup;
    }

    // Opens "Копии настроек..." and runs `steps` in the dialog, then closes it.
    void InDialog(const std::function<void(BackupsDialog&)>& steps) {
        // Triggering the menu item runs the modal dialog's loop until it closes. The zero-delay
        // timer fires inside that loop, runs `steps`, then clicks Close so trigger() returns. An
        // ASSERT failing inside `steps` only leaves the lambda, and the dialog is still closed.
        bool ran = false;
        QTimer::singleShot(0, form.get(), [&] {
            auto* dialog = qobject_cast<BackupsDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                ADD_FAILURE() << "no dialog";
                return;
            }
            ran = true;
            steps(*dialog);
            dialog->CloseButton->click();
        });
        form->BackupsItem->trigger();
        EXPECT_TRUE(ran);
    }

    // Lives for the whole test, so every box the program raises goes through it.
    Boxes boxes;
};

TEST_F(Backups, TheCopyKeptAfterTheConnectHoldsTheUnitsSettings) {
    const QList<BackupFile> copies = ListBackups(Identification());
    ASSERT_TRUE(copies.front().reading.backup) << copies.front().reading.Describe();
    const SettingsBackup& backup = *copies.front().reading.backup;
    EXPECT_EQ(backup.reason, SettingsBackup::Reason::Connect);
    EXPECT_EQ(backup.identification, Identification());
    EXPECT_EQ(backup.firmwareVersion, form->firmwareVersion);
    const auto words = SettingWords();
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Every word must have been read at the connect and match the unit's model.
        ASSERT_TRUE(backup.values[i]) << words[i].name;
        EXPECT_EQ(*backup.values[i], UnitWord(words[i].object->object, words[i].object->offset))
            << words[i].name;
    }
    EXPECT_TRUE(form->StatusReason().isEmpty()) << form->StatusReason().toStdString();
}

TEST_F(Backups, ACopyIsKeptRightBeforeEachStoreAndWithoutOneTheUserDecides) {
    boxes.On("Остановить двигатель?", [](const auto&) { return QMessageBox::Ok; });
    boxes.On("успешно сохранены", [](const auto&) { return QMessageBox::Ok; });
    // The test expects this field to hold word (1009, 2): after the store, both the copy and the
    // unit hold 640.
    QLineEdit* idle = Controls(*form).Edit4;
    // The field is enabled only once the settings read has finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle->isEnabled(); }, kWaitMs));
    idle->setFocus(Qt::MouseFocusReason);
    idle->selectAll();
    QTest::keyClicks(idle, "640");
    QTest::keyClick(idle, Qt::Key_Return);
    Controls(*form).Button4->click();

    QList<BackupFile> copies = ListBackups(Identification());
    // The connect's copy plus the one kept for this store, which already holds the edited 640.
    ASSERT_EQ(copies.size(), 2);
    ASSERT_TRUE(copies.front().reading.backup);
    EXPECT_EQ(copies.front().reading.backup->reason, SettingsBackup::Reason::Store);
    EXPECT_EQ(copies.front().reading.backup->values[Word(1009, 2)], 640);
    EXPECT_EQ(UnitWord(1009, 2), 640);

    // No copy can be written: the store waits for the user's word, and "No"
    // stores nothing.
    const QByteArray blocked = dataFolder.filePath("blocked").toUtf8();
    // An empty regular file named "blocked" now stands where the data folder should be, so
    // creating the backups folder fails.
    QFile(blocked).open(QIODevice::WriteOnly);
    qputenv("XDG_DATA_HOME", blocked);
    boxes.On("без копии?", [](const auto&) { return QMessageBox::No; });
    Controls(*form).Button4->click();
    // The question must carry the reason the copy failed.
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_TRUE(boxes.shown.back().text.contains("не удалось создать папку"))
        << boxes.shown.back().text.toStdString();

    int stores = 0;
    for (const ProgramRequest& request : DataRequests(StoppedTrace())) {
        // Writes to object 10004 are the store command, as in the restore's expected writes; only
        // the first store may reach the unit.
        stores += request.service == 0xA1 && request.object == 10004 ? 1 : 0;
    }
    EXPECT_EQ(stores, 1) << "only the first store went to the unit";
}

TEST_F(Backups, ARestoreWritesOnlyTheDifferingFieldsReadsEachBackAndStoresAfterTheQuestion) {
    // The planted copy differs from the unit in exactly these three words.
    EXPECT_EQ(UnitWord(811, 0), 0);
    EXPECT_EQ(UnitWord(1009, 2), 650);
    EXPECT_EQ(UnitWord(400, 8), 4200);
    PlantCopy({{Word(811, 0), 1}, {Word(1009, 2), 640}, {Word(400, 8), 4000}});

    std::uint32_t writesAtTheStoreQuestion = 0;
    boxes.On("Записать в блок поля", [](const auto&) { return QMessageBox::Yes; });
    boxes.On("Сохранить настройки в блоке?", [&](const auto&) {
        // The count of 0xA1 writes is taken when the store question appears, to show the word
        // writes all came before it.
        writesAtTheStoreQuestion = unit->RequestsReceived(0xA1);
        return QMessageBox::Yes;
    });
    boxes.On("Остановить двигатель?", [](const auto&) { return QMessageBox::Ok; });
    boxes.On("успешно сохранены", [](const auto&) { return QMessageBox::Ok; });

    const std::uint32_t writesBefore = unit->RequestsReceived(0xA1);
    InDialog([&](BackupsDialog& dialog) {
        ASSERT_EQ(dialog.BackupList->topLevelItemCount(), 2);
        // Column 2 counts the fields that differ: three for the planted copy, none for the connect
        // copy.
        EXPECT_EQ(dialog.BackupList->topLevelItem(0)->text(2), "3");
        EXPECT_EQ(dialog.BackupList->topLevelItem(1)->text(2), "0");
        dialog.BackupList->setCurrentItem(dialog.BackupList->topLevelItem(1));
        EXPECT_FALSE(dialog.RestoreButton->isEnabled()) << "nothing differs";
        dialog.BackupList->setCurrentItem(dialog.BackupList->topLevelItem(0));
        // Rows of BackupFields follow the word index; column 3 marks a field that differs.
        EXPECT_EQ(dialog.BackupFields->topLevelItem(static_cast<int>(Word(1009, 2)))->text(3),
                  "да");
        ASSERT_TRUE(dialog.RestoreButton->isEnabled());
        dialog.RestoreButton->click();
        // Read afresh: the unit holds the copy now, and a store copy was kept.
        ASSERT_EQ(dialog.BackupList->topLevelItemCount(), 3);
        EXPECT_EQ(dialog.BackupList->topLevelItem(1)->text(2), "0");
    });
    EXPECT_EQ(UnitWord(811, 0), 1);
    EXPECT_EQ(UnitWord(1009, 2), 640);
    EXPECT_EQ(UnitWord(400, 8), 4000);
    // The three words, then the store's two.
    EXPECT_EQ(writesAtTheStoreQuestion, writesBefore + 3);

    const std::vector<ProgramRequest> requests = DataRequests(StoppedTrace());
    std::vector<Write> writes;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const ProgramRequest& r = requests[i];
        // The connect also writes object 103, so those writes are left out.
        if (r.service != 0xA1 || r.object == 103) continue;  // 103: the connect's marker
        writes.emplace_back(r.object, r.offset, r.value);
        // Objects 10004 and up are commands; they are not read back.
        if (r.object >= 10004) continue;
        // Each restored word is read back before anything else is written.
        bool readBack = false;
        // Only the run of reads directly after the write counts; the next write ends the search.
        for (std::size_t k = i + 1; k < requests.size() && requests[k].service == 0xA0; ++k) {
            readBack =
                readBack || (requests[k].object == r.object && requests[k].offset == r.offset);
        }
        EXPECT_TRUE(readBack) << r.object << ":" << r.offset;
    }
    // The restored words in the order the restore sends them, then the commands for the store.
    const std::vector<Write> expected = {{811, 0, 1},   {1009, 2, 640}, {400, 8, 4000},
                                         {10006, 0, 1}, {10006, 0, 0},  {10004, 0, 1}};
    EXPECT_EQ(writes, expected);
}

TEST_F(Backups, AWriteTheUnitRefusesStopsTheRestoreAndNamesTheField) {
    // Kd 1500: the field takes it (it has no lower limit), the unit does not.
    PlantCopy({{Word(811, 0), 1}, {Word(1004, 8), 1500}, {Word(400, 8), 4000}});
    boxes.On("Записать в блок поля", [](const auto&) { return QMessageBox::Yes; });
    boxes.On("Восстановление остановлено", [](const auto&) { return QMessageBox::Ok; });
    InDialog([&](BackupsDialog& dialog) { dialog.RestoreButton->click(); });

    // The restore question and the warning; no store question comes after the refusal.
    ASSERT_EQ(boxes.shown.size(), 2u);
    const QString told = boxes.shown.back().text;
    EXPECT_EQ(boxes.shown.back().icon, QMessageBox::Warning);
    EXPECT_TRUE(
        told.contains("на поле «Коэффициент Kd регулятора частоты вращения»: блок не "
                      "принял запись"))
        << told.toStdString();
    // Word (811, 0) was written before Kd failed, and the text must say it reached the unit but
    // was not stored.
    EXPECT_TRUE(
        told.contains("Записаны в блок, но не сохранены в нём: «Управление оборотами из "
                      "кабины»."))
        << told.toStdString();
    EXPECT_EQ(UnitWord(811, 0), 1);
    // Kd keeps the unit's 3200.
    EXPECT_EQ(UnitWord(1004, 8), 3200);
    EXPECT_EQ(UnitWord(400, 8), 4200) << "nothing after the failed word";
}

// The three planted files have names that sort ahead of the connect copy, so they fill rows 0 to 2
// in the order their notes list.
TEST_F(Backups, DamagedAndForeignCopiesAreShownAsSuchAndCannotBeRestored) {
    const QString folder = UnitBackupsFolder(Identification());
    SettingsBackup other = *ListBackups(Identification()).front().reading.backup;
    other.values[Word(1009, 2)] = 600;
    const auto put = [&](const char* name, const std::string& text) {
        QFile file(folder + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), static_cast<qint64>(text.size()));
    };
    SettingsBackup firmware = other;
    firmware.identification = "\x80RK-24 ESU SN004217 281 2006-01-20";
    firmware.firmwareVersion = 281;
    SettingsBackup foreign = other;
    foreign.identification = "\x80RK-24 ESU SN000001 276 2005-03-14";
    put("RK-24_ESU_SN004217_2099-01-01_00-00-03.txt", "varnok-settings-backup 1\nidentif");
    put("RK-24_ESU_SN004217_2099-01-01_00-00-02.txt", FormatBackup(firmware));
    put("RK-24_ESU_SN004217_2099-01-01_00-00-01.txt", FormatBackup(foreign));

    InDialog([&](BackupsDialog& dialog) {
        ASSERT_EQ(dialog.BackupList->topLevelItemCount(), 4);
        const char* notes[] = {"повреждена: строка 2: файл обрезан",
                               "другой прошивки: RK-24 ESU SN004217 281 2006-01-20",
                               "другого блока: RK-24 ESU SN000001 276 2005-03-14"};
        for (int row = 0; row < 3; ++row) {
            dialog.BackupList->setCurrentItem(dialog.BackupList->topLevelItem(row));
            EXPECT_EQ(dialog.BackupList->topLevelItem(row)->text(3), QString::fromUtf8(notes[row]));
            EXPECT_FALSE(dialog.RestoreButton->isEnabled()) << notes[row];
            dialog.RestoreButton->click();  // as a shortcut would: nothing happens
        }
    });
    // No box at all: a disabled restore button must neither ask nor write.
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(UnitWord(1009, 2), 650);
}

}  // namespace
}  // namespace varnok::test
