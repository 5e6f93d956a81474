// The unit's data objects without a line: settings and their limits, the
// store handshake, the engine stop, the fault block, the firmware version and
// the live values of the engine model.
#include "tools/virtual-unit/unit_model.h"

#include <gtest/gtest.h>

#include <set>

#include "recording/recording_columns.h"
#include "tests/support/pty_pair.h"

namespace varnok::unit {
namespace {

using test::Bytes;

// Turns the automatic driver off, so switches, outputs and speed change only through the engine
// model and the test's own calls. The last UnitModel test shows the default options changing them
// on their own.
ModelOptions Still() {
    ModelOptions options;
    options.driver = false;
    return options;
}

// Reads `bytes` bytes from object:offset, expecting code 0, and assembles them little-endian: out
// {0x58, 0x02} gives 0x0258 = 600. Only two-byte reads are sign-extended, so a poked 0xFFFF reads
// back as -1. Longer reads and unsigned ones come back as the plain unsigned value.
std::int64_t Value(UnitModel& m, std::uint16_t object, std::uint16_t offset, int bytes = 2,
                   bool isSigned = true) {
    std::vector<std::uint8_t> out;
    EXPECT_EQ(m.Read(object, offset, static_cast<std::uint16_t>(bytes), out), 0)
        << object << ":" << offset;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < out.size(); ++i) v |= std::uint64_t{out[i]} << (8 * i);
    if (isSigned && bytes == 2) return static_cast<std::int16_t>(v);
    return static_cast<std::int64_t>(v);
}

// Parses the spaced hex into bytes and hands them to the model with their count. The result is the
// unit's response code, which is 0 when the write is taken.
std::uint8_t Write(UnitModel& m, std::uint16_t object, std::uint16_t offset,
                   const std::string& hex) {
    const auto bytes = Bytes(hex);
    return m.Write(object, offset, bytes.data(), static_cast<std::uint16_t>(bytes.size()));
}

TEST(UnitModel, WritesAreCheckedAgainstTheUnitsOwnLimits) {
    UnitModel m(Still());
    struct Case {
        std::uint16_t object, offset;
        const char* bytes;
        std::uint8_t code;
        std::int64_t readBack;  // first word after the write
    };
    // The rows run in order on one model, so a refused write reads back whatever the row before
    // left. For example, 599 is refused and 600 stays, and the half setting "58" leaves the 670
    // written further up. Values are little-endian words, so "58 02" is 600.
    const Case cases[] = {
        {1009, 2, "58 02", 0, 600},                   // lowest minimum idle speed
        {1009, 2, "57 02", kRequestOutOfRange, 600},  // 599: refused, 600 stays
        {1009, 2, "9E 02", 0, 670},                   // highest
        {1009, 2, "9F 02", kRequestOutOfRange, 670},
        {1009, 6, "B0 04", 0, 1200},  // 12 % pedal correction
        {1009, 6, "AF 04", kRequestOutOfRange, 1200},
        {1004, 8, "00 00", kRequestOutOfRange, 3200},  // the program has no lower limit here
        {1004, 8, "88 13", 0, 5000},
        {400, 8, "AB 0D", kRequestOutOfRange, 4200},  // Kp 3499
        {1101, 0, "02 00", kRequestOutOfRange, 1},    // switches take 0 and 1 only
        {810, 0, "00 00", 0, 0},
        {61442, 0, "01 00", 0, 1},
        {1101, 2, "98 3A", kRequestOutOfRange, 9000},  // 150 km/h
        {105, 54, "6E 00 7A 03 FF 7F", 0, 110},        // a pedal calibration, three words
        {105, 54, "6E 00 7A 03 00 80", kRequestOutOfRange, 110},
        {1009, 2, "58", kRequestOutOfRange, 670},      // half a setting
        {1009, 3, "58 02", kConditionsNotCorrect, 2},  // inside the object, but no setting
        {100, 0, "00 00", kConditionsNotCorrect, 0},   // a live value
        {1234, 0, "00 00", kRequestOutOfRange, 0},     // no such object
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.object) + ":" + std::to_string(c.offset) + " " + c.bytes);
        EXPECT_EQ(Write(m, c.object, c.offset, c.bytes), c.code);
        // The row at offset 3 is not the start of a setting, object 100 is a live value the engine
        // model keeps changing, and 1234 has no data. These rows therefore check only the response
        // code.
        if (c.object == 1009 && c.offset == 3) continue;
        if (c.object == 100 || c.object == 1234) continue;
        EXPECT_EQ(Value(m, c.object, c.offset), c.readBack);
    }
    std::vector<std::uint8_t> out;
    // A two-byte read at offset 16 succeeds elsewhere in these tests, so object 1009 holds at
    // least 18 bytes and fewer than 20, and a four-byte read there is refused whole. A long read
    // of 58 bytes from object 600 comes back in one piece.
    EXPECT_EQ(m.Read(1009, 16, 4, out), kRequestOutOfRange) << "past the end of the object";
    EXPECT_EQ(m.Read(600, 0, 58, out), 0);
    EXPECT_EQ(out.size(), 58u);
}

