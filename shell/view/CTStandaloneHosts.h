// The standalone view controller's and its container's sides over the
// running stage: the stage view, its player and that player's core view,
// the application's status bar and the device's screen. Calls into the
// player enter it; without a player or a core view they do nothing.
//
// The shell's window holds the stage over the whole screen with no status
// bar drawn over it, so the status bar takes no room from the container:
// its frame reads empty to the rotation's geometry, and a quarter turn
// swaps the container's width and height exactly.
#pragma once

#include <memory>

#include "shell/view/CTStandaloneView.h"
#include "shell/view/CTStandaloneViewController.h"

namespace player {
class View;
}

namespace ctshell {

class CTPlayer;

class CTStandaloneHosts : public StandaloneStageHost, public StandaloneViewHost {
public:
    explicit CTStandaloneHosts(CTStageView& stageView) : stageView_(stageView) {}
    // The controller whose container the layout goes to (not owned).
    void setController(CTStandaloneViewController* controller) { controller_ = controller; }

    // ---- StandaloneStageHost
    int32_t apiLevel() override;
    bool padDevice() override;
    bool hasDefaultOrientation() override;
    bool dispatchOrientationChanging(int from, int to) override;
    void dispatchOrientationChange(int from, int to) override;
    void updateOrientation(int orientation) override;
    bool hasPlayerView() override { return coreView() != nullptr; }
    void updateLayout(bool first) override;
    void markStageDirty() override;
    void willReorient() override;
    bool statusBarHidden() override;
    void setStatusBarHidden(bool hidden) override;
    void updateFullScreenRect() override;
    void notifyFullScreen(bool fullScreen) override;
    hostcg::Rect viewBounds() override;
    hostcg::AffineTransform viewTransform() override;
    hostcg::Rect statusBarFrame() override { return {}; }
    void setStatusBarOrientation(int orientation) override;
    double statusBarRotationDuration() override;
    // The container's transform is set at once; the animation ends (didStop)
    // once its time has passed on the main run loop's clock.
    void animateRotation(const RotationContext& context, std::function<void()> didStop) override;
    // On the next pass: the container's bounds become the context's.
    void finalizeRotation(const RotationContext& context) override;

    // ---- StandaloneViewHost
    void setContentSize(int32_t width, int32_t height, int32_t mode) override;
    void recomputeStageSize(int32_t mode) override;
    std::optional<uint32_t> stageBackgroundColor() override;
    bool hasFullScreenSourceRect() override;
    hostcg::Size screenSize() override;

private:
    CTPlayer* player() const;
    player::View* coreView() const;
    CTStandaloneView* container() const { return controller_ ? controller_->standaloneView() : nullptr; }
    // The container, held weakly for work on a later pass.
    std::weak_ptr<hostuikit::View> containerLink() const;

    CTStageView& stageView_;
    CTStandaloneViewController* controller_ = nullptr;
};

} // namespace ctshell
