// The controller of the stage view: it moves the stage up, with a short
// animation, so that a rectangle being edited lies inside the visible part
// of the view (above the soft keyboard), and moves a stage video view along
// with it. Requests that arrive during an animation are merged: at its end
// the latest one is animated to.
#pragma once

#include <memory>

#include "host/coregraphics/Geometry.h"

namespace hostuikit {
class View;
}

namespace ctshell {

class CTStageViewController {
public:
    static constexpr double kScrollDuration = 0.25;

    CTStageViewController();
    ~CTStageViewController();
    CTStageViewController(const CTStageViewController&) = delete;
    CTStageViewController& operator=(const CTStageViewController&) = delete;

    void setView(std::shared_ptr<hostuikit::View> stageView) { view_ = std::move(stageView); }
    hostuikit::View* view() const { return view_.get(); }

    // The vertical shift that brings rect inside visible (0 when it lies
    // inside already): it centres the rect, kept within 0 and the view's
    // height less the visible height.
    static double scrollShift(const hostcg::Rect& rect, const hostcg::Rect& visible, double boundsHeight);

    // Both rectangles in the stage view's coordinates; nothing while a stage
    // web view has scrolled the stage itself.
    void scrollRectIntoView(const hostcg::Rect& rect, const hostcg::Rect& visible);

    const hostcg::AffineTransform& pendingTransform() const { return pendingTransform_; }
    void setPendingTransform(const hostcg::AffineTransform& t) { pendingTransform_ = t; }
    bool isTextFieldTransforming() const { return textFieldIsTransforming_; }
    void setStageWebViewScrolled(bool on) { stageWebViewScrolled_ = on; }
    // Not owned.
    void setVideoView(hostuikit::View* view) { videoView_ = view; }
    // The scroll animations started.
    int animationsStarted() const { return animationsStarted_; }

private:
    void animateTransform(const hostcg::AffineTransform& t);
    void transformationDidStop();

    std::shared_ptr<hostuikit::View> view_;
    hostuikit::View* videoView_ = nullptr;
    hostcg::AffineTransform pendingTransform_;
    bool textFieldIsTransforming_ = false;
    bool stageWebViewScrolled_ = false;
    int animationsStarted_ = 0;
    // Cleared when the controller goes, so a late did-stop does nothing.
    std::shared_ptr<CTStageViewController*> self_;
};

} // namespace ctshell
