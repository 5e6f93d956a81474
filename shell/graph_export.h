// The trend graph's shown span, written out: its values as a recording
// (recording/recording_file.h), which "Открыть запись..." plays back and a
// spreadsheet opens, and its picture as PNG.
//
// Main thread only.
#pragma once

#include <QImage>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "graph/graph_history.h"
#include "recording/recording_file.h"

namespace varnok {

// The rows of a recording that hold the history's values from `from` to
// `to` seconds: one row per polling tick, as a recording has them (a row
// ends where a channel's next value comes), each value in its data
// object's column, times counted from the first value. `originMs` is the
// wall clock (milliseconds since the epoch) at the history's time 0, for
// the rows' local times.
std::vector<RecordingRow> GraphSpanRows(const GraphHistory& history, double from, double to,
                                        std::int64_t originMs);

// Writes a whole file at once, through a temporary file renamed into
// place, so that nobody ever sees half of it. False with the reason in
// `error` (in the program's Russian).
bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString* error);
// The picture as PNG, pixel for pixel (at the screen's resolution).
QByteArray PngBytes(const QImage& picture);

}  // namespace varnok
