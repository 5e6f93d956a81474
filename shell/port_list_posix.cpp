/*
 * On this system, port names come from QSerialPortInfo and no device descriptions are given, so
 * the list shows bare names and LatencyHint always returns empty.
 */
#include <QSerialPortInfo>

#include "shell/port_list.h"

namespace varnok {

QStringList SystemPortNames() {
    QStringList names;
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) {
        names << port.portName();
    }
    return names;
}

QList<PortDevice> SystemPortDevices() {
    return {};
}

}  // namespace varnok
