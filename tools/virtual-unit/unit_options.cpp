/*
 * Turns the simulator's command-line arguments into UnitOptions and builds the usage text. Each
 * argument is matched in turn. An option that takes a value consumes the next argument through the
 * value, number or real helper, which checks the whole text against a range and sets the error
 * message on failure. The adapter profiles are one fixed table that both the usage text and
 * --adapter use. Applying a profile overwrites five line fields, so options after it can still
 * change them. Parsing stops at the first bad argument and leaves every field already set as it
 * is.
 */
#include "tools/virtual-unit/unit_options.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace varnok::unit {

namespace {

bool ParseLong(const std::string& text, long low, long high, long& value) {
    const char* end = text.data() + text.size();
    long parsed = 0;
    const auto [at, code] = std::from_chars(text.data(), end, parsed);
    // from_chars must use up the whole text: "12x", " 12" and "" fail, as does a leading '+'. A
    // '-' is taken and then range-checked, and an overflow fails through the error code.
    if (code != std::errc() || at != end || parsed < low || parsed > high) {
        return false;
    }
    value = parsed;
    return true;
}

bool ParseReal(const std::string& text, double low, double high, double& value) {
    std::size_t used = 0;
    double parsed = 0;
    try {
        // stod skips leading whitespace and throws on text with no number or on an out-of-range
        // value. Both throws are caught here.
        parsed = std::stod(text, &used);
    } catch (...) {
        return false;
    }
    // isfinite is needed for "nan", which would pass both range comparisons. A trailing "x" fails
    // through the used count.
    if (used != text.size() || !std::isfinite(parsed) || parsed < low || parsed > high) {
        return false;
    }
    value = parsed;
    return true;
}

bool ParseHexByte(std::string_view text, int& value) {
    const char* end = text.data() + text.size();
    int parsed = 0;
    // Base 16 without a prefix: "ff" gives 255, "0x10" stops at the x and fails, and "100" is out
    // of range.
    const auto [at, code] = std::from_chars(text.data(), end, parsed, 16);
    if (text.empty() || code != std::errc() || at != end || parsed < 0 || parsed > 0xFF) {
        return false;
    }
    value = parsed;
    return true;
}

}  // namespace

bool ParseRefusal(const std::string& text, LineOptions& line) {
    // Without a colon, substr(0, npos) is the whole text and the code stays 0x22. So "81" refuses
    // 0x81 with 0x22, "10:12" gives service 0x10 with code 0x12, and "10:" fails on the empty
    // code. line changes only when both parts parse.
    const std::size_t colon = text.find(':');
    const std::string_view whole(text);
    int service = 0;
    int code = 0x22;
    if (!ParseHexByte(whole.substr(0, colon), service) ||
        (colon != std::string::npos && !ParseHexByte(whole.substr(colon + 1), code))) {
        return false;
    }
    line.refuseService = service;
    line.refuseCode = code;
    return true;
}

// The vector is static and never changed, so the pointers FindAdapterProfile returns into it stay
// valid.
const std::vector<AdapterProfile>& AdapterProfiles() {
    // Echo, chunk interval and size, answer delay and inter-byte gap.
    static const std::vector<AdapterProfile> profiles = {
        {"paced", "bytes one by one at the line speed, with the echo", true, 0, 0, 0, 0},
        {"ftdi16", "USB adapter at its default 16 ms latency timer, 62-byte packets", true, 16, 62,
         0, 0},
        {"ftdi1", "USB adapter after the low-latency request: 1 ms, 62-byte packets", true, 1, 62,
         0, 0},
        {"usb1ms", "USB adapter handing bytes over at every 1 ms frame, 64-byte packets", true, 1,
         64, 0, 0},
        {"no-echo", "adapter that suppresses the echo of the program's bytes", false, 0, 0, 0, 0},
        {"slow-unit", "unit answering after 40 ms with 10 ms gaps inside its answers", true, 0, 0,
         40, 10},
    };
    return profiles;
}

const AdapterProfile* FindAdapterProfile(const std::string& name) {
    for (const AdapterProfile& profile : AdapterProfiles()) {
        // Exact, case-sensitive match; the first profile with the name is returned.
        if (name == profile.name) return &profile;
    }
    return nullptr;
}

void ApplyAdapterProfile(const AdapterProfile& profile, LineOptions& line) {
    // Only these five fields change. Pace, refusals and the rest keep whatever they had.
    line.echo = profile.echo;
    line.chunkIntervalMs = profile.chunkIntervalMs;
    line.chunkBytes = profile.chunkBytes;
    line.answerDelayMs = profile.answerDelayMs;
    line.answerGapMs = profile.answerGapMs;
}

