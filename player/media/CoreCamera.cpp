#include "player/media/CoreCamera.h"

#include <algorithm>
#include <cmath>

#include "gc/HeapEnterFrame.h"
#include "player/foundation/PlayerClock.h"
#include "player/media/PlatformCamera.h"

namespace player {

namespace {

constexpr uint32_t kForever = 0xFFFFFFFFu;

// How far a mode, fitted to the requested aspect, is from the requested
// area; 0 is a fit within a third above it.
double areaScore(int fitWidth, int fitHeight, int w, int h) {
    const double d = double(fitWidth) * double(fitHeight) * 100.0 / (double(w) * double(h));
    if (d >= 100 && d <= 133) return d - 100;
    if (d >= 75 && d < 100) return d - 41;
    if (d < 75) return 133 - d;
    return d - 75;
}

// How far a mode's rate falls short of the requested one.
double rateScore(int modeFps, double fps) {
    const double c = double(modeFps) * 100.0 / (fps < 2 ? 1.0 : fps);
    return c < 100 ? 100 - c : 0;
}

} // namespace

CoreCamera::CoreCamera(std::string indexText)
    : released_(this), indexText_(std::move(indexText)), capture_(this) {}

CoreCamera::~CoreCamera() {
    CriticalSectionGuard hold(settings_);
    stopCapture();
}

void CoreCamera::setIndexText(std::string text) {
    CriticalSectionGuard hold(settings_);
    indexText_ = std::move(text);
}

void CoreCamera::setPlatformCamera(PlatformCamera* camera) {
    // Called while the camera is made, under the camera list's lock: the
    // settings lock is not taken here, since capture takes the list's lock
    // while holding it, and no other thread knows the camera yet.
    platform_ = camera;
    bandwidth_ = 16384;
    quality_ = 0;
    motionLevel_ = 50;
    motionTimeout_ = 2000;
    keyFrameInterval_ = 15;
    loopback_ = false;
    applyMode(160, 120, 15, true);
}

void CoreCamera::detachPlatformCamera() {
    CriticalSectionGuard hold(settings_);
    stopCapture();
    platform_ = nullptr;
}

void CoreCamera::setMode(int w, int h, double fps, bool favorArea) {
    CriticalSectionGuard hold(settings_);
    applyMode(w, h, fps, favorArea);
}

void CoreCamera::applyMode(int w, int h, double fps, bool favorArea) {
    stopCapture();
    ++generation_;
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    if (w > kMaxSide) {
        h = int(float(h) * float(kMaxSide) / float(w));
        w = kMaxSide;
    }
    if (h > kMaxSide) {
        w = int(float(w) * float(kMaxSide) / float(h));
        h = kMaxSide;
    }
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    const double clamped = std::isnan(fps) ? 0.0 : std::clamp(fps, 0.0, double(kMaxFps));
    const int rounded = int(clamped + 0.5);
    request_ = CameraMode{w, h, rounded};
    favorArea_ = favorArea;
    if (platform_) platform_->prepareModes(request_);
    chooseMode(w, h, rounded, clamped, favorArea);
}

void CoreCamera::chooseMode(int w, int h, double fps, double clampedFps, bool favorArea) {
    const std::vector<CameraMode>& modes = capture_->nativeModes();
    if (modes.empty()) {
        width_ = w;
        height_ = h;
        chosen_.reset();
        CriticalSectionGuard frames(frames_);
        fps_ = targetFps_ = clampedFps;
        meter_.clear();
        return;
    }
    const double r = double(w) / double(h);
    struct Candidate {
        const CameraMode* mode;
        int fitWidth, fitHeight;
        bool included;
    };
    std::vector<Candidate> candidates;
    for (const CameraMode& m : modes) {
        Candidate c{&m, m.width, m.height, true};
        if (m.height > 0 && double(m.width) / double(m.height) < r)
            c.fitHeight = int(double(m.width) / r + 0.5);
        else
            c.fitWidth = int(double(m.height) * r + 0.5);
        candidates.push_back(c);
    }
    const Candidate* winner = nullptr;
    for (int pass = 0; pass < 4; ++pass) {
        const bool byArea = (pass % 2 == 0) == favorArea;
        auto score = [&](const Candidate& c) {
            return byArea ? areaScore(c.fitWidth, c.fitHeight, w, h) : rateScore(c.mode->fps, fps);
        };
        winner = nullptr;
        double best = 0;
        for (const Candidate& c : candidates) {
            if (!c.included) continue;
            const double s = score(c);
            const double area = double(c.mode->width) * double(c.mode->height);
            if (!winner || s < best ||
                (s == best && area < double(winner->mode->width) * double(winner->mode->height))) {
                winner = &c;
                best = s;
            }
        }
        if (!winner || pass == 3) break;
        const double threshold = pass < 2 ? std::max(best, byArea ? 58.0 : 20.0) : best;
        for (Candidate& c : candidates)
            if (c.included && score(c) > threshold + 0.001) c.included = false;
    }
    if (!winner) winner = &candidates.front();
    for (size_t i = 0; i < modes.size(); ++i)
        capture_->nativeModes()[i].flags[0] = candidates[i].included ? 0 : 1;
    if (winner->fitWidth > w) {
        width_ = w;
        height_ = h;
    } else {
        width_ = winner->fitWidth;
        height_ = winner->fitHeight;
    }
    chosen_ = copyCameraMode(*winner->mode);
    CriticalSectionGuard frames(frames_);
    fps_ = targetFps_ = std::min(clampedFps, double(winner->mode->fps));
    meter_.clear();
}

void CoreCamera::setQuality(int bandwidth, int quality) {
    CriticalSectionGuard hold(settings_);
    quality = std::clamp(quality, 0, 100);
    if (quality == 0 && bandwidth <= 0) return;
    bandwidth_ = std::max(bandwidth, 0);
    quality_ = quality;
}

void CoreCamera::setMotionLevel(int level, int timeout) {
    CriticalSectionGuard hold(settings_);
    motionLevel_ = std::clamp(level, 0, 100);
    motionTimeout_ = timeout == -1 ? 2000 : timeout < -1 ? 0 : timeout;
}

void CoreCamera::setKeyFrameInterval(int interval) {
    CriticalSectionGuard hold(settings_);
    keyFrameInterval_ = std::clamp(interval, 1, 300);
}

void CoreCamera::setLoopback(bool on) {
    CriticalSectionGuard hold(settings_);
    loopback_ = on;
}

#define CORE_CAMERA_GETTER(type, name, field)                                                                \
    type CoreCamera::name() {                                                                                \
        CriticalSectionGuard hold(settings_);                                                                \
        return field;                                                                                        \
    }
CORE_CAMERA_GETTER(int, keyFrameInterval, keyFrameInterval_)
CORE_CAMERA_GETTER(int, bandwidth, bandwidth_)
CORE_CAMERA_GETTER(int, motionLevel, motionLevel_)
CORE_CAMERA_GETTER(int, motionTimeout, motionTimeout_)
CORE_CAMERA_GETTER(int, quality, quality_)
CORE_CAMERA_GETTER(bool, loopback, loopback_)
CORE_CAMERA_GETTER(bool, favorArea, favorArea_)
CORE_CAMERA_GETTER(uint32_t, modeGeneration, generation_)
CORE_CAMERA_GETTER(CameraMode, lastRequest, request_)
CORE_CAMERA_GETTER(int, users, users_)
CORE_CAMERA_GETTER(bool, capturing, capturing_)
#undef CORE_CAMERA_GETTER

#define CORE_CAMERA_FRAME_GETTER(type, name, field)                                                          \
    type CoreCamera::name() {                                                                                \
        CriticalSectionGuard hold(frames_);                                                                  \
        return field;                                                                                        \
    }
CORE_CAMERA_FRAME_GETTER(double, fps, fps_)
CORE_CAMERA_FRAME_GETTER(double, targetFps, targetFps_)
CORE_CAMERA_FRAME_GETTER(double, newestFrameTime, newestFrame_)
CORE_CAMERA_FRAME_GETTER(double, captureRate, meter_.framesPerSecond())
#undef CORE_CAMERA_FRAME_GETTER

CameraMode CoreCamera::currentMode() {
    CriticalSectionGuard hold(settings_);
    if (chosen_) return *chosen_;
    return CameraMode{width_.load(), height_.load(), request_.fps};
}

double CoreCamera::now() const {
    return clock_ ? clock_() : double(getTimerMs());
}

void CoreCamera::addUsers(int delta) {
    CriticalSectionGuard hold(settings_);
    users_ += delta;
    if (capture_->nativeModes().empty()) return;
    if (users_ < 1)
        stopCapture();
    else
        startCapture();
}

void CoreCamera::startCapture() {
    if (capturing_) return;
    capturing_ = true;
    allocateBuffers();
    if (platform_) platform_->startCapture();
}

void CoreCamera::stopCapture() {
    if (!capturing_) return;
    capturing_ = false;
    if (platform_) platform_->stopCapture();
    releaseBuffers();
    CriticalSectionGuard frames(frames_);
    meter_.clear();
    newestFrame_ = -1;
}

void CoreCamera::allocateBuffers() {
    const size_t words = size_t(std::max(width_.load(), 0)) * size_t(std::max(height_.load(), 0));
    for (FrameBuffer& b : buffers_) {
        CriticalSectionGuard hold(b.lock);
        b.pixels.reset(new uint32_t[words ? words : 1]());
        b.uses = 0;
    }
}

void CoreCamera::releaseBuffers() {
    for (FrameBuffer& b : buffers_) {
        for (;;) {
            {
                CriticalSectionGuard hold(b.lock);
                if (b.uses == 0) {
                    b.pixels.reset();
                    break;
                }
            }
            // Every unlock signals; a signal given between the check and
            // the wait stays pending, so the wait cannot miss it.
            released_.wait(kForever);
        }
    }
}

bool CoreCamera::lockBuffer(int index, bool write) {
    FrameBuffer& b = buffers_[index & 1];
    CriticalSectionGuard hold(b.lock);
    if (write) {
        if (b.uses != 0) return false;
        b.uses = -1;
    } else {
        if (b.uses < 0) return false;
        ++b.uses;
    }
    return true;
}

void CoreCamera::unlockBuffer(int index, bool write) {
    FrameBuffer& b = buffers_[index & 1];
    {
        CriticalSectionGuard hold(b.lock);
        if (write) {
            if (b.uses < 0) b.uses = 0;
        } else if (b.uses > 0) {
            --b.uses;
        }
    }
    released_.signal();
}

uint32_t* CoreCamera::buffer(int index) {
    FrameBuffer& b = buffers_[index & 1];
    CriticalSectionGuard hold(b.lock);
    return b.pixels.get();
}

int CoreCamera::readSelector() {
    return readSelector_.load();
}

void CoreCamera::setReadSelector(int index) {
    readSelector_ = index & 1;
}

void CoreCamera::frameArrived() {
    HXgc::HeapEnterFrame entry;
    entry.run([this] {
        // Not the settings lock: a stop holds it while the device waits for
        // the frame in flight to leave.
        CriticalSectionGuard hold(frames_);
        const int target = readSelector_.load() ^ 1;
        if (!lockBuffer(target, true)) return;
        const bool allocated = buffer(target) != nullptr;
        if (allocated && targetFps_ > 0) {
            const double t = now();
            if (meter_.due(t, targetFps_)) {
                meter_.count(t, 1, targetFps_);
                newestFrame_ = t;
            }
            // No device load is reported here: the target rate is the
            // requested one.
            targetFps_ = fps_;
        }
        unlockBuffer(target, true);
    });
}

} // namespace player
