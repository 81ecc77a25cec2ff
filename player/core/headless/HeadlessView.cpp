#include "player/core/headless/HeadlessView.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "gc/RCObject-inline.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "player/display/RenderStateRecord.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/WorkerJob.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/codecs/EncodeWriter.h"
#include "player/render/soft/codecs/PngEncoder.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/surface/SurfaceFormat.h"

namespace player {

// ---- The render host

CTGlobals* HeadlessRenderHost::globals() const {
    return player_->globals();
}

int32_t HeadlessRenderHost::contentVersion() const {
    return player_->rootContentVersion();
}

bool HeadlessRenderHost::usesFloatMatrices() const {
    return player_->displayHost().usesFloatMatrices();
}

bool HeadlessRenderHost::isBitmapSizeAllowed(int32_t width, int32_t height) const {
    return player_->settings().bitmapSizeAllowed(width, height);
}

void HeadlessRenderHost::flagContentError() {
    contentError_ = true;
    player_->quitting().flagContentError();
}

bool HeadlessRenderHost::contentErrorFlagged() const {
    return contentError_ || player_->quitting().contentError();
}

BitmapSurface* HeadlessRenderHost::createSurface(int32_t width, int32_t height, int32_t format,
                                                 uint32_t flags) {
    if (view_) return view_->createSurface(width, height, format, flags);
    return (flags & kCreateCpuPixels) ? newCpuSurface(width, height, format) : nullptr;
}

void HeadlessRenderHost::postToPlayerWorker(WorkerJob* job) {
    job->abort();
    job->destroy();
}

Telemetry* HeadlessRenderHost::telemetry() const {
    return player_->tracing().telemetry();
}

HXgc::GC* HeadlessRenderHost::collector() const {
    return player_->legacy().collector();
}

BitmapSurface* HeadlessRenderHost::newCpuSurface(int32_t width, int32_t height, int32_t format) {
    return newCheckedCpuSurface(width, height, format);
}

// ---- The display context

namespace {

// Rectangles kept apart before a list of them is taken as its union.
constexpr size_t kTrackedRects = 16;

bool hasArea(const SRECT& r) {
    return !r.isEmpty() && r.xmin < r.xmax && r.ymin < r.ymax;
}

void addTracked(std::vector<SRECT>& list, const SRECT& r) {
    if (!hasArea(r)) return;
    if (list.size() >= kTrackedRects) {
        SRECT all = r;
        for (const SRECT& other : list) SRECT::unionOf(all, all, other);
        list.assign(1, all);
        return;
    }
    list.push_back(r);
}

// The merged, sorted column spans of the rectangles that cover the band
// from y0 to y1 (every rectangle covers a band whole or not at all).
void bandSpans(const std::vector<SRECT>& rects, int32_t y0, int32_t y1,
               std::vector<std::pair<int32_t, int32_t>>& spans) {
    spans.clear();
    for (const SRECT& r : rects)
        if (hasArea(r) && r.ymin <= y0 && r.ymax >= y1) spans.emplace_back(r.xmin, r.xmax);
    std::sort(spans.begin(), spans.end());
    size_t kept = 0;
    for (const auto& span : spans) {
        if (kept > 0 && span.first <= spans[kept - 1].second)
            spans[kept - 1].second = std::max(spans[kept - 1].second, span.second);
        else
            spans[kept++] = span;
    }
    spans.resize(kept);
}

// f(y0, y1, x0, x1) for the pieces of the union of area outside the union
// of except, band by band.
template <typename F>
void forEachPieceOutside(const std::vector<SRECT>& area, const std::vector<SRECT>& except, F&& f) {
    std::vector<int32_t> ys;
    for (const std::vector<SRECT>* list : {&area, &except})
        for (const SRECT& r : *list)
            if (hasArea(r)) {
                ys.push_back(r.ymin);
                ys.push_back(r.ymax);
            }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    std::vector<std::pair<int32_t, int32_t>> in, out;
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        const int32_t y0 = ys[i], y1 = ys[i + 1];
        bandSpans(area, y0, y1, in);
        if (in.empty()) continue;
        bandSpans(except, y0, y1, out);
        size_t j = 0;
        for (const auto& [a, b] : in) {
            int32_t x = a;
            while (j < out.size() && out[j].second <= x) ++j;
            for (size_t k = j; k < out.size() && out[k].first < b; ++k) {
                if (out[k].first > x) f(y0, y1, x, out[k].first);
                x = std::max(x, out[k].second);
            }
            if (x < b) f(y0, y1, x, b);
        }
    }
}

} // namespace

