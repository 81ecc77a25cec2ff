// The standalone view's layout rules: the content size the player is given
// for the view's bounds, the frame that keeps the platform's movie-player
// view in place when the bounds change, and the colour painted around the
// stage from the stage's background colour.
#pragma once

#include <cstdint>

#include "host/coregraphics/Geometry.h"
#include "host/uikit/View.h"

namespace ctshell {

// The bounds' width and height, each toward zero (and clamped to the int
// range, NaN giving 0).
struct ContentSize {
    int32_t width = 0, height = 0;
};
ContentSize contentSizeForBounds(const hostcg::Rect& bounds);

// The movie-player view's frame for bounds b on a screen of W × H points:
// x 0, width H (landscape bounds) or W, height W or H, its bottom on b's.
hostcg::Rect moviePlayerFrame(const hostcg::Rect& bounds, double screenWidth, double screenHeight);

// A stage colour (ARGB, 32 bits) as the view's background colour.
hostuikit::Color backgroundColorOf(uint32_t argb);

} // namespace ctshell
