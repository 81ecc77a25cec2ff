#include "api/media/CameraRollObject.h"

#include <cmath>
#include <cstring>

#include "api/display/BitmapDataObject.h"
#include "api/geom/RectangleClass.h"
#include "api/media/MediaPromiseObject.h"
#include "api/media/PlatformMediaManager.h"
#include "api/media/SoundEventDispatch.h"
#include "api/system/shared/ApiRoutines.h"
#include "player/core/PlayerQvmCore.h"
#include "player/media/MediaBuffer.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

// ---- Browse options

ScriptObject* CameraRollBrowseOptionsObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(CameraRollBrowseOptionsObject)))
        CameraRollBrowseOptionsObject(cls->ivtable(), cls->prototype());
}

double CameraRollBrowseOptionsObject::checkedExtent(double value) {
    if (std::isnan(value) || value < 0)
        toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, kInvalidParameterError);
    return value;
}

void CameraRollBrowseOptionsObject::set_width(double value) {
    width_ = checkedExtent(value);
}

void CameraRollBrowseOptionsObject::set_height(double value) {
    height_ = checkedExtent(value);
}

ScriptObject* CameraRollBrowseOptionsObject::get_origin() {
    return player::newRectangle(toplevel(), origin_.xmin, origin_.ymin, origin_.xmax - origin_.xmin,
                                origin_.ymax - origin_.ymin);
}

void CameraRollBrowseOptionsObject::set_origin(RectangleObject* value) {
    player::checkNullArgumentForObject(this, value, "origin");
    player::SRECT r;
    value->toSRECT(r);
    if (r.xmax < r.xmin || r.ymax < r.ymin)
        toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, kInvalidParameterError);
    origin_ = r;
}

// ---- Camera roll

ScriptObject* CameraRollObject::createFor(ClassClosure* cls) {
    player::checkApplicationSandbox(cls->toplevel());
    return new (allocate(cls->ivtable(), sizeof(CameraRollObject)))
        CameraRollObject(cls->ivtable(), cls->prototype());
}

namespace {

player::CorePlayer* playerOf(ScriptObject* object) {
    auto* core = dynamic_cast<player::PlayerQvmCore*>(object->core());
    return core ? core->player() : nullptr;
}

void saveCallback(CameraRollObject* target, int32_t code) {
    target->saveResult(code);
}

void browseCallback(CameraRollObject* target, int32_t code) {
    target->browseResult(code);
}

} // namespace

MediaManagerOperation* CameraRollObject::newOperation() {
    PlatformMediaManager* manager = CameraRollClass::managerFor(this);
    return manager ? manager->createOperation(this, saveCallback, browseCallback) : nullptr;
}

void CameraRollObject::addBitmapData(BitmapDataObject* bitmapData) {
    player::checkNullArgumentForObject(this, bitmapData, "bitmapData");
    player::BitmapDataCore* store = bitmapData->core();
    if (!store || !store->hasPixels() || !store->surface())
        toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, kInvalidBitmapDataError);
    if (MediaManagerOperation* operation = newOperation()) operation->addBitmapData(store->surface());
}

void CameraRollObject::browseForImage(CameraRollBrowseOptionsObject* options) {
    if (!options) {
        if (MediaManagerOperation* operation = newOperation()) operation->browseForImage();
        return;
    }
    // The setters refuse these already; a subclass may not go through them.
    const player::SRECT& o = options->origin();
    if (!(options->width() >= 0) || !(options->height() >= 0) || o.xmax < o.xmin || o.ymax < o.ymin)
        toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, kInvalidParameterError);
    MediaManagerOperation* operation = newOperation();
    if (!operation) return;
    const bool shaped =
        options->width() != 0 || options->height() != 0 || o.xmin != o.xmax || o.ymin != o.ymax;
    if (shaped)
        operation->browseForImage(options->width(), options->height(), o);
    else
        operation->browseForImage();
}

void CameraRollObject::imagePicked(std::unique_ptr<player::MediaBufferSource> holder, const char* mediaType) {
    InputMediaStreamObject* stream = newMediaStream(this, std::move(holder));
    if (!stream) return;
    dispatchMediaStreamEvent(this, core()->internStaticLatin1("select"), false, false, stream,
                             mediaType ? core()->internFromUTF8(mediaType, int32_t(std::strlen(mediaType)))
                                       : nullptr);
}

namespace {

void dispatchResult(CameraRollObject* target, const char* success, int32_t code) {
    player::SoundEvent event;
    if (code == 0) {
        event.type = success;
    } else {
        event.type = "error";
        event.eventClass = "vantel.events:ErrorEvent";
        event.errorId = code;
        if (String* text = target->core()->errorMessageFor(code)) event.text = UTF8StringCopy(text).c_str();
    }
    player::DispatchingSoundEventSink sink;
    sink.dispatchSoundEvent(target, event);
}

} // namespace

void CameraRollObject::saveResult(int32_t code) {
    dispatchResult(this, "complete", code);
}

void CameraRollObject::browseResult(int32_t code) {
    dispatchResult(this, "cancel", code);
}

// ---- The class and its media manager

CameraRollClass::CameraRollClass(VTable* cvtable) : ClassClosure(cvtable, CameraRollObject::createFor) {}

CameraRollClass::~CameraRollClass() = default;

PlatformMediaManager* CameraRollClass::mediaManager() {
    if (!manager_) {
        player::CorePlayer* player = playerOf(this);
        if (!player) return nullptr;
        manager_ = PlatformMediaManager::create(player);
    }
    return manager_.get();
}

PlatformMediaManager* CameraRollClass::managerFor(ScriptObject* object) {
    auto* core = dynamic_cast<player::PlayerQvmCore*>(object->core());
    auto* cls =
        core
            ? dynamic_cast<CameraRollClass*>(core->playerClass(object->toplevel(), "vantel.media:CameraRoll"))
            : nullptr;
    return cls ? cls->mediaManager() : nullptr;
}

bool CameraRollClass::get_supportsAddBitmapData() {
    PlatformMediaManager* manager = mediaManager();
    return manager && manager->supportsAddBitmapData();
}

bool CameraRollClass::get_supportsBrowseForImage() {
    PlatformMediaManager* manager = mediaManager();
    return manager && manager->supportsBrowseForImage();
}

} // namespace qvmplus
