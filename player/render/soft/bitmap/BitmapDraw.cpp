#include "player/render/soft/bitmap/BitmapDraw.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "gc/GC.h"
#include "player/geometry/CurveSegment.h"
#include "player/geometry/GeometryMath.h"
#include "player/render/soft/RenderHost.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/bitmap/PixelCopy.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/raster/RasterTables.h"
#include "player/render/soft/surface/BitmapSurface.h"
#include "player/render/soft/surface/SurfaceLock.h"
#include "player/security/SecurityContext.h"

namespace player {

namespace {

// Compatibility switch: drawn bitmaps may build mip levels.
constexpr uint32_t kDrawnBitmapLevels = 0x10000000;
// Beyond this many saved records their byte size no longer fits 32 bits.
constexpr int64_t kMaxSavedRecords = 41297762;

int64_t floorDiv(int64_t v, int64_t q) {
    return v >= 0 ? v / q : -((-v + q - 1) / q);
}

// A subpixel rectangle (inclusive) as pixels (half-open) at factor q, cut
// to clip.
SRECT toChangedPixels(const SRECT& samples, int32_t q, const SRECT& clip) {
    SRECT r;
    if (samples.isEmpty()) return r;
    r.xmin = int32_t(floorDiv(samples.xmin, q));
    r.ymin = int32_t(floorDiv(samples.ymin, q));
    r.xmax = int32_t(floorDiv(int64_t(samples.xmax) + q, q));
    r.ymax = int32_t(floorDiv(int64_t(samples.ymax) + q, q));
    r.xmin = std::max(r.xmin, clip.xmin);
    r.xmax = std::min(r.xmax, clip.xmax);
    r.ymin = std::max(r.ymin, clip.ymin);
    r.ymax = std::min(r.ymax, clip.ymax);
    if (r.xmin >= r.xmax || r.ymin >= r.ymax) r.setEmpty();
    return r;
}

RenderHost* hostFor(BitmapSurface& destination, SBitmapCore& store) {
    if (store.host()) return store.host();
    return dynamic_cast<RenderHost*>(destination.owner());
}

// A raster context over a locked destination, with the host's main
// allocators, reset on every exit.
class DrawContext {
public:
    DrawContext(RenderHost& host, BitmapSurface& destination, const SRECT& clip, int32_t q)
        : context_(host.globals(), &host) {
        if (!host.rasterTablesReady()) initRasterTables(host);
        context_.player = &host;
        context_.setup(&destination, &clip, q);
        RRunAllocator* runs;
        TempAlloc* temp;
        RActiveEdgeAllocator* edges;
        host.bandAllocators(0, runs, temp, edges, q);
        context_.useAllocators(runs, edges, temp);
        context_.reset();
        // Drawn onto what the bitmap holds.
        context_.composite = 1;
    }
    ~DrawContext() { context_.reset(); }
    DrawContext(const DrawContext&) = delete;
    DrawContext& operator=(const DrawContext&) = delete;

    RasterContext& operator*() { return context_; }
    RasterContext* operator->() { return &context_; }

