// Linux: the tty's device in sysfs. /sys/class/tty/<name>/device leads to
// the serial port's own device: for a USB-serial adapter the ttyUSB node
// (its driver ftdi_sio, ch341-uart...; FTDI's keeps latency_timer there),
// for a CDC modem the USB interface (cdc_acm). The USB device with its ids,
// strings and serial number is the nearest directory above with idVendor.
#include <charconv>
#include <filesystem>
#include <fstream>

#include "adapter/adapter_device.h"
#include "link/device_path.h"

namespace varnok {

namespace fs = std::filesystem;

namespace {

// The first line of a sysfs attribute, without its line end; empty when
// it cannot be read. The USB strings are the device's own: control
// characters become spaces, and a line is cut at 128 bytes (a USB string
// holds at most 126 characters), so that the text stays one line each.
std::string Attribute(const fs::path& file) {
    constexpr std::size_t kLongest = 128;
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line)) {
        return {};
    }
    if (line.size() > kLongest) {
        line.resize(kLongest);
    }
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F') {
            c = ' ';
        }
    }
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    return line;
}

// The tty's name: "ttyUSB0" from "ttyUSB0", "/dev/ttyUSB0" or a link to it
// such as /dev/serial/by-id/...; empty for a name that is no single entry
// of /dev (it would lead elsewhere in the tree).
std::string TtyName(const std::string& portName) {
    std::error_code error;
    fs::path device = DevicePathForPort(portName);
    const fs::path resolved = fs::canonical(device, error);
    if (!error) {
        device = resolved;
    }
    if (device.parent_path() != "/dev") {
        return {};
    }
    const std::string name = device.filename().string();
    if (name.empty() || name == "." || name == "..") {
        return {};
    }
    return name;
}

}  // namespace

AdapterDevice ReadAdapterDevice(const std::string& portName, const std::string& sysfsRoot) {
    AdapterDevice device;
    const std::string tty = TtyName(portName);
    if (tty.empty()) {
        return device;
    }
    std::error_code error;
    const fs::path root = fs::canonical(sysfsRoot, error);
    if (error) {
        return device;
    }
    const fs::path node = fs::canonical(root / "class" / "tty" / tty / "device", error);
    if (error) {
        // A pseudo-terminal or a virtual console: no device behind it.
        return device;
    }
    device.known = true;
    const fs::path driver = fs::canonical(node / "driver", error);
    if (!error) {
        device.driver = driver.filename().string();
    }

    // Up to the USB device, never out of the tree.
    for (fs::path at = node; at != root && at.has_relative_path(); at = at.parent_path()) {
        if (fs::exists(at / "idVendor", error)) {
            device.vendorId = Attribute(at / "idVendor");
            device.productId = Attribute(at / "idProduct");
            device.manufacturer = Attribute(at / "manufacturer");
            device.product = Attribute(at / "product");
            device.serial = Attribute(at / "serial");
            break;
        }
    }

    for (const fs::path& file : {node / "latency_timer",
                                 root / "bus" / "usb-serial" / "devices" / tty / "latency_timer"}) {
        const std::string text = Attribute(file);
        int ms = 0;
        const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), ms);
        if (!text.empty() && failure == std::errc{} && end == text.data() + text.size()) {
            device.latencyMs = ms;
            // The path the user types: the usual one, not the fake root's.
            device.latencyPath = "/sys/bus/usb-serial/devices/" + tty + "/latency_timer";
            break;
        }
    }
    return device;
}

std::string LatencyHowTo(const AdapterDevice& device) {
    return "Программа просит драйвер о 1 мс при подключении; вручную:\necho 1 | sudo tee " +
           device.latencyPath;
}

}  // namespace varnok
