// The settings backups in the 1.4 window: a copy of the unit's settings is
// kept when the Settings view has read them after a connect and right
// before each store in the unit (backups/backup_files.h), and "Сервис" →
// "Копии настроек..." lists and restores them (backups/backups_dialog.h).
#include <QCoreApplication>

#include "backups/backup_files.h"
#include "backups/backups_dialog.h"
#include "livedata/poll_schedule.h"
#include "settings/message_box.h"
#include "shell/main_form.h"
#include "shell/object_read_event.h"

namespace varnok {

void TForm1::BuildBackups() {
    BackupsItem = AddServiceItem(QStringLiteral("Копии &настроек..."), "BackupsItem");
    BackupsItem->setEnabled(false);
    connect(BackupsItem, &QAction::triggered, this, &TForm1::BackupsItemClick);

    SettingsView::Hooks hooks;
    hooks.settingsRead = [this](const SettingValues& unitValues) {
        QString reason;
        if (!KeepSettings(unitValues, false, &reason)) {
            SetStatusText(StatusText(), QStringLiteral("копия настроек не сохранена: ") + reason);
        }
    };
    hooks.aboutToStore = [this] {
        // A unit that gave no identification has no copies; the status bar
        // said so when the settings were read.
        if (session.Identification().empty()) {
            return true;
        }
        // The answers to every read queued before the save are in their
        // buffers, but the save has held the main thread since: their
        // notifications are handed on now, so that the view knows which
        // words the unit gave (they would be, right after the save).
        QCoreApplication::sendPostedEvents(this, kObjectReadEvent);
        QString reason;
        if (KeepSettings(settingsView->UnitValues(), true, &reason)) {
            return true;
        }
        // The store cannot be undone: without a copy it goes on only when
        // the user says so.
        const MessageBoxRequest question{
            QMessageBox::Warning, QStringLiteral("Сохранение в блоке"),
            QStringLiteral("Копия настроек перед сохранением не записана: %1.\n\n"
                           "Сохранить настройки в блоке без копии?")
                .arg(reason),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No};
        return ShowMessageBox(this, question) == QMessageBox::Yes;
    };
    settingsView->SetHooks(std::move(hooks));
}

bool TForm1::KeepSettings(const SettingValues& unitValues, bool beforeStore, QString* reason) {
    if (session.Identification().empty()) {
        *reason = QStringLiteral("блок не сообщил идентификацию");
        return false;
    }
    if (std::none_of(unitValues.begin(), unitValues.end(),
                     [](const auto& value) { return value.has_value(); })) {
        *reason = QStringLiteral("блок не ответил ни на одно чтение настроек");
        return false;
    }
    SettingsBackup backup;
    backup.identification = session.Identification();
    backup.firmwareVersion = firmwareVersion;
    backup.reason = beforeStore ? SettingsBackup::Reason::Store : SettingsBackup::Reason::Connect;
    backup.values = unitValues;
    return WriteBackup(backup, QDateTime::currentDateTime(), nullptr, reason);
}

void TForm1::NoteConnectReads(std::uint16_t object, std::uint16_t offset) {
    if (!connectReadsPending) {
        return;
    }
    const auto is = [&](const DataObject& read) {
        return read.object == object && read.offset == offset;
    };
    // The engine running word is read, waiting, before the connect's reads
    // are queued: its answer tells nothing of them.
    if (is(objects::kEngineRunning)) {
        return;
    }
    for (const DataObject* read : ConnectReads()) {
        if (is(*read)) {
            return;
        }
    }
    // The queue keeps its order: every read the connect queued has been
    // answered or given up before a later one is answered.
    connectReadsPending = false;
    settingsView->ConnectReadsDone();
}

void TForm1::BackupsItemClick() {
    if (!session.IsOpen()) {
        return;
    }
    if (session.Identification().empty()) {
        ShowMessageBox(this,
                       MessageBoxRequest{QMessageBox::Information, QStringLiteral("Копии настроек"),
                                         QStringLiteral("Блок не сообщил идентификацию: копии его "
                                                        "настроек не ведутся."),
                                         QMessageBox::Ok});
        return;
    }
    BackupsDialog dialog(
        session, session.Identification(), firmwareVersion,
        [this] { settingsView->Button4Click(); }, this);
    dialog.exec();
}

}  // namespace varnok
