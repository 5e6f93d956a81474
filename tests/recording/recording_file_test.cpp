// The recording's file format, its rows and its playback, without a window:
// a file written and read back, damaged files, and the playback's clock.
#include "recording/recording_file.h"

#include <gtest/gtest.h>

#include "recording/playback.h"
#include "recording/recording_columns.h"
#include "recording/row_collector.h"

namespace varnok {
namespace {

using namespace objects;

// Gives the object's index among the recording's columns, from its object number and offset; the
// tests use it to index RecordingRow::values.
int Column(const DataObject& object) {
    return RecordingColumnOf(object.object, object.offset);
}

// Builds a row at `ms` with the same time text every time. Only the listed columns get values; the
// rest stay empty.
RecordingRow Row(std::int64_t ms,
                 std::initializer_list<std::pair<const DataObject*, std::uint32_t>> values,
                 std::string mark = {}) {
    RecordingRow row;
    row.ms = ms;
    row.time = "2026-12-14 10:32:05,123";
    // One entry per recording column, so indexing by Column() always stays in range.
    row.values.resize(RecordingColumns().size());
    for (const auto& [object, raw] : values) {
        row.values[static_cast<std::size_t>(Column(*object))] = raw;
    }
    row.mark = std::move(mark);
    return row;
}

// Writes a fixed header followed by each row's text, giving the bytes the tests hand to
// ReadRecording; the header fields are the ones checked after the read.
std::string File(const std::vector<RecordingRow>& rows) {
    RecordingHeader header;
    header.program = "Varnok 1.4 beta 1.4.0.143";
    header.identification = "ЭСУ; \"РК-24\", версия 276";
    header.firmwareVersion = 276;
    header.port = "/dev/ttyUSB0";
    header.started = "2026-12-14 10:32:05";
    std::string text = RecordingHeaderText(header);
    for (const RecordingRow& row : rows) {
        text += RecordingRowText(row);
    }
    return text;
}

TEST(RecordingFile, WhatIsWrittenIsReadBack) {
    // The rows hit the edges of the format. 0xFFFF - 99 is 0xFF9C, which the values test reads as
    // -100. static_cast<uint16_t>(-5) is 65531. 4000000000 needs more than 16 bits. The switches
    // word has bits 0, 2 and 15 set. One row carries only a mark, and two rows share 1250 ms.
    const std::vector<RecordingRow> rows = {
        Row(0, {{&kEngineSpeedN1, 850}, {&kVehicleSpeed, 1250}, {&kBoostPressure, 1234}}),
        Row(200, {{&kEngineSpeedN1, 0xFFFF - 99},
                  {&kRackPosition, static_cast<std::uint16_t>(-5)},
                  {&kEngineHours, 4000000000u},
                  {&kSwitches, 0b1000'0000'0000'0101}}),
        Row(1250, {}, "связь потеряна"),
        Row(1250, {{&kTachometerRatio, 4000}, {&kWarmIdleSpeed, 640}}),
    };
    const std::string text = File(rows);
    const Recording read = ReadRecording(text);
    ASSERT_TRUE(read.Complete()) << read.errorLine << ": " << read.error;
    EXPECT_EQ(read.header.program, "Varnok 1.4 beta 1.4.0.143");
    EXPECT_EQ(read.header.identification, "ЭСУ; \"РК-24\", версия 276");
    EXPECT_EQ(read.header.firmwareVersion, 276);
    EXPECT_EQ(read.header.port, "/dev/ttyUSB0");
    EXPECT_EQ(read.header.started, "2026-12-14 10:32:05");
    // The reader lists 14 + 8 fewer columns than RecordingColumns(); the message puts those down
    // to the bit columns.
    EXPECT_EQ(read.columns.size(), RecordingColumns().size() - 14 - 8)
        << "every column but the bits";
    ASSERT_EQ(read.rows.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read.rows[i].ms, rows[i].ms);
        EXPECT_EQ(read.rows[i].time, rows[i].time);
        EXPECT_EQ(read.rows[i].mark, rows[i].mark);
        // The whole vector is compared, empty entries included, so a column with no value must
        // read back empty and not as zero.
        EXPECT_EQ(read.rows[i].values, rows[i].values);
    }
    // The rows run from 0 to 1250 ms.
    EXPECT_EQ(read.DurationMs(), 1250);
}

// What a spreadsheet with Russian regional settings reads: ";" between
// fields, "," in reals, quotes around every field with a comma (a
// spreadsheet that also splits at commas keeps it whole), the byte-order
// mark first, and the bits of a word in their own columns.
TEST(RecordingFile, ASpreadsheetGetsNumbersWithADecimalCommaInQuotes) {
    const std::string text =
        File({Row(1500, {{&kEngineSpeedN1, 850}, {&kVehicleSpeed, 1250}, {&kSwitches, 0b101}})});
    EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(text.find("\"Частота вращения двигателя n1, об/мин\""), std::string::npos);
    // The search starts at size - 3 to skip the file's final "\r\n", so +2 lands on the start of
    // the last line, the only row.
    const std::string row = text.substr(text.rfind("\r\n", text.size() - 3) + 2);
    // rfind(prefix, 0) == 0 is a starts-with test. 1500 ms is written as "1,5" and vehicle speed
    // 1250 as "12,5"; ";;" is the empty field of a column with no value.
    EXPECT_EQ(row.rfind("\"2026-12-14 10:32:05,123\";\"1,5\";850;;\"12,5\";", 0), 0U) << row;
    // Ignition on, test switch off, starter relay on: the bit columns.
    const std::size_t word = row.find(";5;");
    ASSERT_NE(word, std::string::npos) << row;
    // 0b101 is written as 5, followed by its bits from bit 0 upwards, 1;0;1;0. The 11 characters
    // cover exactly that run.
    EXPECT_EQ(row.substr(word, 11), ";5;1;0;1;0;");
}

TEST(RecordingFile, ADamagedFileKeepsTheRowsBeforeTheDamageAndSaysWhere) {
    const std::string good =
        File({Row(100, {{&kEngineSpeedN1, 850}}), Row(200, {{&kEngineSpeedN1, 860}})});
    // The first row is kept and the damage lands in the second, so header + 1 is the second row's
    // line.
    const std::size_t header = 9;  // lines up to the first row
    const std::string lastRow = good.substr(good.rfind("\r\n", good.size() - 3) + 2);
    // firstRows is everything before the second row. Several cases splice a damaged second row
    // onto this intact start.
    const std::string firstRows = good.substr(0, good.size() - lastRow.size());
    const struct {
        const char* what;
        std::string bytes;
        std::size_t rows;
        int line;
        const char* error;
    } cases[] = {
        {"not a recording", "Дата;Значение\r\n1;2\r\n", 0, 1, "это не запись данных Varnok"},
        {"empty", "", 0, 1, "это не запись данных Varnok"},
        {"a later format", "Запись данных Varnok;2\r\n", 0, 1,
         "запись в формате 2, которого программа не знает"},
        {"no captions", good.substr(0, good.find("\r\n\r\n") + 4), 0, 8,
         "нет строки с названиями столбцов"},
        {"cut in a row", good.substr(0, good.size() - 5), 1, header + 1, "строка оборвана"},
        {"a bad value", firstRows + "\"x\";\"0,4\";abc" + lastRow.substr(lastRow.find(";860") + 4),
         1, header + 1,
         "неверное значение «abc» в столбце «Частота вращения двигателя n1, об/мин»"},
        {"too few fields", firstRows + "x;0,4;850\r\n", 1, header + 1, "в строке 3 полей вместо"},
        {"time going back",
         firstRows + "x;0" + lastRow.substr(lastRow.find(";", lastRow.find(';') + 1)), 1,
         header + 1, "время идёт назад"},
        {"a quote not closed", firstRows + "\"x;0,4\r\n", 1, header + 1, "не закрыты кавычки"},
    };
    // Each case checks how many rows survive, the line the reader blames, and the start of its
    // message. Only the start is compared, so "too few fields" need not give the expected count.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Recording read = ReadRecording(c.bytes);
        EXPECT_EQ(read.rows.size(), c.rows);
        EXPECT_EQ(read.errorLine, static_cast<int>(c.line));
        EXPECT_EQ(read.error.rfind(c.error, 0), 0U) << read.error;
    }
}

// Each raw value turns into text and back unchanged. N1 0xFF9C reads as signed, -100. Speed 1250
// has two decimals, "12,5". Tachometer 4000 drops its zeros and becomes "4".
TEST(RecordingValues, TextAndBackAtTheListsResolution) {
    const struct {
        const DataObject* object;
        const char* text;
        std::uint32_t raw;
    } cases[] = {
        {&kEngineSpeedN1, "-100", 0xFF9C},          {&kVehicleSpeed, "12,5", 1250},
        {&kBoostPressure, "1,234", 1234},           {&kSupplyVoltage, "0", 0},
        {&kEngineHours, "4000000000", 4000000000u}, {&kTachometerRatio, "4", 4000},
    };
    for (const auto& c : cases) {
        const RecordingColumn& column =
            RecordingColumns()[static_cast<std::size_t>(Column(*c.object))];
        EXPECT_EQ(RecordingValueText(column, c.raw), c.text);
        EXPECT_EQ(RecordingRawValue(column, c.text), c.raw) << c.text;
    }
    const RecordingColumn& speed =
        RecordingColumns()[static_cast<std::size_t>(Column(kVehicleSpeed))];
    EXPECT_EQ(RecordingRawValue(speed, "12.5"), 1250u) << "a point is taken too";
    // Each of these is refused with nullopt: empty text, exponents, hex, two commas, 400 and -400,
    // and surrounding spaces.
    for (const char* bad : {"", "1e3", "inf", "0x10", "1,2,3", "400", "-400", " 1", "1 "}) {
        EXPECT_EQ(RecordingRawValue(speed, bad), std::nullopt) << bad;
    }
}

// Add opens a row at the first value's time (10 ms); N2 at 14 ms joins it. N1 arriving again at
// 214 ms pushes the open row and opens the next one.
TEST(RowCollector, ATickIsOneRowAndAValueArrivingTwiceStartsTheNext) {
    RowCollector collector;
    std::vector<RecordingRow> rows;
    collector.Add(Column(kEngineSpeedN1), 850, 10, "a", rows);
    collector.Add(Column(kEngineSpeedN2), 851, 14, "b", rows);
    EXPECT_TRUE(rows.empty());
    collector.Add(Column(kEngineSpeedN1), 852, 214, "c", rows);  // the next tick's, early
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(rows[0].ms, 10);
    EXPECT_EQ(rows[0].time, "a");
    // The mark goes onto the open row, so that row keeps ms 214 rather than 300.
    collector.Mark("связь потеряна", 300, "d", rows);
    collector.Finish(rows);
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[1].ms, 214);
    EXPECT_EQ(rows[1].values[static_cast<std::size_t>(Column(kEngineSpeedN1))], 852u);
    EXPECT_EQ(rows[1].mark, "связь потеряна");
    collector.Finish(rows);
    EXPECT_EQ(rows.size(), 2U) << "nothing open, nothing written";
}

// 51 rows, 200 ms apart, from 0 to 10000 ms. Advance returns the half-open range of rows it
// passed.
TEST(Playback, MovesWithTheRealTimeTimesTheSpeedAndStopsAtTheEnd) {
    Recording recording;
    recording.columns = {Column(kEngineSpeedN1)};
    for (int i = 0; i <= 50; ++i) {
        recording.rows.push_back(
            Row(i * 200, {{&kEngineSpeedN1, static_cast<std::uint32_t>(800 + i)}}));
    }
    Playback playback(recording);
    EXPECT_EQ(playback.NextRow(), 1U) << "the row at 0 is shown at the start";
    EXPECT_EQ(playback.Advance(1000), (std::pair<std::size_t, std::size_t>{1, 1})) << "paused";
    playback.Play();
    // 450 ms passes the rows at 200 and 400, indices 1 and 2.
    EXPECT_EQ(playback.Advance(450), (std::pair<std::size_t, std::size_t>{1, 3}));
    playback.SetSpeed(8);
    EXPECT_EQ(playback.Speed(), 8);
    // At speed 8, 100 ms becomes 800 ms, from 450 to 1250. That passes rows 3 to 6.
    EXPECT_EQ(playback.Advance(100), (std::pair<std::size_t, std::size_t>{3, 7}));
    EXPECT_EQ(playback.Position(), 1250);
    playback.SetSpeed(5);
    EXPECT_EQ(playback.Speed(), 4) << "the nearest offered";
    playback.Seek(9000);
    // The row at exactly 9000 ms, index 45, counts as shown.
    EXPECT_EQ(playback.NextRow(), 46U);
    // Position stops at the last row's 10000 ms however far the advance reaches, passing rows 46
    // to 50.
    EXPECT_EQ(playback.Advance(100000), (std::pair<std::size_t, std::size_t>{46, 51}));
    EXPECT_EQ(playback.Position(), 10000);
    EXPECT_FALSE(playback.Playing()) << "paused at the end";
    playback.Play();
    EXPECT_FALSE(playback.Playing()) << "nothing left to play";

    // The latest value in rows 0 to 6 is row 6's, 806. N2 has none, so it gives nullopt.
    EXPECT_EQ(LatestValues(recording, 7)[static_cast<std::size_t>(Column(kEngineSpeedN1))], 806u);
    EXPECT_EQ(LatestValues(recording, 7)[static_cast<std::size_t>(Column(kEngineSpeedN2))],
              std::nullopt);
    // The window ends at 10000 ms and spans 2000 ms. The answer is row 41 at 8200 ms; row 40,
    // exactly at 8000, is not counted.
    EXPECT_EQ(FirstRowWithin(recording, 51, 10000, 2000), 41U);
}

}  // namespace
}  // namespace varnok
