/*
 * Keeps a playback position over a recording whose rows must be ordered by ms. Seek finds the
 * first row after a time by binary search. Advance moves the position on and steps `next` over the
 * rows that have come due. The two free functions scan backwards from a row index to rebuild the
 * latest values and the start of a graph window.
 */
#include "recording/playback.h"

#include <algorithm>
#include <cstdlib>

#include "recording/recording_columns.h"

namespace varnok {

Playback::Playback(const Recording& r) : recording(r) {
    // Seek(0) puts `next` past the rows at 0 ms, so those count as shown from the start.
    Seek(0);
}

void Playback::Play() {
    // With no rows left, Play leaves the playback paused.
    playing = !AtEnd();
}

void Playback::Pause() {
    playing = false;
}

void Playback::SetSpeed(int factor) {
    int best = kSpeeds[0];
    for (const int s : kSpeeds) {
        // Ties keep the earlier, lower speed: 3 gives 2, and 6 gives 4.
        if (std::abs(s - factor) < std::abs(best - factor)) {
            best = s;
        }
    }
    speed = best;
}

void Playback::Seek(std::int64_t ms) {
    position = std::clamp<std::int64_t>(ms, 0, Duration());
    const auto& rows = recording.rows;
    // upper_bound gives the first row later than the position, so a row exactly at `position`
    // counts as shown.
    next = static_cast<std::size_t>(
        std::upper_bound(rows.begin(), rows.end(), position,
                         [](std::int64_t at, const RecordingRow& row) { return at < row.ms; }) -
        rows.begin());
}

std::pair<std::size_t, std::size_t> Playback::Advance(std::int64_t realMs) {
    const std::size_t first = next;
    if (!playing || realMs <= 0) {
        return {first, first};
    }
    // Example: at speed 4, 250 ms of real time move the position by 1000 ms, never past
    // Duration().
    position = std::min(position + realMs * speed, Duration());
    const auto& rows = recording.rows;
    while (next < rows.size() && rows[next].ms <= position) {
        ++next;
    }
    if (AtEnd()) {
        playing = false;
    }
    return {first, next};
}

std::vector<std::optional<std::uint32_t>> LatestValues(const Recording& recording,
                                                       std::size_t end) {
    // Indexed by column number across all recording columns. `missing` counts the recording's
    // columns still without a value, so the backwards scan stops once each has one.
    std::vector<std::optional<std::uint32_t>> latest(RecordingColumns().size());
    std::size_t missing = recording.columns.size();
    end = std::min(end, recording.rows.size());
    // `i-- > 0` walks from end-1 down to 0 without the unsigned index wrapping.
    for (std::size_t i = end; i-- > 0 && missing > 0;) {
        const RecordingRow& row = recording.rows[i];
        for (const int column : recording.columns) {
            const auto at = static_cast<std::size_t>(column);
            if (!latest[at] && at < row.values.size() && row.values[at]) {
                latest[at] = row.values[at];
                --missing;
            }
        }
    }
    return latest;
}

std::size_t FirstRowWithin(const Recording& recording, std::size_t end, std::int64_t at,
                           std::int64_t spanMs) {
    end = std::min(end, recording.rows.size());
    std::size_t first = end;
    // Example: with `at` 10000 and `spanMs` 3000, rows from 7001 ms on are taken in, and a row at
    // 7000 ms stops the walk.
    while (first > 0 && recording.rows[first - 1].ms > at - spanMs) {
        --first;
    }
    return first;
}

}  // namespace varnok
