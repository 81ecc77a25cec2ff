// What the Capabilities class asks the platform beyond the legacy
// capabilities object: whether printing is there and which kind of touch
// screen the device has. The toplevel's host makes one service for the
// class object, which owns it (ToplevelHost::createCapabilitiesService).
#pragma once

#include <cstdint>

namespace player {

class CapabilitiesService {
public:
    // The touch-screen kinds a platform reports.
    enum TouchscreenKind : int32_t { kNoTouchscreen = 0, kFingerTouchscreen = 1, kStylusTouchscreen = 2 };

    virtual ~CapabilitiesService() = default;
    virtual bool hasPrinting() = 0;
    virtual int32_t touchscreenKind() = 0;

    // "finger" for kind 1, "stylus" for 2, "none" for any other.
    static const char* touchscreenTypeName(int32_t kind) {
        return kind == kFingerTouchscreen ? "finger" : kind == kStylusTouchscreen ? "stylus" : "none";
    }
};

} // namespace player
