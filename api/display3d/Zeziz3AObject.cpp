#include "api/display3d/Zeziz3AObject.h"

#include <algorithm>
#include <cmath>

#include "api/display3d/Context3DObject.h"
#include "api/display3d/Span3D.h"
#include "api/system/shared/ApiRoutines.h"
#include "player/3d/Context3DCore.h"
#include "player/core/EventBuilders.h"
#include "player/core/PlayerContexts3D.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/View.h"
#include "player/display/DisplayList.h"
#include "player/render/soft/raster/RasterContext.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

constexpr player::EnumName kRenderModes[] = {
    {"auto", 0},      {"software", 1},  {"opengl", 2}, {"directx9", 3},
    {"directx10", 6}, {"opengles2", 4}, {"empty", 23}, {nullptr, 0},
};
constexpr player::EnumName kProfiles[] = {
    {"baseline", 0}, {"baselineConstrained", 1}, {"baselineExtended", 2}, {nullptr, 0}};

constexpr int32_t kCouldNotCreateRenderer = 3685;
constexpr int32_t kNeedsListener = 3688;
constexpr int32_t kContextNotAvailable = 3702;

using player::SRECT;

} // namespace

ScriptObject* Zeziz3AObject::createFor(ClassClosure* cls) {
    VTable* ivt = cls->ivtable();
    return new (allocate(ivt, sizeof(Zeziz3AObject))) Zeziz3AObject(ivt, cls->prototype());
}

Zeziz3AObject::~Zeziz3AObject() {
    // Collected: the view forgets it; the context object goes by itself.
    if (view_) view_->forgetZeziz3A(this);
    view_ = nullptr;
    if (owner_) {
        player::PlayerContexts3D& contexts = player::contexts3DOf(*owner_);
        if (contexts.stageZeziz3A() == this) contexts.setStageZeziz3A(nullptr);
    }
    context_.clear();
    stage_.clear();
    softwareSurface_.reset();
}

bool Zeziz3AObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = EventDispatcherObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        context_.trace(gc);
        stage_.trace(gc);
    }
    return more;
}

String* Zeziz3AObject::createEventType() {
    return core()->internFromLatin1("context3DCreate", 15);
}

void Zeziz3AObject::attachToStage(ScriptObject* stage, player::View* view, int32_t index) {
    stage_ = stage;
    index_ = index;
    view_ = view;
    if (view_) view_->setZeziz3A(index, this);
    // The view that comes later takes it from the player.
    owner_ = static_cast<player::PlayerQvmCore*>(core())->player();
    if (owner_ && index == 0) {
        player::PlayerContexts3D& contexts = player::contexts3DOf(*owner_);
        if (!contexts.stageZeziz3A()) contexts.setStageZeziz3A(this);
    }
}

ScriptObject* Zeziz3AObject::get_context3D() {
    return context_.get();
}

void Zeziz3AObject::requestContext3D(String* context3DRenderMode, String* profile) {
    Toplevel* t = toplevel();
    if (!hasEventListener(createEventType())) t->raiseArgumentError(kNeedsListener);
    const int32_t mode = player::lookupEnumValue(t, kRenderModes, "renderMode", context3DRenderMode);
    int32_t p = profile ? player::lookupEnumValue(t, kProfiles, "profile", profile) : 0;
    auto* playerCore = static_cast<player::PlayerQvmCore*>(core());
    player::CorePlayer* owner = playerCore->player();
    if (p == 2 && (!owner || player::contexts3DOf(*owner).apiVersionNumber() < 30))
        t->raiseArgumentErrorNamed(kParameterNotAcceptedValueError, "profile");
    if (!requestPending_) {
        renderMode_ = uint32_t(mode);
        profile_ = uint32_t(p);
        requestPending_ = true;
        if (auto* c = static_cast<Context3DObject*>(context_.get())) {
            c->disposeContext(true);
            context_ = nullptr;
        }
    } else if (renderMode_ != uint32_t(mode) || profile_ != uint32_t(p)) {
        t->raiseArgumentError(kCouldNotCreateRenderer);
    }
    retryCount_ = 0;
    Span3D(Span3D::telemetryOf(this), Span3DId::RequestContext3D).u(uint32_t(mode)).u(uint32_t(p)).done();
}

void Zeziz3AObject::serviceFrame(player::View& view) {
    if (!requestPending_) {
        if (auto* context = static_cast<Context3DObject*>(context_.get())) context->pollPendingUploads();
        return;
    }
    uint32_t mode = renderMode_;
    // Only a GL view makes a hardware context.
    if (!view.accelerationAllowed() || (view.renderMode() != 2 && view.renderMode() != 3)) mode = 1;
    auto* playerCore = static_cast<player::PlayerQvmCore*>(core());
    player::CorePlayer* owner = playerCore->player();
    int32_t retry = 0;
    player::Context3DCore* core3D = owner ? player::contexts3DOf(*owner).platform().createContext3D(
                                                &view, int32_t(mode), int32_t(profile_), &retry, index_)
                                          : nullptr;
    if (retry) {
        retryCount_++;
        return;
    }
    retryCount_ = 0;
    if (core3D && core3D->initialize()) {
        auto* cls =
            static_cast<Context3DClass*>(playerCore->playerClass(toplevel(), "vantel.display3D:Context3D"));
        Context3DObject* context = cls->make();
        context->attachCore(this, core3D);
        context_ = context;
        requestPending_ = false;
        dispatchSimpleEvent(this, createEventType(), false, false);
        recomputeBounds();
        invalidateArea(pixelBounds());
        updateViewLayer();
        return;
    }
    delete core3D;
    requestPending_ = false;
    dispatchErrorEventById(this, core()->internFromLatin1("error", 5), false, false, kContextNotAvailable);
}

