#include "link/link.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>

#include "tests/link/fake_port.h"

namespace varnok::test {
namespace {

// Appends the checksum to a frame given without it.
std::string WithSum(const std::string& hex) {
    const auto bytes = Bytes(hex);
    const auto sum = static_cast<std::uint8_t>(std::accumulate(bytes.begin(), bytes.end(), 0u));
    return hex + " " + Hex({sum});
}

const std::string kRead200 = "A0 C8 00 00 00 02 00";
const std::string kRead200Frame = "87 10 F0 A0 C8 00 00 00 02 00 F1";
const std::string kPending = "83 F0 10 7F A0 78 1A";
const std::string kAnswer = WithSum("87 F0 10 E0 C8 00 00 00 34 12");

TEST(LinkStart, DefaultGapsWaitForNineQuietTicks) {
    LinkHarness h;
    ASSERT_EQ(h.Send("81"), 1);
    h.Tick(8);
    EXPECT_EQ(h.TakeWritten(), "");
    h.Tick();
    EXPECT_EQ(h.TakeWritten(), "81 10 F0 81 02");
}

TEST(LinkStart, ZeroGapsStartInTheSameCall) {
    LinkHarness h;
    h.UseSessionTiming();
    ASSERT_EQ(h.Send("3E 01"), 1);
    EXPECT_EQ(h.TakeWritten(), "82 10 F0 3E 01 C1");
    EXPECT_EQ(h.Send("81"), 0) << "the transmitter is busy until the answer";
}

TEST(LinkRepeat, UnansweredRequestGoesOutThreeTimesThenSignalsOnce) {
    LinkHarness h;
    h.UseSessionTiming();
    h.Send(kRead200);
    EXPECT_EQ(h.TakeWritten(), kRead200Frame);
    for (int transmission = 2; transmission <= 3; ++transmission) {
        h.Tick(79);
        EXPECT_EQ(h.TakeWritten(), "") << transmission;
        h.Tick();
        EXPECT_EQ(h.TakeWritten(), kRead200Frame) << transmission;
    }
    EXPECT_EQ(h.workerWakes, 0);
    h.Tick(80);
    EXPECT_EQ(h.TakeWritten(), "");
    EXPECT_TRUE(h.TransmitterIdle());
    EXPECT_EQ(h.workerWakes, 1);
    h.Tick(500);
    EXPECT_EQ(h.TakeWritten(), "");
    EXPECT_EQ(h.workerWakes, 1);
}

// Closing a session: the attempt on the line when single attempts are
// switched on is the last, a request sent afterwards gets only one, and the
// worker learns once that the link has given it up.
TEST(LinkRepeat, SingleAttemptsGiveARequestUpAtItsFirstTimeOut) {
    for (const int repeatsBefore : {0, 1}) {
        SCOPED_TRACE(repeatsBefore);
        LinkHarness h;
        h.UseSessionTiming();
        h.Send(kRead200);
        h.TakeWritten();
        for (int i = 0; i < repeatsBefore; ++i) {
            h.Tick(80);
            EXPECT_EQ(h.TakeWritten(), kRead200Frame);
        }
        h.Tick(40);
        h.link.SetSingleAttempt(true);
        EXPECT_FALSE(h.link.TakeGivenUp());
        h.Tick(39);
        EXPECT_TRUE(h.link.Busy());
        h.Tick();
        EXPECT_EQ(h.TakeWritten(), "") << "not repeated";
        EXPECT_FALSE(h.link.Busy());
        EXPECT_EQ(h.workerWakes, 1);
        EXPECT_TRUE(h.link.TakeGivenUp());
        EXPECT_FALSE(h.link.TakeGivenUp()) << "told once";

        // A late answer to it is an answer to nothing.
        h.Feed(kAnswer);
        EXPECT_FALSE(h.Holds());

        ASSERT_EQ(h.Send("20"), 1);
        EXPECT_EQ(h.TakeWritten(), "81 10 F0 20 A1");
        h.Tick(80);
        EXPECT_EQ(h.TakeWritten(), "");
        EXPECT_TRUE(h.link.TakeGivenUp());
    }
}

TEST(LinkRepeat, AnAbandonedRequestEndsAtOnceAndItsAnswerIsDropped) {
    LinkHarness h;
    h.UseSessionTiming();
    h.Send(kRead200);
    h.TakeWritten();
    h.Tick(5);
    h.link.AbandonFrame();
    EXPECT_FALSE(h.link.Busy());
    EXPECT_TRUE(h.link.TakeGivenUp());
    EXPECT_EQ(h.workerWakes, 1);
    h.Feed(kAnswer);
    EXPECT_FALSE(h.Holds());
    h.Tick(300);
    EXPECT_EQ(h.TakeWritten(), "") << "never repeated";
    // An answered request is not given up.
    ASSERT_EQ(h.Send(kRead200), 1);
    h.TakeWritten();
    h.Feed(kAnswer);
    EXPECT_TRUE(h.Holds());
    h.link.AbandonFrame();
    EXPECT_FALSE(h.link.TakeGivenUp());
}

TEST(LinkRepeat, ResponsePendingKeepsTheRequestWaiting) {
    LinkHarness h;
    h.UseSessionTiming();
    h.Send(kRead200);
    h.TakeWritten();
    const auto before = h.link.FramesForMe();
    for (int i = 0; i < 3; ++i) {
        h.Tick(70);  // each pending answer restarts the 80-tick response time
        h.Feed(kPending);
        EXPECT_FALSE(h.Holds());
    }
    h.Tick(70);
    h.Feed(kAnswer);
    EXPECT_TRUE(h.Holds());
    EXPECT_EQ(h.TakeWritten(), "") << "the request was written once";
    EXPECT_EQ(h.link.FramesForMe(), before + 4);
    EXPECT_EQ(h.workerWakes, 1);
    EXPECT_TRUE(h.TransmitterIdle());
}

TEST(LinkReceive, BadChecksumIsDroppedAfterByteTimeoutAndTheRequestRepeated) {
    LinkHarness h;
    h.UseSessionTiming();
    h.Send(kRead200);
    h.TakeWritten();
    h.Feed("87 F0 10 E0 C8 00 00 00 34 12 00");
    EXPECT_FALSE(h.Holds());
    {
        std::lock_guard lock(h.link.linkLock);
        EXPECT_EQ(FrameStatus(h.link.ReceiveBuffer()), FrameBadChecksum);
    }
    h.Tick(20);
    {
        std::lock_guard lock(h.link.linkLock);
        EXPECT_EQ(FrameStatus(h.link.ReceiveBuffer()), FrameEmpty);
    }
    h.Tick(59);
    EXPECT_EQ(h.TakeWritten(), "");
    h.Tick();  // 80 ticks after the last received byte
    EXPECT_EQ(h.TakeWritten(), kRead200Frame);
    EXPECT_EQ(h.workerWakes, 0);
}

TEST(LinkReceive, AnswerWithNoRequestWaitingIsDroppedButCounted) {
    LinkHarness h;
    h.UseSessionTiming();
    h.Feed(kAnswer);
    EXPECT_FALSE(h.Holds());
    EXPECT_EQ(h.link.FramesForMe(), 1u);
    EXPECT_EQ(h.workerWakes, 0);
}

TEST(LinkReceive, AnswerBeforeTheRequestIsFullyWrittenIsDropped) {
    LinkHarness h;
    h.UseSessionTiming();
    h.port.refuseWrites = true;  // the request stalls after nothing was written
    h.Send(kRead200);
    h.Feed(kAnswer);
    EXPECT_FALSE(h.Holds());
}

TEST(LinkReceive, GarbageStopsAtTheSpareByteAndIsDropped) {
    LinkHarness h;
    std::string garbage;
    for (int i = 0; i < 300; ++i) garbage += "FF ";
    h.Feed(garbage);
    {
        std::lock_guard lock(h.link.linkLock);
        EXPECT_EQ(h.link.ReceiveBuffer().count, 260);
        EXPECT_EQ(FrameStatus(h.link.ReceiveBuffer()), FrameBadChecksum);
    }
    h.Tick(4);
    EXPECT_EQ(h.link.ReceiveBuffer().state, 0);
    h.Tick();  // byteTimeout is 5 ticks before the session
    EXPECT_NE(h.link.ReceiveBuffer().state, 0);
    EXPECT_EQ(h.link.FramesForMe(), 0u);
}

TEST(LinkReceive, EchoOfOurOwnFrameIsDropped) {
    LinkHarness h;
    h.UseSessionTiming();
    h.Send(kRead200);
    h.Feed(h.TakeWritten());
    EXPECT_FALSE(h.Holds());
    EXPECT_EQ(h.link.FramesForMe(), 0u);
    h.Feed(kAnswer);
    EXPECT_TRUE(h.Holds());
}

TEST(LinkLineEvents, EveryFrameAndTimeOutIsReportedAndCounted) {
    LinkHarness h;
    h.UseSessionTiming();
    std::vector<std::string> events;
    h.link.SetLineObserver([&events](const LineEvent& e) {
        static const char* const names[] = {"sent",  "echo",   "received", "pending",
                                            "other", "broken", "repeated", "given up"};
        events.push_back(std::string(names[static_cast<int>(e.kind)]) + " " +
                         std::to_string(e.baud) + " " +
                         Hex(std::vector<std::uint8_t>(e.bytes, e.bytes + e.length)));
    });
    h.link.NoteBaud(57600);
    const std::string refusal = WithSum("83 F0 10 7F A0 22");
    const std::string foreign = WithSum("82 33 44 01 02");

    h.Send(kRead200);
    h.Feed(h.TakeWritten());                     // the adapter's echo
    h.Feed(kPending);                            // the unit asks for time
    h.Feed("87 F0 10 E0 C8 00 00 00 34 12 00");  // its answer, damaged
    h.Tick(20);                                  // dropped at the byte time-out
    h.Tick(80);                                  // the request's time-out: once more
    h.Feed(refusal);
    h.Feed("00");  // a stray byte while the answer waits for the worker
    std::uint8_t source = 0;
    std::uint16_t capacity = 0;
    h.link.LinkReceive(source, capacity, nullptr);  // the worker takes the answer
    h.Feed(foreign);
    h.Send(kRead200);
    h.link.AbandonFrame();

    const std::string broken = "87 F0 10 E0 C8 00 00 00 34 12 00";
    EXPECT_EQ(events, (std::vector<std::string>{
                          "sent 57600 " + kRead200Frame,
                          "echo 57600 " + kRead200Frame,
                          "pending 57600 " + kPending,
                          "broken 57600 " + broken,
                          "repeated 57600 " + kRead200Frame,
                          "sent 57600 " + kRead200Frame,
                          "received 57600 " + refusal,
                          "other 57600 " + foreign,
                          "sent 57600 " + kRead200Frame,
                          "given up 57600 " + kRead200Frame,
                      }));
    const LineCounts counts = h.link.Counts();
    EXPECT_EQ(counts.bytesIn, 11u + 7u + 11u + 7u + 1u + 6u);
    EXPECT_EQ(counts.echoes, 1u);
    EXPECT_EQ(counts.framesForMe, 2u);
    EXPECT_EQ(counts.otherFrames, 1u);
    EXPECT_EQ(counts.brokenFrames, 1u);
    EXPECT_EQ(counts.negatives, 1u);
    EXPECT_EQ(counts.negativeService, 0xA0);
    EXPECT_EQ(counts.negativeCode, 0x22);

    h.link.Prepare(h.port, 0xF0);  // a new port starts from nothing
    EXPECT_EQ(h.link.Counts().bytesIn, 0u);
}

TEST(LinkReceive, ShortFormFramesAreNeverForUs) {
    LinkHarness h;
    h.UseSessionTiming();
    h.Send(kRead200);
    h.Feed("02 C1 EF B2");
    EXPECT_FALSE(h.Holds());
    EXPECT_EQ(h.link.FramesForMe(), 0u);
}

TEST(LinkReceive, HandsOverNoMoreThanTheFrameHolds) {
    LinkHarness h;
    h.UseSessionTiming();
    h.Send("81");
    h.Feed(WithSum("83 F0 10 C1 EF 8F"));
    ASSERT_TRUE(h.Holds());
    std::uint8_t source = 0;
    std::uint16_t capacity = 260;
    std::array<std::uint8_t, 260> data{};
    ASSERT_EQ(h.link.LinkReceive(source, capacity, data.data()), 1);
    EXPECT_EQ(capacity, 3);
    EXPECT_EQ(source, 0x10);
    EXPECT_EQ(Hex({data.begin(), data.begin() + 3}), "C1 EF 8F");
    EXPECT_FALSE(h.Holds());
    capacity = 260;
    EXPECT_EQ(h.link.LinkReceive(source, capacity, data.data()), 0);

    // A smaller destination gets only what fits.
    h.Send("81");
    h.Feed(WithSum("83 F0 10 C1 EF 8F"));
    capacity = 2;
    ASSERT_EQ(h.link.LinkReceive(source, capacity, data.data()), 1);
    EXPECT_EQ(capacity, 2);
}

// What a channel may wait for before it reads again: never more than the
// frame still needs, also while a length byte of the frame's own is not in
// and the buffer still holds an earlier frame's.
TEST(LinkReceive, BytesToComeNeverExceedWhatTheFrameStillNeeds) {
    struct Case {
        const char* fed;  // the frame's bytes so far
        int toCome;
    };
    const Case cases[] = {
        {"", 0},
        {"87", 10},  // the length in the format byte: the whole rest
        {"87 F0 10 E0", 7},
        {"87 F0 10 E0 C8 00 00 00 34 12", 1},
        {"80", 3},  // a length byte still to come: the rest of the header only
        {"80 F0 10", 1},
        {"80 F0 10 02", 3},
        {"80 F0 10 02 7E", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fed);
        LinkHarness h;
        // An earlier frame, dropped at the byte time-out, leaves FF where the
        // next frame's length byte goes.
        h.Feed("80 F0 10 FF 3E");
        h.Tick(10);
        h.Feed(c.fed);
        std::lock_guard lock(h.link.linkLock);
        EXPECT_EQ(h.link.ReceiveBytesToCome(), c.toCome);
    }
    LinkHarness h;
    h.UseSessionTiming();
    h.Send(kRead200);
    h.Feed(kAnswer);
    std::lock_guard lock(h.link.linkLock);
    EXPECT_EQ(h.link.ReceiveBuffer().state, 0) << "the answer is held";
    EXPECT_EQ(h.link.ReceiveBytesToCome(), 0);
}

TEST(LinkServer, RequestForUsIsAnsweredWithResponsePendingUntilAnswered) {
    LinkHarness h;
    h.UseSessionTiming();
    h.Feed(WithSum("82 F0 10 3E 01"));
    EXPECT_TRUE(h.Holds());
    EXPECT_EQ(h.workerWakes, 1);
    const std::string pending = WithSum("83 10 F0 7F 3E 78");
    for (int repeat = 0; repeat < 3; ++repeat) {
        h.Tick(58);
        EXPECT_EQ(h.TakeWritten(), "") << repeat;
        h.Tick();
        EXPECT_EQ(h.TakeWritten(), pending) << repeat;
        EXPECT_TRUE(h.TransmitterIdle()) << "a response frees the transmitter at its last byte";
    }
    EXPECT_EQ(h.workerWakes, 4);  // the held request, then one per response sent

    // The answer goes out at once on an idle line and ends the repeats.
    EXPECT_EQ(h.Send("7E", 0x10), 1);
    EXPECT_EQ(h.TakeWritten(), WithSum("81 10 F0 7E"));
    h.Tick(200);
    EXPECT_EQ(h.TakeWritten(), "");
}

TEST(LinkServer, SendWhileResponsePendingIsOnTheLineIsParked) {
    LinkHarness h;  // default gaps: the pending frame waits for quiet before it starts
    h.Feed(WithSum("82 F0 10 3E 01"));
    h.Tick(3);  // pendingInterval: the 7F 3E 78 frame is taken but not yet started
    EXPECT_FALSE(h.TransmitterIdle());
    EXPECT_EQ(h.TakeWritten(), "");
    EXPECT_EQ(h.Send("7E"), 1) << "parked as the deferred answer";
    EXPECT_EQ(h.Send("7E"), 0) << "the slot is taken";
    h.Tick();
    EXPECT_EQ(h.TakeWritten(), WithSum("83 10 F0 7F 3E 78"));
    h.Tick(3);  // the pending timer runs out again: the parked answer is taken
    h.Tick(4);  // and starts once the line has been quiet for more than 3 ticks
    EXPECT_EQ(h.TakeWritten(), WithSum("81 10 F0 7E"));
    EXPECT_EQ(h.Send("81"), 1) << "the slot is free again";
}

TEST(LinkTransmit, RefusedWriteLeavesThePositionForTheByteTimeout) {
    LinkHarness h;
    h.UseSessionTiming();
    h.port.refuseWrites = true;
    h.Send(kRead200);
    EXPECT_EQ(h.TakeWritten(), "");
    h.port.refuseWrites = false;
    h.Tick();  // the start rule tries again at the next tick
    EXPECT_EQ(h.TakeWritten(), kRead200Frame);
}

int QuietTicksOf(LinkHarness& h) {
    std::lock_guard lock(h.link.linkLock);
    return h.link.QuietTicks();
}

TEST(LinkQuietTicks, CountTheTicksBeforeOneThatMayAct) {
    LinkHarness idle;
    EXPECT_EQ(QuietTicksOf(idle), Link::kQuietTicksLongest) << "no timer runs";

    LinkHarness waiting;
    waiting.Send("81");
    EXPECT_EQ(QuietTicksOf(waiting), 0) << "the frame waits for the start rule";

    LinkHarness asked;
    asked.UseSessionTiming();
    asked.Send(kRead200);
    EXPECT_EQ(QuietTicksOf(asked), 79) << "the 80th tick repeats the request";
    asked.Feed("87 F0");
    EXPECT_EQ(QuietTicksOf(asked), 19) << "the byte time-out of the answer coming in";
}

// The same events on two links: one ticked at every tick, and one that
// leaves the ticks its QuietTicks calls quiet until its next event or the
// tick after them, and then runs them one after another before the event,
// as the POSIX channel does: its link thread before the received bytes or
// the transmit step that woke it, and a send itself before it takes its
// frame (SerialPort::CatchUp, on the sending thread). A frame sent after
// ticks slept through therefore starts as on a link ticked on time: at
// once with the session's gaps of 0, and at the first tick after the send
// that finds the line quiet long enough with the default gaps. Both links
// must write the same bytes and wake the worker at the same ticks, and be
// in the same state at every event.
class OnTimeAndLate {
public:
    explicit OnTimeAndLate(bool sessionTiming) {
        if (sessionTiming) {
            onTime.UseSessionTiming();
            late.UseSessionTiming();
        }
        Settle();
    }
    void Ticks(int count) {
        for (int i = 0; i < count; ++i) {
            onTime.Tick();
            if (quiet > 0) {
                --quiet;
                ++owed;
                ++deferred;
            } else {
                RunOwed();
                late.Tick();
                Settle();
            }
            EXPECT_EQ(late.TakeWritten(), onTime.TakeWritten()) << "tick " << i + 1;
            EXPECT_EQ(late.workerWakes, onTime.workerWakes) << "tick " << i + 1;
        }
    }
    void Feed(const std::string& hex) {
        RunOwed();
        onTime.Feed(hex);
        late.Feed(hex);
        Settle();
        Compare("after feeding " + hex);
    }
    void Send(const std::string& hex) {
        RunOwed();
        EXPECT_EQ(late.Send(hex), onTime.Send(hex)) << hex;
        Settle();
        Compare("after sending " + hex);
    }
    void End() {
        RunOwed();
        Compare("at the end");
    }
    int deferred = 0;

private:
    void RunOwed() {
        late.Tick(owed);
        owed = 0;
    }
    void Settle() { quiet = QuietTicksOf(late); }
    void Compare(const std::string& where) {
        EXPECT_EQ(late.TakeWritten(), onTime.TakeWritten()) << where;
        EXPECT_EQ(late.workerWakes, onTime.workerWakes) << where;
        std::lock_guard lateLock(late.link.linkLock);
        std::lock_guard onTimeLock(onTime.link.linkLock);
        EXPECT_EQ(late.link.IdleTicks(), onTime.link.IdleTicks()) << where;
        EXPECT_EQ(late.link.TransmitBuffer().state, onTime.link.TransmitBuffer().state) << where;
        EXPECT_EQ(late.link.TransmitBuffer().count, onTime.link.TransmitBuffer().count) << where;
        EXPECT_EQ(late.link.ReceiveBuffer().state, onTime.link.ReceiveBuffer().state) << where;
        EXPECT_EQ(late.link.ReceiveBuffer().count, onTime.link.ReceiveBuffer().count) << where;
        EXPECT_EQ(late.link.QuietTicks(), onTime.link.QuietTicks()) << where;
    }

