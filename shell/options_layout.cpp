/*
 * Reads and writes the 16-byte options record as raw bytes. A stored value is copied in from the
 * front, and the port name is taken from or written to bytes 0-7. The window position is written
 * to bytes 8-15 in little-endian order. StorePortName shortens a too-long "/dev/" path to its bare
 * name only when DevicePathForPort maps that name back to the same path, so the short name still
 * opens the same device.
 */
#include "shell/options_layout.h"

#include <algorithm>

#include "link/device_path.h"

namespace varnok {

namespace {

constexpr std::string_view kDevFolder = "/dev/";

bool Fits(std::string_view name) {
    // Strict less-than keeps a byte free for the terminating zero: a 7-byte name such as "ttyUSB0"
    // fits, and an 8-byte name does not.
    return name.size() < kPortNameBytes;
}

}  // namespace

bool LoadStoredValue(OptionsRecord& record, std::span<const std::uint8_t> stored) {
    if (stored.size() > record.size()) {
        return false;
    }
    std::copy(stored.begin(), stored.end(), record.begin());
    return true;
}

std::string StoredPortName(const OptionsRecord& record) {
    // The search stops at byte 8, so a record with no zero in bytes 0-7 yields all eight bytes and
    // never reads the position bytes.
    const auto end = std::find(record.begin(), record.begin() + kPortNameBytes, 0);
    return std::string(record.begin(), end);
}

bool StorePortName(OptionsRecord& record, std::string_view name) {
    if (!Fits(name) && name.starts_with(kDevFolder)) {
        const std::string_view shortName = name.substr(kDevFolder.size());
        // The round trip guards against a short name that the platform would turn into a different
        // path than the one given.
        if (Fits(shortName) && DevicePathForPort(shortName) == name) {
            name = shortName;
        }
    }
    if (!Fits(name)) {
        return false;
    }
    std::copy(name.begin(), name.end(), record.begin());
    // Here name.size() is at most 7, so the zero byte lands no later than byte 7.
    record[name.size()] = 0;
    return true;
}

void StoreWindowPosition(OptionsRecord& record, std::int32_t left, std::int32_t top) {
    auto put = [&record](std::size_t at, std::int32_t value) {
        // Shifting the unsigned copy keeps the shifts well defined for negative edges: -1 is
        // written as four 0xFF bytes, and 258 as 02 01 00 00.
        const auto bits = static_cast<std::uint32_t>(value);
        for (std::size_t i = 0; i < 4; ++i) {
            record[at + i] = static_cast<std::uint8_t>(bits >> (8 * i));
        }
    };
    put(8, left);
    put(12, top);
}

}  // namespace varnok
