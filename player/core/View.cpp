// The view: its construction and teardown, the draw call-back with the
// creation, attachment and destruction of display contexts, the frames the
// player shows, and the forwarders with a rule of their own.
#include "player/core/View.h"

#include <algorithm>
#include <new>

#include "gc/GC.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/SettingsManager.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayList.h"
#include "player/display/RenderStateRecord.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/display/VideoSlot.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/CriticalSection.h"
#include "player/media/VideoCodecHost.h"
#include "player/media/VideoFrameStore.h"

namespace player {

namespace {

constexpr const char* kRenderModeNames[] = {"auto", "cpu", "gpu", "direct", "windowless", "transparent"};

ViewSize sizeOfBounds(const SRECT& bounds) {
    return {bounds.xmax - bounds.xmin, bounds.ymax - bounds.ymin};
}

// The player's span around a step of the draw call-back.
class ViewSpan {
public:
    ViewSpan(CorePlayer* player, const char* name) : player_(player), name_(name) {
        player_->tracing().beginSpan(name_, 0);
    }
    ~ViewSpan() { player_->tracing().endSpan(name_); }
    ViewSpan(const ViewSpan&) = delete;
    ViewSpan& operator=(const ViewSpan&) = delete;

private:
    CorePlayer* player_;
    const char* name_;
};

} // namespace

// ---- Accounting, the paint guard and the client's defaults

GpuResourceRecord::~GpuResourceRecord() {
    if (!list_) return;
    list_->total -= amount_;
    list_->categoryTotal[kCategory] -= amount_;
    list_->categoryCount[kCategory] -= 1;
    list_ = nullptr;
}

void GpuResourceRecord::registerRecord() {
    if (list_ || !anchor_) return;
    list_ = anchor_;
    list_->total += amount_;
    list_->categoryTotal[kCategory] += amount_;
    list_->categoryCount[kCategory] += 1;
}

ContextCompositing::~ContextCompositing() = default;

void ContextCompositing::setResourceRecord(std::unique_ptr<GpuResourceRecord> record) {
    resourceRecord_ = std::move(record);
}

PaintGuard::PaintGuard(CorePlayer* player) {
    if (player && player->views().paintingCount() == 0) {
        player->views().setPaintingCount(1);
        player_ = player;
    }
}

PaintGuard::~PaintGuard() {
    if (player_ && player_->views().paintingCount() != 0)
        player_->views().setPaintingCount(player_->views().paintingCount() - 1);
}

// ---- Construction

const char* View::renderModeName(uint32_t index) {
    return index < std::size(kRenderModeNames) ? kRenderModeNames[index] : "";
}

View* View::create(CorePlayer* player, DisplayList* list) {
    // Scanned, so that the input-method client it holds stays reachable.
    void* memory = player->legacy().collector()->allocate(
        sizeof(View),
        HXgc::GC::kZero | HXgc::GC::kFinalize | HXgc::GC::kReferenceCounted | HXgc::GC::kContainsPointers);
    return new (memory) View(player, list);
}

View::View(CorePlayer* player, DisplayList* list) : player_(player), list_(list) {
    renderMode_ = player ? player->views().renderModeIndex() : 0;
    client_ = std::make_unique<DefaultViewClient>(this);
    if (list_) list_->view = this;
}

View::~View() {
    if (zeziz3A_) zeziz3A_->viewGone(*this);
    zeziz3A_ = nullptr;
    detach();
    client_.reset();
    keyDownHandled_ = 0;
    keyDownCount_ = 0;
    lastKeyLocation_ = 0;
    clauses_.reset();
    composition_.reset();
    imeSuppressed_ = 0;
    cursorKind_ = 0;
    renderMode_ = 0;
    planeCount_ = planesLaidOut_ = 0;
    orientations_.reset();
    setImeClient(nullptr);
    setSoftKeyboardObject(nullptr);
}

void View::detach() {
    if (context_) destroyDisplayContext();
    releaseStagePlanes();
    if (list_ && list_->view == this) list_->view = nullptr;
    list_ = nullptr;
    player_ = nullptr;
}

void View::setClient(std::unique_ptr<ViewClient> client) {
    if (!client) return;
    client_ = std::move(client);
    client_->setView(this);
    orientations_.reset();
}

namespace {
// Stores a counted object into slot: the new one is counted before the old
// one is let go.
void storeCounted(void*& slot, void* object) {
    if (object == slot) return;
    if (object) HXgc::RCObject::incrementRef(object);
    void* old = slot;
    slot = object;
    if (old) HXgc::RCObject::decrementRef(old);
}
} // namespace

void View::setImeClient(void* object) {
    storeCounted(imeClient_, object);
}

void View::setSoftKeyboardObject(void* object) {
    storeCounted(softKeyboardObject_, object);
}

std::vector<uint32_t>& View::compositionClauses() {
    if (!clauses_) {
        clauses_ = std::make_unique<std::vector<uint32_t>>();
        clauses_->reserve(kClauseCapacity);
    }
    return *clauses_;
}

std::u16string& View::compositionText() {
    if (!composition_) composition_ = std::make_unique<std::u16string>();
    return *composition_;
}

// ---- Display contexts

SRECT View::displayBounds() const {
    SRECT bounds{0, 0, 0, 0};
    client_->getDisplayBounds(bounds);
    return bounds;
}

ViewSize View::pixelSizeFor(const ViewSize& size) const {
    if (!client_->isFullScreen() || !player_) return size;
    ViewSize host;
    player_->views().platformViews().hostPixelSize(host.width, host.height);
    return host;
}

void View::destroyDisplayContext() {
    if (context_)
        if (ContextPendingWork* work = context_->pendingWork()) work->flush();
    // The outputs of the planes are the context's and go with it.
    for (auto& plane : planes_)
        if (plane->sink()) setStagePlaneSink(plane.get(), nullptr);
    // The 3D context draws through the display context: it goes first.
    if (zeziz3A_) zeziz3A_->displayContextLost();
    // So do the streams' decoders that show pictures through it.
    if (context_ && player_) player_->lifecycle().refreshStreamDecoders();
    ViewDisplayContext* old = nullptr;
    {
        CriticalSectionGuard guard(lock_);
        old = context_;
        context_ = nullptr;
        if (list_) {
            list_->setDisplayContext(nullptr);
            list_->invalidateStage();
        }
    }
    delete old;
}

void View::attachDisplayContext(ViewDisplayContext* context) {
    {
        CriticalSectionGuard guard(lock_);
        context_ = context;
        if (list_) list_->setDisplayContext(context);
    }
    // Planes that lost their outputs with the previous context get this
    // one's.
    bindStagePlanes();
    if (!list_ || !player_) return;
    player_->updateViewSize(list_, 0);
    list_->invalidateStage();
    markDivorEviviDirty(false);
}

ViewDisplayContext* View::createDisplayContext(const SRECT& bounds) {
    const ViewSize size = sizeOfBounds(bounds);
    if (size.width <= 0 || size.height <= 0 || !player_) return nullptr;
    const bool fullScreen = client_->isFullScreen();
    uint32_t mode = renderMode_;
    // The platform window never asks for a context of its own kind.
    const bool windowFlag = false;
    const CTGlobals* globals = player_->globals();
    if (mode == kRenderGpu || (mode == kRenderAuto && globals && globals->forceDirectRendering))
        mode = kRenderDirect;
    if (globals && globals->disableAcceleration)
        accelerationAllowed_ = 0;
    else
        accelerationAllowed_ = !(player_->settings().manager() &&
                                 player_->settings().manager()->getBoolSetting("safefullscreen"))
                                   ? 1
                                   : 0;

    ViewSize host;
    player_->views().platformViews().hostPixelSize(host.width, host.height);
    player_->views().deviceSize[0] = host.width;
    player_->views().deviceSize[1] = host.height;
    const ViewSize pixelSize = fullScreen ? host : size;

    ViewDisplayContext* context = nullptr;
    const bool accelerated =
        accelerationAllowed_ && !windowFlag && (mode == kRenderDirect || (mode == kRenderAuto && fullScreen));
    if (accelerated) context = client_->createDisplayContext(1, mode, size, pixelSize);
    if (!context) context = client_->createDisplayContext(0, mode, size, pixelSize);
    if (!context) return nullptr;
    context->setView(this);
    player_->tracing().recordText(".rend.display.mode", fullScreen ? "fullscreen" : renderModeName(mode));
    return context;
}

int32_t View::updateDisplay(int32_t draw) {
    if (!player_ || player_->closing() || player_->quitting().contentError() || !list_) return 0;
    SRECT bounds = displayBounds();

    if (context_) {
        if (ContextPendingWork* work = context_->pendingWork()) work->flush();
        ContextCompositing* compositing = context_->compositingInterface();
        if (!compositing || !compositing->isUsable()) {
            destroyDisplayContext();
        } else {
            const ViewSize size = sizeOfBounds(bounds);
            if (size.width < 1 || size.height < 1) return 0;
            const ViewSize pixelSize = pixelSizeFor(size);
            if (context_->needsResize(size, pixelSize)) {
                ViewSpan span(player_, ".rend.display.resize");
                if (context_->resize(size, pixelSize)) {
                    context_->resetAfterResize();
                    list_->invalidateStage();
                    {
                        CriticalSectionGuard guard(lock_);
                        list_->setDisplayContext(context_);
                    }
                    player_->updateViewSize(list_, 0);
                    list_->invalidateStage();
                    markDivorEviviDirty(false);
                    const uint32_t playerMode = player_->views().renderModeIndex();
                    if (player_->views().platformViews().compositesWindowless() &&
                        (playerMode == kRenderWindowless || playerMode == kRenderTransparent)) {
                        const SRECT whole{0, size.width, 0, size.height};
                        player_->views().platformViews().presentWindowless(&whole, 1);
                    }
                } else {
                    destroyDisplayContext();
                }
            }
        }
    }

    if (!context_) {
        ViewSpan span(player_, ".rend.display.create");
        if (client_->isFullScreen() && list_->gpuInterface()) {
            int32_t w = 0, h = 0;
            player_->views().platformViews().hostPixelSize(w, h);
            bounds = SRECT{0, w, 0, h};
        }
        ViewDisplayContext* context = createDisplayContext(bounds);
        if (!context) return 0;
        ContextCompositing* compositing = context->compositingInterface();
        if (!compositing || !compositing->isUsable()) {
            delete context;
            return 0;
        }
        attachDisplayContext(context);
        if (!list_ || !player_) return 0;
    }

    ContextCompositing* compositing = context_->compositingInterface();
    if (compositing && !compositing->resourceRecord()) {
        auto record = std::make_unique<GpuResourceRecord>(&player_->views().gpuResources(),
                                                          compositing->resourceAmount());
        record->registerRecord();
        compositing->setResourceRecord(std::move(record));
    }

    std::unique_ptr<PaintGuard> guard;
    if (!list_->gpuInterface()) guard = std::make_unique<PaintGuard>(player_);
    int32_t result = 0;
    if (client_->canDraw()) {
        if (draw == 1) list_->render();
        result = client_->finishDraw();
    }
    return result;
}

// ---- Frames

void View::layOutPlanes(int32_t state) {
    CriticalSection* lock = context_->planeLock();
    if (lock) lock->lock();
    context_->planeState[0] = state;
    context_->planeState[1] = 0;
    layoutStagePlanes();
    if (lock) lock->unlock();
}

// ---- Stage-video planes

bool View::ensureStagePlanes() {
    if (!context_) {
        creatingPlanes_ = 1;
        updateDisplay(0);
    }
    const int32_t count = context_ && player_ ? std::max(0, context_->planeCount()) : 0;
    if (count != planeCount_) {
        releaseStagePlanes(true);
        planeCount_ = count;
        divorEviviDirty_ = 1;
        for (int32_t i = 0; i < count; ++i)
            planes_.insert(planes_.begin(), std::make_unique<StageVideoPlane>());
        bindStagePlanes();
    }
    for (auto& plane : planes_)
        if (!plane->videoNode()) plane->setVideoNode(makePlaneVideoNode());
    creatingPlanes_ = 0;
    return count != 0;
}

SObject* View::makePlaneVideoNode() {
    ScriptPlayer* movie = player_ ? player_->rootPlayer() : nullptr;
    SObject* stage = list_ ? list_->root() : nullptr;
    if (!movie || !stage) return nullptr;
    // A record of its own for each node, freed with the node.
    auto* character = new (std::nothrow) CharacterRecord();
    if (!character) return nullptr;
    character->init(movie, CharacterRecord::kStageVideoId, kVideoChar, 0);
    character->content = movie->characterContent();
    character->flags |= CharacterRecord::kPrivateRecord | CharacterRecord::kStageVideo;
    character->shapeBounds = SRECT{0, 320 * 20, 0, 240 * 20};
    character->edgeBounds = character->shapeBounds;
    character->videoFrames = 0;
    character->videoCodec = 0;
    character->videoFlags = 0;
    PlacementRecord record;
    record.flags = PlacementRecord::kHasCharacter;
    record.matrix = MATRIX::identity(player_->displayHost().usesFloatMatrices());
    record.depth = player_->nextStageVideoDepth();
    record.character = character;
    SObject* node = list_->placeObject(stage, record);
    if (!node) delete character;
    return node;
}

void View::dropPlaneVideoNode(StageVideoPlane& plane) {
    SObject* node = plane.videoNode();
    plane.setVideoNode(nullptr);
    if (!node || node->collector()->collecting || node->collector()->destroying) return;
    DisplayList::removeChild(node, false);
}

namespace {

// The picture of a plane's node as the source-rectangle step reads it.
class PlanePicture final : public VideoSlot {
public:
    explicit PlanePicture(VideoFrameStore* store) : store_(store) {}
    bool hasOutput() const override { return store_ && store_->hasPicture(); }
    int32_t frameWidth() const override { return store_ ? store_->width() : 0; }
    int32_t frameHeight() const override { return store_ ? store_->height() : 0; }

private:
    VideoFrameStore* store_;
};

// The picture of a plane's surface texture.
class PlaneTexturePicture final : public VideoSlot {
public:
    explicit PlaneTexturePicture(const VideoTexture* texture) : texture_(texture) {}
    bool hasOutput() const override { return texture_ && texture_->width() > 0 && texture_->height() > 0; }
    int32_t frameWidth() const override { return texture_->width(); }
    int32_t frameHeight() const override { return texture_->height(); }

private:
    const VideoTexture* texture_;
};

} // namespace

void View::preparePlanes() {
    // Nothing to lay out where no plane was ever offered.
    if (!context_ || !context_->usesPlanes() ||
        (!context_->planeCount() && planes_.empty() && !planesLaidOut_))
        return;
    layOutPlanes(20);
    showPlanePictures();
    context_->endPlaneFrame();
}

void View::showPlanePictures() {
    const bool forceLayout = divorEviviLayoutPending_;
    divorEviviLayoutPending_ = false;
    for (auto& plane : planes_) {
        StagePlaneSink* sink = plane->sink();
        // The platform's player shows this plane's video itself and
        // reports its own render state.
        if (plane->platformOutput()) {
            if (sink) sink->showPlatformVideo(plane->platformShowing());
            plane->layoutPlatformOutput(forceLayout);
            continue;
        }
        if (sink) sink->showPlatformVideo(false);
        // A stream that shows its frames in texture form: the plane's surface
        // is what the sink draws.
        if (VideoTexture* texture = plane->surfaceTexture(); texture && sink) {
            PlaneTexturePicture picture(texture);
            plane->updateSourceRect(nullptr, &picture, 0);
            const auto& s = plane->lastSource();
            sink->showTexture(texture, plane->surfaceColour(), SRECT{s[0], s[1], s[2], s[3]});
            // A generation of its own: odd, so that it never equals a store's
            // 0 for nothing shown.
            const uint32_t generation = plane->surfaceGeneration() * 2 + 1;
            if (generation != plane->shownGeneration) {
                plane->shownGeneration = generation;
                if (list_) list_->invalidateStage();
            }
            reportPlaneState(*plane, plane->shown() ? (plane->surfacePlatformDecoded() ? 2 : 1) : 0,
                             plane->surfaceColour().colourSpace);
            continue;
        }
        if (sink) sink->showTexture(nullptr, PlaneColourState(), SRECT{0, 0, 0, 0});
        SObject* node = plane->videoNode();
        VideoFrameStore* store = VideoFrameStore::of(node);
        if (store && !store->hasPicture()) store = nullptr;
        // A stream whose decoder waits for its first frame shows none yet.
        const SObjectAuxiliaryData* record = node ? node->auxRead() : nullptr;
        if (store && record && record->videoStream && !record->videoStream->planeReady()) store = nullptr;
        const uint32_t generation = store ? store->generation() : 0;
        if (sink) {
            PlanePicture picture(store);
            plane->updateSourceRect(nullptr, &picture, 0);
            const auto& s = plane->lastSource();
            sink->showPicture(store, SRECT{s[0], s[1], s[2], s[3]});
        }
        if (generation != plane->shownGeneration) {
            plane->shownGeneration = generation;
            if (list_) list_->invalidateStage();
        }
        // A picture on a shown plane is "accelerated" when the platform's
        // decoder made it, else "software".
        const int32_t status = store && sink && plane->shown() ? (store->platformDecoded() ? 2 : 1) : 0;
        reportPlaneState(*plane, status, status ? store->colorSpaceIndex() : 5);
    }
}

void View::reportPlaneState(StageVideoPlane& plane, int32_t status, int32_t space) {
    if (!status) space = 5;
    if (status == plane.reportedStatus && space == plane.reportedColorSpace) return;
    const bool first = plane.reportedStatus < 0;
    plane.reportedStatus = status;
    plane.reportedColorSpace = space;
    if (StagePlaneClient* client = plane.client(); client && !(first && status == 0))
        client->sendRenderState(status, space);
}

void View::bindStagePlanes() {
    for (size_t i = 0; i < planes_.size() && context_; ++i)
        if (!planes_[i]->sink())
            if (StagePlaneSink* sink = context_->planeSink(int32_t(i)))
                setStagePlaneSink(planes_[i].get(), sink);
}

void View::releaseStagePlanes(bool notify) {
    for (size_t i = 0; i < planes_.size(); ++i) {
        StageVideoPlane& plane = *planes_[i];
        if (notify)
            if (StagePlaneClient* client = plane.client()) client->sendRenderState(0, 5);
        // The output may already be gone with the context's offer: only
        // its position is detached.
        if (plane.sink() && context_) context_->detachPlane(int32_t(i));
        // The client lets go of what it attached before the node goes.
        if (StagePlaneClient* client = plane.client()) {
            plane.setClient(nullptr);
            client->planeReleased();
        }
        dropPlaneVideoNode(plane);
        plane.setSinkPointer(nullptr);
        plane.setShown(false);
    }
    planes_.clear();
    planeCount_ = 0;
}

StageVideoPlane* View::stagePlaneAt(int32_t index) const {
    return index >= 0 && size_t(index) < planes_.size() ? planes_[size_t(index)].get() : nullptr;
}

StageVideoPlane* View::stagePlaneForSink(const StagePlaneSink* sink) const {
    for (const auto& plane : planes_)
        if (sink && plane->sink() == sink) return plane.get();
    return nullptr;
}

int32_t View::stagePlaneIndex(const StageVideoPlane* plane) const {
    for (size_t i = 0; i < planes_.size(); ++i)
        if (planes_[i].get() == plane) return int32_t(i);
    return -1;
}

void View::detachStagePlane(StageVideoPlane* plane) {
    const int32_t index = stagePlaneIndex(plane);
    if (context_ && index >= 0) context_->detachPlane(index);
}

void View::setStagePlaneSink(StageVideoPlane* plane, StagePlaneSink* sink) {
    if (!plane) return;
    plane->setSinkPointer(sink);
    if (!sink) {
        if (plane->setShown(false)) markDivorEviviDirty(false);
        detachStagePlane(plane);
        return;
    }
    setStagePlaneShown(plane, true);
}

void View::setStagePlaneShown(StageVideoPlane* plane, bool on) {
    if (plane && plane->setShown(on)) markDivorEviviDirty(false);
}

void View::layoutStagePlanes() {
    if (!divorEviviDirty_) return;
    if (list_) list_->invalidateStage();
    if (!context_) updateDisplay(0);
    if (!player_) return;
    ViewSpan span(player_, ".rend.divorevivi");
    if (!planes_.empty() && ensureStagePlanes() && context_ && list_) {
        const MATRIX matrix = list_->viewMatrix(false);
        struct Entry {
            StagePlaneSink* sink;
            int32_t depth;
            int32_t index;
        };
        std::vector<Entry> entries;
        for (size_t i = 0; i < planes_.size(); ++i) {
            StageVideoPlane& plane = *planes_[i];
            plane.setPlaneRect(plane.mapPlaneRect(matrix));
            if (StagePlaneSink* sink = plane.sink()) {
                sink->setPlacement(plane.planeRect(), plane.roundedViewport(), float(plane.zoomX()),
                                   float(plane.zoomY()), float(plane.panX()), float(plane.panY()));
                entries.push_back({sink, plane.depth(), int32_t(i)});
            }
        }
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            return a.depth != b.depth ? a.depth < b.depth : a.index < b.index;
        });
        for (size_t position = 0; position < entries.size(); ++position) {
            entries[position].sink->setStackOrder(int32_t(position));
            context_->attachPlane(int32_t(position), entries[position].sink);
            entries[position].sink->recomputePlacement();
        }
        for (int32_t position = int32_t(entries.size()); position < planeCount_; ++position)
            context_->detachPlane(position);
        planesLaidOut_ = planeCount_;
    } else {
        for (int32_t position = 0; context_ && position < planesLaidOut_; ++position)
            context_->detachPlane(position);
        planesLaidOut_ = 0;
    }
    divorEviviDirty_ = 0;
}

