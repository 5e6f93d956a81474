// "Копии настроек": the connected unit's settings backups, newest first, with
// their date, time and how many fields differ from the unit now; a chosen
// copy's fields then and now; and its restore (settings_restore.h), followed
// by the offer to store the settings in the unit. A copy that is damaged, of
// another unit or made under other firmware is shown as such and cannot be
// restored.
//
// The unit's settings are read afresh, waiting for each, when the dialog
// opens and after a restore: "now" is what the unit holds, not what the
// window last showed.
//
// Main thread only. The session must outlive the dialog; `store` runs the
// program's "Сохранить в блоке" with its engine-stop question.
#pragma once

#include <QDialog>
#include <QList>
#include <functional>
#include <string>

#include "backups/backup_files.h"
#include "livedata/unit_session.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace varnok {

class BackupsDialog : public QDialog {
    Q_OBJECT

public:
    BackupsDialog(UnitSession& session, std::string identification, std::uint16_t firmwareVersion,
                  std::function<void()> store, QWidget* parent = nullptr);

    // Reads the unit's settings and lists its copies again.
    void Refresh();
    // Restores the chosen copy: asks first, then writes, then offers the store.
    void RestoreButtonClick();

    // The controls, by their objectNames.
    QTreeWidget* BackupList;
    QTreeWidget* BackupFields;
    QPushButton* RestoreButton;
    QPushButton* CloseButton;
    QLabel* UnitLabel;

private:
    void ShowChosenCopy();
    // The chosen copy when it can be restored; null otherwise.
    const BackupFile* RestorableCopy() const;

    UnitSession& session;
    std::string identification;
    std::uint16_t firmwareVersion;
    std::function<void()> store;
    QList<BackupFile> copies;
    SettingValues now;
};

}  // namespace varnok
