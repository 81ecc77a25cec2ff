#include "api/media/CameraObject.h"

#include <algorithm>
#include <cstdlib>

#include "api/display/BitmapDataObject.h"
#include "api/geom/RectangleClass.h"
#include "api/media/PlayerCaptureService.h"
#include "api/media/RawCameraOutput.h"
#include "api/system/shared/ApiRoutines.h"
#include "host/uikit/Screen.h"
#include "player/core/EventBuilders.h"
#include "player/core/PlayerQvmCore.h"
#include "player/media/CoreCamera.h"
#include "player/media/PlatformCamera.h"
#include "player/media/PlatformCameraManager.h"
#include "player/media/legacy/LegacyCamera.h"
#include "player/media/legacy/LegacyCameraList.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/classes/VectorObject.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

namespace {

player::CorePlayer* playerOf(Toplevel* toplevel) {
    auto* core = dynamic_cast<player::PlayerQvmCore*>(toplevel->core());
    return core ? core->player() : nullptr;
}

player::PlayerCaptureService* serviceOf(Toplevel* toplevel) {
    return player::PlayerCaptureService::of(playerOf(toplevel));
}

// The index text as script reads it: its decimal value, 0 when it is not
// one.
int32_t indexValue(const std::string& text) {
    if (text.empty()) return 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    return end && *end == 0 ? int32_t(value) : 0;
}

// The rectangle in whole pixels, inside the camera's picture.
player::PlatformCamera::Rect clippedRect(RectangleObject* rect, int width, int height) {
    player::SRECT r;
    rect->toSRECT(r);
    player::PlatformCamera::Rect out{std::max(r.xmin, 0), std::min(r.xmax, width), std::max(r.ymin, 0),
                                     std::min(r.ymax, height)};
    if (out.right < out.left) out.right = out.left;
    if (out.bottom < out.top) out.bottom = out.top;
    return out;
}

// Holds the camera's read buffer for the read-outs, when it has a frame.
class ReadBuffer {
public:
    ReadBuffer(player::LegacyCamera* camera) {
        if (!camera || !camera->hasFrame()) return;
        core_ = &camera->camera();
        index_ = core_->readSelector();
        if (!core_->lockBuffer(index_, false)) {
            core_ = nullptr;
            return;
        }
        pixels_ = core_->buffer(index_);
    }
    ~ReadBuffer() {
        if (core_) core_->unlockBuffer(index_, false);
    }
    ReadBuffer(const ReadBuffer&) = delete;
    ReadBuffer& operator=(const ReadBuffer&) = delete;
    const uint32_t* pixels() const { return pixels_; }

private:
    player::CoreCamera* core_ = nullptr;
    int index_ = 0;
    const uint32_t* pixels_ = nullptr;
};

} // namespace

void copyCameraFrameToBytes(player::PlatformCamera& device, const uint32_t* frame,
                            const player::PlatformCamera::Rect& r, ByteArray& bytes) {
    const uint64_t n = uint64_t(r.right - r.left) * uint64_t(r.bottom - r.top);
    if (n == 0) return;
    // The end in 64 bits: a position near the top of the range must not
    // wrap round and write below it.
    const uint64_t start = bytes.getPosition(), end = start + 4 * n;
    if (end > ByteArray::kMaxCapacity) bytes.throwMemoryError();
    if (bytes.getLength() < end) bytes.setLength(uint32_t(end), false);
    uint8_t* to = bytes.writableAt(uint32_t(end - 1)) - (end - 1 - start);
    device.copyRectangleBytes(reinterpret_cast<const uint8_t*>(frame), r, to, !bytes.isLittleEndian());
    bytes.setPosition(uint32_t(end));
}

// ---- The instances

ScriptObject* CameraObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(CameraObject)))
        CameraObject(cls->ivtable(), cls->prototype());
}

CameraObject::~CameraObject() {
    if (!legacy_) return;
    // Without the list the player is going away with its objects. The
    // toplevel is not asked: it may have been finalized in this sweep.
    player::LegacyCameraList* list =
        player::PlayerCaptureService::isLive(service_) ? service_->legacyCameraList() : nullptr;
    if (list) {
        if (player::LegacyCamera* camera = list->findForObject(legacy_))
            if (camera->scriptListener() == this) camera->setScriptListener(nullptr);
        player::ScriptAtom::release(player::ScriptAtom::fromObjectPointer(legacy_));
    }
    legacy_ = nullptr;
    service_ = nullptr;
}

