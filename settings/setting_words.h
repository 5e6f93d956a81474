// The unit's settings that the Settings view writes, one 16-bit word each,
// in the order of the view: the seven text fields and the six check boxes.
// What a word's value looks like in the view, what the user's own edit
// would write to bring the unit to a value, and whether two values look
// the same there. Plain C++: no controls, no link.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "livedata/data_objects.h"
#include "settings/field_input.h"

namespace varnok {

struct SettingWord {
    enum class Kind {
        Text,        // a text field with its rule (FieldRuleOf)
        Box,         // a check box: checked when the value is not 0
        BoxOnlyOne,  // a check box checked only when the value is exactly 1
    };
    const DataObject* object;
    Kind kind;
    TextField field;   // the text field, for Kind::Text
    const char* name;  // the field as the user knows it, in the view's words
};

inline constexpr std::size_t kSettingWordCount = 13;
// A value for each word, in SettingWords() order; nothing where none is known.
using SettingValues = std::array<std::optional<std::uint16_t>, kSettingWordCount>;

std::span<const SettingWord, kSettingWordCount> SettingWords();
// The word's place in SettingWords(), or nothing for another object.
std::optional<std::size_t> SettingWordIndex(std::uint16_t object, std::uint16_t offset);

// The value as the view shows it: the field's text, or "вкл."/"выкл." for a box.
std::string SettingText(const SettingWord& word, std::uint16_t value,
                        std::uint16_t firmwareVersion);

// Whether the view shows the two values alike: the same word for a text
// field, the same state for a box.
bool SameSetting(const SettingWord& word, std::uint16_t a, std::uint16_t b);

// The word the user's own edit writes to bring the unit to `value`: a text
// field's text as the view shows the value, read back through the field's
// rule; a box's 1 or 0. Nothing when the field cannot take the value (out
// of its range, or not the value it would write for its own text).
std::optional<std::uint16_t> WordToWrite(const SettingWord& word, std::uint16_t value,
                                         std::uint16_t firmwareVersion);

}  // namespace varnok
