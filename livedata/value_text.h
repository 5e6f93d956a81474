// How live and settings values are written out. Every real uses "." as its
// decimal point whatever the user's locale.
#pragma once

#include <cstdint>
#include <string>

#include "livedata/data_objects.h"

namespace varnok {

// Plain decimal, a leading "-" when negative, no grouping.
std::string IntegerText(long long value);
// General format with at most 15 significant digits: the shortest text for
// the value rounded to 15 digits, no trailing zeros or point (12.34, 12,
// -0.05, 0, 1.5, 0.007).
std::string RealText(double value);
// A bit of a bit field: "1" or "0".
std::string BitText(std::uint16_t bits, int bit);
// A data object's value given as its raw bits (the low 16 of them for the
// 16-bit types): integers plain, scaled values as reals with ".", the
// 32-bit totals unsigned.
std::string ObjectValueText(const DataObject& object, std::uint32_t raw);

}  // namespace varnok
