#include "api/services/StageWebViewObject.h"

#include <cmath>

#include "api/display/BitmapDataObject.h"
#include "api/display/StageObject.h"
#include "api/geom/RectangleClass.h"
#include "api/system/shared/ApiRoutines.h"
#include "player/core/CorePlayer.h"
#include "player/core/EventBuilders.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/TypedEvents.h"
#include "player/core/View.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/foundation/IntervalMgr.h"
#include "player/foundation/IntervalTimer.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

constexpr int32_t kWebViewLoadError = 3228;
// The empty-rectangle marker of the display list.
constexpr double kWebViewEmptyMarker = 134217727.0;

player::PlayerQvmCore* webViewPlayerCore(QvmCore* core) {
    return dynamic_cast<player::PlayerQvmCore*>(core);
}

const char* webViewDirectionName(int32_t code) {
    switch (code) {
    case 2:
        return "top";
    case 3:
        return "bottom";
    default:
        return "none";
    }
}

} // namespace

// The zero-delay job that finishes a dispose on a later pass of the timers.
class WebViewDisposeJob final : public player::IntervalTimer {
public:
    WebViewDisposeJob(player::IntervalHost* host, StageWebViewObject* owner)
        : IntervalTimer(0, false, host, nullptr, nullptr), owner_(owner) {
        declareNoTargetCheck();
    }
    void fire() override {
        StageWebViewObject* owner = owner_;
        setDone();
        if (owner) owner->finishDispose();
    }
    void detachOwner() {
        owner_ = nullptr;
        setDone();
    }

private:
    StageWebViewObject* owner_;
};

namespace {
PlatformWebView::Factory gWebViewFactory = nullptr;
} // namespace

void PlatformWebView::setFactory(Factory factory) {
    gWebViewFactory = factory;
}

PlatformWebView* PlatformWebView::makeDevice(QvmCore* core, CoreWebViewClient* client) {
    return gWebViewFactory ? gWebViewFactory(core, client) : nullptr;
}

// ---- The client: the platform's reports as events on the owner

bool CoreWebViewClient::onLocationChanging(String* url) {
    if (owner_->disposed()) return false;
    return dispatchTypedEvent(
        owner_, LocationChangeEventArgs{.type = owner_->core()->internStaticLatin1("locationChanging"),
                                        .bubbles = false,
                                        .cancelable = true,
                                        .location = url});
}

void CoreWebViewClient::onLocationChange() {
    if (owner_->disposed() || !owner_->platformView()) return;
    String* location = owner_->platformView()->location();
    dispatchTypedEvent(owner_,
                       LocationChangeEventArgs{.type = owner_->core()->internStaticLatin1("locationChange"),
                                               .bubbles = false,
                                               .cancelable = false,
                                               .location = location});
}

void CoreWebViewClient::onError(String* text, int32_t errorID) {
    if (owner_->disposed()) return;
    dispatchErrorEvent(owner_, owner_->core()->internStaticLatin1("error"), false, false, text,
                       errorID ? errorID : kWebViewLoadError);
}

void CoreWebViewClient::onComplete() {
    if (owner_->disposed()) return;
    dispatchTypedEvent(owner_, EventArgs{.type = owner_->core()->internStaticLatin1("complete"),
                                         .bubbles = false,
                                         .cancelable = false});
}

void CoreWebViewClient::onFocusIn(int32_t direction) {
    if (owner_->disposed()) return;
    dispatchTypedEvent(owner_, FocusEventArgs{.type = owner_->core()->internStaticLatin1("focusIn"),
                                              .bubbles = false,
                                              .direction = owner_->core()->internStaticLatin1(
                                                  webViewDirectionName(direction))});
}

void CoreWebViewClient::onFocusOut(int32_t direction) {
    if (owner_->disposed()) return;
    dispatchTypedEvent(owner_, FocusEventArgs{.type = owner_->core()->internStaticLatin1("focusOut"),
                                              .bubbles = false,
                                              .direction = owner_->core()->internStaticLatin1(
                                                  webViewDirectionName(direction))});
}

player::View* CoreWebViewClient::stageView() {
    StageObject* stage = owner_->implStage();
    player::DisplayList* list = stage ? stage->displayList() : nullptr;
    return list ? dynamic_cast<player::View*>(list->view) : nullptr;
}

// ---- The hidden sprite