void Zeziz3AObject::displayContextLost() {
    if (auto* c = static_cast<Context3DObject*>(context_.get())) c->disposeContext(true);
}

void Zeziz3AObject::viewGone(player::View&) {
    displayContextLost();
    softwareSurface_.reset();
    view_ = nullptr;
}

void Zeziz3AObject::onContextDisposed(bool recreate) {
    context_ = nullptr;
    softwareSurface_.reset();
    recomputeBounds();
    if (recreate && hasEventListener(createEventType())) requestPending_ = true;
}

void Zeziz3AObject::onPresent(player::Context3DCore* core3D, bool presentedAfterClear) {
    auto* c = static_cast<Context3DObject*>(context_.get());
    if (!core3D || !c || core3D->backBufferWidth() == 0 || core3D->backBufferHeight() == 0) return;
    if (core3D->isContextLost()) {
        c->disposeContext(true);
        return;
    }
    if (!visible_) return;
    const bool before = presentedByGpu_;
    presentedByGpu_ = core3D->presentToDisplay();
    if (presentedByGpu_) {
        softwareSurface_.reset();
        // A frame that follows the last one on the GPU path changes
        // nothing under the list; the first, or a frame after a clear, has
        // the list leave its hole there again.
        if (before && !presentedAfterClear) return;
    } else {
        // The list draws the frame under itself from a copy.
        const int32_t w = int32_t(core3D->backBufferWidth()), h = int32_t(core3D->backBufferHeight());
        if (softwareSurface_ && (softwareSurface_->width() != w || softwareSurface_->height() != h))
            softwareSurface_.reset();
        if (!softwareSurface_ && view_) softwareSurface_.reset(view_->createSurface(w, h, 1, 0x100));
        if (softwareSurface_ && !core3D->copyBackBuffer(softwareSurface_.get())) softwareSurface_.reset();
        if (softwareSurface_) ++softwareCopies_;
        // The window shows what the GPU path left: the first copied frame
        // is drawn whole.
        if (before && view_ && view_->displayList()) view_->displayList()->invalidateStage();
    }
    invalidateArea(pixelBounds());
}

void Zeziz3AObject::updateBounds() {
    recomputeBounds();
    invalidateArea(pixelBounds());
    updateViewLayer();
}

bool Zeziz3AObject::hasPresentedFrame() const {
    auto* c = static_cast<Context3DObject*>(context_.get());
    return c && !c->disposed() && c->backBufferConfigured() && c->context3DCore() &&
           c->context3DCore()->presentedAfterClear() && presentedByGpu_;
}

bool Zeziz3AObject::shownUnderList(SRECT& pixels) const {
    if (!visible_ || (!hasPresentedFrame() && !softwareSurface_)) return false;
    pixels = pixelBounds();
    return !pixels.isEmpty();
}

SRECT Zeziz3AObject::pixelBounds() const {
    const auto edge = [](double v) { return int32_t(std::lround(std::clamp(v, -8192.0, 16384.0))); };
    SRECT r{edge(bounds[0]), edge(bounds[2]), edge(bounds[1]), edge(bounds[3])};
    if (r.xmin >= r.xmax || r.ymin >= r.ymax) r.setEmpty();
    return r;
}

void Zeziz3AObject::invalidateArea(const SRECT& pixels) {
    if (pixels.isEmpty() || !view_ || !view_->displayList()) return;
    player::DisplayList* list = view_->displayList();
    SRECT samples = pixels;
    samples.scaleBy(list->stageRaster() ? list->stageRaster()->aaFactor : 1);
    list->invalidateRect(samples);
}

void Zeziz3AObject::updateViewLayer() {
    auto* c = static_cast<Context3DObject*>(context_.get());
    player::Context3DCore* core3D = c && !c->disposed() ? c->context3DCore() : nullptr;
    if (!core3D) return;
    const SRECT r = pixelBounds();
    if (r.isEmpty())
        core3D->placeOnDisplay(0, 0, 0, 0);
    else
        core3D->placeOnDisplay(r.xmin, r.ymin, r.xmax, r.ymax);
}

void Zeziz3AObject::recomputeBounds() {
    auto* c = static_cast<Context3DObject*>(context_.get());
    double right = x_, bottom = y_;
    if (visible_ && c && !c->disposed() && c->backBufferConfigured() && c->context3DCore()) {
        right = x_ + c->context3DCore()->backBufferWidth();
        bottom = y_ + c->context3DCore()->backBufferHeight();
    }
    const double next[4] = {x_, y_, right, bottom};
    if (std::equal(next, next + 4, bounds)) {
        updateViewLayer();
        return;
    }
    // The list draws again where the layer was and where it is now.
    invalidateArea(pixelBounds());
    std::copy(next, next + 4, bounds);
    invalidateArea(pixelBounds());
    updateViewLayer();
}

void Zeziz3AObject::set_x(double value) {
    if (value == x_) return;
    if (std::isnan(value) || value < -8192 || value > 8191)
        toplevel()->raiseArgumentError(kIndexOutOfBoundsError);
    x_ = value;
    recomputeBounds();
}

void Zeziz3AObject::set_y(double value) {
    if (value == y_) return;
    if (std::isnan(value) || value < -8192 || value > 8191)
        toplevel()->raiseArgumentError(kIndexOutOfBoundsError);
    y_ = value;
    recomputeBounds();
}

void Zeziz3AObject::set_visible(bool value) {
    if (value == visible_) return;
    visible_ = value;
    recomputeBounds();
}

} // namespace qvmplus
