// A window manager frames a new top-level window only after it has been
// shown, so a window that places itself when shown counts without its
// frame. FrameWatch looks at the window's frame for a short while after each
// placement and runs the placement again when the frame has changed.
#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QTimer>
#include <functional>
#include <optional>

class QWidget;

namespace varnok {

// The frame around the window as the window system reports it now: none
// before the window has a frame, nothing while the report cannot be a frame
// (hundreds of pixels, or negative: seen for a moment while the window is
// framed or resized). It is read from the window's platform window. The
// widget's own copy (QWidget::frameGeometry) is brought up to date only when
// the window moves or is resized, so a frame that arrives after the window's
// last move, as it does on a busy desktop, would never show there.
std::optional<QMargins> FrameMargins(const QWidget& window);

// Puts the window so that, with `frame` around it, it fills `outer`.
void PlaceWithFrame(QWidget& window, const QRect& outer, const QMargins& frame);

// Whether a window is still where and as the program put it: not
// maximized, full-screen or minimized, of the size it was given, and at
// the place it was given or moved by exactly what the frame's arrival moves
// it by (a window manager that keeps the frame's corner where the window
// was). `placed` is the inside as placed with `placedFrame` around it;
// `now` the inside now, with `frame` around it.
bool StillAsPlaced(const QRect& placed, const QMargins& placedFrame, const QRect& now,
                   const QMargins& frame, Qt::WindowStates states);

class FrameWatch : public QObject {
public:
    // `place` puts `window` where it belongs; it runs on the GUI thread.
    FrameWatch(QWidget& window, std::function<void()> place);

    // Called by the window right after it has placed itself: notes the frame
    // it counted with and where it put itself, and watches for the real
    // frame, for at most ten seconds. A change of the frame places the
    // window again only while it is still where and as it was put
    // (StillAsPlaced): a maximize, a move or resize by the user, or a move
    // to another screen ends the watch and is never undone.
    void Placed();

private:
    void Check();

    QWidget& window_;
    std::function<void()> place_;
    std::optional<QMargins> frame_;
    QRect placed_;
    QTimer timer_;
    int checks_ = 0;
};

}  // namespace varnok
