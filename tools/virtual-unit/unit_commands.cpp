/*
 * Carries out the unit's text commands, one line at a time, on the VirtualUnit and returns the
 * reply to print. Run splits the line into words, matches the first one, and checks the rest with
 * Number, Real and OnOff. It then calls a setter on the unit or changes the model inside
 * WithModel. Line settings are changed by taking a copy from Line(), editing it and passing it
 * back with SetLine. An empty line gets an empty reply; bad input gets a reply starting with
 * "error:".
 */
#include "tools/virtual-unit/unit_commands.h"

#include <sstream>
#include <vector>

namespace varnok::unit {

namespace {

// Base 0 lets stoll take decimal, hex with 0x and octal with a leading 0, so "010" is 8 and "0x10"
// is 16. The whole word must be used and fall within [low, high]; the exceptions for text that is
// no number or overflows become false.
bool Number(const std::string& text, long long low, long long high, long long& value) {
    try {
        std::size_t used = 0;
        const long long parsed = std::stoll(text, &used, 0);
        if (used != text.size() || parsed < low || parsed > high) {
            return false;
        }
        value = parsed;
        return true;
    } catch (...) {
        return false;
    }
}

// The whole word must be used, as in Number.
bool Real(const std::string& text, double low, double high, double& value) {
    try {
        std::size_t used = 0;
        const double parsed = std::stod(text, &used);
        // Written as a negated range test so that NaN, which stod accepts and which fails every
        // comparison, is refused; infinities fall outside any finite range.
        if (used != text.size() || !(parsed >= low && parsed <= high)) {
            return false;
        }
        value = parsed;
        return true;
    } catch (...) {
        return false;
    }
}

bool OnOff(const std::string& text, bool& value) {
    // Only these two lowercase words count; "ON" or "1" is refused.
    if (text == "on") {
        value = true;
    } else if (text == "off") {
        value = false;
    } else {
        return false;
    }
    return true;
}

const char* PhaseName(EngineModel::Phase phase) {
    switch (phase) {
        case EngineModel::Phase::Running:
            return "running";
        case EngineModel::Phase::Stopping:
            return "stopping";
        case EngineModel::Phase::Stopped:
            return "stopped";
        case EngineModel::Phase::Cranking:
            return "cranking";
    }
    // Reached only if the phase holds a value outside the four enumerators.
    return "?";
}

}  // namespace

// Printed both for the "help" command and, after the usage, for the program's help option.
std::string UnitCommands::Help() {
    return "commands, one per line:\n"
           "  set OBJECT OFFSET VALUE [BYTES]  put a value (2 bytes unless told); a live value\n"
           "                                   stays where it was put until released\n"
           "  get OBJECT OFFSET [BYTES]        show a value, unsigned\n"
           "  release OBJECT OFFSET | all      let live values move again\n"
           "  pedal PERCENT | press | release  move the accelerator pedal (takes over from\n"
           "                                   the automatic driver)\n"
           "  driver on|off                    the automatic driver\n"
           "  engine start|stop                turn the key\n"
           "  fault WORD FIELD STATE           set a state field of the fault block\n"
           "  faults clear                     empty the fault block\n"
           "  selftest CODE                    the self-test result (object 602)\n"
           "  firmware VERSION                 firmware version in the identification\n"
           "  echo on|off, pace on|off         the adapter's echo, pacing at line speed\n"
           "  pending N                        7F xx 78 answers before every answer\n"
           "  corrupt SHARE                    share (0 to 1) of frames with a bad checksum\n"
           "  delay MS                         begin every answer this long after the request\n"
           "  misdirect SHARE                  share (0 to 1) of reads answered as the read "
           "before\n"
           "  ident [TEXT]                     identification text; without one the unit's own\n"
           "  startcomm on|off                 answer StartCommunication or not\n"
           "  lose N                           lose the answers to the next N reads\n"
           "  speed strict|any                 understand requests only at the unit's own\n"
           "                                   speed, or at any\n"
           "  speed stay|follow                stay at 9600 baud after StartDiagnosticSession\n"
           "                                   (and understand only 9600), or change speed\n"
           "  refuse SERVICE[:CODE] | off      refuse a service (hex) with a negative answer\n"
           "  garbage on|off                   answer every request with noise\n"
           "  silent | silent frames N | silent seconds S   stop answering\n"
           "  talk                             answer again\n"
           "  trace on|off                     print the frames on the line\n"
           "  status                           port, baud rate, counts, engine\n"
           "  quit                             stop the unit\n";
}

std::string UnitCommands::Run(std::string_view text) {
    // Words are split on any whitespace, so repeated blanks do not matter; ident rereads the raw
    // text to keep them.
    std::istringstream in{std::string(text)};
    std::vector<std::string> w;
    for (std::string word; in >> word;) {
        w.push_back(word);
    }
    if (w.empty()) {
        return "";
    }
    const std::string& command = w[0];
    const std::size_t n = w.size();
    // d starts at 2 so set and get use two bytes when BYTES is left out; a, b and c hold the
    // numeric arguments in order.
    long long a = 0, b = 0, c = 0, d = 2;
    double real = 0;
    bool on = false;

    if (command == "help") {
        return Help();
    }
    if (command == "set") {
        // OBJECT and OFFSET must fit 16 bits, which makes the casts below lossless, and BYTES must
        // be 1 to 8. VALUE may be negative and lies within ±2^62. Whether the object, offset and
        // length exist is decided by SetValue.
        if ((n != 4 && n != 5) || !Number(w[1], 0, 65535, a) || !Number(w[2], 0, 65535, b) ||
            !Number(w[3], -(1LL << 62), 1LL << 62, c) || (n == 5 && !Number(w[4], 1, 8, d))) {
            return "error: usage: set OBJECT OFFSET VALUE [BYTES]";
        }
        const bool done =
            unit.SetValue(static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b),
                          static_cast<std::uint16_t>(d), c);
        return done ? "ok" : "error: no such object, offset and length";
    }
    if (command == "get") {
        if ((n != 3 && n != 4) || !Number(w[1], 0, 65535, a) || !Number(w[2], 0, 65535, b) ||
            (n == 4 && !Number(w[3], 1, 8, d))) {
            return "error: usage: get OBJECT OFFSET [BYTES]";
        }
        std::int64_t value = 0;
        // The lambda's result comes back from WithModel and decides the reply; Peek runs there,
        // under the model's guard.
        const bool done = unit.WithModel([&](UnitModel& m) {
            return m.Peek(static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b),
                          static_cast<std::uint16_t>(d), value);
        });
        return done ? std::to_string(value) : "error: no such object, offset and length";
    }
    if (command == "release") {
        // "all" is tested first, so it is never parsed as an object number.
        if (n == 2 && w[1] == "all") {
            unit.WithModel([](UnitModel& m) { m.ReleaseAll(); });
            return "ok";
        }
        if (n != 3 || !Number(w[1], 0, 65535, a) || !Number(w[2], 0, 65535, b)) {
            return "error: usage: release OBJECT OFFSET | all";
        }
        unit.WithModel([&](UnitModel& m) {
            m.Release(static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b));
        });
        return "ok";
    }
    if (command == "pedal") {
        // press and release mean 100 % and 0 %; any other word must be a percentage from 0 to 100,
        // fractions allowed.
        if (n == 2 && w[1] == "press") {
            real = 100;
        } else if (n == 2 && w[1] == "release") {
            real = 0;
        } else if (n != 2 || !Real(w[1], 0, 100, real)) {
            return "error: usage: pedal PERCENT | press | release";
        }
        unit.PressPedal(real);
        return "ok";
    }
    if (command == "driver") {
        // The automatic driver is switched inside the model, under its guard.
        if (n != 2 || !OnOff(w[1], on)) return "error: usage: driver on|off";
        unit.WithModel([&](UnitModel& m) { m.PedalDriver().SetAutomatic(on); });
        return "ok";
    }
    if (command == "engine") {
        // Any word other than start or stop is refused before the model is touched.
        if (n != 2 || (w[1] != "start" && w[1] != "stop")) return "error: usage: engine start|stop";
        unit.WithModel(
            [&](UnitModel& m) { w[1] == "start" ? m.Engine().Start() : m.Engine().Stop(); });
        return "ok";
    }
    if (command == "fault") {
        // The ranges here are those named in the error text: word 0 to 28, field 0 to 3, state 0
        // to 15.
        if (n != 4 || !Number(w[1], 0, 28, a) || !Number(w[2], 0, 3, b) ||
            !Number(w[3], 0, 15, c)) {
            return "error: usage: fault WORD(0-28) FIELD(0-3) STATE(0-15)";
        }
        unit.WithModel([&](UnitModel& m) {
            m.SetFault(static_cast<int>(a), static_cast<int>(b), static_cast<int>(c));
        });
        return "ok";
    }
    if (command == "faults") {
        if (n != 2 || w[1] != "clear") return "error: usage: faults clear";
        unit.WithModel([](UnitModel& m) { m.ClearFaults(); });
        return "ok";
    }
    if (command == "selftest") {
        if (n != 2 || !Number(w[1], 0, 65535, a)) return "error: usage: selftest CODE";
        // The code is written as two bytes at offset 0 of kSelfTestObject.
        unit.WithModel([&](UnitModel& m) { m.Poke(kSelfTestObject, 0, 2, a); });
        return "ok";
    }
    if (command == "firmware") {
        // Versions above 999 are refused.
        if (n != 2 || !Number(w[1], 0, 999, a)) return "error: usage: firmware VERSION (0-999)";
        unit.WithModel([&](UnitModel& m) { m.SetFirmwareVersion(static_cast<std::uint16_t>(a)); });
        return "ok";
    }
    // Four on/off switches share one parse; the error names the command as typed.
    if (command == "echo" || command == "pace" || command == "startcomm" || command == "trace") {
        if (n != 2 || !OnOff(w[1], on)) return "error: usage: " + command + " on|off";
        if (command == "echo") unit.SetEcho(on);
        if (command == "pace") unit.SetPacing(on);
        if (command == "startcomm") unit.SetAnswerStartCommunication(on);
        if (command == "trace") unit.SetTrace(on);
        return "ok";
    }
    if (command == "pending") {
        // At most 1000 pending answers.
        if (n != 2 || !Number(w[1], 0, 1000, a)) return "error: usage: pending N";
        unit.SetPending(static_cast<int>(a));
        return "ok";
    }
    if (command == "corrupt") {
        if (n != 2 || !Real(w[1], 0, 1, real)) return "error: usage: corrupt SHARE (0 to 1)";
        unit.SetCorruptShare(real);
        return "ok";
    }
    if (command == "delay") {
        // At most one minute, in milliseconds.
        if (n != 2 || !Number(w[1], 0, 60000, a)) return "error: usage: delay MS";
        unit.SetAnswerDelay(static_cast<int>(a));
        return "ok";
    }
    if (command == "lose") {
        if (n != 2 || !Number(w[1], 0, 1'000'000, a)) return "error: usage: lose N";
        unit.SetLoseReads(static_cast<int>(a));
        return "ok";
    }
    if (command == "speed") {
        if (n != 2 || (w[1] != "strict" && w[1] != "any" && w[1] != "stay" && w[1] != "follow")) {
            return "error: usage: speed strict|any|stay|follow";
        }
        // The copy is edited and set back whole, so the line settings this command does not name
        // keep their values.
        LineOptions line = unit.Line();
        // stay and follow set one field, strict and any another, so each command changes only one
        // of the two.
        if (w[1] == "stay" || w[1] == "follow") {
            line.stayAtLineSpeed = w[1] == "stay";
        } else {
            line.strictSpeed = w[1] == "strict";
        }
        unit.SetLine(line);
        return "ok";
    }
    if (command == "refuse") {
        LineOptions line = unit.Line();
        if (n == 2 && w[1] == "off") {
            // "off" stores -1. Otherwise ParseRefusal reads SERVICE[:CODE] into the copy; on
            // failure SetLine is never reached and the unit's options stay as they were.
            line.refuseService = -1;
        } else if (n != 2 || !ParseRefusal(std::string(w[1]), line)) {
            return "error: usage: refuse SERVICE[:CODE] (hex) | off";
        }
        unit.SetLine(line);
        return "ok";
    }
    if (command == "garbage") {
        if (n != 2 || !OnOff(w[1], on)) return "error: usage: garbage on|off";
        LineOptions line = unit.Line();
        line.garbage = on;
        unit.SetLine(line);
        return "ok";
    }
    if (command == "misdirect") {
        if (n != 2 || !Real(w[1], 0, 1, real)) return "error: usage: misdirect SHARE (0 to 1)";
        unit.SetMisdirectShare(real);
        return "ok";
    }
    if (command == "ident") {
        // The rest of the line as it was typed, inner blanks included.
        const std::size_t at = text.find_first_not_of(" \t", text.find("ident") + 5);
        std::string identification =
            at == std::string_view::npos ? std::string() : std::string(text.substr(at));
        // On an empty text find_last_not_of gives npos, and npos + 1 wraps to 0, so nothing is
        // erased and the identification is set empty.
        identification.erase(identification.find_last_not_of(" \t\r\n") + 1);
        unit.WithModel([&](UnitModel& m) { m.SetIdentification(identification); });
        return "ok";
    }
    if (command == "silent") {
        // "silent" alone or "silent now" stops at once; frames and seconds set a later point
        // instead.
        if (n == 1 || (n == 2 && w[1] == "now")) {
            unit.GoSilent();
        } else if (n == 3 && w[1] == "frames" && Number(w[2], 0, 1'000'000'000, a)) {
            unit.SetSilentAfterFrames(static_cast<long>(a));
        } else if (n == 3 && w[1] == "seconds" && Real(w[2], 0, 1e9, real)) {
            unit.SetSilentAfterSeconds(real);
        } else {
            return "error: usage: silent | silent frames N | silent seconds S";
        }
        return "ok";
    }
    if (command == "talk") {
        unit.Talk();
        return "ok";
    }
    if (command == "status") {
        // The line figures and counts are read from the unit first; engine, firmware and replay
        // are read inside WithModel, under the model's guard.
        const LineOptions line = unit.Line();
        std::ostringstream out;
        out << "port " << unit.PortName() << ", line " << unit.LineBaud() << " Bd, frames "
            << unit.FramesReceived() << " received, " << unit.FramesAnswered() << " answered, echo "
            << (line.echo ? "on" : "off") << ", pace " << (line.pace ? "on" : "off")
            << (unit.Silent() ? ", silent" : "") << ", unit at " << unit.UnitBaud() << " Bd"
            << (unit.InDiagnosticSession() ? " in its diagnostic session" : "");
        unit.WithModel([&](UnitModel& m) {
            out << ", engine " << PhaseName(m.Engine().CurrentPhase()) << ", firmware "
                << m.FirmwareVersion();
            const Replay& replay = m.Playback();
            if (replay.Loaded()) {
                // Now and the replay's times are in milliseconds; dividing by 1000.0 shows seconds
                // with fractions.
                out << ", replay at " << replay.PositionAt(m.Now()) / 1000.0 << " of "
                    << replay.DurationMs() / 1000.0 << " s" << (replay.Loops() ? ", looping" : "");
            }
        });
        return out.str();
    }
    // Any first word not matched above is named in the reply.
    return "error: unknown command " + command + " (try help)";
}

}  // namespace varnok::unit