void View::setZeziz3A(int32_t index, Zeziz3AService* zeziz3A) {
    if (index != 0 || zeziz3A == zeziz3A_) return;
    if (zeziz3A_) zeziz3A_->displayContextLost();
    zeziz3A_ = zeziz3A;
}

void View::serviceZeziz3A() {
    if (!zeziz3A_ && player_ && player_->contexts3D().stageZeziz3A()) {
        zeziz3A_ = player_->contexts3D().stageZeziz3A();
        zeziz3A_->attachView(this);
    }
    if (zeziz3A_ && player_) zeziz3A_->serviceFrame(*this);
}

void View::renderFrame() {
    serviceZeziz3A();
    if (context_ && context_->usesPlanes()) {
        layOutPlanes(20);
        showPlanePictures();
        context_->endPlaneFrame();
    }
    if (!player_ || player_->views().drawingSuspended()) return;
    if (client_->needsFirstDisplay()) {
        client_->requestDisplay();
        return;
    }
    if (!list_) return;
    if (player_->vmCore()) player_->dispatchRenderEvent(list_);
    if (!list_ || !player_) return;
    if (context_ && context_->hasPendingUpdate()) context_->runPendingUpdate();

    SRECT rects[RegionList::kCapacity];
    const int32_t count = list_->collectScreenRegions(rects);
    if (count > 0) {
        const uint32_t playerMode = player_->views().renderModeIndex();
        if (player_->views().platformViews().compositesWindowless() &&
            !player_->views().platformViews().defersPresentation() &&
            (playerMode == kRenderWindowless || playerMode == kRenderTransparent)) {
            player_->views().platformViews().presentWindowless(rects, count);
            list_->clearScreenRegions();
        } else {
            paintDirtyRects(list_, count, rects);
        }
        return;
    }
    if (context_ && context_->hasPendingUpdate()) updateDisplay(0);
    if (context_) {
        if (player_->views().platformViews().showsLastFrameAgain() && !client_->isFullScreen())
            context_->presentLastFrame();
        else
            finishFrame();
    }
}

