// Windows: the port's device as SetupAPI lists it (shell/serial_devices.h,
// the plain Win32 reader the port box uses too): the name Device Manager
// shows and, for FTDI's driver, the latency timer it keeps in the device's
// parameter key.
#include <windows.h>

#include <cwchar>

#include "adapter/adapter_device.h"
#include "shell/serial_devices.h"

namespace varnok {

namespace {

std::string Utf8(const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                            size, nullptr, nullptr);
    }
    return out;
}

std::wstring Wide(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) {
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                            size);
    }
    return out;
}

}  // namespace

AdapterDevice ReadAdapterDevice(const std::string& portName, const std::string& /*sysfsRoot*/) {
    AdapterDevice device;
    std::wstring port = Wide(portName);
    if (port.rfind(L"\\\\.\\", 0) == 0) {
        port.erase(0, 4);
    }
    for (const SerialPortDevice& each : SerialPortDevices()) {
        if (_wcsicmp(each.port.c_str(), port.c_str()) != 0) {
            continue;
        }
        device.known = true;
        device.name = Utf8(each.friendlyName);
        if (each.latencyTimer) {
            device.latencyMs = static_cast<int>(*each.latencyTimer);
        }
        break;
    }
    return device;
}

std::string LatencyHowTo(const AdapterDevice& /*device*/) {
    return "Поставьте 2 мс: Диспетчер устройств, свойства порта, «Дополнительно», "
           "Latency Timer (msec).";
}

}  // namespace varnok