void CameraObject::holdLegacyCamera(player::ScriptObject* legacy) {
    player::ScriptAtom::retain(player::ScriptAtom::fromObjectPointer(legacy));
    legacy_ = legacy;
    service_ = serviceOf(toplevel());
    if (player::LegacyCameraList* list = cameraList())
        if (player::LegacyCamera* camera = list->findForObject(legacy)) camera->setScriptListener(this);
}

std::unique_ptr<player::NodePictureFeed> CameraObject::feedNode(player::SObject* node) {
    player::LegacyCamera* camera = resolve();
    if (!camera || !node) return nullptr;
    return std::make_unique<player::RawCameraOutput>(camera, node);
}

player::LegacyCameraList* CameraObject::cameraList() {
    player::PlayerCaptureService* service = serviceOf(toplevel());
    return service ? service->legacyCameraList() : nullptr;
}

player::LegacyCamera* CameraObject::resolve() {
    if (!legacy_) return nullptr;
    player::currentSecurityContext(toplevel());
    player::LegacyCameraList* list = cameraList();
    player::LegacyCamera* c = list ? list->findForObject(legacy_) : nullptr;
    return c;
}

player::CoreCamera* CameraObject::core() {
    player::LegacyCamera* camera = resolve();
    return camera ? &camera->camera() : nullptr;
}

String* CameraObject::text(const std::string& s) {
    return toplevel()->core()->internFromUTF8(s.data(), int32_t(s.size()));
}

double CameraObject::get_activityLevel() {
    player::LegacyCamera* camera = resolve();
    return camera ? camera->activityLevel() : 0;
}

#define CAMERA_GETTER(type, name, expression, fallback)                                                      \
    type CameraObject::get_##name() {                                                                        \
        player::CoreCamera* c = core();                                                                      \
        return c ? type(expression) : fallback;                                                              \
    }
CAMERA_GETTER(int32_t, bandwidth, c->bandwidth(), 0)
CAMERA_GETTER(double, fps, c->fps(), 0)
CAMERA_GETTER(int32_t, height, c->height(), 0)
CAMERA_GETTER(int32_t, width, c->width(), 0)
CAMERA_GETTER(int32_t, index, indexValue(c->indexText()), 0)
CAMERA_GETTER(int32_t, keyFrameInterval, c->keyFrameInterval(), 0)
CAMERA_GETTER(bool, loopback, c->loopback(), false)
CAMERA_GETTER(int32_t, motionLevel, c->motionLevel(), 0)
CAMERA_GETTER(int32_t, motionTimeout, c->motionTimeout(), 0)
CAMERA_GETTER(int32_t, quality, c->quality(), 0)
#undef CAMERA_GETTER

double CameraObject::get_currentFPS() {
    player::LegacyCamera* camera = resolve();
    return camera ? camera->currentFps() : 0;
}

bool CameraObject::get_muted() {
    player::LegacyCamera* camera = resolve();
    return camera && camera->muted();
}

String* CameraObject::get_name() {
    player::CoreCamera* c = core();
    player::PlatformCamera* device = c ? c->platformCamera() : nullptr;
    return device ? text(device->displayName()) : nullptr;
}

String* CameraObject::get_position() {
    player::CoreCamera* c = core();
    player::PlatformCamera* device = c ? c->platformCamera() : nullptr;
    return device ? text(device->position()) : nullptr;
}

void CameraObject::setMode(int32_t width, int32_t height, double fps, bool favorArea) {
    if (player::CoreCamera* c = core()) c->setMode(width, height, fps, favorArea);
}

void CameraObject::setQuality(int32_t bandwidth, int32_t quality) {
    if (player::CoreCamera* c = core()) c->setQuality(bandwidth, quality);
}

void CameraObject::setMotionLevel(int32_t motionLevel, int32_t timeout) {
    if (player::CoreCamera* c = core()) c->setMotionLevel(motionLevel, timeout);
}

void CameraObject::setKeyFrameInterval(int32_t keyFrameInterval) {
    if (player::CoreCamera* c = core()) c->setKeyFrameInterval(keyFrameInterval);
}

void CameraObject::setLoopback(bool compress) {
    if (player::CoreCamera* c = core()) c->setLoopback(compress);
}

void CameraObject::setCursor(bool) {}