std::string UnitUsage() {
    std::string profiles;
    for (const AdapterProfile& profile : AdapterProfiles()) {
        std::string name = profile.name;
        // Pads each name to 12 columns so the descriptions line up. A name of 12 characters or
        // more loses its end.
        name.resize(12, ' ');
        profiles += "      " + name + profile.description + "\n";
    }
    // The adjacent literals join into one string at compile time, and operator+ with the
    // std::string of profile lines splices those lines in after the --adapter entry.
    return "Usage: varnok-unit [options]\n"
           "A simulated engine control unit on a pseudo-terminal (or on a serial device).\n"
           "Prints the port name to use in the program (\"pts/N\"), then reads commands,\n"
           "one per line, on standard input (\"help\" lists them).\n"
           "\n"
           "  --device PATH             serve this serial device instead of a pseudo-terminal\n"
           "  --no-echo                 do not echo received bytes (echo is on by default)\n"
           "  --no-pace                 send at once instead of at the line speed\n"
           "  --pending N               answer 7F xx 78 N times before every answer\n"
           "  --pending-gap MS          time between those answers (default 20)\n"
           "  --silent-after-frames N   stop answering after N request frames\n"
           "  --silent-after-seconds S  stop answering S seconds after the start\n"
           "  --corrupt SHARE           send this share (0 to 1) of frames with a bad checksum\n"
           "  --delay MS                begin every answer this long after the request\n"
           "  --gap MS                  leave this long between the bytes of an answer\n"
           "  --chunk MS                hand received bytes over every MS milliseconds, as a\n"
           "                            USB adapter's latency timer does (0: byte by byte)\n"
           "  --chunk-bytes N           at most N bytes at a time (0: no limit)\n"
           "  --adapter NAME            an adapter and unit by name (later options change it):\n" +
           profiles +
           "  --misdirect SHARE         answer this share (0 to 1) of reads as the read before\n"
           "  --mute-start              give no answer to StartCommunication\n"
           "  --lose-reads N            lose the answers to the next N reads on the line\n"
           "  --strict-speed            do not understand a request sent at another speed than\n"
           "                            the unit's own (on a pseudo-terminal: the speed the\n"
           "                            program has set)\n"
           "  --stay-9600               answer StartDiagnosticSession but stay at 9600 baud,\n"
           "                            understanding nothing sent at another speed\n"
           "  --refuse SERVICE[:CODE]   refuse a service (hex, e.g. 81 or 10:12) with a negative\n"
           "                            answer (code 22 unless given)\n"
           "  --garbage                 answer every request with noise that never makes a frame\n"
           "  --trace                   print every frame on the line to standard error\n"
           "  --replay FILE             answer the live values from a recording of the program's\n"
           "                            (from the start of each diagnostic session)\n"
           "  --loop                    play the recording again from its start at its end\n"
           "                            (without it, its last values stay)\n"
           "  --firmware N              firmware version in the identification (default 276)\n"
           "  --ident TEXT              identification text in place of the unit's own\n"
           "  --no-driver               nobody works the pedal until told to\n"
           "  --stop-time MS            engine run-down after a stop request (default 1000)\n"
           "  --restart-after MS        engine restart after the stop request is withdrawn\n"
           "                            (default 5000, 0: never)\n"
           "  --store-reads N           status reads that show 1 while storing (default 2)\n"
           "  --seed N                  seed of the noise on the live values\n"
           "  --help                    show this text\n";
}