void View::paintDirtyRects(DisplayList* list, int32_t count, const SRECT* rects) {
    SRECT merged;
    if (count > 0 && list && list->gpuInterface()) {
        // One pass on the GPU: the union of all of them.
        merged = rects[0];
        for (int32_t i = 1; i < count; ++i) SRECT::unionOf(merged, merged, rects[i]);
        rects = &merged;
        count = 1;
    }
    client_->beginPaint();
    if (context_ && !context_->keepsContents() && list) list->invalidateStage();
    bool painted = false;
    for (int32_t i = 0; i < count; ++i) {
        if (player_) player_->views().repaintOnce = 0;
        if (paintRect(&rects[i], false)) painted = true;
    }
    if (context_ && painted) finishFrame();
    if (list) list->clearScreenRegions();
}

bool View::paintRect(const SRECT* rect, bool invalidateFirst) {
    if (invalidateFirst && context_ && !context_->keepsContents() && list_) list_->invalidateStage();
    bool answer = true;
    if (updateDisplay(1) == 1 && context_) {
        ContextCompositing* compositing = context_->compositingInterface();
        SRECT area{0, compositing ? compositing->width() : 0, 0, compositing ? compositing->height() : 0};
        if (rect) SRECT::intersectionOf(area, area, *rect);
        if (!area.isEmpty() && area.xmax > area.xmin && area.ymax > area.ymin)
            context_->presentRect(area.xmin, area.ymin, area.xmax - area.xmin, area.ymax - area.ymin);
        else
            answer = !rect;
    } else {
        client_->paintWithoutContext(list_ && list_->stageRecord ? list_->stageRecord->surface : nullptr);
    }
    if (invalidateFirst) finishFrame();
    return answer;
}

