// Device path of a serial port from the name the user typed or picked.
// Defined once per system: posix_device_path.cpp, win32_device_path.cpp.
#pragma once

#include <string>
#include <string_view>

namespace varnok {

// POSIX systems: a name starting with "/" is used as it is; "COMn" (n from
// 1) is "/dev/ttyS(n-1)", so "COM1" is /dev/ttyS0; any other name is "/dev/"
// followed by the name ("ttyUSB0", "pts/3").
// Windows: "\\.\" followed by the name ("\\.\COM1", "\\.\COM12").
std::string DevicePathForPort(std::string_view portName);

}  // namespace varnok
