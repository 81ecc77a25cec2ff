// The legacy camera objects: the pump, activity, loopback and the objects'
// life.
#include "player/media/legacy/LegacyCamera.h"

#include <algorithm>
#include <cstring>

#include "gc/GCRoot.h"
#include "player/foundation/CriticalSection.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/ScriptObject.h"
#include "player/media/CoreCamera.h"
#include "player/media/PlatformCamera.h"
#include "player/media/legacy/LegacyCameraHost.h"

namespace player {

CameraFrame cameraFrameOf(const EncoderInput& input, const uint32_t* buffer) {
    CameraFrame frame;
    if (CoreCamera* settings = input.camera) {
        frame.bandwidth = settings->bandwidth();
        frame.quality = settings->quality();
    }
    frame.keyFrameInterval = input.keyFrameInterval ? *input.keyFrameInterval : 15;
    frame.width = input.width;
    frame.height = input.height;
    frame.frameRate = input.frameRate;
    frame.pixels = reinterpret_cast<const uint8_t*>(buffer);
    frame.pixelKind = 4;
    return frame;
}

namespace {

// The setter of every native property: the properties are read-only.
constexpr uintptr_t kCameraPropertySetter = 1000;

const char* const kCameraPropertyNames[] = {
    "nativeModes",   "keyFrameInterval",
    "bandwidth",     "motionLevel",
    "motionTimeout", "quality",
    "loopback",      "width",
    "height",        "fps",
    "activityLevel", "muted",
    "currentFps",    "name",
    "index",
};
constexpr uintptr_t kFirstPropertyCode = 100;

// Defines the properties on the prototype the first time one is seen.
void installCameraProperties(LegacyPlayer& player, ScriptObject* object) {
    ScriptObject* prototype = object->prototype();
    if (!prototype || (prototype->flags() & kObjectNativeProperties)) return;
    const LegacyNativeHandler routine = legacyNativeEntry(findLegacyNativeRow(kLegacyCameraClassId));
    if (!routine) return;
    const SecurityContext* saved = player.exchangeSecurityContext(prototype->securityContext());
    uintptr_t code = kFirstPropertyCode;
    for (const char* name : kCameraPropertyNames)
        prototype->addNativeProperty(player.nameToAtom(name), routine, code++, kCameraPropertySetter, 0);
    player.exchangeSecurityContext(saved);
    object->addNativeProperties("", routine, 0);
}

// A frame's luma, coarsely: what the local encoder compares for motion.
uint32_t luma(uint32_t pixel) {
    return (((pixel >> 16) & 0xFF) * 77 + ((pixel >> 8) & 0xFF) * 150 + (pixel & 0xFF) * 29) >> 8;
}

} // namespace

void mirrorPixelRow(void* destination, const void* source, size_t length) {
    const size_t count = length / 4;
    if ((reinterpret_cast<uintptr_t>(destination) | reinterpret_cast<uintptr_t>(source)) % 4 == 0) {
        auto* out = static_cast<uint32_t*>(destination);
        const auto* in = static_cast<const uint32_t*>(source);
        for (size_t i = 0; i < count; ++i) out[i] = in[count - 1 - i];
        return;
    }
    auto* out = static_cast<uint8_t*>(destination);
    const auto* in = static_cast<const uint8_t*>(source);
    for (size_t i = 0; i < count; ++i) std::memcpy(out + i * 4, in + (count - 1 - i) * 4, 4);
}

LegacyCamera::LegacyCamera(LegacyPlayer& player, LegacyCameraHost& host, CoreCamera& camera, bool isDefault,
                           const SecurityContext* owner)
    : player_(player), host_(host), camera_(&camera), owner_(owner),
      domain_(owner ? player.globalDomainOf(owner) : nullptr), isDefault_(isDefault),
      generation_(camera.modeGeneration()) {
    object_ = player.createScriptObject(ScriptObject::kMinimumCapacity);
    if (!object_) return;
    ScriptAtom::retain(ScriptAtom::fromObjectPointer(object_));
    root_ = std::make_unique<HXgc::GCRoot>(player.collector(), &object_, uint32_t(sizeof object_));
    player.setClassPrototype(object_, "Camera", false);
    object_->setKind(kLegacyCameraKind);
    object_->setNativeData(reinterpret_cast<uintptr_t>(this));
    installCameraProperties(player, object_);
}

LegacyCamera::~LegacyCamera() {
    destroy();
    if (object_) {
        object_->setNativeData(0);
        ScriptAtom::release(ScriptAtom::fromObjectPointer(object_));
        object_ = nullptr;
    }
    root_.reset();
}

void LegacyCamera::destroy() {
    std::vector<CameraDisplay*> displays;
    displays.swap(displays_);
    for (CameraDisplay* d : displays) {
        d->cameraDetached();
        d->cameraReleased();
    }
    std::vector<CameraStreamPublisher*> streams;
    streams.swap(streams_);
    lastStamps_.clear();
    for (CameraStreamPublisher* s : streams) s->cameraLetGo();
    {
        CriticalSectionGuard hold(camera_->settingsLock());
        stopCapture();
    }
    codecOutput_.reset();
    delivered_.clear();
    listener_ = nullptr;
}

bool LegacyCamera::muted() {
    return host_.captureMuted(owner_);
}

double LegacyCamera::currentFps() const {
    return double(int32_t(delivered_.framesPerSecond() * 10)) / 10;
}

bool LegacyCamera::wantsActivity() {
    if (camera_->motionLevel() == 100) return false;
    if (listener_) return listener_->hearsActivity();
    return object_ && object_->findVariableNamed("onActivity");
}

void LegacyCamera::startCapture() {
    if (capturing_) {
        camera_->addUsers(0);
        return;
    }
    capturing_ = true;
    camera_->addUsers(1);
    delivered_.clear();
    keyFrameInterval_ = camera_->keyFrameInterval();
    input_ = std::make_unique<EncoderInput>();
    input_->camera = camera_;
    input_->keyFrameInterval = &keyFrameInterval_;
    input_->width = camera_->width();
    input_->height = camera_->height();
    input_->frameRate = float(camera_->fps());
}

void LegacyCamera::stopCapture() {
    if (!capturing_) return;
    capturing_ = false;
    for (CameraDisplay* d : displays_) d->cameraDetached();
    camera_->addUsers(-1);
    input_.reset();
    previousLuma_.clear();
    lastFrameStamp_ = -1;
    activityLevel_ = -1;
    lastActivity_ = 0;
    activityChange(false);
}

void LegacyCamera::switchLoopback() {
    const bool on = camera_->loopback();
    if (on == loopbackApplied_) return;
    if (on)
        codecOutput_ = host_.makeCodecOutput(2);
    else
        codecOutput_.reset();
    loopbackApplied_ = on;
}

// 100 for an unchanged picture, 0 when every pixel's brightness moved.
int32_t LegacyCamera::localMotion(const uint32_t* buffer) {
    const size_t n = size_t(std::max(camera_->width(), 0)) * size_t(std::max(camera_->height(), 0));
    if (n == 0) return 100;
    const bool first = previousLuma_.size() != n;
    if (first) previousLuma_.assign(n, 0);
    size_t changed = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t y = luma(buffer[i]);
        if (!first && (y > previousLuma_[i] + 16 || previousLuma_[i] > y + 16)) ++changed;
        previousLuma_[i] = y;
    }
    return first ? 100 : int32_t(100 - changed * 100 / n);
}

