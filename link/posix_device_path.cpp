/*
 * Turns a port name into a device path: a name starting with '/' is kept as it is, COMn becomes
 * /dev/ttyS(n-1), and any other name goes under /dev/.
 */
#include <charconv>

#include "link/device_path.h"

namespace varnok {

std::string DevicePathForPort(std::string_view name) {
    if (!name.empty() && name.front() == '/') {
        return std::string(name);
    }
    if (name.size() > 3 && name.substr(0, 3) == "COM") {
        const std::string_view digits = name.substr(3);
        unsigned number = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), number);
        // COM3 gives /dev/ttyS2; COM0, COM03 and COM3x fail these checks and fall through to
        // /dev/COM0 and so on.
        if (error == std::errc{} && end == digits.data() + digits.size() && number >= 1 &&
            digits.front() != '0') {
            return "/dev/ttyS" + std::to_string(number - 1);
        }
    }
    return "/dev/" + std::string(name);
}

}  // namespace varnok
