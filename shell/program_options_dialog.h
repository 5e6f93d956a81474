// "Параметры...": the program's own settings (userfiles/program_settings.h),
// not the design's options record: the folder where recordings,
// reports and pictures go, and whether a lost link is taken up again.
//
// Main thread only.
#pragma once

#include <QDialog>

class QCheckBox;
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
    // "Переподключаться при потере связи": after the watchdog has ended a
    // session, connect again every 2 s (off by default).
    QCheckBox* ReconnectBox;
    QPushButton* BrowseButton;
    QDialogButtonBox* Buttons;

protected:
    void accept() override;

private:
    void Browse();
};

// Whether a session the watchdog ended is connected again; false unless
// the user has switched it on.
bool ReconnectOnLoss();

}  // namespace varnok
