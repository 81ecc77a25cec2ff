// The root view controller of the running stage, its orientation side: the
// orientations it supports, whether it lets the platform rotate (asking the
// content first where its API level says so), the platform's three rotation
// messages, the end of a rotation with the "orientationChange" event, and
// full screen (a change asked for during a rotation is applied after it).
// What it does to the stage goes through a StandaloneStageHost.
//
// As the window's root view controller it loads its view, the container
// CTStandaloneView around the stage view, keeps the launch image over it
// until the stage view announces its load, and answers the stage view's
// orientation and full-screen questions as its next responder.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "host/foundation/NotificationCenter.h"
#include "host/uikit/View.h"
#include "shell/support/CTResponder.h"
#include "shell/view/CTRotation.h"

namespace ctshell {

class CTStageView;
class CTStandaloneView;
class StandaloneViewHost;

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

class CTStandaloneViewController : public hostuikit::ViewController, public CTResponder {
public:
    explicit CTStandaloneViewController(StandaloneStageHost& host);
    ~CTStandaloneViewController() override;
    CTStandaloneViewController(const CTStandaloneViewController&) = delete;
    CTStandaloneViewController& operator=(const CTStandaloneViewController&) = delete;

    int supportedInterfaceOrientations() const override;
    bool shouldAutorotate() const override { return !stageLoaded_ || autoOrients_; }
    bool shouldAutorotateToInterfaceOrientation(int orientation) override;

    // ---- The platform's rotation
    void willRotateToInterfaceOrientation(int orientation);
    void willAnimateRotationToInterfaceOrientation() { host_.willReorient(); }
    void didRotateFromInterfaceOrientation(int from) override;
    void didReorientFromOrientation(int from);
    void willRotateToInterfaceOrientation(int orientation, double) override {
        willRotateToInterfaceOrientation(orientation);
    }
    void willAnimateRotationToInterfaceOrientation(int, double) override {
        willAnimateRotationToInterfaceOrientation();
    }

    // ---- A rotation the content asks for: only recorded as pending before
    // the stage is shown, during a rotation, for 0 or the current one.
    void setOrientation(int orientation) override;
    void rotationDidStop(const RotationContext& context);
    const RotationContext* context() const { return context_.get(); }

    // ---- Full screen: the status bar hidden
    bool isFullScreen() const override { return host_.statusBarHidden(); }
    void setFullScreen(bool fullScreen) override;

    // ---- The view
    // What loadView makes the container of: its frame (the application
    // frame), the player side it asks and the stage view it holds. Without
    // them the view is a plain one.
    void prepareView(hostuikit::Rect frame, StandaloneViewHost* viewHost,
                     std::shared_ptr<CTStageView> stageView);
    // The container, once the view is loaded.
    CTStandaloneView* standaloneView() const { return viewCache_.get(); }
    // The stage view announced its load: the first layout, then the stage
    // shown on a later pass (after the rotation under way, if any).
    void stageLoaded();
    // Shows the stage: the pending orientation applied, the device
    // listened to, the view shown, the launch image taken away and the
    // handler told.
    void unhideView();
    // The launch image's view, shown under the stage until the stage is
    // (null once it is taken away).
    void storeImageView(std::shared_ptr<hostuikit::View> view) { defaultImageView_ = std::move(view); }
    hostuikit::View* imageView() const { return defaultImageView_.get(); }
    void setStageShownHandler(std::function<void()> handler) { stageShown_ = std::move(handler); }
    // The last device orientation heard while listening (process-wide).
    static int deviceOrientation();
    void startListeningForRotation();
    void stopListeningForRotation();

    // ---- State
    void setAspectRatio(int aspect) override { aspectRatio_ = aspect; }
    int aspectRatio() const override { return aspectRatio_; }
    void setAutoOrients(bool on) override { autoOrients_ = on; }
    bool autoOrients() const override { return autoOrients_; }
    void setStageLoaded(bool on) { stageLoaded_ = on; }
    void setStageLoadCodeReady(bool on) { stageLoadCodeReady_ = on; }
    bool isStageLoadCodeReady() const { return stageLoadCodeReady_; }
    bool isStageLoaded() const { return stageLoaded_; }
    bool isReorienting() const override { return reorienting_; }
    int orientation() const override { return orientation_; }
    void setInitialOrientation(int orientation) { orientation_ = orientation; }
    int pendingOrientation() const override { return pendingOrientation_; }
    // The stage's load run again once a rotation has ended.
    int stageLoadRetries() const { return stageLoadRetries_; }

protected:
    std::shared_ptr<hostuikit::View> loadView() override;
    // Records the launch's orientation as the pending one.
    void viewDidLoad() override { setOrientation(orientation_); }

private:
    void applyPendingFullScreen();
    // Runs work on a later pass of the main run loop while this controller lives.
    void later(std::function<void(CTStandaloneViewController&)> work);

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
    hostfoundation::NotificationCenter::ObserverId listeningForRotation_ = 0;
    hostuikit::Rect viewFrame_;
    StandaloneViewHost* viewHost_ = nullptr;
    std::shared_ptr<CTStageView> stageView_;
    std::shared_ptr<CTStandaloneView> viewCache_;
    std::shared_ptr<hostuikit::View> defaultImageView_;
    std::function<void()> stageShown_;
    // Cleared when the controller goes, so a late animation end does nothing.
    std::shared_ptr<CTStandaloneViewController*> self_;
};

} // namespace ctshell
