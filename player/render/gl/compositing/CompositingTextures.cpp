// Textures in the compositing: bitmap fills and their uniforms, textured
// quads and offset triangles, glyphs, texture rectangles and projective
// polygons, buffer-object draws, the bitmap stores' textures and the pool
// of buffer names.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/gl/GlConstants.h"
#include "host/gl/GlContext.h"
#include "player/display/FilterList.h"
#include "player/render/gl/compositing/AffineMaps.h"
#include "player/render/gl/compositing/GLCompositingContext.h"
#include "player/render/gl/program/GLProgram.h"
#include "player/render/soft/bitmap/BitmapCache.h"
#include "player/render/soft/bitmap/GpuFrameSink.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/raster/LayerRecord.h"

namespace player {

namespace {

FMATRIX floatsOfModel(const MATRIX& m) {
    FMATRIX f;
    m.toFloat(f);
    return f;
}

// A fill that puts each texel on one device pixel, upright, at a whole
// pixel: drawn as a copy (sampled nearest), as the software copies such
// bitmaps, so its edge pixels keep their colours.
bool copiesPixels(const FMATRIX& m, const FMATRIX& f, int32_t aaShift) {
    const double s = double(1 << aaShift), slack = 16.0 / 65536.0;
    const double a = double(f.a) * m.a + double(f.b) * m.c, d = double(f.c) * m.b + double(f.d) * m.d;
    const double b = double(f.a) * m.b + double(f.b) * m.d, c = double(f.c) * m.a + double(f.d) * m.c;
    if (std::fabs(b) > slack * s || std::fabs(c) > slack * s) return false;
    if (std::fabs(a / s - 1.0) > slack || std::fabs(d / s - 1.0) > slack) return false;
    const double x = (double(m.a) * f.tx + double(m.c) * f.ty + m.tx) / s;
    const double y = (double(m.b) * f.tx + double(m.d) * f.ty + m.ty) / s;
    return std::fabs(x - std::round(x)) < 1.0 / 64 && std::fabs(y - std::round(y)) < 1.0 / 64;
}

// Texture coordinates of content smaller than its allocation end half a
// texel inside the content.
void scaleToContent(float m[16], const GPUTextureSource& texture, uint32_t flags) {
    if (!(flags & GPUTextureSource::kPadded)) return;
    const float sx = (float(texture.contentWidth()) - 0.5f) / float(texture.width());
    const float sy = (float(texture.contentHeight()) - 0.5f) / float(texture.height());
    for (int32_t i : {0, 4, 8, 12}) m[i] *= sx;
    for (int32_t i : {1, 5, 9, 13}) m[i] *= sy;
}

} // namespace

bool GLCompositingContext::setBitmapUniforms(GLProgram& program, GPUBitmapFill& fill,
                                             GPUTextureSource& texture, const MATRIX& model, bool world,
                                             const ColorTransform* ct) {
    if (ct) setColorTransformUniforms(*ct);
    const int32_t tw = texture.width(), th = texture.height();
    if (tw <= 0 || th <= 0) return false;
    const uint32_t flags = texture.flags(*this);
    float matrix[16];
    int32_t bias = 0;
    int32_t filter = fill.smoothing ? 2 : 3;
    if (fill.projective && fill.perVertexUVT) {
        // u and v from 0 at the first texel's centre to 1 at the last's; an
        // unsmoothed lookup halfway between two texels takes the first, as
        // the software's rounding does.
        std::memcpy(matrix, fill.textureMatrix, sizeof matrix);
        const float cw = float(std::max(texture.contentWidth(), 1)),
                    ch = float(std::max(texture.contentHeight(), 1));
        const float centre = fill.smoothing ? 0.5f : 0.5f - 1.0f / 256;
        const float map[4] = {(cw - 1) / float(tw), (ch - 1) / float(th), centre / float(tw),
                              centre / float(th)};
        program.setUniform4fv("u_texelMap", map, 1);
        program.setUniform2f("u_cornerStep", -0.5f, flipY_ ? 0.5f : -0.5f);
    } else if (fill.projective || fill.perVertexUVT) {
        std::memcpy(matrix, fill.textureMatrix, sizeof matrix);
        scaleToContent(matrix, texture, flags);
    } else {
        if (flags & (GPUTextureSource::kTwoPlanes | GPUTextureSource::kTwoPlanesAlpha)) {
            float yuv[9], offset[3];
            yuvToRgb(flags, yuv, offset);
            program.setUniformMatrix3("u_yuvtorgb", yuv, 1);
            program.setUniform3fv("u_yuvoffset", offset, 1);
        }
        filter = affineBitmapSampling(fill, texture, flags, model, world, matrix, bias);
    }
    program.setUniformMatrix4("u_textureMatrix", matrix, 1);
    return texture.bind(*this, 0, bias, filter);
}

int32_t GLCompositingContext::affineBitmapSampling(GPUBitmapFill& fill, const GPUTextureSource& texture,
                                                   uint32_t flags, const MATRIX& model, bool world,
                                                   float matrix[16], int32_t& bias) {
    const int32_t tw = texture.width(), th = texture.height();
    const FMATRIX m = floatsOfModel(model);
    const FMATRIX& f = fill.matrix;
    const bool copied = fill.smoothing && !world && copiesPixels(m, f, aaShift_);
    bias = 0;
    if (flags & GPUTextureSource::kMipLevels) {
        const float A = f.a * m.a + f.c * m.b, B = f.a * m.c + f.c * m.d;
        const float C = f.b * m.a + f.d * m.b, D = f.b * m.c + f.d * m.d;
        bias = mipLevelBias(A, B, C, D, aaShift_);
    }
    if (!world && fill.cachedMatrixValid) {
        std::memcpy(matrix, fill.textureMatrix, 16 * sizeof(float));
    } else {
        // The unit square of the texture to local space.
        const AffineMap toLocal{
            f.a * float(tw), f.b * float(tw), f.c * float(th), f.d * float(th), f.tx, f.ty};
        AffineMap inverse;
        FMATRIX::invert(world ? concatAffine(m, toLocal) : toLocal, inverse);
        affineToMatrix4(inverse, matrix);
        scaleToContent(matrix, texture, flags);
        if (!world) fill.cacheTextureMatrix(matrix);
    }
    return fill.smoothing && !copied ? 2 : 3;
}

bool GLCompositingContext::selectBatchedBitmap(GPUBitmapFill& fill, const GpuRenderState& state) {
    SBitmapCore* store = fill.texture;
    if (!store || frameSinkOf(store) || store->textureOwner() != this) return false;
    auto* held = dynamic_cast<StoreGLTexture*>(store->texture());
    if (!held || !held->holdsPixels()) return false;
    StoreTextureSource source(store);
    if (source.width() <= 0 || source.height() <= 0) return false;
    PendingFill& p = pending_;
    int32_t bias = 0;
    const int32_t filter =
        affineBitmapSampling(fill, source, source.flags(*this), state.matrix, false, p.textureMatrix, bias);
    const uint32_t wanted = filter == 2 ? hostgl::kLinear : hostgl::kNearest;
    // A skipped mip level is another store's texture; a filter to change
    // would change it for the open batches that sample the texture too.
    if (bias != 0 || held->texture().filter() != wanted) return false;
    // The store keeps its place in the bitmap cache as a bind would keep
    // it; the batch binds the texture itself when it draws.
    if (BitmapCacheItem* item = store->cacheItem()) item->moveToFront();
    p.kind = kBatchBitmap;
    p.ramp = held->texture().glName();
    p.wrap = wanted;
    return p.ramp != 0;
}

void GLCompositingContext::setQuadViewTransform(GLProgram& program) {
    const RenderTargetState* target = currentTarget();
    if (!target) return;
    const float w = float(target->width()), h = float(target->height());
    const float view[4] = {2.0f / w, flipY_ ? -2.0f / h : 2.0f / h, -1.0f, flipY_ ? 1.0f : -1.0f};
    program.setUniform4fv("u_viewTransform", view, 1);
    program.setUniform1f("u_screenDepth", target->currentDepth);
}

bool GLCompositingContext::selectTexture(GPUTextureSource& texture, const SRECT& s, const SRECT& placed,
                                         const GpuRenderState* state, int32_t defaultMode) {
    skipDraws_ = owner_->scissorEmpty() ? 1 : 0;
    if (skipDraws_) return true;
    const int32_t tw = texture.width(), th = texture.height();
    if (!currentTarget() || tw <= 0 || th <= 0) return false;
    const ColorTransform* ct = nullptr;
    int32_t mode = defaultMode;
    uint32_t flags = 0;
    if (state) {
        if (state->colorTransform.flags != 0) {
            ct = &state->colorTransform;
            flags = colorTransformFlags(*ct);
        }
        mode = resolveBlendMode(&state->blends, defaultMode);
    }
    if (texture.flags(*this) & GPUTextureSource::kSwizzled) flags |= ProgramKey::kSwapRedBlue;
    GLProgram* program = selectProgram(ProgramKey::make(ProgramKey::kTexturedQuad, flags, mode, this));
    if (!program) return false;
    setQuadTransforms(*program, texture, s, placed);
    setBlendMode(mode);
    if (ct) setColorTransformUniforms(*ct);
    return texture.bind(*this, 0, 0, 1);
}

void GLCompositingContext::setQuadTransforms(GLProgram& program, GPUTextureSource& texture, const SRECT& s,
                                             const SRECT& placed) {
    const int32_t tw = texture.width(), th = texture.height();
    float matrix[16];
    setIdentity4x4(matrix);
    matrix[0] = float(s.xmax - s.xmin) / float(tw);
    matrix[5] = float(s.ymax - s.ymin) / float(th);
    matrix[12] = float(s.xmin) / float(tw);
    matrix[13] = float(s.ymin) / float(th);
    if (flipY_) {
        matrix[5] = -matrix[5];
        matrix[13] = 1.0f - matrix[13] - float(th - texture.contentHeight()) / float(th);
    }
    program.setUniformMatrix4("u_textureMatrix", matrix, 1);
    setQuadViewTransform(program);
    const float model[4] = {float(placed.xmax - placed.xmin), 0, 0, float(placed.ymax - placed.ymin)};
    const float offset[4] = {float(placed.xmin), float(placed.ymin), 0, 1};
    program.setUniform4fv("u_modelTransform", model, 1);
    program.setUniform4fv("u_modelOffset", offset, 1);
}

bool GLCompositingContext::drawTexture(GPUTextureSource& texture, const SRECT& source,
                                       const SRECT& destination, const GpuRenderState* state,
                                       int32_t defaultMode) {
    return selectTexture(texture, source, destination, state, defaultMode);
}

bool GLCompositingContext::setGlyphFill(const GpuRenderState& state, GPUTextureSource& glyphs) {
    skipDraws_ = owner_->scissorEmpty() ? 1 : 0;
    if (skipDraws_) return true;
    GLProgram* program =
        selectProgram(ProgramKey::make(ProgramKey::kColoredGlyphs, 0, kGlyphBlendMode, this));
    if (!program) return false;
    setViewTransform(*program);
    setModelUniforms(*program, state.matrix);
    // Texel coordinates to the texture's unit square.
    GPUBitmapFill fill;
    fill.setMatrix(FMATRIX{1, 0, 0, 1, 0, 0});
    if (!setBitmapUniforms(*program, fill, glyphs, state.matrix, false, nullptr)) return false;
    setBlendMode(kGlyphBlendMode);
    return true;
}

bool GLCompositingContext::drawTextureRect(const GpuRenderState& state, GPUTextureSource& texture,
                                           float scale, bool flip) {
    const int32_t tw = texture.width(), th = texture.height();
    if (tw <= 0 || th <= 0) return false;
    const uint32_t flags = texture.flags(*this);
    GPUBitmapFill fill;
    fill.smoothing = 1;
    fill.translucent = (flags & GPUTextureSource::kHasAlpha) ? 1 : 0;
    FMATRIX m = flip ? FMATRIX{scale, 0, 0, -scale, 0, scale * float(th)} : FMATRIX{scale, 0, 0, scale, 0, 0};
    const float cw = float(texture.contentWidth()), ch = float(texture.contentHeight());
    if (flags & GPUTextureSource::kPadded) {
        m.a *= cw / float(tw);
        m.tx *= cw / float(tw);
        m.d *= ch / float(th);
        m.ty *= ch / float(th);
    }
    fill.setMatrix(m);
    if (!selectFill(state, nullptr, 0, fill, &texture, nullptr, 0, nullptr)) return false;
    if (!skipDraws_) drawRect(0, 0, scale * cw, scale * ch);
    return true;
}

bool GLCompositingContext::drawPolygon(GPUTextureSource& texture, const GpuRenderState& source, int32_t count,
                                       const float* points, const float textureMatrix[16]) {
    if (count < 3 || count > 16 || !points || !textureMatrix) return false;
    GPUBitmapFill fill;
    fill.smoothing = 1;
    fill.translucent = (texture.flags(*this) & GPUTextureSource::kHasAlpha) ? 1 : 0;
    fill.projective = 1;
    std::memcpy(fill.textureMatrix, textureMatrix, sizeof fill.textureMatrix);
    GpuRenderState state = source;
    state.matrix.setIdentity(false);
    if (!selectFill(state, nullptr, 0, fill, &texture, nullptr, 0, nullptr)) return false;
    if (skipDraws_) return true;
    hostgl::GlContext* g = gl();
    if (!g) return false;
    float vertices[32];
    for (int32_t i = 0; i < count; ++i) {
        vertices[2 * i] = points[4 * i];
        vertices[2 * i + 1] = points[4 * i + 1];
    }
    beginDraw();
    setAttribute(0, 2, hostgl::kFloat, false, 0, vertices);
    g->DrawArrays(hostgl::kTriangleFan, 0, count);
    return true;
}

bool GLCompositingContext::drawVertexBuffers(VertexBuffer& positions, VertexBuffer* normals,
                                             VertexBuffer* bytes, VertexBuffer& indices) {
    if (skipDraws_) return true;
    hostgl::GlContext* g = gl();
    if (!g || !positions.hasName() || !indices.hasName() || indices.count() <= 0) return false;
    beginDraw();
    positions.bind();
    g->VertexAttribPointer(0, positions.components(), hostgl::kFloat, 0, 0, nullptr);
    g->EnableVertexAttribArray(0);
    if (normals && normals->hasName()) {
        normals->bind();
        g->VertexAttribPointer(1, normals->components(), hostgl::kFloat, 0, 0, nullptr);
        g->EnableVertexAttribArray(1);
    }
    if (bytes && bytes->hasName()) {
        bytes->bind();
        g->VertexAttribPointer(5, bytes->components(), hostgl::kUnsignedByte, 0, 0, nullptr);
        g->EnableVertexAttribArray(5);
    }
    bindArrayBuffer(0);
    indices.bind();
    g->DrawElements(hostgl::kTriangles, indices.count(), indices.indexType(), nullptr);
    g->BindBuffer(hostgl::kElementArrayBuffer, 0);
    g->DisableVertexAttribArray(1);
    g->DisableVertexAttribArray(5);
    // Attribute 0 now points into a buffer object, which no client array
    // matches; 1 and 5 are off.
    attributes_[0] = AttributeRecord();
    attributes_[0].enabled = 1;
    attributes_[1] = attributes_[5] = AttributeRecord();
    return true;
}

bool GLCompositingContext::applyFilters(GPUTextureSource& source, const SRECT& input, const SRECT& bounds,
                                        BitmapFilterCore* first, const FilterDrawState& state,
                                        const FilterScale& scale) {
    std::vector<BitmapFilterCore*> chain;
    for (BitmapFilterCore* f = first; f; f = f->next) chain.push_back(f);
    return applyFilterList(source, input, bounds, chain, state, scale);
}

bool GLCompositingContext::applyFilterList(GPUTextureSource& source, const SRECT& input, const SRECT& bounds,
                                           const std::vector<BitmapFilterCore*>& records,
                                           const FilterDrawState& state, const FilterScale& scale) {
    skipDraws_ = 0;
    if (!currentTarget() || input.isEmpty()) return false;
    std::vector<GPUFilter*> chain;
    for (BitmapFilterCore* f : records)
        if (auto* filter = f ? static_cast<GPUFilter*>(f->getGpuFilter(this)) : nullptr)
            chain.push_back(filter);
    if (chain.empty()) return false;
    GPUTextureSource* from = &source;
    SRECT rect = input;
    FilterQuad placed = FilterQuad::of(bounds);
    for (size_t i = 0; i < chain.size(); ++i) {
        const bool last = i + 1 == chain.size();
        if (!chain[i]->run(*from, last, rect, placed, state, float(scale.x), float(scale.y))) return false;
        if (!last) from = filterTarget(1);
        if (!from) return false;
    }
    return true;
}

bool GLCompositingContext::beginFilters(const SRECT& bounds) {
    RenderTargetState* top = currentTarget();
    if (!top || maskCapture_ || bounds.isEmpty() || !inFrame_) return false;
    SRECT area;
    SRECT::intersectionOf(area, bounds, top->bounds);
    if (area.isEmpty()) return false;
    // Its size in steps of 32, the step its storage is allocated in, so
    // that what is drawn and what the filters sample have one scale.
    const int32_t w = (top->width() + 31) & ~31, h = (top->height() + 31) & ~31;
    OffscreenLayer* layer = acquireLayer(false, w, h);
    if (!layer) return false;
    sizeLayer(*layer, w, h);
    if (!layer->reset(*this, OffscreenLayer::kOwnTexture) || !pushTarget(layer)) {
        returnLayer(layer);
        return false;
    }
    pushScissor(area);
    layer->buffersInUse |= kColor;
    clearTargetRect(nullptr, 0);
    filterLayers_.push_back(FilterLayer{layer, area});
    return true;
}

void GLCompositingContext::endFilters(const FilterList& filters, const FilterScale& scale,
                                      const LayerRecord* blends) {
    if (filterLayers_.empty()) return;
    const FilterLayer open = filterLayers_.back();
    filterLayers_.pop_back();
    OffscreenLayer* layer = open.layer;
    if (currentTarget() != layer) return;
    // The area in GL rows of the layer, and of the target below.
    const SRECT input = flipped(open.area);
    popTarget();
    layer->finish(*this);
    const SRECT placed = flipped(open.area);
    std::vector<BitmapFilterCore*> chain;
    for (const FilterRecord* r = filters.head; r; r = r->next)
        chain.push_back(const_cast<BitmapFilterCore*>(r->rasterFilter()));
    // The node's blend mode applies to its filtered image.
    GpuRenderState state;
    state.matrix.setIdentity(false);
    state.colorTransform.setIdentity();
    if (blends) {
        const int32_t n = std::min<int32_t>(blends->depth, BlendModeList::kCapacity);
        state.blends.count = uint8_t(n);
        std::copy(blends->ids, blends->ids + n, state.blends.ids);
        std::copy(blends->kinds, blends->kinds + n, state.blends.modes);
    }
    FilterDrawState drawState;
    drawState.blendMode = resolveBlendMode(&state.blends, 1);
    const bool drawn = (layer->dirtyBuffers & kColor) == 0 &&
                       applyFilterList(*layer, input, placed, chain, drawState, scale);
    if (!drawn && !(layer->dirtyBuffers & kColor)) {
        // Drawn without the filters, as the node would be without them.
        if (drawTexture(*layer, open.area, open.area, &state, 1)) drawUnitQuad();
    }
    returnLayer(layer);
}

GpuFilter* GLCompositingContext::createGpuFilter(const BitmapFilterCore& filter) {
    return createGpuFilterFor(*this, filter);
}

OffscreenLayer* GLCompositingContext::filterTarget(int32_t which) {
    if (which < 0 || which > 2) return nullptr;
    std::unique_ptr<OffscreenLayer>& target = filterTargets_[which];
    if (!target) {
        target = std::make_unique<OffscreenLayer>(owner_->layerTargetOwner(), false);
        target->setSize(64, 64);
    }
    return target.get();
}

void GLCompositingContext::keepAsTargetA(const GPUTextureSource* source) {
    for (int32_t i : {1, 2})
        if (filterTargets_[i] && filterTargets_[i].get() == source)
            std::swap(filterTargets_[0], filterTargets_[i]);
}

void GLCompositingContext::useProgram(GLProgram* program) {
    flushBatches();
    pending_.active = 0;
    if (!program || program == currentProgram_) return;
    program->use();
    currentProgram_ = program;
}

void GLCompositingContext::scissorChanged() {
    flushBatches();
    RenderTargetState* target = currentTarget();
    owner_->applyScissor(target ? target->topScissor() : nullptr);
}

bool GLCompositingContext::drawBitmap(SBitmapCore* store, const SRECT& bounds, const MATRIX& matrix,
                                      const ColorTransform& transform, const LayerRecord* blends,
                                      bool smoothing) {
    if (!store || bounds.isEmpty() || !currentTarget()) return false;
    GPUBitmapFill fill;
    fill.texture = store;
    fill.smoothing = smoothing ? 1 : 0;
    fill.translucent =
        store->hasAlpha() || (transform.flags != 0 && (transform.aMul < 256 || transform.aAdd < 0)) ? 1 : 0;
    // One bitmap pixel to 20 twips.
    fill.setMatrix(FMATRIX{20, 0, 0, 20, 0, 0});
    GpuRenderState state;
    state.matrix = matrix;
    state.colorTransform = transform;
    if (blends) {
        const int32_t n = std::min<int32_t>(blends->depth, BlendModeList::kCapacity);
        state.blends.count = uint8_t(n);
        std::copy(blends->ids, blends->ids + n, state.blends.ids);
        std::copy(blends->kinds, blends->kinds + n, state.blends.modes);
    }
    if (!setFill(state, 0, fill, nullptr, 0)) return false;
    return drawRect(float(bounds.xmin), float(bounds.ymin), float(bounds.xmax), float(bounds.ymax));
}

// ---- The bitmap stores' textures

StoreTexture* GLCompositingContext::createTexture(SBitmapCore* store) {
    return store ? new StoreGLTexture(this, store) : nullptr;
}

void GLCompositingContext::adoptBitmap(SBitmapCore* store) {
    if (store && std::find(stores_.begin(), stores_.end(), store) == stores_.end()) stores_.push_back(store);
}

void GLCompositingContext::forgetBitmap(SBitmapCore* store) {
    stores_.erase(std::remove(stores_.begin(), stores_.end(), store), stores_.end());
}

uint32_t GLCompositingContext::textureFlags(int32_t textureFormat) const {
    return formats_.formatNeedsSwizzle(textureFormat) ? GPUTextureSource::kSwizzled : 0u;
}

// ---- Buffer objects

std::unique_ptr<VertexBuffer> GLCompositingContext::createVertexBuffer() {
    uint32_t name = 0;
    if (!freeBufferNames_.empty()) {
        name = freeBufferNames_.back();
        freeBufferNames_.pop_back();
    } else if (hostgl::GlContext* g = gl()) {
        g->GenBuffers(1, &name);
    }
    auto buffer = std::make_unique<VertexBuffer>(this, name);
    if (name) buffers_.push_back(buffer.get());
    return buffer;
}

void GLCompositingContext::forgetVertexBuffer(VertexBuffer* buffer) {
    buffers_.erase(std::remove(buffers_.begin(), buffers_.end(), buffer), buffers_.end());
}

void GLCompositingContext::recycleBufferName(uint32_t name) {
    if (name) freeBufferNames_.push_back(name);
}

} // namespace player

