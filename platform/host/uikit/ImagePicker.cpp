#include "platform/host/uikit/ImagePicker.h"

#include <atomic>
#include <mutex>

#include "platform/host/foundation/RunLoop.h"
#include "platform/host/uikit/PhotoAlbum.h"

namespace hostuikit {

namespace {

std::atomic<bool> cameraAvailable{false};
std::mutex answerLock;
LibraryAnswer nextAnswer;
PopoverController* presentedPopover = nullptr;

std::shared_ptr<ImagePickerController>& presentedPicker() {
    static std::shared_ptr<ImagePickerController> picker;
    return picker;
}

} // namespace

bool ImagePickerController::isSourceTypeAvailable(SourceType source) {
    return source != SourceType::Camera || cameraAvailable;
}

void ImagePickerController::setCameraAvailable(bool available) {
    cameraAvailable = available;
}

void ImagePickerController::setLibraryAnswer(LibraryAnswer answer) {
    std::lock_guard<std::mutex> hold(answerLock);
    nextAnswer = answer;
}

LibraryAnswer ImagePickerController::libraryAnswer() {
    std::lock_guard<std::mutex> hold(answerLock);
    return nextAnswer;
}

void ImagePickerController::answerFromLibrary(std::shared_ptr<ImagePickerController> picker) {
    if (!picker || picker->sourceType() == SourceType::Camera) return;
    const LibraryAnswer answer = libraryAnswer();
    if (answer.kind == LibraryAnswer::Kind::None) return;
    std::weak_ptr<ImagePickerController> shown = picker;
    hostfoundation::RunLoop::main().perform(0, [shown, answer] {
        std::shared_ptr<ImagePickerController> p = shown.lock();
        if (!p) return;
        std::optional<hostcg::Image> image;
        if (answer.kind == LibraryAnswer::Kind::Pick) image = PhotoAlbum::imageAt(answer.index);
        if (!image) {
            p->cancel();
            return;
        }
        PickedMedia media;
        media.mediaType = "public.image";
        media.originalImage = std::move(image);
        p->pick(media);
    });
}

void ImagePickerController::present(std::shared_ptr<ImagePickerController> picker) {
    presentedPicker() = picker;
    answerFromLibrary(std::move(picker));
}

void ImagePickerController::dismissPresented() {
    presentedPicker().reset();
}

std::shared_ptr<ImagePickerController> ImagePickerController::presented() {
    return presentedPicker();
}

void ImagePickerController::pick(const PickedMedia& media) {
    if (delegate_) delegate_->didFinishPicking(this, media);
}

void ImagePickerController::cancel() {
    if (delegate_) delegate_->didCancel(this);
}

PopoverController::~PopoverController() {
    if (presentedPopover == this) presentedPopover = nullptr;
}

void PopoverController::presentFromRect(hostcg::Rect rect, int arrowDirections, bool) {
    originRect_ = rect;
    arrowDirections_ = arrowDirections;
    presented_ = true;
    presentedPopover = this;
    ImagePickerController::answerFromLibrary(content_);
}

void PopoverController::dismiss(bool) {
    presented_ = false;
    if (presentedPopover == this) presentedPopover = nullptr;
}

void PopoverController::dismissByUser() {
    if (!presented_) return;
    dismiss(false);
    if (delegate_) delegate_->popoverDidDismiss(this);
}

PopoverController* PopoverController::presented() {
    return presentedPopover;
}

} // namespace hostuikit
