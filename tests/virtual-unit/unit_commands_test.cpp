// The text commands that steer the unit, on a unit that is not serving a
// port: their effects on the model and the line options, and their replies.
#include "tools/virtual-unit/unit_commands.h"

#include <gtest/gtest.h>

namespace varnok::unit {
namespace {

// Each test gets its own VirtualUnit, built with model.driver off, and a UnitCommands bound to it.
// unit is declared before commands, so it is built first and commands can take a reference to it.
class Commands : public ::testing::Test {
protected:
    Commands() : unit(Options()), commands(unit) {}

    static UnitOptions Options() {
        UnitOptions options;
        options.model.driver = false;
        return options;
    }

    VirtualUnit unit;
    UnitCommands commands;
};

TEST_F(Commands, SteerTheModel) {
    // get replies in decimal, and set also takes hex such as 0xFFFF. The extra 4 on set and get
    // lets 4294967295 through, while -1 without it reads back as 65535.
    EXPECT_EQ(commands.Run("get 1009 2"), "650");
    EXPECT_EQ(commands.Run("set 100 0 0xFFFF"), "ok");
    EXPECT_EQ(commands.Run("get 100 0"), "65535");
    EXPECT_EQ(commands.Run("set 803 0 4294967295 4"), "ok");
    EXPECT_EQ(commands.Run("get 803 0 4"), "4294967295");
    EXPECT_EQ(commands.Run("set 100 0 -1"), "ok");
    EXPECT_EQ(commands.Run("get 100 0"), "65535");

    EXPECT_EQ(commands.Run("firmware 275"), "ok");
    EXPECT_EQ(commands.Run("get 103 14"), "1000");
    EXPECT_EQ(commands.Run("faults clear"), "ok");
    EXPECT_EQ(commands.Run("fault 16 2 3"), "ok");
    EXPECT_EQ(commands.Run("selftest 21"), "ok");
    // The expected 768 is 3 × 256: the fault's value 3 as it shows in the value read at index 32.
    EXPECT_EQ(commands.Run("get 600 32"), "768") << "word 16, field 2";
    EXPECT_EQ(commands.Run("get 602 0"), "21");
    EXPECT_EQ(commands.Run("engine stop"), "ok");
    EXPECT_EQ(commands.Run("get 200 0"), "0");

    EXPECT_EQ(commands.Run("pedal press"), "ok");
    // WithModel runs the lambda on the unit's model; AdvanceTo moves its clock 1000 on from Now so
    // the pedal's effect shows in parameter 204.
    unit.WithModel([](UnitModel& m) { m.AdvanceTo(m.Now() + 1000); });
    EXPECT_EQ(commands.Run("get 204 0"), "10000");
    EXPECT_EQ(commands.Run("pedal 0"), "ok");
    unit.WithModel([](UnitModel& m) { m.AdvanceTo(m.Now() + 1000); });
    EXPECT_EQ(commands.Run("get 204 0"), "0");
}

TEST_F(Commands, SteerTheLine) {
    EXPECT_EQ(commands.Run("echo off"), "ok");
    EXPECT_EQ(commands.Run("pace off"), "ok");
    EXPECT_EQ(commands.Run("pending 3"), "ok");
    EXPECT_EQ(commands.Run("corrupt 0.25"), "ok");
    EXPECT_EQ(commands.Run("startcomm off"), "ok");
    EXPECT_EQ(commands.Run("delay 150"), "ok");
    EXPECT_EQ(commands.Run("misdirect 0.5"), "ok");
    EXPECT_EQ(commands.Run("lose 2"), "ok");
    EXPECT_EQ(commands.Run("speed strict"), "ok");
    EXPECT_EQ(commands.Run("speed stay"), "ok");
    EXPECT_EQ(commands.Run("refuse 10:12"), "ok");
    // 1FF does not fit in a byte, so it is refused; only the start of the reply is checked.
    EXPECT_EQ(commands.Run("refuse 1FF").substr(0, 6), "error:");
    // A colon with no code after it is refused, and the reply is the full usage line.
    EXPECT_EQ(commands.Run("refuse 81:"), "error: usage: refuse SERVICE[:CODE] (hex) | off");
    EXPECT_EQ(commands.Run("garbage on"), "ok");
    // Line() is read once, after all the commands, so each option set above must still hold and
    // none may have been reset by a later command.
    const LineOptions line = unit.Line();
    EXPECT_TRUE(line.stayAtLineSpeed);
    EXPECT_EQ(line.refuseService, 0x10);
    EXPECT_EQ(line.refuseCode, 0x12);
    EXPECT_TRUE(line.garbage);
    EXPECT_FALSE(line.echo);
    EXPECT_FALSE(line.pace);
    EXPECT_EQ(line.pendingCount, 3);
    EXPECT_DOUBLE_EQ(line.corruptShare, 0.25);
    EXPECT_FALSE(line.answerStartCommunication);
    EXPECT_EQ(line.answerDelayMs, 150);
    EXPECT_DOUBLE_EQ(line.misdirectShare, 0.5);
    EXPECT_EQ(line.loseReads, 2);
    EXPECT_TRUE(line.strictSpeed);

    const auto identification = [&] {
        return unit.WithModel([](UnitModel& m) { return m.Identification(); });
    };
    // Only the blanks at both ends are dropped.
    EXPECT_EQ(commands.Run("ident  ECU  of  odd firmware 123 "), "ok");
    EXPECT_EQ(identification(), "ECU  of  odd firmware 123") << "inner blanks kept";
    EXPECT_EQ(commands.Run("ident"), "ok");
    EXPECT_EQ(identification().substr(0, 6), "RK-24 ") << "the unit's own again";

    EXPECT_EQ(commands.Run("silent"), "ok");
    EXPECT_TRUE(unit.Silent());
    EXPECT_EQ(commands.Run("talk"), "ok");
    EXPECT_FALSE(unit.Silent());
    EXPECT_EQ(commands.Run("silent seconds 0"), "ok");
    EXPECT_TRUE(unit.Silent());
    EXPECT_EQ(commands.Run("talk"), "ok");
    // Only part of the status text is matched, and the whole reply is printed if it fails.
    EXPECT_NE(commands.Run("status").find(
                  "echo off, pace off, unit at 9600 Bd, engine running, firmware 276"),
              std::string::npos)
        << commands.Run("status");
}

TEST_F(Commands, BadCommandsSayWhatIsWrongAndChangeNothing) {
    // Each line is malformed, out of range or unknown, and each must get a reply starting with
    // "error: ".
    for (const char* line :
         {"set 100 0",     "set 100 0 x",   "set 70000 0 1", "set 100 0 1 9", "set 1234 0 1",
          "get 100",       "pedal 101",     "pedal",         "echo maybe",    "fault 29 0 1",
          "fault 0 4 1",   "fault 0 0 16",  "pending -1",    "corrupt 2",     "delay -1",
          "misdirect 1.5", "silent frames", "firmware 1000", "engine",        "frobnicate",
          "lose -1",       "speed fast"}) {
        EXPECT_EQ(commands.Run(line).rfind("error: ", 0), 0u) << line;
    }
    // Only the first digit is compared: any value starting with 6 shows that none of the bad set
    // lines above reached parameter 100.
    EXPECT_EQ(commands.Run("get 100 0").rfind("6", 0), 0u) << "idle speed untouched";
    // An empty line gets an empty reply, not an error.
    EXPECT_EQ(commands.Run(""), "");
    EXPECT_NE(commands.Run("help").find("silent"), std::string::npos);
}

}  // namespace
}  // namespace varnok::unit
