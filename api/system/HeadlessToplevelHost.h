// The host of toplevels where no device shell runs (the headless player,
// tests): it answers for the device the shell stands for, which has a touch
// screen used with a finger, no printing and one screen of the view's size
// (a tablet's 1024×768 until the runner sets it); every other query is the
// base's answer of a platform without the feature.
#pragma once

#include "api/system/ToplevelHost.h"

namespace player {

class HeadlessToplevelHost : public ToplevelHost {
public:
    int32_t touchscreenKind() override { return CapabilitiesService::kFingerTouchscreen; }

    // The one screen: its bounds and visible bounds from the origin, 32
    // bits a pixel. A size of 0 or less keeps the old one.
    void setScreenSize(int32_t width, int32_t height) {
        if (width > 0 && height > 0) screenWidth_ = width, screenHeight_ = height;
    }
    bool listScreens(std::vector<ScreenRecord>* screens) override {
        screens->assign(1, screen());
        return true;
    }
    bool mainScreen(ScreenRecord* screen) override {
        *screen = this->screen();
        return true;
    }
    // The screen when the rectangle overlaps it, else none.
    bool screensForRectangle(const int32_t (&rect)[4], std::vector<ScreenRecord>* screens) override {
        screens->clear();
        const ScreenRecord s = screen();
        if (rect[0] < s.bounds[1] && rect[1] > s.bounds[0] && rect[2] < s.bounds[3] && rect[3] > s.bounds[2])
            screens->push_back(s);
        return true;
    }

private:
    ScreenRecord screen() const {
        ScreenRecord s;
        s.bounds[1] = s.visibleBounds[1] = screenWidth_;
        s.bounds[3] = s.visibleBounds[3] = screenHeight_;
        s.colorDepth = 32;
        return s;
    }

    int32_t screenWidth_ = 1024, screenHeight_ = 768;
};

} // namespace player
