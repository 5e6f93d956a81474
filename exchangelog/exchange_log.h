// The exchange log: what the link saw on the line over the last ten
// minutes, across sessions, kept in memory only. The window saves it as
// text when the user asks ("Журнал обмена...").
//
// The link calls the observer on its own thread (or, for a request given
// up at a disconnect, on the caller's) with its lock held, so the observer
// only reads the clock and copies the event into memory allocated once: no
// allocation, no I/O. Records may be taken on any thread; they are copied
// under the log's own lock, which is never held while the link's is taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "exchangelog/exchange_store.h"
#include "link/line_events.h"

namespace varnok {

// Wall time for the log's lines: milliseconds since 1970-01-01 00:00 UTC.
class WallClock {
public:
    virtual ~WallClock() = default;
    virtual std::int64_t NowMs() = 0;
};

class SystemWallClock final : public WallClock {
public:
    std::int64_t NowMs() override;
};

// Ten minutes, by the events' times.
inline constexpr std::int64_t kExchangeLogSpanMs = 10 * 60 * 1000;
// At most this much memory for the events. The line carries at most 5,760
// bytes a second at 57,600 baud (ten bits a byte), about 260 reads, each a
// request, its echo and an answer: 780 records of 16 bytes and the frames'
// bytes (the echo keeps none) make at most about 18 KB a second, 11 MB in
// ten minutes.
inline constexpr std::size_t kExchangeLogCapacity = 16 * 1024 * 1024;

class ExchangeLog {
public:
    // `clock` must outlive the log.
    explicit ExchangeLog(WallClock& clock, std::size_t capacityBytes = kExchangeLogCapacity,
                         std::int64_t spanMs = kExchangeLogSpanMs);
    ExchangeLog(const ExchangeLog&) = delete;
    ExchangeLog& operator=(const ExchangeLog&) = delete;

    // The link's observer; it refers to this log, which must outlive its
    // use (set the link's observer back to empty first).
    LineObserver Observer();
    void Note(const LineEvent& event);

    ExchangeRecords Records() const;
    // The part of Records made under the log's lock.
    ExchangeStore::Raw Copy() const;
    bool Empty() const;
    std::size_t UsedBytes() const;

private:
    WallClock& clock;
    mutable std::mutex lock;
    // Guarded by lock.
    ExchangeStore store;
};

}  // namespace varnok
