/*
 * Converts between byte vectors and spaced hex text: Bytes reads each whitespace-separated word in
 * base 16, and Hex prints uppercase pairs.
 */
#include "tests/support/hex_bytes.h"

#include <cstdio>
#include <sstream>

namespace varnok::test {

std::vector<std::uint8_t> Bytes(const std::string& hex) {
    std::vector<std::uint8_t> out;
    std::istringstream in(hex);
    std::string word;
    while (in >> word) {
        // A word above FF keeps only its low eight bits, and a word that is not hex makes stoul
        // throw.
        out.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
    }
    return out;
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    char buffer[8];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buffer, sizeof buffer, i == 0 ? "%02X" : " %02X", bytes[i]);
        out += buffer;
    }
    return out;
}

}  // namespace varnok::test
