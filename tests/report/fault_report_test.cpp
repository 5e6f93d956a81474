// The fault report's content made from what the program read. Plain C++:
// runs in the Windows build's tests too.
#include "report/fault_report.h"

#include <gtest/gtest.h>

namespace varnok {
namespace {

// Each word takes two bytes, and each byte holds two fields in nibbles: an even field goes in the
// low nibble, an odd field in the high one. For example, word 16 field 3 goes to byte 33, shifted
// left by 4. The OR keeps the fields already set.
void SetField(FaultStatusBlock& block, int word, int field, int state) {
    const auto index = static_cast<std::size_t>(2 * word + field / 2);
    block[index] = static_cast<std::uint8_t>(block[index] | (state << (4 * (field % 2))));
}

FaultReportInput Input() {
    FaultReportInput input;
    // The report's Блок fact shows this text without its leading byte.
    input.identification = "\x80RK-24 ESU SN004217 276 2005-03-14";
    input.firmwareVersion = 276;
    input.time = "14.12.2026 10:32:05";
    // The largest 32-bit value, which the report prints in full. Revolutions are left unset and
    // read as "не прочитано".
    input.engineMinutes = 4294967295U;
    return input;
}

// Rows follow block order. A field the catalogue does not name becomes "поле word.field" with
// kUnknownFaultText. By the cases, state 3 reads "Ошибка Текущая", 1 "Ошибка", 4 "Повторяющаяся",
// and 8 "признак 8".
TEST(FaultReport, EveryPresentFieldIsARowKnownOrNot) {
    FaultReportInput input = Input();
    SetField(input.block, 0, 0, 3);   // P0725
    SetField(input.block, 0, 1, 1);   // no catalogue entry
    SetField(input.block, 16, 2, 1);  // P1902 with the self-test result
    SetField(input.block, 16, 3, 8);  // P1904 with bit 3 alone
    SetField(input.block, 28, 3, 4);  // no catalogue entry, the block's last field
    // Self-test 21 is described both in P1902's text and in the selfTest line.
    input.selfTest = 21;
    const FaultReport report = MakeFaultReport(input);

    struct Expected {
        const char* code;
        const char* text;
        const char* state;
    };
    const Expected expected[] = {
        {"P0725", "Сбой датчика датчика частоты вращения двигателя A", "Ошибка Текущая"},
        {"поле 0.1", kUnknownFaultText, "Ошибка"},
        {"P1902",
         "Ошибка начального тестирования системы - Останов двигателя (21 - Ошибка "
         "позиционирования 5%)",
         "Ошибка"},
        {"P1904", "Ошибка автокалибровки датчика положения рейки - Останов двигателя", "признак 8"},
        {"поле 28.3", kUnknownFaultText, "Повторяющаяся"},
    };
    ASSERT_EQ(report.rows.size(), std::size(expected));
    for (std::size_t i = 0; i < report.rows.size(); ++i) {
        const FaultReport::Row& row = report.rows[i];
        EXPECT_EQ(row.number, std::to_string(i + 1));
        EXPECT_EQ(row.code, expected[i].code);
        EXPECT_EQ(row.text, expected[i].text);
        EXPECT_EQ(row.state, expected[i].state);
        // Without clearedAt, no row is marked as back.
        EXPECT_FALSE(row.cameBack);
    }
    EXPECT_EQ(report.selfTest, "Результат самотестирования: (21 - Ошибка позиционирования 5%)");
    // The note is empty when rows exist and there was no clear.
    EXPECT_TRUE(report.faultsNote.empty());

    using Fact = std::pair<std::string, std::string>;
    const std::vector<Fact> facts = {
        {"Блок", "RK-24 ESU SN004217 276 2005-03-14"},
        {"Версия прошивки", "276"},
        {"Дата и время", "14.12.2026 10:32:05"},
        {"Общее время работы двигателя, мин", "4294967295"},
        {"Общее число оборотов двигателя, об*1000", "не прочитано"},
    };
    EXPECT_EQ(report.facts, facts);
}

TEST(FaultReport, AfterAClearEveryFaultStillReportedIsMarked) {
    FaultReportInput input = Input();
    input.clearedAt = "14.12.2026 10:31:50";
    input.selfTest = 5;
    // With a clear and no faults, the note says so.
    EXPECT_EQ(MakeFaultReport(input).faultsNote, "Блок не сообщает об ошибках после сброса.");

    SetField(input.block, 7, 0, 5);  // P0107
    const FaultReport report = MakeFaultReport(input);
    ASSERT_EQ(report.rows.size(), 1u);
    EXPECT_TRUE(report.rows[0].cameBack);
    EXPECT_EQ(report.facts.back(),
              (std::pair<std::string, std::string>{"Сброс ошибок", "14.12.2026 10:31:50"}));
    EXPECT_NE(report.faultsNote.find("10:31:50"), std::string::npos) << report.faultsNote;
    // A self-test value that has no description is shown as "код 5".
    EXPECT_EQ(report.selfTest, "Результат самотестирования: код 5");

    FaultReportInput unknown;
    // A default input gives the unknown-device texts for every fact and note.
    EXPECT_EQ(MakeFaultReport(unknown).facts[0].second, "Неизвестное устройство!");
    EXPECT_EQ(MakeFaultReport(unknown).facts[1].second, "неизвестна");
    EXPECT_EQ(MakeFaultReport(unknown).selfTest, "Результат самотестирования: не прочитан");
    EXPECT_EQ(MakeFaultReport(unknown).faultsNote, "Блок не сообщает об ошибках.");
}

}  // namespace
}  // namespace varnok
