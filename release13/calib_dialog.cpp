#include "release13/calib_dialog.h"

#include <QTimer>

namespace varnok::release13 {

TForm2::TForm2(UnitSession& unit, std::array<bool, 2>& calibrationAccepted,
               std::function<void()> onLinkLost, const QFont& font, QWidget* parent)
    : varnok::TForm2(unit, calibrationAccepted, font, parent), linkLost(std::move(onLinkLost)) {
    // A fixed dialog border; still only the dialog's own buttons close it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(403, 156);
}

void TForm2::AskForReading(const DataObject& reading) {
    if (!session.IsOpen()) {
        return;
    }
    if (session.ReadWaiting(reading) != 0) {
        GaugeValue(reading.object, reading.offset);
        return;
    }
    Timer1->stop();
    if (linkLost) {
        linkLost();
    }
    // Clears the channel's mark and closes the dialog, if the disconnect
    // has not done so already.
    SessionEnded();
}

}  // namespace varnok::release13