void View::finishFrame() {
    if (!context_) return;
    ContextCompositing* compositing = context_->compositingInterface();
    if (!compositing || !compositing->isUsable() || !context_->usesPlanes()) return;
    layOutPlanes(4);
    context_->endPlaneFrame();
}

void View::requestRepaint() {
    if (!list_) return;
    if (context_ && context_->hasPendingUpdate() && client_->needsFirstDisplay())
        context_->runPendingUpdate();
    SRECT rects[RegionList::kCapacity];
    const int32_t count = list_->collectScreenRegions(rects);
    for (int32_t i = 0; i < count; ++i) {
        if (player_) player_->views().repaintOnce = 0;
        client_->invalidateRect(rects[i]);
    }
    list_->clearScreenRegions();
}

BitmapSurface* View::createSurface(int32_t width, int32_t height, int32_t format, uint32_t flags) {
    if (context_) return context_->createSurface(width, height, format, flags);
    if (flags & 0x100) return client_->createSurface(width, height, format, flags);
    return nullptr;
}

void View::markDivorEviviDirty(bool invalidateStage) {
    divorEviviDirty_ = 1;
    divorEviviLayoutPending_ = true;
    if (invalidateStage && list_) list_->invalidateStage();
}

// ---- Forwarders with a rule

bool View::isFullScreen() const {
    return client_->isFullScreen();
}

