// The serial ports' devices as Windows describes them (SetupAPI): the name
// Device Manager shows for each ("USB Serial Port (COM5)") and, for
// adapters whose driver keeps one, the latency timer: how long the adapter
// holds received bytes back before it hands them over. Plain Win32, no Qt;
// built only for Windows.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/registry.h"

namespace varnok {

struct SerialPortDevice {
    std::wstring port;          // "COM5"
    std::wstring friendlyName;  // as Device Manager shows it; empty when the device has none
    std::optional<std::uint32_t> latencyTimer;  // milliseconds; only where the driver keeps one
};

// Every present device with the COM port interface that names its port.
std::vector<SerialPortDevice> SerialPortDevices();

// What a device's parameter key says about it: its port ("PortName", text)
// and the latency timer of an FTDI adapter's driver ("LatencyTimer", a
// 32-bit number); the key is
// HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Enum\<device>\Device Parameters,
// which any user may read. Nothing when the key cannot be read or names no
// port.
std::optional<SerialPortDevice> PortDeviceFromKey(RegistryRoot root, const std::wstring& keyPath,
                                                  std::wstring friendlyName);

}  // namespace varnok
