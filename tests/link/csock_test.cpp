/*
 * Tests CSock against FakeLine, a fake unit on a fake clock that records each frame with the baud
 * it went out at and each read notification. The tests cover the session's opening and closing
 * frame sequences, how each service and object read or write is encoded, splitting long calls into
 * 250-byte entries, and the 99-entry queue. They also check that answers for the wrong object or
 * range are refused and how a blocking call's wait limit is renewed or expires. Time advances only
 * through line.clock, so elapsed-time bounds are exact rather than wall-clock.
 */
#include "link/csock.h"

#include <gtest/gtest.h>

#include "tests/link/fake_line.h"

namespace varnok::test {
namespace {

using Answers = std::vector<std::vector<std::uint8_t>>;

// Hex of a frame's data bytes only, without the baud.
std::string Data(const SeenFrame& frame) {
    return Hex(frame.data);
}

// Each test starts with an open session whose unit answers every request positively. seen is
// cleared after Open, so the session's opening frames never appear in a test's own expectations.
class CSockTest : public ::testing::Test {
protected:
    void SetUp() override {
        line.unit = [](const std::vector<std::uint8_t>& request) {
            return PositiveAnswer(request);
        };
        ASSERT_EQ(line.Open(), 1);
        line.seen.clear();
    }
    // Outlives the line: reads still queued when a test ends are answered
    // while the session closes.
    std::uint16_t value = 0;
    FakeLine line;
    // Bound from line.sock at construction, so it must stay declared after line; declared first,
    // it would read an unconstructed FakeLine.
    CSock& sock = *line.sock;
};

TEST(CSockTiming, ConversionsCutTowardZeroInExtendedPrecision) {
    // 0.6 as a double lies just below 0.6, so 0.6 times 1000 is 599.99... and cuts to 599, and
    // times 100 cuts to 59. 0.2 and 0.8 lie just above their values and give 200, 20 and 80.
    EXPECT_EQ(CSock::TimingMilliseconds(0.6), 599);
    EXPECT_EQ(CSock::TimingTicks(0.6), 59);
    EXPECT_EQ(CSock::TimingMilliseconds(0.2), 200);
    EXPECT_EQ(CSock::TimingTicks(0.2), 20);
    EXPECT_EQ(CSock::TimingTicks(0.8), 80);
    EXPECT_EQ(CSock::TimingTicks(5.0), 500);
    FakeLine line;
    // The wait limit that the silent-unit and wait tests use as their lower bound.
    EXPECT_EQ(line.sock->WaitLimitMs(), 1872u);
}

TEST(CSockSession, OpenSendsTheSessionSequenceAndSwitchesTimingAndBaud) {
    FakeLine line;
    line.unit = [](const std::vector<std::uint8_t>& request) { return PositiveAnswer(request); };
    ASSERT_EQ(line.Open("/dev/pts/9"), 1);
    ASSERT_EQ(line.seen.size(), 3u);
    EXPECT_EQ(Data(line.seen[0]), "81");
    EXPECT_EQ(line.seen[0].baud, 9600u);
    EXPECT_EQ(Data(line.seen[1]), "10 80 00 E1 88 13 C8 00 20 03 57 02 00 00 00 00");
    EXPECT_EQ(line.seen[1].baud, 9600u);
    EXPECT_EQ(Data(line.seen[2]), "3E 01");
    EXPECT_EQ(line.seen[2].baud, 57600u);
    // The ticks match the conversions above: 5.0 gives 500, 0.2 gives 20, 0.8 gives 80 and 0.6
    // gives 59.
    EXPECT_EQ((line.link.Timing()), (LinkTiming{500, 20, 80, 59, 0, 0}));
    EXPECT_EQ(line.sock->sessionOpen.load(), 1);
    EXPECT_EQ(line.channel.openedPath, "/dev/pts/9");
}

TEST(CSockSession, StartDiagnosticSessionFrameIsExact) {
    FakeLine line;
    line.unit = [](const std::vector<std::uint8_t>& request) { return PositiveAnswer(request); };
    std::vector<std::uint8_t> written;
    line.unit = [&](const std::vector<std::uint8_t>& request) {
        // The last StartDiagnosticSession request the unit received, rebuilt as a full frame.
        if (request[0] == 0x10) written = FakeLine::Frame(request);
        return PositiveAnswer(request);
    };
    ASSERT_EQ(line.Open(), 1);
    // The tester's frame is addressed the other way round from FakeLine::Frame.
    std::swap(written[1], written[2]);
    // The last byte is the low 8 bits of the sum of all the others. Here the bytes sum to 1248,
    // and 1248 mod 256 is 224, or E0.
    written.back() =
        static_cast<std::uint8_t>(std::accumulate(written.begin(), written.end() - 1, 0u));
    EXPECT_EQ(Hex(written), "90 10 F0 10 80 00 E1 88 13 C8 00 20 03 57 02 00 00 00 00 E0");
}

TEST(CSockSession, FailureAtEachStepLeavesTheSessionClosed) {
    // Each service of the opening sequence is refused in turn with a negative answer (7F, service,
    // code), so a failure is tried at every step.
    for (std::uint8_t refused : {0x81, 0x10, 0x3E}) {
        FakeLine line;
        line.unit = [refused](const std::vector<std::uint8_t>& request) {
            if (request[0] == refused) {
                return std::vector<std::vector<std::uint8_t>>{{0x7F, refused, 0x10}};
            }
            return PositiveAnswer(request);
        };
        EXPECT_EQ(line.Open(), 0) << int(refused);
        EXPECT_EQ(line.sock->sessionOpen.load(), 0);
        // A null buffer is passed on purpose: without a session the call must return 0 before
        // anything is queued or copied.
        EXPECT_EQ(line.sock->ReadObject(100, 0, nullptr, 2, 0), 0)
            << "no requests without a session";
    }
}

TEST(CSockSession, SilentUnitFailsTheOpenAfterTheWaitLimit) {
    // line.unit is never set, so no request is answered.
    FakeLine line;
    const auto start = line.clock.now;
    EXPECT_EQ(line.Open(), 0);
    // The open must give up no sooner than the wait limit, and before 2000 fake milliseconds.
    EXPECT_GE(line.clock.now - start, 1872u);
    EXPECT_LT(line.clock.now - start, 2000u);
    // Each give-up is offered again: StartCommunication and nothing else.
    ASSERT_GE(line.seen.size(), 3u);
    for (const auto& frame : line.seen) EXPECT_EQ(Data(frame), "81");
}

TEST(CSockSession, ALongDevicePathIsKeptWhole) {
    FakeLine line;
    line.unit = [](const std::vector<std::uint8_t>& request) { return PositiveAnswer(request); };
    const std::string path = "/dev/serial/by-id/usb-adapter-if00-port0";
    ASSERT_EQ(line.Open(path), 1);
    EXPECT_EQ(line.channel.openedPath, path);
    EXPECT_EQ(line.sock->PortName(), path);
}

TEST(CSockSession, CloseStopsTheSessionThenCommunicationAtLineSpeed) {
    FakeLine line;
    line.unit = [](const std::vector<std::uint8_t>& request) { return PositiveAnswer(request); };
    ASSERT_EQ(line.Open(), 1);
    line.seen.clear();
    EXPECT_EQ(line.sock->CloseSession(), 1);
    ASSERT_EQ(line.seen.size(), 2u);
    EXPECT_EQ(Data(line.seen[0]), "20");
    EXPECT_EQ(line.seen[0].baud, 57600u);
    EXPECT_EQ(Data(line.seen[1]), "82");
    EXPECT_EQ(line.seen[1].baud, 9600u);
    // sessionOpen drops to 0 only after both stops have gone out, and the port is closed.
    EXPECT_EQ(line.sock->sessionOpen.load(), 0);
    EXPECT_FALSE(line.channel.open);
}

// What the line carries from the moment a close begins: each frame's data
// and the speed it went out at.
std::vector<std::string> FramesFrom(const std::vector<SeenFrame>& seen, std::size_t first) {
    // Each entry is formatted as "data @baud", so a wrong speed fails the comparison just as a
    // wrong byte does.
    std::vector<std::string> out;
    for (std::size_t i = first; i < seen.size(); ++i) {
        out.push_back(Data(seen[i]) + " @" + std::to_string(seen[i].baud));
    }
    return out;
}

// A read's answer lost on the line (noise, a loose clip) just before the
// user disconnects. The read on the line used to keep the link for its
// 800 ms response time, past the close's 500 ms pause: the port went back to
// 9600 baud and closed with StopDiagnosticSession still queued, and the
// unit stayed in its diagnostic session. Now the read gets no further
// attempt, the polling's queued reads are dropped, the user's write and its
// read-back go out, and the stop follows at the session's speed.
TEST(CSockClose, ALostReadAnswerNoLongerKeepsStopDiagnosticSessionOffTheLine) {
    FakeLine line;
    int reads = 0;
    line.unit = [&reads](const std::vector<std::uint8_t>& request) {
        // Only the first read, the one for object 100, goes unanswered; every later request is
        // answered.
        if (request[0] == 0xA0 && ++reads == 1) return Answers{};
        return PositiveAnswer(request);
    };
    ASSERT_EQ(line.Open(), 1);
    const std::size_t first = line.seen.size();
    static std::uint8_t values[4][2];
    line.sock->ReadObject(100, 0, values[0], 2, 0);  // its answer is lost
    line.sock->ReadObject(102, 0, values[1], 2, 0);
    const std::uint16_t idle = 650;
    line.sock->WriteObject(1009, 2, &idle, 2, 0);
    line.sock->ReadObject(1009, 2, values[2], 2, 0);  // the write's read-back
    line.sock->ReadObject(202, 0, values[3], 2, 0);
    // Lets the first read reach the line before the close starts, so its single unanswered attempt
    // is what the close has to wait through.
    line.clock.Sleep(20);

    const std::uint32_t start = line.clock.now;
    EXPECT_EQ(line.sock->CloseSession(), 1);
    // The write carries 1009 (F1 03), offset 2 and the value 650 (8A 02). The reads of 102 and 202
    // never appear, while the read-back of 1009 does.
    EXPECT_EQ(FramesFrom(line.seen, first), (std::vector<std::string>{
                                                "A0 64 00 00 00 02 00 @57600",
                                                "A1 F1 03 02 00 8A 02 @57600",
                                                "A0 F1 03 02 00 02 00 @57600",
                                                "20 @57600",
                                                "82 @9600",
                                            }));
    // The read's one attempt ends 800 ms after it went out; the rest is
    // answered at once.
    EXPECT_GE(line.clock.now - start, 780u);
    EXPECT_LE(line.clock.now - start, 900u);
    // The write was answered, so nothing is counted as lost.
    EXPECT_EQ(line.sock->WritesLostAtClose(), 0);
    EXPECT_FALSE(line.channel.open);
}

// The connection watchdog has heard nothing for a second: nothing is
// waited for beyond the design's pause, the write still queued is not sent
// and is counted as not written, and only StopCommunication goes out at
// 9600 baud; the stop's time-out is cut short at the speed change.
TEST(CSockClose, ASilentUnitIsLeftAfterThePauseAndTheUnsentWriteIsCounted) {
    FakeLine line;
    line.unit = [](const std::vector<std::uint8_t>& request) { return PositiveAnswer(request); };
    ASSERT_EQ(line.Open(), 1);
    // Silences the unit after the open, so every request from here on goes unanswered.
    line.unit = nullptr;
    const std::size_t first = line.seen.size();
    static std::uint8_t value[2];
    line.sock->ReadObject(100, 0, value, 2, 0);
    const std::uint16_t idle = 650;
    line.sock->WriteObject(1009, 2, &idle, 2, 0);
    line.clock.Sleep(20);

    const std::uint32_t start = line.clock.now;
    EXPECT_EQ(line.sock->CloseSession(true), 1);
    // The write queued at 502 never reaches the line.
    EXPECT_EQ(FramesFrom(line.seen, first), (std::vector<std::string>{
                                                "A0 64 00 00 00 02 00 @57600",
                                                "20 @57600",
                                                "82 @9600",
                                            }));
    EXPECT_GE(line.clock.now - start, 500u);
    // The close ends close to its 500 ms pause instead of waiting out the unanswered read or the
    // stop.
    EXPECT_LE(line.clock.now - start, 620u);
    EXPECT_EQ(line.sock->WritesLostAtClose(), 1);

    // Nothing is repeated later, at whatever speed.
    line.clock.Sleep(3000);
    // The fake clock runs on for three more seconds, and still no retry of the read, the write or
    // the stops appears.
    EXPECT_EQ(line.seen.size(), first + 3);
}

// A write the unit refuses, or whose answer never comes, while the session
// closes is counted: the window says the change was not written.
TEST(CSockClose, WritesTheUnitDoesNotTakeWhileClosingAreCounted) {
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "unanswered");
        FakeLine line;
        line.unit = [refused](const std::vector<std::uint8_t>& request) {
            // 0xA1 is the write service; a refused write gets a negative answer with code 22, and
            // an unanswered one gets an empty list.
            if (request[0] == 0xA1) return refused ? Answers{{0x7F, 0xA1, 0x22}} : Answers{};
            return PositiveAnswer(request);
        };
        ASSERT_EQ(line.Open(), 1);
        const std::uint16_t idle = 650;
        line.sock->WriteObject(1009, 2, &idle, 2, 0);
        line.sock->CloseSession();
        EXPECT_EQ(line.sock->WritesLostAtClose(), 1);
        // The close still ends with StopCommunication after a lost write.
        EXPECT_EQ(Data(line.seen.back()), "82");
    }
}