OrientationList View::supportedOrientations() {
    if (!orientations_) orientations_ = client_->supportedOrientations();
    return orientations_;
}

void View::setFullScreen(bool on, bool interactive) {
    if (!on && player_ && player_->views().fullScreenState == 1 && player_->views().fullScreenLeft == 0)
        player_->views().fullScreenLeft = 1;
    client_->setFullScreen(on, interactive);
}

bool View::tracksCursor() {
    if (isKeyboardLockedFullScreen()) return false;
    return client_->tracksCursor();
}

void View::onFullScreen(bool on, bool interactive) {
    if (!player_) return;
    CorePlayer* player = player_;
    enterPlayer(*player, [&] {
        if (!list_) return;
        if (player->vmCore()) player->dispatchFullScreenEvent(list_, on, interactive);
        if (!list_) return;
        const ScriptAtom argument = on ? player->trueAtom() : player->falseAtom();
        player->legacy().broadcastToGlobal("Stage", player->legacy().nameToAtom("onFullScreen"), &argument, 1,
                                           false, true, list_);
    });
}

bool View::onOrientationChanging(const char* before, const char* after) {
    if (!player_) return false;
    CorePlayer* player = player_;
    bool prevented = false;
    enterPlayer(*player, [&] {
        if (list_ && player->vmCore() && list_->stageObject)
            prevented =
                player->dispatchStageOrientationEvent(list_, "orientationChanging", true, before, after);
    });
    return prevented;
}

