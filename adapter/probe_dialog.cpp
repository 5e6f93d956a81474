/*
 * Starts one probe thread per dialog, on the first show. The thread owns its Link, native serial
 * channel and PortProbe on its own stack and runs the derived Probing. StopProbing raises the
 * cancel flag and joins the thread.
 */
#include "adapter/probe_dialog.h"

#include <memory>

#include "link/native_serial_channel.h"

namespace varnok {

ProbeDialog::ProbeDialog(Clock& c, QWidget* parent) : QDialog(parent), clock(c) {}

ProbeDialog::~ProbeDialog() {
    StopProbing();
}

void ProbeDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Showing the dialog again after a hide does not start a second thread.
    if (started) {
        return;
    }
    started = true;
    thread = std::thread([this] {
        Link link;
        const std::unique_ptr<SerialChannel> channel = NativeSerialChannel(link);
        PortProbe probe(link, *channel, clock);
        Probing(probe, cancelFlag);
    });
}

void ProbeDialog::StopProbing() {
    Cancel();
    if (thread.joinable()) {
        thread.join();
    }
}

}  // namespace varnok
