// The player's half of one camera: its capture settings (mode, quality,
// motion, key frames, loopback) under one settings lock, the mode chosen
// from the device's native modes, the users that keep capture running, and
// two frame buffers that the capture thread and the readers take turns on.
// Frames arrive on the capture thread, which only decides whether a frame is
// due and stamps it; a reader (the camera objects' pump) converts the
// device's newest capture into the buffer it locked for writing.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "player/foundation/PlatformCriticalSection.h"
#include "player/foundation/WaitEvent.h"
#include "player/media/CameraCaptureCore.h"
#include "player/media/FrameRateMeter.h"

namespace player {

class PlatformCamera;

class CoreCamera : public CameraCaptureCore {
public:
    static constexpr int kMaxSide = 1920;
    static constexpr int kMaxFps = 60;

    explicit CoreCamera(std::string indexText);
    ~CoreCamera() override;
    CoreCamera(const CoreCamera&) = delete;
    CoreCamera& operator=(const CoreCamera&) = delete;

    const std::string& indexText() const { return indexText_; }
    void setIndexText(std::string text);
    PlatformCamera* platformCamera() const { return platform_; }
    // Links the device and gives the camera its starting settings (160 ×
    // 120 at 15 favouring area, bandwidth 16384, quality 0, motion 50 and
    // 2000 ms, key frames every 15, loopback off); only while the camera is
    // made, before another thread can reach it.
    void setPlatformCamera(PlatformCamera* camera);
    // Stops capture and forgets the device (which is going away).
    void detachPlatformCamera();
    // What the platform half calls back while capturing: this camera,
    // unless a test put another core in its place.
    CameraCaptureCore* capture() const { return capture_; }
    void setCapture(CameraCaptureCore* capture) {
        capture_ = capture ? capture : const_cast<CoreCamera*>(this);
    }

    // The settings lock, for a caller that reads several values at once.
    PlatformCriticalSection& settingsLock() { return settings_; }

    void setMode(int width, int height, double fps, bool favorArea);
    void setQuality(int bandwidth, int quality);
    void setMotionLevel(int level, int timeout);
    void setKeyFrameInterval(int interval);
    void setLoopback(bool on);

    int keyFrameInterval();
    int bandwidth();
    int motionLevel();
    int motionTimeout();
    int quality();
    bool loopback();
    bool favorArea();
    // The requested rate after the mode choice (at most the mode's).
    double fps();
    double targetFps();
    uint32_t modeGeneration();
    // The request the device was given last: {width, height, fps}.
    CameraMode lastRequest();

    // Capture runs while at least one user wants it (and the device has
    // native modes).
    void addUsers(int delta);
    int users();
    bool capturing();

    // The frame buffers: a writer marks its buffer -1, readers count up; a
    // lock fails while the other side holds it. Every unlock wakes a
    // release waiting for the buffers.
    bool lockBuffer(int index, bool write);
    void unlockBuffer(int index, bool write);
    // The buffer of width × height words, or null when not allocated.
    uint32_t* buffer(int index);
    // The buffer readers take next.
    int readSelector();
    void setReadSelector(int index);
    // The time (ms) of the newest frame that was due; -1 before any.
    double newestFrameTime();
    double captureRate();

    // Milliseconds for the meter; the player clock by default.
    void setClock(std::function<double()> clock) { clock_ = std::move(clock); }
    double now() const;

    // ---- CameraCaptureCore
    std::vector<CameraMode>& nativeModes() override { return modes_; }
    CameraMode currentMode() override;
    int width() override { return width_.load(); }
    int height() override { return height_.load(); }
    void setBytesPerPixel(int bytes) override { bytesPerPixel_ = bytes; }
    int bytesPerPixel() override { return bytesPerPixel_.load(); }
    void frameArrived() override;

private:
    struct FrameBuffer {
        PlatformCriticalSection lock;
        int uses = 0;
        std::unique_ptr<uint32_t[]> pixels;
    };
    // setMode's work, the settings lock held (or the camera not shared yet).
    void applyMode(int w, int h, double fps, bool favorArea);
    void chooseMode(int w, int h, double fps, double clampedFps, bool favorArea);
    void startCapture();
    void stopCapture();
    void allocateBuffers();
    void releaseBuffers();

    PlatformCriticalSection settings_;
    // Guards what frame arrival touches (the rates, the meter, the newest
    // frame's time); taken after the settings lock, never before it.
    PlatformCriticalSection frames_;
    WaitEvent released_;
    std::string indexText_;
    PlatformCamera* platform_ = nullptr;
    CameraCaptureCore* capture_;

    int keyFrameInterval_ = 15;
    int bandwidth_ = 16384;
    int motionLevel_ = 50;
    int motionTimeout_ = 2000;
    int quality_ = 0;
    bool loopback_ = false;
    uint8_t codecIds_[2] = {2, 0};

    std::atomic<int> width_{-1};
    std::atomic<int> height_{-1};
    std::atomic<int> bytesPerPixel_{4};
    double fps_ = -1.0;
    double targetFps_ = -1.0;
    bool favorArea_ = true;
    CameraMode request_;

    bool capturing_ = false;
    int users_ = 0;
    uint32_t generation_ = 0;
    std::vector<CameraMode> modes_;
    std::unique_ptr<CameraMode> chosen_;

    FrameRateMeter meter_;
    double newestFrame_ = -1;
    FrameBuffer buffers_[2];
    std::atomic<int> readSelector_{0};
    std::function<double()> clock_;
};

} // namespace player
