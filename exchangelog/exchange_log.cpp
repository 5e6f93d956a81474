/*
 * Wraps an ExchangeStore behind a mutex. Note stamps each event with the wall clock and adds it
 * under the lock. Records takes the raw copy under the lock and decodes it only after letting go.
 */
#include "exchangelog/exchange_log.h"

#include <chrono>

namespace varnok {

std::int64_t SystemWallClock::NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

ExchangeLog::ExchangeLog(WallClock& wallClock, std::size_t capacityBytes, std::int64_t spanMs)
    : clock(wallClock), store(capacityBytes, spanMs) {}

LineObserver ExchangeLog::Observer() {
    return [this](const LineEvent& event) { Note(event); };
}

void ExchangeLog::Note(const LineEvent& event) {
    // The clock is read before the lock is taken, so the lock covers only the store's work.
    const std::int64_t now = clock.NowMs();
    std::lock_guard guard(lock);
    store.Add(now, event);
}

ExchangeRecords ExchangeLog::Records() const {
    return ExchangeStore::ReadRecords(Copy());
}

ExchangeStore::Raw ExchangeLog::Copy() const {
    std::lock_guard guard(lock);
    return store.Copy();
}

bool ExchangeLog::Empty() const {
    std::lock_guard guard(lock);
    return store.Count() == 0;
}

std::size_t ExchangeLog::UsedBytes() const {
    std::lock_guard guard(lock);
    return store.UsedBytes();
}

}  // namespace varnok
