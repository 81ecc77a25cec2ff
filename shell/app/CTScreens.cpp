#include "shell/app/CTScreens.h"

#include "host/coregraphics/Geometry.h"
#include "host/uikit/Application.h"
#include "host/uikit/Screen.h"
#include "shell/support/CTUtilities.h"

namespace ctshell {

namespace {

// The main screen's bounds and application frame in pixels (y downward).
void screenRectangles(double scale, hostcg::Rect* bounds, hostcg::Rect* frame) {
    const hostcg::Rect points = hostuikit::Screen::main().bounds();
    hostcg::Rect app = points;
    const double bar = hostuikit::Application::shared().statusBarFrame().size.height;
    app.origin.y += bar;
    app.size.height -= bar;
    auto scaled = [scale](const hostcg::Rect& r) {
        return hostcg::Rect{{r.origin.x * scale, r.origin.y * scale},
                            {r.size.width * scale, r.size.height * scale}};
    };
    *bounds = scaled(points);
    *frame = scaled(app);
}

void toEdges(const hostcg::Rect& r, double bottom, int32_t (&out)[4]) {
    out[0] = int32_t(r.origin.x);
    out[1] = int32_t(r.origin.x + r.size.width);
    out[2] = int32_t(bottom - (r.origin.y + r.size.height));
    out[3] = int32_t(bottom - r.origin.y);
}

} // namespace

CTScreenRecord CTScreens::mainScreen() {
    return mainScreen(CTUtilities::scale());
}

CTScreenRecord CTScreens::mainScreen(double scale) {
    hostcg::Rect bounds, frame;
    screenRectangles(scale, &bounds, &frame);
    const double bottom = bounds.origin.y + bounds.size.height;
    CTScreenRecord record;
    toEdges(bounds, bottom, record.bounds);
    toEdges(frame, bottom, record.visibleBounds);
    return record;
}

std::vector<CTScreenRecord> CTScreens::screensForRectangle(int32_t xmin, int32_t xmax, int32_t ymin,
                                                           int32_t ymax) {
    return screensForRectangle(mainScreen(), xmin, xmax, ymin, ymax);
}

std::vector<CTScreenRecord> CTScreens::screensForRectangle(const CTScreenRecord& main, int32_t xmin,
                                                           int32_t xmax, int32_t ymin, int32_t ymax) {
    // Compared in pixels, the unit of the records the caller was given.
    const int64_t left = xmin, right = xmax, bottom = ymin, top = ymax;
    const bool meets = left < main.bounds[1] && right > main.bounds[0] && bottom < main.bounds[3] &&
                       top > main.bounds[2] && right > left && top > bottom;
    if (!meets) return {};
    return {main};
}

} // namespace ctshell
