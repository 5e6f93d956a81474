/*
 * Plain arithmetic behind the main window's layout: the graph area, a centred group, a window edge
 * kept on screen, and a splitter's clamped size.
 */
#include "shell/window_geometry.h"

#include <algorithm>

namespace varnok {

GraphArea ComputeGraphArea(int splitterLeft, int splitterWidth, int clientWidth, int panelWidth,
                           int panelTop, int panelHeight) {
    // For a splitter at 200 that is 4 wide, a client width of 1000 and a panel width of 200: left
    // is 205 and width is 796, so the right edge is at 1001.
    return GraphArea{splitterLeft + splitterWidth + 1, panelTop,
                     clientWidth - panelWidth - splitterWidth, panelHeight};
}

Position CenteredPosition(int panelWidth, int panelHeight, int groupWidth, int groupHeight) {
    // C++ integer division truncates toward zero, as the layout asks.
    return Position{panelWidth / 2 - groupWidth / 2, panelHeight / 2 - groupHeight / 2};
}

int KeptInside(int edge, int size, int areaStart, int areaLength) {
    // The min comes first, so a window longer than the area pushes the bound below areaStart and
    // the max wins: edge 50, size 900 and area 0..800 give 0.
    return std::max(areaStart, std::min(edge, areaStart + areaLength - size));
}

int SplitterDragSize(int startSize, int delta, int minSize, int maxSize) {
    // The max comes last, so minSize wins when maxSize is below it.
    return std::max(minSize, std::min(startSize + delta, maxSize));
}

}  // namespace varnok
