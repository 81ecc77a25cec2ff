// What the platform half of a camera needs of the player's half while
// capturing: its native modes and the mode chosen, its two frame buffers
// (width × height 32-bit pixels 0xAARRGGBB, rows bottom-up: buffer row
// height − 1 is picture row 0) with their bytes per pixel, and the call
// that a frame arrived. The player's camera (settings, motion detection,
// encoding) implements it; tests fake it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace player {

struct CameraMode {
    int width = 0;
    int height = 0;
    int fps = 0;
    uint8_t flags[2] = {0, 0}; // for the player's mode selection
};

// A copy of a native mode, which the player's camera keeps for the mode it selected.
std::unique_ptr<CameraMode> copyCameraMode(const CameraMode& mode);

class CameraCaptureCore {
public:
    virtual ~CameraCaptureCore() = default;
    // The native modes, head first; empty until the platform fills them.
    virtual std::vector<CameraMode>& nativeModes() = 0;
    virtual CameraMode currentMode() = 0;
    virtual int width() = 0;
    virtual int height() = 0;
    virtual void setBytesPerPixel(int bytes) = 0;
    virtual int bytesPerPixel() = 0;
    // On the frames queue's thread: a new frame can be copied.
    virtual void frameArrived() = 0;
};

} // namespace player
