#include "shell/frame_watch.h"

#include <QWidget>
#include <QWindow>
#include <utility>

namespace varnok {

namespace {

constexpr int kCheckMs = 50;
constexpr int kChecks = 200;  // ten seconds: a busy desktop can take a few

// The inside of the window as the window system has it now.
QRect Inside(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    return handle != nullptr ? handle->geometry() : window.geometry();
}

}  // namespace

std::optional<QMargins> FrameMargins(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    if (handle == nullptr) {
        return QMargins();  // not made yet: no frame
    }
    // Borders and a caption bar take some tens of pixels, never hundreds.
    constexpr int kLargestFrame = 100;
    const QMargins frame = handle->frameMargins();
    for (const int side : {frame.left(), frame.top(), frame.right(), frame.bottom()}) {
        if (side < 0 || side > kLargestFrame) {
            return std::nullopt;
        }
    }
    return frame;
}

void PlaceWithFrame(QWidget& window, const QRect& outer, const QMargins& frame) {
    // The inside is placed, not the frame: QWidget::move() would count with
    // the widget's own copy of the frame, which may be out of date.
    window.setGeometry(outer.marginsRemoved(frame));
}

bool StillAsPlaced(const QRect& placed, const QMargins& placedFrame, const QRect& now,
                   const QMargins& frame, Qt::WindowStates states) {
    if ((states & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) != 0) {
        return false;
    }
    if (now.size() != placed.size()) {
        return false;
    }
    const QPoint frameShift(frame.left() - placedFrame.left(), frame.top() - placedFrame.top());
    return now.topLeft() == placed.topLeft() || now.topLeft() == placed.topLeft() + frameShift;
}

FrameWatch::FrameWatch(QWidget& window, std::function<void()> place)
    : window_(window), place_(std::move(place)) {
    timer_.setInterval(kCheckMs);
    connect(&timer_, &QTimer::timeout, this, &FrameWatch::Check);
}

void FrameWatch::Placed() {
    frame_ = FrameMargins(window_);
    placed_ = Inside(window_);
    checks_ = 0;
    timer_.start();
}

void FrameWatch::Check() {
    const std::optional<QMargins> frame = FrameMargins(window_);
    if (frame && frame != frame_ && window_.isVisible()) {
        if (!StillAsPlaced(placed_, frame_.value_or(QMargins()), Inside(window_), *frame,
                           window_.windowState())) {
            timer_.stop();  // the user has taken the window over
            return;
        }
        place_();  // places with the real frame; its Placed starts the watch anew
        return;
    }
    if (++checks_ >= kChecks) {
        timer_.stop();
    }
}

}  // namespace varnok