bool LegacyCamera::pump() {
    const bool inUse =
        (!displays_.empty() || !streams_.empty() || (listener_ && listener_->wantsFrames())) && !muted();
    PlatformCamera* device = camera_->platformCamera();
    int knownActivity = -1;
    bool delivered = false;
    {
        CriticalSectionGuard hold(camera_->settingsLock());
        if (camera_->modeGeneration() != generation_) {
            stopCapture();
            generation_ = camera_->modeGeneration();
        }
        if (!inUse || !device) {
            stopCapture();
            return false;
        }
        startCapture();
        const int write = camera_->readSelector() ^ 1;
        if (!camera_->lockBuffer(write, true)) return false;
        uint32_t* buffer = camera_->buffer(write);
        const double stamp = camera_->newestFrameTime();
        if (!buffer || !(stamp > lastFrameStamp_)) {
            camera_->unlockBuffer(write, true);
            return false;
        }
        lastFrameStamp_ = stamp;
        device->copyNewestFrame(buffer);
        camera_->setReadSelector(write);
        camera_->unlockBuffer(write, true);
        if (!camera_->lockBuffer(write, false)) return false;

        bool streamReady = false;
        for (CameraStreamPublisher* s : streams_)
            if (s->publishesVideo() && s->readyForVideo()) streamReady = true;
        const bool encode = (camera_->loopback() && !displays_.empty()) || streamReady;
        const bool activity = wantsActivity();
        switchLoopback();
        int32_t length = 0;
        if (encode || activity) {
            int32_t motion = -1;
            for (CameraStreamPublisher* s : streams_) {
                if (!s->publishesVideo() || !s->readyForVideo()) continue;
                uint32_t stamp = s->videoClockMs();
                auto last = lastStamps_.find(s);
                if (last != lastStamps_.end() && stamp < last->second) stamp = last->second;
                const bool snapshot = s->snapshotState() == 1;
                if (snapshot) s->setSnapshotState(2);
                length = s->sendCameraFrame(*input_, buffer, stamp, &motion);
                // A single snapshot ends with a one-byte message of the
                // codec id, its duration after the frame.
                const int32_t duration = snapshot ? s->snapshotDurationMs() : 0;
                if (duration >= 1) {
                    const uint8_t codec = s->videoCodecId();
                    stamp += uint32_t(duration);
                    s->sendVideoMessage(&codec, 1, stamp);
                }
                lastStamps_[s] = stamp;
            }
            if (codecOutput_) {
                int32_t codecMotion = -1;
                length = codecOutput_->encodeCameraFrame(*input_, buffer, &codecMotion);
                if (motion < 0) motion = codecMotion;
            }
            if (motion < 0) motion = localMotion(buffer);
            activityLevel_ = std::clamp((10000 - 100 * motion) / 60, 0, 100);
            if (camera_->motionLevel() != 100)
                knownActivity = activityLevel_ >= camera_->motionLevel() ? 1 : 0;
        }
        for (CameraStreamPublisher* s : streams_)
            if (s->publishesVideo() && !s->readyForVideo()) s->countDroppedFrame();
        for (size_t i = streams_.size(); i-- > 0;) {
            if (streams_[i]->snapshotState() != 2) continue;
            CameraStreamPublisher* done = streams_[i];
            done->setSnapshotState(0);
            lastStamps_.erase(done);
            streams_.erase(streams_.begin() + ptrdiff_t(i));
            done->cameraLetGo();
        }
        delivered_.count(host_.playerTimeMs(), length > 0 ? length : 1, std::max(camera_->fps(), 1.0));
        for (CameraDisplay* d : displays_) d->showCameraFrame(*device, *camera_, buffer);
        camera_->unlockBuffer(write, false);
        delivered = true;
    }
    // Script hears of the frame once the buffers are free again: a setMode
    // from a listener stops capture, which waits for every reader.
    if (delivered) {
        // A display may go while another one's script runs.
        const std::vector<CameraDisplay*> shown = displays_;
        for (CameraDisplay* d : shown)
            if (std::find(displays_.begin(), displays_.end(), d) != displays_.end()) d->cameraFrameDone();
    }
    if (listener_) listener_->cameraFrame();
    if (knownActivity >= 0) activityChange(knownActivity == 1);
    return delivered;
}

