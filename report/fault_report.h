// The fault report's content: what a technician hands over with the job
// card. Made from what the program read from the unit for it; laid out and
// written as PDF by report_page.h. Plain C++: no Qt.
//
// Every present state field of the fault status block is a row, in block
// order (the catalogue's order): a field the catalogue names with its code,
// text and state as the Errors view shows them, any other field with its
// place in the block as its code and "неизвестная ошибка", never dropped.
// After a "Сброс ошибок" of the same unit, every fault the unit still
// reports is marked as come back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "faults/fault_catalogue.h"

namespace varnok {

// What the program read for the report.
struct FaultReportInput {
    std::string identification;  // the unit's bytes as kept at connect; empty: none
    std::uint16_t firmwareVersion = 0;
    std::string time;                            // when the report was made, as it is to be shown
    std::optional<std::uint32_t> engineMinutes;  // object 803, offset 0
    std::optional<std::uint32_t> engineRevolutions;  // object 803, offset 4, thousands
    FaultStatusBlock block{};
    std::optional<std::uint16_t> selfTest;  // object 602; nothing when not read
    // When "Сброс ошибок" was last pressed for this unit before the report;
    // empty when it was not.
    std::string clearedAt;
};

struct FaultReport {
    struct Row {
        std::string number;  // 1, 2, 3 ...
        std::string code;    // "P0725", or the field's place for an unknown one
        std::string text;   // the catalogue's description, or "неизвестная ошибка"
        std::string state;  // the state flags' texts
        bool cameBack = false;
    };

    std::string title;
    // Label and value, in the order shown.
    std::vector<std::pair<std::string, std::string>> facts;
    std::vector<Row> rows;
    // Below the table: that there are none, or what the mark means.
    std::string faultsNote;
    std::string selfTest;  // the self-test result line
};

inline constexpr const char* kUnknownFaultText = "неизвестная ошибка";
inline constexpr const char* kCameBackText = "вернулась после сброса";

FaultReport MakeFaultReport(const FaultReportInput& input);

}  // namespace varnok