TEST(UnitModel, ARefusedObjectIsRefusedToReadsOnlyUntilAllowed) {
    UnitModel m(Still());
    // RefuseReads affects reads of one object only. Other objects read as before and writes still
    // go through. The value written while refused is what reads return once AllowReads lifts the
    // refusal.
    m.RefuseReads(61442, 0);
    std::vector<std::uint8_t> out;
    EXPECT_EQ(m.Read(61442, 0, 2, out), kRequestOutOfRange);
    EXPECT_EQ(m.Read(1009, 16, 2, out), 0) << "other objects are read as before";
    EXPECT_EQ(Write(m, 61442, 0, "01 00"), 0) << "writes are not refused";
    m.AllowReads();
    EXPECT_EQ(m.Read(61442, 0, 2, out), 0);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{1, 0}));
}

TEST(UnitModel, StoreShowsBusyForAFewReadsThenItsResult) {
    UnitModel m(Still());
    // The engine is stopped first because a store while it runs ends in failure, as the next test
    // shows. After command 1 the status reads 1 twice while busy, then 0. With the engine running
    // it reads 1, 1 and then 2.
    m.Engine().Stop();
    EXPECT_EQ(Value(m, kStoreObject, 0), 0);
    ASSERT_EQ(Write(m, kStoreObject, 0, "01 00"), 0);
    EXPECT_EQ(Value(m, kStoreObject, 0), 1);
    EXPECT_EQ(Value(m, kStoreObject, 0), 1);
    EXPECT_EQ(Value(m, kStoreObject, 0), 0);
    EXPECT_EQ(Value(m, kStoreObject, 0), 0);
    EXPECT_EQ(Write(m, kStoreObject, 0, "02 00"), kRequestOutOfRange) << "1 is the only command";
}

TEST(UnitModel, StoreWhileTheEngineRunsFails) {
    UnitModel m(Still());
    ASSERT_TRUE(m.Engine().Running());
    ASSERT_EQ(Write(m, kStoreObject, 0, "01 00"), 0);
    EXPECT_EQ(Value(m, kStoreObject, 0), 1);
    EXPECT_EQ(Value(m, kStoreObject, 0), 1);
    EXPECT_EQ(Value(m, kStoreObject, 0), 2);
}

TEST(UnitModel, EngineStopsAboutASecondAfterTheRequestAndRestartsLater) {
    ModelOptions options = Still();
    // The stop request written at 2000 ms takes effect between 2500 and 3050 ms, while the speed
    // at object 100 is already below 500 rpm. With restartAfterMs at 3000 and the request
    // withdrawn at 3050 ms, the checks below place the restart after 5900 ms and by 8000 ms.
    options.restartAfterMs = 3000;
    UnitModel m(options);
    m.AdvanceTo(2000);
    EXPECT_EQ(Value(m, 200, 0), 1);
    ASSERT_EQ(Write(m, kEngineStopObject, 0, "01 00"), 0);
    m.AdvanceTo(2500);
    EXPECT_EQ(Value(m, 200, 0), 1) << "still running down";
    EXPECT_LT(Value(m, 100, 0), 500);
    m.AdvanceTo(3050);
    EXPECT_EQ(Value(m, 200, 0), 0);
    EXPECT_EQ(Value(m, 100, 0), 0);
    // With the engine stopped, the supply voltage at 117 falls below 2600, against about 2750 at
    // idle in the warming-up test.
    EXPECT_LT(Value(m, 117, 0), 2600) << "no alternator";

    ASSERT_EQ(Write(m, kEngineStopObject, 0, "00 00"), 0);  // request withdrawn at 3.05 s
    m.AdvanceTo(5900);
    EXPECT_EQ(Value(m, 200, 0), 0);
    m.AdvanceTo(8000);
    EXPECT_EQ(Value(m, 200, 0), 1) << "started again by the driver";
    m.AdvanceTo(10000);
    EXPECT_NEAR(static_cast<double>(Value(m, 100, 0)), 670, 40);
}

