#include "player/media/PlatformCamera.h"

#include <algorithm>
#include <cstring>
#include <sched.h>

#include "bytes/ByteOrder.h"
#include "player/media/IOSCameraOutputMgr.h"
#include "player/media/PlatformCameraManager.h"

namespace player {

namespace {

// A frame rate the platform can be given: a mode left at 0 counts as 15.
constexpr int kOpenModeFps = 15;

struct PresetSize {
    hostav::SessionPreset preset;
    int width, height;
};

// In the order the modes are made; each goes to the head of the list.
constexpr PresetSize kPresets[] = {
    {hostav::SessionPreset::P1280x720, 1280, 720},
    {hostav::SessionPreset::P640x480, 640, 480},
    {hostav::SessionPreset::Medium, 480, 360},
    {hostav::SessionPreset::Low, 194, 144},
};

hostav::SessionPreset presetForMode(const CameraMode& mode) {
    if (mode.width == 1280 && mode.height == 720) return hostav::SessionPreset::P1280x720;
    if (mode.width == 640 && mode.height == 480) return hostav::SessionPreset::P640x480;
    if (mode.width == 194 && mode.height == 144) return hostav::SessionPreset::Low;
    return hostav::SessionPreset::Medium;
}

} // namespace

std::unique_ptr<CameraMode> copyCameraMode(const CameraMode& mode) {
    return std::make_unique<CameraMode>(mode);
}

bool cameraIsSupported(const std::string& machine) {
    return machine != "iPad1,1";
}

void IOSCameraOutputMgr::captureOutput(hostav::VideoDataOutput*, const hostav::SampleBuffer* sample) {
    std::lock_guard<std::mutex> hold(lock_);
    if (camera_ && sample) camera_->frameDelivered(sample);
}

void IOSCameraOutputMgr::detach() {
    std::lock_guard<std::mutex> hold(lock_);
    camera_ = nullptr;
}

PlatformCamera::PlatformCamera(std::string deviceId, std::string name, std::string indexText,
                               std::shared_ptr<hostav::CaptureDevice> device, PlatformCameraManager* manager)
    : deviceId_(std::move(deviceId)), name_(std::move(name)), core_(std::move(indexText)),
      device_(std::move(device)), manager_(manager) {
    core_.setPlatformCamera(this);
}

PlatformCamera::~PlatformCamera() {
    core_.detachPlatformCamera();
    stopCapture();
}

std::string PlatformCamera::displayName() const {
    const std::string& local = device_ ? device_->localizedName() : name_;
    return local.empty() ? "Default Camera" : local;
}

const char* PlatformCamera::position() const {
    switch (device_ ? device_->position() : hostav::DevicePosition::Unspecified) {
    case hostav::DevicePosition::Front:
        return "front";
    case hostav::DevicePosition::Back:
        return "back";
    default:
        return "unknown";
    }
}

bool PlatformCamera::running() {
    CriticalSectionGuard hold(lock_);
    return running_;
}

bool PlatformCamera::suspended() {
    CriticalSectionGuard hold(lock_);
    return suspended_;
}

bool PlatformCamera::flipRows() {
    CriticalSectionGuard hold(lock_);
    return flipRows_;
}

bool PlatformCamera::flipPixels() {
    CriticalSectionGuard hold(lock_);
    return flipPixels_;
}

hostav::CaptureSession* PlatformCamera::session() {
    CriticalSectionGuard hold(lock_);
    return running_ ? session_.get() : nullptr;
}

void PlatformCamera::yield() {
    sched_yield();
}

void PlatformCamera::prepareModes(const CameraMode& requested) {
    CriticalSectionGuard hold(lock_);
    CameraCaptureCore* capture = core_.capture();
    if (!capture) return;
    std::vector<CameraMode>& modes = capture->nativeModes();
    if (!modes.empty()) {
        for (CameraMode& m : modes) m.fps = requested.fps;
        return;
    }
    const int fps = requested.fps > 1000 ? 1000 : requested.fps < 0 ? kOpenModeFps : requested.fps;
    for (const PresetSize& p : kPresets) {
        if (!device_ || !device_->supportsPreset(p.preset)) continue;
        CameraMode mode;
        mode.width = p.width;
        mode.height = p.height;
        mode.fps = fps;
        modes.insert(modes.begin(), mode);
    }
}

void PlatformCamera::applyOrientation() {
    if (orientationFrozen_) return;
    int orientation = 0;
    if (orientationMode_ == 1) {
        orientation = manager_ ? manager_->viewOrientation() : 0;
        if (orientation == orientation_ || orientation < 1 || orientation > 4) return;
    } else {
        orientationFrozen_ = true;
    }
    flipRows_ = flipPixels_ = false;
    if (device_ && device_->position() == hostav::DevicePosition::Back) flipRows_ = true;
    if (orientationFrozen_) return;
    orientation_ = orientation;
    if (orientation == 2 || orientation == 4) {
        flipRows_ = !flipRows_;
        flipPixels_ = !flipPixels_;
    }
}

void PlatformCamera::startCapture() {
    {
        CriticalSectionGuard hold(lock_);
        if (!device_ || running_ || suspended_) return;
    }
    // The other cameras stop first; each takes its own lock.
    if (manager_) manager_->suspendOthers(this);
    bool started = false;
    {
        CriticalSectionGuard hold(lock_);
        if (running_ || suspended_) return;
        applyOrientation();
        session_ = std::make_unique<hostav::CaptureSession>();
        const CameraMode mode = core_.capture() ? core_.capture()->currentMode() : CameraMode{};
        const hostav::SessionPreset preset = presetForMode(mode);
        if (session_->canSetSessionPreset(preset)) session_->setSessionPreset(preset);
        if (device_->lockForConfiguration()) {
            if (device_->isFocusModeSupported(hostav::FocusMode::ContinuousAutoFocus))
                device_->setFocusMode(hostav::FocusMode::ContinuousAutoFocus);
            else if (device_->isFocusModeSupported(hostav::FocusMode::AutoFocus))
                device_->setFocusMode(hostav::FocusMode::AutoFocus);
            device_->unlockForConfiguration();
        }
        std::string error;
        std::shared_ptr<hostav::DeviceInput> input = hostav::DeviceInput::make(device_, &error);
        if (input) {
            session_->addInput(input);
            auto output = std::make_shared<hostav::VideoDataOutput>();
            output->setPixelFormat(hostav::kPixelFormat32BGRA);
            output->setMinFrameDuration(1, mode.fps > 0 ? mode.fps : kOpenModeFps);
            output->setAlwaysDiscardsLateVideoFrames(true);
            delegate_ = std::make_shared<IOSCameraOutputMgr>(this);
            output->setSampleBufferDelegate(delegate_,
                                            std::make_shared<hostav::DispatchQueue>("CameraFramesQueue"));
            session_->addOutput(output);
            started = session_->startRunning();
        }
        if (started) running_ = true;
    }
    if (!started) stopCapture();
}

void PlatformCamera::tearDown() {
    if (session_) {
        if (!session_->outputs().empty()) session_->removeOutput(session_->outputs().front().get());
        if (!session_->inputs().empty()) session_->removeInput(session_->inputs().front().get());
        session_->stopRunning();
        session_.reset();
    }
    delegate_.reset();
    flipRows_ = flipPixels_ = false;
    orientationFrozen_ = false;
    orientation_ = 0;
}

void PlatformCamera::stopCapture() {
    // A frame still queued for the delegate must not reach this camera any
    // more; the delegate's lock comes before the camera's.
    std::shared_ptr<IOSCameraOutputMgr> delegate;
    {
        CriticalSectionGuard hold(lock_);
        delegate = delegate_;
    }
    if (delegate) delegate->detach();
    bool wasRunning = false;
    {
        CriticalSectionGuard hold(lock_);
        suspended_ = false;
        wasRunning = running_;
        running_ = false;
        tearDown();
    }
    if (wasRunning && manager_) manager_->resumeOne(this);
}

void PlatformCamera::suspend() {
    std::shared_ptr<IOSCameraOutputMgr> delegate;
    {
        CriticalSectionGuard hold(lock_);
        if (!running_) return;
        delegate = delegate_;
    }
    if (delegate) delegate->detach();
    CriticalSectionGuard hold(lock_);
    running_ = false;
    tearDown();
    suspended_ = true;
}

void PlatformCamera::resume() {
    {
        CriticalSectionGuard hold(lock_);
        suspended_ = false;
    }
    startCapture();
}

void PlatformCamera::frameDelivered(const hostav::SampleBuffer* sample) {
    bool announce = false;
    {
        CriticalSectionGuard hold(lock_);
        if (!running_ || !sample->imageBuffer) return;
        frame_ = sample->imageBuffer;
        announce = frame_->pixelFormat() == hostav::kPixelFormat32BGRA;
    }
    // Frames of another format are kept but not announced.
    if (announce) {
        if (CameraCaptureCore* capture = core_.capture()) capture->frameArrived();
    }
}

void PlatformCamera::copyNewestFrame(uint32_t* destination) {
    CriticalSectionGuard hold(lock_);
    CameraCaptureCore* capture = core_.capture();
    if (!capture || !frame_ || !destination || !frame_->lockBaseAddress()) return;
    capture->setBytesPerPixel(4);
    applyOrientation();
    const int W = capture->width(), H = capture->height();
    const int w = frame_->width(), h = frame_->height();
    const size_t srcStride = frame_->bytesPerRow(), dstStride = size_t(W) * 4;
    const uint8_t* src = frame_->baseAddress();
    // Centred: the larger side starts half the difference in.
    const int dstX = W >= w ? (W - w) / 2 : 0, srcX = W >= w ? 0 : (w - W) / 2;
    const int dstY = H >= h ? (H - h) / 2 : 0, srcY = H >= h ? 0 : (h - H) / 2;
    const int rows = std::min(H, h), cols = std::min(W, w);
    // Each row copies the pixels both have, whatever padding the source
    // rows carry; one block copy only when the pictures match exactly.
    const bool sameShape = W == w && H == h && srcStride == dstStride;
    if (sameShape && !flipRows_ && !flipPixels_) {
        std::memcpy(destination, src, dstStride * size_t(H));
    } else if (sameShape && flipRows_ && flipPixels_) {
        const size_t n = size_t(W) * size_t(H);
        const auto* from = reinterpret_cast<const uint32_t*>(src);
        for (size_t i = 0; i < n; ++i) destination[i] = from[n - 1 - i];
    } else {
        for (int r = 0; r < rows; ++r) {
            const int from = flipRows_ ? srcY + rows - 1 - r : srcY + r;
            const uint8_t* in = src + size_t(from) * srcStride + size_t(srcX) * 4;
            uint32_t* out = destination + size_t(dstY + r) * size_t(W) + size_t(dstX);
            if (!flipPixels_) {
                std::memcpy(out, in, size_t(cols) * 4);
            } else {
                for (int x = 0; x < cols; ++x) std::memcpy(out + (cols - 1 - x), in + size_t(x) * 4, 4);
            }
        }
    }
    frame_->unlockBaseAddress();
}

void PlatformCamera::draw(const uint32_t* buffer, uint32_t* pixels, int width, int height, size_t stride) {
    CriticalSectionGuard hold(lock_);
    CameraCaptureCore* capture = core_.capture();
    if (!capture || !buffer || !pixels) return;
    const int W = capture->width(), H = capture->height();
    const int rows = std::min(H, height), cols = std::min(W, width);
    for (int r = 0; r < rows; ++r) {
        const uint32_t* in = buffer + size_t(H - 1 - r) * size_t(W);
        auto* out = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + size_t(r) * stride);
        std::memcpy(out, in, size_t(cols) * 4);
    }
}

