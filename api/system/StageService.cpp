#include "api/system/StageService.h"

#include <algorithm>
#include <cmath>

#include "player/core/CorePlayer.h"
#include "player/core/View.h"
#include "player/display/DisplayList.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/ConfigReader.h"
#include "player/geometry/SRECT.h"

namespace player {

bool StageService::supportsOrientationChange() const {
    return false;
}

View* StageService::view() const {
    return PlayerViews::viewOf(list_);
}

int32_t StageService::displayState() const {
    View* v = view();
    if (!v || !v->isFullScreen()) return kNormal;
    return v->isFullScreenInteractive() ? kFullScreenInteractive : kFullScreen;
}

int32_t StageService::setDisplayState(int32_t state, SecurityContext* caller) {
    if (player_ && player_->stageInterface().isFullScreenForbidden()) return kFullScreenRefused;
    View* v = view();
    if (!player_ || !v) return 0;
    if (state == kNormal) {
        v->setFullScreen(false, false);
        return 0;
    }
    const CTGlobals* globals = player_->globals();
    const bool allowed =
        state == kFullScreen
            ? player_->urlChecks().isFullScreenAllowed() &&
                  !(globals && isFullScreenDisabledFor(globals->settings, caller))
            : player_->urlChecks().isFullScreenInteractiveAllowed() &&
                  !(globals && isFullScreenInteractiveDisabledFor(globals->settings, caller));
    if (!allowed || !player_->legacy().isPrivilegedContext(caller)) return kFullScreenRefused;
    v->setFullScreen(true, state == kFullScreenInteractive);
    return 0;
}

uint32_t StageService::fullScreenSize(int selector) const {
    View* v = view();
    if (!v) return 0;
    SRECT bounds;
    v->getViewBounds(bounds);
    const double scale = list_ && list_->pixelScale > 0 ? double(list_->pixelScale) : 1.0;
    const auto width = uint32_t(std::lround(double(bounds.xmax - bounds.xmin) / scale));
    const auto height = uint32_t(std::lround(double(bounds.ymax - bounds.ymin) / scale));
    switch (v->fullScreenSizeMode()) {
    case 0:
        return selector == 0 ? width : height;
    case 1:
        return selector == 0 ? std::min(width, height) : std::max(width, height);
    case 2:
        return selector == 0 ? std::max(width, height) : std::min(width, height);
    default:
        return 0;
    }
}

bool StageService::allowsFullScreen(const SecurityContext* caller) const {
    if (!player_ || !player_->urlChecks().isFullScreenAllowed()) return false;
    const CTGlobals* globals = player_->globals();
    return !(globals && isFullScreenDisabledFor(globals->settings, caller));
}

bool StageService::allowsFullScreenInteractive(const SecurityContext* caller) const {
    if (!player_ || !player_->urlChecks().isFullScreenInteractiveAllowed() ||
        player_->views().interactiveFullScreenBlocked)
        return false;
    const CTGlobals* globals = player_->globals();
    return !(globals && isFullScreenInteractiveDisabledFor(globals->settings, caller));
}

bool StageService::wmodeGPU() const {
    View* v = view();
    return v && v->renderMode() == 2;
}

} // namespace player