TEST(UnitModel, ClearingEmptiesTheFaultBlock) {
    UnitModel m(Still());
    // The model starts with three faults present. FaultState(16, 2) reports 1 for the fault the
    // test calls P1902, the self-test object reads 1, and bit 0x2 of 800:8, the diagnostic lamp,
    // is set.
    EXPECT_EQ(m.FaultState(16, 2), 1) << "P1902 is present";
    EXPECT_EQ(Value(m, kSelfTestObject, 0), 1);
    std::set<int> numbers;
    for (const auto& fault : m.PresentFaults()) numbers.insert(fault.number);
    EXPECT_EQ(numbers, (std::set<int>{107, 1902, 1660}));
    EXPECT_EQ(Value(m, 800, 8) & 0x2, 0x2) << "the diagnostic lamp is lit";

    m.ClearFaults();
    std::vector<std::uint8_t> block;
    ASSERT_EQ(m.Read(kFaultBlockObject, 0, kFaultBlockBytes, block), 0);
    EXPECT_EQ(block, std::vector<std::uint8_t>(kFaultBlockBytes, 0));
    EXPECT_TRUE(m.PresentFaults().empty());
    // ClearFaults empties the block and the present list at once. The lamp bit in 800:8 is checked
    // as clear only after the model has advanced.
    m.AdvanceTo(100);
    EXPECT_EQ(Value(m, 800, 8) & 0x2, 0);

    m.SetFault(16, 3, 4);  // P1904, recurring: byte 33 = 0x40
    ASSERT_EQ(m.Read(kFaultBlockObject, 0, kFaultBlockBytes, block), 0);
    EXPECT_EQ(block[33], 0x40);
}

TEST(UnitModel, FirmwareVersionSitsInTheIdentificationAndSetsTheTachographUnit) {
    UnitModel m(Still());
    // The program's buffer holds 80 and then the text; its characters 21 to
    // 23 (counted from 1) are the text's bytes 19 to 21 (from 0).
    EXPECT_EQ(m.Identification().substr(kFirmwareDigitsAt, 3), "276");
    // With version 276 the word at 103:14 reads 8000. Under 275 the same setting reads 1000 (8000
    // / 8), and writes are limited in those units: 3125 x 8 = 25000 is taken, 3126 x 8 = 25008 is
    // refused. Back at 276 the written value shows as 25000, so the setting is kept in pulses and
    // the version changes how it is shown and limited.
    EXPECT_EQ(Value(m, 103, 14, 2, false), 8000);

    m.SetFirmwareVersion(275);
    EXPECT_EQ(m.Identification().substr(kFirmwareDigitsAt, 3), "275");
    EXPECT_EQ(Value(m, 103, 14, 2, false), 1000) << "in units of 8 pulses per km";
    EXPECT_EQ(Write(m, 103, 14, "36 0C"), kRequestOutOfRange);  // 3126 x 8 is over 25000
    EXPECT_EQ(Write(m, 103, 14, "35 0C"), 0);

    m.SetFirmwareVersion(276);
    EXPECT_EQ(Value(m, 103, 14, 2, false), 25000);

    // A version below 100 is written as three digits with a leading zero, followed by a space.
    // This older firmware also shows the tachograph setting in units of 8.
    ModelOptions old = Still();
    old.firmwareVersion = 42;
    UnitModel older(old);
    EXPECT_EQ(older.Identification().substr(kFirmwareDigitsAt, 4), "042 ");
    EXPECT_EQ(Value(older, 103, 14, 2, false), 1000);
}

