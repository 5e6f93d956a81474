// The window fonts: the design's family where the system has it, else its
// metric look-alike from fonts-liberation2.
//
// The design's "MS Sans Serif" is a bitmap font on Windows: it comes in a
// few fixed sizes only, so at 125 % and 150 % its 8 points snap to the
// nearest of them, and above 18 pixels Windows replaces it. "Microsoft Sans
// Serif" is its TrueType twin, with the same shapes, metrics and Cyrillic,
// drawn at any size: it is asked for first.
#pragma once

#include <QFont>

namespace varnok {

// "Microsoft Sans Serif" (or "MS Sans Serif") 8 pt, the main window's font.
QFont WindowFont();
// "Tahoma" 8 pt, the About box's font.
QFont BoxFont();

}  // namespace varnok
