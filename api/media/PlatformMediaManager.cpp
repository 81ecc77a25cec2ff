#include "api/media/PlatformMediaManager.h"

#include <atomic>

#include "api/media/CameraRollObject.h"
#include "api/media/MediaPromiseObject.h"
#include "api/system/shared/ScriptObjectPin.h"
#include "player/core/PlayerAsync.h"
#include "player/foundation/NetworkASyncMessageImpl.h"
#include "player/media/MediaBuffer.h"
#include "vm/errors/ErrorIds.h"

namespace qvmplus {

namespace {
std::atomic<PlatformMediaManager::Factory> installedFactory{nullptr};
} // namespace

class MediaManagerOperation::Result : public player::NetworkASyncMessageImpl {
public:
    Result(bool save, int32_t code) : save_(save), code_(code) {}
    void deliver(player::NetworkASync* target) override {
        auto* operation = static_cast<MediaManagerOperation*>(target);
        CameraRollObject* object = operation->object_;
        operation->cancel();
        ResultCallback callback = save_ ? operation->save_ : operation->browse_;
        if (callback) callback(object, code_);
        ScriptObjectPin::set(operation->target_, object, false);
    }

private:
    bool save_;
    int32_t code_;
};

class MediaManagerOperation::ImagePicked : public player::NetworkASyncMessageImpl {
public:
    ImagePicked(std::unique_ptr<player::MediaBufferSource> holder, const char* mediaType)
        : holder_(std::move(holder)), mediaType_(mediaType) {}
    void deliver(player::NetworkASync* target) override {
        auto* operation = static_cast<MediaManagerOperation*>(target);
        CameraRollObject* object = operation->object_;
        operation->cancel();
        object->imagePicked(std::move(holder_), mediaType_);
        ScriptObjectPin::set(operation->target_, object, false);
    }

private:
    std::unique_ptr<player::MediaBufferSource> holder_;
    const char* mediaType_;
};

MediaManagerOperation::MediaManagerOperation(player::CorePlayer* player, CameraRollObject* target,
                                             ResultCallback save, ResultCallback browse)
    : NetworkASync(player::asyncOf(*player).asyncManager(), &player::asyncOf(*player)), player_(player),
      target_(new ScriptObjectPin(target)), object_(target), save_(save), browse_(browse) {}

MediaManagerOperation::~MediaManagerOperation() {
    delete target_;
}

void MediaManagerOperation::addBitmapData(player::BitmapSurface*) {
    postSaveResult(kCallSequenceError);
}

void MediaManagerOperation::browseForImage() {
    postBrowseResult(kCallSequenceError);
}

void MediaManagerOperation::browseForImage(double, double, const player::SRECT&) {
    postBrowseResult(kCallSequenceError);
}

void MediaManagerOperation::postSaveResult(int32_t code) {
    postCompletion(new Result(true, code));
}

void MediaManagerOperation::postBrowseResult(int32_t code) {
    postCompletion(new Result(false, code));
}

void MediaManagerOperation::postImagePicked(std::unique_ptr<player::MediaBufferSource> holder,
                                            const char* mediaType) {
    postCompletion(new ImagePicked(std::move(holder), mediaType));
}

MediaManagerOperation* PlatformMediaManager::createOperation(CameraRollObject* target,
                                                             MediaManagerOperation::ResultCallback save,
                                                             MediaManagerOperation::ResultCallback browse) {
    return new MediaManagerOperation(player_, target, save, browse);
}

void PlatformMediaManager::setFactory(Factory factory) {
    installedFactory.store(factory, std::memory_order_release);
}

std::unique_ptr<PlatformMediaManager> PlatformMediaManager::create(player::CorePlayer* player) {
    Factory factory = installedFactory.load(std::memory_order_acquire);
    PlatformMediaManager* made = factory ? factory(player) : nullptr;
    return std::unique_ptr<PlatformMediaManager>(made ? made : new PlatformMediaManager(player));
}

} // namespace qvmplus
