#include "api/media/PlatformCameraUI.h"

#include <atomic>
#include <cstring>

#include "api/media/InputMediaStreamObject.h"
#include "api/media/MediaPromiseObject.h"
#include "api/media/SoundEventDispatch.h"
#include "api/system/shared/ScriptObjectPin.h"
#include "host/foundation/RunLoop.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerQvmCore.h"
#include "player/media/MediaBuffer.h"

namespace qvmplus {

namespace {

std::atomic<bool> showing{false};

struct ErrorKindText {
    const char* text;
    int32_t id;
};

ErrorKindText errorOf(int kind) {
    switch (kind) {
    case PlatformCameraUI::kBusy:
        return {"busy", 2041};
    case PlatformCameraUI::kIoError:
        return {"ioError", 2038};
    default:
        return {"unavailable", 2014};
    }
}

void dispatchOn(EventDispatcherObject* target, player::SoundEvent& event) {
    player::DispatchingSoundEventSink sink;
    sink.dispatchSoundEvent(target, event);
}

const char* const kImageType = "public.image";
const char* const kMovieType = "public.movie";

} // namespace

bool PlatformCameraUI::pickerShowing() {
    return showing;
}

void PlatformCameraUI::setPickerShowing(bool value) {
    showing = value;
}

PlatformCameraUI::~PlatformCameraUI() {
    if (delegate_) delegate_->forgetOwner();
    delete pin_;
}

template <typename Work>
bool PlatformCameraUI::inPlayer(Work&& work) {
    auto* core = dynamic_cast<player::PlayerQvmCore*>(object_->core());
    player::CorePlayer* player = core ? core->player() : nullptr;
    return player && enterPlayer(*player, std::forward<Work>(work));
}

void PlatformCameraUI::launch(const std::string& mediaType) {
    if (!hostuikit::ImagePickerController::isSourceTypeAvailable(
            hostuikit::ImagePickerController::SourceType::Camera)) {
        reportError(kUnavailable);
        return;
    }
    if (showing) {
        reportError(kBusy);
        return;
    }
    if (delegate_) delegate_->forgetOwner();
    delegate_ = std::make_shared<CameraUIDelegate>(this);
    showing = true;
    if (mediaType == "video")
        delegate_->recordVideo();
    else
        delegate_->takePicture();
    holdScriptObject(true);
}

void PlatformCameraUI::reportError(int kind) {
    const ErrorKindText e = errorOf(kind);
    player::SoundEvent event;
    event.type = "error";
    event.eventClass = "vantel.events:ErrorEvent";
    event.text = e.text;
    event.errorId = e.id;
    dispatchOn(object_, event);
}

void PlatformCameraUI::reportCancel() {
    player::SoundEvent event;
    event.type = "cancel";
    dispatchOn(object_, event);
}

void PlatformCameraUI::deliverImage(InputMediaStreamObject* stream, const char* mediaType) {
    if (!stream) {
        reportError(kIoError);
        return;
    }
    QvmCore* core = object_->core();
    dispatchMediaStreamEvent(object_, core->internStaticLatin1("complete"), false, false, stream,
                             core->internFromUTF8(mediaType, int32_t(std::strlen(mediaType))));
}

void PlatformCameraUI::deliverVideo(const std::string& url, const char* mediaType,
                                    const std::string& fileName) {
    if (url.empty() || !mediaType || fileName.empty()) {
        reportError(kIoError);
        return;
    }
    QvmCore* core = object_->core();
    dispatchMediaEvent(object_, core->internStaticLatin1("complete"), false, false,
                       core->stringFromUTF8(url.data(), int32_t(url.size())),
                       core->internFromUTF8(mediaType, int32_t(std::strlen(mediaType))),
                       core->stringFromUTF8(fileName.data(), int32_t(fileName.size())));
}

void PlatformCameraUI::holdScriptObject(bool hold) {
    ScriptObjectPin::set(pin_, object_, hold);
}

void PlatformCameraUI::pickedImage(const hostuikit::PickedMedia& info) {
    inPlayer([&] {
        auto source = std::make_unique<player::MediaBufferSource>();
        source->setImage(info.originalImage, info.alphaInfo);
        deliverImage(newMediaStream(object_, std::move(source)), "image");
    });
}

void PlatformCameraUI::pickedVideo(const std::string& url, const std::string& fileName) {
    inPlayer([&] { deliverVideo(url, "video", fileName); });
}

void PlatformCameraUI::cancelled() {
    inPlayer([&] { reportCancel(); });
}

void CameraUIDelegate::showPicker(const char* mediaType, int videoQuality) {
    imagePicker_ = std::make_shared<hostuikit::ImagePickerController>();
    imagePicker_->setSourceType(hostuikit::ImagePickerController::SourceType::Camera);
    imagePicker_->setDelegate(this);
    imagePicker_->setMediaTypes({mediaType});
    imagePicker_->setVideoQuality(videoQuality);
    std::shared_ptr<CameraUIDelegate> self = shared_from_this();
    hostfoundation::RunLoop::main().perform(0, [self] { self->loadImagePicker(); });
}

void CameraUIDelegate::takePicture() {
    showPicker(kImageType, 0);
}

void CameraUIDelegate::recordVideo() {
    showPicker(kMovieType, 1);
}

void CameraUIDelegate::loadImagePicker() {
    if (imagePicker_) hostuikit::ImagePickerController::present(imagePicker_);
}

void CameraUIDelegate::dismiss() {
    PlatformCameraUI::setPickerShowing(false);
    if (hostuikit::ImagePickerController::presented() == imagePicker_)
        hostuikit::ImagePickerController::dismissPresented();
    if (imagePicker_) imagePicker_->setDelegate(nullptr);
}

void CameraUIDelegate::didFinishPicking(hostuikit::ImagePickerController*,
                                        const hostuikit::PickedMedia& info) {
    // The picker itself stays alive until this call returns.
    std::shared_ptr<hostuikit::ImagePickerController> picker = imagePicker_;
    dismiss();
    imagePicker_.reset();
    if (owner_) {
        if (info.mediaType == kImageType) {
            owner_->pickedImage(info);
        } else if (info.mediaType == kMovieType) {
            const size_t slash = info.mediaUrl.find_last_of('/');
            owner_->pickedVideo(info.mediaUrl,
                                slash == std::string::npos ? info.mediaUrl : info.mediaUrl.substr(slash + 1));
        }
    }
    didComplete();
}

void CameraUIDelegate::didCancel(hostuikit::ImagePickerController*) {
    std::shared_ptr<hostuikit::ImagePickerController> picker = imagePicker_;
    dismiss();
    imagePicker_.reset();
    if (owner_) owner_->cancelled();
    didComplete();
}

void CameraUIDelegate::didComplete() {
    std::shared_ptr<CameraUIDelegate> self = shared_from_this();
    hostfoundation::RunLoop::main().perform(0, [self] {
        if (self->owner_) self->owner_->holdScriptObject(false);
    });
}

} // namespace qvmplus
