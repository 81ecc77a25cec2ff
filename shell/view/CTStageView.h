// The view the content's stage is shown on. It owns the platform player
// (made on first use unless the runtime's window hands its own over), sizes
// and scales its layer to the content, draws from a display link (or a
// timer where none exists), converts view points into the player's pixels
// and letterboxes full-screen content with a source rectangle.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "host/quartzcore/Layer.h"
#include "host/uikit/View.h"
#include "player/core/Window.h"
#include "player/geometry/SRECT.h"
#include "shell/support/CTResponder.h"
#include "shell/support/HostView.h"
#include "shell/view/CTInputGlue.h"
#include "shell/view/CTTouchTracking.h"

namespace hostcg {
class BitmapContext;
}
namespace hostfoundation {
class Timer;
}
namespace hostquartzcore {
class DisplayLink;
}
namespace HXgc {
class GCRoot;
}
namespace hostuikit {
class PresentationSurface;
}
namespace player {
class CTGlobals;
class HeadlessRenderHost;
class View;
class ViewDisplayContext;
} // namespace player

namespace ctshell {

class CTPlayer;
class CTWindow;

// Who may hold the mouse touch back as a hover before its press.
class CTStageViewDelegate {
public:
    virtual ~CTStageViewDelegate() = default;
    virtual bool touchMayHover(const hostuikit::Touch& touch) = 0;
    virtual void touchDidHover(const hostuikit::Touch& touch) = 0;
};

class CTStageView : public hostuikit::View,
                    public HostView,
                    public CTResponder,
                    public hostquartzcore::LayerDelegate {
public:
    static constexpr const char* kDidLoadNotification = "CTStageViewDidLoadNotification";
    // The fallback timer's periods.
    static constexpr double kAnimationInterval = 1.0 / 60;
    static constexpr double kSlowAnimationInterval = 1.0 / 4;
    // An empty full-screen source rectangle has this xmin.
    static constexpr int32_t kNoSourceRect = player::kRectEmpty;

    // controller: the view's controller (not owned; may be null). surface:
    // where the stage's frames are shown (null: the application's).
    CTStageView(hostuikit::Rect frame, const void* controller,
                hostuikit::PresentationSurface* surface = nullptr);
    ~CTStageView() override;

    // The process's platform globals, prepared on the first call.
    static player::CTGlobals* _initializeGlobals();

    const void* controller() const { return controller_; }
    // The next responder of the view (its controller); full-screen and
    // orientation questions go there.
    void setNextResponder(CTResponder* responder) { nextResponder_ = responder; }
    CTResponder* nextResponder() const override { return nextResponder_; }

    // ---- Player
    // The player, without making one.
    CTPlayer* player() const { return player_; }
    // The runtime's player, handed over by its first window: its stage is
    // shown through this view's core view and stage window as the view's
    // own player's would be. The runtime keeps it: the view lets go of it
    // (releasePlayer) before the runtime goes, and never deletes it.
    void adoptPlayer(CTPlayer* player, player::WindowCloseCallback closeCallback = nullptr);
    void releasePlayer();
    // The player, made and attached first when there is none and no
    // runtime has started; while a started runtime has not handed its
    // player over, null.
    CTPlayer* _player();
    // Loads the root content from the URL; false when no player can be had.
    bool loadMovieWithURLString(const char* url);
    void unloadMovie();
    void pause();
    void resume();
    void setDisplayContext(player::ViewDisplayContext* context);
    player::ViewDisplayContext* displayContext() const { return displayContext_; }

    // ---- Geometry
    // Stage-video planes each display context made for the view offers.
    void setOfferedPlanes(int32_t count) { offeredPlanes_ = count; }
    int32_t offeredPlanes() const { return offeredPlanes_; }
    hostuikit::View* uiView() override { return this; }
    void setLayerOpaque(bool opaque) override { layer_.setOpaque(opaque); }
    bool isLayerOpaque() const override { return layer_.isOpaque(); }
    void setVideoView(hostuikit::View* view) override { videoView_ = view; }
    hostuikit::View* videoView() const override { return videoView_; }
    hostcg::Size contentSize() const override { return contentSize_; }
    void setContentSize(hostcg::Size size) override;
    // The view's setter, then the layer sized again (setBounds only sets).
    void setFrame(hostuikit::Rect frame);
    void setAutoScalesContent(bool on) { autoScalesContent_ = on; }
    // Bounds over content size on each axis; 1 on an axis whose content
    // size is not set yet.
    hostcg::Point _scaleFactor() const;
    hostquartzcore::Transform3D _scaleTransform() const;
    void _sizeLayerToFit();
    // The root view's frame for the content: the application frame,
    // letterboxed to the full-screen source rectangle when the view is full
    // screen and has one.
    hostuikit::Rect fullScreenRect() const;
    // Gives the root view (see setRootView) that frame.
    void updateFullScreenRect();
    // Screen pixels to the player's pixels (unchanged unless full screen on
    // a source rectangle that the renderer does not scale itself).
    hostcg::Point convertPointToPlayerPoint(hostcg::Point pixels) const;
    // A view point in the player's pixels.
    hostcg::Point _scaledPoint(hostcg::Point point) const;
    // Whether the renderer scales the source rectangle to the screen itself.
    bool _usingGPUFullScreenScaling() const { return gpuFullScreenScale_ != 1.0; }
    void updateOrientation(int orientation) { currentOrientation_ = orientation; }

    // What the player core and its renderer tell the view: the full-screen
    // source rectangle (pixels; xmin kNoSourceRect when none) and the
    // display list's full-screen scale factor.
    void setFullScreenSourceRect(const player::SRECT& rect) { sourceRect_ = rect; }
    const player::SRECT& fullScreenSourceRect() const { return sourceRect_; }
    void setFullScreenScaleFactor(double scale) { gpuFullScreenScale_ = scale; }
    // The root view that updateFullScreenRect places (not owned).
    void setRootView(hostuikit::View* view) { rootView_ = view; }

    // ---- Drawing
    void _startAnimation(bool slow);
    void _stopAnimation();
    void _restartAnimation(bool slow);
    // A tick of the player, then, when it or an event since the last
    // paint asked for a display update, the stage painted through the view's own core view (the player this
    // view made; a handed-over player draws through its window's view).
    void _displayTimerDraw();
    // The stage's services of a refresh, and its paint when updated (the
    // display changed since the last one): the first picture of content
    // that has just started, before its first tick, is painted this way.
    void _drawStage(bool updated);
    // The core view and the window of the stage of a player this view made
    // (null otherwise).
    player::View* stageCoreView() const { return stage_.view; }
    CTWindow* stageWindow() const { return stage_.window; }
    bool usesDisplayLink() const { return displayLink_ != nullptr; }
    // The fallback timer's period, 0 while no timer runs.
    double animationTimerInterval() const;
    const hostquartzcore::Layer& layer() const { return layer_; }
    hostquartzcore::Layer& layer() { return layer_; }
    void displayLayer(hostquartzcore::Layer&) override {}
    // The native text controls shown over the stage (its visible subviews
    // of the text-control kinds), drawn into a frame of the stage's pixels;
    // false when there are none.
    bool hasNativeViews() const;
    // The tag of the web views shown over the stage.
    static constexpr int kWebViewTag = 467798;
    hostuikit::View* hitTest(hostcg::Point point) override;
    bool drawNativeViews(hostcg::BitmapContext& frame) const;

    // ---- The host view of the player
    hostcg::Size boundsSize() const override { return bounds().size; }
    bool isFullScreen() const override { return CTResponder::isFullScreen(); }
    void didLoad() override;

    // ---- Touches (CTStageViewTouches.cpp)
    // Every touch gives its records (the player's input entry makes the
    // first one down the mouse); a delegate may hold the first touch on an
    // empty view back as a hover; two fingers give zoom, rotate and pan, a
    // two-finger tap, and one finger alone a swipe.
    static constexpr double kHoverInterval = 0.75;
    static constexpr double kTwoFingerTapInterval = 0.5;
    static constexpr double kSwipeDistance = 64;
    static constexpr double kSwipeDrift = 32;
    static constexpr double kTransformStartDistance = 20;

    void touchesBegan(const hostuikit::Event& event) override;
    void touchesMoved(const hostuikit::Event& event) override;
    void touchesEnded(const hostuikit::Event& event) override;
    void touchesCancelled(const hostuikit::Event& event) override { touchesEnded(event); }
    // Where the touches go: the glue to the player unless a test's.
    void setInput(CTStageInput* input) { input_ = input; }
    CTStageInput& input();
    void setDelegate(CTStageViewDelegate* delegate) { delegate_ = delegate; }
    // The touch in the player's pixels ((0, 0) when it is not tracked).
    hostcg::Point _moviePointForTouch(const hostuikit::Touch& touch) const;
    std::shared_ptr<CTTouchInfo> _infoForTouch(const hostuikit::Touch* touch) const;
    const std::vector<std::shared_ptr<CTTouchInfo>>& trackedTouches() const { return touchInfo_; }
    int activeTouchCount() const { return activeTouchCount_; }
    // Degrees of the line between two view points, measured upward.
    float _angleOfLineFormedByPoint(hostcg::Point p1, hostcg::Point p2) const;

private:
    void _endInfoForTouch(const hostuikit::Touch* touch);
    void _hoverTimerDidFire();
    void cancelHoverTimer();
    // Drops every tracked touch (the player hears they are lost).
    void clearTouches();
    // Gestures
    void _updateMultiTouchTransformGesture();
    void _endMultiTouchTransformGesture();
    void _checkForSwipeGesture();
    void _twoFingerTouchTimerDidFire();
    void startTwoFingerTimer();
    void cancelTwoFingerTimer();
    // p truncated, in the player's pixels, truncated again.
    void setGesturePoint(player::GestureRecord& record, hostcg::Point p) const;

    bool hasSourceRect() const {
        return sourceRect_.xmin != kNoSourceRect && sourceRect_.xmax > sourceRect_.xmin;
    }

    const void* controller_;
    CTResponder* nextResponder_ = nullptr;
    CTPlayer* player_ = nullptr;
    // False for a player handed over.
    bool ownsPlayer_ = true;
    hostcg::Size contentSize_;
    player::ViewDisplayContext* displayContext_ = nullptr;
    bool autoScalesContent_ = true;
    bool displayLinkSupported_ = false;
    int animationFrameInterval_ = 1;
    std::shared_ptr<hostquartzcore::DisplayLink> displayLink_;
    std::shared_ptr<hostfoundation::Timer> animationTimer_;
    int currentOrientation_ = 0;
    hostquartzcore::Layer layer_;
    // The stage video's platform view under this one (not owned).
    hostuikit::View* videoView_ = nullptr;
    int32_t offeredPlanes_ = 0;
    // The player's display updates when the stage was last painted.
    int32_t paintedUpdates_ = 0;
    player::SRECT sourceRect_;
    player::WindowCloseCallback windowClosed_ = nullptr;
    double gpuFullScreenScale_ = 1.0;
    hostuikit::View* rootView_ = nullptr;
    // The stage of the player made here: its render host, core view (with
    // this view's client) and window, each held in a root while it lives.
    void attachStageWindow();
    void detachStageWindow();
    hostuikit::PresentationSurface* surface_;
    std::unique_ptr<player::HeadlessRenderHost> renderHost_;
    struct StageObjects {
        player::View* view = nullptr;
        CTWindow* window = nullptr;
    } stage_;
    std::unique_ptr<HXgc::GCRoot> stageRoot_;

    // Touches
    CTInputGlue glue_;
    CTStageInput* input_ = nullptr;
    CTStageViewDelegate* delegate_ = nullptr;
    std::vector<std::shared_ptr<CTTouchInfo>> touchInfo_;
    std::shared_ptr<CTTouchInfo> mouseTouchInfo_;
    std::shared_ptr<hostfoundation::Timer> hoverTimer_;
    int activeTouchCount_ = 0;
    std::recursive_mutex touchesSyncLock_;
    int touchesEndedRecursionDepth_ = -1;
    bool didRecurseTouchesEnded_ = false;
    // Gestures
    CTGestureState gestureState_;
    int currentTransformGesture_ = 0;
    bool couldBeTwoFingerTapBegin_ = false;
    bool couldBeTwoFingerTapEnd_ = false;
    bool couldBeSwipe_ = false;
    hostcg::Point twoFingerTap_;
    std::shared_ptr<hostfoundation::Timer> twoFingerTouchTimer_;
};

} // namespace ctshell
