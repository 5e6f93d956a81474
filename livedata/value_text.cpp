/*
 * Turns raw values into the texts the views show. ObjectValueText picks the width and signedness
 * of the raw bits from the object's type, then writes unscaled values (scale 1) with IntegerText
 * and scaled ones through RealText, whose to_chars output keeps "." as the decimal point.
 */
#include "livedata/value_text.h"

#include <array>
#include <charconv>

namespace varnok {

std::string IntegerText(long long value) {
    return std::to_string(value);
}

std::string RealText(double value) {
    // std::to_chars ignores the locale, unlike printf's "%.15g".
    std::array<char, 64> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value,
                                      std::chars_format::general, 15);
    std::string out(text.data(), result.ptr);
    // to_chars writes a negative zero, such as -0.0 from a scaled zero, as "-0"; it is shown as
    // "0".
    return out == "-0" ? "0" : out;
}

std::string BitText(std::uint16_t bits, int bit) {
    return ((bits >> bit) & 1U) != 0 ? "1" : "0";
}

std::string ObjectValueText(const DataObject& object, std::uint32_t raw) {
    long long value = 0;
    switch (object.type) {
        case ValueType::Unsigned32:
            value = raw;
            break;
        case ValueType::Unsigned16:
        case ValueType::Flag:
        case ValueType::BitField:
            value = static_cast<std::uint16_t>(raw);
            break;
        default:
            // Any type not named above is read as a signed 16-bit value: raw 0xFFFE gives -2.
            value = static_cast<std::int16_t>(raw);
            break;
    }
    if (object.scale == 1) {
        return IntegerText(value);
    }
    return RealText(Scaled(value, object.scale));
}

}  // namespace varnok