TEST(CSockSession, EntriesLeftFromALostSessionAreNotSentInTheNext) {
    FakeLine line;
    line.unit = [](const std::vector<std::uint8_t>& request) { return PositiveAnswer(request); };
    ASSERT_EQ(line.Open(), 1);
    line.unit = nullptr;  // the unit is gone
    std::uint16_t value = 0;
    const std::uint16_t limit = 9000;
    line.sock->WriteObject(1101, 2, &limit, 2, 0);
    line.sock->ReadObject(100, 0, &value, 2, 0);
    line.Settle();
    // Both entries stay queued because neither is answered; DropSession leaves them there, and the
    // next Open has to discard them.
    EXPECT_EQ(line.sock->QueueDepth(), 2);
    line.sock->DropSession();

    line.unit = [](const std::vector<std::uint8_t>& request) { return PositiveAnswer(request); };
    line.seen.clear();
    ASSERT_EQ(line.Open(), 1);
    ASSERT_FALSE(line.seen.empty());
    // The new session must begin with StartCommunication, not with the write left over from the
    // dropped one.
    EXPECT_EQ(Data(line.seen[0]), "81") << "the stale write must not reach the next unit";
    for (const auto& frame : line.seen) EXPECT_NE(frame.data[0], 0xA1);
    EXPECT_EQ(line.sock->QueueDepth(), 0);
}