TEST(UnitModel, TheEngineIdlesWarmsUpAndCounts) {
    UnitModel m(Still());
    // AdvanceTo takes milliseconds. Three seconds in, the cold engine idles near 670 rpm, object
    // 102 stays within 15 of object 100, and the supply voltage is near 2750.
    m.AdvanceTo(3000);
    EXPECT_NEAR(static_cast<double>(Value(m, 100, 0)), 670, 30)
        << "idle, a little raised while cold";
    EXPECT_NEAR(static_cast<double>(Value(m, 102, 0)), static_cast<double>(Value(m, 100, 0)), 15);
    EXPECT_NEAR(static_cast<double>(Value(m, 117, 0)), 2750, 20);
    EXPECT_EQ(Value(m, 103, 12), 0);
    EXPECT_EQ(Value(m, 800, 6) & 0x8801, 0x8801) << "ignition on, hand brake, neutral";
    const std::int64_t coolant = Value(m, 115, 0);
    // Both counters at 803 are unsigned four-byte values. Over five minutes at an idle near 650
    // rpm (some 3250 revolutions), the minutes grow by 5 and the second counter by only about 3.
    // The coolant at 115 rises by over 1000, ten degrees by the comment, so it counts hundredths
    // of a degree.
    const std::int64_t minutes = Value(m, 803, 0, 4, false);
    const std::int64_t revolutions = Value(m, 803, 4, 4, false);

    m.AdvanceTo(3000 + 5 * 60 * 1000);
    EXPECT_GT(Value(m, 115, 0), coolant + 1000) << "more than 10 degrees warmer";
    EXPECT_NEAR(static_cast<double>(Value(m, 803, 0, 4, false) - minutes), 5, 1);
    EXPECT_NEAR(static_cast<double>(Value(m, 803, 4, 4, false) - revolutions), 3, 1);
    EXPECT_NEAR(static_cast<double>(Value(m, 100, 0)), 650, 15) << "warm idle";
    // The warm idle speed the model settles at equals the setting read at 1009:16.
    EXPECT_EQ(Value(m, 1009, 16), 650);
}

TEST(UnitModel, ThePedalDrivesRackSpeedAndBoost) {
    UnitModel m(Still());
    m.AdvanceTo(1000);
    // After a second, both pedal sensors sit within 1 of their released constants. Press(100)
    // moves them to the pressed constants within 600 ms, and 204:0 shows the pedal in hundredths
    // of a percent, 10000 for full travel.
    const std::int64_t released1 = Value(m, 104, 14);
    const std::int64_t released2 = Value(m, 105, 14);
    EXPECT_NEAR(static_cast<double>(released1), Driver::kSensor1Released, 1);
    EXPECT_NEAR(static_cast<double>(released2), Driver::kSensor2Released, 1);
    const std::int64_t idleRack = Value(m, 202, 0);

    m.PedalDriver().Press(100);
    m.AdvanceTo(1600);
    EXPECT_NEAR(static_cast<double>(Value(m, 104, 14)), Driver::kSensor1Pressed, 1);
    EXPECT_NEAR(static_cast<double>(Value(m, 105, 14)), Driver::kSensor2Pressed, 1);
    EXPECT_EQ(Value(m, 204, 0), 10000) << "100 % through the calibration";
    EXPECT_GT(Value(m, 202, 0), idleRack + 3000);

    // After about 15 s of full pedal the truck is above 50 km/h. The limiter keeps 103:12, which
    // is in hundredths of km/h, at or below 9000.
    m.AdvanceTo(16000);
    EXPECT_GT(Value(m, 100, 0), 1500);
    EXPECT_GT(Value(m, 103, 12), 5000) << "over 50 km/h";
    EXPECT_LE(Value(m, 103, 12), 9000) << "the limiter holds 90 km/h";
    EXPECT_GT(Value(m, 111, 0), 800) << "boost follows the load";

    m.PedalDriver().Press(0);
    // Releasing the pedal brings sensor 1 back within 2 of its first released reading within half
    // a second, and the pedal share back to 0.
    m.AdvanceTo(16500);
    EXPECT_NEAR(static_cast<double>(Value(m, 104, 14)), released1, 2);
    EXPECT_EQ(Value(m, 204, 0), 0);
}

TEST(UnitModel, APokedLiveValueStaysUntilReleased) {
    UnitModel m(Still());
    // A poked value overrides the engine model as time advances, until Release hands it back. Poke
    // returns false when offset plus size runs past the object, as offset 1 with 2 bytes does for
    // object 100.
    ASSERT_TRUE(m.Poke(100, 0, 2, 0xFFFF));
    m.AdvanceTo(1000);
    EXPECT_EQ(Value(m, 100, 0), -1);
    m.Release(100, 0);
    m.AdvanceTo(1100);
    EXPECT_GT(Value(m, 100, 0), 500);
    EXPECT_FALSE(m.Poke(100, 1, 2, 0)) << "past the end of the object";
}

