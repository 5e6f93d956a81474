// The graph's history and what is drawn of it, without Qt.
#include "graph/graph_history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "graph/span_decimation.h"

namespace varnok {
namespace {

// Values of one channel five times a second for `seconds`, a slow wave.
void FillWave(GraphHistory& history, int channel, int seconds) {
    for (int i = 0; i < seconds * 5; ++i) {
        history.Append(channel, i * 0.2, 1000.0 + 400.0 * std::sin(i / 35.0));
    }
}

TEST(GraphHistory, KeepsHalfAnHourInItsFixedBoundAndDropsTheOldest) {
    GraphHistory history(7);
    EXPECT_EQ(history.Bytes(), 2016000u);
    EXPECT_EQ(GraphHistory::kBytesPerChannel, GraphHistory::kCapacity * 16);

    // An hour at the polling rate: only the last half hour stays.
    FillWave(history, 0, 3600);
    ASSERT_GT(history.Size(0), 0u);
    const double newest = history.At(0, history.Size(0) - 1).t;
    EXPECT_NEAR(newest, 3599.8, 1e-6);
    EXPECT_GE(history.At(0, 0).t, newest - GraphHistory::kSpanSeconds);
    EXPECT_LT(history.At(0, 0).t, newest - GraphHistory::kSpanSeconds + 0.3);

    // Four times the rate for 20 minutes: the ring is full and keeps the newest.
    for (int i = 0; i < 20 * 60 * 20; ++i) history.Append(1, i * 0.05, i);
    EXPECT_EQ(history.Size(1), GraphHistory::kCapacity);
    EXPECT_EQ(history.At(1, history.Size(1) - 1).value, 20 * 60 * 20 - 1);
    EXPECT_EQ(history.At(1, 0).value, 20 * 60 * 20 - static_cast<double>(GraphHistory::kCapacity));
    for (std::size_t i = 1; i < history.Size(1); ++i) {
        ASSERT_LT(history.At(1, i - 1).t, history.At(1, i).t) << i;
    }

    EXPECT_EQ(history.Size(2), 0u);
    EXPECT_EQ(history.Oldest(), history.At(1, 0).t);
    EXPECT_EQ(history.Newest(), newest);
    history.Clear();
    EXPECT_TRUE(history.Empty());
    EXPECT_EQ(history.Size(0), 0u);
}

TEST(GraphHistory, TimeNeverGoesBackAndOtherChannelsAreIgnored) {
    GraphHistory history(2);
    history.Append(0, 10.0, 1.0);
    history.Append(0, 9.0, 2.0);  // a late sample counts as at the newest's time
    history.Append(5, 11.0, 3.0);
    history.Append(-1, 11.0, 3.0);
    ASSERT_EQ(history.Size(0), 2u);
    EXPECT_EQ(history.At(0, 1).t, 10.0);
    EXPECT_EQ(history.At(0, 1).value, 2.0);
    EXPECT_EQ(history.Size(5), 0u);
}

// For every pixel column of the span, the lowest and highest value the
// decimated curve reaches there must be those of the samples that fall in
// it: nothing lost, nothing invented.
TEST(SpanDecimation, EveryColumnCoversExactlyTheRangeOfItsSamples) {
    // One-sample spikes up and down, as a boost pressure dip or a jumping rack.
    GraphHistory history(1);
    for (int i = 0; i < 9000; ++i) {
        double value = 1000.0 + 100.0 * std::sin(i / 50.0);
        if (i == 4321) value = 2900.0;
        if (i == 7777) value = -50.0;
        history.Append(0, i * 0.2, value);
    }
    const double newest = history.Newest();
    for (const GraphSpan& span : kGraphSpans) {
        for (double end : {newest, 4321 * 0.2 + span.seconds / 3, 7777 * 0.2 + 1.0}) {
            SCOPED_TRACE(testing::Message() << "span " << span.seconds << " end " << end);
            const int columns = 467;
            const double from = end - span.seconds;
            const double perSecond = columns / (end - from);
            std::vector<GraphPoint> points;
            // In seconds, so that a point's x is its sample's time from `from` exactly.
            const bool decimated = DecimateSpan(history, 0, from, end, columns, 1.0, points);
            EXPECT_EQ(decimated, span.seconds >= 300.0);
            if (decimated) {
                EXPECT_LE(points.size(), 4u * columns + 8);
            }

            std::map<long, std::pair<double, double>> expected, drawn;
            const auto add = [](std::map<long, std::pair<double, double>>& m, long c, double v) {
                auto [it, fresh] = m.try_emplace(c, v, v);
                if (!fresh)
                    it->second = {std::min(it->second.first, v), std::max(it->second.second, v)};
            };
            // By the column the plot puts a value in, as the decimation does.
            const auto columnOf = [&](double x) {
                return static_cast<long>(std::floor(x * perSecond));
            };
            for (std::size_t i = 0; i < history.Size(0); ++i) {
                const HistorySample& s = history.At(0, i);
                const long column = columnOf(s.t - from);
                if (column >= 0 && column < columns) add(expected, column, s.value);
            }
            double lastX = -1e9;
            for (const GraphPoint& p : points) {
                ASSERT_GE(p.x, lastX) << "oldest first";
                lastX = p.x;
                const long column = columnOf(p.x);
                if (column >= 0 && column < columns) add(drawn, column, p.y);
            }
            ASSERT_EQ(drawn.size(), expected.size());
            for (const auto& [column, range] : expected) {
                ASSERT_EQ(drawn[column], range) << "column " << column;
            }
        }
    }
}

TEST(SpanDecimation, TheCurveRunsOnToBothEdgesAndAnEmptySpanHasNoPoints) {
    GraphHistory history(1);
    for (int i = 0; i < 10; ++i) history.Append(0, i * 1.0, i);
    std::vector<GraphPoint> points;
    EXPECT_FALSE(DecimateSpan(history, 0, 2.5, 6.5, 400, 1.0, points));
    ASSERT_EQ(points.size(), 6u);  // 2 (left of the plot) to 7 (right of it)
    EXPECT_EQ(points.front().y, 2.0);
    EXPECT_DOUBLE_EQ(points.front().x, -0.5);
    EXPECT_EQ(points.back().y, 7.0);
    // After the last value: only that value, left of the plot.
    EXPECT_FALSE(DecimateSpan(history, 0, 20.0, 30.0, 400, 1.0, points));
    ASSERT_EQ(points.size(), 1u);
    EXPECT_LT(points[0].x, 0.0);
    EXPECT_FALSE(DecimateSpan(GraphHistory(1), 0, 0.0, 10.0, 400, 1.0, points));
    EXPECT_TRUE(points.empty());
}

TEST(SpanDecimation, CursorFindsTheNearestSampleAndStepsFromValueToValue) {
    GraphHistory history(3);
    for (int i = 0; i < 5; ++i) history.Append(0, i * 1.0, 10.0 + i);  // 0, 1, 2, 3, 4 s
    history.Append(1, 2.5, 99.0);
    history.Append(2, 2.2, 7.0);
    std::size_t index = 0;
    ASSERT_TRUE(SampleNear(history, 0, 2.4, 0.5, index));
    EXPECT_EQ(history.At(0, index).value, 12.0);
    ASSERT_TRUE(SampleNear(history, 0, 2.6, 0.5, index));
    EXPECT_EQ(history.At(0, index).value, 13.0);
    EXPECT_FALSE(SampleNear(history, 1, 1.0, 0.5, index)) << "too far from the only sample";
    EXPECT_FALSE(SampleNear(history, 0, -3.0, 0.5, index));

    double next = 0.0;
    ASSERT_TRUE(NextSampleTime(history, 0b011, 2.0, +1, next));
    EXPECT_EQ(next, 2.5);
    ASSERT_TRUE(NextSampleTime(history, 0b111, 2.0, +1, next));
    EXPECT_EQ(next, 2.2);
    ASSERT_TRUE(NextSampleTime(history, 0b001, 2.0, -1, next));
    EXPECT_EQ(next, 1.0);
    EXPECT_FALSE(NextSampleTime(history, 0b011, 4.0, +1, next));
    EXPECT_FALSE(NextSampleTime(history, 0b001, 0.0, -1, next));
    EXPECT_FALSE(NextSampleTime(history, 0b100, 2.2, +1, next)) << "nothing after the last value";
}

}  // namespace
}  // namespace varnok
