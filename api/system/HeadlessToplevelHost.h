// The host of toplevels where no device shell runs (the headless player,
// tests): it answers for the device the shell stands for, which has a touch
// screen used with a finger and no printing; every other query is the
// base's answer of a platform without the feature.
#pragma once

#include "api/system/ToplevelHost.h"

namespace player {

class HeadlessToplevelHost : public ToplevelHost {
public:
    int32_t touchscreenKind() override { return CapabilitiesService::kFingerTouchscreen; }
};

} // namespace player
