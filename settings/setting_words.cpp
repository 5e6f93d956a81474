/*
 * Holds the thirteen setting words in the view's order and answers questions about them: where an
 * object sits in the table, how a value reads in the view, whether two values read alike, and what
 * the user's edit would write. Box words reduce to checked or not through Checked, while text
 * words go through the field's text and its rule.
 */
#include "settings/setting_words.h"

#include "livedata/value_text.h"

namespace varnok {

namespace {

using Kind = SettingWord::Kind;
using namespace objects;

// Indexes here are SettingValues indexes, so the order must match the view's. Box entries leave
// field value-initialized, and only Text entries read it.
constexpr std::array<SettingWord, kSettingWordCount> kWords{{
    {&kTachographConstant, Kind::Text, TextField::Edit1, "Константа тахографа, имп/км"},
    {&kSpeedLimiterOn, Kind::BoxOnlyOne, {}, "Ограничение скорости включено"},
    {&kSpeedLimit, Kind::Text, TextField::Edit2, "Ограничение скорости, км/ч"},
    {&kTachometerRatio, Kind::Text, TextField::ComboBox3, "Передаточное отношение тахометра"},
    {&kDoorPedalLock, Kind::Box, {}, "Блокировка педали при открытых дверях"},
    {&kCabSpeedControl, Kind::Box, {}, "Управление оборотами из кабины"},
    {&kEngineBaySpeedControl, Kind::Box, {}, "Управление оборотами из моторного отсека"},
    {&kCanSetting, Kind::Box, {}, "Настройка CAN"},
    {&kSpeedGainKd, Kind::Text, TextField::Edit3, "Коэффициент Kd регулятора частоты вращения"},
    {&kWarmIdleSpeed, Kind::Text, TextField::Edit4,
     "Минимальные обороты холостого хода прогретого двигателя, об/мин"},
    {&kWarmPedalCorrection, Kind::Text, TextField::Edit5,
     "Максимальная коррекция педали прогретого двигателя, %"},
    {&kRackGainKp, Kind::Text, TextField::Edit8, "Коэффициент Kp регулятора положения рейки"},
    {&kPedal2Enabled, Kind::Box, {}, "Настройка педали 2 включена"},
}};

// Example: a word of 2 reads as off for the speed limiter (BoxOnlyOne) but as on for the door
// pedal lock (Box).
bool Checked(const SettingWord& word, std::uint16_t value) {
    return word.kind == Kind::BoxOnlyOne ? value == 1 : value != 0;
}

// The tachograph constant (Edit1) has its own text, which depends on the firmware version; every
// other field uses its object's value text.
std::string FieldText(const SettingWord& word, std::uint16_t value, std::uint16_t firmwareVersion) {
    if (word.field == TextField::Edit1) {
        return TachographText(value, firmwareVersion);
    }
    return ObjectValueText(*word.object, value);
}

}  // namespace

std::span<const SettingWord, kSettingWordCount> SettingWords() {
    return kWords;
}

// A linear search in which the first entry matching both object number and offset wins.
std::optional<std::size_t> SettingWordIndex(std::uint16_t object, std::uint16_t offset) {
    for (std::size_t i = 0; i < kWords.size(); ++i) {
        if (kWords[i].object->object == object && kWords[i].object->offset == offset) {
            return i;
        }
    }
    return std::nullopt;
}

std::string SettingText(const SettingWord& word, std::uint16_t value,
                        std::uint16_t firmwareVersion) {
    if (word.kind != Kind::Text) {
        return Checked(word, value) ? "вкл." : "выкл.";
    }
    return FieldText(word, value, firmwareVersion);
}

bool SameSetting(const SettingWord& word, std::uint16_t a, std::uint16_t b) {
    return word.kind == Kind::Text ? a == b : Checked(word, a) == Checked(word, b);
}

std::optional<std::uint16_t> WordToWrite(const SettingWord& word, std::uint16_t value,
                                         std::uint16_t firmwareVersion) {
    if (word.kind != Kind::Text) {
        return static_cast<std::uint16_t>(Checked(word, value) ? 1 : 0);
    }
    const std::optional<std::uint16_t> written = FieldValue(
        FieldRuleOf(word.field), FieldText(word, value, firmwareVersion), firmwareVersion);
    // This is a round trip: the value is rendered as the view would show it and parsed back
    // through the field's rule. A failed parse, or a parse that gives a different word, means the
    // field cannot bring the unit to this value.
    if (!written || *written != value) {
        return std::nullopt;
    }
    return written;
}

}  // namespace varnok
