// The window of "Проверка адаптера...": the port's device as the system
// describes it (read before the port is opened: the program's own open
// asks the driver for a low latency timer), then the port probed once on
// a thread of the dialog's own, and the result as text that "Копировать"
// puts on the clipboard for a support request.
//
// Main thread only.
#pragma once

#include <optional>
#include <string>

#include "adapter/adapter_device.h"
#include "adapter/probe_dialog.h"

class QPlainTextEdit;
class QPushButton;

namespace varnok {

class AdapterCheckDialog : public ProbeDialog {
    Q_OBJECT

public:
    // `portName` as the port box holds it; `clock` must outlive the dialog.
    // The probe starts when the dialog is first shown.
    AdapterCheckDialog(std::string portName, AdapterDevice device, Clock& clock,
                       QWidget* parent = nullptr);
    ~AdapterCheckDialog() override;

    // The result as shown; complete once Done() is true.
    QString ResultText() const;
    bool Done() const { return done; }
    // Whether the adapter echoes, when the check could tell.
    std::optional<bool> Echoes() const { return echoes; }

    // Puts the result on the clipboard.
    void CopyButtonClick();

protected:
    void Probing(PortProbe& probe, const std::atomic<bool>& cancelled) override;

private:
    void Finished(const ProbeResult& probe);

    std::string portName;
    AdapterDevice device;
    bool done = false;
    std::optional<bool> echoes;

    QPlainTextEdit* resultText;
    QPushButton* copyButton;
    QPushButton* closeButton;
};

}  // namespace varnok
