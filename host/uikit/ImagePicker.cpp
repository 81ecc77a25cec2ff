#include "host/uikit/ImagePicker.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "host/foundation/FileManager.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/PhotoAlbum.h"

namespace hostuikit {

namespace {

std::atomic<bool> cameraAvailable{false};
std::mutex answerLock;
LibraryAnswer nextAnswer;
CameraAnswer nextCameraAnswer;
int clipsRecorded = 0;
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

void ImagePickerController::setCameraAnswer(CameraAnswer answer) {
    std::lock_guard<std::mutex> hold(answerLock);
    nextCameraAnswer = std::move(answer);
}

CameraAnswer ImagePickerController::cameraAnswer() {
    std::lock_guard<std::mutex> hold(answerLock);
    return nextCameraAnswer;
}

namespace {

// The file URL of an absolute path, its bytes outside the unreserved ones
// and "/" percent-encoded.
std::string fileUrlOf(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url += char(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

} // namespace

void ImagePickerController::answerFromCamera(std::shared_ptr<ImagePickerController> picker) {
    if (!picker || picker->sourceType() != SourceType::Camera) return;
    const auto& types = picker->mediaTypes();
    if (std::find(types.begin(), types.end(), "public.movie") == types.end()) return;
    const CameraAnswer answer = cameraAnswer();
    if (answer.clipPath.empty()) return;
    std::weak_ptr<ImagePickerController> shown = picker;
    hostfoundation::RunLoop::main().perform(0, [shown, answer] {
        std::shared_ptr<ImagePickerController> p = shown.lock();
        if (!p) return;
        namespace fs = std::filesystem;
        const fs::path folder =
            hostfoundation::FileManager::directory(hostfoundation::FileManager::Directory::Temporary);
        std::error_code error;
        fs::create_directories(folder, error);
        // A new file for every recording: what the content did with an
        // earlier one (or the given file) is left alone.
        fs::path clip;
        int n;
        {
            std::lock_guard<std::mutex> hold(answerLock);
            n = ++clipsRecorded;
        }
        do {
            clip =
                folder / ("capture-" + std::to_string(n++) + fs::path(answer.clipPath).extension().string());
        } while (fs::exists(clip, error));
        if (!fs::copy_file(answer.clipPath, clip, error)) {
            p->cancel();
            return;
        }
        PickedMedia media;
        media.mediaType = "public.movie";
        media.mediaUrl = fileUrlOf(clip.string());
        p->pick(media);
    });
}

void ImagePickerController::present(std::shared_ptr<ImagePickerController> picker) {
    presentedPicker() = picker;
    answerFromLibrary(picker);
    answerFromCamera(std::move(picker));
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
