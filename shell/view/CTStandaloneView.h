// The view of the standalone view controller: the full-window container of
// the stage view (through the stage view controller). It passes its size on
// to the player, paints the area around the stage in the stage's background
// colour, keeps the platform's movie-player view (a plain view the platform
// adds during full-screen video) in place when its bounds change, and
// answers the stage view's hover questions: touches never hover.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "host/uikit/View.h"
#include "shell/view/CTStageView.h"
#include "shell/view/CTStageViewController.h"

namespace ctshell {

class CTStandaloneViewController;

// What the view asks of the player; each call enters it, and does nothing
// when it cannot be entered.
class StandaloneViewHost {
public:
    virtual ~StandaloneViewHost() = default;
    // The view's size in whole points, then the stage's size and scale
    // recomputed (mode 1 for the stage's first layout, 2 after).
    virtual void setContentSize(int32_t width, int32_t height, int32_t mode) = 0;
    virtual void recomputeStageSize(int32_t mode) = 0;
    virtual void markStageDirty() = 0;
    // The stage's background colour (ARGB); none without a display list.
    virtual std::optional<uint32_t> stageBackgroundColor() = 0;
    // Whether the player's full-screen source rectangle is set.
    virtual bool hasFullScreenSourceRect() = 0;
    virtual bool padDevice() = 0;
    // The main screen's size in points.
    virtual hostcg::Size screenSize() = 0;
};

class CTStandaloneView : public hostuikit::View, public CTStageViewDelegate {
public:
    // The stage view is placed in the view through a new stage view
    // controller; it does not scale its content itself.
    CTStandaloneView(hostuikit::Rect frame, CTStandaloneViewController* controller, StandaloneViewHost& host,
                     std::shared_ptr<CTStageView> stageView);
    ~CTStandaloneView() override;

    bool canBecomeFirstResponder() const { return true; }
    bool touchMayHover(const hostuikit::Touch&) override { return false; }
    void touchDidHover(const hostuikit::Touch&) override {}

    void updateLayout(bool first);
    // The first layout only while the stage is announced but not shown yet;
    // during a rotation the whole stage is repainted.
    void updateLayout();
    // The movie-player view is kept at the bottom of the bounds, over the
    // screen's width and height as the bounds' orientation has them; in
    // full screen (on a tablet, or while rotating) the stage view is told
    // its full-screen rectangle.
    void setBounds(hostuikit::Rect bounds) override;
    void syncBackgroundColor();
    void willReorient() { syncBackgroundColor(); }
    // The first subview of the stand-in's plain view kind, when there is
    // more than one subview; null otherwise.
    hostuikit::View* findNativeMoviePlayerTopLevelView() const;

    CTStandaloneViewController* controller() const { return controller_; }
    CTStageView* stageView() const { return stageView_.get(); }
    CTStageViewController& stageViewController() { return stageViewController_; }

    // The view's background: opaque grey until the stage's colour is known.
    static constexpr hostuikit::Color kInitialBackground{0.2, 0.2, 0.2, 1};

private:
    CTStandaloneViewController* controller_;
    StandaloneViewHost& host_;
    std::shared_ptr<CTStageView> stageView_;
    CTStageViewController stageViewController_;
};

} // namespace ctshell
