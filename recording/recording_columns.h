// The columns of a recording: every value the program receives from the
// unit while it records, in a fixed order, each with the caption the lists
// show (or, for a value no list shows, a caption in the same style) and its
// unit. The bit fields of the switches and outputs have a column for the
// whole word, which playback uses, and one per bit, captioned as the lists'
// rows, for the reader of the spreadsheet.
//
// Plain C++.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "livedata/data_objects.h"

namespace varnok {

struct RecordingColumn {
    const DataObject* source;
    // -1: the whole value; 0 to 15: one bit of the bit field.
    int bit;
    std::string_view caption;
};

// Every column, in the order of the file.
std::span<const RecordingColumn> RecordingColumns();
// The whole-value column of an object and offset; -1 for a value that is
// not recorded (the fault block, the store status).
int RecordingColumnOf(std::uint16_t object, std::uint16_t offset);
// The column of a caption; -1 for one this program does not know.
int RecordingColumnNamed(std::string_view caption);

// A value as the file holds it: the text the lists show, with "," as the
// decimal mark; "1" or "0" for a bit.
std::string RecordingValueText(const RecordingColumn& column, std::uint32_t raw);
// And back: the raw value, 16 or 32 bits as the object holds it. Takes "."
// as well as ","; nothing for a text that is not a number, or one the
// object cannot hold. For a bit column, 0 or 1.
std::optional<std::uint32_t> RecordingRawValue(const RecordingColumn& column,
                                               std::string_view text);

}  // namespace varnok
