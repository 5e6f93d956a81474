// "Параметры...": the program's own settings (userfiles/program_settings.h),
// not the design's options record. For now the folder where recordings,
// reports and pictures go; features add their options below it.
//
// Main thread only.
#pragma once

#include <QDialog>

class QDialogButtonBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace varnok {

class ProgramOptionsDialog : public QDialog {
    Q_OBJECT

public:
    explicit ProgramOptionsDialog(QWidget* parent = nullptr);

    // Shows the stored values; called before each showing.
    void Load();
    // Stores what the dialog shows. False, with a message already shown,
    // when the folder cannot be used or the settings cannot be written: the
    // dialog then stays open.
    bool Store();

    QLineEdit* FolderEdit;
    QPushButton* BrowseButton;
    QDialogButtonBox* Buttons;

protected:
    void accept() override;

private:
    void Browse();
};

}  // namespace varnok
