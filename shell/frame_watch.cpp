#include "shell/frame_watch.h"

#include <QWidget>
#include <utility>

namespace varnok {

namespace {

constexpr int kCheckMs = 50;
constexpr int kChecks = 200;  // ten seconds: a busy desktop can take a few

}  // namespace

QSize FrameSize(const QWidget& window) {
    // Borders and a caption bar take some tens of pixels, never hundreds.
    constexpr int kLargestFrame = 100;
    const QSize frame = window.frameGeometry().size() - window.geometry().size();
    const bool plausible = frame.width() >= 0 && frame.height() >= 0 &&
                           frame.width() <= kLargestFrame && frame.height() <= kLargestFrame;
    return plausible ? frame : QSize();
}

FrameWatch::FrameWatch(QWidget& window, std::function<void()> place)
    : window_(window), place_(std::move(place)) {
    timer_.setInterval(kCheckMs);
    connect(&timer_, &QTimer::timeout, this, &FrameWatch::Check);
}

void FrameWatch::Placed() {
    frame_ = FrameSize(window_);
    checks_ = 0;
    timer_.start();
}

void FrameWatch::Check() {
    const QSize frame = FrameSize(window_);
    if (frame.isValid() && frame != frame_ && window_.isVisible()) {
        place_();  // places with the real frame; its Placed starts the watch anew
        return;
    }
    if (++checks_ >= kChecks) {
        timer_.stop();
    }
}

}  // namespace varnok
