#include "shell/view/CTViewClient.h"

#include <cstring>

#include "host/uikit/Application.h"
#include "host/uikit/Screen.h"
#include "player/core/View.h"
#include "player/display/DisplayList.h"
#include "player/render/gl/view/GLDisplayContext.h"
#include "player/render/gl/view/GlViewContexts.h"
#include "shell/player/CTPlayer.h"
#include "shell/support/CTAppDescriptor.h"
#include "shell/support/CTUtilities.h"
#include "shell/view/CGDisplayContext.h"
#include "shell/view/CTStageView.h"
#include "shell/view/TextEditController.h"

namespace ctshell {

namespace {

// Interface orientations.
constexpr int kPortraitOrientation = 1;
constexpr int kUpsideDownOrientation = 2;
constexpr int kLandscapeRightOrientation = 3;
constexpr int kLandscapeLeftOrientation = 4;
// The stage view's aspect ratios.
constexpr int kPortraitAspect = 1;
constexpr int kLandscapeAspect = 2;
constexpr int kAnyAspect = 3;
// From this API level a pending orientation of the asked kind is kept.
constexpr int kKeepsPendingOrientationLevel = 21;

} // namespace

CTViewClient::CTViewClient(player::View* view, CTStageView* stageView,
                           hostuikit::PresentationSurface* surface)
    : ViewClient(view), stageView_(stageView), surface_(surface),
      textEditController_(std::make_unique<TextEditController>(stageView, view)) {
    interactive_ = 1;
    CTAppDescriptor& descriptor = CTAppDescriptor::activeDescriptor();
    if (descriptor.wantsPortrait())
        setAspectRatio(kPortrait);
    else if (descriptor.wantsLandscape())
        setAspectRatio(kLandscape);
    else
        setAspectRatio(kAny);
    setAutoOrients(descriptor.autoOrients());
}

CTViewClient::~CTViewClient() = default;

int32_t CTViewClient::claimFirstRender() {
    if (renderStarted_) return 0;
    renderStarted_ = 1;
    return 1;
}

player::SRECT CTViewClient::contentBoundsInPixels() {
    player::SRECT r{0, 0, 0, 0};
    if (stageView_) {
        const double scale = CTUtilities::scale();
        const hostcg::Size size = stageView_->contentSize();
        r.xmax = int32_t(size.width * scale);
        r.ymax = int32_t(size.height * scale);
        const player::SRECT& source = stageView_->fullScreenSourceRect();
        if (isFullScreen() && source.xmin != player::kRectEmpty)
            r = player::SRECT{0, source.xmax - source.xmin, 0, source.ymax - source.ymin};
    }
    return r;
}

int CTViewClient::orientationOfName(const char* name) {
    if (!name) return 0;
    if (std::strcmp(name, "default") == 0) return kPortraitOrientation;
    if (std::strcmp(name, "rotatedLeft") == 0) return kLandscapeLeftOrientation;
    if (std::strcmp(name, "rotatedRight") == 0) return kLandscapeRightOrientation;
    if (std::strcmp(name, "upsideDown") == 0) return kUpsideDownOrientation;
    return 0;
}

const char* CTViewClient::nameOfInterfaceOrientation(int orientation) {
    switch (orientation) {
    case 0:
        return "unknown";
    case kUpsideDownOrientation:
        return "upsideDown";
    case kLandscapeRightOrientation:
        return "rotatedRight";
    case kLandscapeLeftOrientation:
        return "rotatedLeft";
    default:
        return "default";
    }
}

// The device turned right shows the interface turned left, and back.
const char* CTViewClient::nameOfDeviceOrientation(int orientation) {
    switch (orientation) {
    case 0:
        return "unknown";
    case 2:
        return "upsideDown";
    case 3:
        return "rotatedLeft";
    case 4:
        return "rotatedRight";
    default:
        return "default";
    }
}

// ---- Text fields and the soft keyboard

void CTViewClient::onFocusEditText(bool focused) {
    textEditController_->onFocusEditText(focused);
}

void CTViewClient::onEditTextGlobalBoundsChanged(const void* field, const player::SRECT& bounds) {
    textEditController_->onEditTextGlobalBoundsChanged(field, bounds);
}

int32_t CTViewClient::editTextNeedsNewGlobalBounds(const void* field) {
    return textEditController_->editTextNeedsNewGlobalBounds(field) ? 1 : 0;
}

void CTViewClient::onEditTextSelectionChanged(bool flag) {
    textEditController_->onEditTextSelectionChanged(flag);
}

bool CTViewClient::isKeyboardActive() {
    return textEditController_->isKeyboardActive();
}

bool CTViewClient::activateSoftKeyboard(bool userTriggered) {
    (void)userTriggered;
    return textEditController_->showSoftKeyboard(true);
}

bool CTViewClient::deactivateSoftKeyboard() {
    // The controller's editor resigns, which takes the keyboard down.
    return textEditController_->showSoftKeyboard(false);
}

bool CTViewClient::textInputEditable() {
    return textEditController_->isEditable();
}

void CTViewClient::setTextInputEditable(bool editable) {
    textEditController_->setEditable(editable);
}

void CTViewClient::maskPasswordCharacters(char16_t* characters, int32_t count) {
    if (!characters) return;
    for (int32_t i = 0; i < count; ++i) characters[i] = kPasswordMask;
}

// ---- Full screen and orientation

bool CTViewClient::isFullScreen() {
    return stageView_ && stageView_->isFullScreen();
}

void CTViewClient::setFullScreen(bool on, bool interactive) {
    interactive_ = interactive ? 1 : 0;
    if (stageView_ && on != isFullScreen()) stageView_->setFullScreen(on);
}

const char* CTViewClient::orientation() {
    return nameOfInterfaceOrientation(stageView_ ? stageView_->orientation() : 0);
}

void CTViewClient::setOrientation(const char* name) {
    if (stageView_) stageView_->setOrientation(orientationOfName(name));
}

void CTViewClient::setAspectRatio(const char* name) {
    if (!stageView_) return;
    CTPlayer* player = stageView_->player();
    const int level = player ? player->application().apiLevel() : player::PlayerApplication::kDefaultApiLevel;
    const int pending = stageView_->pendingOrientation();
    if (name && std::strcmp(name, kPortrait) == 0) {
        stageView_->setAspectRatio(kPortraitAspect);
        if (level >= kKeepsPendingOrientationLevel && pending != kLandscapeLeftOrientation &&
            pending != kLandscapeRightOrientation)
            return;
        stageView_->setOrientation(kPortraitOrientation);
    } else if (name && std::strcmp(name, kLandscape) == 0) {
        stageView_->setAspectRatio(kLandscapeAspect);
        if (level >= kKeepsPendingOrientationLevel && pending != kPortraitOrientation &&
            pending != kUpsideDownOrientation)
            return;
        stageView_->setOrientation(kLandscapeRightOrientation);
    } else {
        stageView_->setAspectRatio(kAnyAspect);
    }
}

const char* CTViewClient::deviceOrientation() {
    return nameOfDeviceOrientation(int(hostuikit::Device::current().orientation()));
}

bool CTViewClient::autoOrients() {
    return stageView_ && stageView_->autoOrients();
}

void CTViewClient::setAutoOrients(bool on) {
    if (stageView_) stageView_->setAutoOrients(on);
}

player::OrientationList CTViewClient::supportedOrientations() {
    static const player::OrientationList names = std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{"default", "rotatedLeft", "rotatedRight", "upsideDown"});
    return names;
}

