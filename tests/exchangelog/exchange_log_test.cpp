// The exchange log's memory and text: bounded by time and by bytes, the
// oldest going first and every record kept whole across the end of its
// memory; each kind of event as its line says it; times to the millisecond.
#include "exchangelog/exchange_log.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "exchangelog/exchange_store.h"
#include "exchangelog/exchange_text.h"
#include "tests/support/hex_bytes.h"

namespace varnok::test {
namespace {

// A frame from its bytes before the checksum, with the checksum added.
std::vector<std::uint8_t> Frame(const std::string& hex) {
    // Checksum example: for "81 10 F0 81" the bytes sum to 514, and the cast to one byte keeps 514
    // − 512 = 2, so the frame ends in 02, as the expected file text below shows.
    std::vector<std::uint8_t> bytes = Bytes(hex);
    bytes.push_back(static_cast<std::uint8_t>(std::accumulate(bytes.begin(), bytes.end(), 0u)));
    return bytes;
}

// The event is built from bytes.data() and the size, so the vector must still exist when the event
// is used. Every call here hands the event to Add or to the observer within the same expression.
// Baud defaults to 57600, and the text cases pass 9600.
LineEvent Event(LineEventKind kind, const std::vector<std::uint8_t>& bytes,
                std::uint32_t baud = 57600) {
    return LineEvent{kind, baud, bytes.data(), static_cast<int>(bytes.size())};
}

// Copies entry.length bytes from where the records place the entry. An echo stored without bytes
// has length 0 and gives an empty vector.
std::vector<std::uint8_t> BytesOf(const ExchangeRecords& records, const ExchangeEntry& entry) {
    const std::uint8_t* at = records.Bytes(entry);
    return {at, at + entry.length};
}

// The times of the kept records, oldest first, in the order Records lists them.
std::vector<std::int64_t> Times(const ExchangeStore& store) {
    std::vector<std::int64_t> times;
    for (const ExchangeEntry& entry : store.Records().entries) times.push_back(entry.timeMs);
    return times;
}

// The second argument is the kept span in milliseconds. An event exactly 1000 ms older than the
// newest one, such as 0 against 1000, is still kept.
TEST(ExchangeStore, KeepsTheSpanBeforeTheNewestEvent) {
    ExchangeStore store(4096, 1000);
    const auto frame = Frame("81 10 F0 81");
    for (const std::int64_t t : {0, 400, 800, 1000})
        store.Add(t, Event(LineEventKind::Sent, frame));
    EXPECT_EQ(Times(store), (std::vector<std::int64_t>{0, 400, 800, 1000}));
    // 1401 − 1000 = 401, so the events at 0 and 400 fall outside the span and 800 is the oldest
    // one left.
    store.Add(1401, Event(LineEventKind::Sent, frame));
    EXPECT_EQ(Times(store), (std::vector<std::int64_t>{800, 1000, 1401}));
    // After a long quiet spell only the new event is left.
    store.Add(60000, Event(LineEventKind::Sent, frame));
    EXPECT_EQ(Times(store), (std::vector<std::int64_t>{60000}));
}

// Frames of many lengths fill a small memory again and again, so that
// records lie across its end at every offset: what is kept is always the
// newest events, whole and in order, as many as fit, and never more bytes
// than the memory has.
TEST(ExchangeStore, DropsTheOldestToStayWithinItsMemory) {
    // 400 frames of 3 to 63 bytes against 1000 bytes of memory force many wraps. Each record costs
    // kHeaderSize plus its length, as the sum below checks.
    constexpr std::size_t kCapacity = 1000;
    ExchangeStore store(kCapacity, 1'000'000);
    std::vector<std::vector<std::uint8_t>> added;
    for (int i = 0; i < 400; ++i) {
        // Precedence makes this 3 + ((i * 7) % 61). For example, i = 10 gives 70 % 61 = 9, so the
        // frame has 12 bytes. Bytes i + b make each frame's content differ, so a misplaced record
        // cannot compare equal.
        std::vector<std::uint8_t> frame(static_cast<std::size_t>(3 + i * 7 % 61));
        for (std::size_t b = 0; b < frame.size(); ++b) {
            frame[b] = static_cast<std::uint8_t>(i + static_cast<int>(b));
        }
        added.push_back(frame);
        // Time i makes a record's time equal its index in `added`, which lets the loop below
        // locate the kept run.
        store.Add(i, Event(LineEventKind::Received, frame));

        ASSERT_LE(store.UsedBytes(), kCapacity);
        const ExchangeRecords records = store.Records();
        ASSERT_EQ(records.entries.size(), store.Count());
        // The kept records must be the newest ones. If records.entries.size() is k, they are
        // exactly added[size − k .. size − 1].
        const std::size_t first = added.size() - records.entries.size();
        std::size_t bytes = 0;
        for (std::size_t r = 0; r < records.entries.size(); ++r) {
            ASSERT_EQ(records.entries[r].timeMs, static_cast<std::int64_t>(first + r));
            ASSERT_EQ(BytesOf(records, records.entries[r]), added[first + r]) << "event " << i;
            bytes += ExchangeStore::kHeaderSize + added[first + r].size();
        }
        ASSERT_EQ(bytes, store.UsedBytes());
        // The one dropped last would not have fitted beside them.
        if (first > 0) {
            // Dropping must be minimal: putting back the newest dropped record would overflow the
            // memory.
            EXPECT_GT(bytes + ExchangeStore::kHeaderSize + added[first - 1].size(), kCapacity);
        }
    }
}

// An echo keeps no bytes only when it comes right after the Sent frame it repeats. A Repeated
// event in between, as at time 8, still counts as right after.
TEST(ExchangeStore, AnEchoOfTheFrameJustSentKeepsNoBytes) {
    ExchangeStore store(4096, 1000);
    const auto request = Frame("86 10 F0 A0 67 00 0E 00 02");
    const auto answer = Frame("86 F0 10 E0 67 00 0E 00 B4 04");
    store.Add(1, Event(LineEventKind::Sent, request));
    store.Add(2, Event(LineEventKind::Echo, request));
    store.Add(3, Event(LineEventKind::Received, answer));
    // Not right after its frame, and an echo that differs: kept whole.
    store.Add(4, Event(LineEventKind::Echo, request));
    store.Add(5, Event(LineEventKind::Sent, request));
    store.Add(6, Event(LineEventKind::Echo, answer));
    // Late, after its frame's time-out.
    store.Add(7, Event(LineEventKind::Sent, request));
    store.Add(8, Event(LineEventKind::Repeated, request));
    store.Add(9, Event(LineEventKind::Echo, request));
    const ExchangeRecords records = store.Records();
    ASSERT_EQ(records.entries.size(), 9u);
    EXPECT_TRUE(records.entries[1].echoOfSent);
    EXPECT_EQ(records.entries[1].length, 0);
    EXPECT_FALSE(records.entries[3].echoOfSent);
    EXPECT_EQ(BytesOf(records, records.entries[3]), request);
    EXPECT_FALSE(records.entries[5].echoOfSent);
    EXPECT_EQ(BytesOf(records, records.entries[5]), answer);
    EXPECT_TRUE(records.entries[8].echoOfSent);
    // Request bytes are stored at times 1, 4, 5, 7 and 8, and answer bytes at 3 and 6. The echoes
    // at 2 and 9 cost only their header.
    EXPECT_EQ(store.UsedBytes(),
              9 * ExchangeStore::kHeaderSize + 5 * request.size() + 2 * answer.size());
}

// One line-text case: `what` labels the trace, and the last three fields are the expected
// direction, service and note columns.
struct LineCase {
    const char* what;
    LineEventKind kind;
    std::vector<std::uint8_t> bytes;
    const char* direction;
    const char* service;
    const char* note;
};

// The broken cases use Bytes, not Frame, so they carry no added checksum, or in one case a wrong
// final byte. The bytes column must still show them exactly as given.
TEST(ExchangeText, EachEventSaysWhatHappened) {
    const std::vector<LineCase> cases = {
        {"StartCommunication at 9600", LineEventKind::Sent, Frame("81 10 F0 81"), "→",
         "StartCommunication", ""},
        {"its answer with the key bytes", LineEventKind::Received, Frame("83 F0 10 C1 EF 8F"), "←",
         "StartCommunication, ответ", ""},
        {"a read of object 103 at 14", LineEventKind::Sent, Frame("86 10 F0 A0 67 00 0E 00 02"),
         "→", "ReadDataObject 103:14", ""},
        {"its answer", LineEventKind::Received, Frame("86 F0 10 E0 67 00 0E 00 B4 04"), "←",
         "ReadDataObject 103:14, ответ", ""},
        {"a length byte", LineEventKind::Sent, Frame("80 10 F0 02 21 01"), "→",
         "ReadDataByLocalIdentifier", ""},
        {"response pending", LineEventKind::Pending, Frame("83 F0 10 7F A0 78"), "←",
         "ReadDataObject", "ожидание ответа (78)"},
        {"a refusal", LineEventKind::Received, Frame("83 F0 10 7F A1 22"), "←", "WriteDataObject",
         "отказ, код 22h"},
        {"an unknown service", LineEventKind::Received, Frame("81 F0 10 5C"), "←",
         "служба 1Ch, ответ", ""},
        {"between other nodes", LineEventKind::Other, Frame("82 33 F1 3E 01"), "↔", "TesterPresent",
         "кадр других узлов"},
        {"an echo not right after its frame", LineEventKind::Echo, Frame("82 10 F0 3E 01"), "←",
         "TesterPresent", "эхо"},
        {"a frame cut off", LineEventKind::Broken, Bytes("83 F0 10 C1"), "←", "",
         "искажённый кадр"},
        {"a bad checksum", LineEventKind::Broken, Bytes("83 F0 10 C1 EF 8F 00"), "←", "",
         "искажённый кадр"},
        {"a time-out, repeated", LineEventKind::Repeated, Frame("81 10 F0 20"), "–",
         "StopDiagnosticSession", "нет ответа, повтор"},
        {"the last time-out", LineEventKind::GivenUp, Frame("81 10 F0 82"), "–",
         "StopCommunication", "нет ответа, запрос оставлен"},
        {"a header alone", LineEventKind::Broken, Bytes("80"), "←", "", "искажённый кадр"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh store per case keeps each check to a single record.
        ExchangeStore store(4096, 1000);
        store.Add(0, Event(c.kind, c.bytes, 9600));
        const ExchangeRecords records = store.Records();
        ASSERT_EQ(records.entries.size(), 1u);
        // The time column comes from the last argument, not from the record's time 0. 49,500,007
        // ms is 13 × 3,600,000 + 45 × 60,000 + 7, which gives 13:45:00.007.
        const ExchangeLineFields fields = ExchangeFields(records, records.entries[0], 49'500'007);
        EXPECT_EQ(fields.time, "13:45:00.007");
        EXPECT_EQ(fields.baud, "9600");
        EXPECT_EQ(fields.direction, c.direction);
        EXPECT_EQ(fields.bytes, Hex(c.bytes));
        EXPECT_EQ(fields.service, c.service);
        EXPECT_EQ(fields.note, c.note);
    }
}

TEST(ExchangeText, TimesToTheMillisecond) {
    // Times are counted from the epoch in milliseconds. The leap-day pair checks the change of
    // month, and −1 must round down to the millisecond before, not toward zero.
    EXPECT_EQ(ExchangeClockText(0), "00:00:00.000");
    EXPECT_EQ(ExchangeDateTimeText(1797255910123), "2026-12-14 13:45:10.123");
    EXPECT_EQ(ExchangeDateTimeText(1709251199999), "2024-02-29 23:59:59.999");
    EXPECT_EQ(ExchangeDateTimeText(1709251200000), "2024-03-01 00:00:00.000");
    EXPECT_EQ(ExchangeDateTimeText(-1), "1969-12-31 23:59:59.999");
}

// The test sets `now` before each event, so every record gets an exact, chosen time.
class FixedClock : public WallClock {
public:
    std::int64_t NowMs() override { return now; }
    std::int64_t now = 0;
};

// Through the observer the link calls: each event gets the clock's time,
// and the file shows it in local time, the echo without its bytes.
TEST(ExchangeLog, TheFileHasAHeaderAndALinePerEvent) {
    FixedClock clock;
    ExchangeLog log(clock);
    EXPECT_TRUE(log.Empty());
    const LineObserver observer = log.Observer();
    const auto request = Frame("81 10 F0 81");
    clock.now = 1797255910123;
    // The clock value passed here is what each record keeps, in milliseconds.
    observer(Event(LineEventKind::Sent, request, 9600));
    clock.now += 2;
    observer(Event(LineEventKind::Echo, request, 9600));
    clock.now += 30;
    observer(Event(LineEventKind::Received, Frame("83 F0 10 C1 EF 8F"), 9600));
    EXPECT_FALSE(log.Empty());

    // The last argument turns a record's time into local time. Adding three hours turns 13:45:10
    // into 16:45:10. The header's range runs from the first event to the last: .123 to .155, that
    // is 2 + 30 ms later.
    const std::string text =
        ExchangeLogText(log.Records(), {"Varnok 1.4 beta 1.4.0.143", "/dev/ttyUSB0"},
                        [](std::int64_t ms) { return ms + 3 * 3600 * 1000; });
    // The echo right after its frame has empty bytes and service columns, and only the note "эхо".
    // Every line, the blank one included, ends in CR LF after the UTF-8 byte order mark.
    EXPECT_EQ(text,
              "\xEF\xBB\xBF"
              "Журнал обмена Varnok\r\n"
              "Программа: Varnok 1.4 beta 1.4.0.143\r\n"
              "Порт: /dev/ttyUSB0\r\n"
              "Время: с 2026-12-14 16:45:10.123 по 2026-12-14 16:45:10.155, событий: 3\r\n"
              "Направление: → к блоку, ← от блока, ↔ между другими узлами, – действие программы\r\n"
              "\r\n"
              "Время\tСкорость, бод\tНаправление\tБайты\tСлужба\tЧто было\r\n"
              "16:45:10.123\t9600\t→\t81 10 F0 81 02\tStartCommunication\t\r\n"
              "16:45:10.125\t9600\t←\t\t\tэхо\r\n"
              "16:45:10.155\t9600\t←\t83 F0 10 C1 EF 8F C2\tStartCommunication, ответ\t\r\n");
}

}  // namespace
}  // namespace varnok::test
