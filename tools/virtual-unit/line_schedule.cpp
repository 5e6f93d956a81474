/*
 * Keeps one running time, lineFree, that both the program's bytes (Receive) and the unit's own
 * (Queue) advance, so they share the wire one after the other. Queued bytes wait in items with the
 * moment each has passed. Delivery moves that moment to the adapter's next hand-over tick, and
 * DueBytes, Consume and Clear take bytes off the front in order. Notes wait in a second queue, one
 * per frame, and are matched to frame ends by order.
 */
#include "tools/virtual-unit/line_schedule.h"

#include <algorithm>

namespace varnok::unit {

void LineSchedule::SetDelivery(Duration interval, std::size_t largest, Time epoch) {
    // A negative interval is clamped to zero, which Delivery treats as "hand over at once".
    deliveryInterval = std::max(interval, Duration{0});
    largestChunk = largest;
    deliveryEpoch = epoch;
}

LineSchedule::Time LineSchedule::Delivery(Time passed) const {
    if (deliveryInterval <= Duration{0} || passed <= deliveryEpoch) {
        return passed;
    }
    const auto since = passed - deliveryEpoch;
    // Rounds up to a whole interval. With epoch 0, interval 1 ms and passed 2.3 ms, 2.3 ms +
    // 0.999999 ms gives 3 intervals, so the byte reaches the computer at 3 ms; one passing at
    // exactly 2 ms stays at 2 ms.
    const auto intervals = (since + deliveryInterval - Duration{1}) / deliveryInterval;
    return deliveryEpoch + intervals * deliveryInterval;
}

LineSchedule::Time LineSchedule::Receive(Time arrival) {
    // A byte arriving while the line is still busy starts only once it is free.
    lineFree = std::max(arrival, lineFree) + byteTime;
    return lineFree;
}

LineSchedule::Time LineSchedule::Place(const std::vector<std::uint8_t>& bytes, Time earliest,
                                       bool frame) {
    Time at = std::max(earliest, lineFree);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The gap goes before every framed byte but the first, so a frame of n bytes gets n − 1
        // gaps.
        at += byteTime + (frame && i > 0 ? frameGap : Duration{0});
        items.push_back({bytes[i], at, frame && i + 1 == bytes.size()});
    }
    lineFree = at;
    return at;
}

LineSchedule::Time LineSchedule::Queue(const std::vector<std::uint8_t>& bytes, Time earliest) {
    return Place(bytes, earliest, false);
}

LineSchedule::Time LineSchedule::Queue(const std::vector<std::uint8_t>& bytes, Time earliest,
                                       Note note) {
    if (bytes.empty()) {
        // An empty frame places nothing and its note is dropped, since no frame end could ever
        // hand it back.
        return std::max(earliest, lineFree);
    }
    notes.push_back(std::move(note));
    return Place(bytes, earliest, true);
}

std::vector<std::uint8_t> LineSchedule::DueBytes(Time now) const {
    std::vector<std::uint8_t> due;
    for (const Item& item : items) {
        // Items are placed at rising times, so the first byte not yet due ends the chunk.
        if (Delivery(item.due) > now || (largestChunk != 0 && due.size() >= largestChunk)) {
            break;
        }
        due.push_back(item.byte);
    }
    return due;
}

void LineSchedule::Consume(std::size_t count, std::vector<Note>& finished) {
    for (std::size_t i = 0; i < count && !items.empty(); ++i) {
        // Each frame end hands back the oldest note; a count larger than what is queued just
        // empties it.
        if (items.front().endsFrame && !notes.empty()) {
            finished.push_back(std::move(notes.front()));
            notes.pop_front();
        }
        items.pop_front();
    }
}

void LineSchedule::Clear() {
    items.clear();
    notes.clear();
}

}  // namespace varnok::unit
