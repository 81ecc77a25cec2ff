// The shell's host of player toplevels: the device's touch screen used with
// a finger, and the screen list behind Screen answered from the platform's
// screens (CTScreens), in pixels.
#pragma once

#include "api/system/ToplevelHost.h"

namespace ctshell {

class CTToplevelHost : public player::ToplevelHost {
public:
    int32_t touchscreenKind() override { return player::CapabilitiesService::kFingerTouchscreen; }
    bool listScreens(std::vector<player::ScreenRecord>* screens) override;
    bool mainScreen(player::ScreenRecord* screen) override;
    bool screensForRectangle(const int32_t (&rect)[4], std::vector<player::ScreenRecord>* screens) override;
};

} // namespace ctshell
