// The root view controller of the running stage, its orientation side: the
// orientations it supports, whether it lets the platform rotate (asking the
// content first where its API level says so), the platform's three rotation
// messages, the end of a rotation with the "orientationChange" event, and
// full screen (a change asked for during a rotation is applied after it).
// What it does to the stage goes through a StandaloneStageHost.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ios/view/CTRotation.h"

namespace ctshell {

class StandaloneStageHost {
public:
    virtual ~StandaloneStageHost() = default;
    virtual int32_t apiLevel() = 0;
    virtual bool padDevice() = 0;
    virtual bool hasDefaultOrientation() = 0;
    // The cancelable "orientationChanging" between two interface
    // orientations; answers whether the content prevented it.
    virtual bool dispatchOrientationChanging(int from, int to) = 0;
    virtual void dispatchOrientationChange(int from, int to) = 0;
    // The stage view told the orientation it is shown in.
    virtual void updateOrientation(int orientation) = 0;
    virtual bool hasPlayerView() = 0;
    // The container's layout (first: the stage's first), and the whole
    // stage marked dirty.
    virtual void updateLayout(bool first) = 0;
    virtual void markStageDirty() = 0;
    virtual void willReorient() = 0;
    virtual bool statusBarHidden() = 0;
    virtual void setStatusBarHidden(bool hidden) = 0;
    // The stage view's full-screen rectangle and the player view's state.
    virtual void updateFullScreenRect() = 0;
    virtual void notifyFullScreen(bool fullScreen) = 0;

    // ---- A rotation the content asks for
    virtual hostcg::Rect viewBounds() = 0;
    virtual hostcg::AffineTransform viewTransform() = 0;
    virtual hostcg::Rect statusBarFrame() = 0;
    // The status bar turned (animated); the view keeps its frame.
    virtual void setStatusBarOrientation(int orientation) = 0;
    virtual double statusBarRotationDuration() = 0;
    // "View Rotate": the view's transform animated to the context's over its
    // rotation time; didStop runs when it ends. The bounds follow on a
    // later pass (finalize).
    virtual void animateRotation(const RotationContext& context, std::function<void()> didStop) = 0;
    virtual void finalizeRotation(const RotationContext& context) = 0;
};

// The stage orientation names of the orientation events.
const char* stageOrientationName(int orientation);

class CTStandaloneViewController {
public:
    explicit CTStandaloneViewController(StandaloneStageHost& host)
        : host_(host), self_(std::make_shared<CTStandaloneViewController*>(this)) {}
    ~CTStandaloneViewController() { *self_ = nullptr; }
    CTStandaloneViewController(const CTStandaloneViewController&) = delete;
    CTStandaloneViewController& operator=(const CTStandaloneViewController&) = delete;

    int supportedInterfaceOrientations() const;
    bool shouldAutorotate() const { return !stageLoaded_ || autoOrients_; }
    bool shouldAutorotateToInterfaceOrientation(int orientation);

    // ---- The platform's rotation
    void willRotateToInterfaceOrientation(int orientation);
    void willAnimateRotationToInterfaceOrientation() { host_.willReorient(); }
    void didRotateFromInterfaceOrientation(int from);
    void didReorientFromOrientation(int from);

    // ---- A rotation the content asks for: only recorded as pending before
    // the stage is shown, during a rotation, for 0 or the current one.
    void setOrientation(int orientation);
    void rotationDidStop(const RotationContext& context);
    const RotationContext* context() const { return context_.get(); }

    // ---- Full screen: the status bar hidden
    bool isFullScreen() { return host_.statusBarHidden(); }
    void setFullScreen(bool fullScreen);

    // ---- State
    void setAspectRatio(int aspect) { aspectRatio_ = aspect; }
    int aspectRatio() const { return aspectRatio_; }
    void setAutoOrients(bool on) { autoOrients_ = on; }
    void setStageLoaded(bool on) { stageLoaded_ = on; }
    void setStageLoadCodeReady(bool on) { stageLoadCodeReady_ = on; }
    bool isStageLoadCodeReady() const { return stageLoadCodeReady_; }
    bool isStageLoaded() const { return stageLoaded_; }
    bool isReorienting() const { return reorienting_; }
    int orientation() const { return orientation_; }
    void setInitialOrientation(int orientation) { orientation_ = orientation; }
    int pendingOrientation() const { return pendingOrientation_; }
    void setWillReorientStatusBar(bool on) { willReorientStatusBar_ = on; }
    // Consumed by the next platform rotation.
    void setAppDidBecomeActive(bool on) { appDidBecomeActive_ = on; }
    // The stage's load to run again once a rotation has ended.
    int stageLoadRetries() const { return stageLoadRetries_; }

private:
    void applyPendingFullScreen();

    StandaloneStageHost& host_;
    std::shared_ptr<RotationContext> context_;
    int aspectRatio_ = kDefaultAspectRatio;
    int orientation_ = 1;
    int pendingOrientation_ = 0;
    bool autoOrients_ = false;
    bool stageLoaded_ = false;
    bool stageLoadCodeReady_ = false;
    bool reorienting_ = false;
    bool fullScreenChangePending_ = false;
    bool willReorientStatusBar_ = false;
    bool appDidBecomeActive_ = false;
    int stageLoadRetries_ = 0;
    // Cleared when the controller goes, so a late animation end does nothing.
    std::shared_ptr<CTStandaloneViewController*> self_;
};

} // namespace ctshell