class CpuDisplayContext::Compositing : public ContextCompositing {
public:
    explicit Compositing(CpuDisplayContext* context) : context_(context) {}
    bool isUsable() const override { return usable && context_->back_ && context_->front_; }
    int32_t width() const override { return context_->size_.width; }
    int32_t height() const override { return context_->size_.height; }
    int64_t resourceAmount() const override {
        return int64_t(context_->size_.width) * context_->size_.height * 4 * 2;
    }
    bool usable = true;

private:
    CpuDisplayContext* context_;
};

// The surface the list paints into: the first lock after a presentation
// flips the chain, so that nothing is painted over a picture still to be
// shown; every lock's rectangle counts as written.
class CpuDisplayContext::BackSurface final : public CpuBitmapSurface {
public:
    BackSurface(CpuDisplayContext* context, HeadlessRenderHost* host, const ViewSize& size)
        : CpuBitmapSurface(host, size.width, size.height, kSurfaceArgb32), context_(context) {}
    bool acquirePixels() override {
        context_->flip();
        return CpuBitmapSurface::acquirePixels();
    }
    void commit(int32_t) override { addTracked(context_->written_, lockRect()); }

private:
    CpuDisplayContext* context_;
};

CpuDisplayContext::CpuDisplayContext(HeadlessRenderHost* host, const ViewSize& size)
    : host_(host), compositing_(std::make_unique<Compositing>(this)) {
    makeSurfaces(size);
}

CpuDisplayContext::~CpuDisplayContext() = default;

BitmapSurface* CpuDisplayContext::pixelSurface() const {
    return back_.get();
}

ContextCompositing* CpuDisplayContext::compositingInterface() const {
    return compositing_.get();
}

bool CpuDisplayContext::makeSurfaces(const ViewSize& size) {
    // The drawable area is the window's, not a bitmap of the content: it is
    // limited only as a display would be.
    if (size.width < 1 || size.height < 1 || size.width > kMaxSide || size.height > kMaxSide) return false;
    auto back = std::make_unique<BackSurface>(this, host_, size);
    auto front = std::make_unique<CpuBitmapSurface>(host_, size.width, size.height, kSurfaceArgb32);
    if (!back->hasPixels() || !front->hasPixels()) return false;
    back_ = std::move(back);
    front_ = std::move(front);
    size_ = size;
    written_.clear();
    shown_.clear();
    frontNewer_.clear();
    return true;
}

bool CpuDisplayContext::needsResize(const ViewSize& size, const ViewSize& pixelSize) {
    (void)pixelSize;
    return !(size == size_);
}

bool CpuDisplayContext::resize(const ViewSize& size, const ViewSize& pixelSize) {
    (void)pixelSize;
    if (failNextResize) {
        failNextResize = false;
        return false;
    }
    return makeSurfaces(size);
}

void CpuDisplayContext::presentRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!back_ || !front_) return;
    const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int32_t x1 = int32_t(std::min<int64_t>(int64_t(x) + width, size_.width));
    const int32_t y1 = int32_t(std::min<int64_t>(int64_t(y) + height, size_.height));
    if (x1 <= x0 || y1 <= y0) return;
    addTracked(shown_, SRECT{x0, x1, y0, y1});
    presented_.push_back(SRECT{x0, x1, y0, y1});
}

void CpuDisplayContext::copyArea(CpuBitmapSurface& from, CpuBitmapSurface& to, const std::vector<SRECT>& area,
                                 const std::vector<SRECT>& except) {
    forEachPieceOutside(area, except, [&](int32_t y0, int32_t y1, int32_t x0, int32_t x1) {
        for (int32_t row = y0; row < y1; ++row)
            std::memcpy(to.storageRow(row) + size_t(x0) * 4, from.storageRow(row) + size_t(x0) * 4,
                        size_t(x1 - x0) * 4);
        pixelsCopied_ += int64_t(x1 - x0) * (y1 - y0);
    });
}

