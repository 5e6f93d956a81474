// What varnok-unit can be told on its command line, and the defaults a test
// gets when it builds a VirtualUnit in-process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace varnok::unit {

// How the unit's data objects behave.
struct ModelOptions {
    // Firmware version in the identification text. Below 276 the unit keeps
    // the tachograph constant in units of 8 pulses per km.
    std::uint16_t firmwareVersion = 276;
    // An automatic driver who works the pedal now and then; a pedal command
    // takes over from him.
    bool driver = true;
    // Time from the engine stop request (object 10006) until the engine stands.
    int stopTimeMs = 1000;
    // The engine is started again this long after the stop request has been
    // withdrawn; 0 leaves it standing until it is started by a command.
    int restartAfterMs = 5000;
    // Reads of object 10004 that still show 1 after a store was started.
    int storeBusyReads = 2;
    // Seed of the noise on the live values.
    std::uint32_t seed = 1;
    // The identification text (Windows-1251 bytes) in place of the unit's
    // own; empty: the unit's own text with its firmware version.
    std::string identification;
};

// Misbehaviour and line behaviour that can be switched on and off while the
// unit runs.
struct LineOptions {
    // Echo every received byte, as a K-line adapter does.
    bool echo = true;
    // Send at the line speed of the baud rate the program has set (10 bits
    // per byte); off: every byte goes out at once.
    bool pace = true;
    // Response-pending answers (7F, service, 78) before every answer, and the
    // time between them.
    int pendingCount = 0;
    int pendingGapMs = 20;
    // Stop answering after this many request frames, or this many seconds
    // after the start; negative: never.
    long silentAfterFrames = -1;
    double silentAfterSeconds = -1;
    // Share of the unit's frames (0 to 1) sent with a wrong checksum.
    double corruptShare = 0.0;
    // A slow unit: time from the end of a request until the unit begins its
    // answer (or its first response-pending answer).
    int answerDelayMs = 0;
    // Share of the reads (0 to 1) answered as if they were the read before:
    // the answer names, and carries the data of, another object or offset
    // than the one asked for.
    double misdirectShare = 0.0;
    // Time between two bytes of one answer (the unit's inter-byte time), on
    // top of the byte time.
    int answerGapMs = 0;
    // The adapter's USB side: received bytes (the echo and the answers) are
    // handed to the computer together every chunkIntervalMs, at most
    // chunkBytes at a time (0: no limit), as a USB-serial chip holds them for
    // its latency timer; 0: each byte as soon as it has passed the line.
    int chunkIntervalMs = 0;
    int chunkBytes = 0;
    // False: StartCommunication gets no answer at all.
    bool answerStartCommunication = true;
    // The answers to this many of the next reads are lost on the line: the
    // unit takes the request, and its answer never reaches the program.
    int loseReads = 0;
    // A request heard at a speed other than the unit's own is not
    // understood, as on a real line: a unit left in its diagnostic session
    // at 57600 baud does not hear a StartCommunication at 9600. On a
    // pseudo-terminal the speed heard is the one the program has set.
    bool strictSpeed = false;
    // The unit stays at 9600 baud: it answers StartDiagnosticSession but
    // does not change its speed, and understands nothing sent at another.
    bool stayAtLineSpeed = false;
    // Refuse this service (a negative answer with `refuseCode`); negative:
    // refuse nothing.
    int refuseService = -1;
    int refuseCode = 0x22;
    // Answer every request with noise: as many bytes as the answer, which
    // never make a correct frame, as on a line with interference or heard
    // at the wrong speed.
    bool garbage = false;
    // Print every frame on the line to the trace stream.
    bool trace = false;
};

struct UnitOptions {
    // Serial device to serve; empty: create a pseudo-terminal.
    std::string device;
    ModelOptions model;
    LineOptions line;
    // A recording of the program's to play back: its live values are
    // answered as they were at that moment of the drive, from the start of
    // each diagnostic session; at the end the drive loops, or its last
    // values stay.
    std::string replayFile;
    bool replayLoop = false;
};

// A named adapter and unit: what a technician's adapter does with the
// received bytes, and how quickly the unit answers.
struct AdapterProfile {
    const char* name;
    const char* description;
    bool echo;
    int chunkIntervalMs;
    int chunkBytes;
    int answerDelayMs;
    int answerGapMs;
};

// paced, ftdi16, ftdi1, usb1ms, no-echo, slow-unit.
const std::vector<AdapterProfile>& AdapterProfiles();
// The profile of that name, or null.
const AdapterProfile* FindAdapterProfile(const std::string& name);
// Puts a profile's line behaviour into options; the rest stays.
void ApplyAdapterProfile(const AdapterProfile& profile, LineOptions& line);

// Parses the command line (without the program name). False with a message
// in `error` on an unknown option or a bad value; `help` is set by --help.
bool ParseUnitOptions(const std::vector<std::string>& args, UnitOptions& options, bool& help,
                      std::string& error);

std::string UnitUsage();

// "SERVICE[:CODE]" in hex (81, 10:12) into refuseService and refuseCode;
// false, leaving them as they were, for anything else.
bool ParseRefusal(const std::string& text, LineOptions& line);

}  // namespace varnok::unit
