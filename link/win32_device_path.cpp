#include "link/device_path.h"

namespace varnok {

// Every name goes after "\\.\", the prefix that reaches a device by its
// name: "COM12" is "\\.\COM12". Without it, COM ports from 10 on could not
// be opened at all.
std::string DevicePathForPort(std::string_view name) {
    return "\\\\.\\" + std::string(name);
}

}  // namespace varnok
