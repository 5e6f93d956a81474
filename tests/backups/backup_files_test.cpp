// The settings backups on real folders: written whole and read back, never
// overwritten, pruned to the newest 50 of a unit, damaged and foreign files
// listed as such, and a folder that cannot be written named.
#include "backups/backup_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "userfiles/user_folders.h"

namespace varnok {
namespace {

// Identification string that keys these copies. WriteBackup takes the folder and file names from
// it: the name shown in the first test's expected paths, with spaces turned to underscores.
const std::string kUnit = "\x80RK-24 ESU SN004217 276 2005-03-14";

// Each test gets a fresh temporary directory as XDG_DATA_HOME, so BackupsFolder() resolves inside
// it and no test sees another's copies.
class BackupFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(data.isValid());
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
    }
    // Unset after each test, so later tests do not write into a temporary directory that has
    // already been removed.
    void TearDown() override { qunsetenv("XDG_DATA_HOME"); }

    // A copy whose words are all 1 except the idle word (1009, 2), so two copies differ only
    // there. firmwareVersion is taken from the identification, so StandingOf treats the copy as
    // matching its own unit.
    static SettingsBackup Backup(const std::string& identification, std::uint16_t idle) {
        SettingsBackup backup;
        backup.identification = identification;
        backup.firmwareVersion = FirmwareVersion(identification);
        for (std::size_t i = 0; i < backup.values.size(); ++i) backup.values[i] = 1;
        backup.values[*SettingWordIndex(1009, 2)] = idle;
        return backup;
    }

    // Writes raw bytes to a path. An ASSERT failing here only returns from this helper, not from
    // the calling test.
    static void Put(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    QTemporaryDir data;
    // One fixed moment, so the file names can be predicted exactly; 10:32:05 appears in the name
    // as 10-32-05.
    const QDateTime at{QDate(2026, 12, 14), QTime(10, 32, 5)};
};

TEST_F(BackupFiles, ACopyIsWrittenWholeReadBackAndNeverOverwritten) {
    QString first;
    QString second;
    QString error;
    // Both copies are written at the same moment, so the second must get the " (2)" suffix rather
    // than replace the first.
    ASSERT_TRUE(WriteBackup(Backup(kUnit, 640), at, &first, &error)) << error.toStdString();
    ASSERT_TRUE(WriteBackup(Backup(kUnit, 650), at, &second, &error)) << error.toStdString();
    EXPECT_EQ(QFileInfo(first).fileName(), "RK-24_ESU_SN004217_2026-12-14_10-32-05.txt");
    EXPECT_EQ(QFileInfo(second).fileName(), "RK-24_ESU_SN004217_2026-12-14_10-32-05 (2).txt");
    EXPECT_TRUE(first.startsWith(BackupsFolder() + "/RK-24_ESU_SN004217/"));
    // Nothing but the two copies: no temporary file is left behind.
    EXPECT_EQ(QDir(QFileInfo(first).path()).entryList(QDir::Files).size(), 2);

    const QList<BackupFile> copies = ListBackups(kUnit);
    ASSERT_EQ(copies.size(), 2);
    EXPECT_EQ(copies[0].path, second);  // the newer first
    ASSERT_TRUE(copies[0].reading.backup) << copies[0].reading.Describe();
    SettingsBackup expected = Backup(kUnit, 650);
    // Backup() leaves time empty; WriteBackup stamps it from `at`, so the expected copy needs the
    // same text.
    expected.time = "2026-12-14 10:32:05";
    EXPECT_EQ(*copies[0].reading.backup, expected);
    EXPECT_EQ(copies[1].reading.backup->values[*SettingWordIndex(1009, 2)], 640);
}

// 1 + 51 copies of kUnit are written, 52 in all, and kKeptBackups are kept. The oldest two (idle
// 600 and 601) are pruned, so the newest holds 651 and the oldest kept holds 602.
TEST_F(BackupFiles, OnlyTheFiftyNewestCopiesOfAUnitStay) {
    QString path;
    QString error;
    ASSERT_TRUE(WriteBackup(Backup(kUnit, 600), at, &path, &error));
    const QString folder = QFileInfo(path).path();
    // A file of the user's in the unit's folder must survive the pruning.
    Put(QDir(folder).filePath("notes.txt"), "the user's own file");
    // Another unit's copies are not counted with these.
    ASSERT_TRUE(WriteBackup(Backup("\x80RK-24 ESU SN009999 276", 600), at, &path, &error));
    // Each copy is a minute later than the one before, so the names differ and sort by age.
    for (int minute = 1; minute <= 51; ++minute) {
        ASSERT_TRUE(WriteBackup(Backup(kUnit, static_cast<std::uint16_t>(600 + minute)),
                                at.addSecs(60 * minute), &path, &error))
            << error.toStdString();
    }
    const QList<BackupFile> copies = ListBackups(kUnit);
    ASSERT_EQ(copies.size(), kKeptBackups);
    EXPECT_EQ(copies.front().reading.backup->values[*SettingWordIndex(1009, 2)], 651);
    EXPECT_EQ(copies.back().reading.backup->values[*SettingWordIndex(1009, 2)], 602);
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath("notes.txt")));
    EXPECT_EQ(ListBackups("\x80RK-24 ESU SN009999 276").size(), 1);
}

