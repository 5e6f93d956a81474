// The exchange log's memory: every line event with its time, in the order
// they came, in one block of memory that is never outgrown.
//
// Each event takes a 16-byte record header and its bytes. An echo that
// repeats the frame sent just before it (its time-outs aside) keeps no
// bytes of its own. The
// oldest records go first: those older than the span before the newest
// event's time, and as many more as a new record needs room for.
//
// Not thread-safe: ExchangeLog guards it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "link/frame.h"
#include "link/line_events.h"

namespace varnok {

// One event as read back.
struct ExchangeEntry {
    std::int64_t timeMs = 0;  // as the log's clock gave it
    std::uint32_t baud = 0;
    LineEventKind kind = LineEventKind::Sent;
    // An echo identical to the frame sent before it; it has no bytes.
    bool echoOfSent = false;
    std::size_t offset = 0;  // of its bytes in ExchangeRecords::bytes
    int length = 0;
};

// The events of a moment, copied out of the store: the program reads and
// writes them while the link goes on.
struct ExchangeRecords {
    std::vector<ExchangeEntry> entries;
    std::vector<std::uint8_t> bytes;

    const std::uint8_t* Bytes(const ExchangeEntry& entry) const {
        return bytes.data() + entry.offset;
    }
};

class ExchangeStore {
public:
    // Room for at least one longest frame is needed; less is taken as that.
    ExchangeStore(std::size_t capacityBytes, std::int64_t spanMs);

    void Add(std::int64_t timeMs, const LineEvent& event);

    // The records as they stand in memory, oldest first, copied in one go:
    // the caller holds its lock only for this copy, and reads them with
    // ReadRecords after letting go.
    struct Raw {
        std::vector<std::uint8_t> bytes;
        std::size_t count = 0;
    };
    Raw Copy() const;
    static ExchangeRecords ReadRecords(const Raw& raw);
    // Both at once.
    ExchangeRecords Records() const { return ReadRecords(Copy()); }

    std::size_t Count() const { return count; }
    std::size_t UsedBytes() const { return used; }
    std::size_t Capacity() const { return capacity; }

    // A record's header in the store.
    static constexpr std::size_t kHeaderSize = 16;

private:
    struct Header {  // in the byte order of the machine
        std::int64_t timeMs;
        std::uint32_t baud;
        std::uint16_t length;
        std::uint8_t kind;
        std::uint8_t echoOfSent;
    };
    static_assert(sizeof(Header) == kHeaderSize);

    void Put(std::size_t at, const void* source, std::size_t size);
    void Get(std::size_t at, void* destination, std::size_t size) const;
    Header HeaderAt(std::size_t at) const;
    void DropOldest();

    std::size_t capacity;
    std::int64_t span;
    // Allocated once, and left untouched until records fill it, so that the
    // memory an empty log takes is the little it holds.
    std::unique_ptr<std::uint8_t[]> ring;
    std::size_t oldest = 0;  // where the oldest record starts
    std::size_t used = 0;
    std::size_t count = 0;
    // The last frame sent, to tell its echo.
    std::array<std::uint8_t, kFrameCapacity> lastSent{};
    int lastSentLength = -1;
};

}  // namespace varnok
