// "Найти блок" and the adapter check's probe on real pseudo-terminals: the
// POSIX serial channel with its link thread, and varnok-unit in-process
// speaking real frames.
#include "adapter/unit_finder.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <memory>
#include <sstream>

#include "adapter/adapter_check.h"
#include "adapter/port_probe.h"
#include "link/native_serial_channel.h"
#include "link/services.h"
#include "tests/support/pty_pair.h"
#include "tools/virtual-unit/virtual_unit.h"

namespace varnok::test {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

std::string PortName(const std::string& path) {
    return path.substr(std::string("/dev/").size());
}

// The unit on a pseudo-terminal of its own, its trace kept.
struct Unit {
    explicit Unit(unit::LineOptions line = {}) {
        unit::UnitOptions options;
        options.model.driver = false;
        options.line = line;
        options.line.trace = true;
        unit = std::make_unique<unit::VirtualUnit>(options);
        unit->SetTraceStream(&trace);
        std::string error;
        started = unit->Start(error);
        EXPECT_TRUE(started) << error;
    }
    // The trace, once the unit has stopped.
    std::string StoppedTrace() {
        unit->Stop();
        return trace.str();
    }
    std::ostringstream trace;
    std::unique_ptr<unit::VirtualUnit> unit;
    bool started = false;
};

class ProbeOnPty : public ::testing::Test {
protected:
    Link link;
    std::unique_ptr<SerialChannel> channel = NativeSerialChannel(link);
    SteadyClock clock;
    PortProbe probe{link, *channel, clock};
};

// Three ports: one another program holds, one where nothing answers, one
// with the unit. The held one is refused untouched, the unit's is found,
// and the unit hears StartCommunication and StopCommunication, nothing else.
TEST_F(ProbeOnPty, FinderSkipsHeldPortPassesSilentOneAndFindsTheUnit) {
    PtyPair held;
    Link holderLink;
    std::unique_ptr<SerialChannel> holder = NativeSerialChannel(holderLink);
    ASSERT_EQ(holder->SerialOpen(held.SlavePath(), kTesterAddress, 57600), 1);
    held.ReadUntilQuiet(50ms, 500ms);
    PtyPair silent;
    Unit unit;
    ASSERT_TRUE(unit.started);

    const std::vector<std::string> ports{PortName(held.SlavePath()), PortName(silent.SlavePath()),
                                         unit.unit->PortName()};
    std::vector<std::string> progress;
    std::vector<Steady::time_point> starts;
    UnitFinder finder(probe);
    const FindResult result =
        finder.Find(ports, [&](std::size_t index, std::size_t count, const std::string& port) {
            EXPECT_EQ(count, ports.size());
            EXPECT_EQ(index, progress.size());
            progress.push_back(port);
            starts.push_back(Steady::now());
        });
    starts.push_back(Steady::now());

    EXPECT_EQ(result.found, unit.unit->PortName());
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(progress, ports);
    ASSERT_EQ(result.tried.size(), 3u);
    EXPECT_EQ(result.tried[0].result.portError, PortError::InUse);
    EXPECT_EQ(result.tried[1].result.portError, PortError::None);
    EXPECT_FALSE(result.tried[1].result.unitAnswered);
    EXPECT_EQ(result.tried[1].result.bytesIn, 0u);
    EXPECT_TRUE(result.tried[2].result.unitAnswered);
    EXPECT_TRUE(result.tried[2].result.stopAnswered);
    for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
        EXPECT_LT(starts[i + 1] - starts[i], 1s) << ports[i];
    }

    // The held port's line saw no byte, and its speed is the holder's.
    EXPECT_TRUE(held.ReadUntilQuiet(100ms, 300ms).empty());
    termios settings{};
    ASSERT_EQ(tcgetattr(held.Master(), &settings), 0);
    EXPECT_EQ(cfgetospeed(&settings), static_cast<speed_t>(B57600));
    holder->SerialClose();

