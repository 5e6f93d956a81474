/*
 * Formats a data object's buffered value as Qt text and writes values into column 1 of the rows of
 * a QTreeWidget.
 */
#include "livedata/live_lists.h"

#include "livedata/value_text.h"

namespace varnok {

QString ValueText(const DataObject& object) {
    // Four-byte Unsigned32 objects are loaded as 32 bits, all others as their first 16 bits.
    return ValueText(object, object.type == ValueType::Unsigned32 ? LoadUnsigned32(object)
                                                                  : LoadUnsigned16(object));
}

QString ValueText(const DataObject& object, std::uint32_t raw) {
    return QString::fromStdString(ObjectValueText(object, raw));
}

void ShowRowValue(QTreeWidget* list, int row, const QString& text) {
    QTreeWidgetItem* item = list->topLevelItem(row);
    // A row the list does not have is skipped.
    if (item != nullptr) {
        item->setText(1, text);
    }
}

void ShowBitRows(QTreeWidget* list, std::span<const BitRow> rows, std::uint16_t bits) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // List row i shows the bit rows[i].bit of bits.
        ShowRowValue(list, static_cast<int>(i), QString::fromStdString(BitText(bits, rows[i].bit)));
    }
}

}  // namespace varnok
