#include "shell/view/CTStandaloneLayout.h"

#include <cmath>
#include <limits>

namespace ctshell {

namespace {

int32_t towardZero(double value) {
    if (!(value == value)) return 0;
    if (value >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (value <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return int32_t(std::trunc(value));
}

} // namespace

ContentSize contentSizeForBounds(const hostcg::Rect& bounds) {
    return {towardZero(bounds.size.width), towardZero(bounds.size.height)};
}

hostcg::Rect moviePlayerFrame(const hostcg::Rect& bounds, double screenWidth, double screenHeight) {
    const bool landscape = bounds.size.height < bounds.size.width;
    const double width = landscape ? screenHeight : screenWidth;
    const double height = landscape ? screenWidth : screenHeight;
    return {{0, bounds.size.height - height}, {width, height}};
}

hostuikit::Color backgroundColorOf(uint32_t argb) {
    // Unsigned shifts: an alpha of 128 or more stays positive.
    return {((argb >> 16) & 255u) / 255.0, ((argb >> 8) & 255u) / 255.0, (argb & 255u) / 255.0,
            (argb >> 24) / 255.0};
}

} // namespace ctshell