StageWebViewImplObject::~StageWebViewImplObject() {
    owner_.clear();
}

ScriptObject* StageWebViewImplObject::createFor(ClassClosure* cls) {
    auto* impl = makeDisplayObject<StageWebViewImplObject>(cls);
    impl->finishSpriteConstruction();
    return impl;
}

bool StageWebViewImplObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = SpriteObject::gcTrace(gc, cursor);
    if (cursor == 0) owner_.trace(gc);
    return more;
}

void StageWebViewImplObject::onNativeFocusOut() {
    StageWebViewObject* owner = owner_.get();
    if (PlatformWebView* platform = owner ? owner->platformView() : nullptr) platform->nativeFocusOut();
}

void StageWebViewImplObject::updateNativeView() {
    StageWebViewObject* owner = owner_.get();
    if (PlatformWebView* platform = owner ? owner->platformView() : nullptr) platform->updateViewPort();
}

// ---- The StageWebView

StageWebViewObject::StageWebViewObject(VTable* ivtable, ScriptObject* delegate)
    : EventDispatcherObject(ivtable, delegate), client_(this) {
    player::PlayerQvmCore* vm = webViewPlayerCore(core());
    player_ = vm ? vm->player() : nullptr;
    if (vm) vm->checkApiAvailable("html");
}

StageWebViewObject::~StageWebViewObject() {
    if (disposeJob_) {
        disposeJob_->detachOwner();
        disposeJob_ = nullptr;
    }
    if (platformView_) {
        const bool playerGoing = !player_ || player_->security().isClosingOrStopped();
        if (!playerGoing) detachFromStage();
        platformView_->close();
        platformView_ = nullptr;
    }
    if (StageWebViewImplObject* impl = impl_.get()) impl->setOwner(nullptr);
    impl_.clear();
}

ScriptObject* StageWebViewObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(StageWebViewObject)))
        StageWebViewObject(cls->ivtable(), cls->prototype());
}

bool StageWebViewObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = EventDispatcherObject::gcTrace(gc, cursor);
    if (cursor == 0) impl_.trace(gc);
    return more;
}

void StageWebViewObject::checkUsable() {
    if (!platformView_ || disposed_) toplevel()->raiseArgumentError(kInvalidParameterError);
}

StageObject* StageWebViewObject::implStage() {
    StageWebViewImplObject* impl = impl_.get();
    return impl ? dynamic_cast<StageObject*>(impl->get_stage()) : nullptr;
}

void StageWebViewObject::init(bool useNative) {
    player::PlayerQvmCore* vm = webViewPlayerCore(core());
    ClassClosure* implClass = vm ? vm->playerClass(toplevel(), "vantel.media:StageWebViewImpl") : nullptr;
    if (implClass) impl_ = dynamic_cast<StageWebViewImplObject*>(implClass->constructNoArgs());
    if (player_) platformView_ = player_->contexts3D().platform().createWebView(core(), &client_, useNative);
}

void StageWebViewObject::loadURL(String* url) {
    if (!url) toplevel()->raiseNullArgumentError("url");
    checkUsable();
    platformView_->loadURL(url);
}

void StageWebViewObject::loadString(String* text, String* mimeType) {
    if (!text) toplevel()->raiseNullArgumentError("text");
    if (!mimeType) toplevel()->raiseNullArgumentError("mimeType");
    checkUsable();
    platformView_->loadString(text, mimeType);
}

void StageWebViewObject::stop() {
    checkUsable();
    platformView_->stop();
}

void StageWebViewObject::reload() {
    checkUsable();
    platformView_->reload();
}

void StageWebViewObject::historyBack() {
    checkUsable();
    platformView_->historyBack();
}

void StageWebViewObject::historyForward() {
    checkUsable();
    platformView_->historyForward();
}

String* StageWebViewObject::get_location() {
    checkUsable();
    return platformView_->location();
}

String* StageWebViewObject::get_title() {
    checkUsable();
    return platformView_->title();
}

bool StageWebViewObject::get_isHistoryBackEnabled() {
    checkUsable();
    return platformView_->isHistoryBackEnabled();
}

bool StageWebViewObject::get_isHistoryForwardEnabled() {
    checkUsable();
    return platformView_->isHistoryForwardEnabled();
}

ScriptObject* StageWebViewObject::get_stage() {
    checkUsable();
    return implStage();
}

