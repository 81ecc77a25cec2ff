// The textures of cached display nodes: each keeps what its node drew
// between frames. A frame draws again only the union of the node's dirty
// rectangles, in one pass through a layer attached to the texture, and
// composites the texture (through the node's filters when it has them)
// into the target below.
#include <algorithm>
#include <atomic>

#include "host/gl/GlConstants.h"
#include "host/gl/GlContext.h"
#include "player/display/FilterList.h"
#include "player/render/gl/compositing/GLCompositingContext.h"
#include "player/render/soft/filters/BitmapFilterCore.h"

namespace player {

namespace {

// The blend levels as the GPU state reads them.
void copyBlends(GpuRenderState& state, const LayerRecord* blends) {
    if (!blends) return;
    const int32_t n = std::min<int32_t>(blends->depth, BlendModeList::kCapacity);
    state.blends.count = uint8_t(n);
    std::copy(blends->ids, blends->ids + n, state.blends.ids);
    std::copy(blends->kinds, blends->kinds + n, state.blends.modes);
}

// Numbers are never given twice, not even by another context (one made
// after a loss): a node holding an old number finds no texture.
std::atomic<uint32_t> nextSurfaceNumber{1};

} // namespace

bool GLCompositingContext::holdsSurface(uint32_t surface) const {
    return surfaces_.count(surface) != 0;
}

GLCompositingContext::SurfaceTexture* GLCompositingContext::surfaceTexture(uint32_t surface) {
    auto it = surfaces_.find(surface);
    return it == surfaces_.end() ? nullptr : it->second.get();
}

bool GLCompositingContext::beginSurface(uint32_t& surface, int32_t width, int32_t height, SRECT& area) {
    if (!inFrame_ || maskCapture_ || !currentTarget() || width <= 0 || height <= 0) return false;
    if (switches().refuseSurfaces || width > maxTextureSize_ || height > maxTextureSize_) return false;
    // Storage in steps of 32, as the layers' is.
    const int32_t w = std::min((width + 31) & ~31, maxTextureSize_);
    const int32_t h = std::min((height + 31) & ~31, maxTextureSize_);
    SurfaceTexture* texture = surfaceTexture(surface);
    if (!texture) {
        auto made = std::make_unique<SurfaceTexture>();
        texture = made.get();
        surface = nextSurfaceNumber++;
        if (surface == 0) surface = nextSurfaceNumber++;
        surfaces_[surface] = std::move(made);
        recordGpuSurfaceOwner(surface, this);
    }
    const bool fresh = !texture->texture.isReady() || texture->w != w || texture->h != h;
    if (fresh) {
        if (!texture->texture.allocate(*this, w, h, TextureFormatTable::kRgba)) {
            forgetGpuSurface(surface);
            surfaces_.erase(surface);
            surface = 0;
            return false;
        }
        texture->w = w;
        texture->h = h;
        area = SRECT{0, width, 0, height};
    }
    texture->contentW = width;
    texture->contentH = height;
    SRECT::intersectionOf(area, area, SRECT{0, width, 0, height});
    if (area.isEmpty() || area.xmin >= area.xmax || area.ymin >= area.ymax) return false;
    OffscreenLayer* layer = acquireLayer(true, w, h);
    if (!layer) return false;
    layer->attachTexture(texture->texture.glName(), w, h);
    if (!layer->reset(*this, OffscreenLayer::kAttachedTexture) || !pushTarget(layer)) {
        returnLayer(layer);
        return false;
    }
    pushScissor(area);
    layer->buffersInUse |= kColor;
    clearTargetRect(nullptr, 0);
    scheduleDepthClear(nullptr, 0);
    surfaceLayers_.push_back(SurfaceLayer{layer, area});
    ++surfacePasses_;
    return true;
}

bool GLCompositingContext::scrollSurface(uint32_t surface, int32_t dx, int32_t dy) {
    SurfaceTexture* texture = surfaceTexture(surface);
    hostgl::GlContext* g = gl();
    RenderTargetState* below = currentTarget();
    if (!inFrame_ || maskCapture_ || !g || !below || g->apiMajorVersion() < 3 || !texture ||
        !texture->texture.isReady())
        return false;
    const int32_t w = texture->contentW, h = texture->contentH, tw = texture->w, th = texture->h;
    if (dx <= -w || dx >= w || dy <= -h || dy >= h) return false;
    if (dx == 0 && dy == 0) return true;
    // What stays in view, before and after the move (rows from the top),
    // then in the texture's GL rows.
    const SRECT from{std::max(0, -dx), std::min(w, w - dx), std::max(0, -dy), std::min(h, h - dy)};
    const auto glRows = [&](const SRECT& r) {
        return flipY_ ? SRECT{r.xmin, r.xmax, th - r.ymax, th - r.ymin} : r;
    };
    const SRECT source = glRows(from),
                destination = glRows(SRECT{from.xmin + dx, from.xmax + dx, from.ymin + dy, from.ymax + dy});
    applyPendingClears();
    OffscreenLayer* layer = acquireLayer(true, tw, th);
    if (!layer) return false;
    layer->attachTexture(texture->texture.glName(), tw, th);
    OffscreenLayer* copy = scratchCopy(tw, th);
    int32_t into = 0, through = 0;
    bool moved = false;
    if (layer->reset(*this, OffscreenLayer::kAttachedTexture) && layer->bind(*this)) {
        g->GetIntegerv(hostgl::kFramebufferBinding, &into);
        if (copy->reset(*this, OffscreenLayer::kOwnTexture) && copy->bind(*this)) {
            g->GetIntegerv(hostgl::kFramebufferBinding, &through);
            g->Disable(hostgl::kScissorTest);
            // Texture to copy where it stands, then back moved: a texture
            // cannot be read while it is drawn into.
            g->BindFramebuffer(hostgl::kReadFramebuffer, uint32_t(into));
            g->BindFramebuffer(hostgl::kDrawFramebuffer, uint32_t(through));
            g->BlitFramebuffer(source.xmin, source.ymin, source.xmax, source.ymax, source.xmin, source.ymin,
                               source.xmax, source.ymax, hostgl::kColorBufferBit, hostgl::kNearest);
            g->BindFramebuffer(hostgl::kReadFramebuffer, uint32_t(through));
            g->BindFramebuffer(hostgl::kDrawFramebuffer, uint32_t(into));
            g->BlitFramebuffer(source.xmin, source.ymin, source.xmax, source.ymax, destination.xmin,
                               destination.ymin, destination.xmax, destination.ymax, hostgl::kColorBufferBit,
                               hostgl::kNearest);
            g->BindFramebuffer(hostgl::kFramebuffer, uint32_t(into));
            moved = true;
            copy->finish(*this);
        }
        layer->finish(*this);
    }
    returnLayer(layer);
    owner_->invalidateStateCache();
    below->bind(*this);
    resetGlState();
    return moved;
}

void GLCompositingContext::endSurface() {
    if (surfaceLayers_.empty()) return;
    OffscreenLayer* layer = surfaceLayers_.back().layer;
    surfaceLayers_.pop_back();
    if (currentTarget() == layer) {
        popTarget();
        layer->finish(*this);
    }
    returnLayer(layer);
}

void GLCompositingContext::fillSurfaceRect(const SRECT& rect, uint32_t argb) {
    if (surfaceLayers_.empty() || currentTarget() != surfaceLayers_.back().layer) return;
    SRECT inside;
    SRECT::intersectionOf(inside, rect, surfaceLayers_.back().area);
    if (inside.xmin < inside.xmax && inside.ymin < inside.ymax) fillRectWithColor(inside, argb);
}

bool GLCompositingContext::drawSurface(uint32_t surface, const SRECT& source, int32_t x, int32_t y,
                                       const ColorTransform& transform, const LayerRecord* blends,
                                       const FilterList* filters, const FilterScale* scale) {
    SurfaceTexture* texture = surfaceTexture(surface);
    if (!texture || !currentTarget() || source.isEmpty()) return false;
    GpuRenderState state;
    state.matrix.setIdentity(false);
    state.colorTransform = transform;
    state.colorTransform.updateFlags();
    copyBlends(state, blends);
    const SRECT destination{x, x + source.xmax - source.xmin, y, y + source.ymax - source.ymin};
    if (filters && filters->count > 0 && scale) {
        std::vector<BitmapFilterCore*> chain;
        for (const FilterRecord* r = filters->head; r; r = r->next)
            chain.push_back(const_cast<BitmapFilterCore*>(r->rasterFilter()));
        // The texture's rows as GL holds them, and the place in the target.
        const int32_t th = texture->h;
        const SRECT input =
            flipY_ ? SRECT{source.xmin, source.xmax, th - source.ymax, th - source.ymin} : source;
        FilterDrawState drawState;
        drawState.blendMode = resolveBlendMode(&state.blends, 1);
        drawState.colorTransform = state.colorTransform.flags != 0 ? &state.colorTransform : nullptr;
        if (applyFilterList(*texture, input, flipped(destination), chain, drawState, *scale)) return true;
    }
    if (!drawTexture(*texture, source, destination, &state, 1)) return false;
    if (!skipDraws_) drawUnitQuad();
    return true;
}

bool GLCompositingContext::drawProjectedSurface(uint32_t surface, const float* points, int32_t count,
                                                const float mapping[3][4], float offsetX, float offsetY,
                                                const ColorTransform& transform, const LayerRecord* blends,
                                                const FilterList* filters, const FilterScale* scale,
                                                const SRECT* filtered) {
    SurfaceTexture* texture = surfaceTexture(surface);
    if (!texture || !points || count < 3 || count > 16 || !currentTarget()) return false;
    // With filters, the filtered image in a layer of its own, laid out as
    // the mapping reads it, stands for the texture.
    GPUTextureSource* image = texture;
    double tw = texture->w, th = texture->h, drawnRows = texture->h;
    OffscreenLayer* layer = nullptr;
    if (filters && filters->count > 0 && scale && filtered) {
        layer = filterSurfaceLayer(*texture, *filters, *scale, *filtered);
        if (!layer) return false;
        image = layer;
        // The storage the image is read from: a pooled layer may keep a
        // larger one than its size.
        const GLRenderTarget& target = layer->target();
        tw = target.resultStorageWidth() > 0 ? target.resultStorageWidth() : layer->width();
        th = target.resultStorageHeight() > 0 ? target.resultStorageHeight() : layer->height();
        drawnRows = layer->height();
    }
    // From a fragment's position (samples, its centre) to the mapping's
    // rows: X = x / f + offsetX. Each row as coefficients of x, y and 1.
    const double f = double(std::max(1, aaFactor_));
    double rows[3][3];
    for (int32_t r = 0; r < 3; ++r) {
        rows[r][0] = mapping[r][0] / f;
        rows[r][1] = mapping[r][1] / f;
        rows[r][2] = double(mapping[r][0]) * offsetX + double(mapping[r][1]) * offsetY + mapping[r][2];
    }
    // The surface pixel p (16.16, sampled at p) is texel (p + 0.5) of the
    // texture's storage; its rows as GL holds them. In homogeneous form,
    // each times W.
    float m[16] = {0};
    const int32_t columns[3] = {0, 1, 3};
    for (int32_t k = 0; k < 3; ++k) {
        const double u = rows[0][k] / 65536.0, v = rows[1][k] / 65536.0, w = rows[2][k];
        const double sv = (v + 0.5 * w) / th;
        m[columns[k] * 4 + 0] = float((u + 0.5 * w) / tw);
        // Flipped, the rows drawn count up from the storage's first row.
        m[columns[k] * 4 + 1] = float(flipY_ ? w * drawnRows / th - sv : sv);
        m[columns[k] * 4 + 2] = float(w);
        m[columns[k] * 4 + 3] = k == 2 ? 1.0f : 0.0f;
    }
    float records[64];
    for (int32_t i = 0; i < count; ++i) {
        records[4 * i] = points[2 * i];
        records[4 * i + 1] = points[2 * i + 1];
        records[4 * i + 2] = records[4 * i + 3] = 0;
    }
    GpuRenderState state;
    state.matrix.setIdentity(false);
    state.colorTransform = transform;
    state.colorTransform.updateFlags();
    copyBlends(state, blends);
    const bool drawn = drawPolygon(*image, state, count, records, m);
    if (layer) returnLayer(layer);
    return drawn;
}

OffscreenLayer* GLCompositingContext::filterSurfaceLayer(SurfaceTexture& texture, const FilterList& filters,
                                                         const FilterScale& scale, const SRECT& filtered) {
    const int32_t fw = filtered.xmax - filtered.xmin, fh = filtered.ymax - filtered.ymin;
    if (fw <= 0 || fh <= 0 || fw > maxTextureSize_ || fh > maxTextureSize_ || filtered.xmin > 0 ||
        filtered.ymin > 0)
        return nullptr;
    // In steps of 32, as the layers' storage is.
    const int32_t w = std::min((fw + 31) & ~31, maxTextureSize_),
                  h = std::min((fh + 31) & ~31, maxTextureSize_);
    OffscreenLayer* layer = acquireLayer(false, w, h);
    if (!layer) return nullptr;
    sizeLayer(*layer, w, h);
    if (!layer->reset(*this, OffscreenLayer::kOwnTexture) || !pushTarget(layer)) {
        returnLayer(layer);
        return nullptr;
    }
    layer->buffersInUse |= kColor;
    clearTargetRect(nullptr, 0);
    applyPendingClears();
    std::vector<BitmapFilterCore*> chain;
    for (const FilterRecord* r = filters.head; r; r = r->next)
        chain.push_back(const_cast<BitmapFilterCore*>(r->rasterFilter()));
    // The content in GL rows of its texture, and its place in the layer:
    // the filters' margins left and above it.
    const SRECT content{0, texture.contentW, 0, texture.contentH};
    const int32_t th = texture.h;
    const SRECT input = flipY_ ? SRECT{0, texture.contentW, th - texture.contentH, th} : content;
    const SRECT destination{-filtered.xmin, -filtered.xmin + texture.contentW, -filtered.ymin,
                            -filtered.ymin + texture.contentH};
    const bool ran = applyFilterList(texture, input, flipped(destination), chain, FilterDrawState{}, scale);
    popTarget();
    layer->finish(*this);
    if (!ran) {
        returnLayer(layer);
        return nullptr;
    }
    return layer;
}

void GLCompositingContext::releaseSurface(uint32_t surface) {
    auto it = surfaces_.find(surface);
    if (it == surfaces_.end()) return;
    it->second->texture.release(this, false);
    surfaces_.erase(it);
    forgetGpuSurface(surface);
}

void GLCompositingContext::releaseOrphanedSurfaces() {
    for (uint32_t surface : takeOrphanedGpuSurfaces(this)) releaseSurface(surface);
}

} // namespace player
