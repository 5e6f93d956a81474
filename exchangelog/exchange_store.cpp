/*
 * Keeps line events in one fixed ring buffer, each as a header followed by its bytes, wrapping
 * past the buffer's end. Add makes room by dropping the oldest records, then drops those older
 * than the span. Copy lays the ring out oldest first in one flat buffer, so ReadRecords can decode
 * it without the ring.
 */
#include "exchangelog/exchange_store.h"

#include <algorithm>
#include <cstring>

namespace varnok {

// Raised to at least one header and a longest frame, so any single record fits: a capacity of 0
// becomes 16 + kFrameCapacity.
ExchangeStore::ExchangeStore(std::size_t capacityBytes, std::int64_t spanMs)
    : capacity(std::max(capacityBytes, kHeaderSize + kFrameCapacity)),
      span(spanMs),
      ring(std::make_unique_for_overwrite<std::uint8_t[]>(capacity)) {}

void ExchangeStore::Put(std::size_t at, const void* source, std::size_t size) {
    // Nothing to copy: the source may then be null, which memcpy may not
    // be given even for no bytes.
    if (size == 0) {
        return;
    }
    const auto* from = static_cast<const std::uint8_t*>(source);
    // A copy that crosses the end is split: for example capacity 100, at 95, size 16 puts 5 bytes
    // at 95 and 11 at 0.
    const std::size_t first = std::min(size, capacity - at);
    std::memcpy(ring.get() + at, from, first);
    std::memcpy(ring.get(), from + first, size - first);
}

void ExchangeStore::Get(std::size_t at, void* destination, std::size_t size) const {
    if (size == 0) {
        return;  // an empty log copied into an empty buffer, whose data may be null
    }
    auto* to = static_cast<std::uint8_t*>(destination);
    const std::size_t first = std::min(size, capacity - at);
    std::memcpy(to, ring.get() + at, first);
    std::memcpy(to + first, ring.get(), size - first);
}

ExchangeStore::Header ExchangeStore::HeaderAt(std::size_t at) const {
    Header header{};
    Get(at, &header, sizeof header);
    return header;
}

void ExchangeStore::DropOldest() {
    const std::size_t size = kHeaderSize + HeaderAt(oldest).length;
    // The record's header and bytes are skipped together, wrapping modulo capacity.
    oldest = (oldest + size) % capacity;
    used -= size;
    --count;
}

void ExchangeStore::Add(std::int64_t timeMs, const LineEvent& event) {
    const std::uint8_t* bytes = event.bytes;
    std::size_t length =
        bytes == nullptr ? 0
                         : static_cast<std::size_t>(std::clamp(event.length, 0, kFrameCapacity));
    Header header{timeMs, event.baud, 0, static_cast<std::uint8_t>(event.kind), 0};
    if (event.kind == LineEventKind::Sent) {
        // Kept so that an echo arriving next can be compared byte for byte against this frame.
        std::copy_n(bytes, length, lastSent.begin());
        lastSentLength = static_cast<int>(length);
    } else if (event.kind == LineEventKind::Echo && lastSentLength == static_cast<int>(length) &&
               std::equal(bytes, bytes + length, lastSent.begin())) {
        header.echoOfSent = 1;
        length = 0;
    }
    if (event.kind != LineEventKind::Sent && event.kind != LineEventKind::Repeated &&
        event.kind != LineEventKind::GivenUp) {
        // Only the echo right after the frame it repeats is told apart (a
        // time-out of that frame may come between).
        lastSentLength = -1;
    }
    header.length = static_cast<std::uint16_t>(length);
    const std::size_t size = kHeaderSize + length;
    // This ends because the capacity holds at least one record of the largest size.
    while (capacity - used < size) {
        DropOldest();
    }
    const std::size_t at = (oldest + used) % capacity;
    Put(at, &header, kHeaderSize);
    Put((at + kHeaderSize) % capacity, bytes, length);
    used += size;
    ++count;
    // The newest record is never dropped by age: with span 600000 and time 700000, records stamped
    // before 100000 go.
    while (count > 1 && HeaderAt(oldest).timeMs < timeMs - span) {
        DropOldest();
    }
}

ExchangeStore::Raw ExchangeStore::Copy() const {
    Raw raw;
    raw.bytes.resize(used);
    Get(oldest, raw.bytes.data(), used);
    raw.count = count;
    return raw;
}

ExchangeRecords ExchangeStore::ReadRecords(const Raw& raw) {
    ExchangeRecords records;
    records.entries.reserve(raw.count);
    // Payload bytes are the copy's size less one header per record.
    records.bytes.reserve(raw.bytes.size() - raw.count * kHeaderSize);
    std::size_t at = 0;
    for (std::size_t i = 0; i < raw.count; ++i) {
        Header header{};
        // Raw bytes carry no alignment for Header, so the header is copied out rather than read in
        // place.
        std::memcpy(&header, raw.bytes.data() + at, kHeaderSize);
        ExchangeEntry entry;
        entry.timeMs = header.timeMs;
        entry.baud = header.baud;
        entry.kind = static_cast<LineEventKind>(header.kind);
        entry.echoOfSent = header.echoOfSent != 0;
        entry.offset = records.bytes.size();
        entry.length = header.length;
        const auto* from = raw.bytes.data() + at + kHeaderSize;
        records.bytes.insert(records.bytes.end(), from, from + header.length);
        records.entries.push_back(entry);
        at += kHeaderSize + header.length;
    }
    return records;
}

}  // namespace varnok
