#include "shell/view/CTStageViewController.h"

#include <algorithm>

#include "host/uikit/View.h"

namespace ctshell {

CTStageViewController::CTStageViewController() : self_(std::make_shared<CTStageViewController*>(this)) {}

CTStageViewController::~CTStageViewController() {
    *self_ = nullptr;
}

double CTStageViewController::scrollShift(const hostcg::Rect& rect, const hostcg::Rect& visible,
                                          double boundsHeight) {
    const bool inside = rect.origin.y >= visible.origin.y &&
                        rect.origin.y + rect.size.height <= visible.origin.y + visible.size.height;
    if (inside) return 0;
    const double centred = (rect.origin.y - visible.origin.y) - (visible.size.height - rect.size.height) / 2;
    // At least 0 first, then at most the room below the visible part.
    return std::min(std::max(centred, 0.0), boundsHeight - visible.size.height);
}

void CTStageViewController::scrollRectIntoView(const hostcg::Rect& rect, const hostcg::Rect& visible) {
    if (stageWebViewScrolled_ || !view_) return;
    const hostcg::AffineTransform current = view_->transform();
    const double shift = scrollShift(rect, visible, view_->bounds().size.height);
    const hostcg::AffineTransform next =
        hostcg::AffineTransform::translation(0, -current.ty - shift).concat(current);
    setPendingTransform(next);
    if (!textFieldIsTransforming_) animateTransform(next);
}

void CTStageViewController::animateTransform(const hostcg::AffineTransform& t) {
    if (!view_ || view_->transform() == t) return;
    textFieldIsTransforming_ = true;
    ++animationsStarted_;
    std::weak_ptr<CTStageViewController*> token = self_;
    hostuikit::View::animate(
        kScrollDuration,
        [&] {
            view_->setTransform(t);
            if (videoView_) videoView_->setTransform(t);
        },
        [token](bool) {
            if (auto self = token.lock(); self && *self) (*self)->transformationDidStop();
        });
}

void CTStageViewController::transformationDidStop() {
    textFieldIsTransforming_ = false;
    animateTransform(pendingTransform_);
}

} // namespace ctshell
