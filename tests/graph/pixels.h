// Counting a picture's pixels, for tests that check what a graph drew.
#pragma once

#include <QImage>
#include <QRect>

namespace varnok::test {

// The pixels of exactly `colour` inside `region`.
inline int CountColour(const QImage& image, const QRect& region, QRgb colour) {
    int count = 0;
    const QRect r = region.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) count += image.pixel(x, y) == colour;
    }
    return count;
}

}  // namespace varnok::test
