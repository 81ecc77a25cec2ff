#include "platform/host/uikit/ImagePicker.h"

#include <atomic>

namespace hostuikit {

namespace {

std::atomic<bool> cameraAvailable{false};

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

void ImagePickerController::present(std::shared_ptr<ImagePickerController> picker) {
    presentedPicker() = std::move(picker);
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

} // namespace hostuikit
