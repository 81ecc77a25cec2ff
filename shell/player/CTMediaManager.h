// The shell's media manager for camera rolls: a save writes the bitmap into
// the photo album as a JPEG (through an ImageSaveRequest, which turns a
// memory warning into "error" 3004), a browse shows the library's image
// picker (in a popover on a tablet) through a browseImageViewController.
// One browse is open at a time in the whole process.
#pragma once

#include <cstdint>
#include <memory>

#include "api/media/PlatformMediaManager.h"
#include "host/uikit/ImagePicker.h"
#include "host/uikit/View.h"

namespace ctshell {

class CTMediaManagerOperation;

// What a save request or a browse controller reaches its operation by: it
// is cleared when the operation is cancelled (its first result delivered,
// or its player closing), so that nothing reaches an operation the reaper
// may delete.
struct MediaOperationLink {
    qvmplus::MediaManagerOperation* operation;
};

// Follows one album write: posts its result, or 3004 when the system warns
// of low memory while it runs. The operation is not released while the
// request lives.
class ImageSaveRequest : public std::enable_shared_from_this<ImageSaveRequest> {
public:
    static constexpr int32_t kInsufficientSpaceError = 3004;
    static constexpr int32_t kFileIOError = 2038;

    explicit ImageSaveRequest(std::shared_ptr<MediaOperationLink> link);
    ~ImageSaveRequest();
    ImageSaveRequest(const ImageSaveRequest&) = delete;
    ImageSaveRequest& operator=(const ImageSaveRequest&) = delete;

    bool didReceiveMemoryWarning() const { return m_didReceiveMemoryWarning; }
    // The album's answer.
    void didFinishSaving(bool failed);

private:
    void memoryWarning();

    bool m_didReceiveMemoryWarning = false;
    std::shared_ptr<MediaOperationLink> m_operation;
};

// Shows the photo library's picker for one browse and reports what the
// user did: a picked picture, a cancel, a dismissed popover or a touch
// outside it.
class browseImageViewController : public hostuikit::ViewController,
                                  public hostuikit::ImagePickerDelegate,
                                  public hostuikit::PopoverDelegate,
                                  public std::enable_shared_from_this<browseImageViewController> {
public:
    explicit browseImageViewController(std::shared_ptr<MediaOperationLink> link);
    ~browseImageViewController() override;

    void setPopoverCustomized(bool on) { m_isPopoverCustomized = on; }
    bool isPopoverCustomized() const { return m_isPopoverCustomized; }
    void setPopoverSize(double width, double height) {
        m_popoverWidth = width;
        m_popoverHeight = height;
    }
    void setOriginRect(hostcg::Rect rect) { m_originRect = rect; }
    hostcg::Rect originRect() const { return m_originRect; }
    const std::shared_ptr<hostuikit::PopoverController>& popover() const { return m_popover; }

    // Shows the picker: modally, or from originRect in the popover.
    void loadImagePicker();
    void dismissViewControllers();
    void sendCancelEventBack();
    // A touch on the full-screen view outside the popover (a tablet).
    void touchedOutside();
    // The operation is cancelled while the browse is open (its player
    // closes): the picker goes and the browse ends without a result.
    void abandon();
    bool shouldAutorotate() const override { return true; }

    void didFinishPicking(hostuikit::ImagePickerController* picker,
                          const hostuikit::PickedMedia& info) override;
    void didCancel(hostuikit::ImagePickerController* picker) override;
    void popoverDidDismiss(hostuikit::PopoverController* popover) override;

    static bool isTablet();

protected:
    std::shared_ptr<hostuikit::View> loadView() override;
    void viewDidLoad() override;

private:
    void endBrowse();

    std::shared_ptr<hostuikit::ImagePickerController> m_imagePicker;
    std::shared_ptr<hostuikit::PopoverController> m_popover;
    std::shared_ptr<MediaOperationLink> m_operation;
    bool m_isPopoverCustomized = false;
    double m_popoverWidth = 0;
    double m_popoverHeight = 0;
    hostcg::Rect m_originRect;
};

class CTMediaManagerOperation : public qvmplus::MediaManagerOperation {
public:
    using MediaManagerOperation::MediaManagerOperation;
    ~CTMediaManagerOperation() override;
    // Whoever still works on the operation lets go of it.
    void onCancel() override;

    // Locks the pixels, checks the free memory, and hands the picture to
    // the album; every way out posts a result.
    void addBitmapData(player::BitmapSurface* surface) override;
    void browseForImage() override;
    // The width is kept in [320, 600] on systems from 5.0 on; the height as
    // asked.
    void browseForImage(double width, double height, const player::SRECT& origin) override;

    static constexpr int32_t kBrowseBusyError = 2041;
    static constexpr int32_t kInvalidBitmapError = 2015;
    // The open browse of the process, if any.
    static bool browseOpen();
    static void setBrowseOpen(bool open);
    static browseImageViewController* openController();

private:
    void browse(bool shaped, double width, double height, const player::SRECT& origin);

    std::shared_ptr<browseImageViewController> m_browseController;
    std::shared_ptr<MediaOperationLink> m_link =
        std::make_shared<MediaOperationLink>(MediaOperationLink{this});
};

class CTMediaManager : public qvmplus::PlatformMediaManager {
public:
    using PlatformMediaManager::PlatformMediaManager;
    qvmplus::MediaManagerOperation*
    createOperation(qvmplus::CameraRollObject* target, qvmplus::MediaManagerOperation::ResultCallback save,
                    qvmplus::MediaManagerOperation::ResultCallback browse) override;
    bool supportsAddBitmapData() const override { return true; }
    bool supportsBrowseForImage() const override { return true; }

    static qvmplus::PlatformMediaManager* create(player::CorePlayer* player);
};

// Whether a dotted version ("5.1.1") is at least another ("5.0"), part by
// part as numbers.
bool systemVersionAtLeast(const std::string& version, const std::string& least);

} // namespace ctshell