void CpuDisplayContext::flip() {
    if (shown_.empty() || !back_ || !front_) return;
    // What is shown anew: the presented parts of what was painted. The rest
    // of the picture is the front surface's.
    std::vector<SRECT> fresh;
    for (const SRECT& s : shown_)
        for (const SRECT& w : written_) {
            SRECT both;
            SRECT::intersectionOf(both, s, w);
            addTracked(fresh, both);
        }
    shown_.clear();
    if (fresh.empty()) return;
    std::vector<SRECT> older = frontNewer_;
    for (const SRECT& w : written_) addTracked(older, w);
    written_.clear();
    copyArea(*front_, *back_, older, fresh);
    if (back_->swapPixelsWith(*front_)) {
        frontNewer_ = std::move(fresh);
    } else {
        // The front surface is in use: the picture is copied over instead.
        copyArea(*back_, *front_, fresh, {});
        frontNewer_.clear();
    }
}

CpuBitmapSurface* CpuDisplayContext::frontSurface() {
    flip();
    return front_.get();
}

BitmapSurface* CpuDisplayContext::createSurface(int32_t width, int32_t height, int32_t format,
                                                uint32_t flags) {
    (void)flags;
    return host_->newCpuSurface(width, height, format);
}

std::vector<SRECT> CpuDisplayContext::takePresented() {
    std::vector<SRECT> out;
    out.swap(presented_);
    return out;
}

void CpuDisplayContext::loseDevice() {
    compositing_->usable = false;
}

RecordingPlaneSink::~RecordingPlaneSink() {
    if (store_) store_->dropRef();
}

void RecordingPlaneSink::showPicture(VideoDecoderRef* store, const SRECT& sourceRect) {
    if (store != store_) {
        if (store) store->addRef();
        if (store_) store_->dropRef();
        store_ = store;
    }
    source = sourceRect;
}

SBitmapCore* RecordingPlaneSink::picture() const {
    SBitmapCore* bitmap = store_ ? store_->storedPicture() : nullptr;
    return bitmap && bitmap->bits() && bitmap->width() > 0 && bitmap->height() > 0 ? bitmap : nullptr;
}

namespace {

bool showsPicture(const RecordingPlaneSink* sink) {
    return sink && sink->picture() && sink->plane.xmax > sink->plane.xmin &&
           sink->plane.ymax > sink->plane.ymin && sink->source.xmax > sink->source.xmin &&
           sink->source.ymax > sink->source.ymin;
}

} // namespace

void CpuDisplayContext::planeHoles(std::vector<SRECT>& holes) const {
    for (StagePlaneSink* attachedSink : attached) {
        const auto* sink = static_cast<const RecordingPlaneSink*>(attachedSink);
        if (showsPicture(sink) || (sink && sink->platformVideo && !sink->plane.isEmpty()))
            holes.push_back(sink->plane);
    }
}

void CpuDisplayContext::platformVideoHoles(std::vector<SRECT>& holes) const {
    for (StagePlaneSink* attachedSink : attached) {
        const auto* sink = static_cast<const RecordingPlaneSink*>(attachedSink);
        if (sink && sink->platformVideo && !sink->plane.isEmpty()) holes.push_back(sink->plane);
    }
}

void CpuDisplayContext::composePlanesUnder(BitmapSurface* surface, const SRECT& painted) {
    if (!surface || (surface->format() != 1 && surface->format() != 2)) return;
    // Front to back: each pixel takes the picture of the highest plane
    // that covers it (a picture is opaque).
    std::vector<const RecordingPlaneSink*> shown;
    for (auto it = attached.rbegin(); it != attached.rend(); ++it) {
        const auto* sink = static_cast<const RecordingPlaneSink*>(*it);
        if (showsPicture(sink)) shown.push_back(sink);
    }
    if (shown.empty()) return;
    SRECT area{0, 0, 0, 0};
    for (const RecordingPlaneSink* sink : shown) SRECT::unionOf(area, area, sink->plane);
    SRECT::intersectionOf(area, area, painted);
    area.xmin = std::max(area.xmin, 0);
    area.ymin = std::max(area.ymin, 0);
    area.xmax = std::min(area.xmax, surface->width());
    area.ymax = std::min(area.ymax, surface->height());
    for (int32_t y = area.ymin; y < area.ymax; ++y) {
        int64_t stride = 0;
        uint8_t* d = surface->pixelAddress(area.xmin, y, stride);
        if (!d) break;
        for (int32_t x = area.xmin; x < area.xmax; ++x, d += 4) {
            if (d[3] == 255) continue;
            for (const RecordingPlaneSink* sink : shown) {
                const SRECT& p = sink->plane;
                if (x < p.xmin || x >= p.xmax || y < p.ymin || y >= p.ymax) continue;
                // The source part stretched over the plane, nearest pixel.
                const SRECT& s = sink->source;
                SBitmapCore* picture = sink->picture();
                const int64_t sx =
                    s.xmin + (int64_t(x) - p.xmin) * (int64_t(s.xmax) - s.xmin) / (int64_t(p.xmax) - p.xmin);
                const int64_t sy =
                    s.ymin + (int64_t(y) - p.ymin) * (int64_t(s.ymax) - s.ymin) / (int64_t(p.ymax) - p.ymin);
                if (sx < 0 || sy < 0 || sx >= picture->width() || sy >= picture->height()) break;
                const uint8_t* c = picture->bits() + sy * picture->rowBytes() + sx * 4;
                const uint32_t keep = 255u - d[3];
                for (int k = 0; k < 4; ++k) d[k] = uint8_t(d[k] + (c[k] * keep + 127) / 255);
                break;
            }
        }
    }
}