TEST_F(CSockTest, ServicesAreEncodedAsTheUnitExpects) {
    struct Case {
        std::uint8_t service;
        std::int32_t param;
        const char* data;
    };
    const Case cases[] = {
        {0x81, 0, "81"},    {0x82, 0, "82"},       {0x20, 0, "20"},    {0x3E, 0, "3E 01"},
        {0x1A, 0, "1A 80"}, {0x18, 0, "18 FF FF"}, {0x14, 0, "14 FF"}, {0x21, 0x1234, "21 34"},
    };
    std::array<std::uint8_t, 256> buffer{};
    for (const Case& c : cases) {
        line.seen.clear();
        EXPECT_EQ(sock.Request(c.service, c.param, 1, buffer.data()), 1) << int(c.service);
        ASSERT_EQ(line.seen.size(), 1u);
        EXPECT_EQ(Data(line.seen[0]), c.data);
    }
    line.seen.clear();
    const std::uint8_t bytes[] = {0x34, 0x12, 0x78};
    // A write is sent as A1, the object and offset in little-endian, then the raw data bytes, with
    // no length byte.
    EXPECT_EQ(sock.WriteObject(1009, 6, bytes, 3, 1), 1);
    EXPECT_EQ(sock.ReadObject(600, 0, buffer.data(), 58, 1), 1);
    ASSERT_EQ(line.seen.size(), 2u);
    EXPECT_EQ(Data(line.seen[0]), "A1 F1 03 06 00 34 12 78");
    // 600 is 0x258, sent as 58 02; the length 58 is 3A.
    EXPECT_EQ(Data(line.seen[1]), "A0 58 02 00 00 3A 00") << "58 bytes are one entry";
    // An unknown service is refused without queuing anything.
    EXPECT_EQ(sock.Request(0x55, 0, 1), 0);
    EXPECT_EQ(sock.QueueDepth(), 0);
}

