// Where the user's files go and what they are called, on real folders.
#include "userfiles/user_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "tests/support/user_rights.h"

namespace varnok {
namespace {

// Points QSettings' user-scope native settings at a fresh temporary folder, so stored choices such
// as the documents folder start empty and the real user's settings are never touched; folder is a
// scratch directory for the files.
class UserFolders : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(settings.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
        ASSERT_TRUE(folder.isValid());
    }
    QTemporaryDir settings;
    QTemporaryDir folder;
};

// Each case pairs an identification with the expected name: runs of other characters become one
// underscore, both ends are trimmed, an empty result falls back to блок, and the name is cut to
// forty characters.
TEST(UnitFileName, KeepsLettersAndDigitsAndMakesTheRestOneUnderscore) {
    const struct {
        const char* identification;
        const char* name;
    } cases[] = {
        {"RK-24 ESU SN004217 276 2005-03-14", "RK-24_ESU_SN004217_276_2005-03-14"},
        {"  ЭСУ  двигателя ", "ЭСУ_двигателя"},
        {"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
        {"tab\there\nnewline", "tab_here_newline"},
        {"ends with points...", "ends_with_points"},
        {"", "блок"},
        {"***", "блок"},
        {"0123456789012345678901234567890123456789 and more",
         "0123456789012345678901234567890123456789"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UnitFileName(QString::fromUtf8(c.identification)), QString::fromUtf8(c.name))
            << c.identification;
    }
    // FileStem joins the unit name and the time, with each field padded to two digits: 9:05:07
    // becomes 09-05-07.
    EXPECT_EQ(FileStem("ЭСУ 1", QDateTime(QDate(2026, 12, 14), QTime(9, 5, 7))),
              "ЭСУ_1_2026-12-14_09-05-07");
}

TEST_F(UserFolders, ANewFileNeverTakesTheNameOfOneThatIsThere) {
    const QString first = FreeFilePath(folder.path(), "unit_2026", "csv");
    EXPECT_EQ(first, folder.filePath("unit_2026.csv"));
    // With the plain name and "(2)" both taken, "(3)" is the next free name; the same stem with
    // another extension is still free.
    for (const QString& taken : {first, folder.filePath("unit_2026 (2).csv")}) {
        QFile file(taken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(FreeFilePath(folder.path(), "unit_2026", "csv"),
              folder.filePath("unit_2026 (3).csv"));
    EXPECT_EQ(FreeFilePath(folder.path(), "unit_2026", "pdf"), folder.filePath("unit_2026.pdf"));
}

TEST_F(UserFolders, TheChosenFolderIsKeptAndTheDefaultComesBack) {
    EXPECT_EQ(DocumentsFolder(), DefaultDocumentsFolder());
    EXPECT_TRUE(DefaultDocumentsFolder().endsWith("/Varnok"));
    // The stored path comes back normalised, with the a/.. step removed.
    ASSERT_TRUE(SetDocumentsFolder(folder.filePath("a/../записи")));
    EXPECT_EQ(DocumentsFolder(), folder.filePath("записи"));
    ASSERT_TRUE(SetDocumentsFolder(""));
    EXPECT_EQ(DocumentsFolder(), DefaultDocumentsFolder());
    EXPECT_TRUE(BackupsFolder().endsWith("/backups"));
}

TEST_F(UserFolders, AFolderIsMadeWhenMissingAndRefusedWithAReasonWhenItCannotBeUsed) {
    QString reason;
    const QString nested = folder.filePath("a/b/c");
    EXPECT_TRUE(EnsureFolder(nested, &reason)) << reason.toStdString();
    EXPECT_TRUE(QDir(nested).exists());
    EXPECT_TRUE(EnsureFolder(nested, &reason)) << "there already";

    QFile file(folder.filePath("plain"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_FALSE(EnsureFolder(file.fileName(), &reason));
    EXPECT_TRUE(reason.contains("это файл, а не папка")) << reason.toStdString();

    // Drops this thread's root capabilities, so the 0500 folder below refuses writes as it would
    // for an ordinary user.
    test::UserRights user;
    if (!user.Lowered()) {
        GTEST_SKIP() << "running as root, whom no folder's mode keeps out";
    }
    const QString locked = folder.filePath("locked");
    ASSERT_TRUE(QDir().mkdir(locked));
    // 0500 leaves the folder readable but not writable, so using it and creating inside it each
    // fail with a reason of their own.
    ASSERT_EQ(chmod(QFile::encodeName(locked).constData(), 0500), 0);
    EXPECT_FALSE(EnsureFolder(locked, &reason));
    EXPECT_TRUE(reason.contains("нет доступа к папке")) << reason.toStdString();
    EXPECT_FALSE(EnsureFolder(locked + "/inside", &reason));
    EXPECT_TRUE(reason.contains("не удалось создать папку")) << reason.toStdString();
    // Gives the write rights back so that the temporary folder and its contents can be removed
    // afterwards.
    chmod(QFile::encodeName(locked).constData(), 0700);
}

}  // namespace
}  // namespace varnok
