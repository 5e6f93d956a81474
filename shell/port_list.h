// The port box's list: the system's serial ports, refilled each time the
// list drops down, each shown with the name of its device where the system
// gives one; and the hint about an adapter that holds received bytes back
// too long.
//
// Main thread only.
#pragma once

#include <QComboBox>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace varnok {

// Names of the system's serial ports, in no particular order. Linux
// (port_list_posix.cpp): the part after "/dev/" ("ttyS0", "ttyUSB0").
// Windows (port_list_win32.cpp): the COM ports in the registry ("COM3").
QStringList SystemPortNames();

// A serial port's device as the system describes it.
struct PortDevice {
    QString port;  // "COM5"
    QString name;  // as Device Manager shows it: "USB Serial Port (COM5)"
    // How long the adapter holds received bytes back before it hands them
    // over, in milliseconds, where its driver keeps such a setting (FTDI's).
    std::optional<int> latencyMs;
};

// The devices of the system's serial ports. Windows (port_list_win32.cpp):
// from SetupAPI. Linux: none; the program asks the driver itself for low
// latency there.
QList<PortDevice> SystemPortDevices();

// Names in the box's order: alphabetical, ignoring case, so that "COM10"
// comes before "COM2".
QStringList SortedPortNames(QStringList names);

struct PortItem {
    QString port;        // the item's text: what the box shows and stores
    QString deviceName;  // shown beside it in the list; empty when unknown
    friend bool operator==(const PortItem&, const PortItem&) = default;
};

// The list of the port box: the port names in the box's order, each with
// the name of the device on that port (ports compared ignoring case). A
// device's name ends with its port in brackets, "USB Serial Port (COM5)",
// which the list shows already: that ending is left off. A device whose
// port is not among the names is not listed.
QList<PortItem> MergePortList(const QStringList& names, const QList<PortDevice>& devices);

// The latency timer above which the status bar shows a hint: the adapter's
// driver then hands received bytes over so late that most reads wait a
// tick. 2 ms is what FTDI advises (1 ms costs USB bandwidth for nothing).
inline constexpr int kLatencyHintAboveMs = 2;

// The hint for the port's adapter: empty unless its device has a latency
// timer above kLatencyHintAboveMs.
QString LatencyHint(const QString& port, const QList<PortDevice>& devices);

// An editable combo box that reports when its list is about to drop down.
// Each item's text is the port name; the list shows the device's name
// beside it (and a screen reader says both), the box itself only the name.
class PortComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit PortComboBox(QWidget* parent = nullptr);

    // Replaces the list with `items`, in their order; the text in the box stays.
    void FillList(const QList<PortItem>& items);
    // The text the list shows for item `index`: "COM5 — USB Serial Port".
    QString ListText(int index) const;

    void showPopup() override;

signals:
    // Before the list opens; a handler may refill it.
    void DropDown();
};

}  // namespace varnok