void View::onOrientationChange(const char* before, const char* after) {
    if (!player_) return;
    CorePlayer* player = player_;
    enterPlayer(*player, [&] {
        if (list_ && player->vmCore() && list_->stageObject)
            player->dispatchStageOrientationEvent(list_, "orientationChange", false, before, after);
    });
}

bool View::isKeyboardLockedFullScreen() {
    const bool holds = client_->isFullScreen() && player_ &&
                       player_->views().platformViews().supportsFullScreenKeyboard() &&
                       !(player_->settings().manager() && player_->settings().manager()->isPanelShowing()) &&
                       player_->scriptClock().modalDepth() < 1;
    if (holds) return keyboardLock_ != 0;
    updateFullScreenKeyboardState(false);
    return false;
}

void View::updateFullScreenKeyboardState(bool request) {
    const bool holds = client_->isFullScreen() && player_ &&
                       player_->views().platformViews().supportsFullScreenKeyboard() &&
                       !(player_->settings().manager() && player_->settings().manager()->isPanelShowing()) &&
                       player_->scriptClock().modalDepth() < 1;
    const uint8_t state = holds && request ? 1 : 0;
    if (state == keyboardLock_) return;
    keyboardLock_ = state;
    if (!player_) return;
    player_->views().platformViews().fullScreenKeyboardChanged(state != 0);
    player_->views().platformViews().setPlatformCursor(cursorKind_);
}

// ---- What the display list asks

bool View::screenSize(int32_t& width, int32_t& height) const {
    const ViewSize size = sizeOfBounds(displayBounds());
    if (size.width < 1 || size.height < 1) return false;
    width = size.width;
    height = size.height;
    return true;
}

void View::markStageChanged() {
    if (list_) list_->invalidateStage();
}

SRECT View::visibleRect() const {
    const SRECT bounds = displayBounds();
    if (bounds.xmax <= bounds.xmin || bounds.ymax <= bounds.ymin) return SRECT{};
    return bounds;
}

} // namespace player
