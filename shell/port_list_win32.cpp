#include "shell/port_list.h"
#include "shell/registry.h"

namespace varnok {

// The COM ports Windows lists under HARDWARE\DEVICEMAP\SERIALCOMM.
QStringList SystemPortNames() {
    QStringList names;
    for (const std::wstring& name : SerialCommPortNames()) {
        names << QString::fromStdWString(name);
    }
    return names;
}

}  // namespace varnok
