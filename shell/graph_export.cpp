/*
 * Turns a span of the graph history into recording rows and writes whole files. The values of all
 * channels are merged in time order. They are fed to a RowCollector, which groups them into rows,
 * and each row then gets its wall-clock time from the history's origin.
 */
#include "shell/graph_export.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

#include "livedata/dispatch_table.h"
#include "recording/recorder.h"
#include "recording/recording_columns.h"
#include "recording/row_collector.h"

namespace varnok {

std::vector<RecordingRow> GraphSpanRows(const GraphHistory& history, double from, double to,
                                        std::int64_t originMs) {
    // One sample: its time in seconds, its recording column and its raw word.
    struct Value {
        double t;
        int column;
        std::uint32_t raw;
    };
    std::vector<Value> values;
    for (int c = 0; c < history.Channels(); ++c) {
        const DataObject* source = GraphSource(c);
        if (source == nullptr) continue;
        const int column = RecordingColumnOf(source->object, source->offset);
        // Channels with no source, or whose data object has no recording column, are left out.
        if (column < 0) continue;
        for (std::size_t i = history.LowerBound(c, from); i < history.Size(c); ++i) {
            const HistorySample& s = history.At(c, i);
            // Stopping at the first sample later than `to` relies on each channel's samples being
            // in time order.
            if (s.t > to) break;
            values.push_back(Value{s.t, column, GraphRawValue(*source, s.value)});
        }
    }
    // In the order they came; the channels of one tick in the order of the file.
    std::stable_sort(values.begin(), values.end(),
                     [](const Value& a, const Value& b) { return a.t < b.t; });
    std::vector<RecordingRow> rows;
    if (values.empty()) return rows;
    const double start = values.front().t;
    // Row times count from the first value. For example, with a first value at 12.3456 s, `first`
    // is originMs + 12346 ms, and a value at 12.5456 s gets ms 200.
    const QDateTime first = QDateTime::fromMSecsSinceEpoch(originMs + std::llround(start * 1000.0));
    RowCollector collector;
    for (const Value& v : values) {
        collector.Add(v.column, v.raw, std::llround((v.t - start) * 1000.0), rows);
    }
    // Finish adds the row still being collected.
    collector.Finish(rows);
    // Each row's date and time, once a row.
    for (RecordingRow& row : rows) {
        row.time = RecordingTimeText(first.addMSecs(row.ms));
    }
    return rows;
}

bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    // The file is committed only after every byte has been written. A QSaveFile that is never
    // committed discards its temporary file, so the target is left untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error != nullptr) {
            *error = QStringLiteral("файл %1 не записан: %2")
                         .arg(QDir::toNativeSeparators(path), file.errorString());
        }
        return false;
    }
    return true;
}

QByteArray PngBytes(const QImage& picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

}  // namespace varnok