namespace player {

GlyphAtlas& GLCompositingContext::glyphAtlas() {
    if (!glyphAtlas_) glyphAtlas_ = std::make_unique<GlyphAtlas>(this, this);
    return *glyphAtlas_;
}

void GLCompositingContext::drawGlyphImage(GlyphBitmap& image, GlyphCache* cache, const SRECT& bounds,
                                          uint32_t color) {
    glyphAtlas().addGlyph(&image, cache, bounds, color);
}

void GLCompositingContext::flushGlyphs() {
    if (glyphAtlas_ && currentTarget()) glyphAtlas_->flush(this);
}

uint32_t GLCompositingContext::createCoverageTexture(const uint8_t* mask, int32_t width, int32_t height) {
    constexpr int32_t kCoverage = 14;
    if (!mask || width < 1 || height < 1) return 0;
    auto texture = std::make_unique<CoverageTexture>();
    texture->w = width;
    texture->h = height;
    if (!texture->texture.allocate(*this, width, height, kCoverage) ||
        !texture->texture.upload(*this, 0, 0, width, height, mask, width, kCoverage, nullptr)) {
        texture->texture.release(this, false);
        return 0;
    }
    const uint32_t id = nextCoverageTexture_++;
    if (nextCoverageTexture_ == 0) nextCoverageTexture_ = 1;
    coverageTextures_[id] = std::move(texture);
    return id;
}

bool GLCompositingContext::holdsCoverageTexture(uint32_t texture) const {
    const auto it = coverageTextures_.find(texture);
    return it != coverageTextures_.end() && it->second->texture.isReady();
}

void GLCompositingContext::releaseCoverageTexture(uint32_t texture) {
    const auto it = coverageTextures_.find(texture);
    if (it == coverageTextures_.end()) return;
    it->second->texture.release(tearingDown_ ? nullptr : this, false);
    coverageTextures_.erase(it);
}

void GLCompositingContext::drawCoverageTexture(uint32_t texture, const float corners[8],
                                               const float texels[8], uint32_t argb) {
    const auto it = coverageTextures_.find(texture);
    if (it == coverageTextures_.end() || !currentTarget()) return;
    // What the atlas holds back is drawn first, in its place.
    flushGlyphs();
    GpuRenderState state;
    const int32_t factor = std::max(1, antiAliasFactor());
    state.matrix = MATRIX::fixed(factor << 16, 0, 0, factor << 16, 0, 0);
    if (!setGlyphFill(state, *it->second)) return;
    uint32_t colors[4] = {argb, argb, argb, argb};
    const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
    drawGlyphTriangles(corners, texels, reinterpret_cast<const uint8_t*>(colors), indices, 6);
}

} // namespace player
