// Any file opened as a recording: the reader never reads past the bytes,
// never throws, keeps only rows it read whole and in time order, and says
// where it stopped when it did not read to the end. Rows it keeps are
// written again and read back alike.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "recording/recording_columns.h"
#include "recording/recording_file.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly the file's bytes, so that reading past it is caught.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const varnok::Recording read = varnok::ReadRecording(bytes);
    Check(read.Complete() == read.error.empty());
    Check(read.errorLine >= 0);
    const std::size_t columns = varnok::RecordingColumns().size();
    std::int64_t last = 0;
    for (const varnok::RecordingRow& row : read.rows) {
        Check(row.values.size() == columns);
        Check(row.ms >= last);
        last = row.ms;
    }
    // What was read, written again in the program's own form, reads back the same.
    std::string again = varnok::RecordingHeaderText(read.header);
    for (const varnok::RecordingRow& row : read.rows) {
        again += varnok::RecordingRowText(row);
    }
    const varnok::Recording reread = varnok::ReadRecording(again);
    Check(reread.Complete());
    Check(reread.rows.size() == read.rows.size());
    for (std::size_t i = 0; i < read.rows.size(); ++i) {
        Check(reread.rows[i].ms == read.rows[i].ms);
        Check(reread.rows[i].values == read.rows[i].values);
        Check(reread.rows[i].mark == read.rows[i].mark);
    }
    return 0;
}