PlatformCamera::SurfaceRows PlatformCamera::surfaceRows(const uint32_t* buffer) {
    CriticalSectionGuard hold(lock_);
    CameraCaptureCore* capture = core_.capture();
    if (!capture || !buffer || capture->height() <= 0) return {nullptr, 0};
    const ptrdiff_t rowBytes = ptrdiff_t(capture->width()) * capture->bytesPerPixel();
    return {reinterpret_cast<const uint8_t*>(buffer) + rowBytes * (capture->height() - 1), -rowBytes};
}

int PlatformCamera::copyRectangle(const uint8_t* buffer, const Rect& rect, uint32_t* out) {
    CriticalSectionGuard hold(lock_);
    CameraCaptureCore* capture = core_.capture();
    if (!capture || !buffer || !out) return 1;
    const int W = capture->width(), H = capture->height();
    const int bpp = capture->bytesPerPixel() == 3 ? 3 : 4;
    for (int y = rect.top; y < rect.bottom; ++y) {
        const uint8_t* row = buffer + size_t(H - 1 - y) * size_t(W) * size_t(bpp);
        for (int x = rect.left; x < rect.right; ++x) {
            const uint8_t* p = row + size_t(x) * size_t(bpp);
            if (bpp == 4) {
                uint32_t word;
                std::memcpy(&word, p, 4);
                *out++ = word | 0xFF000000u;
            } else {
                *out++ = bytes::loadLe24(p) | 0xFF000000u;
            }
        }
    }
    return 1;
}

void PlatformCamera::copyRectangleBytes(const uint8_t* buffer, const Rect& rect, uint8_t* out,
                                        bool bigEndian) {
    CriticalSectionGuard hold(lock_);
    CameraCaptureCore* capture = core_.capture();
    if (!capture || !buffer || !out) return;
    const int W = capture->width(), H = capture->height();
    const int bpp = capture->bytesPerPixel() == 3 ? 3 : 4;
    for (int y = rect.top; y < rect.bottom; ++y) {
        const uint8_t* p = buffer + (size_t(H - 1 - y) * size_t(W) + size_t(rect.left)) * size_t(bpp);
        for (int x = rect.left; x < rect.right; ++x, p += bpp, out += 4) {
            const uint32_t word = (bpp == 4 ? bytes::loadLe32(p) : bytes::loadLe24(p)) | 0xFF000000u;
            bigEndian ? bytes::storeBe32(out, word) : bytes::storeLe32(out, word);
        }
    }
}

} // namespace player
