// A caller's buffer with guard bytes on both sides, for the fuzz targets
// that hand buffers to a link object: a write past either end shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace varnok::test {

class Guarded {
public:
    explicit Guarded(std::size_t length) : bytes(length + 2 * kSlack, kGuard), size(length) {}
    std::uint8_t* Data() { return bytes.data() + kSlack; }
    bool Intact() const {
        for (std::size_t i = 0; i < kSlack; ++i) {
            if (bytes[i] != kGuard || bytes[kSlack + size + i] != kGuard) return false;
        }
        return true;
    }

private:
    static constexpr std::uint8_t kGuard = 0xA5;
    static constexpr std::size_t kSlack = 16;
    std::vector<std::uint8_t> bytes;
    std::size_t size;
};

}  // namespace varnok::test
