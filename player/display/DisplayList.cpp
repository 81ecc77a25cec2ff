#include "player/display/DisplayList.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "gc/GC-inline.h"
#include "gc/GC.h"
#include "gc/GCWeakRef.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayHost.h"
#include "player/display/RenderStateRecord.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/geometry/GeometryMath.h"
#include "player/render/soft/raster/RasterContext.h"

namespace player {

namespace {
constexpr uint32_t kListAllocFlags =
    HXgc::GC::kZero | HXgc::GC::kContainsPointers | HXgc::GC::kFinalize | HXgc::GC::kExact;
constexpr int32_t kSmallestDimension = 16;

bool contentRectsOverlap(const SRECT& a, const SRECT& b) {
    return a.xmin < b.xmax && b.xmin < a.xmax && a.ymin < b.ymax && b.ymin < a.ymax;
}

// 32-bit differences and sums that wrap, as the stage arithmetic does on
// out-of-range rectangles, instead of overflowing.
int32_t stageDifference(int32_t a, int32_t b) {
    return int32_t(uint32_t(a) - uint32_t(b));
}
int32_t stageSum(int32_t a, int32_t b) {
    return int32_t(uint32_t(a) + uint32_t(b));
}
int32_t stageMidpoint(int32_t a, int32_t b) {
    return int32_t((int64_t(a) + b) >> 1);
}

int32_t countedDimension(int32_t v) {
    return v < kSmallestDimension + 1 ? kSmallestDimension : v;
}
} // namespace

SObject* ButtonTracker::node() const {
    return nodeRef ? static_cast<SObject*>(nodeRef->referent()) : nullptr;
}

DisplayList::DisplayList(HXgc::GC*, DisplayHost* host, CharacterRecord* character)
    : rootCharacter(character), player(host) {
    focusRect.setEmpty();
    stageRectOverride.setEmpty();
    rootState.matrix = MATRIX::identity(false);
    stageRecord = new RenderStateRecord(host, this, nullptr);
    stageRecord->addRef();
    raster = &stageRecord->raster;
}

DisplayList* DisplayList::create(HXgc::GC* gc, DisplayHost* host, CharacterRecord* rootCharacter) {
    void* memory = gc->allocate(sizeof(DisplayList), kListAllocFlags);
    if (!memory) return nullptr;
    auto* list = new (memory) DisplayList(gc, host, rootCharacter);
    list->createRoot();
    if (!list->root_) {
        list->~DisplayList();
        gc->free(memory);
        return nullptr;
    }
    return list;
}

DisplayList::~DisplayList() {
    releaseRetiredLayerTransforms();
    HXgc::GC* gc = HXgc::GC::collectorOf(this);
    // During a sweep the tree dies with the list and is left to it.
    const bool sweeping = gc->collecting != 0;
    if (!sweeping && root_) detachTree(root_);
    // The stage node can outlive the list (its script object or a child's
    // parent link holds it): it must not keep the record freed here. In a
    // sweep it may be dead as well and is not touched then; the sweep clears
    // weak references to dead objects before it finalizes any.
    SObject* stage = !sweeping ? root_ : rootRef_ ? rootRef_->get<SObject>() : nullptr;
    if (stage && stage->character == rootCharacter) stage->setCharacter(nullptr);
    if (rootCharacter) {
        rootCharacter->releaseContent();
        delete rootCharacter;
        rootCharacter = nullptr;
    }
    if (stageRecord) {
        stageRecord->displayList = nullptr;
        stageRecord->release();
        stageRecord = nullptr;
    }
    root_ = nullptr;
    rootRef_ = nullptr;
    keyFocus = nullptr;
    textFocus = nullptr;
    stageObject = nullptr;
    unloadWaiting_.clear();
}

bool DisplayList::gcTrace(HXgc::GC* gc, size_t) {
    gc->tracePointer(root_);
    gc->tracePointer(rootRef_);
    gc->tracePointer(keyFocus);
    gc->tracePointer(textFocus);
    gc->tracePointer(focusRectNode);
    gc->tracePointer(savedTabFocus);
    gc->tracePointer(hitCache.node);
    gc->tracePointer(stageObject);
    gc->tracePointer(focusTracker.nodeRef);
    gc->tracePointer(mouseTracker.nodeRef);
    gc->tracePointer(mouseTextField);
    for (SObject* node : unloadWaiting_) gc->tracePointer(node);
    for (HXgc::GCWeakRef* ref : cacheMatrixObjects.pending) gc->tracePointer(ref);
    for (HXgc::GCWeakRef* ref : cacheMatrixObjects.done) gc->tracePointer(ref);
    renderListeners_.trace(gc);
    for (const FrameBroadcastList& list : frameBroadcasts) list.trace(gc);
    // The children a replay set aside hang from nothing else.
    for (const auto& stack : placementStacks_)
        for (const RebuildEntry& entry : stack) gc->tracePointer(entry.savedChildren);
    return false;
}

void DisplayList::createRoot() {
    SObject* node = SObject::construct(HXgc::GC::collectorOf(this), player);
    if (!node) return;
    HXgc::GC::collectorOf(this)->barrierStore(this, &root_, node);
    HXgc::GC::collectorOf(this)->barrierStore(this, &rootRef_, HXgc::GC::weakRefFor(node));
    node->flags |= kNodeVisible;
    node->matrix = MATRIX::identity(player && player->usesFloatMatrices());
    node->xScale = 100.0;
    node->yScale = 100.0;
    node->setRenderState(stageRecord);
    node->setCharacter(rootCharacter);
}

RasterContext* DisplayList::stageRaster() const {
    return &stageRecord->raster;
}

void DisplayList::setDisplayContext(DisplayContext* context) {
    displayContext = context;
    stageRecord->setSurface(context ? context->pixelSurface() : nullptr);
}

void DisplayList::setBackgroundColor(int32_t color, int32_t priority) {
    if (backgroundPriority >= priority && priority != -1) return;
    if (color != backgroundColor) {
        invalidateStage();
        backgroundColor = color;
        backgroundColorCopy = color;
    }
    if (priority != -1) backgroundPriority = priority;
}

IGPUCompositing* DisplayList::gpuInterface() const {
    if ((player && player->renderingSuspended()) || !displayContext) return nullptr;
    return displayContext->gpuInterface();
}

int32_t DisplayList::sampleFactor(const DisplayList* list, const DisplayHost* host) {
    if (!list && host) list = host->mainDisplayList();
    if (!list || !list->raster) return 2;
    return list->raster->aaFactor;
}

int32_t SObject::sampleFactor() const {
    return DisplayList::sampleFactor(displayList(), host_);
}

void DisplayList::setStageObject(void* object) {
    HXgc::GC::collectorOf(this)->barrierStoreMixed(this, &stageObject, object);
}

RasterContext* DisplayList::swapRasterContext(RasterContext* next) {
    RasterContext* previous = raster;
    raster = next;
    return previous;
}

void DisplayList::setNeedsCalc() {
    needsCalc = 1;
    hitCache.valid = 0;
    if (++treeGeneration == 0) treeGeneration = 1;
}

void DisplayList::clearHitCache() {
    hitCache = HitCache{};
}

void DisplayList::setTrackerNode(ButtonTracker& tracker, SObject* node) {
    HXgc::GC* gc = HXgc::GC::collectorOf(this);
    gc->barrierStore(this, &tracker.nodeRef, node ? HXgc::GC::weakRefFor(node) : nullptr);
}

void DisplayList::invalidateFocusRect(SObject*) {
    if (focusRect.isEmpty()) return;
    SRECT device;
    rootState.matrix.transformRect(focusRect, device);
    stageRecord->addDirtyRect(device, true);
}

void DisplayList::forgetNode(SObject* node) {
    if (!node) return;
    if (focusTracker.node() == node) focusTracker.nodeRef = nullptr;
    if (mouseTracker.node() == node) mouseTracker.nodeRef = nullptr;
    if (hitCache.node == node) clearHitCache();
    // A node destroyed while it holds the keyboard focus or the focus
    // rectangle leaves neither behind (the rectangle is repainted away).
    if (keyFocus == node) keyFocus = nullptr;
    if (textFocus == node) textFocus = nullptr;
    if (focusRectNode == node) {
        invalidateFocusRect(node);
        focusRect.setEmpty();
        focusRectNode = nullptr;
    }
    if (savedTabFocus == node) savedTabFocus = nullptr;
}

void DisplayList::resetInteraction() {
    if (player) player->setLegacyFocus(this, nullptr);
    keyFocus = nullptr;
    textFocus = nullptr;
    mouseTextField = nullptr;
    for (ButtonTracker* tracker : {&focusTracker, &mouseTracker}) {
        tracker->nodeRef = nullptr;
        tracker->parentMarker = ButtonTracker::kNoParent;
    }
    if (!root_) return;
    detachTree(root_);
    root_->attachToList();
}

void DisplayList::detachTree(SObject* node) {
    node->bindDisplayList(nullptr);
}

void DisplayList::freeContentsOf(SObject* node) {
    node->freeContent();
    for (SObject* child = node->firstChild; child; child = child->nextSibling) freeContentsOf(child);
}

void DisplayList::freeContents() {
    if (root_) freeContentsOf(root_);
}

void DisplayList::invalidateStage() {
    stageRecord->clearDirty();
    stageRecord->addDirtyRect(stageRecord->surfaceRect, true);
}

void DisplayList::invalidateRect(const SRECT& rect) {
    stageRecord->addDirtyRect(rect, true);
}

void DisplayList::effectiveDeviceScale(double& x, double& y) const {
    const int32_t size = std::max(1, raster->aaFactor);
    x = rootState.matrix.getA() / size * 20;
    y = rootState.matrix.getD() / size * 20;
    if (stageRecord->dirtySuspended && (x < 0.9999 || x > 1.0001 || y < 0.9999 || y > 1.0001)) x = y = 1.0;
}

MATRIX DisplayList::viewMatrix(bool floatForm) const {
    MATRIX view = MATRIX::identity(floatForm);
    // Until the stage is fitted to its view the two are alike.
    if (!this->view || stageWidth == 0) return view;
    const double k = 20.0 / std::max(1, raster ? raster->aaFactor : 2);
    const MATRIX& m = rootState.matrix;
    // A 16.16 stage matrix cannot hold the twentieth of a sample factor
    // exactly: terms that far from 1 or 0 are taken as 1 and 0.
    auto snapped = [](double v) {
        constexpr double kSlack = 1e-4;
        return std::fabs(v - 1) < kSlack ? 1.0 : std::fabs(v) < kSlack ? 0.0 : v;
    };
    view.set(snapped(m.getA() * k), snapped(m.getB() * k), snapped(m.getC() * k), snapped(m.getD() * k),
             int32_t(std::lround(m.tx * k)), int32_t(std::lround(m.ty * k)));
    return view;
}

void DisplayList::addScreenRegion(const SRECT& rect) {
    if (!view) return;
    if (screenRegions.count == RegionList::kCapacity) screenRegions.mergeCheapestPair(true);
    if (screenRegions.count > RegionList::kCapacity - 1) return;
    SRECT r = rect;
    const SRECT visible = view->visibleRect();
    if (!visible.isEmpty()) SRECT::intersectionOf(r, r, visible);
    if (r.isEmpty()) return;
    screenRegions.append(r);
}

int32_t DisplayList::collectScreenRegions(SRECT* out) {
    calcDirty();
    const int32_t size = raster->aaFactor;
    for (int32_t i = 0; i < stageRecord->dirty.count; ++i) {
        SRECT r = stageRecord->dirty.rects[i];
        if (size != 1 && !r.isEmpty()) r.scaleDownBySamples(size);
        addScreenRegion(r);
    }
    coalesceRegions(screenRegions);
    for (int32_t i = 0; i < screenRegions.count; ++i) out[i] = screenRegions.rects[i];
    return screenRegions.count;
}

void DisplayList::collectContentRegions() {
    contentRegions.clear();
    if (!raster || !view || !displayContext || !displayContext->wantsContentRegions()) return;
    bool stop = view->stage3DHidesContent();
    if (root_) root_->addContentRegions(contentRegions, 0, stop);
    if (contentRegions.empty()) contentRegions.push_back(SRECT{});
    if (stop) {
        contentRegions.clear();
        return;
    }
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < contentRegions.size() && !merged; ++i)
            for (size_t j = i + 1; j < contentRegions.size() && !merged; ++j) {
                SRECT& a = contentRegions[i];
                SRECT& b = contentRegions[j];
                if (a.isEmpty() || b.isEmpty() || !contentRectsOverlap(a, b)) continue;
                SRECT::unionOf(a, a, b);
                b.setEmpty();
                merged = true;
            }
    }
    const int32_t size = raster->aaFactor;
    if (size != 1)
        for (SRECT& r : contentRegions)
            if (!r.isEmpty()) r.scaleDownBySamples(size);
}