TEST(UnitModel, TheAutomaticDriverChangesSwitchesAndOutputsNowAndThen) {
    // Default ModelOptions leave the automatic driver on. Sampling once a second for 121 seconds
    // must show at least three distinct switch words, output words and speed bands; dividing speed
    // by 1000 gives bands of 10 km/h.
    UnitModel m(ModelOptions{});
    std::set<std::int64_t> switches, outputs, speeds;
    for (int t = 0; t <= 120; ++t) {
        m.AdvanceTo(t * 1000);
        switches.insert(Value(m, 800, 6));
        outputs.insert(Value(m, 800, 8));
        speeds.insert(Value(m, 103, 12) / 1000);
    }
    EXPECT_GE(switches.size(), 3u);
    EXPECT_GE(outputs.size(), 3u);
    EXPECT_GE(speeds.size(), 3u) << "the truck drives at several speeds";
}

}  // namespace
}  // namespace varnok::unit

namespace varnok::unit {
namespace {

// A recording of five seconds: n1 700, 710, ... every second, the vehicle
// speed only at its start, a setting the unit keeps for itself.
Recording FiveSeconds() {
    // Builds six rows at 0 to 5000 ms. Each row's values are sized to every known recording column
    // and indexed by column number, so columns other than the three listed stay empty. Vehicle
    // speed is set only in row 0 (4550 is 45.5 km/h in the units of 103:12), and the warm idle
    // setting 660 appears in every row.
    Recording recording;
    const auto column = [](const DataObject& object) {
        return RecordingColumnOf(object.object, object.offset);
    };
    recording.columns = {column(objects::kEngineSpeedN1), column(objects::kVehicleSpeed),
                         column(objects::kWarmIdleSpeed)};
    for (int second = 0; second <= 5; ++second) {
        RecordingRow row;
        row.ms = second * 1000;
        row.values.resize(RecordingColumns().size());
        row.values[static_cast<std::size_t>(column(objects::kEngineSpeedN1))] =
            static_cast<std::uint32_t>(700 + 10 * second);
        if (second == 0) {
            row.values[static_cast<std::size_t>(column(objects::kVehicleSpeed))] = 4550;
        }
        row.values[static_cast<std::size_t>(column(objects::kWarmIdleSpeed))] = 660;
        recording.rows.push_back(row);
    }
    return recording;
}

// The unit answers the recorded live values from the replay's start, as they
// were at that moment; its settings stay its own; at the end the last values
// stay, or the drive begins again.
TEST(UnitReplay, LiveValuesFollowTheRecordingFromItsStart) {
    for (const bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "looping" : "stopping at the end");
        UnitModel m(Still());
        // Loading alone changes nothing: the model keeps its own values until Start, and replay
        // time is counted from the moment passed to Start.
        ASSERT_TRUE(m.Playback().Load(FiveSeconds(), loop));
        m.AdvanceTo(10000);
        EXPECT_NE(Value(m, 100, 0), 700) << "the engine model's until the replay starts";
        const std::int64_t idleBefore = Value(m, 1009, 2);
        m.Playback().Start(10000);
        // Each recorded row holds until the next one, so 10999 ms still shows the row at 0 s,
        // 13500 shows the row at 3 s, and 15000 shows the last row. Without loop the last value
        // then stays. With loop the drive restarts at 700, so a pass lasts five seconds, and 17200
        // falls 2.2 s into the second pass, giving 720.
        const struct {
            std::int64_t at;
            std::int64_t n1;
        } moments[] = {{10000, 700},
                       {10999, 700},
                       {11000, 710},
                       {13500, 730},
                       {15000, 750},
                       {15001, loop ? 700 : 750},
                       {17200, loop ? 720 : 750}};
        for (const auto& moment : moments) {
            m.AdvanceTo(moment.at);
            EXPECT_EQ(Value(m, 100, 0), moment.n1) << moment.at;
            EXPECT_EQ(Value(m, 103, 12), 4550) << "held from the row that had it";
        }
        EXPECT_EQ(Value(m, 1009, 2), idleBefore) << "a setting is the unit's own";
    }
}

TEST(UnitReplay, ARecordingWithoutLiveValuesIsRefused) {
    Recording settingsOnly = FiveSeconds();
    // Cutting the columns down to one setting and clearing both live values from each row leaves
    // nothing to replay, so Load refuses it. An empty recording is refused too.
    settingsOnly.columns = {RecordingColumnOf(1009, 2)};
    for (RecordingRow& row : settingsOnly.rows) {
        row.values[static_cast<std::size_t>(RecordingColumnOf(100, 0))].reset();
        row.values[static_cast<std::size_t>(RecordingColumnOf(103, 12))].reset();
    }
    Replay replay;
    EXPECT_FALSE(replay.Load(settingsOnly, false));
    EXPECT_FALSE(replay.Load(Recording{}, false));
}

}  // namespace
}  // namespace varnok::unit
