// The system's image picker as the application framework presents it:
// whether the device has a camera to take from, the picker a delegate is
// given, and its presentation over the key window. There is no camera
// application here: whoever stands for the user (a test, a scripted host)
// finds the picker presented and picks a picture, records a clip or
// cancels, and the picker tells its delegate on the main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/coregraphics/Image.h"

namespace hostuikit {

class ImagePickerController;

struct PickedMedia {
    std::string mediaType; // "public.image" or "public.movie"
    std::optional<hostcg::Image> originalImage;
    int alphaInfo = 0;    // of the picture's image: 0 none (opaque), 1 premultiplied last, ...
    std::string mediaUrl; // of a clip: its absolute file URL
};

class ImagePickerDelegate {
public:
    virtual ~ImagePickerDelegate() = default;
    virtual void didFinishPicking(ImagePickerController* picker, const PickedMedia& info) = 0;
    virtual void didCancel(ImagePickerController* picker) = 0;
};

class ImagePickerController {
public:
    enum class SourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };

    // Whether the device can take from the source (the camera: the host's
    // setting, none by default).
    static bool isSourceTypeAvailable(SourceType source);
    static void setCameraAvailable(bool available);

    void setSourceType(SourceType source) { source_ = source; }
    SourceType sourceType() const { return source_; }
    void setMediaTypes(std::vector<std::string> types) { mediaTypes_ = std::move(types); }
    const std::vector<std::string>& mediaTypes() const { return mediaTypes_; }
    void setVideoQuality(int quality) { videoQuality_ = quality; }
    int videoQuality() const { return videoQuality_; }
    // Not owned: the delegate outlives its picker's presentation.
    void setDelegate(ImagePickerDelegate* delegate) { delegate_ = delegate; }

    // Shown over the key window, modally; dismissed by its delegate.
    static void present(std::shared_ptr<ImagePickerController> picker);
    static void dismissPresented();
    static std::shared_ptr<ImagePickerController> presented();

    // The user's answers, on the main thread.
    void pick(const PickedMedia& media);
    void cancel();

private:
    SourceType source_ = SourceType::PhotoLibrary;
    std::vector<std::string> mediaTypes_;
    int videoQuality_ = 0;
    ImagePickerDelegate* delegate_ = nullptr;
};

} // namespace hostuikit
