/*
 * Finds a window's screen area and centres a frame size in that area, then keeps it inside.
 */
#include "shell/screen_place.h"

#include <QScreen>
#include <QWidget>

#include "shell/window_geometry.h"

namespace varnok {

QRect AvailableArea(const QWidget& window) {
    const QScreen* screen = window.screen();
    // With no screen, an empty rect is returned rather than dereferencing null.
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

QRect CentredInside(QSize outerSize, const QRect& area) {
    QRect placed(QPoint(), outerSize);
    placed.moveCenter(area.center());
    // Centring alone puts a 600-pixel-high window at top -13 in a 574-pixel area starting at y 0;
    // KeptInside then moves each axis back into the area.
    placed.moveTo(KeptInside(placed.left(), placed.width(), area.left(), area.width()),
                  KeptInside(placed.top(), placed.height(), area.top(), area.height()));
    return placed;
}

}  // namespace varnok
