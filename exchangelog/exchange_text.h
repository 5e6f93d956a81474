// The exchange log as text: one line per event, fields separated by tabs,
// after a short header. UTF-8; lines end in CR LF.
//
//   13:45:10.123  57600  →  86 10 F0 A0 67 00 0E 00 02 A5  ReadDataObject 103:14
//   13:45:10.125  57600  ←                                                         эхо
//   13:45:10.141  57600  ←  86 F0 10 E0 67 00 0E 00 ...    ReadDataObject 103:14, ответ
//
// Fields: the local time to the millisecond, the line's speed, the
// direction (→ to the unit, ← from it, ↔ between other nodes, – the
// link's own doing), the frame's bytes in hexadecimal, the service's name
// and what the link did. An echo of the frame sent just before it is
// marked "эхо" without repeating the bytes; another echo shows its bytes.
//
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "exchangelog/exchange_store.h"

namespace varnok {

// The local time of a wall time, both in milliseconds since 1970 (the
// local one as if the local clock were UTC).
using LocalTimeOf = std::function<std::int64_t(std::int64_t utcMs)>;

struct ExchangeLogHeader {
    std::string program;  // its name and version
    std::string port;     // the port the program was set to; empty for none
};

// "ЧЧ:ММ:СС.ммм" and "ГГГГ-ММ-ДД ЧЧ:ММ:СС.ммм" of a local time.
std::string ExchangeClockText(std::int64_t localMs);
std::string ExchangeDateTimeText(std::int64_t localMs);

// The name of a request's service ("ReadDataObject"), or "служба 5Ch".
std::string ServiceName(std::uint8_t service);

// The fields of one event's line.
struct ExchangeLineFields {
    std::string time;
    std::string baud;
    std::string direction;
    std::string bytes;
    std::string service;
    std::string note;
};
ExchangeLineFields ExchangeFields(const ExchangeRecords& records, const ExchangeEntry& entry,
                                  std::int64_t localMs);
// The fields joined by tabs, without the line's end.
std::string ExchangeLine(const ExchangeLineFields& fields);

// The whole file's text, from the byte-order mark to the last line's end.
std::string ExchangeLogText(const ExchangeRecords& records, const ExchangeLogHeader& header,
                            const LocalTimeOf& localTime);

}  // namespace varnok
