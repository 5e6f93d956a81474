/*
 * Keeps each channel's recent samples in a fixed ring and answers time lookups over them. Append
 * trims by age and by capacity and forces times never to decrease within a channel. That order is
 * what lets CountBefore, shared by LowerBound and LastAtOrBefore, binary-search the ring. Newest
 * and Oldest look only at each channel's end samples.
 */
#include "graph/graph_history.h"

#include <algorithm>

namespace varnok {

// A negative count gives no channels. Each ring is sized to kCapacity here and never grows, so
// Append never reallocates.
GraphHistory::GraphHistory(int channels) : rings_(static_cast<std::size_t>(std::max(0, channels))) {
    for (Ring& ring : rings_) ring.samples.resize(kCapacity);
}

// Only the indices are reset; the old samples stay in their slots until they are overwritten.
void GraphHistory::Clear() {
    for (Ring& ring : rings_) {
        ring.first = 0;
        ring.size = 0;
    }
}

void GraphHistory::Append(int channel, double t, double value) {
    if (channel < 0 || channel >= Channels()) return;
    Ring& ring = rings_[static_cast<std::size_t>(channel)];
    // Clamping to the newest time keeps times non-decreasing, which CountBefore's search needs.
    if (ring.size > 0) t = std::max(t, At(channel, ring.size - 1).t);
    // What lies more than half an hour before the new sample goes first.
    while (ring.size > 0 && ring.samples[ring.first].t < t - kSpanSeconds) {
        ring.first = (ring.first + 1) % kCapacity;
        --ring.size;
    }
    // A full ring drops its oldest sample. With first 17999 and size 18000, first becomes 0 and
    // size 17999, and the new sample goes to slot 17999.
    if (ring.size == kCapacity) {
        ring.first = (ring.first + 1) % kCapacity;
        --ring.size;
    }
    ring.samples[(ring.first + ring.size) % kCapacity] = HistorySample{t, value};
    ++ring.size;
}

std::size_t GraphHistory::Size(int channel) const {
    if (channel < 0 || channel >= Channels()) return 0;
    return rings_[static_cast<std::size_t>(channel)].size;
}

const HistorySample& GraphHistory::At(int channel, std::size_t i) const {
    const Ring& ring = rings_[static_cast<std::size_t>(channel)];
    return ring.samples[(ring.first + i) % kCapacity];
}

// Finds the first index whose time is at least t, or above t with orAt. For times 1, 2, 2, 3 and t
// 2 it returns 1, or 3 with orAt; LastAtOrBefore then gives index 2.
std::size_t GraphHistory::CountBefore(int channel, double t, bool orAt) const {
    std::size_t low = 0;
    std::size_t high = Size(channel);
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        const double m = At(channel, middle).t;
        if (m < t || (orAt && m == t)) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

std::size_t GraphHistory::LowerBound(int channel, double t) const {
    return CountBefore(channel, t, false);
}

bool GraphHistory::LastAtOrBefore(int channel, double t, std::size_t& index) const {
    const std::size_t count = CountBefore(channel, t, true);
    if (count == 0) return false;
    index = count - 1;
    return true;
}

bool GraphHistory::Empty() const {
    return std::all_of(rings_.begin(), rings_.end(), [](const Ring& r) { return r.size == 0; });
}

double GraphHistory::Newest() const {
    double newest = 0.0;
    bool any = false;
    for (int c = 0; c < Channels(); ++c) {
        const std::size_t size = Size(c);
        if (size == 0) continue;
        const double t = At(c, size - 1).t;
        newest = any ? std::max(newest, t) : t;
        any = true;
    }
    return newest;
}

double GraphHistory::Oldest() const {
    double oldest = 0.0;
    bool any = false;
    for (int c = 0; c < Channels(); ++c) {
        if (Size(c) == 0) continue;
        const double t = At(c, 0).t;
        oldest = any ? std::min(oldest, t) : t;
        any = true;
    }
    return oldest;
}

}  // namespace varnok