bool DisplayList::stageMatrixUnchanged(double xScale, double yScale, int32_t tx, int32_t ty,
                                       bool floatForm) const {
    MATRIX stored = rootState.matrix;
    if (floatForm)
        stored.toFloatInPlace();
    else
        stored.toFixedInPlace();
    if (stored.tx != tx || stored.ty != ty) return false;
    if (floatForm)
        return stored._fp.a == float(xScale) && stored._fp.d == float(yScale) && stored._fp.b == 0 &&
               stored._fp.c == 0;
    return stored._fixed.a == truncToInt32(xScale) && stored._fixed.d == truncToInt32(yScale) &&
           stored._fixed.b == 0 && stored._fixed.c == 0;
}

void DisplayList::updateStageMatrix(const SRECT& stageRect, const SRECT& viewRectIn, int32_t shiftIn,
                                    uint16_t flags) {
    // A negative quality shift is no shift; 32 and above give no samples.
    const int32_t shift = std::max(shiftIn, 0);
    const int32_t size = shift >= 32 ? 0 : int32_t(1u << shift);
    const bool fullScreen = view && view->isFullScreen();
    const float s = (fullScreen && view->hasFullScreenSource()) ? 1.0f : pixelScale;
    const bool floatForm = player && player->usesFloatMatrices();

    SRECT viewRect = viewRectIn;
    if (viewRect.xmin == kRectEmpty || viewRect.xmin == viewRect.xmax || viewRect.ymin == viewRect.ymax) {
        viewRect.xmin = stageRect.xmin / 20;
        viewRect.xmax = stageRect.xmax / 20;
        viewRect.ymin = stageRect.ymin / 20;
        viewRect.ymax = stageRect.ymax / 20;
    }
    const int32_t viewPixelWidth = stageDifference(viewRect.xmax, viewRect.xmin);
    const int32_t viewPixelHeight = stageDifference(viewRect.ymax, viewRect.ymin);
    if (shift < 32) {
        viewRect.xmin = int32_t(uint32_t(viewRect.xmin) << shift);
        viewRect.xmax = int32_t(uint32_t(viewRect.xmax) << shift);
        viewRect.ymin = int32_t(uint32_t(viewRect.ymin) << shift);
        viewRect.ymax = int32_t(uint32_t(viewRect.ymax) << shift);
    }
    const int32_t vw = stageDifference(viewRect.xmax, viewRect.xmin);
    const int32_t vh = stageDifference(viewRect.ymax, viewRect.ymin);
    const int32_t sw = stageDifference(stageRect.xmax, stageRect.xmin);
    const int32_t sh = stageDifference(stageRect.ymax, stageRect.ymin);
    const int32_t mode = flags & 0xF;

    bool sameAspect = false;
    if (mode == kShowAll && vw >= 1 && vh >= 1 && sw >= 1 && sh >= 1) {
        int32_t o;
        if (vw > vh)
            o = int32_t(float(sh) * (float(vw) / float(sw))) - vh;
        else
            o = int32_t(float(sw) * (float(vh) / float(sh))) - vw;
        sameAspect = std::abs(o) < 2;
    }

    // Scales are kept as doubles holding either the float value or the
    // 16.16 integer.
    const int32_t cvw = countedDimension(vw), cvh = countedDimension(vh);
    const int32_t csw = countedDimension(sw), csh = countedDimension(sh);
    double xScale, yScale;
    if (floatForm) {
        xScale = float(cvw) / float(csw);
        yScale = float(cvh) / float(csh);
    } else {
        xScale = fixedDiv(cvw, csw);
        yScale = fixedDiv(cvh, csh);
    }
    switch (mode) {
    case kNoScale:
        if (floatForm) {
            xScale = yScale = float(s * float(size) * stageScale / 20.0f);
        } else {
            // Saturated at each step: a huge or NaN stage scale or pixel
            // scale gives a limit (or 0), never an out-of-range conversion.
            const int64_t scaled = int64_t(truncToInt32(double(stageScale) * 65536.0))
                                   << (shift < 32 ? shift : 0);
            const double product = double(s) * double(scaled);
            const double bounded = product != product ? 0.0 : std::clamp(product, -0x1p62, 0x1p62);
            xScale = yScale = double(saturateToInt32(int64_t(std::llrint(bounded)) / 20));
        }
        break;
    case kNoBorder:
        xScale = yScale = std::max(xScale, yScale);
        break;
    case kShowAll:
        if (!sameAspect) xScale = yScale = std::min(xScale, yScale);
        break;
    default:
        break;
    }

    int32_t viewX, viewY, stageX, stageY;
    if (flags & kViewOrigin) {
        viewX = -viewRect.xmin;
        viewY = -viewRect.ymin;
        stageX = stageRect.xmin;
        stageY = stageRect.ymin;
    } else {
        if (flags & kAlignLeft) {
            viewX = viewRect.xmin;
            stageX = stageRect.xmin;
        } else if (flags & kAlignRight) {
            viewX = viewRect.xmax;
            stageX = stageRect.xmax;
        } else {
            viewX = stageMidpoint(viewRect.xmin, viewRect.xmax);
            stageX = stageMidpoint(stageRect.xmin, stageRect.xmax);
        }
        if (flags & kAlignTop) {
            viewY = viewRect.ymin;
            stageY = stageRect.ymin;
        } else if (flags & kAlignBottom) {
            viewY = viewRect.ymax;
            stageY = stageRect.ymax;
        } else {
            viewY = stageMidpoint(viewRect.ymin, viewRect.ymax);
            stageY = stageMidpoint(stageRect.ymin, stageRect.ymax);
        }
    }
    auto scaled = [&](double scale, int32_t v) {
        return floatForm ? truncToInt32(float(scale) * float(v)) : fixedMul(truncToInt32(scale), v);
    };
    int32_t tx = stageDifference(viewX, scaled(xScale, stageX));
    int32_t ty = stageDifference(viewY, scaled(yScale, stageY));

    letterboxScale = 1.0f;
    letterboxOffset[0] = letterboxOffset[1] = 0;
    int32_t screenW = 0, screenH = 0;
    if (fullScreen && !(player && player->renderingSuspended()) && gpuInterface() && stageScale == 1.0f &&
        view->screenSize(screenW, screenH) && screenW > 0 && screenH > 0 && viewPixelWidth > 0 &&
        viewPixelHeight > 0) {
        const float b = float(screenW) / float(viewPixelWidth);
        const float c = float(screenH) / float(viewPixelHeight);
        const float k = std::min(b, c);
        xScale = floatForm ? double(float(xScale) * k) : double(truncToInt32(xScale * k));
        yScale = floatForm ? double(float(yScale) * k) : double(truncToInt32(yScale * k));
        letterboxScale = k;
        const int32_t sh32 = shift < 32 ? shift : 0;
        if (b < c) {
            letterboxOffset[1] = (screenH - truncToInt32(k * float(viewPixelHeight))) / 2;
            tx = truncToInt32(float(tx) * k);
            ty = stageSum(truncToInt32(k * float(ty)), letterboxOffset[1] << sh32);
        } else {
            letterboxOffset[0] = (screenW - truncToInt32(k * float(viewPixelWidth))) / 2;
            tx = stageSum(truncToInt32(k * float(tx)), letterboxOffset[0] << sh32);
            ty = truncToInt32(float(ty) * k);
        }
    }

    tx &= int32_t(0u - uint32_t(size));
    ty &= int32_t(0u - uint32_t(size));
    const int32_t newMode = (size == 1 ? 0 : (noAntiAlias ? 0 : 1)) | (highQuality ? 4 : 0);

    if (stageMatrixUnchanged(xScale, yScale, tx, ty, floatForm) && raster->aaFactor == size &&
        rasterMode == newMode)
        return;
    if (raster->aaFactor != size) {
        raster->aaFactor = size;
        if (view) view->onSampleFactorChanged();
    }
    rootState.matrix = floatForm ? MATRIX::floating(float(xScale), 0, 0, float(yScale), tx, ty)
                                 : MATRIX::fixed(truncToInt32(xScale), 0, 0, truncToInt32(yScale), tx, ty);
    rasterMode = newMode;
    rasterModeChanged = 1;
    // The paint context follows the mode: anti-aliased drawing lets bitmap
    // fills smooth, high quality lets minified bitmaps average their area.
    raster->bitmapFlags = uint8_t(newMode & 1);
    raster->highQuality = uint8_t((newMode & 4) != 0);
    if (player) onStageMatrixChanged();
}

void DisplayList::onStageMatrixChanged() {
    invalidateStage();
    if (root_) root_->invalidate(kNodeChanged);
    if (view) {
        view->markStageChanged();
        view->repositionStage3D();
    }
    if (!root_ || !player) return;
    for (SObject* child = root_->firstChild; child; child = child->nextSibling)
        if (void* object = child->getScriptObject()) player->notifyStageChanged(object);
}

// ---- "render" listeners

int32_t DisplayList::findRenderRegistration(const void* object, const SecurityContext* context) const {
    return renderListeners_.find(object, context);
}

void DisplayList::registerRenderListener(void* object, SecurityContext* context) {
    renderListeners_.add(object, context, player ? player->rootContentVersion() : 0);
    // The new weak reference is traced from this list.
    if (HXgc::GC* gc = HXgc::GC::collectorOf(this); gc->marking) gc->barrierHit(this);
}

void DisplayList::unregisterRenderListener(const void* object, const SecurityContext* context) {
    renderListeners_.remove(object, context, player ? player->rootContentVersion() : 0);
}

void DisplayList::copyRenderRegistrations(std::vector<RenderListenerRegistry::Entry>& out) {
    renderListeners_.copyLive(out);
}

} // namespace player
