#include "shell/player/CTMediaManager.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <optional>

#include "host/coregraphics/Image.h"
#include "host/foundation/NotificationCenter.h"
#include "host/foundation/RunLoop.h"
#include "host/mach/HostKernel.h"
#include "host/uikit/Application.h"
#include "host/uikit/ImageRepresentation.h"
#include "host/uikit/PhotoAlbum.h"
#include "host/uikit/Screen.h"
#include "player/media/MediaBuffer.h"
#include "player/render/soft/surface/BitmapSurface.h"
#include "player/render/soft/surface/SurfaceFormat.h"
#include "player/render/soft/surface/SurfaceLock.h"

namespace ctshell {

namespace {

std::atomic<bool> browsing{false};
browseImageViewController* openBrowse = nullptr;

constexpr int kAnyArrowDirection = 15;
constexpr double kNarrowestPopover = 320;
constexpr double kWidestPopover = 600;

// The free memory of the system in bytes; nullopt when it cannot be told.
std::optional<uint64_t> freeMemoryBytes() {
    hostkernel::VmStatistics statistics;
    size_t page = 0;
    if (!hostkernel::hostVmStatistics(&statistics) || !hostkernel::hostPageSize(&page)) return std::nullopt;
    return statistics.freeCount * uint64_t(page);
}

} // namespace

bool systemVersionAtLeast(const std::string& version, const std::string& least) {
    const char* a = version.c_str();
    const char* b = least.c_str();
    while (*a || *b) {
        char* endA = nullptr;
        char* endB = nullptr;
        const unsigned long partA = std::strtoul(a, &endA, 10);
        const unsigned long partB = std::strtoul(b, &endB, 10);
        if (partA != partB) return partA > partB;
        a = *endA == '.' ? endA + 1 : endA + std::char_traits<char>::length(endA);
        b = *endB == '.' ? endB + 1 : endB + std::char_traits<char>::length(endB);
    }
    return true;
}

// ---- Save requests

ImageSaveRequest::ImageSaveRequest(std::shared_ptr<MediaOperationLink> link) : m_operation(std::move(link)) {
    if (m_operation->operation) m_operation->operation->setReleased(false);
    hostfoundation::NotificationCenter::defaultCenter().addObserver(
        hostuikit::Application::kDidReceiveMemoryWarningNotification, nullptr,
        [this](const hostfoundation::Notification&) { memoryWarning(); }, this);
}

ImageSaveRequest::~ImageSaveRequest() {
    hostfoundation::NotificationCenter::defaultCenter().removeObservers(this);
    if (m_operation->operation) m_operation->operation->setReleased(true);
}

void ImageSaveRequest::memoryWarning() {
    m_didReceiveMemoryWarning = true;
    if (m_operation->operation) m_operation->operation->postSaveResult(kInsufficientSpaceError);
}

void ImageSaveRequest::didFinishSaving(bool failed) {
    if (m_operation->operation) m_operation->operation->postSaveResult(failed ? kFileIOError : 0);
}

// ---- The operation

CTMediaManagerOperation::~CTMediaManagerOperation() {
    m_link->operation = nullptr;
    m_browseController.reset();
}

void CTMediaManagerOperation::onCancel() {
    m_link->operation = nullptr;
    if (m_browseController) m_browseController->abandon();
    setReleased(true);
}

void CTMediaManagerOperation::addBitmapData(player::BitmapSurface* surface) {
    // Every way out posts a result: a save that says nothing would leave
    // the content waiting for good.
    if (!surface) {
        postSaveResult(ImageSaveRequest::kFileIOError);
        return;
    }
    player::SurfaceLock lock(*surface);
    if (!lock) {
        postSaveResult(ImageSaveRequest::kFileIOError);
        return;
    }
    const int32_t width = surface->width(), height = surface->height();
    int64_t stride = 0;
    const uint8_t* rows = surface->pixelAddress(0, 0, stride);
    const uint64_t bytes = uint64_t(uint32_t(height)) * uint64_t(stride < 0 ? -stride : stride);
    const std::optional<uint64_t> free = freeMemoryBytes();
    if (!free || *free < bytes) {
        postSaveResult(ImageSaveRequest::kInsufficientSpaceError);
        return;
    }
    if (surface->format() == player::kSurface1555) {
        postSaveResult(kInvalidBitmapError);
        return;
    }
    auto request = std::make_shared<ImageSaveRequest>(m_link);
    std::optional<hostcg::Image> image;
    if (!request->didReceiveMemoryWarning())
        image = hostcg::Image::fromPixels(rows, width, height, stride,
                                          hostcg::Image::kBitmapInfoPremultipliedFirst32Little);
    if (request->didReceiveMemoryWarning()) return;
    if (!image) {
        postSaveResult(ImageSaveRequest::kFileIOError);
        return;
    }
    if (hostuikit::jpegRepresentation(*image, 1.0).empty()) {
        postSaveResult(kInvalidBitmapError);
        return;
    }
    if (request->didReceiveMemoryWarning()) return;
    hostuikit::writeImageToSavedPhotosAlbum(*image,
                                            [request](bool failed) { request->didFinishSaving(failed); });
}

void CTMediaManagerOperation::browseForImage() {
    browse(false, 0, 0, player::SRECT{0, 0, 0, 0});
}

void CTMediaManagerOperation::browseForImage(double width, double height, const player::SRECT& origin) {
    browse(true, width, height, origin);
}

void CTMediaManagerOperation::browse(bool shaped, double width, double height, const player::SRECT& o) {
    if (browsing.exchange(true)) {
        postBrowseResult(kBrowseBusyError);
        return;
    }
    m_browseController = std::make_shared<browseImageViewController>(m_link);
    openBrowse = m_browseController.get();
    if (shaped && (width != 0 || height != 0 || o.xmin != o.xmax || o.ymin != o.ymax)) {
        if (systemVersionAtLeast(hostuikit::Device::current().systemVersion(), "5.0"))
            width = std::clamp(width, kNarrowestPopover, kWidestPopover);
        m_browseController->setPopoverCustomized(true);
        m_browseController->setPopoverSize(width, height);
        m_browseController->setOriginRect(
            {{double(o.xmin), double(o.ymin)}, {double(o.xmax - o.xmin), double(o.ymax - o.ymin)}});
    }
    std::shared_ptr<hostuikit::View> view = m_browseController->viewPointer();
    if (hostuikit::Window* key = hostuikit::Window::keyWindow()) key->addSubview(view);
}

bool CTMediaManagerOperation::browseOpen() {
    return browsing;
}

void CTMediaManagerOperation::setBrowseOpen(bool open) {
    browsing = open;
    if (!open) openBrowse = nullptr;
}

browseImageViewController* CTMediaManagerOperation::openController() {
    return browsing ? openBrowse : nullptr;
}

// ---- The browse controller

browseImageViewController::browseImageViewController(std::shared_ptr<MediaOperationLink> link)
    : m_operation(std::move(link)) {
    if (m_operation->operation) m_operation->operation->setReleased(false);
}

browseImageViewController::~browseImageViewController() {
    if (m_imagePicker) m_imagePicker->setDelegate(nullptr);
    if (m_popover) m_popover->setDelegate(nullptr);
    if (m_operation && m_operation->operation) m_operation->operation->setReleased(true);
    if (openBrowse == this) CTMediaManagerOperation::setBrowseOpen(false);
}

bool browseImageViewController::isTablet() {
    return hostuikit::Device::current().idiom() == "pad";
}

std::shared_ptr<hostuikit::View> browseImageViewController::loadView() {
    hostcg::Rect frame = hostuikit::Screen::main().bounds();
    frame.origin.y += hostuikit::Application::kStatusBarHeight;
    frame.size.height -= hostuikit::Application::kStatusBarHeight;
    return std::make_shared<hostuikit::View>(frame);
}

void browseImageViewController::viewDidLoad() {
    m_imagePicker = std::make_shared<hostuikit::ImagePickerController>();
    m_imagePicker->setSourceType(hostuikit::ImagePickerController::SourceType::PhotoLibrary);
    m_imagePicker->setMediaTypes({"public.image"});
    m_imagePicker->setDelegate(this);
    if (isTablet()) {
        m_popover = std::make_shared<hostuikit::PopoverController>(m_imagePicker);
        m_popover->setDelegate(this);
        m_popover->setPassthroughViewCount(1);
    }
    std::weak_ptr<browseImageViewController> self = weak_from_this();
    hostfoundation::RunLoop::main().perform(0, [self] {
        if (auto controller = self.lock()) controller->loadImagePicker();
    });
}

void browseImageViewController::loadImagePicker() {
    if (!m_imagePicker) return;
    std::shared_ptr<hostuikit::View> view = viewPointer();
    if (!view->superview())
        if (hostuikit::Window* key = hostuikit::Window::keyWindow()) key->addSubview(view);
    if (m_popover) {
        m_popover->presentFromRect(m_originRect, kAnyArrowDirection, false);
        if (m_isPopoverCustomized) m_popover->setContentSize({m_popoverWidth, m_popoverHeight});
    } else {
        hostuikit::ImagePickerController::present(m_imagePicker);
    }
}

void browseImageViewController::dismissViewControllers() {
    if (m_popover) {
        m_popover->setDelegate(nullptr);
        m_popover->dismiss(false);
        m_popover.reset();
    } else if (hostuikit::ImagePickerController::presented() == m_imagePicker) {
        hostuikit::ImagePickerController::dismissPresented();
    }
    if (m_imagePicker) m_imagePicker->setDelegate(nullptr);
    m_imagePicker.reset();
    if (isViewLoaded()) view().removeFromSuperview();
}

void browseImageViewController::didFinishPicking(hostuikit::ImagePickerController*,
                                                 const hostuikit::PickedMedia& info) {
    qvmplus::MediaManagerOperation* operation = m_operation ? m_operation->operation : nullptr;
    if (!operation) return;
    // Kept alive through the dismissal, which drops what holds it.
    std::shared_ptr<browseImageViewController> keep = shared_from_this();
    std::optional<hostcg::Image> image = info.originalImage;
    dismissViewControllers();
    if (image) {
        auto holder = std::make_unique<player::MediaBufferSource>();
        holder->setImage(std::move(image), info.alphaInfo);
        operation->postImagePicked(std::move(holder), "image");
    } else {
        operation->postBrowseResult(0);
    }
    endBrowse();
}

void browseImageViewController::didCancel(hostuikit::ImagePickerController*) {
    dismissViewControllers();
    sendCancelEventBack();
}

void browseImageViewController::popoverDidDismiss(hostuikit::PopoverController*) {
    dismissViewControllers();
    sendCancelEventBack();
}

void browseImageViewController::touchedOutside() {
    if (!isTablet()) return;
    dismissViewControllers();
    sendCancelEventBack();
}

void browseImageViewController::sendCancelEventBack() {
    if (!m_operation || !m_operation->operation) return;
    m_operation->operation->postBrowseResult(0);
    endBrowse();
}

void browseImageViewController::abandon() {
    if (!m_operation) return;
    dismissViewControllers();
    endBrowse();
}

void browseImageViewController::endBrowse() {
    if (openBrowse == this) CTMediaManagerOperation::setBrowseOpen(false);
    std::shared_ptr<MediaOperationLink> link = std::move(m_operation);
    m_operation.reset();
    if (link && link->operation) link->operation->setReleased(true);
}

// ---- The manager

qvmplus::MediaManagerOperation*
CTMediaManager::createOperation(qvmplus::CameraRollObject* target,
                                qvmplus::MediaManagerOperation::ResultCallback save,
                                qvmplus::MediaManagerOperation::ResultCallback browse) {
    return new CTMediaManagerOperation(player(), target, save, browse);
}

qvmplus::PlatformMediaManager* CTMediaManager::create(player::CorePlayer* player) {
    return new CTMediaManager(player);
}

} // namespace ctshell
