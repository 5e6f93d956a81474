/*
 * Turns a recording into one time series per live value and answers each one's value at a moment
 * of the drive. Load picks the live columns and keeps their recorded points. Start ties the
 * drive's beginning to the unit's clock, and PositionAt maps that clock to a position that loops
 * or holds at the end. ValuesAt then looks up every series at that position, and ReadReplayFile
 * reads and checks the file that Load takes.
 */
#include "tools/virtual-unit/replay.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "recording/recording_columns.h"

namespace varnok::unit {

namespace {

using namespace objects;

// The values the unit computes as the engine runs: these the recording
// replaces.
bool IsLive(const DataObject& object) {
    // Compared by address: an object counts as live only if it is one of these very definitions,
    // not merely one with the same number.
    for (const DataObject* live :
         {&kEngineSpeedN1,   &kEngineSpeedN2,      &kVehicleSpeed,  &kRackPosition,
          &kRackSetpoint,    &kPedalPosition,      &kBoostPressure, &kBoostTemperature,
          &kFuelTemperature, &kCoolantTemperature, &kSupplyVoltage, &kEngineRunning,
          &kEngineHours,     &kEngineRevolutions,  &kSwitches,      &kOutputs,
          &kPedalCorrection, &kIdleSpeed,          &kPedal1Reading, &kPedal2Reading}) {
        if (live == &object) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool Replay::Load(const Recording& recording, bool loopAtEnd) {
    values.clear();
    loop = loopAtEnd;
    started = false;
    duration = recording.DurationMs();
    const auto columns = RecordingColumns();
    for (const int column : recording.columns) {
        const RecordingColumn& which = columns[static_cast<std::size_t>(column)];
        // Columns of single bits (bit 0 or above) are skipped, so only whole values of live
        // objects are replayed.
        if (which.bit >= 0 || !IsLive(*which.source)) {
            continue;
        }
        Series series{which.source->object, which.source->offset, which.source->length, {}};
        for (const RecordingRow& row : recording.rows) {
            const auto at = static_cast<std::size_t>(column);
            // A row too short for this column, or with no value in it, adds no point; a series
            // holds only the moments that were recorded.
            if (at < row.values.size() && row.values[at]) {
                series.points.emplace_back(row.ms, *row.values[at]);
            }
        }
        if (!series.points.empty()) {
            values.push_back(std::move(series));
        }
    }
    // Also false when rows exist but no live value has a point. Because values was cleared first,
    // a failed Load leaves Loaded false.
    return !recording.rows.empty() && !values.empty();
}

void Replay::Start(std::int64_t nowMs) {
    started = true;
    startMs = nowMs;
}

std::int64_t Replay::PositionAt(std::int64_t nowMs) const {
    if (!started) {
        return 0;
    }
    // A clock earlier than the start counts as position 0.
    const std::int64_t t = std::max<std::int64_t>(nowMs - startMs, 0);
    if (loop) {
        // Modulo duration + 1 so the last millisecond is played: with 1000 ms, t = 1000 stays 1000
        // and t = 1001 wraps to 0.
        return t % (duration + 1);
    }
    return std::min(t, duration);
}

std::vector<Replay::Value> Replay::ValuesAt(std::int64_t nowMs) const {
    const std::int64_t t = PositionAt(nowMs);
    std::vector<Value> out;
    out.reserve(values.size());
    for (const Series& series : values) {
        auto after =
            std::upper_bound(series.points.begin(), series.points.end(), t,
                             [](std::int64_t at, const std::pair<std::int64_t, std::uint32_t>& p) {
                                 return at < p.first;
                             });
        // upper_bound gives the first point later than t, so the one before it is the latest at or
        // before t. When t precedes every point, the first is used; Load keeps only non-empty
        // series, so that point exists.
        const auto& point = after == series.points.begin() ? *after : *(after - 1);
        out.push_back({series.object, series.offset, series.length, point.second});
    }
    return out;
}

bool ReadReplayFile(const std::string& path, Recording& recording, std::string& error,
                    std::string& warning) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    recording = ReadRecording(bytes);
    // A damaged file with rows before the damage is played with a warning; with no rows it is an
    // error.
    if (!recording.Complete()) {
        std::ostringstream where;
        where << path << ", line " << recording.errorLine << ": " << recording.error;
        if (recording.rows.empty()) {
            error = where.str();
            return false;
        }
        warning = where.str() + " (played up to there)";
    }
    // Checked again because a file read completely may still hold no rows.
    if (recording.rows.empty()) {
        error = path + " holds no values";
        return false;
    }
    return true;
}

}  // namespace varnok::unit
