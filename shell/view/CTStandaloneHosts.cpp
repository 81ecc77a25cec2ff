#include "shell/view/CTStandaloneHosts.h"

#include "host/foundation/RunLoop.h"
#include "host/uikit/Application.h"
#include "host/uikit/Screen.h"
#include "player/core/PlayerEntry.h"
#include "player/core/View.h"
#include "player/display/DisplayList.h"
#include "shell/player/CTPlayer.h"
#include "shell/support/CTAppDescriptor.h"

namespace ctshell {

CTPlayer* CTStandaloneHosts::player() const {
    return stageView_.player();
}

player::View* CTStandaloneHosts::coreView() const {
    return player() ? stageView_.stageCoreView() : nullptr;
}

std::weak_ptr<hostuikit::View> CTStandaloneHosts::containerLink() const {
    if (!controller_ || !controller_->isViewLoaded()) return {};
    return controller_->viewPointer();
}

// ---- The stage's side

int32_t CTStandaloneHosts::apiLevel() {
    return player() ? player()->application().apiLevel() : player::PlayerApplication::kDefaultApiLevel;
}

bool CTStandaloneHosts::padDevice() {
    return CTAppDescriptor::activeDescriptor().isPadDevice();
}

bool CTStandaloneHosts::hasDefaultOrientation() {
    return CTAppDescriptor::activeDescriptor().hasDefaultOrientation();
}

bool CTStandaloneHosts::dispatchOrientationChanging(int from, int to) {
    player::View* view = coreView();
    return view && view->onOrientationChanging(stageOrientationName(from), stageOrientationName(to));
}

void CTStandaloneHosts::dispatchOrientationChange(int from, int to) {
    if (player::View* view = coreView())
        view->onOrientationChange(stageOrientationName(from), stageOrientationName(to));
}

void CTStandaloneHosts::updateOrientation(int orientation) {
    stageView_.updateOrientation(orientation);
}

void CTStandaloneHosts::updateLayout(bool first) {
    if (CTStandaloneView* view = container()) view->updateLayout(first);
}

void CTStandaloneHosts::markStageDirty() {
    stageView_.layer().setNeedsDisplay();
    player::View* view = coreView();
    if (!view) return;
    enterPlayer(*player(), [&] {
        if (player::DisplayList* list = view->displayList()) list->invalidateStage();
    });
}

void CTStandaloneHosts::willReorient() {
    if (CTStandaloneView* view = container()) view->willReorient();
}

bool CTStandaloneHosts::statusBarHidden() {
    return hostuikit::Application::shared().isStatusBarHidden();
}

void CTStandaloneHosts::setStatusBarHidden(bool hidden) {
    hostuikit::Application::shared().setStatusBarHidden(hidden);
}

void CTStandaloneHosts::updateFullScreenRect() {
    stageView_.updateFullScreenRect();
}

void CTStandaloneHosts::notifyFullScreen(bool fullScreen) {
    if (player::View* view = coreView()) view->onFullScreen(fullScreen, view->isFullScreenInteractive());
}

hostcg::Rect CTStandaloneHosts::viewBounds() {
    CTStandaloneView* view = container();
    return view ? view->bounds() : hostcg::Rect{};
}

hostcg::AffineTransform CTStandaloneHosts::viewTransform() {
    CTStandaloneView* view = container();
    return view ? view->transform() : hostcg::AffineTransform{};
}

void CTStandaloneHosts::setStatusBarOrientation(int orientation) {
    hostuikit::Application::shared().setStatusBarOrientation(orientation);
}

double CTStandaloneHosts::statusBarRotationDuration() {
    return hostuikit::Screen::main().profile().statusBarRotationDuration;
}

void CTStandaloneHosts::animateRotation(const RotationContext& context, std::function<void()> didStop) {
    if (CTStandaloneView* view = container()) view->setTransform(context.newTransform);
    hostfoundation::RunLoop::main().perform(context.rotationTime, std::move(didStop));
}

void CTStandaloneHosts::finalizeRotation(const RotationContext& context) {
    hostfoundation::RunLoop::main().perform(0, [link = containerLink(), bounds = context.newBounds] {
        if (auto view = std::dynamic_pointer_cast<CTStandaloneView>(link.lock())) view->setBounds(bounds);
    });
}

// ---- The container's side

void CTStandaloneHosts::setContentSize(int32_t width, int32_t height, int32_t mode) {
    if (CTPlayer* p = player()) p->setContentSize(width, height, mode);
}

void CTStandaloneHosts::recomputeStageSize(int32_t mode) {
    player::View* view = coreView();
    if (!view) return;
    CTPlayer* p = player();
    enterPlayer(*p, [&] {
        if (player::DisplayList* list = view->displayList())
            static_cast<player::CorePlayer*>(p)->updateViewSize(list, mode);
    });
}

std::optional<uint32_t> CTStandaloneHosts::stageBackgroundColor() {
    player::View* view = coreView();
    player::DisplayList* list = view ? view->displayList() : nullptr;
    if (!list || list->backgroundColor < 0) return std::nullopt;
    return 0xFF000000u | (uint32_t(list->backgroundColor) & 0xFFFFFFu);
}

bool CTStandaloneHosts::hasFullScreenSourceRect() {
    return stageView_.fullScreenSourceRect().xmin != CTStageView::kNoSourceRect;
}

hostcg::Size CTStandaloneHosts::screenSize() {
    return hostuikit::Screen::main().bounds().size;
}

} // namespace ctshell