void CameraObject::drawToBitmapData(BitmapDataObject* destination) {
    player::checkNullArgumentForObject(this, destination, "destination");
    player::LegacyCamera* camera = resolve();
    player::PlatformCamera* device = camera ? camera->camera().platformCamera() : nullptr;
    if (!device) return;
    ReadBuffer frame(camera);
    if (!frame.pixels()) return;
    destination->checkValid(true);
    player::BitmapDataCore* bitmap = destination->core();
    bitmap->ensureOwnPixels();
    device->draw(frame.pixels(), bitmap->topRow(), bitmap->width(), bitmap->height(),
                 size_t(bitmap->rowStep()) * 4);
    player::CoreCamera& c = camera->camera();
    bitmap->markDirty(player::SRECT{0, c.width(), 0, c.height()}, true);
}

void CameraObject::copyToByteArray(RectangleObject* rect, ByteArrayObject* destination) {
    player::checkNullArgumentForObject(this, rect, "rect");
    player::checkNullArgumentForObject(this, destination, "destination");
    player::LegacyCamera* camera = resolve();
    player::PlatformCamera* device = camera ? camera->camera().platformCamera() : nullptr;
    if (!device) return;
    ReadBuffer frame(camera);
    if (!frame.pixels()) return;
    player::CoreCamera& c = camera->camera();
    const player::PlatformCamera::Rect r = clippedRect(rect, c.width(), c.height());
    copyCameraFrameToBytes(*device, frame.pixels(), r, destination->byteArray());
}

void CameraObject::copyToVector(RectangleObject* rect, Atom destination) {
    player::checkNullArgumentForObject(this, rect, "rect");
    auto* vector = dynamic_cast<UIntVectorObject*>(QvmCore::atomToScriptObject(destination));
    player::checkNullArgumentForObject(this, vector, "destination");
    player::LegacyCamera* camera = resolve();
    player::PlatformCamera* device = camera ? camera->camera().platformCamera() : nullptr;
    if (!device) return;
    ReadBuffer frame(camera);
    if (!frame.pixels()) return;
    player::CoreCamera& c = camera->camera();
    const player::PlatformCamera::Rect r = clippedRect(rect, c.width(), c.height());
    const uint32_t n = uint32_t(r.right - r.left) * uint32_t(r.bottom - r.top);
    if (vector->get_length() < n) vector->set_length(n);
    vectorScratch_.resize(n);
    device->copyRectangle(reinterpret_cast<const uint8_t*>(frame.pixels()), r, vectorScratch_.data());
    for (uint32_t i = 0; i < n; ++i) vector->storeUnchecked(i, vectorScratch_[i]);
}

bool CameraObject::hearsActivity() {
    return hasEventListener(text("activity"));
}

bool CameraObject::wantsFrames() {
    return hasEventListener(text("videoFrame"));
}

void CameraObject::cameraActivity(bool active) {
    dispatchActivityEvent(this, text("activity"), false, false, active);
}

void CameraObject::cameraFrame() {
    dispatchSimpleEvent(this, text("videoFrame"), false, false);
}

// ---- The class

CameraClass::CameraClass(VTable* cvtable) : ClassClosure(cvtable, CameraObject::createFor) {
    makePlainPrototype();
}

CameraObject* CameraClass::getCamera(String* name) {
    player::SecurityContext* caller = player::currentSecurityContext(toplevel());
    player::PlayerCaptureService* service = serviceOf(toplevel());
    if (!service) return nullptr;
    std::string index;
    if (name) index = UTF8StringCopy(name).c_str();
    player::LegacyCamera* camera = service->legacyCameraList()->getCamera(name ? &index : nullptr, caller);
    if (!camera || !camera->object()) return nullptr;
    auto* object = static_cast<CameraObject*>(constructNoArgs());
    object->holdLegacyCamera(camera->object());
    return object;
}

ArrayObject* CameraClass::get_names() {
    ArrayObject* out = static_cast<ArrayClass*>(toplevel()->arrayClass())->newArray();
    player::PlayerCaptureService* service = serviceOf(toplevel());
    if (!service) return out;
    player::PlatformCameraManager* cameras = service->cameraManager();
    cameras->enumerate();
    for (int32_t i = 0;; ++i) {
        player::CoreCamera* c = cameras->findByName(std::to_string(i));
        if (!c || !c->platformCamera()) break;
        const std::string name = c->platformCamera()->displayName();
        const Atom value = toplevel()->core()->internFromUTF8(name.data(), int32_t(name.size()))->atom();
        out->push(&value, 1);
    }
    return out;
}

bool CameraClass::get_isSupported() {
    return player::cameraIsSupported(hostuikit::Device::current().machine());
}

void CameraClass::_scanHardware() {
    if (player::PlayerCaptureService* service = serviceOf(toplevel())) service->rescan();
}

} // namespace qvmplus
