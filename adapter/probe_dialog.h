// A dialog that probes ports on a thread of its own, so that it keeps
// answering while a port is tried (up to about a second a port): the base
// of the adapter tools' dialogs. The thread starts when the dialog is first
// shown, with a PortProbe on a link and serial channel of its own; results
// come back to the main thread through the dialog's event queue (Post).
//
// Main thread only, but for Probing, which runs on the dialog's thread. A
// derived dialog's destructor calls StopProbing first: the thread must be
// done before the derived parts it uses are gone.
#pragma once

#include <QDialog>
#include <atomic>
#include <thread>
#include <utility>

#include "adapter/port_probe.h"

namespace varnok {

class ProbeDialog : public QDialog {
    Q_OBJECT

public:
    // `clock` must outlive the dialog.
    ProbeDialog(Clock& clock, QWidget* parent);
    ~ProbeDialog() override;

protected:
    // The dialog's work, on its thread; `cancelled` is set by Cancel and
    // StopProbing.
    virtual void Probing(PortProbe& probe, const std::atomic<bool>& cancelled) = 0;

    void showEvent(QShowEvent* event) override;
    void Cancel() { cancelFlag.store(true); }
    bool Cancelled() const { return cancelFlag.load(); }
    // Cancels and waits for the thread to end (within a port's second).
    void StopProbing();

    // Runs `action` on the main thread, unless the dialog is gone by then.
    template <typename Action>
    void Post(Action&& action) {
        QMetaObject::invokeMethod(this, std::forward<Action>(action), Qt::QueuedConnection);
    }

private:
    Clock& clock;
    bool started = false;
    std::atomic<bool> cancelFlag{false};
    std::thread thread;
};

}  // namespace varnok
