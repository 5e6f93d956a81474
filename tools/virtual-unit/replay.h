// A recording played back by the unit: every live value the recording
// holds is answered as it was at that moment of the drive, counted from the
// start of the replay (the unit starts it when a diagnostic session starts,
// so that each connect meets the drive from its beginning). At the end the
// drive loops, or its last values stay.
//
// Only the live values are replayed: the settings the recording holds are
// the unit's own, which the program may write.
//
// Plain C++; not thread-safe (the unit's lock guards it with the model).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "recording/recording_file.h"

namespace varnok::unit {

class Replay {
public:
    // Takes the values of a recording. False when it holds no row.
    bool Load(const Recording& recording, bool loop);
    bool Loaded() const { return !values.empty(); }
    std::int64_t DurationMs() const { return duration; }
    bool Loops() const { return loop; }

    void Start(std::int64_t nowMs);
    bool Started() const { return started; }
    // Where the drive stands at `nowMs`.
    std::int64_t PositionAt(std::int64_t nowMs) const;

    struct Value {
        std::uint16_t object;
        std::uint16_t offset;
        std::uint16_t length;
        std::uint32_t raw;
    };
    // Every replayed value as it was at `nowMs` (before the first recorded
    // one of an object, that one).
    std::vector<Value> ValuesAt(std::int64_t nowMs) const;

private:
    struct Series {
        std::uint16_t object;
        std::uint16_t offset;
        std::uint16_t length;
        std::vector<std::pair<std::int64_t, std::uint32_t>> points;  // ms, raw
    };
    std::vector<Series> values;
    std::int64_t duration = 0;
    bool loop = false;
    bool started = false;
    std::int64_t startMs = 0;
};

// Reads a recording file for the replay: false with the reason in `error`
// when it cannot be read or holds nothing to play. A damaged file plays what
// is readable before the damage; `warning` then says where it ends.
bool ReadReplayFile(const std::string& path, Recording& recording, std::string& error,
                    std::string& warning);

}  // namespace varnok::unit