void LegacyCamera::activityChange(bool active) {
    const double now = host_.playerTimeMs();
    if (active) {
        lastActivity_ = now;
        if (active_) return;
    } else if (!active_ || now - lastActivity_ < double(camera_->motionTimeout())) {
        return;
    }
    active_ = active;
    if (muted()) return;
    if (listener_) {
        listener_->cameraActivity(active);
    } else if (object_ && object_->findVariableNamed("onActivity")) {
        QuillonStack& stack = player_.operandStack();
        const size_t depth = stack.size();
        stack.push(ScriptAtom::fromBool(active));
        if (player_.callMethodByName(object_, nullptr, "onActivity", 1)) player_.runPendingActions();
        while (stack.size() > depth) stack.pop();
    }
}

void LegacyCamera::attachDisplay(CameraDisplay* display) {
    if (!display || std::find(displays_.begin(), displays_.end(), display) != displays_.end()) return;
    displays_.push_back(display);
}

void LegacyCamera::detachDisplay(CameraDisplay* display) {
    auto it = std::find(displays_.begin(), displays_.end(), display);
    if (it == displays_.end()) return;
    displays_.erase(it);
    display->cameraDetached();
    pump();
}

void LegacyCamera::attachStream(CameraStreamPublisher* stream) {
    if (!stream || std::find(streams_.begin(), streams_.end(), stream) != streams_.end()) return;
    streams_.push_back(stream);
}

void LegacyCamera::detachStream(CameraStreamPublisher* stream) {
    if (!std::count(streams_.begin(), streams_.end(), stream)) return;
    forgetStream(stream);
    pump();
}

void LegacyCamera::forgetStream(CameraStreamPublisher* stream) {
    auto it = std::find(streams_.begin(), streams_.end(), stream);
    if (it == streams_.end()) return;
    lastStamps_.erase(*it);
    streams_.erase(it);
}

} // namespace player
