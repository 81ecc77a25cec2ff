// The platform's screen list: one screen, the main one, in pixels. Its
// bounds and its application frame (the bounds less the status bar) are
// scaled by the shell's scale and given as {left, right, top, bottom} with y
// measured upward from the screen's bottom edge; the colour depth is 32.
#pragma once

#include <cstdint>
#include <vector>

namespace ctshell {

struct CTScreenRecord {
    int32_t bounds[4] = {};
    int32_t visibleBounds[4] = {};
    int32_t colorDepth = 32;
};

class CTScreens {
public:
    static CTScreenRecord mainScreen();
    // The same at a given scale.
    static CTScreenRecord mainScreen(double scale);
    static std::vector<CTScreenRecord> allScreens() { return {mainScreen()}; }
    // The screens meeting the rectangle {xmin, xmax, ymin, ymax} (pixels, y
    // upward): the main screen when the rectangle overlaps its bounds.
    static std::vector<CTScreenRecord> screensForRectangle(int32_t xmin, int32_t xmax, int32_t ymin,
                                                           int32_t ymax);
    static std::vector<CTScreenRecord> screensForRectangle(const CTScreenRecord& main, int32_t xmin,
                                                           int32_t xmax, int32_t ymin, int32_t ymax);
};

} // namespace ctshell
