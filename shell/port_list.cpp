#include "shell/port_list.h"

#include <QAbstractItemView>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>

namespace varnok {

namespace {

// Where an item keeps its device's name.
constexpr int kDeviceNameRole = Qt::UserRole + 1;

QString ListTextOf(const QString& port, const QString& deviceName) {
    return deviceName.isEmpty() ? port : port + " — " + deviceName;
}

// Draws the list's items with their devices' names; the box draws the
// current item itself, from its text alone.
class PortItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->text = ListTextOf(index.data(Qt::DisplayRole).toString(),
                                  index.data(kDeviceNameRole).toString());
    }
};

}  // namespace

QStringList SortedPortNames(QStringList names) {
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int order = a.compare(b, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a < b;
    });
    return names;
}

QList<PortItem> MergePortList(const QStringList& names, const QList<PortDevice>& devices) {
    QList<PortItem> items;
    for (const QString& port : SortedPortNames(names)) {
        PortItem item{port, {}};
        const auto device = std::find_if(devices.begin(), devices.end(), [&](const PortDevice& d) {
            return d.port.compare(port, Qt::CaseInsensitive) == 0;
        });
        if (device != devices.end()) {
            const QRegularExpression ownPort(
                "\\s*\\(" + QRegularExpression::escape(device->port) + "\\)\\s*$",
                QRegularExpression::CaseInsensitiveOption);
            item.deviceName = QString(device->name).remove(ownPort).trimmed();
        }
        items << item;
    }
    return items;
}

QString LatencyHint(const QString& port, const QList<PortDevice>& devices) {
    for (const PortDevice& device : devices) {
        if (device.port.compare(port.trimmed(), Qt::CaseInsensitive) == 0 && device.latencyMs &&
            *device.latencyMs > kLatencyHintAboveMs) {
            return QString(
                       "Таймер задержки адаптера %1 мс: поставьте %2 мс (Диспетчер "
                       "устройств, свойства порта, «Дополнительно»)")
                .arg(*device.latencyMs)
                .arg(kLatencyHintAboveMs);
        }
    }
    return {};
}

PortComboBox::PortComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    // The list only offers names; typing a name never adds it to the list.
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(10);
    setItemDelegate(new PortItemDelegate(this));
}

void PortComboBox::FillList(const QList<PortItem>& items) {
    const QString text = currentText();
    // Clearing or filling the list moves the current item, which would
    // replace the typed text; put it back afterwards.
    clear();
    for (const PortItem& item : items) {
        addItem(item.port);
        const int index = count() - 1;
        setItemData(index, item.deviceName, kDeviceNameRole);
        setItemData(index, ListTextOf(item.port, item.deviceName), Qt::AccessibleTextRole);
    }
    setCurrentIndex(-1);
    setEditText(text);
    // The list is as wide as its longest line, not only as the box.
    QAbstractItemView* list = view();
    list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() +
                          list->verticalScrollBar()->sizeHint().width());
}

QString PortComboBox::ListText(int index) const {
    return ListTextOf(itemText(index), itemData(index, kDeviceNameRole).toString());
}

void PortComboBox::showPopup() {
    emit DropDown();
    QComboBox::showPopup();
}

}  // namespace varnok