TEST_F(CSockTest, LongCallsAreSplitIntoChunksOf250) {
    struct Case {
        std::int32_t length;
        std::vector<std::string> requests;
    };
    const Case cases[] = {
        {250, {"A0 64 00 00 00 FA 00"}},
        {251, {"A0 64 00 00 00 FA 00", "A0 64 00 FA 00 01 00"}},
        {500, {"A0 64 00 00 00 FA 00", "A0 64 00 FA 00 FA 00"}},
        {0, {"A0 64 00 00 00 00 00"}},
    };
    for (const Case& c : cases) {
        line.seen.clear();
        line.notifications.clear();
        // One spare byte, so a zero-length read still gets a valid pointer.
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(c.length) + 1, 0);
        EXPECT_EQ(sock.ReadObject(100, 0, buffer.data(), c.length, 1), 1) << c.length;
        ASSERT_EQ(line.seen.size(), c.requests.size()) << c.length;
        for (std::size_t i = 0; i < c.requests.size(); ++i) {
            EXPECT_EQ(Data(line.seen[i]), c.requests[i]) << c.length;
        }
        EXPECT_EQ(line.notifications.size(), 1u) << "one notification per call";
    }
}

TEST_F(CSockTest, SecondChunkLandsAfterTheFirstAndTheCallIsNotifiedOnceWithItsOffset) {
    line.unit = [](const std::vector<std::uint8_t>& request) {
        const bool second =
            request[0] == 0xA0 && request[3] != 0x08;  // the call starts at offset 8
        return PositiveAnswer(request, second ? 0x22 : 0x11);
    };
    std::vector<std::uint8_t> buffer(252, 0);
    ASSERT_EQ(sock.ReadObject(100, 8, buffer.data(), 251, 0), 1);
    // These reads do not block, so the fake clock is advanced to let both entries go out and be
    // answered.
    for (int i = 0; i < 5; ++i) line.clock.Sleep(50);
    EXPECT_EQ(buffer[249], 0x11);
    EXPECT_EQ(buffer[250], 0x22) << "the answer at offset 258 lands at buffer + 250";
    // The call covers buffer[0..250]; the byte after it must stay untouched.
    EXPECT_EQ(buffer[251], 0x00);
    ASSERT_EQ(line.notifications.size(), 1u);
    EXPECT_EQ(line.notifications[0].first, 100);
    // The one notification carries the call's own offset, 8, not the offset of either entry.
    EXPECT_EQ(line.notifications[0].second, 8);
}

