/*
 * Runs SaveSettings against UnitMemory on a FakeLine and checks the exact frames sent, the time
 * passed on the line's clock and the message boxes recorded by RecordedBoxes, which answers each
 * one with boxes.answer. Each Save builds a fresh QueuedSession on the line's socket, so no
 * session outlives a call. The engine word exists twice: the program's polled copy, which decides
 * whether the question is asked, and the unit's word, which the stop loop reads. Scripted values
 * replace the unit's answers read by read. Expected frame sequences are put together from the
 * named frames with Repeated and operator+.
 */
#include "settings/settings_save.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <string>
#include <vector>

#include "livedata/queued_session.h"
#include "tests/settings/recorded_boxes.h"
#include "tests/settings/unit_memory.h"

namespace varnok {
namespace {

using test::FakeLine;
using test::UnitMemory;
using Seen = std::vector<std::string>;

const std::string kStopRequest = "A1 16 27 00 00 01 00";
const std::string kNoStopRequest = "A1 16 27 00 00 00 00";
const std::string kReadEngine = "A0 C8 00 00 00 02 00";
const std::string kStore = "A1 14 27 00 00 01 00";
const std::string kReadStore = "A0 14 27 00 00 02 00";

// Builds `times` copies of one frame; for example, Repeated(kReadStore, 3) is three status reads
// in a row.
Seen Repeated(const std::string& frame, int times) {
    return Seen(static_cast<std::size_t>(times), frame);
}

// Takes a by value and appends b, so chained sums build one sequence from left to right.
Seen operator+(Seen a, const Seen& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The save on a link object whose line is played by a unit that holds what
// it is sent; message boxes are answered by the test.
class SaveSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        memory.Attach(line);
        SetEngineRunning(0);
    }

    // The engine running word as last received by the polling.
    void SetEngineRunning(std::uint16_t value) {
        // Setting both copies keeps the question's decision and the unit's answers in agreement
        // until a script overrides the reads.
        StoreUnsigned16(objects::kEngineRunning, value);
        memory.words[UnitMemory::KeyOf(objects::kEngineRunning)] = value;
    }
    void EngineReads(std::initializer_list<std::uint16_t> values) {
        // The listed values become the unit's answers to successive reads of the word, in the
        // order given.
        memory.script[UnitMemory::KeyOf(objects::kEngineRunning)] = values;
    }
    void StoreReads(std::initializer_list<std::uint16_t> values) {
        memory.script[UnitMemory::KeyOf(objects::kStoreCommand)] = values;
    }

    void Save() {
        // One session per call; it ends when Save returns.
        QueuedSession session{*line.sock};
        SaveSettings(session, line.clock, &owner);
    }

    static void ExpectQuestion(const MessageBoxRequest& box) {
        EXPECT_EQ(box.text, kStopEngineQuestion);
        EXPECT_EQ(box.title, "Предупреждение!");
        EXPECT_EQ(box.buttons, QMessageBox::Ok | QMessageBox::Cancel);
        EXPECT_EQ(box.icon, QMessageBox::Question);
        EXPECT_TRUE(box.stayOnTop);
    }
    static void ExpectSaved(const MessageBoxRequest& box) {
        EXPECT_EQ(box.text, "Настройки успешно сохранены!");
        EXPECT_EQ(box.title, "Сохранение в блоке");
        EXPECT_EQ(box.buttons, QMessageBox::Ok);
        EXPECT_EQ(box.icon, QMessageBox::NoIcon);
        EXPECT_TRUE(box.stayOnTop);
    }