void CpuDisplayContext::offerPlanes(int32_t count) {
    planeSinks_.clear();
    attached.clear();
    for (int32_t i = 0; i < count; ++i) planeSinks_.push_back(std::make_unique<RecordingPlaneSink>());
}

StagePlaneSink* CpuDisplayContext::planeSink(int32_t index) {
    return recordingSink(index);
}

RecordingPlaneSink* CpuDisplayContext::recordingSink(int32_t index) const {
    return index >= 0 && size_t(index) < planeSinks_.size() ? planeSinks_[size_t(index)].get() : nullptr;
}

void CpuDisplayContext::attachPlane(int32_t position, StagePlaneSink* sink) {
    if (position < 0) return;
    if (attached.size() <= size_t(position)) attached.resize(size_t(position) + 1, nullptr);
    attached[size_t(position)] = sink;
}

void CpuDisplayContext::detachPlane(int32_t position) {
    if (position >= 0 && size_t(position) < attached.size()) attached[size_t(position)] = nullptr;
}

// ---- The client

HeadlessViewClient::HeadlessViewClient(View* view, HeadlessRenderHost* host, const ViewSize& size)
    : ViewClient(view), host_(host), size_(size) {}

int32_t HeadlessViewClient::finishDraw() {
    auto* context = view_ ? dynamic_cast<CpuDisplayContext*>(view_->displayContext()) : nullptr;
    DisplayList* list = view_ ? view_->displayList() : nullptr;
    if (context && list) {
        // What the list painted in this draw becomes visible.
        for (int32_t i = 0; i < list->screenRegions.count; ++i) {
            const SRECT& r = list->screenRegions.rects[i];
            context->presentRect(r.xmin, r.ymin, r.xmax - r.xmin, r.ymax - r.ymin);
        }
        list->clearScreenRegions();
    } else if (list) {
        // A GPU context presented its frame as the list rendered it.
        list->clearScreenRegions();
    }
    return 1;
}

ViewDisplayContext* HeadlessViewClient::createDisplayContext(int32_t preference, uint32_t renderMode,
                                                             const ViewSize& size,
                                                             const ViewSize& pixelSize) {
    creationRequests.push_back({preference, renderMode, size, pixelSize});
    if (refuseCreations > 0) {
        --refuseCreations;
        return nullptr;
    }
    ViewDisplayContext* context = nullptr;
    if (engine == kEngineGPU || engine == kEngineDirect)
        context = contextMaker ? contextMaker(engine, view_, size, pixelSize) : nullptr;
    else
        context = new CpuDisplayContext(host_, size);
    if (context && offeredPlanes > 0) context->offerStagePlanes(offeredPlanes);
    return context;
}

BitmapSurface* HeadlessViewClient::createSurface(int32_t width, int32_t height, int32_t format,
                                                 uint32_t flags) {
    (void)flags;
    return host_->newCpuSurface(width, height, format);
}

// ---- The view on the stage

HeadlessView::HeadlessView(HeadlessPlayer* player, const ViewSize& size, std::string pngFolder)
    : player_(player), host_(player), folder_(std::move(pngFolder)) {
    DisplayList* list = player->stageDisplayList();
    if (!list) {
        player_ = nullptr;
        return;
    }
    if (!folder_.empty()) {
        std::error_code error;
        std::filesystem::create_directories(folder_, error);
        if (error) writeError_ = "cannot make the folder " + folder_ + ": " + error.message();
    }
    if (list->raster && !list->raster->player) list->setRenderHost(&host_);
    view_ = View::create(player, list);
    viewRoot_ = std::make_unique<HXgc::GCRoot>(player->legacy().collector(), &view_, uint32_t(sizeof view_));
    HXgc::RCObject::incrementRef(view_);
    auto client = std::make_unique<HeadlessViewClient>(view_, &host_, size);
    client_ = client.get();
    // A virtual device has a soft keyboard.
    client_->softKeyboard = player->globals() && player->globals()->virtualDevice != 0;
    view_->setClient(std::move(client));
    host_.setView(view_);
    player->setHeadlessView(this);
}

