// The playback of a recording: a position in the recording's time that
// moves on with the real time, times the speed, while playing. The window
// asks it which rows have come due since it last asked and shows them as
// if the unit had sent them then.
//
// Plain C++; time is handed in, nothing here reads a clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "recording/recording_file.h"

namespace varnok {

class Playback {
public:
    // The speeds offered: 1x, 2x, 4x and 8x.
    static constexpr int kSpeeds[] = {1, 2, 4, 8};

    // The recording must outlive the playback.
    explicit Playback(const Recording& recording);

    // Plays on from the position; at the end nothing plays (Seek first).
    void Play();
    void Pause();
    bool Playing() const { return playing; }
    // 1, 2, 4 or 8; anything else is taken as the nearest of them.
    void SetSpeed(int factor);
    int Speed() const { return speed; }

    // Moves to `ms` of the recording (held between 0 and its end); the rows
    // at or before it count as shown.
    void Seek(std::int64_t ms);
    std::int64_t Position() const { return position; }
    std::int64_t Duration() const { return recording.DurationMs(); }
    bool AtEnd() const { return next >= recording.rows.size(); }

    // `realMs` of real time have passed. While playing the position moves
    // on by that times the speed; returns the rows that have come due, as
    // [first, end) of the recording's rows. At the end the playback pauses.
    std::pair<std::size_t, std::size_t> Advance(std::int64_t realMs);
    // The first row not shown yet.
    std::size_t NextRow() const { return next; }

private:
    const Recording& recording;
    std::int64_t position = 0;
    std::size_t next = 0;
    int speed = 1;
    bool playing = false;
};

// The last value of every column in the rows before `end` (the state the
// lists show there), by column index; nothing for a column without one.
std::vector<std::optional<std::uint32_t>> LatestValues(const Recording& recording, std::size_t end);
// The first row of the rows before `end` that lies within `spanMs` of the
// position `at`: where a graph of the last `spanMs` starts.
std::size_t FirstRowWithin(const Recording& recording, std::size_t end, std::int64_t at,
                           std::int64_t spanMs);

}  // namespace varnok