    // Paints what was added: through the mirror's variant when the
    // destination has one.
    void paint() {
        if (context_.surface && context_.surface->gpuMirror())
            context_.paintMirrored();
        else
            context_.paint();
    }

private:
    RasterContext context_;
};

// The node's own state, replaced for the draw and put back on every exit.
class NodeStateScope {
public:
    explicit NodeStateScope(DrawableSubtree& node) : node_(node) {
        matrix_ = node.matrix();
        transform_ = node.colorTransform();
        flags_ = node.flags();
        if (NodeThreeDState* three = node.threeD()) {
            projection_ = three->projection;
            hasThreeD_ = true;
        }
        node.setMatrix(node.identityMatrix());
        node.setColorTransform(ColorTransform{});
        node.setFlags(flags_ | DrawableSubtree::kVisible);
        if (NodeThreeDState* three = node.threeD()) three->projection = MATRIX::floating(1, 0, 0, 1);
    }
    ~NodeStateScope() {
        node_.setMatrix(matrix_);
        node_.setColorTransform(transform_);
        node_.setFlags((node_.flags() & ~DrawableSubtree::kVisible) | (flags_ & DrawableSubtree::kVisible));
        if (hasThreeD_)
            if (NodeThreeDState* three = node_.threeD()) three->projection = projection_;
    }
    NodeStateScope(const NodeStateScope&) = delete;
    NodeStateScope& operator=(const NodeStateScope&) = delete;

private:
    DrawableSubtree& node_;
    MATRIX matrix_;
    ColorTransform transform_;
    uint32_t flags_ = 0;
    MATRIX projection_;
    bool hasThreeD_ = false;
};

// The subtree detached from its parent, drawn through the display list's
// camera; both put back on every exit.
class DetachScope {
public:
    DetachScope(DrawableSubtree& node, DrawDisplayList& list, const MATRIX& camera,
                const DrawPerspective* perspective)
        : node_(node), list_(list), parent_(node.parentLink()), camera_(list.cameraMatrix()),
          perspective_(perspective != nullptr) {
        node.setParentLink(nullptr);
        list.setCameraMatrix(camera);
        if (perspective) list.setFallbackPerspective(perspective);
    }
    ~DetachScope() {
        if (perspective_) list_.setFallbackPerspective(nullptr);
        list_.setCameraMatrix(camera_);
        node_.setParentLink(parent_);
    }
    DetachScope(const DetachScope&) = delete;
    DetachScope& operator=(const DetachScope&) = delete;

private:
    DrawableSubtree& node_;
    DrawDisplayList& list_;
    void* parent_;
    MATRIX camera_;
    bool perspective_;
};

// The subtree's saved records, restored (and freed) on every exit.
class SavedStatesScope {
public:
    SavedStatesScope(DrawableSubtree& node, int32_t count) : node_(node) {
        if (count > kMaxSavedRecords) HXgc::GC::abortObjectTooLarge();
        records_.resize(size_t(count));
        saveNodeStates(node, records_.data());
    }
    ~SavedStatesScope() { restoreNodeStates(node_, records_.data()); }
    SavedStatesScope(const SavedStatesScope&) = delete;
    SavedStatesScope& operator=(const SavedStatesScope&) = delete;

private:
    DrawableSubtree& node_;
    std::vector<SavedNodeState> records_;
};

int32_t countNodes(DrawableSubtree& node) {
    int32_t n = 1;
    for (int32_t i = 0; i < node.childCount(); ++i)
        if (DrawableSubtree* c = node.child(i)) n += countNodes(*c);
    return n;
}

} // namespace

MATRIX scaleDrawMatrix(const MATRIX& m, int32_t q) {
    MATRIX out = m;
    if (m.floatForm()) {
        const float k = float(q) * 0.05f;
        out._fp.a *= k, out._fp.b *= k, out._fp.c *= k, out._fp.d *= k;
    } else {
        const double k = double(q) * 0.05;
        out._fixed.a = saturateToInt32(std::floor(m._fixed.a * k + 0.5));
        out._fixed.b = saturateToInt32(std::floor(m._fixed.b * k + 0.5));
        out._fixed.c = saturateToInt32(std::floor(m._fixed.c * k + 0.5));
        out._fixed.d = saturateToInt32(std::floor(m._fixed.d * k + 0.5));
    }
    out.tx = saturateToInt32(int64_t(q) * m.tx / 20);
    out.ty = saturateToInt32(int64_t(q) * m.ty / 20);
    return out;
}

// ---- Stores into surfaces

void drawStoreIntoSurface(BitmapSurface& destination, SBitmapCore& store, const DrawRecord& record,
                          const SRECT& clip, bool smoothing, int32_t q) {
    const int32_t w = store.width(), h = store.height();
    if (w <= 0 || h <= 0) return;
    if (q <= 0) q = 1;
    const bool plainBlend = record.blend == 0 || (record.blend == 1 && record.plainCopy);
    if ((store.format() == kBitmap1555 || store.format() == kBitmapArgb32) && record.matrix.isIdentity() &&
        record.colorTransform.flags == 0 && plainBlend && clip == SRECT{0, w, 0, h}) {
        const CopySource source(&store, 0);
        copyPixelsCore(source, destination, SRECT{0, w, 0, h}, SPOINT{0, 0}, nullptr, nullptr, false, nullptr,
                       BandRequest{store.host(), 0});
        return;
    }
    RenderHost* host = hostFor(destination, store);
    if (!host) return;
    const MATRIX m = scaleDrawMatrix(record.matrix, q);
    // Bitmap pixels to samples: the pixels in twips, then the draw matrix.
    const double A = 20 * m.getA(), B = 20 * m.getB(), C = 20 * m.getC(), D = 20 * m.getD();
    const double det = A * D - B * C;
    if (det == 0 || !std::isfinite(det)) return;
    // Device pixels to bitmap pixels, 16.16.
    const double ia = D * q / det, ib = -B * q / det, ic = -C * q / det, id = A * q / det;
    const double tx = m.tx, ty = m.ty;
    const double itx = -(ia * tx + ic * ty) / q, ity = -(ib * tx + id * ty) / q;
    auto fixed = [](double v) { return saturateToInt32(std::floor(v * 65536.0 + 0.5)); };
    const MATRIX inverse = MATRIX::fixed(fixed(ia), fixed(ib), fixed(ic), fixed(id), fixed(itx), fixed(ity));
    MATRIX fillMatrix = MATRIX::floating(float(A), float(B), float(C), float(D), m.tx, m.ty);

    SurfaceLock lock(destination, nullptr, 1);
    if (!lock) return;
    RColor fill;
    DrawContext context(*host, destination, clip, q);
    context->bitmapFlags = smoothing ? 1 : 0;
    // Clipped bitmap fills: 65 smoothed, 67 with hard edges.
    fill.setBitmap(&record.colorTransform, &store, smoothing ? 1 : 3, fillMatrix, inverse);
    fill.orderKey = 0;
    fill.setup(&*context);
    auto corner = [&](double x, double y) {
        const double px = A * x + C * y + tx, py = B * x + D * y + ty;
        return SPOINT{saturateToInt32(std::floor(px + 0.5)), saturateToInt32(std::floor(py + 0.5))};
    };
    const SPOINT p[4] = {corner(0, 0), corner(w, 0), corner(w, h), corner(0, h)};
    REdge* head = nullptr;
    EdgeSink sink(host, nullptr, &head);
    sink.fill1 = &fill;
    sink.rule = REdge::kRuleEvenOdd;
    for (int i = 0; i < 4; ++i) {
        SCURVE segment;
        segment.setLine(p[i], p[(i + 1) % 4]);
        REdge::add(sink, segment);
    }
    if (head) {
        context->addShape(head, &fill, nullptr, nullptr);
        context.paint();
    }
    context->reset();
    fill.releasePaint();
    REdge::freeList(head);
}

// ---- Bitmaps into bitmaps

int32_t BitmapDataCore::drawBitmap(BitmapDataCore& source, const DrawRecord& record, const SRECT& clipIn,
                                   bool smoothing, int32_t q) {
    if (q <= 0) q = 1;
    ensureOwnPixels();
    if (!surface() || !source.hasPixels()) return 0;
    SRECT clip = clipIn;
    clip.xmin = std::max(clip.xmin, 0);
    clip.ymin = std::max(clip.ymin, 0);
    clip.xmax = std::min(clip.xmax, width());
    clip.ymax = std::min(clip.ymax, height());
    if (clip.isEmpty() || clip.xmin >= clip.xmax || clip.ymin >= clip.ymax) return 0;
    const MATRIX m = scaleDrawMatrix(record.matrix, q);
    SRECT bounds;
    m.transformRect(SRECT{0, source.width() * 20, 0, source.height() * 20}, bounds);
    const SRECT changed = toChangedPixels(bounds, q, clip);
    if (SBitmapCore* shared = source.sharedStore()) {
        if (shared->cacheItem()) shared->cacheItem()->moveToFront();
        drawStoreIntoSurface(*surface(), *shared, record, clip, smoothing, q);
    } else {
        SBitmapCore view(player());
        view.attachSurface(source.surface(), source.width(), source.height());
        if (player() && (player()->compatibilityFlags() & kDrawnBitmapLevels)) view.setNoLevels(false);
        drawStoreIntoSurface(*surface(), view, record, clip, smoothing, q);
        view.deleteLevels();
    }
    markDirty(changed, true);
    return 0;
}

// ---- Display objects into bitmaps

int32_t checkDrawAccess(SecurityContext* caller, DrawableSubtree& node, DrawAccessError& error) {
    auto fail = [&](int32_t kind, std::string url) {
        error.kind = kind;
        error.securityContext = caller;
        error.url = url.empty() ? DrawAccessError::kUnknownUrl : std::move(url);
        return -1;
    };
    SecurityContext* loaded = nullptr;
    std::string url;
    const DrawableSubtree::LoadedContent content = node.loadedContent(&loaded, &url);
    SecurityContext* target =
        content == DrawableSubtree::LoadedContent::Content ? loaded : node.securityContext();
    if (content == DrawableSubtree::LoadedContent::UnreadableUrl)
        return fail(DrawAccessError::kUnreadableFile, url);
    if (content == DrawableSubtree::LoadedContent::NothingUnreadable)
        return fail(DrawAccessError::kUnreadableFile, std::string());
    const std::string targetUrl = target ? target->urlText() : std::string();
    const int32_t answer = node.securityManagerAnswer(caller);
    if (answer != 0 && answer != 1) return fail(answer, targetUrl);
    if (answer == 0 && caller != target) {
        const int32_t result = SecurityContext::accessResultTo(caller, target);
        if (result != 1) return fail(result, targetUrl);
    }
    int32_t n = 1;
    for (int32_t i = 0; i < node.childCount(); ++i) {
        DrawableSubtree* c = node.child(i);
        if (!c) continue;
        const int32_t k = checkDrawAccess(caller, *c, error);
        if (k < 0) return -1;
        n += k;
    }
    return n;
}

int32_t saveNodeStates(DrawableSubtree& node, SavedNodeState* records, int32_t position) {
    SavedNodeState& r = records[position++];
    r.deviceBounds = node.deviceBounds();
    r.flags = node.flags();
    if (NodeThreeDState* three = node.threeD()) {
        r.threeD = *three;
    } else {
        r.threeD = NodeThreeDState{};
        r.threeD.projection = node.identityMatrix();
    }
    for (int32_t i = 0; i < node.childCount(); ++i)
        if (DrawableSubtree* c = node.child(i)) position = saveNodeStates(*c, records, position);
    return position;
}

int32_t restoreNodeStates(DrawableSubtree& node, const SavedNodeState* records, int32_t position) {
    const SavedNodeState& r = records[position++];
    node.setDeviceBounds(r.deviceBounds);
    node.setFlags(r.flags);
    if (NodeThreeDState* three = node.threeD()) *three = r.threeD;
    node.invalidate();
    for (int32_t i = 0; i < node.childCount(); ++i)
        if (DrawableSubtree* c = node.child(i)) position = restoreNodeStates(*c, records, position);
    return position;
}

int32_t BitmapDataCore::drawDisplayObject(SecurityContext* caller, DrawableSubtree& node,
                                          const MATRIX& matrix, const SRECT& clipIn, DrawAccessError& error,
                                          int32_t quality, bool best, bool linear) {
    const int32_t n = checkDrawAccess(caller, node, error);
    if (n < 0) return -5;
    ensureOwnPixels();
    if (!surface()) return 0;
    DrawDisplayList& list = node.drawDisplayList();
    const int32_t q = quality == -1 ? std::max(list.sampleFactor(), 1) : quality;
    if (q <= 0) return 0;
    const MATRIX m = scaleDrawMatrix(matrix, q);
    SRECT clip = clipIn;
    clip.xmin = std::max(clip.xmin, 0);
    clip.ymin = std::max(clip.ymin, 0);
    clip.xmax = std::min(clip.xmax, width());
    clip.ymax = std::min(clip.ymax, height());
    if (clip.isEmpty() || clip.xmin >= clip.xmax || clip.ymin >= clip.ymax) return 0;

    // Everything the draw changes on the tree is put back by these scopes,
    // whichever way the draw ends.
    NodeStateScope ownState(node);
    SRECT bounds = node.boundsThrough(m);
    if (bounds.isEmpty()) return 0;
    SRECT changed;
    {
        SavedStatesScope saved(node, n);
        RenderHost* host = player();
        if (!host) return 0;
        SurfaceLock lock(*surface(), nullptr, 1);
        if (!lock) return 0;
        DrawContext context(*host, *surface(), clip, q);
        int32_t mode = list.qualityMode();
        if (quality != -1 && quality <= 16) {
            if (quality == 1)
                mode = 0;
            else if (quality == 2 || quality == 4 || quality == 8 || quality == 16)
                mode = best ? 5 : 1;
        }
        context->qualityCode = mode;
        // As on the stage: anti-aliased drawing lets bitmap fills (and the
        // surfaces of 3D nodes) smooth, high quality lets minified bitmaps
        // average their area.
        context->bitmapFlags = uint8_t(mode & 1);
        context->highQuality = uint8_t((mode & 4) != 0);
        if (quality != -1 && linear) context->linearLight = 1;
        {
            // Three-dimensional children without a projection above them
            // look at the middle of the clip.
            const bool fallback = !node.ancestorHasProjection();
            DrawPerspective perspective;
            perspective.centre = FPOINT{float(clip.xmax - clip.xmin) * 0.5f * float(q),
                                        float(clip.ymax - clip.ymin) * 0.5f * float(q)};
            DetachScope detached(node, list, m, fallback ? &perspective : nullptr);
            list.updateTree(node, *context, list.rendersThroughGpu() ? surface()->gpuMirror() : nullptr);
            context.paint();
        }
        const int32_t margin = node.filterMargin();
        if (margin > 0) bounds.inflate(margin);
        changed = toChangedPixels(bounds, q, clip);
    }
    markDirty(changed, true);
    return 0;
}

} // namespace player
