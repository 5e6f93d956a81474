// Bytes written as hex text, as the tests write frames: "83 F0 10 C1".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace varnok::test {

std::vector<std::uint8_t> Bytes(const std::string& hex);
std::string Hex(const std::vector<std::uint8_t>& bytes);

}  // namespace varnok::test
