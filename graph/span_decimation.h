// What the trend graph draws of its history (graph_history.h) over a span
// of time, and what its cursor reads there.
//
// A span of half an hour holds 9,000 values of a channel polled five times
// a second, far more than the plot has pixel columns. Drawing every one
// would cost a frame's time; drawing every n-th would lose the one-second
// spike a technician is looking for. So a span with more samples than
// about two per column is drawn from each column's first, lowest, highest
// and last sample, in the order they came: the curve then covers, in every
// column, exactly the range of values the column's samples had.
//
// Plain C++.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "graph/graph_history.h"
#include "graph/graph_point.h"

namespace varnok {

// A span the graph can show: its length, and how its time axis is
// labelled (in seconds or in minutes, with the divisions of its grid).
struct GraphSpan {
    double seconds;
    int divisions;          // grid lines along the time axis
    double unitsPerSecond;  // 1: labelled in seconds; 1/60: in minutes
    int precision;          // decimals of the time labels
    bool minutes;           // the axis' label is "t, мин" rather than "t, с"
};

// 24 s (with the axis of the design's graph), 1 min, 5 min and 30 min.
inline constexpr std::array<GraphSpan, 4> kGraphSpans = {{
    {24.0, 12, 1.0, 0, false},
    {60.0, 12, 1.0, 0, false},
    {300.0, 10, 1.0 / 60.0, 1, true},
    {1800.0, 10, 1.0 / 60.0, 0, true},
}};

// The points of a channel's samples from `from` to `to` seconds for a plot
// `columns` pixels wide, oldest first, x in the span's axis units counted
// from `from` (0 at the left edge, unitsPerSecond * (to - from) at the
// right). The sample before `from` and the one after `to` are included, so
// that the curve runs on to the plot's edges, where it is clipped. Returns
// true when the points are the columns' extremes rather than every sample.
bool DecimateSpan(const GraphHistory& history, int channel, double from, double to, int columns,
                  double unitsPerSecond, std::vector<GraphPoint>& points);

// The sample of a channel nearest to time t, no further from it than
// `reach` seconds; false when there is none.
bool SampleNear(const GraphHistory& history, int channel, double t, double reach,
                std::size_t& index);

// The time of the nearest sample after t (direction > 0) or before it
// (direction < 0) of any of the channels whose bit is set in `channelMask`;
// false when there is none.
bool NextSampleTime(const GraphHistory& history, unsigned channelMask, double t, int direction,
                    double& next);

}  // namespace varnok
