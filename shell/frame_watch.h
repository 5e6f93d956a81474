// A window manager frames a new top-level window only after it has been
// shown, so a window that places itself when shown counts without its
// frame. FrameWatch looks at the window's frame for a short while after each
// placement and runs the placement again when the frame has changed.
#pragma once

#include <QObject>
#include <QSize>
#include <QTimer>
#include <functional>

class QWidget;

namespace varnok {

// What the window's frame adds to its size, or an invalid size while the
// window system reports a frame that cannot be (hundreds of pixels, or
// negative: seen for a moment while the window is framed or resized).
QSize FrameSize(const QWidget& window);

class FrameWatch : public QObject {
public:
    // `place` puts `window` where it belongs; it runs on the GUI thread.
    FrameWatch(QWidget& window, std::function<void()> place);

    // Called by the window right after it has placed itself: notes the frame
    // it counted with and watches for the real one, for at most ten seconds.
    // Only a change of the frame's size places the window again, so a move
    // or resize by the user is never undone.
    void Placed();

private:
    void Check();

    QWidget& window_;
    std::function<void()> place_;
    QSize frame_;
    QTimer timer_;
    int checks_ = 0;
};

}  // namespace varnok
