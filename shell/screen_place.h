// Where the program's windows go on the screen: in the middle of the
// available area of the window's screen (the desktop less the taskbar), and
// never partly outside it. A laptop of 1366 x 768 pixels at 125 % has an
// area of about 1093 x 574: less than the main window's 600 pixels of
// height.
//
// Main thread only.
#pragma once

#include <QRect>
#include <QSize>

class QWidget;

namespace varnok {

// The available area of the screen the window is on (before it is shown:
// the screen it will open on); empty when the system has no screen.
QRect AvailableArea(const QWidget& window);

// A window of `outerSize` (frame included) centred in `area` and moved
// inside it; one larger than the area keeps its top left corner in it.
QRect CentredInside(QSize outerSize, const QRect& area);

}  // namespace varnok
