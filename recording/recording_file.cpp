/*
 * Writes and reads the recording CSV. RecordingHeaderText produces the header and captions line
 * and RecordingRowText produces each row, both laying out columns in the order of
 * RecordingColumns; ReadRecording parses such text back. Fields are joined with ';' and quoted by
 * CsvField, and SplitFields undoes that quoting. The reader is a line-by-line state machine:
 * marker line, header keys, blank line, captions line, then rows. The captions line fixes which
 * field feeds which column, so a file with fewer, other or reordered columns still reads; the
 * first bad line stops reading and keeps the rows before it.
 */
#include "recording/recording_file.h"

#include <cstdlib>

#include "recording/recording_columns.h"

namespace varnok {

namespace {

// UTF-8 byte-order mark: written first, and skipped on reading when present.
constexpr std::string_view kBom = "\xEF\xBB\xBF";
// Keys and captions are matched byte for byte on reading. If one changes, files written before no
// longer match it: an unknown header key's value is dropped, and changed time captions fail the
// whole file.
constexpr std::string_view kProgramKey = "Программа";
constexpr std::string_view kUnitKey = "Блок";
constexpr std::string_view kFirmwareKey = "Версия программы блока";
constexpr std::string_view kPortKey = "Порт";
constexpr std::string_view kStartedKey = "Начало";
constexpr std::string_view kTimeCaption = "Время";
constexpr std::string_view kSecondsCaption = "Секунды от начала";
constexpr std::string_view kMarkCaption = "Отметка";
// A line longer than this is not one the program wrote.
constexpr std::size_t kLongestLine = 16384;

// Quotes each field as needed, joins the fields with ';' and ends the line with CR LF, like every
// line the program writes.
std::string Line(std::initializer_list<std::string_view> fields) {
    std::string line;
    for (const std::string_view field : fields) {
        if (!line.empty()) {
            line += ';';
        }
        line += CsvField(field);
    }
    return line + "\r\n";
}

// Seconds with up to three decimals and trailing zeros dropped: 12340 ms gives 12,34, 5000 gives 5
// and 7 gives 0,007. Adding 1000 before printing keeps the fraction's leading zeros.
std::string SecondsText(std::int64_t ms) {
    std::string text = std::to_string(ms / 1000);
    const auto fraction = static_cast<int>(ms % 1000);
    if (fraction != 0) {
        std::string digits = std::to_string(1000 + fraction).substr(1);
        while (digits.back() == '0') {
            digits.pop_back();
        }
        text += "," + digits;
    }
    return text;
}

// Splits one line into its fields, undoing the quoting. False for a line
// whose quotes do not close.
bool SplitFields(std::string_view line, std::vector<std::string>& fields) {
    // Inside quotes, a doubled quote is one quote and ';' is kept. A quote opens quoting only at
    // the very start of a field, and only once, so text after the closing quote is appended as it
    // stands: "ab"c gives abc.
    fields.clear();
    std::string field;
    bool quoted = false;
    bool wasQuoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == '"' && field.empty() && !wasQuoted) {
            quoted = true;
            wasQuoted = true;
        } else if (c == ';') {
            fields.push_back(std::move(field));
            field.clear();
            wasQuoted = false;
        } else {
            field += c;
        }
    }
    // An open quote at the line's end refuses the whole line.
    if (quoted) {
        return false;
    }
    // The last field has no ';' after it. An empty line still gives one empty field, so a true
    // result always leaves fields[0] to read.
    fields.push_back(std::move(field));
    return true;
}

// Milliseconds from "12,345" (or "12.345", "12"); nothing for anything else.
std::optional<std::int64_t> ParseSeconds(std::string_view text) {
    // At most 15 characters keeps whole * 1000 well inside int64.
    if (text.empty() || text.size() > 15) {
        return std::nullopt;
    }
    std::int64_t whole = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        whole = whole * 10 + (text[i] - '0');
    }
    // At least one digit must come first, so a sign or a leading point is refused.
    if (i == 0) {
        return std::nullopt;
    }
    std::int64_t ms = whole * 1000;
    if (i < text.size()) {
        if (text[i] != ',' && text[i] != '.') {
            return std::nullopt;
        }
        // Fraction digits weigh 100, 10 and 1 ms. A fourth digit meets a scale of 0 and is
        // refused, so 12,345 gives 12345 but 1,2345 gives nothing; 12, with no digits after the
        // comma gives 12000.
        int scale = 100;
        for (++i; i < text.size(); ++i, scale /= 10) {
            if (text[i] < '0' || text[i] > '9' || scale == 0) {
                return std::nullopt;
            }
            ms += (text[i] - '0') * scale;
        }
    }
    return ms;
}

}  // namespace

