/*
 * Turns what was read from the unit into the report's content: labelled facts, one row per present
 * fault field, a note under the table and the self-test line. MakeFaultReport walks every field of
 * the fault status block in order, asks FaultState for that place's state, and looks the place up
 * in the catalogue to get the row's code and text. A place the catalogue does not list gets its
 * position as the code instead.
 */
#include "report/fault_report.h"

#include "livedata/session_text.h"

namespace varnok {

namespace {

// Linear search by word and field; nullptr when the catalogue has no entry for that place, which
// the caller shows as an unknown fault.
const FaultEntry* CatalogueEntry(std::size_t word, std::size_t field) {
    for (const FaultEntry& entry : FaultCatalogue()) {
        if (entry.word == word && entry.field == field) return &entry;
    }
    return nullptr;
}

// Trailing spaces of the state text are cut, so the cell ends at its last word.
std::string StateText(std::uint8_t state) {
    std::string text = FaultStateText(state);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // Bit 3 alone has no text in the catalogue; the fault is present all the same.
    return text.empty() ? "признак 8" : text;
}

// A value that was not read shows as "не прочитано" rather than as a number.
std::string Read(const std::optional<std::uint32_t>& value) {
    return value ? std::to_string(*value) : "не прочитано";
}

}  // namespace

FaultReport MakeFaultReport(const FaultReportInput& input) {
    FaultReport report;
    report.title = "Отчёт об ошибках блока управления двигателем";
    const std::string unit = IdentificationText(input.identification);
    report.facts = {
        {"Блок", unit.empty() ? "Неизвестное устройство!" : unit},
        {"Версия прошивки",
         input.firmwareVersion != 0 ? std::to_string(input.firmwareVersion) : "неизвестна"},
        {"Дата и время", input.time},
        {"Общее время работы двигателя, мин", Read(input.engineMinutes)},
        {"Общее число оборотов двигателя, об*1000", Read(input.engineRevolutions)},
    };
    if (!input.clearedAt.empty()) {
        report.facts.emplace_back("Сброс ошибок", input.clearedAt);
    }

    const bool afterClear = !input.clearedAt.empty();
    for (std::size_t word = 0; word < kFaultBlockWords; ++word) {
        for (std::size_t field = 0; field < kFaultFieldsPerWord; ++field) {
            const std::uint8_t state = FaultState(
                input.block,
                FaultEntry{
                    static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(field), 0, {}});
            if (state == 0) continue;
            FaultReport::Row row;
            // Numbered from the rows already added, not from the field's place: three present
            // fields anywhere in the block give 1, 2 and 3.
            row.number = std::to_string(report.rows.size() + 1);
            row.state = StateText(state);
            row.cameBack = afterClear;
            if (const FaultEntry* entry = CatalogueEntry(word, field)) {
                const std::string text = entry->number == kSelfTestFaultNumber && input.selfTest
                                             ? FaultRowText(*entry, *input.selfTest)
                                             : std::string(entry->text);
                // Catalogue text is split at its first space: "P0725 text" gives the code "P0725"
                // and the rest as the description, and a text with no space becomes the whole code
                // with an empty description.
                const std::size_t space = text.find(' ');
                row.code = text.substr(0, space);
                row.text = space == std::string::npos ? "" : text.substr(space + 1);
            } else {
                row.code = "поле " + std::to_string(word) + "." + std::to_string(field);
                row.text = kUnknownFaultText;
            }
            report.rows.push_back(std::move(row));
        }
    }
    if (report.rows.empty()) {
        report.faultsNote = afterClear ? "Блок не сообщает об ошибках после сброса."
                                       : "Блок не сообщает об ошибках.";
    } else if (afterClear) {
        report.faultsNote = std::string("Отмечены «") + kCameBackText +
                            "»: блок сообщает о них и после сброса ошибок в " + input.clearedAt +
                            ".";
    }

    report.selfTest = "Результат самотестирования: ";
    if (!input.selfTest) {
        report.selfTest += "не прочитан";
    } else if (const std::string_view suffix = SelfTestSuffix(*input.selfTest); !suffix.empty()) {
        report.selfTest += suffix;
    } else {
        report.selfTest += "код " + std::to_string(*input.selfTest);
    }
    return report;
}

}  // namespace varnok