HeadlessView::~HeadlessView() {
    if (!player_) return;
    HeadlessPlayer* player = player_;
    if (!enterPlayer(*player, [&] { playerGone(); })) playerGone();
}

void HeadlessView::playerGone() {
    if (!player_) return;
    HeadlessPlayer* player = player_;
    player_ = nullptr;
    player->setHeadlessView(nullptr);
    host_.setView(nullptr);
    if (View* view = view_) {
        DisplayList* list = view->displayList();
        view->detach();
        if (list && list->raster && list->raster->player == &host_) {
            // What the nodes keep from painting (gradient ramps, surfaces)
            // goes back to this host while it lives; the nodes outlive it.
            list->freeContents();
            list->setRenderHost(nullptr);
        }
        view_ = nullptr;
        client_ = nullptr;
        HXgc::RCObject::decrementRef(view);
        viewRoot_.reset();
    }
}

CpuDisplayContext* HeadlessView::context() const {
    return dynamic_cast<CpuDisplayContext*>(displayContext());
}

ViewDisplayContext* HeadlessView::displayContext() const {
    return view_ ? view_->displayContext() : nullptr;
}

int32_t HeadlessView::drawFrame() {
    if (!player_ || !view_) return 0;
    int32_t result = 0;
    enterPlayer(*player_, [&] {
        if (!view_) return;
        view_->serviceZeziz3A();
        if (!view_) return;
        // As the platform's frame drawing does: the stage's render
        // listeners hear of an invalidation before the frame is painted.
        if (player_->vmCore() && view_->displayList()) player_->dispatchRenderEvent(view_->displayList());
        if (!view_) return;
        view_->preparePlanes();
        result = view_->updateDisplay(1);
        if (CpuDisplayContext* drawn = context()) lastPresented_ = drawn->takePresented();
    });
    if (result == 1) {
        frameDrawn(displayContext());
    } else if (!displayContext() && player_ && !player_->quitting().contentError() && writeError_.empty() &&
               client_) {
        // The picture cannot be had at all (a size the player refuses, or
        // no memory for it): said once, as the frames' error.
        const ViewSize size = client_->size();
        writeError_ = "no picture of " + std::to_string(size.width) + " x " + std::to_string(size.height) +
                      " pixels can be made";
    }
    return result;
}

void HeadlessView::frameDrawn(ViewDisplayContext* drawn) {
    if (folder_.empty() || !drawn || !writeError_.empty()) return;
    // The software context's picture, or the one a GPU context presented.
    BitmapSurface* picture = nullptr;
    std::unique_ptr<CpuBitmapSurface> copy;
    SRECT whole;
    ViewDisplayContext::PresentedPicture presented;
    if (CpuDisplayContext* context = dynamic_cast<CpuDisplayContext*>(drawn)) {
        picture = context->frontSurface();
        const ViewSize size = context->size();
        whole = SRECT{0, size.width, 0, size.height};
    } else if (drawn->presentedPicture(presented) && presented.pixels && presented.width > 0 &&
               presented.height > 0) {
        copy.reset(static_cast<CpuBitmapSurface*>(
            host_.newCpuSurface(presented.width, presented.height, kSurfaceArgb32)));
        if (!copy || !copy->hasPixels()) return;
        for (int32_t row = 0; row < presented.height; ++row)
            std::memcpy(copy->storageRow(row),
                        reinterpret_cast<const uint8_t*>(presented.pixels) + size_t(row) * presented.stride,
                        size_t(presented.width) * 4);
        picture = copy.get();
        whole = SRECT{0, presented.width, 0, presented.height};
    }
    if (!picture) return;
    char name[32];
    std::snprintf(name, sizeof name, "frame-%04d.png", framesWritten_ + 1);
    const std::string path = (std::filesystem::path(folder_) / name).string();
    FileEncodeWriter writer(path);
    if (PngEncoder::encode(picture, whole, &writer, true) <= 0) {
        writeError_ = "cannot write " + path;
        return;
    }
    ++framesWritten_;
}

} // namespace player
