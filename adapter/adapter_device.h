// What the system says about the device behind a serial port: its driver,
// its USB identity and its latency timer. One file per system:
// adapter_device_posix.cpp (Linux, from sysfs) and adapter_device_win32.cpp
// (Windows, from SetupAPI and the device's parameter key).
//
// Nothing here opens the port. Plain C++, no Qt; any thread.
#pragma once

#include <optional>
#include <string>

namespace varnok {

// Texts are UTF-8; a fact the system does not give stays empty.
struct AdapterDevice {
    // The system knows a device behind the port.
    bool known = false;
    // Windows: the name Device Manager shows ("USB Serial Port (COM5)").
    std::string name;
    // Linux: the kernel driver ("ftdi_sio", "ch341-uart", "cdc_acm").
    std::string driver;
    // A USB adapter's ids (four hexadecimal digits), maker, product and
    // serial number, as the device reports them.
    std::string vendorId;
    std::string productId;
    std::string manufacturer;
    std::string product;
    std::string serial;
    // How long the adapter holds received bytes back, in milliseconds,
    // where its driver exposes it; and where it is kept (Linux: the sysfs
    // file), for the hint.
    std::optional<int> latencyMs;
    std::string latencyPath;
};

// The device behind `portName` (as the port box holds it: "ttyUSB0",
// "/dev/ttyUSB0", "COM3"). Linux: read from the sysfs tree at `sysfsRoot`
// ("/sys" in the program; a test points it at a tree of its own). Windows:
// `sysfsRoot` is not used.
AdapterDevice ReadAdapterDevice(const std::string& portName, const std::string& sysfsRoot = "/sys");

// Why and how to set the latency timer lower; empty when the device has no
// timer above kLatencyAdviceAboveMs (adapter_device.cpp).
std::string LatencyAdvice(const AdapterDevice& device);
// How the timer is set on this system, for the device's port.
std::string LatencyHowTo(const AdapterDevice& device);

// Above this the adapter hands most answers over a polling tick late.
inline constexpr int kLatencyAdviceAboveMs = 2;

}  // namespace varnok