TEST_F(CSockTest, NotificationsComeOncePerReadInOrderAndNeverForWrites) {
    std::uint16_t a = 0, b = 0, c = 0;
    const std::uint16_t one = 1;
    sock.ReadObject(100, 0, &a, 2, 0);
    sock.WriteObject(103, 8, &one, 2, 0);
    sock.ReadObject(803, 4, &b, 2, 0);
    // This last read blocks, so the earlier entries are all processed, in order, before the
    // notifications are checked.
    sock.ReadObject(1009, 16, &c, 2, 1);
    using N = std::pair<std::uint16_t, std::uint16_t>;
    EXPECT_EQ(line.notifications, (std::vector<N>{{100, 0}, {803, 4}, {1009, 16}}));
    // The first read got the fake unit's default positive answer.
    EXPECT_EQ(a, 0x1111);
}

TEST_F(CSockTest, QueueHoldsNinetyNineAndRefusesAWholeCallThatDoesNotFit) {
    for (int i = 0; i < 98; ++i) ASSERT_EQ(sock.ReadObject(100, 0, &value, 2, 0), 1) << i;
    EXPECT_EQ(sock.QueueDepth(), 98);
    std::vector<std::uint8_t> big(251);
    // A call is queued whole or not at all; 251 bytes need two entries, and only one slot is left.
    EXPECT_EQ(sock.ReadObject(100, 0, big.data(), 251, 0), 0) << "two entries do not fit";
    EXPECT_EQ(sock.QueueDepth(), 98);
    EXPECT_EQ(sock.ReadObject(100, 0, &value, 2, 0), 1);
    EXPECT_EQ(sock.QueueDepth(), 99);
    // The queue holds 99 entries, so a 100th is refused.
    EXPECT_EQ(sock.ReadObject(100, 0, &value, 2, 0), 0);
}