// ---- Drawing

void CTViewClient::requestDisplay() {
    if (view_) view_->updateDisplay(1);
}

int32_t CTViewClient::finishDraw() {
    auto* context = view_ ? dynamic_cast<CGDisplayContext*>(view_->displayContext()) : nullptr;
    player::DisplayList* list = view_ ? view_->displayList() : nullptr;
    if (context && list) {
        for (int32_t i = 0; i < list->screenRegions.count; ++i) {
            const player::SRECT& r = list->screenRegions.rects[i];
            context->presentRect(r.xmin, r.ymin, r.xmax - r.xmin, r.ymax - r.ymin);
        }
        list->clearScreenRegions();
        context->presentFrame();
    }
    return 1;
}

void CTViewClient::invalidateRect(const player::SRECT& rect) {
    (void)rect;
    if (stageView_) stageView_->layer().setNeedsDisplay();
}

bool CTViewClient::isGpuEngine() const {
    CTPlayer* player = stageView_ ? stageView_->player() : nullptr;
    const int32_t engine = player ? player->renderingEngine() : CTPlayer::kEngineSoftware;
    return engine == CTPlayer::kEngineGPU || engine == CTPlayer::kEngineDirect;
}

player::ViewDisplayContext* CTViewClient::createDisplayContext(int32_t preference, uint32_t renderMode,
                                                               const player::ViewSize& size,
                                                               const player::ViewSize& pixelSize) {
    (void)preference;
    (void)renderMode;
    CTPlayer* player = stageView_ ? stageView_->player() : nullptr;
    if (!player) return nullptr;
    hostuikit::PresentationSurface* surface =
        surface_ ? surface_ : &hostuikit::Application::shared().surface();
    if (isGpuEngine()) {
        // The OpenGL ES 2 context of the engine, drawing into the host
        // view's layer, whose presents show on the surface.
        if (pixelSize.width <= 0 || pixelSize.height <= 0) return nullptr;
        player->setHostLayerSurface(surface);
        player::GLDisplayContext* context =
            player::makeGlDisplayContext(player->renderingEngine(), view_, pixelSize, player);
        if (!context) return nullptr;
        if (stageView_->offeredPlanes() > 0) context->offerStagePlanes(stageView_->offeredPlanes());
        stageView_->setDisplayContext(context);
        return context;
    }
    auto context = std::make_unique<CGDisplayContext>(player, size, surface);
    if (!context->pixelSurface()) return nullptr;
    CTStageView* stageView = stageView_;
    context->setOverlay(
        [stageView] { return stageView && stageView->hasNativeViews(); },
        [stageView](hostcg::BitmapContext& frame) { return stageView->drawNativeViews(frame); });
    if (stageView_->offeredPlanes() > 0) context->offerStagePlanes(stageView_->offeredPlanes());
    stageView_->setDisplayContext(context.get());
    return context.release();
}

player::BitmapSurface* CTViewClient::createSurface(int32_t width, int32_t height, int32_t format,
                                                   uint32_t flags) {
    (void)flags;
    CTPlayer* player = stageView_ ? stageView_->player() : nullptr;
    if (!player) return nullptr;
    // The surfaces go back to the host that made them: one per player.
    if (!surfaceHost_ || surfaceHostPlayer_ != player) {
        surfaceHost_ = std::make_unique<player::HeadlessRenderHost>(player);
        surfaceHostPlayer_ = player;
    }
    return surfaceHost_->newCpuSurface(width, height, format);
}

} // namespace ctshell
