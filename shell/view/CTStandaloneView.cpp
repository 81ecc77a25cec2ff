#include "shell/view/CTStandaloneView.h"

#include <typeinfo>

#include "shell/support/CTUtilities.h"
#include "shell/view/CTStandaloneViewController.h"

namespace ctshell {

namespace {

// A size in whole points, toward zero (a negative or huge one clamped).
int32_t wholePoints(double value) {
    if (!(value > 0)) return 0;
    if (value >= 2147483647.0) return 2147483647;
    return int32_t(value);
}

} // namespace

CTStandaloneView::CTStandaloneView(hostuikit::Rect frame, CTStandaloneViewController* controller,
                                   StandaloneViewHost& host, std::shared_ptr<CTStageView> stageView)
    : View(frame), controller_(controller), host_(host), stageView_(std::move(stageView)) {
    if (stageView_) {
        stageViewController_.setView(stageView_);
        stageView_->setDelegate(this);
        stageView_->setAutoScalesContent(false);
        addSubview(stageView_);
    }
    setBackgroundColor(kInitialBackground);
    setContentScaleFactor(CTUtilities::scale());
}

CTStandaloneView::~CTStandaloneView() {
    if (stageView_) stageView_->setDelegate(nullptr);
}

void CTStandaloneView::updateLayout(bool first) {
    const hostuikit::Rect b = bounds();
    host_.setContentSize(wholePoints(b.size.width), wholePoints(b.size.height), 2);
    host_.recomputeStageSize(first ? 1 : 2);
}

void CTStandaloneView::updateLayout() {
    const bool first = controller_ && !controller_->isStageLoaded() && controller_->isStageLoadCodeReady();
    updateLayout(first);
    if (controller_ && controller_->isReorienting()) host_.markStageDirty();
}

void CTStandaloneView::setBounds(hostuikit::Rect b) {
    hostuikit::View* movie = findNativeMoviePlayerTopLevelView();
    View::setBounds(b);
    // The stage view follows the container's size.
    if (stageView_ && stageView_->bounds().size != b.size) stageView_->setFrame({{0, 0}, b.size});
    if (controller_ && stageView_ && controller_->isFullScreen() && host_.hasFullScreenSourceRect() &&
        (controller_->isReorienting() || host_.padDevice()))
        stageView_->updateFullScreenRect();
    if (movie) {
        const hostcg::Size screen = host_.screenSize();
        const bool landscape = b.size.height < b.size.width;
        const double width = landscape ? screen.height : screen.width;
        const double height = landscape ? screen.width : screen.height;
        movie->setFrame({{0, b.size.height - height}, {width, height}});
    }
    updateLayout();
}

void CTStandaloneView::syncBackgroundColor() {
    const std::optional<uint32_t> argb = host_.stageBackgroundColor();
    if (!argb) return;
    const uint32_t c = *argb;
    const hostuikit::Color colour{((c >> 16) & 255u) / 255.0, ((c >> 8) & 255u) / 255.0, (c & 255u) / 255.0,
                                  (c >> 24) / 255.0};
    setBackgroundColor(colour);
    if (hostuikit::View* parent = superview()) parent->setBackgroundColor(colour);
}

hostuikit::View* CTStandaloneView::findNativeMoviePlayerTopLevelView() const {
    if (subviews().size() <= 1) return nullptr;
    for (const std::shared_ptr<hostuikit::View>& view : subviews())
        if (view && typeid(*view) == typeid(hostuikit::View)) return view.get();
    return nullptr;
}

} // namespace ctshell