TEST_F(CSockTest, RefusedBlockingReadReturnsAtOnceWithTheBufferUnchanged) {
    line.unit = [](const std::vector<std::uint8_t>& request) {
        // Every request gets a negative answer with code 31.
        return std::vector<std::vector<std::uint8_t>>{{0x7F, request[0], 0x31}};
    };
    value = 0xBEEF;
    const auto start = line.clock.now;
    EXPECT_EQ(sock.ReadObject(100, 0, &value, 2, 1), 0);
    EXPECT_EQ(value, 0xBEEF);
    // A refusal ends a blocking call at once instead of after the wait limit.
    EXPECT_LE(line.clock.now - start, 50u);
    EXPECT_TRUE(line.notifications.empty());
}

TEST_F(CSockTest, IdentificationIsCopiedWithATerminatingZero) {
    line.unit = [](const std::vector<std::uint8_t>&) {
        std::vector<std::uint8_t> answer{0x5A, 0x80};
        for (int i = 0; i < 20; ++i) answer.push_back(static_cast<std::uint8_t>('A' + i));
        // The answer is 5A, then 80, then the letters A to T; 5A is the identification service 1A
        // plus 40.
        return std::vector<std::vector<std::uint8_t>>{answer};
    };
    std::array<std::uint8_t, 256> text;
    text.fill(0xCC);
    ASSERT_EQ(sock.Request(0x1A, 0, 1, text.data()), 1);
    EXPECT_EQ(text[0], 0x80);
    EXPECT_EQ(std::string(text.begin() + 1, text.begin() + 21), "ABCDEFGHIJKLMNOPQRST");
    // The service byte is dropped, the rest is copied from text[0], and a zero follows at index
    // 21; text[22] still holds the fill byte.
    EXPECT_EQ(text[21], 0);
    EXPECT_EQ(text[22], 0xCC);
}

TEST_F(CSockTest, StoreSettingsPollsUntilTheUnitReportsTheResult) {
    struct Case {
        std::vector<std::uint16_t> statuses;
        int result;
    };
    std::size_t reads = 0;
    // Status 1 keeps the polling going; any other value ends it, with 0 as success and 2 as
    // failure. reads must equal the list's length, so it stops at the first status that is not 1.
    for (const Case& c : {Case{{1, 1, 0}, 1}, Case{{2}, 0}, Case{{0}, 1}}) {
        reads = 0;
        line.seen.clear();
        line.unit = [&reads, statuses = c.statuses](const std::vector<std::uint8_t>& request) {
            if (request[0] == 0xA0) {
                // std::min repeats the last status if the unit is polled more often than the list
                // allows.
                const std::uint16_t status = statuses.at(std::min(reads++, statuses.size() - 1));
                return std::vector<std::vector<std::uint8_t>>{
                    {0xE0, 0x14, 0x27, 0x00, 0x00, static_cast<std::uint8_t>(status),
                     static_cast<std::uint8_t>(status >> 8)}};
            }
            return PositiveAnswer(request);
        };
        EXPECT_EQ(sock.StoreSettings(), c.result);
        EXPECT_EQ(reads, c.statuses.size());
        ASSERT_FALSE(line.seen.empty());
        // Polling starts only after the write of 1 to object 14 27 at offset 0.
        EXPECT_EQ(Data(line.seen[0]), "A1 14 27 00 00 01 00");
    }
}

