// The recording file: a CSV file that a spreadsheet opens by a double click
// and that the program reads back (the window's playback, varnok-unit's
// --replay).
//
//   <BOM>Запись данных Varnok;1
//   Программа;Varnok 1.4 beta 1.4.0.143
//   Блок;<the unit's identification>
//   Версия программы блока;276
//   Порт;/dev/ttyUSB0
//   Начало;2026-12-14 10:32:05
//   <empty line>
//   Время;Секунды от начала;<a caption for every column>...;Отметка
//   "2026-12-14 10:32:05,123";0;850;;"12,5";...;
//
// UTF-8 with a byte-order mark (without it a spreadsheet on Windows takes
// the text for the system's code page); fields separated by ";" and reals
// with "," as the decimal mark, as a spreadsheet with Russian regional
// settings reads them; a field holding ",", ";", a quote or a line break is
// quoted, so that a spreadsheet that also splits at commas keeps it whole.
// One row per polling tick: the time its first value arrived (local time
// and seconds from the start, both to the millisecond), the values that
// arrived during the tick (an empty field for the others), and a mark
// ("Отметка") where something happened to the recording itself.
//
// Plain C++.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnok {

inline constexpr std::string_view kRecordingMarker = "Запись данных Varnok";
inline constexpr int kRecordingFormatVersion = 1;

struct RecordingHeader {
    std::string program;         // "Varnok 1.4 beta 1.4.0.143"
    std::string identification;  // UTF-8
    int firmwareVersion = 0;
    std::string port;
    std::string started;  // "yyyy-MM-dd HH:mm:ss", local time
};

struct RecordingRow {
    std::int64_t ms = 0;  // from the start
    std::string time;     // local date and time to the millisecond, as written
    // Raw values by column (RecordingColumns()); the bit columns are not
    // kept here, they follow from their word.
    std::vector<std::optional<std::uint32_t>> values;
    std::string mark;
};

// The file's first lines, the column captions' line included.
std::string RecordingHeaderText(const RecordingHeader& header);
// One row, with its line end.
std::string RecordingRowText(const RecordingRow& row);

// One field of a line, quoted when it must be.
std::string CsvField(std::string_view text);

// What the reader found: the header, the rows up to the first line that is
// not right, and what is wrong with that line.
struct Recording {
    RecordingHeader header;
    std::vector<RecordingRow> rows;
    // Columns of the file the program knows, by their index in
    // RecordingColumns(); a file may hold fewer, or others, which are left
    // out.
    std::vector<int> columns;
    // 0 when the whole file was read; else the line (from 1) at which
    // reading stopped, and why, in the program's Russian.
    int errorLine = 0;
    std::string error;

    bool Complete() const { return errorLine == 0; }
    // The time of the last row; 0 without rows.
    std::int64_t DurationMs() const { return rows.empty() ? 0 : rows.back().ms; }
};

// Reads a recording from its bytes. A file that is not a recording at all
// gives no rows and an error at line 1; a damaged or cut one gives the rows
// before the damage. Never throws, whatever the bytes.
Recording ReadRecording(std::string_view bytes);

}  // namespace varnok
