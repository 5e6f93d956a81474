#include "graph/span_decimation.h"

#include <algorithm>
#include <cmath>

namespace varnok {

namespace {

// One column's samples: the first and the last, the lowest and the
// highest, each by its index in the history.
struct Column {
    bool open = false;
    long index = 0;
    std::size_t first = 0, low = 0, high = 0, last = 0;
};

}  // namespace

bool DecimateSpan(const GraphHistory& history, int channel, double from, double to, int columns,
                  double unitsPerSecond, std::vector<GraphPoint>& points) {
    points.clear();
    const std::size_t size = history.Size(channel);
    if (size == 0 || !(to > from)) return false;
    // One sample beyond each edge, where there is one.
    std::size_t begin = history.LowerBound(channel, from);
    if (begin > 0) --begin;
    std::size_t end = history.LowerBound(channel, to);
    end = std::min(size, end + 1);
    if (begin >= end) return false;
    const auto point = [&](std::size_t i) {
        const HistorySample& s = history.At(channel, i);
        return GraphPoint{(s.t - from) * unitsPerSecond, s.value};
    };
    const std::size_t count = end - begin;
    if (columns <= 0 || count <= 2 * static_cast<std::size_t>(columns)) {
        points.reserve(count);
        for (std::size_t i = begin; i < end; ++i) points.push_back(point(i));
        return false;
    }
    points.reserve(4 * static_cast<std::size_t>(columns) + 8);
    const double perSecond = columns / (to - from);
    const auto flush = [&](const Column& c) {
        if (!c.open) return;
        // The four in the order they came, each once.
        std::array<std::size_t, 4> order = {c.first, c.low, c.high, c.last};
        std::sort(order.begin(), order.end());
        for (std::size_t k = 0; k < order.size(); ++k) {
            if (k == 0 || order[k] != order[k - 1]) points.push_back(point(order[k]));
        }
    };
    Column column;
    for (std::size_t i = begin; i < end; ++i) {
        const HistorySample& s = history.At(channel, i);
        // As the plot places it: the column its x is cut down to.
        const auto index = static_cast<long>(std::floor((s.t - from) * perSecond));
        if (!column.open || index != column.index) {
            flush(column);
            column = Column{true, index, i, i, i, i};
            continue;
        }
        if (s.value < history.At(channel, column.low).value) column.low = i;
        if (s.value > history.At(channel, column.high).value) column.high = i;
        column.last = i;
    }
    flush(column);
    return true;
}

bool SampleNear(const GraphHistory& history, int channel, double t, double reach,
                std::size_t& index) {
    const std::size_t size = history.Size(channel);
    if (size == 0) return false;
    const std::size_t after = history.LowerBound(channel, t);
    bool found = false;
    double best = reach;
    for (std::size_t i : {after, after - 1}) {
        // after - 1 wraps round below 0 and is then out of range.
        if (i >= size) continue;
        const double distance = std::fabs(history.At(channel, i).t - t);
        if (distance <= best) {
            best = distance;
            index = i;
            found = true;
        }
    }
    return found;
}

bool NextSampleTime(const GraphHistory& history, unsigned channelMask, double t, int direction,
                    double& next) {
    bool found = false;
    for (int c = 0; c < history.Channels(); ++c) {
        if ((channelMask & (1u << c)) == 0) continue;
        std::size_t i = 0;
        double candidate = 0.0;
        if (direction > 0) {
            // The first sample after t: the first at or after it, past any at it.
            if (!history.LastAtOrBefore(c, t, i)) {
                if (history.Size(c) == 0) continue;
                candidate = history.At(c, 0).t;
            } else if (i + 1 < history.Size(c)) {
                candidate = history.At(c, i + 1).t;
            } else {
                continue;
            }
            if (!found || candidate < next) next = candidate;
        } else {
            i = history.LowerBound(c, t);
            if (i == 0) continue;
            candidate = history.At(c, i - 1).t;
            if (!found || candidate > next) next = candidate;
        }
        found = true;
    }
    return found;
}

}  // namespace varnok