std::string CsvField(std::string_view text) {
    // Quoted only when the text holds a comma, ';', a quote, CR or LF: 12,5 becomes "12,5" and a"b
    // becomes "a""b".
    if (text.find_first_of(",;\"\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

// Marker and format version, the header keys, a blank line, then the captions line: time, seconds,
// each column's caption in RecordingColumns order, and the mark. ReadRecording expects its parts
// in exactly this order.
std::string RecordingHeaderText(const RecordingHeader& header) {
    std::string text(kBom);
    text += Line({kRecordingMarker, std::to_string(kRecordingFormatVersion)});
    text += Line({kProgramKey, header.program});
    text += Line({kUnitKey, header.identification});
    text += Line({kFirmwareKey, std::to_string(header.firmwareVersion)});
    text += Line({kPortKey, header.port});
    text += Line({kStartedKey, header.started});
    text += "\r\n";
    std::string captions = CsvField(kTimeCaption) + ';' + CsvField(kSecondsCaption);
    for (const RecordingColumn& column : RecordingColumns()) {
        captions += ';' + CsvField(column.caption);
    }
    text += captions + ';' + CsvField(kMarkCaption) + "\r\n";
    return text;
}

std::string RecordingRowText(const RecordingRow& row) {
    // Fields follow the captions line one for one. A column without a value gets an empty field
    // but keeps its ';', so field counts always match the captions.
    std::string line = CsvField(row.time) + ';' + CsvField(SecondsText(row.ms));
    const auto columns = RecordingColumns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        line += ';';
        // A bit column shows the bit of its word's value.
        const int word = columns[i].bit >= 0 ? RecordingColumnOf(columns[i].source->object,
                                                                 columns[i].source->offset)
                                             : static_cast<int>(i);
        // A bit column takes the value at its word's whole-value index, since rows keep no bit
        // values. A -1 from RecordingColumnOf becomes a huge index here and fails the size test,
        // so the field is left empty, as it is for a row with fewer values than columns.
        const auto at = static_cast<std::size_t>(word);
        if (at < row.values.size() && row.values[at]) {
            line += CsvField(RecordingValueText(columns[i], *row.values[at]));
        }
    }
    return line + ';' + CsvField(row.mark) + "\r\n";
}

Recording ReadRecording(std::string_view bytes) {
    Recording recording;
    // The byte-order mark is optional on reading, so a file re-saved without it still reads.
    if (bytes.substr(0, kBom.size()) == kBom) {
        bytes.remove_prefix(kBom.size());
    }
    int lineNumber = 0;
    // Reading stops at the first line that is not right; what came before
    // it is kept.
    const auto fail = [&recording, &lineNumber](std::string why) -> Recording {
        // Every fail happens after lineNumber has been raised at least once, so errorLine is at
        // least 1 and Complete() is false.
        recording.errorLine = lineNumber;
        recording.error = std::move(why);
        return std::move(recording);
    };
    std::vector<std::string> fields;
    // Where each field of a row goes: a column's index, or -1 to leave out.
    std::vector<int> fieldColumns;
    // Marker expects the marker line, Header expects key lines up to a blank line, Captions
    // expects the captions line, and Rows takes everything after; each line moves the reader on by
    // at most one part.
    enum class Part { Marker, Header, Captions, Rows } part = Part::Marker;
    std::size_t at = 0;
    while (at < bytes.size()) {
        ++lineNumber;
        // Lines are cut only at '\n'; a '\r' is dropped only from a line's end. The last line must
        // also end with '\n' or it counts as cut.
        const std::size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos) {
            // A line without its end: the recording was cut while it was
            // being written. What came before it stands.
            return fail("строка оборвана");
        }
        std::string_view line = bytes.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.size() > kLongestLine) {
            return fail("слишком длинная строка");
        }
        if (!SplitFields(line, fields)) {
            return fail("не закрыты кавычки");
        }
        switch (part) {
            case Part::Marker:
                // The version field must equal the text of kRecordingFormatVersion exactly, so 01
                // or " 1" is refused.
                if (fields.size() < 2 || fields[0] != kRecordingMarker) {
                    return fail("это не запись данных Varnok");
                }
                if (fields[1] != std::to_string(kRecordingFormatVersion)) {
                    return fail("запись в формате " + fields[1] + ", которого программа не знает");
                }
                part = Part::Header;
                break;
            case Part::Header: {
                if (line.empty()) {
                    part = Part::Captions;
                    break;
                }
                // A key line with no ';' gives an empty value. fields[0] exists because
                // SplitFields never returns no fields.
                const std::string value = fields.size() > 1 ? fields[1] : std::string();
                RecordingHeader& h = recording.header;
                if (fields[0] == kProgramKey) {
                    h.program = value;
                } else if (fields[0] == kUnitKey) {
                    h.identification = value;
                } else if (fields[0] == kFirmwareKey) {
                    // Only the first six characters are converted, which keeps a long digit string
                    // within atoi's int; text that is not a number gives 0.
                    h.firmwareVersion = std::atoi(value.substr(0, 6).c_str());
                } else if (fields[0] == kPortKey) {
                    h.port = value;
                } else if (fields[0] == kStartedKey) {
                    h.started = value;
                }
                // Other keys, from a later version, are passed over.
                break;
            }
            case Part::Captions:
                if (fields.size() < 2 || fields[0] != kTimeCaption ||
                    fields[1] != kSecondsCaption) {
                    return fail("нет строки с названиями столбцов");
                }
                // Fields 0 and 1 are time and seconds. -1 leaves a field out and -2 marks the mark
                // field. Bit captions are known but are not taken as columns, since rows hold only
                // the words.
                fieldColumns.assign(fields.size(), -1);
                for (std::size_t i = 2; i < fields.size(); ++i) {
                    const int column = RecordingColumnNamed(fields[i]);
                    // A caption that appears twice maps both fields to the same column, and a
                    // later non-empty field overwrites the earlier one in each row.
                    if (column >= 0 &&
                        RecordingColumns()[static_cast<std::size_t>(column)].bit < 0) {
                        fieldColumns[i] = column;
                        recording.columns.push_back(column);
                    } else if (fields[i] == kMarkCaption) {
                        fieldColumns[i] = -2;
                    }
                }
                part = Part::Rows;
                break;
            case Part::Rows: {
                if (line.empty()) {
                    break;  // a blank line between rows changes nothing
                }
                // Every row must have exactly as many fields as the captions line, trailing empty
                // ones included.
                if (fields.size() != fieldColumns.size()) {
                    return fail("в строке " + std::to_string(fields.size()) + " полей вместо " +
                                std::to_string(fieldColumns.size()));
                }
                RecordingRow row;
                row.time = fields[0];
                const std::optional<std::int64_t> ms = ParseSeconds(fields[1]);
                if (!ms) {
                    return fail("неверное время от начала «" + fields[1].substr(0, 20) + "»");
                }
                // Equal times are accepted; only a decrease fails.
                if (!recording.rows.empty() && *ms < recording.rows.back().ms) {
                    return fail("время идёт назад");
                }
                row.ms = *ms;
                // Each row gets a slot for every known column. A slot stays empty unless its field
                // held a value, and bit slots always stay empty.
                row.values.resize(RecordingColumns().size());
                for (std::size_t i = 2; i < fields.size(); ++i) {
                    const int column = fieldColumns[i];
                    if (column == -2) {
                        row.mark = fields[i];
                        continue;
                    }
                    // An empty field means no value arrived that tick, not a zero.
                    if (column < 0 || fields[i].empty()) {
                        continue;
                    }
                    const auto& which = RecordingColumns()[static_cast<std::size_t>(column)];
                    const std::optional<std::uint32_t> raw = RecordingRawValue(which, fields[i]);
                    if (!raw) {
                        return fail("неверное значение «" + fields[i].substr(0, 20) +
                                    "» в столбце «" + std::string(which.caption) + "»");
                    }
                    row.values[static_cast<std::size_t>(column)] = raw;
                }
                recording.rows.push_back(std::move(row));
                break;
            }
        }
    }
    // The file ended before the rows: the line missing is the one after it.
    ++lineNumber;
    if (part == Part::Marker) {
        return fail("это не запись данных Varnok");
    }
    if (part != Part::Rows) {
        return fail("нет строки с названиями столбцов");
    }
    return recording;
}

}  // namespace varnok
