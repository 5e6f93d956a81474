/*
 * Builds the port list from the registry's COM port names and the device list from
 * SerialPortDevices, converting each wide string to QString.
 */
#include "shell/port_list.h"
#include "shell/registry.h"
#include "shell/serial_devices.h"

namespace varnok {

// The COM ports Windows lists under HARDWARE\DEVICEMAP\SERIALCOMM.
QStringList SystemPortNames() {
    QStringList names;
    for (const std::wstring& name : SerialCommPortNames()) {
        names << QString::fromStdWString(name);
    }
    return names;
}

QList<PortDevice> SystemPortDevices() {
    QList<PortDevice> devices;
    for (const SerialPortDevice& device : SerialPortDevices()) {
        PortDevice port{QString::fromStdWString(device.port),
                        QString::fromStdWString(device.friendlyName), std::nullopt};
        // A device whose driver keeps no latency setting leaves latencyMs empty, and LatencyHint
        // then passes over it.
        if (device.latencyTimer) {
            port.latencyMs = static_cast<int>(*device.latencyTimer);
        }
        devices << port;
    }
    return devices;
}

}  // namespace varnok