void StageWebViewObject::set_stage(StageObject* stage) {
    checkUsable();
    StageWebViewImplObject* impl = impl_.get();
    if (!impl) return;
    StageObject* current = implStage();
    if (stage == current) return;
    if (current) {
        detachFromStage();
        if (!stage) return;
    } else {
        if (!stage) return;
    }
    impl->setOwner(this);
    stage->addChild(impl);
    platformView_->addedToStage(player_);
}

void StageWebViewObject::detachFromStage() {
    StageWebViewImplObject* impl = impl_.get();
    StageObject* current = implStage();
    if (!impl || !current) return;
    if (platformView_) platformView_->removedFromStage(player_);
    current->removeChild(impl);
    impl->setOwner(nullptr);
}

ScriptObject* StageWebViewObject::get_viewPort() {
    checkUsable();
    const player::SRECT& r = platformView_->viewPort();
    if (r.xmin == 0 && r.xmax == 0 && r.ymin == 0 && r.ymax == 0) return nullptr;
    const double xywh[4] = {double(r.xmin), double(r.ymin), double(r.xmax) - r.xmin, double(r.ymax) - r.ymin};
    return player::newRectangleOf(toplevel(), xywh);
}

void StageWebViewObject::set_viewPort(RectangleObject* rect) {
    checkUsable();
    player::SRECT next{0, 0, 0, 0};
    if (rect) {
        const double x = rect->x(), y = rect->y(), w = rect->width(), h = rect->height();
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h))
            toplevel()->raiseArgumentError(kInvalidParameterError);
        if (x < -8192 || x > 8191 || y < -8192 || y > 8191 || w >= 8192 || h >= 8192)
            toplevel()->raiseArgumentError(kIndexOutOfBoundsError);
        // Each value to the nearest integer, ties to even, before the sums.
        const double xmin = std::nearbyint(x), ymin = std::nearbyint(y);
        const double xmax = xmin + std::nearbyint(w), ymax = ymin + std::nearbyint(h);
        if (xmin == kWebViewEmptyMarker || xmin > xmax || ymin > ymax)
            toplevel()->raiseArgumentError(kInvalidParameterError);
        next = player::SRECT{int32_t(xmin), int32_t(xmax), int32_t(ymin), int32_t(ymax)};
    }
    if (next == platformView_->viewPort()) return;
    platformView_->setViewPort(next);
}

void StageWebViewObject::assignFocus(String* direction) {
    checkUsable();
    if (!direction) toplevel()->raiseNullArgumentError("direction");
    const player::SRECT& r = platformView_->viewPort();
    if (!implStage() || r.xmin == r.xmax || r.ymin == r.ymax) return;
    String* name = core()->internStringObject(direction);
    int32_t code = 0;
    if (name == core()->internStaticLatin1("bottom"))
        code = 3;
    else if (name == core()->internStaticLatin1("top"))
        code = 2;
    else if (name == core()->internStaticLatin1("none"))
        code = 1;
    else
        toplevel()->raiseArgumentError(kInvalidParameterError);
    platformView_->assignFocus(code);
}

void StageWebViewObject::drawViewPortToBitmapData(BitmapDataObject* bitmap) {
    if (!bitmap) toplevel()->raiseNullArgumentError("bitmap");
    checkUsable();
    const player::SRECT& r = platformView_->viewPort();
    if (int64_t(bitmap->get_width()) != int64_t(r.xmax) - r.xmin ||
        int64_t(bitmap->get_height()) != int64_t(r.ymax) - r.ymin)
        toplevel()->raiseArgumentError(kInvalidParameterError);
    (void)platformView_->drawViewPortToBitmapData(bitmap);
}

void StageWebViewObject::dispose() {
    checkUsable();
    disposed_ = 1;
    if (disposeJob_ || !player_) return;
    auto* job = new WebViewDisposeJob(player_->intervalHost(), this);
    double id = 0;
    if (!player_->intervals().add(job, id)) {
        delete job;
        finishDispose();
        return;
    }
    disposeJob_ = job;
}

void StageWebViewObject::finishDispose() {
    if (!platformView_) return;
    detachFromStage();
    impl_.clear();
    platformView_->close();
    platformView_ = nullptr;
    if (disposeJob_) {
        disposeJob_->detachOwner();
        disposeJob_ = nullptr;
    }
}

} // namespace qvmplus
