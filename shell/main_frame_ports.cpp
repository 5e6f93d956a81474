// The port box's devices: their names in the list and the latency hint.
#include "shell/main_frame.h"

namespace varnok {

void MainFrame::SetPortDeviceSource(std::function<QList<PortDevice>()> source) {
    deviceSource = std::move(source);
    ReadPortDevices();
}

void MainFrame::ReadPortDevices() {
    portDevices = deviceSource();
    UpdateLatencyHint();
}

void MainFrame::UpdateLatencyHint() {
    const QString hint = LatencyHint(ComboBox1->currentText(), portDevices);
    latencyHint->setText(hint);
    latencyHint->setToolTip(hint);
    latencyHint->setVisible(!hint.isEmpty());
}

}  // namespace varnok
