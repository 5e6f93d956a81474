/*
 * Shows a unit's settings backups and restores one of them. Refresh reads the unit's current
 * settings into `now` and the copies into `copies`, and fills the copy list in the same order, so
 * a list row is an index into `copies`. Changing the current row calls ShowChosenCopy, which fills
 * the field table from that copy and `now` and enables Restore only for a restorable copy that
 * differs. A restore asks first, writes through RestoreSettings, may offer `store`, and then
 * refreshes everything from the unit.
 */
#include "backups/backups_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "backups/settings_restore.h"
#include "settings/message_box.h"

namespace varnok {

namespace {

// Column indices of the two lists; kCopyNote and kDiffers are also the last columns, used as loop
// bounds.
enum CopyColumn { kDate, kTime, kDiffering, kCopyNote };
enum FieldColumn { kField, kThen, kNow, kDiffers };

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// "2026-12-14 10:32:05" as the program shows dates: "14.12.2026", "10:32:05".
std::pair<QString, QString> DateAndTime(const std::string& time) {
    const QString text = Text(time);
    const QString date = text.left(10);
    // Character positions within "yyyy-MM-dd HH:mm:ss": the year is 0–3, the month 5–6 and the day
    // 8–9; the time starts at 11.
    return {date.mid(8, 2) + u'.' + date.mid(5, 2) + u'.' + date.left(4), text.mid(11)};
}

// For a damaged copy, the parse problem is shown. For another unit or firmware, the copy's own
// identification is shown. Only a restorable copy shows when it was made.
QString StandingNote(const BackupFile& copy, const std::string& connected) {
    if (!copy.reading.backup) {
        return QStringLiteral("повреждена: ") + Text(copy.reading.Describe());
    }
    const SettingsBackup& backup = *copy.reading.backup;
    switch (StandingOf(backup, connected)) {
        case BackupStanding::OtherUnit:
            return QStringLiteral("другого блока: ") +
                   Text(IdentificationText(backup.identification));
        case BackupStanding::OtherFirmware:
            return QStringLiteral("другой прошивки: ") +
                   Text(IdentificationText(backup.identification));
        case BackupStanding::Restorable:
            break;
    }
    return backup.reason == SettingsBackup::Reason::Connect
               ? QStringLiteral("после подключения")
               : QStringLiteral("перед сохранением в блоке");
}

// A flat, read-only list that selects one whole row at a time; both lists of the dialog are made
// this way.
QTreeWidget* MakeList(QWidget* parent, const char* name, const QStringList& columns,
                      const QString& accessibleName) {
    auto* list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setColumnCount(static_cast<int>(columns.size()));
    list->setHeaderLabels(columns);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setAllColumnsShowFocus(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setAccessibleName(accessibleName);
    return list;
}

}  // namespace

BackupsDialog::BackupsDialog(UnitSession& unitSession, std::string unit, std::uint16_t version,
                             std::function<void()> storeInUnit, QWidget* parent)
    : QDialog(parent),
      session(unitSession),
      identification(std::move(unit)),
      firmwareVersion(version),
      store(std::move(storeInUnit)) {
    setObjectName("BackupsDialog");
    setWindowTitle(QStringLiteral("Копии настроек"));
    auto* layout = new QVBoxLayout(this);

    UnitLabel = new QLabel(
        QStringLiteral("&Копии настроек блока %1:").arg(Text(IdentificationText(identification))),
        this);
    UnitLabel->setObjectName("UnitLabel");
    BackupList = MakeList(this, "BackupList",
                          {QStringLiteral("Дата"), QStringLiteral("Время"),
                           QStringLiteral("Отличий"), QStringLiteral("Копия")},
                          QStringLiteral("Копии настроек"));
    // The "&" in the label's text then moves focus to the list it names.
    UnitLabel->setBuddy(BackupList);

    auto* fieldsLabel = new QLabel(QStringLiteral("&Поля копии и блока:"), this);
    BackupFields = MakeList(this, "BackupFields",
                            {QStringLiteral("Поле"), QStringLiteral("В копии"),
                             QStringLiteral("Сейчас в блоке"), QStringLiteral("Отличается")},
                            QStringLiteral("Поля копии и блока"));
    fieldsLabel->setBuddy(BackupFields);

    auto* buttons = new QDialogButtonBox(this);
    RestoreButton =
        buttons->addButton(QStringLiteral("&Восстановить"), QDialogButtonBox::ActionRole);
    RestoreButton->setObjectName("RestoreButton");
    RestoreButton->setAccessibleDescription(
        QStringLiteral("Записать в блок поля, которые отличаются от копии"));
    CloseButton = buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    CloseButton->setObjectName("CloseButton");

    layout->addWidget(UnitLabel);
    // Stretch factors: the field table gets three parts of spare height, the copy list two.
    layout->addWidget(BackupList, 2);
    layout->addWidget(fieldsLabel);
    layout->addWidget(BackupFields, 3);
    layout->addWidget(buttons);

    connect(BackupList, &QTreeWidget::currentItemChanged, this, &BackupsDialog::ShowChosenCopy);
    connect(RestoreButton, &QPushButton::clicked, this, &BackupsDialog::RestoreButtonClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(840, 560);
    // Fills both lists at once, reading the unit's settings before the window is shown.
    Refresh();
}

void BackupsDialog::Refresh() {
    // Read from the unit before the copies are listed, so the "Отличий" column counts against
    // fresh values.
    now = ReadUnitSettings(session);
    copies = ListBackups(identification);
    // Taken before clear(). A row of -1, meaning none, becomes 0, and the row is clamped below
    // when the list got shorter. For example, row 4 with 3 copies selects row 2.
    const int chosen = std::max(0, BackupList->currentIndex().row());
    BackupList->clear();
    for (const BackupFile& copy : copies) {
        auto* item = new QTreeWidgetItem(BackupList);
        // A damaged copy has no moment to show, so its date and time cells stay empty.
        if (copy.reading.backup) {
            const auto [date, time] = DateAndTime(copy.reading.backup->time);
            item->setText(kDate, date);
            item->setText(kTime, time);
        }
        const bool restorable =
            copy.reading.backup &&
            StandingOf(*copy.reading.backup, identification) == BackupStanding::Restorable;
        // Counted only for restorable copies; the others get a dash, as they can never be written
        // back.
        item->setText(kDiffering,
                      restorable ? QString::number(DifferingWords(copy.reading.backup->values, now))
                                 : QStringLiteral("—"));
        item->setText(kCopyNote, StandingNote(copy, identification));
        item->setToolTip(kCopyNote, copy.path);
    }
    // The note column is left out of the resize, so a long note does not widen the window.
    for (int column = 0; column < kCopyNote; ++column) BackupList->resizeColumnToContents(column);
    if (BackupList->topLevelItemCount() > 0) {
        BackupList->setCurrentItem(
            BackupList->topLevelItem(std::min(chosen, BackupList->topLevelItemCount() - 1)));
    }
    // With no copies, nothing becomes current and no signal fires; this call still empties the
    // field table and disables Restore.
    ShowChosenCopy();
}

const BackupFile* BackupsDialog::RestorableCopy() const {
    const int row = BackupList->currentIndex().row();
    // The row is checked against `copies`, since the list and `copies` are only in step after
    // Refresh.
    if (row < 0 || row >= copies.size()) return nullptr;
    const BackupFile& copy = copies[row];
    if (!copy.reading.backup ||
        StandingOf(*copy.reading.backup, identification) != BackupStanding::Restorable) {
        return nullptr;
    }
    return &copy;
}

void BackupsDialog::ShowChosenCopy() {
    BackupFields->clear();
    const int row = BackupList->currentIndex().row();
    // With no copy chosen, every field is still listed: a dash for the copy and the unit's current
    // value.
    const BackupFile* copy = row >= 0 && row < copies.size() ? &copies[row] : nullptr;
    const SettingsBackup* backup =
        copy != nullptr && copy->reading.backup ? &*copy->reading.backup : nullptr;
    const auto words = SettingWords();
    for (std::size_t i = 0; i < words.size(); ++i) {
        auto* item = new QTreeWidgetItem(BackupFields);
        item->setText(kField, QString::fromUtf8(words[i].name));
        const bool known = backup != nullptr && backup->values[i].has_value();
        // Set only when `known`, so a field missing from the copy neither shows a value nor counts
        // as differing.
        const std::uint16_t then = known ? backup->values[i].value_or(0) : 0;
        item->setText(kThen, known ? Text(SettingText(words[i], then, backup->firmwareVersion))
                                   : QStringLiteral("—"));
        item->setText(kNow, now[i] ? Text(SettingText(words[i], *now[i], firmwareVersion))
                                   : QStringLiteral("не прочитано"));
        // A field differs only when both sides are known and SameSetting says they are not equal;
        // DifferingWords counts by the same rule.
        const bool differs = known && now[i] && !SameSetting(words[i], then, *now[i]);
        item->setText(kDiffers, differs ? QStringLiteral("да") : QString());
        if (differs) {
            for (int column = 0; column <= kDiffers; ++column) {
                QFont font = item->font(column);
                font.setBold(true);
                item->setFont(column, font);
            }
        }
    }
    // Every column as wide as its texts: "Отличается" is not pushed out of sight.
    for (int column = 0; column <= kDiffers; ++column) BackupFields->resizeColumnToContents(column);
    const BackupFile* restorable = RestorableCopy();
    // The button needs a restorable copy and at least one field to write; equal values leave it
    // disabled.
    RestoreButton->setEnabled(restorable != nullptr &&
                              DifferingWords(restorable->reading.backup->values, now) > 0);
}

void BackupsDialog::RestoreButtonClick() {
    const BackupFile* copy = RestorableCopy();
    // Without an open session nothing can be written, so the click does nothing.
    if (copy == nullptr || !session.IsOpen()) return;
    // Copied out of `copies`, which the closing Refresh replaces.
    const SettingsBackup backup = *copy->reading.backup;
    const int differing = DifferingWords(backup.values, now);
    const auto [date, time] = DateAndTime(backup.time);
    MessageBoxRequest question{
        QMessageBox::Question, QStringLiteral("Восстановление настроек"),
        QStringLiteral("Записать в блок поля, которые отличаются от копии от %1 %2 (%3)?")
            .arg(date, time)
            .arg(differing),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No};
    if (ShowMessageBox(this, question) != QMessageBox::Yes) return;

    // Given `now` as well as the copy's values, so that the restore can compare what the unit
    // holds with the copy.
    const RestoreOutcome outcome = RestoreSettings(session, backup.values, now, firmwareVersion);
    const QString told = Text(DescribeRestore(outcome, backup.values, firmwareVersion));
    // On failure, only the warning is shown and no store is offered.
    if (!outcome.Done()) {
        ShowMessageBox(
            this, MessageBoxRequest{QMessageBox::Warning, QStringLiteral("Восстановление настроек"),
                                    told, QMessageBox::Ok});
    } else if (!outcome.written.empty()) {
        MessageBoxRequest offer{QMessageBox::Question, QStringLiteral("Восстановление настроек"),
                                told + QStringLiteral("\n\nСохранить настройки в блоке?"),
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes};
        if (ShowMessageBox(this, offer) == QMessageBox::Yes && store) {
            store();
        }
    }
    // Runs after any outcome, so the lists show what the unit holds after the restore.
    Refresh();
}

}  // namespace varnok
