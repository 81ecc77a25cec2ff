#include "shell/view/CTStageView.h"

#include "host/uikit/TextInput.h"
#include "host/uikit/WebView.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "api/services/NimbraRuntime.h"
#include "gc/GCRoot.h"
#include "host/foundation/NotificationCenter.h"
#include "host/foundation/RunLoop.h"
#include "host/foundation/Timer.h"
#include "host/quartzcore/DisplayLink.h"
#include "host/quartzcore/Transaction.h"
#include "host/uikit/Application.h"
#include "host/uikit/Screen.h"
#include "player/core/PlayerEntry.h"
#include "player/core/View.h"
#include "player/core/headless/HeadlessView.h"
#include "player/display/DisplayList.h"
#include "player/foundation/CTGlobals.h"
#include "shell/player/CTGlobalsSetup.h"
#include "shell/player/CTPlayer.h"
#include "shell/player/CTWindow.h"
#include "shell/support/CTUtilities.h"
#include "shell/view/CTViewClient.h"

namespace ctshell {

namespace {

// Compares dotted version texts number by number ("3.10" after "3.9"); a
// missing part counts as 0.
int compareVersionNumbers(const std::string& a, const std::string& b) {
    const char* p = a.c_str();
    const char* q = b.c_str();
    while (*p || *q) {
        char* end = nullptr;
        const long x = *p ? std::strtol(p, &end, 10) : 0;
        p = *p ? end : p;
        const long y = *q ? std::strtol(q, &end, 10) : 0;
        q = *q ? end : q;
        if (x != y) return x < y ? -1 : 1;
        if (*p == '.') ++p;
        if (*q == '.') ++q;
        if ((*p && !std::isdigit(static_cast<unsigned char>(*p))) ||
            (*q && !std::isdigit(static_cast<unsigned char>(*q))))
            break;
    }
    return 0;
}

bool landscapeInterface() {
    return CTUtilities::orientationIsLandscape();
}

hostcg::Rect swappedRect(const hostcg::Rect& r) {
    return {{r.origin.y, r.origin.x}, {r.size.height, r.size.width}};
}

} // namespace

CTStageView::CTStageView(hostuikit::Rect frame, const void* controller,
                         hostuikit::PresentationSurface* surface)
    : View(frame), controller_(controller), surface_(surface) {
    setAutoScalesContent(true);
    setContentScaleFactor(CTUtilities::scale());
    layer_.setOpaque(true);
    layer_.setDelegate(this);
    displayLinkSupported_ = compareVersionNumbers(hostuikit::Device::current().systemVersion(), "3.1") >= 0;
    _startAnimation(false);
}

CTStageView::~CTStageView() {
    _stopAnimation();
    // Their actions reach this view.
    cancelTwoFingerTimer();
    if (hoverTimer_) hoverTimer_->invalidate();
    layer_.setDelegate(nullptr);
    if (player_ && !ownsPlayer_) releasePlayer();
    if (player_) {
        detachStageWindow();
        CTPlayer* player = player_;
        player_ = nullptr;
        CTPlayer::deletePlayer(player);
    }
}

player::CTGlobals* CTStageView::_initializeGlobals() {
    static player::CTGlobals* globals = [] {
        static player::CTGlobals instance;
        instance.ownsHeap = 1;
        prepareGlobals(&instance);
        return &instance;
    }();
    return globals;
}

// ---- Player

CTPlayer* CTStageView::_player() {
    if (player_) return player_;
    // A started runtime makes the one player of the process and hands it
    // over through its window; until then a tick draws nothing.
    if (player::NimbraRuntime::isStarted()) return nullptr;
    player_ = createPlayer(_initializeGlobals(), nullptr, 0);
    if (!player_) return nullptr;
    enterPlayer(*player_, [&] {
        player_->setRunLoop(&hostfoundation::RunLoop::main());
        player_->setParameterString("");
        player_->attachHostView(this);
        attachStageWindow();
    });
    return player_;
}

void CTStageView::adoptPlayer(CTPlayer* player, player::WindowCloseCallback closeCallback) {
    if (!player || player == player_ || player_) return;
    player_ = player;
    windowClosed_ = closeCallback;
    ownsPlayer_ = false;
    enterPlayer(*player_, [&] {
        player_->setRunLoop(&hostfoundation::RunLoop::main());
        player_->attachHostView(this);
        attachStageWindow();
    });
}

void CTStageView::releasePlayer() {
    if (!player_ || ownsPlayer_) return;
    detachStageWindow();
    if (player_->hostView() == this) player_->attachHostView(nullptr);
    player_ = nullptr;
    ownsPlayer_ = true;
}

void CTStageView::attachStageWindow() {
    player::DisplayList* list = player_->stageDisplayList();
    if (!list || stage_.view) return;
    renderHost_ = std::make_unique<player::HeadlessRenderHost>(player_);
    if (list->raster && !list->raster->player) list->setRenderHost(renderHost_.get());
    // Both slots are one root: a counted reference alone does not keep an
    // object through a full collection.
    stageRoot_ =
        std::make_unique<HXgc::GCRoot>(player_->legacy().collector(), &stage_, uint32_t(sizeof stage_));
    stage_.view = player::View::create(player_, list);
    HXgc::RCObject::incrementRef(stage_.view);
    stage_.view->setClient(std::make_unique<CTViewClient>(stage_.view, this, surface_));
    renderHost_->setView(stage_.view);
    // The window of this path starts from the default options.
    stage_.window = CTWindow::create(player_, stage_.view, windowClosed_);
    HXgc::RCObject::incrementRef(stage_.window);
}

void CTStageView::detachStageWindow() {
    if (!stage_.view && !stage_.window) return;
    auto release = [&] {
        if (player::View* view = stage_.view) {
            player::DisplayList* list = view->displayList();
            view->detach();
            if (list && list->raster && list->raster->player == renderHost_.get()) {
                list->freeContents();
                list->setRenderHost(nullptr);
            }
            stage_.view = nullptr;
            HXgc::RCObject::decrementRef(view);
        }
        if (CTWindow* window = stage_.window) {
            stage_.window = nullptr;
            HXgc::RCObject::decrementRef(window);
        }
    };
    if (!player_ || !enterPlayer(*player_, release)) release();
    if (renderHost_) renderHost_->setView(nullptr);
    stageRoot_.reset();
    renderHost_.reset();
    displayContext_ = nullptr;
}

bool CTStageView::loadMovieWithURLString(const char* url) {
    displayContext_ = nullptr;
    CTPlayer* player = _player();
    return player && player->loadMovieWithUrl(url ? url : "");
}

void CTStageView::unloadMovie() {
    if (player_ && !ownsPlayer_) {
        player_->unloadMovie();
        releasePlayer();
        return;
    }
    if (player_) {
        detachStageWindow();
        player_->unloadMovie();
        CTPlayer* player = player_;
        player_ = nullptr;
        CTPlayer::deletePlayer(player);
    }
}

void CTStageView::pause() {
    if (player_) player_->lifecycle().pause();
}

void CTStageView::resume() {
    if (player_) player_->lifecycle().resume();
}

void CTStageView::setDisplayContext(player::ViewDisplayContext* context) {
    displayContext_ = context;
    layer_.setNeedsDisplay();
}

void CTStageView::didLoad() {
    setFrame(frame());
    hostfoundation::NotificationCenter::defaultCenter().post(kDidLoadNotification, this);
}

// ---- Geometry

void CTStageView::setContentSize(hostcg::Size size) {
    contentSize_ = size;
    _sizeLayerToFit();
}

void CTStageView::setFrame(hostuikit::Rect frame) {
    View::setFrame(frame);
    _sizeLayerToFit();
}

hostcg::Point CTStageView::_scaleFactor() const {
    // Until the content's size is known there is nothing to scale.
    const hostcg::Size bounds = this->bounds().size;
    return {contentSize_.width > 0 ? bounds.width / contentSize_.width : 1.0,
            contentSize_.height > 0 ? bounds.height / contentSize_.height : 1.0};
}

hostquartzcore::Transform3D CTStageView::_scaleTransform() const {
    const hostcg::Point scale = _scaleFactor();
    return hostquartzcore::Transform3D::scale(scale.x, scale.y, 1.0);
}

void CTStageView::_sizeLayerToFit() {
    using hostquartzcore::Transaction;
    Transaction::begin();
    Transaction::setDisableActions(true);
    const hostcg::Size bounds = this->bounds().size;
    layer_.setBounds({{0, 0}, {contentSize_.width, contentSize_.height}});
    layer_.setPosition({bounds.width * 0.5, bounds.height * 0.5});
    if (autoScalesContent_) layer_.setTransform(_scaleTransform());
    setBounds({{0, 0}, bounds});
    Transaction::commit();
}

hostuikit::Rect CTStageView::fullScreenRect() const {
    // The application frame: the screen without a status bar that shows.
    hostuikit::Application& app = hostuikit::Application::shared();
    hostcg::Rect r = hostuikit::Screen::main().bounds();
    if (!app.isStatusBarHidden()) {
        const double bar = app.statusBarFrame().size.height;
        r.origin.y += bar;
        r.size.height -= bar;
    }
    r = transform().apply(r);
    if (!isFullScreen() || !hasSourceRect()) return r;
    const double sw = double(sourceRect_.xmax) - sourceRect_.xmin;
    const double sh = double(sourceRect_.ymax) - sourceRect_.ymin;
    hostcg::Rect s = hostuikit::Screen::main().bounds();
    const bool landscape = landscapeInterface();
    if (landscape) {
        r = swappedRect(r);
        s = swappedRect(s);
    }
    const double ratioX = s.size.width / sw;
    const double ratioY = s.size.height / sh;
    if (ratioX < ratioY) {
        const double height = std::rint(float(sh * ratioX));
        r.origin.y += (s.size.height - height) * 0.5;
        r.size.height = height;
    } else {
        const double width = std::rint(float(sw * ratioY));
        r.origin.x += (s.size.width - width) * 0.5;
        r.size.width = width;
    }
    return landscape ? swappedRect(r) : r;
}

void CTStageView::updateFullScreenRect() {
    if (rootView_) rootView_->setFrame(fullScreenRect());
}

hostcg::Point CTStageView::convertPointToPlayerPoint(hostcg::Point q) const {
    if (!player_ || !player_->isHostFullScreen() || _usingGPUFullScreenScaling() || !hasSourceRect())
        return q;
    const double scale = CTUtilities::scale();
    hostcg::Size s = hostuikit::Screen::main().bounds().size;
    s = {s.width * scale, s.height * scale};
    if (landscapeInterface()) s = {s.height, s.width};
    const double sw = double(sourceRect_.xmax) - sourceRect_.xmin;
    const double sh = double(sourceRect_.ymax) - sourceRect_.ymin;
    const double ratio = std::min(s.width / sw, s.height / sh);
    return {double(std::lrint(float(q.x / ratio))), double(std::lrint(float(q.y / ratio)))};
}

hostcg::Point CTStageView::_scaledPoint(hostcg::Point p) const {
    const double scale = CTUtilities::scale();
    const hostcg::Point q = convertPointToPlayerPoint({p.x * scale, p.y * scale});
    const hostcg::Point factor = _scaleFactor();
    return {q.x / factor.x, q.y / factor.y};
}

// ---- Drawing

void CTStageView::_startAnimation(bool slow) {
    if (displayLink_ || animationTimer_) return;
    if (displayLinkSupported_ && !slow) {
        displayLink_ = hostquartzcore::DisplayLink::create(
            [this](hostquartzcore::DisplayLink&) { _displayTimerDraw(); });
        displayLink_->setFrameInterval(animationFrameInterval_);
        displayLink_->addToRunLoop(hostfoundation::RunLoop::main());
        return;
    }
    animationTimer_ = hostfoundation::Timer::schedule(
        (slow ? kSlowAnimationInterval : kAnimationInterval) * animationFrameInterval_, true,
        [this](hostfoundation::Timer&) { _displayTimerDraw(); });
}

void CTStageView::_stopAnimation() {
    if (displayLink_) {
        displayLink_->invalidate();
        displayLink_.reset();
    }
    if (animationTimer_) {
        animationTimer_->invalidate();
        animationTimer_.reset();
    }
}

void CTStageView::_restartAnimation(bool slow) {
    _stopAnimation();
    _startAnimation(slow);
}

double CTStageView::animationTimerInterval() const {
    return animationTimer_ ? animationTimer_->timeInterval() : 0;
}

void CTStageView::_displayTimerDraw() {
    CTPlayer* player = _player();
    if (!player) return;
    player->playFromDisplayLink();
    // The tick's update, or one an event handled since the last paint
    // asked for (updateAfterEvent), is painted now.
    const int32_t updates = player->displayUpdates();
    const bool updated = updates != paintedUpdates_;
    paintedUpdates_ = updates;
    _drawStage(updated);
}

void CTStageView::_drawStage(bool updated) {
    CTPlayer* player = _player();
    if (!player) return;
    // The stage's Zeziz3A is serviced every tick: a requested 3D context
    // is made, uploads are polled; the stage-video planes are laid out.
    if (stage_.view)
        enterPlayer(*player, [&] {
            if (stage_.view) stage_.view->serviceZeziz3A();
            if (stage_.view) stage_.view->preparePlanes();
        });
    if (!stage_.view || !updated) return;
    enterPlayer(*player, [&] {
        if (!stage_.view) return;
        // The stage's render listeners hear of the invalidation before the
        // frame is painted.
        if (player->vmCore() && stage_.view->displayList())
            player->dispatchRenderEvent(stage_.view->displayList());
        if (stage_.view) stage_.view->updateDisplay(1);
    });
}

hostuikit::View* CTStageView::hitTest(hostcg::Point point) {
    // Each web view's delegate hears whether the touch is its own; a touch
    // inside one goes to the page, not to the stage.
    hostuikit::View* inWebView = nullptr;
    for (const std::shared_ptr<hostuikit::View>& child : subviews()) {
        auto* web = child->tag() == kWebViewTag ? dynamic_cast<hostuikit::WebView*>(child.get()) : nullptr;
        hostuikit::WebViewDelegate* delegate = web ? web->delegate() : nullptr;
        if (!delegate) continue;
        const bool inside = !web->isHidden() && web->frame().contains(point);
        delegate->pointInsideWebView(*web, inside);
        delegate->setTapPoint(*web, inside ? convertPointTo(point, nullptr) : hostcg::Point{0, 0});
        (void)delegate->isSoftKeyboardActiveForWebView(*web);
        if (inside && !inWebView) inWebView = web;
    }
    return inWebView ? inWebView : hostuikit::View::hitTest(point);
}

bool CTStageView::hasNativeViews() const {
    for (const std::shared_ptr<hostuikit::View>& child : subviews())
        if (!child->isHidden() && (dynamic_cast<const hostuikit::TextInput*>(child.get()) ||
                                   dynamic_cast<const hostuikit::WebView*>(child.get())))
            return true;
    return false;
}

bool CTStageView::drawNativeViews(hostcg::BitmapContext& frame) const {
    const double scale = CTUtilities::scale();
    bool drawn = false;
    for (const std::shared_ptr<hostuikit::View>& child : subviews()) {
        if (const auto* web = dynamic_cast<const hostuikit::WebView*>(child.get()); web && !web->isHidden()) {
            const hostcg::Rect at = web->frame();
            web->renderInContext(frame, hostcg::AffineTransform{scale, 0, 0, scale,
                                                                (at.origin.x - bounds().origin.x) * scale,
                                                                (at.origin.y - bounds().origin.y) * scale});
            drawn = true;
            continue;
        }
        const auto* control = dynamic_cast<const hostuikit::TextInput*>(child.get());
        if (!control || control->isHidden()) continue;
        const hostcg::Rect at = control->frame();
        control->renderInContext(frame, hostcg::AffineTransform{scale, 0, 0, scale,
                                                                (at.origin.x - bounds().origin.x) * scale,
                                                                (at.origin.y - bounds().origin.y) * scale});
        drawn = true;
    }
    return drawn;
}

} // namespace ctshell
