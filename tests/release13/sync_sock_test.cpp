// The 1.3 build's synchronous link object on the fake line: requests,
// answers, chunks and the session, with time moved by the fake clock.
#include "release13/sync_sock.h"

#include <gtest/gtest.h>

#include "tests/release13/sync_line.h"

namespace varnok::test {
namespace {

using Strings = std::vector<std::string>;

// Fixture for tests that begin with a session already open: SetUp opens it and clears the requests
// seen while it opened, so each test's expected request lists hold only its own traffic.
class SyncSockTest : public ::testing::Test {
protected:
    void SetUp() override {
        // ASSERT inside SetUp stops the test before its body runs if the session does not open.
        ASSERT_EQ(line.Open(), 1);
        line.seen.clear();
    }
    // Time the clock moved during `call`.
    template <typename Call>
    std::uint32_t Took(Call call) {
        // Reads the fake clock before and after the call. Unsigned subtraction gives the elapsed
        // milliseconds, which the tests compare with poll steps and time-outs.
        const std::uint32_t start = line.clock.now;
        call();
        return line.clock.now - start;
    }

    SyncLine line;
    // A reference into `line`, so the fixture's calls and the fake line act on the same link
    // object.
    release13::CSock& sock = line.sock;
};

TEST(SyncSockSession, OpenSendsTheSessionSequenceAndMarksTheSessionOpenOnlyAtItsEnd) {
    SyncLine line;
    std::vector<int> openWhenSeen;
    // Records sessionOpen as each of the three opening requests reaches the unit, to show the flag
    // is set only after the last answer.
    line.unit = [&](const std::vector<std::uint8_t>& request) {
        openWhenSeen.push_back(line.sock.sessionOpen.load());
        return PositiveAnswer(request);
    };
    ASSERT_EQ(line.Open(), 1);
    EXPECT_EQ(Requests(line.seen),
              (Strings{"81", "10 80 00 E1 88 13 C8 00 20 03 57 02 00 00 00 00", "3E 01"}));
    ASSERT_EQ(line.seen.size(), 3u);
    // The second request goes out at 9600 baud and the TesterPresent at 57600, so the speed
    // changes between those two steps.
    EXPECT_EQ(line.seen[1].baud, 9600u);
    EXPECT_EQ(line.seen[2].baud, 57600u);
    EXPECT_EQ((line.link.Timing()), (LinkTiming{500, 20, 80, 59, 0, 0}));
    EXPECT_EQ(openWhenSeen, (std::vector<int>{0, 0, 0})) << "not open while TesterPresent is out";
    EXPECT_EQ(line.sock.sessionOpen.load(), 1);
}

TEST(SyncSockSession, AFailedOpenLeavesThePortOpenUntilTheSessionIsDropped) {
    // Each pass refuses one of the three opening services with a 7F answer, so every stage of the
    // open is made to fail in turn.
    for (std::uint8_t refused : {0x81, 0x10, 0x3E}) {
        SyncLine line;
        line.unit = [refused](const std::vector<std::uint8_t>& request) {
            return request[0] == refused ? Answers{{0x7F, refused, 0x22}} : PositiveAnswer(request);
        };
        EXPECT_EQ(line.Open(), 0) << int(refused);
        EXPECT_EQ(line.sock.sessionOpen.load(), 0);
        // The port stays open after a refused open; only DropSession closes it.
        EXPECT_TRUE(line.channel.open);
        const std::size_t sent = line.seen.size();
        EXPECT_EQ(line.sock.DropSession(), 1);
        EXPECT_FALSE(line.channel.open);
        // With the port closed, ReadObject returns 0 at once, and the next check shows no request
        // was written.
        EXPECT_EQ(line.sock.ReadObject(100, 0, nullptr, 2), 0) << "no port, no request";
        EXPECT_EQ(line.seen.size(), sent) << "nothing reaches the line after the drop";
    }
}

TEST(SyncSockSession, CloseSendsBothStopRequestsAndWaitsForEach) {
    for (bool silent : {false, true}) {
        SyncLine line;
        ASSERT_EQ(line.Open(), 1);
        line.seen.clear();
        // A null unit answers nothing, so each stop request runs to its full wait.
        if (silent) line.unit = nullptr;
        const std::uint32_t start = line.clock.now;
        EXPECT_EQ(line.sock.CloseSession(), 1);
        // A silent unit makes each stop request wait 1000 ms; neither is
        // repeated, so StopCommunication finds the line free at 9600.
        EXPECT_EQ(Requests(line.seen), (Strings{"20", "82"})) << silent;
        // StopDiagnosticSession goes out at the session's 57600 baud, and StopCommunication after
        // the drop back to 9600.
        EXPECT_EQ(line.seen.front().baud, 57600u);
        EXPECT_EQ(line.seen.back().baud, 9600u);
        EXPECT_GE(line.clock.now - start, silent ? 2500u : 700u);
        EXPECT_EQ(line.sock.sessionOpen.load(), 0);
        EXPECT_FALSE(line.channel.open);
    }
}

// A polling read whose answers are lost: the caller gives up after 1000 ms
// while the link still repeats the read. StopDiagnosticSession used to be
// refused at once (the link was busy), and the link's third try went out
// after the switch to 9600 baud. Now the attempt on the line is the read's
// last and is waited for, and the stop goes out at the session's speed.
TEST(SyncSockSession, AReadGivenUpWhileTheLinkRepeatsItNoLongerKeepsTheStopOffTheLine) {
    SyncLine line;
    ASSERT_EQ(line.Open(), 1);
    line.seen.clear();
    int reads = 0;
    line.unit = [&reads](const std::vector<std::uint8_t>& request) {
        // The first two A0 reads get no answer, and a later A0 would be answered. Other services
        // are always answered positively.
        if (request[0] == 0xA0 && ++reads <= 2) return Answers{};
        return PositiveAnswer(request);
    };
    std::uint16_t value = 0;
    // Returns 0 after the caller's wait while the link still holds the read.
    EXPECT_EQ(line.sock.ReadObject(100, 0, &value, 2), 0);
    EXPECT_EQ(line.sock.CloseSession(), 1);
    EXPECT_EQ(Requests(line.seen),
              (Strings{"A0 64 00 00 00 02 00", "A0 64 00 00 00 02 00", "20", "82"}));
    ASSERT_EQ(line.seen.size(), 4u);
    EXPECT_EQ(line.seen[2].baud, 57600u);
    EXPECT_EQ(line.seen[3].baud, 9600u);
    // Moves the fake clock well past any remaining retry, to show no request is left queued to
    // repeat.
    line.clock.Sleep(3000);
    EXPECT_EQ(line.seen.size(), 4u) << "nothing repeated afterwards";
}

TEST(SyncSockSession, DropSessionSaysNothingToTheUnit) {
    SyncLine line;
    ASSERT_EQ(line.Open(), 1);
    line.seen.clear();
    // Unlike CloseSession, no stop requests are written; the port is simply closed and the flag
    // cleared.
    EXPECT_EQ(line.sock.DropSession(), 1);
    EXPECT_TRUE(line.seen.empty());
    EXPECT_EQ(line.sock.sessionOpen.load(), 0);
    EXPECT_FALSE(line.channel.open);
}

TEST_F(SyncSockTest, ServicesAreEncodedAsTheUnitExpectsAndTheLocalIdentifierReadIsNotAvailable) {
    struct Case {
        std::uint8_t service;
        const char* data;  // null: refused without sending
    };
    // A null data string marks a service that Request refuses without writing anything; 0x21 and
    // 0x55 are refused this way.
    const Case cases[] = {
        {0x81, "81"},       {0x82, "82"},    {0x20, "20"},    {0x3E, "3E 01"}, {0x1A, "1A 80"},
        {0x18, "18 FF FF"}, {0x14, "14 FF"}, {0x21, nullptr}, {0x55, nullptr},
    };
    std::array<std::uint8_t, 256> buffer{};
    for (const Case& c : cases) {
        line.seen.clear();
        // Request returns 1 only when the request was sent and answered; the object, offset and
        // length arguments are zero here.
        EXPECT_EQ(sock.Request(0x10, c.service, 0, 0, 0, buffer.data()), c.data ? 1 : 0)
            << int(c.service);
        EXPECT_EQ(Requests(line.seen), c.data ? Strings{c.data} : Strings{}) << int(c.service);
    }
    line.seen.clear();
    const std::uint8_t bytes[] = {0x34, 0x12, 0x78};
    // Object and length go out little-endian. 1009 is 0x03F1, so the bytes are "F1 03", then
    // offset 06 00, then the three data bytes.
    EXPECT_EQ(sock.WriteObject(1009, 6, bytes, 3), 1);
    // 600 is 0x0258, giving "58 02", and a length of 58 is 0x3A.
    EXPECT_EQ(sock.ReadObject(600, 0, buffer.data(), 58), 1);
    EXPECT_EQ(sock.ClearFaults(), 1);
    EXPECT_EQ(Requests(line.seen),
              (Strings{"A1 F1 03 06 00 34 12 78", "A0 58 02 00 00 3A 00", "14 FF"}));
}

TEST_F(SyncSockTest, ObjectCallsGoOutInChunksOf250AndStopAtTheFirstFailure) {
    struct Case {
        std::int32_t length;
        int refuseChunk;  // the request the unit refuses, -1 for none
        int result;
        Strings requests;
    };
    // Each case is the length, the chunk index to refuse, the expected result and the exact
    // requests. For 251 bytes from offset 8, the first chunk asks for 0xFA (250) bytes at 8. The
    // second asks for 1 byte at 0x0102, which is 258 = 8 + 250.
    const Case cases[] = {
        {0, -1, 1, {}},
        {250, -1, 1, {"A0 64 00 08 00 FA 00"}},
        {251, -1, 1, {"A0 64 00 08 00 FA 00", "A0 64 00 02 01 01 00"}},
        {500, -1, 1, {"A0 64 00 08 00 FA 00", "A0 64 00 02 01 FA 00"}},
        {251, 0, 0, {"A0 64 00 08 00 FA 00"}},
        {251, 1, 0, {"A0 64 00 08 00 FA 00", "A0 64 00 02 01 01 00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " bytes, refused " << c.refuseChunk);
        int index = 0;
        // The chunk index counts requests, so chunk 0 answers with 0x11 bytes, chunk 1 with 0x22,
        // and so on.
        line.unit = [&](const std::vector<std::uint8_t>& request) {
            // Each chunk's bytes tell which chunk they came from.
            const int chunk = index++;
            if (chunk == c.refuseChunk) return Answers{{0x7F, 0xA0, 0x31}};
            return PositiveAnswer(request, static_cast<std::uint8_t>(0x11 * (chunk + 1)));
        };
        line.seen.clear();
        // One extra zero byte past the length shows whether an answer is copied beyond the
        // requested length.
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(c.length) + 1, 0);
        EXPECT_EQ(sock.ReadObject(100, 8, buffer.data(), c.length), c.result);
        EXPECT_EQ(Requests(line.seen), c.requests);
        // Byte 249 is the last from the first chunk, and byte 250 the first from the second, so
        // the two checks prove the offset into the buffer advances by 250.
        if (c.result == 1 && c.length > 250) {
            EXPECT_EQ(buffer[249], 0x11);
            EXPECT_EQ(buffer[250], 0x22) << "the second chunk lands after the first";
        }
        EXPECT_EQ(buffer.back(), 0) << "nothing past the call's length";
    }
    line.unit = [](const std::vector<std::uint8_t>& request) { return PositiveAnswer(request); };
    line.seen.clear();
    std::vector<std::uint8_t> bytes(251, 0x5A);
    EXPECT_EQ(sock.WriteObject(1101, 0, bytes.data(), 251), 1);
    ASSERT_EQ(line.seen.size(), 2u);
    // 255 bytes are a five-byte header plus a full chunk of 250 bytes. The tail is 1101 = 0x044D,
    // offset 250 = 0xFA, and one data byte.
    EXPECT_EQ(line.seen[0].data.size(), 255u);
    EXPECT_EQ(Hex(line.seen[1].data), "A1 4D 04 FA 00 5A");
}

TEST_F(SyncSockTest, ObjectRequestsAbove250BytesAreRefusedWithoutSending) {
    std::vector<std::uint8_t> buffer(300);
    for (std::uint8_t service : {0xA0, 0xA1}) {
        // Lengths above 250 and negative lengths are both refused for read and write alike.
        EXPECT_EQ(sock.Request(0x10, service, 100, 0, 251, buffer.data()), 0);
        EXPECT_EQ(sock.Request(0x10, service, 100, 0, -1, buffer.data()), 0);
    }
    EXPECT_EQ(sock.ReadObject(100, 0, buffer.data(), -2), 0);
    EXPECT_TRUE(line.seen.empty());
}

TEST_F(SyncSockTest, AnAnswerComingAtOnceStillTakesTwoPollSteps) {
    std::uint16_t value = 0;
    // An answer that is ready at once still costs two poll steps of the fake clock, 100 ms in all.
    // 0x1111 is the default fill of PositiveAnswer.
    EXPECT_EQ(Took([&] { EXPECT_EQ(sock.ReadObject(100, 0, &value, 2), 1); }), 100u);
    EXPECT_EQ(value, 0x1111);
}

TEST_F(SyncSockTest, ARefusalEndsTheRequestAtOnceWhateverItRefersTo) {
    // A 7F answer ends the read whichever service it names, including 0x1A, which is not the one
    // that was sent.
    for (std::uint8_t refused : {0xA0, 0x1A}) {
        line.unit = [refused](const std::vector<std::uint8_t>&) {
            return Answers{{0x7F, refused, 0x31}};
        };
        std::uint16_t value = 0xBEEF;
        // Less than the 100 ms of two poll steps, and the buffer keeps its 0xBEEF marker.
        EXPECT_LT(Took([&] { EXPECT_EQ(sock.ReadObject(100, 0, &value, 2), 0); }), 100u);
        EXPECT_EQ(value, 0xBEEF);
    }
}

TEST_F(SyncSockTest, ALateAnswerForAnotherReadIsDiscardedAndTheWaitGoesOn) {
    // An earlier read that gave up waiting: its answer is held when the
    // next request goes out.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> stale;
    };
    const Case cases[] = {
        {"another object", {0xA0, 0x66, 0x00, 0x00, 0x00, 0x02, 0x00}},
        {"another offset", {0xA0, 0x64, 0x00, 0x02, 0x00, 0x02, 0x00}},
    };
    for (const Case& c : cases) {
        // The stale request is answered with 0x99 bytes and the awaited read with 0x11, so the
        // value read shows which answer was taken.
        line.unit = [stale = c.stale](const std::vector<std::uint8_t>& request) {
            return PositiveAnswer(request, request == stale ? 0x99 : 0x11);
        };
        // Sends the stale read directly through the link, bypassing CSock, and Settle lets its
        // answer arrive first.
        ASSERT_EQ(
            line.link.LinkSend(0x10, static_cast<std::uint16_t>(c.stale.size()), c.stale.data()),
            1);
        line.Settle();
        std::uint16_t value = 0;
        EXPECT_EQ(sock.ReadObject(100, 0, &value, 2), 1) << c.name;
        EXPECT_EQ(value, 0x1111) << c.name;
    }
}

TEST_F(SyncSockTest, AnswersThatDoNotFitTheReadNeverReachTheBuffer) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> answer;
        std::uint32_t atMost;  // ms
    };
    // The first answer names the right object and offset but carries three data bytes for a 2-byte
    // read. The second is too short to name an object or offset, so it is never matched and the
    // read runs to its time-out.
    const Case cases[] = {
        {"more data than asked, refused at once",
         {0xE0, 0x64, 0x00, 0x00, 0x00, 0x11, 0x22, 0x33},
         100},
        {"too short to name its object, waited out", {0xE0, 0x64}, 1050},
    };
    for (const Case& c : cases) {
        line.unit = [answer = c.answer](const std::vector<std::uint8_t>&) {
            return Answers{answer};
        };
        std::array<std::uint8_t, 4> guard{0xAA, 0xAA, 0xAA, 0xAA};
        // The read targets guard[1], so a write of more than two bytes, or to the wrong place,
        // would change an 0xAA around it.
        EXPECT_LE(Took([&] { EXPECT_EQ(sock.ReadObject(100, 0, &guard[1], 2), 0) << c.name; }),
                  c.atMost)
            << c.name;
        EXPECT_EQ(guard, (std::array<std::uint8_t, 4>{0xAA, 0xAA, 0xAA, 0xAA})) << c.name;
    }
}

