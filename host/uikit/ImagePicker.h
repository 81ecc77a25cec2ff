// The system's image picker as the application framework presents it:
// whether the device has a camera to take from, the picker a delegate is
// given, and its presentation over the key window, modally or (on a
// tablet) in a popover. There is no camera application and no user here:
// whoever stands for the user (a test, a scripted host) finds the picker
// presented and picks a picture, records a clip or cancels, and the picker
// tells its delegate on the main thread. For the photo library the user's
// answer may be set ahead (pick album picture N, or cancel); it is given
// on a later pass of the main run loop after the picker is shown. So may
// the clip a camera picker records: the camera leaves a copy of a given
// file in the application's temporary folder and answers with it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/coregraphics/Geometry.h"
#include "host/coregraphics/Image.h"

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

// What the user will answer when a library picker is shown next.
struct LibraryAnswer {
    enum class Kind { None, Pick, Cancel };
    Kind kind = Kind::None;
    // Of PhotoAlbum::files(); a picture that is not there cancels.
    size_t index = 0;
};

// What the camera will record when a camera picker for clips is shown
// next: a copy of the file at clipPath (empty: the picker waits).
struct CameraAnswer {
    std::string clipPath;
};

class ImagePickerController {
public:
    enum class SourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };

    // Kept until changed (None: the picker waits for pick or cancel).
    static void setLibraryAnswer(LibraryAnswer answer);
    static LibraryAnswer libraryAnswer();
    // Kept until changed, as the library's.
    static void setCameraAnswer(CameraAnswer answer);
    static CameraAnswer cameraAnswer();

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
    // A library picker shown now answers, on a later run-loop pass, as set
    // by setLibraryAnswer (nothing for another source or no answer).
    static void answerFromLibrary(std::shared_ptr<ImagePickerController> picker);
    // A camera picker for clips shown now records, on a later run-loop
    // pass, as set by setCameraAnswer: the clip is copied to a new file
    // "capture-N" (the given file's extension kept) of the temporary folder
    // and picked by its file URL; a copy that cannot be made cancels.
    // Nothing for another picker or no answer.
    static void answerFromCamera(std::shared_ptr<ImagePickerController> picker);

private:
    SourceType source_ = SourceType::PhotoLibrary;
    std::vector<std::string> mediaTypes_;
    int videoQuality_ = 0;
    ImagePickerDelegate* delegate_ = nullptr;
};

class PopoverController;

class PopoverDelegate {
public:
    virtual ~PopoverDelegate() = default;
    // The user dismissed the popover (a touch outside it).
    virtual void popoverDidDismiss(PopoverController* popover) = 0;
};

// A popover holding a picker, pointing at a rectangle of a view.
class PopoverController {
public:
    explicit PopoverController(std::shared_ptr<ImagePickerController> content)
        : content_(std::move(content)) {}
    ~PopoverController();
    PopoverController(const PopoverController&) = delete;
    PopoverController& operator=(const PopoverController&) = delete;

    const std::shared_ptr<ImagePickerController>& content() const { return content_; }
    // Not owned.
    void setDelegate(PopoverDelegate* delegate) { delegate_ = delegate; }
    void setPassthroughViewCount(int count) { passthroughViews_ = count; }
    // Shows it (the one presented popover) pointing at rect; a library
    // picker then answers as set ahead.
    void presentFromRect(hostcg::Rect rect, int arrowDirections, bool animated);
    void setContentSize(hostcg::Size size) { contentSize_ = size; }
    hostcg::Size contentSize() const { return contentSize_; }
    hostcg::Rect originRect() const { return originRect_; }
    int arrowDirections() const { return arrowDirections_; }
    void dismiss(bool animated);
    // The user touches outside: dismissed, and the delegate hears it.
    void dismissByUser();

    // The presented popover (null when none is); tests look at it.
    static PopoverController* presented();

private:
    std::shared_ptr<ImagePickerController> content_;
    PopoverDelegate* delegate_ = nullptr;
    int passthroughViews_ = 0;
    hostcg::Size contentSize_{320, 480};
    hostcg::Rect originRect_;
    int arrowDirections_ = 0;
    bool presented_ = false;
};

} // namespace hostuikit
