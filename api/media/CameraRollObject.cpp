#include "api/media/CameraRollObject.h"

#include <cmath>

#include "api/display/BitmapDataObject.h"
#include "api/geom/RectangleClass.h"
#include "api/media/ScriptObjectPin.h"
#include "api/media/SoundEventDispatch.h"
#include "api/system/shared/ApiRoutines.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerQvmCore.h"
#include "player/foundation/NetworkASync.h"
#include "player/foundation/NetworkASyncMessageImpl.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

namespace {

// One request of a camera roll: holds its target until the result has been
// delivered, then cancels itself so that the reaper deletes it. The
// platform-neutral form: every request fails with 2037.
class MediaManagerOperation : public player::NetworkASync {
public:
    MediaManagerOperation(player::CorePlayer* player, CameraRollObject* target)
        : NetworkASync(player->asyncManager(), player), target_(new ScriptObjectPin(target)),
          object_(target) {}
    ~MediaManagerOperation() override { delete target_; }

    void post(bool save, int32_t code) { postCompletion(new Result(save, code)); }

private:
    class Result : public player::NetworkASyncMessageImpl {
    public:
        Result(bool save, int32_t code) : save_(save), code_(code) {}
        void deliver(player::NetworkASync* target) override {
            auto* operation = static_cast<MediaManagerOperation*>(target);
            CameraRollObject* object = operation->object_;
            operation->cancel();
            if (save_)
                object->saveResult(code_);
            else
                object->browseResult(code_);
            ScriptObjectPin::set(operation->target_, object, false);
        }

    private:
        bool save_;
        int32_t code_;
    };

    ScriptObjectPin* target_;
    CameraRollObject* object_;
};

} // namespace

// ---- Browse options

ScriptObject* CameraRollBrowseOptionsObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(CameraRollBrowseOptionsObject)))
        CameraRollBrowseOptionsObject(cls->ivtable(), cls->prototype());
}

double CameraRollBrowseOptionsObject::checkedExtent(double value) {
    if (std::isnan(value) || value < 0)
        toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, kInvalidParamError);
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
        toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, kInvalidParamError);
    origin_ = r;
}

// ---- Camera roll

ScriptObject* CameraRollObject::createFor(ClassClosure* cls) {
    player::checkApplicationSandbox(cls->toplevel());
    return new (allocate(cls->ivtable(), sizeof(CameraRollObject)))
        CameraRollObject(cls->ivtable(), cls->prototype());
}

void CameraRollObject::addBitmapData(BitmapDataObject* bitmapData) {
    player::checkNullArgumentForObject(this, bitmapData, "bitmapData");
    player::BitmapDataCore* store = bitmapData->core();
    if (!store || !store->hasPixels())
        toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, kInvalidBitmapDataError);
    postResult(true, kCallSequenceError);
}

void CameraRollObject::browseForImage(CameraRollBrowseOptionsObject* options) {
    if (options) {
        // The setters refuse these already; a subclass may not go through them.
        const player::SRECT& o = options->origin();
        if (!(options->width() >= 0) || !(options->height() >= 0) || o.xmax < o.xmin || o.ymax < o.ymin)
            toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError,
                                          CameraRollBrowseOptionsObject::kInvalidParamError);
    }
    postResult(false, kCallSequenceError);
}

void CameraRollObject::postResult(bool save, int32_t code) {
    auto* core = dynamic_cast<player::PlayerQvmCore*>(this->core());
    player::CorePlayer* player = core ? core->player() : nullptr;
    if (!player) return;
    (new MediaManagerOperation(player, this))->post(save, code);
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

} // namespace qvmplus