TEST_F(SyncSockTest, ARequestWhileTheLinkStillRepeatsAnOldOneReturnsAtOnce) {
    line.unit = nullptr;
    std::uint16_t value = 0;
    const std::uint32_t waited = Took([&] { EXPECT_EQ(sock.ReadObject(100, 0, &value, 2), 0); });
    // The read gives up after 1000 ms, within one 50 ms poll step.
    EXPECT_GE(waited, 1000u);
    EXPECT_LE(waited, 1050u);
    EXPECT_EQ(Requests(line.seen), (Strings(2, "A0 64 00 00 00 02 00")))
        << "sent, and repeated after the 800 ms response time-out";

    line.unit = [](const std::vector<std::uint8_t>& request) { return PositiveAnswer(request); };
    // The link is still busy with the earlier read, so this one fails without waiting and without
    // sending.
    EXPECT_EQ(Took([&] { EXPECT_EQ(sock.ReadObject(102, 0, &value, 2), 0); }), 0u);
    EXPECT_EQ(line.seen.size(), 2u) << "nothing more on the line";

    line.clock.Sleep(2000);  // the link gives the old request up after its third try
    EXPECT_EQ(sock.ReadObject(102, 0, &value, 2), 1);
}

TEST_F(SyncSockTest, IdentificationIsCopiedWithoutAZeroAndWithinTheGivenLength) {
    // The answer is 0x5A followed by 0x80 and the 20 letters A to T, 22 bytes in all.
    line.unit = [](const std::vector<std::uint8_t>&) {
        std::vector<std::uint8_t> answer{0x5A, 0x80};
        for (int i = 0; i < 20; ++i) answer.push_back(static_cast<std::uint8_t>('A' + i));
        return Answers{answer};
    };
    for (std::int32_t length : {0, 10}) {
        std::array<std::uint8_t, 256> text;
        text.fill(0xCC);
        ASSERT_EQ(sock.Request(0x10, 0x1A, 0, 0, length, text.data()), 1);
        // With length 0, every byte after the leading 0x5A is copied: 0x80 plus 20 letters is 21
        // bytes. With 10, only 0x80 and nine letters are copied.
        const std::size_t copied = length == 0 ? 21 : 10;
        EXPECT_EQ(text[0], 0x80);
        EXPECT_EQ(std::string(text.begin() + 1, text.begin() + static_cast<long>(copied)),
                  std::string("ABCDEFGHIJKLMNOPQRST").substr(0, copied - 1));
        // The byte just past the copy keeps its 0xCC fill, so no terminating zero is written.
        EXPECT_EQ(text[copied], 0xCC) << length;
    }
}