TEST_F(CSockTest, AnswerOutsideTheRequestedRangeIsNeverCopied) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> answer;
    };
    // The call reads object 100 at offset 1 for 2 bytes. These answers start at 2 or at 0, carry 3
    // bytes, or carry no offset or data. E0 is the positive answer to A0.
    const Case cases[] = {
        {"offset past the call", {0xE0, 0x64, 0x00, 0x02, 0x00, 0x11, 0x22}},
        {"offset before the call", {0xE0, 0x64, 0x00, 0x00, 0x00, 0x11, 0x22}},
        {"more data than asked", {0xE0, 0x64, 0x00, 0x01, 0x00, 0x11, 0x22, 0x33}},
        {"too short", {0xE0, 0x64}},
    };
    for (const Case& c : cases) {
        line.unit = [answer = c.answer](const std::vector<std::uint8_t>&) {
            return std::vector<std::vector<std::uint8_t>>{answer};
        };
        line.notifications.clear();
        std::array<std::uint8_t, 4> guard{0xAA, 0xAA, 0xAA, 0xAA};
        // The buffer sits between guard bytes, so a copy off by one in either direction changes a
        // visible AA.
        EXPECT_EQ(sock.ReadObject(100, 1, &guard[1], 2, 1), 0) << c.name;
        EXPECT_EQ(guard, (std::array<std::uint8_t, 4>{0xAA, 0xAA, 0xAA, 0xAA})) << c.name;
        EXPECT_TRUE(line.notifications.empty()) << c.name;
    }
}

// Regression: an answer naming another object than the read asked for (the
// unit answering the read before again) was copied into the buffer of the
// object asked for, and the window showed one engine speed as the other.
TEST_F(CSockTest, AnswerForAnotherObjectIsRefused) {
    line.unit = [](const std::vector<std::uint8_t>& request) {
        // Every read is answered as a read of object 100, offset 0.
        if (request[0] == 0xA0) {
            // Object 100 (64 00), offset 0, data 52 03.
            return std::vector<std::vector<std::uint8_t>>{
                {0xE0, 0x64, 0x00, 0x00, 0x00, 0x52, 0x03}};
        }
        return PositiveAnswer(request);
    };
    line.notifications.clear();
    std::array<std::uint8_t, 4> guard{0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(sock.ReadObject(102, 0, &guard[1], 2, 1), 0);
    EXPECT_EQ(guard, (std::array<std::uint8_t, 4>{0xAA, 0xAA, 0xAA, 0xAA}));
    EXPECT_TRUE(line.notifications.empty());
    // The same answer is accepted by a read that asks for object 100 at offset 0, and it lands
    // exactly in guard[1..2].
    EXPECT_EQ(sock.ReadObject(100, 0, &guard[1], 2, 1), 1) << "the object it names is taken";
    EXPECT_EQ(guard, (std::array<std::uint8_t, 4>{0xAA, 0x52, 0x03, 0xAA}));
}

TEST_F(CSockTest, WaitGivesUpWithoutProgressAndALateAnswerDoesNotReachTheBuffer) {
    std::vector<std::uint8_t> lastRequest;
    line.unit = [&](const std::vector<std::uint8_t>& request) {
        lastRequest = request;
        return std::vector<std::vector<std::uint8_t>>{};
    };
    value = 0x5555;
    const auto start = line.clock.now;
    EXPECT_EQ(sock.ReadObject(100, 0, &value, 2, 1), 0);
    EXPECT_GE(line.clock.now - start, 1872u);
    // The call gives up after the wait limit, since nothing moves in the queue.
    EXPECT_LT(line.clock.now - start, 1950u);
    EXPECT_EQ(sock.QueueDepth(), 1) << "the entry stays queued";

    // The unit comes back and answers the old entry.
    line.unit = [](const std::vector<std::uint8_t>& request) { return PositiveAnswer(request); };
    // Lets the still-queued entry be retried and answered on the fake clock.
    line.clock.Sleep(3000);
    EXPECT_EQ(sock.QueueDepth(), 0);
    // The late answer is consumed, but it never reaches the buffer of a call that has already
    // returned.
    EXPECT_EQ(value, 0x5555);
}

TEST_F(CSockTest, WaitIsRenewedWhileTheQueueMoves) {
    // Twenty reads ahead, each answered after 150 ms: the queue moves all the
    // time, so the waiting call outlasts one wait limit and still succeeds.
    static std::uint16_t values[20];
    for (auto& v : values) sock.ReadObject(100, 0, &v, 2, 0);
    // Each of the 21 reads is now answered after 150 ms, about 3150 ms in all, well past one 1872
    // ms limit.
    line.answerDelay = 15;
    const auto start = line.clock.now;
    EXPECT_EQ(sock.ReadObject(102, 0, &value, 2, 1), 1);
    EXPECT_GT(line.clock.now - start, 1872u);
    EXPECT_EQ(value, 0x1111);
}

}  // namespace
}  // namespace varnok::test
