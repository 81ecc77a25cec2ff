#include "shell/app/CTToplevelHost.h"

#include <algorithm>

#include "shell/app/CTScreens.h"

namespace ctshell {

namespace {

player::ScreenRecord recordOf(const CTScreenRecord& screen) {
    player::ScreenRecord record;
    std::copy(std::begin(screen.bounds), std::end(screen.bounds), record.bounds);
    std::copy(std::begin(screen.visibleBounds), std::end(screen.visibleBounds), record.visibleBounds);
    record.colorDepth = screen.colorDepth;
    return record;
}

void recordsOf(const std::vector<CTScreenRecord>& screens, std::vector<player::ScreenRecord>* out) {
    out->clear();
    for (const CTScreenRecord& screen : screens) out->push_back(recordOf(screen));
}

} // namespace

bool CTToplevelHost::listScreens(std::vector<player::ScreenRecord>* screens) {
    recordsOf(CTScreens::allScreens(), screens);
    return true;
}

bool CTToplevelHost::mainScreen(player::ScreenRecord* screen) {
    *screen = recordOf(CTScreens::mainScreen());
    return true;
}

bool CTToplevelHost::screensForRectangle(const int32_t (&rect)[4],
                                         std::vector<player::ScreenRecord>* screens) {
    recordsOf(CTScreens::screensForRectangle(rect[0], rect[1], rect[2], rect[3]), screens);
    return true;
}

} // namespace ctshell
