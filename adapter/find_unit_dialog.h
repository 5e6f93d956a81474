// The small window of "Найти блок": the port being tried and a bar of the
// ports done, and "Отмена". The ports are tried one after another on a
// thread of the dialog's own (UnitFinder); the window closes by itself when
// a unit has answered or every port has been tried, and after "Отмена" (or
// Esc) once the port being tried has been let go, within a second.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "adapter/probe_dialog.h"
#include "adapter/unit_finder.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace varnok {

class FindUnitDialog : public ProbeDialog {
    Q_OBJECT

public:
    // `ports` as the port box lists them; `clock` must outlive the dialog.
    // The search starts when the dialog is first shown.
    FindUnitDialog(std::vector<std::string> ports, Clock& clock, QWidget* parent = nullptr);
    ~FindUnitDialog() override;

    // What the search found; complete once the dialog has closed.
    const FindResult& Result() const { return result; }

    void reject() override;

protected:
    void Probing(PortProbe& probe, const std::atomic<bool>& cancelled) override;

private:
    void ShowPort(std::size_t index, std::size_t count, const QString& port);
    void Finished(const FindResult& found);

    std::vector<std::string> ports;
    FindResult result;
    bool running = true;

    QLabel* portLabel;
    QProgressBar* progressBar;
    QPushButton* cancelButton;
};

}  // namespace varnok
