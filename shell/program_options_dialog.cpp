/*
 * A modal settings dialog: the constructor builds the folder row, the reconnect box and OK/Cancel,
 * then fills them from the stored settings. OK goes through the overridden accept, which closes
 * the dialog only when Store has validated the folder and written both settings. Browse only edits
 * the text field; nothing is stored until OK.
 */
#include "shell/program_options_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "settings/message_box.h"
#include "userfiles/program_settings.h"
#include "userfiles/user_folders.h"

namespace varnok {

namespace {

// The settings key the reconnect switch is read and written under; ProgramSetting falls back to
// false when nothing is stored under it.
const QString kReconnectKey = QStringLiteral("Reconnect");

}  // namespace

bool ReconnectOnLoss() {
    return ProgramSetting(kReconnectKey, false).toBool();
}

ProgramOptionsDialog::ProgramOptionsDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("ProgramOptions");
    setWindowTitle("Параметры");

    auto* folderLabel = new QLabel("&Папка для записей, отчётов и снимков:", this);
    FolderEdit = new QLineEdit(this);
    FolderEdit->setObjectName("FolderEdit");
    FolderEdit->setAccessibleName("Папка для записей, отчётов и снимков");
    FolderEdit->setMinimumWidth(360);
    // The buddy lets the label's Alt mnemonic move focus into the edit.
    folderLabel->setBuddy(FolderEdit);
    BrowseButton = new QPushButton("&Обзор...", this);
    BrowseButton->setObjectName("BrowseButton");
    BrowseButton->setAccessibleName("Выбрать папку");
    connect(BrowseButton, &QPushButton::clicked, this, &ProgramOptionsDialog::Browse);

    ReconnectBox = new QCheckBox("Переподключаться при потере &связи", this);
    ReconnectBox->setObjectName("ReconnectBox");
    ReconnectBox->setAccessibleName("Переподключаться при потере связи");

    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(Buttons, &QDialogButtonBox::accepted, this, &ProgramOptionsDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &ProgramOptionsDialog::reject);

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(FolderEdit, 1);
    folderRow->addWidget(BrowseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(folderLabel);
    layout->addLayout(folderRow);
    layout->addSpacing(8);
    layout->addWidget(ReconnectBox);
    layout->addStretch(1);
    layout->addWidget(Buttons);
    // Loading here means the dialog shows stored values even on its first showing.
    Load();
}

void ProgramOptionsDialog::Load() {
    // The folder is shown with native separators; Store and Browse convert them back before use.
    FolderEdit->setText(QDir::toNativeSeparators(DocumentsFolder()));
    ReconnectBox->setChecked(ReconnectOnLoss());
}

bool ProgramOptionsDialog::Store() {
    const QString typed = FolderEdit->text().trimmed();
    // A field left blank means the default folder, so clearing it resets the choice.
    const QString folder =
        typed.isEmpty() ? DefaultDocumentsFolder() : QDir::fromNativeSeparators(typed);
    QString reason;
    // The folder is checked before anything is written, so a folder that cannot be used leaves
    // both settings unchanged.
    if (!EnsureFolder(folder, &reason)) {
        ShowMessageBox(this, {QMessageBox::Warning, "Параметры",
                              "Эта папка не подходит: " + reason + ".", QMessageBox::Ok});
        return false;
    }
    // The || stops at the first failure: if the folder cannot be stored, the reconnect switch is
    // not written either.
    if (!SetDocumentsFolder(folder) ||
        !SetProgramSetting(kReconnectKey, ReconnectBox->isChecked())) {
        ShowMessageBox(this, {QMessageBox::Warning, "Параметры",
                              "Не удалось сохранить параметры программы.", QMessageBox::Ok});
        return false;
    }
    return true;
}

// QDialog::accept runs only after a successful Store; otherwise the dialog stays open with its
// message shown.
void ProgramOptionsDialog::accept() {
    if (Store()) {
        QDialog::accept();
    }
}

void ProgramOptionsDialog::Browse() {
    const QString chosen =
        QFileDialog::getExistingDirectory(this, "Папка для записей, отчётов и снимков",
                                          QDir::fromNativeSeparators(FolderEdit->text()));
    // An empty result means the user cancelled, and the typed text is kept.
    if (!chosen.isEmpty()) {
        FolderEdit->setText(QDir::toNativeSeparators(chosen));
    }
}

}  // namespace varnok