// The three planted files carry later times than the good copy. ListBackups, newest first, gives:
// the oversized one, the foreign one, the cut one, then the good one.
TEST_F(BackupFiles, DamagedAndForeignCopiesAreListedAsSuch) {
    QString path;
    QString error;
    ASSERT_TRUE(WriteBackup(Backup(kUnit, 640), at, &path, &error));
    const QDir folder(QFileInfo(path).path());
    QFile good(path);
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray text = good.readAll();

    // A copy cut short in its fourth line, one of another unit put here by
    // hand, one far too large.
    Put(folder.filePath("RK-24_ESU_SN004217_2026-12-14_11-00-00.txt"), text.left(100));
    SettingsBackup other = Backup("\x80RK-24 ESU SN004218 276", 600);
    other.time = "2026-12-14 12:00:00";
    Put(folder.filePath("RK-24_ESU_SN004217_2026-12-14_12-00-00.txt"),
        QByteArray::fromStdString(FormatBackup(other)));
    Put(folder.filePath("RK-24_ESU_SN004217_2026-12-14_13-00-00.txt"),
        QByteArray(kLongestBackupFile + 1, 'x'));

    const QList<BackupFile> copies = ListBackups(kUnit);
    ASSERT_EQ(copies.size(), 4);
    EXPECT_FALSE(copies[0].reading.backup);
    EXPECT_EQ(copies[0].reading.problem, "слишком велик для копии настроек");
    ASSERT_TRUE(copies[1].reading.backup);
    // The foreign copy parses without fault; only StandingOf, comparing identifications, tells it
    // apart.
    EXPECT_EQ(StandingOf(*copies[1].reading.backup, kUnit), BackupStanding::OtherUnit);
    EXPECT_FALSE(copies[2].reading.backup);
    EXPECT_EQ(copies[2].reading.Describe(), "строка 4: файл обрезан");
    ASSERT_TRUE(copies[3].reading.backup);
    EXPECT_EQ(StandingOf(*copies[3].reading.backup, kUnit), BackupStanding::Restorable);
}

// XDG_DATA_HOME points at a regular file, so the backups folder cannot be created under it.
// WriteBackup must return false, name the failure and leave the path empty.
TEST_F(BackupFiles, AFolderThatCannotBeMadeIsNamed) {
    const QString blocked = data.filePath("file");
    Put(blocked, "not a folder");
    qputenv("XDG_DATA_HOME", blocked.toUtf8());
    QString path;
    QString error;
    EXPECT_FALSE(WriteBackup(Backup(kUnit, 640), at, &path, &error));
    EXPECT_TRUE(error.contains("не удалось создать папку")) << error.toStdString();
    EXPECT_TRUE(path.isEmpty());
}

}  // namespace
}  // namespace varnok