    const std::string trace = unit.StoppedTrace();
    const std::size_t start = trace.find("rx  81 10 F0 81 02");
    const std::size_t stop = trace.find("rx  81 10 F0 82 03");
    ASSERT_NE(start, std::string::npos) << trace;
    ASSERT_NE(stop, std::string::npos) << trace;
    EXPECT_LT(start, stop);
    EXPECT_EQ(unit.unit->FramesReceived(), 2u) << trace;
}

TEST_F(ProbeOnPty, NoPortAnswersAndEveryOneIsNamed) {
    PtyPair silent;
    UnitFinder finder(probe);
    const FindResult result = finder.Find({"no-such-port-here", PortName(silent.SlavePath())});
    EXPECT_TRUE(result.found.empty());
    ASSERT_EQ(result.tried.size(), 2u);
    EXPECT_EQ(NotFoundText(result),
              "Блок не найден ни на одном порту.\n"
              "\nno-such-port-here: порт не найден"
              "\n" +
                  PortName(silent.SlavePath()) + ": блок не ответил");
}

TEST_F(ProbeOnPty, CancelledFinderStopsBeforeTheNextPort) {
    PtyPair first;
    PtyPair second;
    std::atomic<bool> cancelled{false};
    UnitFinder finder(probe);
    const FindResult result = finder.Find(
        {PortName(first.SlavePath()), PortName(second.SlavePath())},
        [&](std::size_t, std::size_t, const std::string&) { cancelled = true; }, &cancelled);
    EXPECT_TRUE(result.cancelled);
    ASSERT_EQ(result.tried.size(), 1u);
    EXPECT_TRUE(result.tried[0].result.cancelled);
    EXPECT_TRUE(second.ReadUntilQuiet(50ms, 100ms).empty());
}

// The adapter check's probe against the unit behind an adapter that echoes,
// one that does not, and a unit that is silent behind an echoing adapter.
TEST_F(ProbeOnPty, AdapterCheckTellsEchoAndAnswer) {
    struct Case {
        const char* adapter;  // varnok-unit's --adapter
        bool silent;
        bool echo;
        const char* echoLine;
        const char* answerLine;
    };
    const Case cases[] = {
        {"paced", false, true, "Эхо адаптера: есть\n", "Ответ блока: через "},
        {"no-echo", false, false, "Эхо адаптера: нет\n", "Ответ блока: через "},
        {"paced", true, true, "Эхо адаптера: есть\n", "Ответ блока: блок не ответил\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.adapter) + (c.silent ? ", silent unit" : ""));
        const unit::AdapterProfile* profile = unit::FindAdapterProfile(c.adapter);
        ASSERT_NE(profile, nullptr);
        unit::LineOptions line;
        unit::ApplyAdapterProfile(*profile, line);
        Unit unit(line);
        ASSERT_TRUE(unit.started);
        if (c.silent) unit.unit->GoSilent();
        const ProbeResult result = probe.Probe(unit.unit->DevicePath());
        EXPECT_EQ(result.echoSeen, c.echo);
        EXPECT_EQ(result.unitAnswered, !c.silent);
        EXPECT_EQ(result.roundTripMs.has_value(), !c.silent);
        if (result.roundTripMs) {
            // Five bytes of answer at 9600 baud take 5.2 ms on the line.
            EXPECT_GE(*result.roundTripMs, 5u);
            EXPECT_LT(*result.roundTripMs, 100u);
        }
        const std::string text = AdapterCheckText(unit.unit->PortName(), AdapterDevice{}, result);
        EXPECT_NE(text.find(c.echoLine), std::string::npos) << text;
        EXPECT_NE(text.find(c.answerLine), std::string::npos) << text;
        EXPECT_EQ(unit.unit->RequestsReceived(kStopCommunication), c.silent ? 0u : 1u);
    }
}

}  // namespace
}  // namespace varnok::test