TEST_F(SyncSockTest, StoreSettingsPollsUntilTheUnitReportsTheResult) {
    struct Case {
        std::vector<std::uint16_t> statuses;
        int result;
    };
    // Status 1 keeps the polling going, 0 ends it with success and 2 ends it with failure. So {1,
    // 1, 0} takes three reads and returns 1, and {2} takes one read and returns 0.
    for (const Case& c : {Case{{1, 1, 0}, 1}, Case{{2}, 0}, Case{{0}, 1}}) {
        std::size_t reads = 0;
        line.seen.clear();
        line.unit = [&reads, &c](const std::vector<std::uint8_t>& request) {
            if (request[0] != 0xA0) return PositiveAnswer(request);
            // Indexes the statuses with a clamp, so reads past the end repeat the last status.
            const std::uint16_t status = c.statuses.at(std::min(reads++, c.statuses.size() - 1));
            // The answer names object 0x2714 at offset 0 and carries the status little-endian.
            return Answers{{0xE0, 0x14, 0x27, 0x00, 0x00, static_cast<std::uint8_t>(status),
                            static_cast<std::uint8_t>(status >> 8)}};
        };
        EXPECT_EQ(sock.StoreSettings(), c.result);
        EXPECT_EQ(reads, c.statuses.size());
        Strings expected{"A1 14 27 00 00 01 00"};
        // One write of 1 to that object, then one status read for each poll.
        expected.insert(expected.end(), reads, "A0 14 27 00 00 02 00");
        EXPECT_EQ(Requests(line.seen), expected);
    }
}

}  // namespace
}  // namespace varnok::test
