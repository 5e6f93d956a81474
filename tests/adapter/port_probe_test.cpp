// The probe on a fake line: the link runs tick by tick on the fake clock,
// so the probe's times (its limit, the round trip) are exact and nothing
// sleeps.
#include "adapter/port_probe.h"

#include <gtest/gtest.h>

#include "link/services.h"
#include "tests/link/fake_line.h"

namespace varnok::test {
namespace {

using Data = std::vector<std::uint8_t>;

std::vector<std::uint8_t> Services(const std::vector<SeenFrame>& seen) {
    std::vector<std::uint8_t> services;
    for (const SeenFrame& frame : seen) services.push_back(frame.data.at(0));
    return services;
}

class ProbeOnFakeLine : public ::testing::Test {
protected:
    ProbeResult Probe(const std::atomic<bool>* cancelled = nullptr) {
        const std::uint32_t start = line.clock.now;
        PortProbe probe(line.link, line.channel, line.clock);
        ProbeResult result = probe.Probe("/dev/ttyUSB0", cancelled);
        elapsedMs = line.clock.now - start;
        EXPECT_FALSE(line.channel.open) << "the port is closed at the end";
        return result;
    }

    FakeUnitLine line;
    std::uint32_t elapsedMs = 0;
};

TEST_F(ProbeOnFakeLine, AnsweringUnitGetsStopCommunicationAndItsRoundTripIsTimed) {
    line.answerDelay = 3;  // ticks from the request's end to the answer
    line.unit = [](const Data& request) -> std::vector<Data> {
        if (request[0] == kStartCommunication) return {{0xC1, 0xEF, 0x8F}};
        if (request[0] == kStopCommunication) return {{0xC2}};
        return {};
    };
    const ProbeResult result = Probe();
    EXPECT_TRUE(result.unitAnswered);
    EXPECT_TRUE(result.stopAnswered);
    EXPECT_EQ(result.portError, PortError::None);
    ASSERT_TRUE(result.roundTripMs.has_value());
    EXPECT_EQ(*result.roundTripMs, 30u);
    EXPECT_EQ(Services(line.seen), (std::vector<std::uint8_t>{0x81, 0x82}));
    EXPECT_EQ(line.channel.baud, kLineBaud);
}

TEST_F(ProbeOnFakeLine, SilentLineIsGivenUpAfterThreeAttemptsWellInsideTheLimit) {
    const ProbeResult result = Probe();
    EXPECT_FALSE(result.unitAnswered);
    EXPECT_FALSE(result.echoSeen);
    EXPECT_FALSE(result.roundTripMs.has_value());
    EXPECT_EQ(Services(line.seen), (std::vector<std::uint8_t>{0x81, 0x81, 0x81}));
    EXPECT_LT(elapsedMs, PortProbe::kProbeLimitMs);
}

TEST_F(ProbeOnFakeLine, RefusalIsNoUnitOfOursAndGetsNoStopCommunication) {
    line.unit = [](const Data& request) -> std::vector<Data> {
        return {{kNegativeResponse, request[0], 0x11}};
    };
    const ProbeResult result = Probe();
    EXPECT_FALSE(result.unitAnswered);
    EXPECT_TRUE(result.refused);
    EXPECT_EQ(Services(line.seen), (std::vector<std::uint8_t>{0x81}));
}

TEST_F(ProbeOnFakeLine, PortThatDoesNotOpenIsNotWrittenTo) {
    line.channel.failOpen = true;
    line.channel.failWith = PortError::InUse;
    const ProbeResult result = Probe();
    EXPECT_EQ(result.portError, PortError::InUse);
    EXPECT_TRUE(line.port.written.empty());
    EXPECT_TRUE(line.seen.empty());
}

TEST_F(ProbeOnFakeLine, CancelledProbeOpensNoPort) {
    const std::atomic<bool> cancelled{true};
    const ProbeResult result = Probe(&cancelled);
    EXPECT_TRUE(result.cancelled);
    EXPECT_TRUE(line.channel.openedPath.empty());
    EXPECT_TRUE(line.port.written.empty());
}

// "Отмена" while StartCommunication waits for its answer: the request is
// given up at once, not repeated, and the port is closed.
TEST_F(ProbeOnFakeLine, CancelWhileWaitingGivesTheRequestUp) {
    std::atomic<bool> cancelled{false};
    line.unit = [&](const Data&) -> std::vector<Data> {
        cancelled = true;
        return {};
    };
    const ProbeResult result = Probe(&cancelled);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(Services(line.seen), (std::vector<std::uint8_t>{0x81}));
    EXPECT_LT(elapsedMs, 200u);
}

// A driver that takes the port but whose line never moves (no tick, no
// write completing): the link never gives up by itself, and the probe's
// own limit lets the port go.
TEST(ProbeOnStuckChannel, LetsThePortGoAtItsLimit) {
    FakePort port;
    Link link;
    FakeChannel channel(link, port);
    FakeClock clock{[] {}};
    PortProbe probe(link, channel, clock);
    const std::uint32_t start = clock.now;
    const ProbeResult result = probe.Probe("/dev/ttyUSB0");
    EXPECT_FALSE(result.unitAnswered);
    EXPECT_LE(clock.now - start, PortProbe::kProbeLimitMs);
    EXPECT_FALSE(channel.open);
    std::lock_guard lock(link.linkLock);
    EXPECT_NE(link.TransmitBuffer().state, 0) << "the request is abandoned, not left on the link";
}

}  // namespace
}  // namespace varnok::test