    LinkHarness onTime;
    LinkHarness late;
    int quiet = 0;
    int owed = 0;
};

TEST(LinkQuietTicks, RunLateTheyLeaveTheLinkAsTicksOnTimeDo) {
    const std::string answer = kAnswer;
    const struct {
        const char* name;
        bool sessionTiming;
        std::function<void(OnTimeAndLate&)> events;
    } cases[] = {
        {"an unanswered request repeats three times", true,
         [](OnTimeAndLate& links) {
             links.Send(kRead200);
             links.Ticks(300);
         }},
        {"a pause inside the answer restarts the response time", true,
         [&answer](OnTimeAndLate& links) {
             links.Send(kRead200);
             links.Ticks(50);
             links.Feed(answer.substr(0, 11));
             links.Ticks(15);
             links.Feed(answer.substr(12));
             links.Ticks(30);
             links.Send(kRead200);
             links.Ticks(70);
             links.Feed(answer);
             links.Ticks(40);
         }},
        {"an answer cut short is dropped after the byte time-out", true,
         [&answer](OnTimeAndLate& links) {
             links.Send(kRead200);
             links.Ticks(10);
             links.Feed(answer.substr(0, 8));
             links.Ticks(150);
         }},
        {"a request for us is answered with response-pending until answered", true,
         [](OnTimeAndLate& links) {
             links.Feed(WithSum("82 F0 10 3E 01"));
             links.Ticks(130);
             links.Send("7E");
             links.Ticks(50);
         }},
        {"with the default gaps a frame waits for quiet ticks", false,
         [](OnTimeAndLate& links) {
             links.Ticks(30);
             links.Send("81");
             links.Ticks(40);
             links.Feed(WithSum("82 F0 10 3E 01"));
             links.Ticks(3);
             links.Send("7E");
             links.Ticks(20);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OnTimeAndLate links(c.sessionTiming);
        c.events(links);
        links.End();
        EXPECT_GT(links.deferred, 0) << "some ticks were left until later";
    }
}

}  // namespace
}  // namespace varnok::test