bool ParseUnitOptions(const std::vector<std::string>& args, UnitOptions& options, bool& help,
                      std::string& error) {
    // help is reset but options are not, so the defaults are whatever the caller's UnitOptions
    // holds, and only named options change them.
    help = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        // Consumes the next argument by advancing i, so the loop skips it. A missing value sets an
        // error naming the option.
        const auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = name + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        // The range goes into the error message: "--delay 70000" reports not a whole number from 0
        // to 60000.
        const auto number = [&](long low, long high, long& out) {
            std::string text;
            if (!value(text)) return false;
            if (!ParseLong(text, low, high, out)) {
                error = name + ": " + text + " is not a whole number from " + std::to_string(low) +
                        " to " + std::to_string(high);
                return false;
            }
            return true;
        };
        const auto real = [&](double low, double high, double& out) {
            std::string text;
            if (!value(text)) return false;
            if (!ParseReal(text, low, high, out)) {
                // to_string of a double prints six decimals, so the message reads "from 0.000000
                // to 1.000000".
                error = name + ": " + text + " is not a number from " + std::to_string(low) +
                        " to " + std::to_string(high);
                return false;
            }
            return true;
        };
        long n = 0;
        // Only sets the flag. Parsing goes on, so a bad option later still fails.
        if (name == "--help" || name == "-h") {
            help = true;
        } else if (name == "--device") {
            if (!value(options.device)) return false;
        } else if (name == "--echo") {
            options.line.echo = true;
        } else if (name == "--no-echo") {
            options.line.echo = false;
        } else if (name == "--pace") {
            options.line.pace = true;
        } else if (name == "--no-pace") {
            options.line.pace = false;
        } else if (name == "--pending") {
            if (!number(0, 1000, n)) return false;
            options.line.pendingCount = static_cast<int>(n);
        } else if (name == "--pending-gap") {
            if (!number(1, 10000, n)) return false;
            options.line.pendingGapMs = static_cast<int>(n);
        } else if (name == "--silent-after-frames") {
            // number writes straight into this field, with no narrowing step.
            if (!number(0, 1'000'000'000, options.line.silentAfterFrames)) return false;
        } else if (name == "--silent-after-seconds") {
            if (!real(0, 1e9, options.line.silentAfterSeconds)) return false;
        } else if (name == "--corrupt") {
            if (!real(0, 1, options.line.corruptShare)) return false;
        } else if (name == "--delay") {
            if (!number(0, 60000, n)) return false;
            options.line.answerDelayMs = static_cast<int>(n);
        } else if (name == "--gap") {
            if (!number(0, 1000, n)) return false;
            options.line.answerGapMs = static_cast<int>(n);
        } else if (name == "--chunk") {
            if (!number(0, 1000, n)) return false;
            options.line.chunkIntervalMs = static_cast<int>(n);
        } else if (name == "--chunk-bytes") {
            if (!number(0, 4096, n)) return false;
            options.line.chunkBytes = static_cast<int>(n);
        } else if (name == "--adapter") {
            std::string text;
            if (!value(text)) return false;
            const AdapterProfile* profile = FindAdapterProfile(text);
            // An unknown name fails with the name echoed back.
            if (profile == nullptr) {
                error = "--adapter: no adapter named " + text;
                return false;
            }
            ApplyAdapterProfile(*profile, options.line);
        } else if (name == "--misdirect") {
            if (!real(0, 1, options.line.misdirectShare)) return false;
        } else if (name == "--mute-start") {
            options.line.answerStartCommunication = false;
        } else if (name == "--lose-reads") {
            if (!number(0, 1'000'000, n)) return false;
            options.line.loseReads = static_cast<int>(n);
        } else if (name == "--strict-speed") {
            options.line.strictSpeed = true;
        } else if (name == "--stay-9600") {
            options.line.stayAtLineSpeed = true;
        } else if (name == "--refuse") {
            std::string text;
            // A missing value and a bad one both end with this message, which replaces the one
            // value set.
            if (!value(text) || !ParseRefusal(text, options.line)) {
                error = "--refuse: expected SERVICE[:CODE] in hex, e.g. 81 or 10:12";
                return false;
            }
        } else if (name == "--garbage") {
            options.line.garbage = true;
        } else if (name == "--trace") {
            options.line.trace = true;
        } else if (name == "--replay") {
            if (!value(options.replayFile)) return false;
        } else if (name == "--loop") {
            options.replayLoop = true;
        } else if (name == "--firmware") {
            // Three digits at most, the number the identification shows.
            if (!number(0, 999, n)) return false;
            options.model.firmwareVersion = static_cast<std::uint16_t>(n);
        } else if (name == "--ident") {
            if (!value(options.model.identification)) return false;
        } else if (name == "--no-driver") {
            options.model.driver = false;
        } else if (name == "--stop-time") {
            if (!number(0, 60000, n)) return false;
            options.model.stopTimeMs = static_cast<int>(n);
        } else if (name == "--restart-after") {
            // 0 means never restart, as the usage text gives it.
            if (!number(0, 3'600'000, n)) return false;
            options.model.restartAfterMs = static_cast<int>(n);
        } else if (name == "--store-reads") {
            if (!number(0, 1000, n)) return false;
            options.model.storeBusyReads = static_cast<int>(n);
        } else if (name == "--seed") {
            // Accepts the whole 32-bit unsigned range: 4294967295 becomes the largest seed.
            if (!number(0, 4294967295L, n)) return false;
            options.model.seed = static_cast<std::uint32_t>(n);
        } else {
            // Anything else, a stray word without dashes included, stops parsing.
            error = "unknown option " + name;
            return false;
        }
    }
    return true;
}

}  // namespace varnok::unit
