/*
 * Keeps at most one open row and moves finished rows into the caller's vector. Add and Mark start
 * a row at their own time when none is open. They first finish the open row when its slot for that
 * column, or its mark, is already filled. Open clears the whole row before use.
 */
#include "recording/row_collector.h"

#include "recording/recording_columns.h"

namespace varnok {

void RowCollector::Open(std::int64_t ms, const std::string& time) {
    row = RecordingRow{};
    row.ms = ms;
    row.time = time;
    row.values.resize(RecordingColumns().size());
    open = true;
}

void RowCollector::Add(int column, std::uint32_t raw, std::int64_t ms, const std::string& time,
                       std::vector<RecordingRow>& finished) {
    // An index outside the columns is dropped without opening or finishing a row.
    if (column < 0 || static_cast<std::size_t>(column) >= RecordingColumns().size()) {
        return;
    }
    const auto at = static_cast<std::size_t>(column);
    if (open && row.values[at]) {
        Finish(finished);
    }
    if (!open) {
        Open(ms, time);
    }
    row.values[at] = raw;
}

void RowCollector::Mark(const std::string& mark, std::int64_t ms, const std::string& time,
                        std::vector<RecordingRow>& finished) {
    if (open && !row.mark.empty()) {
        Finish(finished);
    }
    if (!open) {
        Open(ms, time);
    }
    row.mark = mark;
}

void RowCollector::Finish(std::vector<RecordingRow>& finished) {
    if (open) {
        finished.push_back(std::move(row));
        open = false;
    }
}

}  // namespace varnok
