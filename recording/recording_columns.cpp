/*
 * Builds, once, the fixed list of recording columns from the live-data lists' rows and from
 * captions given here, and converts a value between a column's raw form and its spreadsheet text.
 * Lookups by object and offset or by caption scan that list from the start and return the first
 * matching index. So the order in MakeColumns is the order of the file's columns and is also the
 * index the rest of the recording code uses. RecordingValueText and RecordingRawValue go in
 * opposite directions: one writes the lists' text with a decimal comma, the other takes a comma or
 * a point and divides by the object's scale.
 */
#include "recording/recording_columns.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "livedata/list_rows.h"
#include "livedata/value_text.h"

namespace varnok {

namespace {

using namespace objects;

// The columns of the values a list shows take its caption; the others are
// captioned here.
std::vector<RecordingColumn> MakeColumns() {
    // The order of the pushes below is the column order of every file. A bit of -1 marks a
    // whole-value column.
    std::vector<RecordingColumn> columns;
    for (const DataObject* object : kSensorRows) {
        columns.push_back({object, -1, object->meaning});
    }
    columns.push_back({&kRackSetpoint, -1, "Заданное положение рейки hз, %"});
    columns.push_back({&kEngineRunning, -1, "Двигатель работает (1 да, 0 нет)"});
    for (const DataObject* object : kEngineRows) {
        columns.push_back({object, -1, object->meaning});
    }
    columns.push_back({&kSwitches, -1, "Переключатели и педали (слово)"});
    // Each bit of the switches word gets its own column with the word's source object, so
    // RecordingColumnOf has to skip these to find the word's column.
    for (const BitRow& row : kSwitchRows) {
        columns.push_back({&kSwitches, row.bit, row.caption});
    }
    columns.push_back({&kOutputs, -1, "Выходы (слово)"});
    for (const BitRow& row : kOutputRows) {
        columns.push_back({&kOutputs, row.bit, row.caption});
    }
    // The Settings view's values, as the unit holds them.
    columns.push_back({&kPedalCorrection, -1, "Текущее значение коррекции педали, %"});
    columns.push_back({&kIdleSpeed, -1, "Текущее значение минимальных оборотов ХХ, об/мин"});
    columns.push_back({&kTachographConstant, -1, "Константа тахографа в блоке"});
    columns.push_back({&kSpeedLimiterOn, -1, "Ограничение скорости (1 включено)"});
    columns.push_back({&kSpeedLimit, -1, "Ограничение скорости, км/ч"});
    columns.push_back({&kTachometerRatio, -1, "Передаточное отношение тахометра"});
    columns.push_back({&kDoorPedalLock, -1, "Блокировка педали при открытых дверях"});
    columns.push_back({&kCabSpeedControl, -1, "Управление оборотами из кабины"});
    columns.push_back({&kEngineBaySpeedControl, -1, "Управление оборотами из моторного отсека"});
    columns.push_back({&kCanSetting, -1, "Настройка CAN"});
    columns.push_back({&kPedal1Enabled, -1, "Настройка педали 1"});
    columns.push_back({&kPedal2Enabled, -1, "Настройка педали 2"});
    columns.push_back({&kSpeedGainKd, -1, "Коэффициент Kd регулятора частоты вращения"});
    columns.push_back({&kRackGainKp, -1, "Коэффициент Kp регулятора положения рейки"});
    columns.push_back({&kWarmIdleSpeed, -1, "Минимальные обороты ХХ прогретого двигателя, об/мин"});
    columns.push_back(
        {&kWarmPedalCorrection, -1, "Максимальная коррекция педали прогретого двигателя, %"});
    // The pedal calibration's readings.
    columns.push_back({&kPedal1Reading, -1, "Датчик педали 1, отсчёты АЦП"});
    columns.push_back({&kPedal2Reading, -1, "Датчик педали 2, отсчёты АЦП"});
    return columns;
}

const std::vector<RecordingColumn>& Columns() {
    // Built on first use and kept for the program's life, so the span and string_views handed out
    // stay valid; the language guarantees it is initialised once even if first called from several
    // threads.
    static const std::vector<RecordingColumn> columns = MakeColumns();
    return columns;
}

// Compares only the source's object number and offset; caption and bit are ignored, so every bit
// column of a word matches as well.
bool Is(const RecordingColumn& column, std::uint16_t object, std::uint16_t offset) {
    return column.source->object == object && column.source->offset == offset;
}

}  // namespace

std::span<const RecordingColumn> RecordingColumns() {
    return Columns();
}

int RecordingColumnOf(std::uint16_t object, std::uint16_t offset) {
    const auto& columns = Columns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // Bit columns share their word's object and offset, so only whole-value columns (bit < 0)
        // count here; with none matching, the result is -1.
        if (columns[i].bit < 0 && Is(columns[i], object, offset)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int RecordingColumnNamed(std::string_view caption) {
    const auto& columns = Columns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // An exact byte comparison of the UTF-8 caption: a caption written differently, even by
        // one space, gives -1, and the reader leaves its field out.
        if (columns[i].caption == caption) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::string RecordingValueText(const RecordingColumn& column, std::uint32_t raw) {
    const DataObject& object = *column.source;
    if (column.bit >= 0) {
        // The raw value is the whole word; only its low 16 bits reach BitText, which picks out the
        // column's bit.
        return BitText(static_cast<std::uint16_t>(raw), column.bit);
    }
    // As the lists show it, with the decimal comma of the spreadsheet.
    std::string text = ObjectValueText(object, raw);
    // Every point becomes a comma, so 12.5 is written as 12,5; RecordingRawValue turns it back.
    for (char& c : text) {
        if (c == '.') {
            c = ',';
        }
    }
    return text;
}

std::optional<std::uint32_t> RecordingRawValue(const RecordingColumn& column,
                                               std::string_view text) {
    // Text longer than 40 characters is refused before any copy or parse.
    if (text.empty() || text.size() > 40) {
        return std::nullopt;
    }
    std::string number(text);
    for (char& c : number) {
        if (c == ',') {
            c = '.';
        }
    }
    // Only plain decimal numbers: strtod would also take "inf", "0x10" or "1e5".
    for (std::size_t i = 0; i < number.size(); ++i) {
        // A minus is allowed only as the first character. Several points pass this check but are
        // caught by strtod stopping short of the end: for 1.2.3 it stops at the second point.
        const char c = number[i];
        const bool sign = i == 0 && c == '-';
        if (!sign && c != '.' && (c < '0' || c > '9')) {
            return std::nullopt;
        }
    }
    char* end = nullptr;
    const double parsed = std::strtod(number.c_str(), &end);
    if (end != number.c_str() + number.size() || !std::isfinite(parsed)) {
        return std::nullopt;
    }
    // A bit column takes only 0 or 1, including 1,0 or 0,0, and returns that number.
    if (column.bit >= 0) {
        if (parsed != 0 && parsed != 1) {
            return std::nullopt;
        }
        return static_cast<std::uint32_t>(parsed);
    }
    const DataObject& object = *column.source;
    // The text is the shown value, so it is divided by the object's scale and rounded to the
    // nearest raw step: with a scale of 0.5, 12,5 gives 25.
    const double raw = std::round(parsed / static_cast<double>(object.scale));
    // The allowed raw range depends on the type: unsigned 16 bits by default, otherwise signed 16
    // bits or unsigned 32 bits.
    double low = 0;
    double high = 65535;
    if (object.type == ValueType::Signed16) {
        low = -32768;
        high = 32767;
    } else if (object.type == ValueType::Unsigned32) {
        high = 4294967295.0;
    }
    // Written as a negated test so that a NaN, which fails every comparison, is refused too.
    if (!(raw >= low && raw <= high)) {
        return std::nullopt;
    }
    // Only a Signed16 value can be negative here. It is stored as its 16-bit two's complement,
    // zero-extended: -1 gives 65535, not 4294967295.
    if (raw < 0) {
        return static_cast<std::uint32_t>(
            static_cast<std::uint16_t>(static_cast<std::int16_t>(raw)));
    }
    return static_cast<std::uint32_t>(raw);
}

}  // namespace varnok
