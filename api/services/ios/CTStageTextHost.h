// What the device stage text asks of the shell that shows the stage: the
// view a stage is shown in, whether its player is in a full-screen mode
// that takes no input, whether the interface is turning, the stage's
// panning above the soft keyboard and the screen's scale. The shell
// installs one with the stage text's control factory.
#pragma once

#include "host/coregraphics/Geometry.h"

namespace hostuikit {
class View;
}

namespace qvmplus {

class StageObject;

class CTStageTextHost {
public:
    virtual ~CTStageTextHost() = default;
    // The stage view of the stage's platform player; null when none.
    virtual hostuikit::View* stageViewFor(StageObject* stage) = 0;
    // Whether view is a stage view with a player.
    virtual bool hasPlayer(hostuikit::View* stageView) = 0;
    virtual bool isFullScreenNonInteractive(hostuikit::View* stageView) = 0;
    // While the stage view is in full-screen mode: true, and the area that
    // mode shows the stage's source rectangle in (the screen's pixels, in
    // the stage view's frame). False otherwise.
    virtual bool fullScreenArea(hostuikit::View* stageView, hostcg::Rect& pixels) {
        (void)stageView;
        (void)pixels;
        return false;
    }
    virtual bool isReorienting(hostuikit::View* stageView) = 0;
    // Moves the stage so that rect lies in visible (both in the stage
    // view's points); the view's bounds for both put it back.
    virtual void scrollRectIntoView(hostuikit::View* stageView, const hostcg::Rect& rect,
                                    const hostcg::Rect& visible) = 0;
    // The application's soft-keyboard behaviour is not "none".
    virtual bool softKeyboardPanning() = 0;
    virtual double screenScale() = 0;
};

} // namespace qvmplus