    QWidget owner;
    // The unit outlives the line, whose end closes the session.
    UnitMemory memory;
    FakeLine line;
    test::RecordedBoxes boxes;
};

TEST_F(SaveSettingsTest, EngineStoppedStoresWithoutAsking) {
    StoreReads({1, 1, 0});
    const std::uint32_t start = line.clock.now;
    Save();
    // The status answers 1, 1, 0 give exactly three reads: the save stops reading at the first 0
    // and reports success once.
    EXPECT_EQ(test::SeenHex(line), (Seen{kNoStopRequest, kStore} + Repeated(kReadStore, 3)));
    EXPECT_GE(line.clock.now - start, 300U);  // a pause before each status read
    ASSERT_EQ(boxes.shown.size(), 1U);
    ExpectSaved(boxes.shown[0]);
}

TEST_F(SaveSettingsTest, EngineRunningOkStopsTheEngineThenStores) {
    SetEngineRunning(1);
    EngineReads({1, 1, 0});
    Save();
    EXPECT_EQ(test::SeenHex(line), (Seen{kStopRequest} + Repeated(kReadEngine, 3) +
                                    Seen{kNoStopRequest, kStore} + Seen{kReadStore}));
    ASSERT_EQ(boxes.shown.size(), 2U);
    ExpectQuestion(boxes.shown[0]);
    ExpectSaved(boxes.shown[1]);
}

TEST_F(SaveSettingsTest, EngineThatNeverStopsTimesOutWithoutStoring) {
    SetEngineRunning(1);
    Save();
    // A word that stays 1 is read kStopChecks + 1 times before the time-out; the stop request is
    // then withdrawn and no store is sent.
    EXPECT_EQ(test::SeenHex(line),
              (Seen{kStopRequest} + Repeated(kReadEngine, kStopChecks + 1) + Seen{kNoStopRequest}));
    ASSERT_EQ(boxes.shown.size(), 2U);
    ExpectQuestion(boxes.shown[0]);
    EXPECT_EQ(boxes.shown[1].text, "Таймаут остановки двигателя");
    EXPECT_EQ(boxes.shown[1].title, "");  // the platform's own caption
    EXPECT_EQ(boxes.shown[1].buttons, QMessageBox::Ok);
    EXPECT_EQ(boxes.shown[1].icon, QMessageBox::NoIcon);
    // The time-out box is not kept on top, unlike the question and the success message.
    EXPECT_FALSE(boxes.shown[1].stayOnTop);
}

// The engine counts as stopped when its word reads 0 after at most 39
// pauses; a 0 first read after the 40th pause comes too late and is a
// time-out all the same, without a 41st read.
TEST_F(SaveSettingsTest, EngineStoppingByThe39thPauseIsStoredLaterIsATimeOut) {
    for (const int zeroAtRead : {kStopChecks - 1, kStopChecks}) {
        SCOPED_TRACE(zeroAtRead);
        line.seen.clear();
        boxes.shown.clear();
        SetEngineRunning(1);
        // For zeroAtRead = kStopChecks - 1, the deque holds kStopChecks - 2 ones and then a 0, so
        // the store follows that read; for zeroAtRead = kStopChecks, the 0 arrives on the read
        // that already counts as too late.
        std::deque<std::uint16_t> reads(static_cast<std::size_t>(zeroAtRead - 1), 1);
        reads.push_back(0);
        memory.script[UnitMemory::KeyOf(objects::kEngineRunning)] = reads;
        Save();
        const bool stored = zeroAtRead < kStopChecks;
        EXPECT_EQ(test::SeenHex(line),
                  (Seen{kStopRequest} + Repeated(kReadEngine, zeroAtRead) +
                   (stored ? Seen{kNoStopRequest, kStore, kReadStore} : Seen{kNoStopRequest})));
        ASSERT_EQ(boxes.shown.size(), 2U);
        if (stored) {
            ExpectSaved(boxes.shown[1]);
        } else {
            EXPECT_EQ(boxes.shown[1].text, "Таймаут остановки двигателя");
        }
    }
}

TEST_F(SaveSettingsTest, CancelSendsNothing) {
    SetEngineRunning(1);
    boxes.answer = QMessageBox::Cancel;
    Save();
    // Once cancelled, the save sends no frame at all, not even the one that withdraws a stop.
    EXPECT_TRUE(line.seen.empty());
    ASSERT_EQ(boxes.shown.size(), 1U);
    ExpectQuestion(boxes.shown[0]);
}

TEST_F(SaveSettingsTest, AQuestionThatCouldNotBeShownStoresWithoutStopping) {
    SetEngineRunning(1);
    boxes.answer = QMessageBox::NoButton;
    Save();
    // NoButton counts as neither OK nor Cancel: no stop is requested, yet the withdraw, the store
    // and one status read still go out.
    EXPECT_EQ(test::SeenHex(line), (Seen{kNoStopRequest, kStore, kReadStore}));
}

TEST_F(SaveSettingsTest, FailedStoresEndWithoutAMessage) {
    // A status of 2 ends the reads at the second one, and no box is shown.
    StoreReads({1, 2});
    Save();
    EXPECT_EQ(test::SeenHex(line), (Seen{kNoStopRequest, kStore} + Repeated(kReadStore, 2)));
    EXPECT_TRUE(boxes.shown.empty());

    line.seen.clear();
    // When the unit refuses writes to the store object, no status read follows the store frame.
    memory.refuseWrite = [](std::uint16_t object, std::uint16_t, std::uint16_t) {
        return object == objects::kStoreCommand.object;
    };
    Save();
    EXPECT_EQ(test::SeenHex(line), (Seen{kNoStopRequest, kStore}));
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(SaveSettingsTest, NothingWithoutASession) {
    // With the session closed, nothing is sent, and no question is asked even though the engine
    // reads as running.
    line.sock->CloseSession();
    line.seen.clear();
    SetEngineRunning(1);
    Save();
    EXPECT_TRUE(line.seen.empty());
    EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace
}  // namespace varnok
