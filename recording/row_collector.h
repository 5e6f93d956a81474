// Gathers the values that arrive during a polling tick into one row of a
// recording. A row is finished when the next tick begins, when the
// recording ends, or when a value arrives for a column the row already has
// (a slow adapter hands over one tick's answers during the next): no value
// received is ever lost, at worst a tick takes two rows.
//
// Plain C++; the window's thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "recording/recording_file.h"

namespace varnok {

class RowCollector {
public:
    // A value of column `column` (an index into RecordingColumns()) arrived
    // `ms` after the recording's start, `time` being the local date and time
    // then. Finishes the open row into `finished` first when it holds this
    // column already.
    void Add(int column, std::uint32_t raw, std::int64_t ms, const std::string& time,
             std::vector<RecordingRow>& finished);
    // Puts a mark on the open row, or on a row of its own at `ms` when none
    // is open.
    void Mark(const std::string& mark, std::int64_t ms, const std::string& time,
              std::vector<RecordingRow>& finished);
    // Finishes the open row, if there is one.
    void Finish(std::vector<RecordingRow>& finished);
    bool RowOpen() const { return open; }

private:
    void Open(std::int64_t ms, const std::string& time);

    RecordingRow row;
    bool open = false;
};

}  // namespace varnok
