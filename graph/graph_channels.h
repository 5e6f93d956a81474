// The Information view graph's configuration, shared by its two charts
// (the design's and the history's).
#pragma once

#include <QColor>

#include "graph/graph.h"

namespace varnok {

// The seven channels and the time axis of 0 to 24 s, with the design's
// fonts, pens, margins and divisions; no points.
void ConfigureGraph(CGraph& graph);
// A channel's colour (0 to 6).
QColor ChannelColour(int channel);
bool ValidGraphChannel(int channel);

}  // namespace varnok
