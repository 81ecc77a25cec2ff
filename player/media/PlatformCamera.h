// The platform half of one camera: owns the capture session of its device,
// keeps the newest frame the session delivers, fills the native modes of
// the player's half from the device's presets, and copies frames into the
// player's frame buffers or reads those out into bitmaps and words. Only
// one camera of the process captures at a time: starting one suspends the
// others, stopping it resumes one that was suspended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "host/avfoundation/CaptureSession.h"
#include "player/foundation/PlatformCriticalSection.h"
#include "player/media/CameraCaptureCore.h"
#include "player/media/CoreCamera.h"

namespace player {

class PlatformCamera;
class PlatformCameraManager;
class IOSCameraOutputMgr;

// False only on the device that has no camera.
bool cameraIsSupported(const std::string& machine);

class PlatformCamera {
public:
    // `device` may be null (a list that names devices only): such a camera
    // never captures. `manager` is the list the camera belongs to.
    PlatformCamera(std::string deviceId, std::string name, std::string indexText,
                   std::shared_ptr<hostav::CaptureDevice> device = nullptr,
                   PlatformCameraManager* manager = nullptr);
    virtual ~PlatformCamera();
    PlatformCamera(const PlatformCamera&) = delete;
    PlatformCamera& operator=(const PlatformCamera&) = delete;

    const std::string& deviceId() const { return deviceId_; }
    // The device's name, which a rescan matches cameras by.
    const std::string& name() const { return name_; }
    CoreCamera* core() { return &core_; }

    // The name script sees: the device's, "Default Camera" without one.
    std::string displayName() const;
    // "front", "back" or "unknown".
    const char* position() const;

    void startCapture();
    void stopCapture();
    // Fills the native modes from the presets on first call (with the
    // requested fps); later calls give every mode the requested fps.
    void prepareModes(const CameraMode& requested);
    // Copies the newest frame, centred, into `destination` (the player's
    // write buffer of width × height words).
    void copyNewestFrame(uint32_t* destination);
    // Copies a buffer into bitmap pixels (rows top first, `stride` bytes
    // apart) as far as both reach.
    void draw(const uint32_t* buffer, uint32_t* pixels, int width, int height, size_t stride);
    // Where a surface takes a buffer's rows from: its last row, and the
    // negative stride in bytes that walks the picture top down.
    struct SurfaceRows {
        const uint8_t* first;
        ptrdiff_t stride;
    };
    SurfaceRows surfaceRows(const uint32_t* buffer);
    // {left, right, top, bottom}, right and bottom exclusive, inside the
    // buffer: one word a pixel, alpha forced opaque. Answers 1.
    struct Rect {
        int left, right, top, bottom;
    };
    int copyRectangle(const uint8_t* buffer, const Rect& rect, uint32_t* out);
    // The same pixels as bytes at `out`: each word byte-swapped first when
    // `bigEndian` (A, R, G, B), else in memory order (B, G, R, A).
    void copyRectangleBytes(const uint8_t* buffer, const Rect& rect, uint8_t* out, bool bigEndian);
    void yield();

    bool running();
    bool suspended();
    bool flipRows();
    bool flipPixels();
    // The session while capturing (a host captures frames through it).
    hostav::CaptureSession* session();

    // From the delegate, on the frames queue.
    void frameDelivered(const hostav::SampleBuffer* sample);

    PlatformCamera* next = nullptr;

private:
    friend class PlatformCameraManager;
    void applyOrientation();
    void tearDown();
    // Stops capture because another camera starts.
    void suspend();
    // Starts again after the camera that suspended it stopped.
    void resume();

    std::string deviceId_;
    std::string name_;
    CoreCamera core_;
    std::shared_ptr<hostav::CaptureDevice> device_;
    PlatformCameraManager* manager_;

    PlatformCriticalSection lock_;
    bool running_ = false;
    bool suspended_ = false;
    bool flipRows_ = false;
    bool flipPixels_ = false;
    bool orientationFrozen_ = false;
    int orientationMode_ = 1; // follow the stage's host view
    int orientation_ = 0;     // last applied, 0 none
    std::unique_ptr<hostav::CaptureSession> session_;
    std::shared_ptr<IOSCameraOutputMgr> delegate_;
    std::shared_ptr<hostav::PixelBuffer> frame_;
};

} // namespace player
