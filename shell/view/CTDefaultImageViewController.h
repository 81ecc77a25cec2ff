// The launch image's controller: it shows the launch image from the moment
// the window is shown until the stage has loaded, follows the first usable
// device rotation during launch (so the image and the stage start the way
// the device is held), and hands its image view to the window code.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "host/coregraphics/Image.h"

namespace hostuikit {
class View;
}

namespace ctshell {

class CTAppDescriptor;

class CTDefaultImageViewController {
public:
    // storeLaunchOrientation: the delegate's record of the orientation the
    // stage starts in.
    CTDefaultImageViewController(CTAppDescriptor& descriptor,
                                 std::function<void(int)> storeLaunchOrientation);
    ~CTDefaultImageViewController();
    CTDefaultImageViewController(const CTDefaultImageViewController&) = delete;
    CTDefaultImageViewController& operator=(const CTDefaultImageViewController&) = delete;

    // The image view with the current launch image; a descriptor with a
    // default orientation stores it (3 for landscape, else 1).
    void loadView();
    // Starts listening for device rotation.
    void viewDidLoad();

    void deviceDidRotate();
    void setImageViewForDeviceOrientation(int orientation);
    void startListeningForRotation();
    void stopListeningForRotation();
    bool listeningForRotation() const { return listeningForRotation_; }

    // The image view taken off its superview; the caller keeps it. Null once
    // detached.
    std::shared_ptr<hostuikit::View> detachImageView();
    // The stage is shown: the image view goes.
    void stageLoaded();
    bool hasLaunchCompleted() const { return hasLaunchCompleted_; }

    hostuikit::View* defaultImageView() const { return defaultImageView_.get(); }
    const std::shared_ptr<const hostcg::Image>& image() const { return image_; }
    int orientation() const { return orientation_; }

private:
    CTAppDescriptor& descriptor_;
    std::function<void(int)> storeLaunchOrientation_;
    std::shared_ptr<hostuikit::View> defaultImageView_;
    std::shared_ptr<const hostcg::Image> image_;
    uint64_t observer_ = 0;
    int orientation_ = 0;
    bool listeningForRotation_ = false;
    bool hasLaunchCompleted_ = false;
};

} // namespace ctshell
