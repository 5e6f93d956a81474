// GraphHistory: the last half hour of every channel of the trend graph, in
// memory, for looking back over a drive. Each channel keeps its samples
// (time and value) in a ring of fixed size, allocated once: samples older
// than half an hour before the channel's newest one are dropped, and a
// channel that gets more than kCapacity samples within half an hour loses
// its oldest ones early, so the history never takes more than
// kBytesPerChannel per channel (2,016,000 bytes for the seven channels of
// the Information view).
//
// Times are seconds on one clock for all channels (the graph counts them
// from the connect) and never go back within a channel; a sample older than
// the channel's newest one is taken as at the newest one's time.
//
// Plain C++; one thread.
#pragma once

#include <cstddef>
#include <vector>

namespace varnok {

struct HistorySample {
    double t = 0.0;      // seconds
    double value = 0.0;  // in the units of the channel's axis
};

class GraphHistory {
public:
    // Half an hour.
    static constexpr double kSpanSeconds = 1800.0;
    // Samples a channel holds: half an hour at 10 values a second, twice
    // the rate at which the Information view polls the graph's values.
    static constexpr std::size_t kCapacity = 18000;
    static constexpr std::size_t kBytesPerChannel = kCapacity * sizeof(HistorySample);

    explicit GraphHistory(int channels);

    int Channels() const { return static_cast<int>(rings_.size()); }
    // The bytes the samples take, allocated at construction.
    std::size_t Bytes() const { return rings_.size() * kBytesPerChannel; }

    // Forgets every sample.
    void Clear();
    // A new sample of a channel (others are ignored).
    void Append(int channel, double t, double value);

    // Samples of a channel, 0 the oldest; i below Size(channel).
    std::size_t Size(int channel) const;
    const HistorySample& At(int channel, std::size_t i) const;
    // The first sample at or after t; Size(channel) when there is none.
    std::size_t LowerBound(int channel, double t) const;
    // The last sample at or before t, or false when all are later.
    bool LastAtOrBefore(int channel, double t, std::size_t& index) const;

    bool Empty() const;
    // The time of the newest and of the oldest sample of all channels; 0
    // when empty.
    double Newest() const;
    double Oldest() const;

private:
    // How many samples of the channel lie before t (or at it, with orAt).
    std::size_t CountBefore(int channel, double t, bool orAt) const;

    struct Ring {
        std::vector<HistorySample> samples;  // kCapacity, allocated once
        std::size_t first = 0;               // the oldest sample's slot
        std::size_t size = 0;
    };
    std::vector<Ring> rings_;
};

}  // namespace varnok
