// The OpenGL ES 2 compositing context of a GPU display context: what the
// display list, meshes, fills and filters draw a frame through. It owns the
// GL state of the compositing: the stack of targets (the screen at the
// bottom, offscreen layers above), each target's scissor stack and deferred
// clears, clipping by scissor and stencil, stencil-then-cover fills, the
// depth layers that draw each pixel once, blending per blend mode, the
// vertex attribute cache, the layer pools and the program cache.
//
// Its own operations carry their own names; it also answers the display
// list's render-entry interface (IGPUCompositing) in those terms.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "player/display/GpuShapeDrawing.h"
#include "player/display/IGPUCompositing.h"
#include "player/geometry/ColorTransform.h"
#include "player/geometry/MATRIX.h"
#include "player/render/gl/compositing/AffineMaps.h"
#include "player/render/gl/compositing/CompositingOwner.h"
#include "player/render/gl/compositing/GLTexture.h"
#include "player/render/gl/compositing/GPUTextureSource.h"
#include "player/render/gl/compositing/GradientRamp.h"
#include "player/render/gl/compositing/OffscreenLayer.h"
#include "player/render/gl/compositing/ProgramCache.h"
#include "player/render/gl/compositing/ProgramText.h"
#include "player/render/gl/compositing/RampAtlas.h"
#include "player/render/gl/compositing/RenderTargetState.h"
#include "player/render/gl/compositing/TextureFormats.h"
#include "player/render/gl/compositing/VertexBuffer.h"
#include "player/render/gl/filters/GPUFilter.h"
#include "player/render/gl/mesh/MeshCache.h"
#include "player/render/gl/mesh/MeshCompositing.h"
#include "player/render/gl/mesh/MorphMesh.h"
#include "player/render/gl/mesh/ShapeMeshBuilder.h"
#include "player/render/gl/text/GlyphAtlas.h"
#include "player/render/soft/bitmap/TextureOwner.h"
#include "player/render/soft/filters/GPUResource.h"
#include "player/render/soft/glyph/GpuGlyphTarget.h"
#include "player/render/soft/vector/GpuRenderState.h"
#include "player/render/soft/vector/GpuStyles.h"

namespace hostgl {
class GlContext;
}

namespace player {

class BitmapFilterCore;
class GLProgram;
class GpuFilter;
class ShapeMeshGroup;
struct CharacterRecord;
struct LayerRecord;
struct Scale9Record;
struct GPUGradient;

// One vertex attribute as last handed to GL.
struct AttributeRecord {
    // A client pointer, or an offset into the array buffer named.
    const void* pointer = nullptr;
    uint32_t arrayBuffer = 0;
    int32_t components = 0;
    int32_t stride = 0;
    uint32_t type = 0;
    uint8_t normalized = 0;
    uint8_t enabled = 0;
};

// The stroke a draw extrudes: width (world units), miter limit, scale mode.
struct GpuStrokeStyle {
    float width = 0;
    float miterLimit = 3;
    int32_t scaleMode = 0;
};

class GLCompositingContext : public IGPUCompositing,
                             public GpuShapeDrawing,
                             public GpuGlyphCompositor,
                             public GPUResourceOwner,
                             public GpuFilterFactory,
                             public TextureOwner,
                             public MeshCompositing {
public:
    static constexpr int32_t kAttributes = 8;
    static constexpr int32_t kStencilBits = 8;
    // The byte budget of the mesh cache.
    static constexpr int32_t kMeshCacheBudget = 20971520;

    explicit GLCompositingContext(CompositingOwner* owner);
    ~GLCompositingContext() override;

    // ---- Set-up and teardown
    // Builds the texture format table for the device and reads its largest
    // texture size and whether it draws 32-bit indices; true.
    bool initialize();
    // Outside a frame the owner's context is made current.
    void ensureCurrent();
    // Forgets the attribute cache, the current program and the blend state.
    void resetGlState();
    // Releases every GL object the context holds.
    void releaseResources();

    // ---- Index widths
    // A mesh of at most this many points draws its indices as 16-bit lists;
    // a larger one as they are (32-bit) where the device draws them, else
    // split into draws of at most this many vertices each.
    static constexpr int32_t kNarrowIndexVertices = 65536;
    bool wideIndices() const { return wideIndices_ != 0; }
    // Holds the context to 16-bit draws (a device without 32-bit indices),
    // or gives it back the device's choice. Index lists uploaded 32-bit are
    // dropped on the way to 16-bit draws: their meshes draw from client
    // memory, split. Lists left un-uploaded draw from client memory either
    // way.
    void setWideIndices(bool on);

    // ---- Textures and buffers
    const TextureFormatTable& textureFormats() const { return formats_; }
    bool formatNeedsSwizzle(int32_t format) const { return formats_.formatNeedsSwizzle(format); }
    // Lowers a size to the device's largest texture.
    void clampTextureSize(int32_t& width, int32_t& height) const;
    // Whether uploads may give the length of padded rows.
    bool hasUnpackRowLength() const { return unpackRowLength_ != 0; }
    void reportOutOfMemory() {
        if (owner_) owner_->reportGpuOutOfMemory();
    }
    // A vertex or index buffer, named from the pool of free names.
    std::unique_ptr<VertexBuffer> createVertexBuffer();
    // A buffer going: out of the live list, its name back to the pool.
    void forgetVertexBuffer(VertexBuffer* buffer);
    void recycleBufferName(uint32_t name);
    size_t freeBufferNames() const { return freeBufferNames_.size(); }
    // The stores whose textures this context made.
    size_t textureStores() const { return stores_.size(); }
    // ---- TextureOwner: the textures of bitmap stores
    StoreTexture* createTexture(SBitmapCore* store) override;
    void adoptBitmap(SBitmapCore* store) override;
    void forgetBitmap(SBitmapCore* store) override;
    uint32_t textureFlags(int32_t textureFormat) const override;

    // ---- Frames (the frame begin with one or up to three rectangles)
    bool beginGpuFrame(const SRECT& rect, bool keep);
    bool beginGpuFrameWithClear(const SRECT* rects, int32_t count, uint32_t argb);
    void endGpuFrame();
    // Schedules a colour clear of rect (null: the current scissor).
    void clearTargetRect(const SRECT* rect, uint32_t argb);
    // A layer over the current target's scissor (and clip, top-down
    // pixels), cleared to transparent; popLayer composes it onto the target
    // below by the blend mode under the colour transform (null: none).
    bool pushLayer(const SRECT* clip);
    void popLayer(int32_t blendMode, const ColorTransform* transform = nullptr);
    void popClipRect();
    void setAntiAliasFactor(int32_t factor);
    int32_t antiAliasFactor() const { return aaFactor_; }
    void setFlipY(bool flip) {
        flushBatches();
        flipY_ = flip ? 1 : 0;
    }
    bool flipY() const { return flipY_ != 0; }

    // ---- Target stack, clears, layers
    bool pushTarget(RenderTargetState* target);
    RenderTargetState* popTarget();
    RenderTargetState* currentTarget() const { return targets_.empty() ? nullptr : targets_.back(); }
    // Pool A (plain) or B (rendering into a given texture): the best-fitting
    // idle layer, else a new one.
    OffscreenLayer* acquireLayer(bool poolB, int32_t width, int32_t height);
    // The scratch copy layer, at least width by height; filled and read
    // within one step, so every step that needs one shares it.
    OffscreenLayer* scratchCopy(int32_t width, int32_t height);
    void returnLayer(OffscreenLayer* layer);
    // Sizes an acquired layer to at least width × height.
    void sizeLayer(OffscreenLayer& layer, int32_t width, int32_t height);
    void applyPendingClears();
    void scheduleDepthClear(const SRECT* rect, int32_t mode);
    void scheduleStencilClear(const SRECT* rect, uint32_t writeMask);
    void flushTriangleBatch();
    // rect by the y-flip rule of the current target.
    SRECT flipped(const SRECT& rect) const;

    // ---- Clipping, stencil fills, depth layers, blending
    void beginMask(const SRECT& bounds);
    void endMask();
    void pushClip(const SRECT& rect, const MATRIX* matrix, bool exact = false);
    void popMask();
    // The stencil-then-cover passes: begin clears the fill's bits where
    // the next draws fall, winding counts their triangles by face (or
    // inverts, even-odd), cover paints where the count is not zero and
    // clears it there. The fill counts in the bits below every clip bit in
    // use, so that a count that wraps never reaches a clip bit; begin
    // answers false when no such bit is left (the seventh clip level).
    bool beginStencilFill(bool evenOdd);
    void stencilFillWinding();
    void stencilFillCover();
    void endStencilFill();
    void beginDepthLayer();
    void endDepthLayer();
    void applyDepthStencilState();
    void setBlendMode(int32_t mode);
    // Normal blending of a colour that is not premultiplied (clamped to
    // 0..1 by the target, then premultiplied by the blend).
    void setStraightNormalBlend();
    static int32_t resolveBlendMode(const BlendModeList* list, int32_t defaultMode);
    static bool blendNeedsLayer(const BlendModeList* list, int32_t defaultMode, bool force);
    bool isCapturingMask() const { return maskCapture_ != 0; }
    int32_t stencilMode() const { return stencilFillMode_; }
    bool depthTestActive() const { return depthLayer_ != 0; }

    // ---- Batched draws
    // Solid fills, their extruded strokes, gradient fills and plain bitmap
    // fills of meshes and rectangles are not drawn when asked: each is
    // appended to an open batch of the same
    // program, blend mode and depth (the latest one, when nothing drawn
    // after it overlaps the new draw), and the batches go to the GL in
    // order, one draw each, before anything else touches the GL state:
    // another program, a target, a scissor, a clear, a texture, the frame's
    // end, or any use of gl().
    void flushBatches();
    // The batches open now and their draws (statistics).
    // (Draws answered by a kept run so far count as one open batch.)
    int32_t openBatches() const {
        return openBatches_ == 0 && runState_ == kRunComparing && runMatched_ ? 1 : int32_t(openBatches_);
    }
    int64_t batchedDraws() const { return batchedDraws_; }
    int64_t batchesDrawn() const { return batchesDrawn_; }
    // Batched draws that a kept run answered (neither batched again nor
    // uploaded), and the kept batches drawn again.
    int64_t keptDraws() const { return keptDraws_; }
    int64_t keptBatchesDrawn() const { return keptBatchesDrawn_; }
    // Shapes whose draws a kept run answered without walking their meshes.
    int64_t keptShapes() const { return keptShapes_; }
    // Kept runs from the frame before (statistics).
    size_t keptRuns() const { return keptRuns_.size(); }
    // Off: every draw goes to the GL as it comes.
    void setBatching(bool on) {
        flushBatches();
        batching_ = on ? 1 : 0;
    }

    // ---- Programs and draws
    // Finds or builds key's program and makes it current; null when it
    // cannot be built.
    GLProgram* selectProgram(const ProgramKey& key);
    // Finds or builds a fill program without selecting it.
    GLProgram* buildFillProgram(const ProgramKey& key);
    GLProgram* findProgram(const ProgramKey& key) const { return programs_.find(key); }
    // A fill under state with the stroke kind (grid: drawn as scale-9
    // slices, mapping their texture map); false when nothing is to be
    // drawn. A bitmap fill samples its store.
    bool setFill(const GpuRenderState& state, const Scale9Record* grid, int32_t strokeKind,
                 const GPUFill& fill, const GpuStrokeStyle* stroke, int32_t defaultMode,
                 const MATRIX* mapping);
    bool setFill(const GpuRenderState& state, int32_t strokeKind, const GPUFill& fill,
                 const GpuStrokeStyle* stroke, int32_t defaultMode) {
        return setFill(state, nullptr, strokeKind, fill, stroke, defaultMode, nullptr);
    }
    // The textured quad for source (pixels of texture) drawn at
    // destination (pixels of the current target) by drawUnitQuad; state
    // null: no colour transform, the default mode. The bind's answer.
    bool drawTexture(GPUTextureSource& texture, const SRECT& source, const SRECT& destination,
                     const GpuRenderState* state, int32_t defaultMode);
    // Coloured glyphs masked by the glyph texture, drawn by
    // drawGlyphTriangles; false when no program can be made.
    bool setGlyphFill(const GpuRenderState& state, GPUTextureSource& glyphs);
    // The texture at scale under state (flip: upside down), from (0, 0).
    bool drawTextureRect(const GpuRenderState& state, GPUTextureSource& texture, float scale, bool flip);
    // The texture through a projective 4 × 4 map (column-major) over a
    // convex polygon of 3 to 16 points, each a 16-byte record whose first
    // two floats are its position; state gives all but the matrix.
    bool drawPolygon(GPUTextureSource& texture, const GpuRenderState& state, int32_t count,
                     const float* points, const float textureMatrix[16]);
    // Positions, normals (or null), bytes (or null) and 16-bit indices in
    // buffer objects.
    bool drawVertexBuffers(VertexBuffer& positions, VertexBuffer* normals, VertexBuffer* bytes,
                           VertexBuffer& indices);
    // Runs the filter chain from first over source's input rectangle
    // (texels, GL rows) and draws the result into the current target,
    // placed by bounds (the input's place in the target, GL rows), with
    // state's blend mode. Kinds without a GPU class are left out. False
    // when no filter ran or a pass could not run: the caller then draws the
    // source unfiltered.
    bool applyFilters(GPUTextureSource& source, const SRECT& input, const SRECT& bounds,
                      BitmapFilterCore* first, const FilterDrawState& state, const FilterScale& scale);
    // The chain as a list of records.
    bool applyFilterList(GPUTextureSource& source, const SRECT& input, const SRECT& bounds,
                         const std::vector<BitmapFilterCore*>& chain, const FilterDrawState& state,
                         const FilterScale& scale);
    // ---- IGPUCompositing: blend groups through a layer
    bool beginBlendGroup() override;
    void endBlendGroup(int32_t kind, const ColorTransform& transform) override;
    bool beginGroupCoverage() override;
    void endGroupCoverage() override;
    // ---- IGPUCompositing: filtered nodes through a layer
    bool beginFilters(const SRECT& bounds) override;
    void endFilters(const FilterList& filters, const FilterScale& scale, const LayerRecord* blends) override;
    // ---- IGPUCompositing: the textures of cached nodes
    bool beginSurface(uint32_t& surface, int32_t width, int32_t height, SRECT& area) override;
    void endSurface() override;
    void fillSurfaceRect(const SRECT& rect, uint32_t argb) override;
    bool drawSurface(uint32_t surface, const SRECT& source, int32_t x, int32_t y,
                     const ColorTransform& transform, const LayerRecord* blends, const FilterList* filters,
                     const FilterScale* scale) override;
    bool drawProjectedSurface(uint32_t surface, const float* points, int32_t count, const float mapping[3][4],
                              float offsetX, float offsetY, const ColorTransform& transform,
                              const LayerRecord* blends, const FilterList* filters = nullptr,
                              const FilterScale* scale = nullptr, const SRECT* filtered = nullptr) override;
    bool scrollSurface(uint32_t surface, int32_t dx, int32_t dy) override;
    void releaseSurface(uint32_t surface) override;
    bool holdsSurface(uint32_t surface) const override;
    // Frees the textures whose nodes were swept (handed back through
    // orphanGpuSurface); each frame's start does.
    void releaseOrphanedSurfaces();
    // Passes drawn into cached nodes' textures (a statistic), and the
    // textures held.
    int32_t surfacePasses() const { return surfacePasses_; }
    size_t surfaceTextures() const { return surfaces_.size(); }
    // ---- GpuFilterFactory: the GPU form of a filter record (null for a
    // kind without one), a resource of this context.
    GpuFilter* createGpuFilter(const BitmapFilterCore& filter) override;
    GPUResourceOwner* resourceOwner() override { return this; }
    // ---- What the GPU filters draw through
    // Filter target A (0) and the two swap targets (1 holds the last
    // result, 2 is free), made on first use.
    OffscreenLayer* filterTarget(int32_t which);
    void exchangeSwapTargets() { std::swap(filterTargets_[1], filterTargets_[2]); }
    // A swap target that holds a filter's input takes target A's place, so
    // that the filter's passes leave it as it is.
    void keepAsTargetA(const GPUTextureSource* source);
    // A program made from text, found again by key.
    GLProgram* buildTextProgram(const ProgramKey& key, const ProgramText& text);
    void useProgram(GLProgram* program);
    void forgetProgram() { currentProgram_ = nullptr; }
    // GL's scissor was changed behind the owner's back: the current
    // target's again.
    void scissorChanged();
    // The uniforms of the current program for a colour transform and a
    // scale-9 drawing (mapping null: none).
    void setColorTransformUniforms(const ColorTransform& transform);
    void setScale9Uniforms(const Scale9Record& grid, const MATRIX* mapping);
    // The map from a gradient's ramp space (u across [0, 1] for a linear
    // gradient, radius 1 for the others) to local space, or with world to
    // world space through model; an axis that collapses is given a scale.
    static AffineMap gradientMap(const GPUGradientFill& fill, const MATRIX& model, bool world);
    // The ramp of a gradient through ct (null: none).
    GradientRamp* findRamp(const GPUGradient& gradient, const ColorTransform* ct);
    const RampCache& ramps() const { return ramps_; }
    // The rows of the ramps batched gradient fills sample.
    const RampAtlas& rampAtlas() const { return rampAtlas_; }
    // The premultiplied colour u_solidColor gets for argb.
    static void solidColorUniform(uint32_t argb, float out[4]);
    bool drawRect(float x0, float y0, float x1, float y1);
    bool drawRectOutline(float x0, float y0, float x1, float y1, bool hairline);
    bool drawUnitQuad();
    bool drawLine(const float p0[2], const float p1[2], bool hairline);
    // Colours as B, G, R, A bytes, or none.
    bool drawGlyphTriangles(const float* positions, const float* texCoords, const uint8_t* colors,
                            const uint16_t* indices, int32_t count);
    // Vertices of x, y, u, v, t; cull > 0 drops back faces, < 0 front ones.
    bool drawUvtTriangles(const float* vertices, int32_t vertexCount, const uint16_t* indices,
                          int32_t indexCount, int32_t cull);
    // rect (pixels) replaced by argb, alpha included.
    bool fillRectWithColor(const SRECT& rect, uint32_t argb);
    // The array buffer attribute pointers read from (0: client memory);
    // every bind of the compositing's own goes through it.
    void bindArrayBuffer(uint32_t name);
    uint32_t boundArrayBuffer() const { return arrayBuffer_; }
    // Sets attribute index for a draw through the cache: a pointer into the
    // buffer bound now (or client memory when none is).
    void setAttribute(uint32_t index, int32_t components, uint32_t type, bool normalized, int32_t stride,
                      const void* pointer);
    void disableAttribute(uint32_t index);
    // The key flags of a colour transform: 0, 0x0001, or 0x2001 when it only
    // scales alpha.
    static uint32_t colorTransformFlags(const ColorTransform& transform);

    // ---- IGPUCompositing (the render entry)
    void beginFrameCalc() override;
    void setSampleFactor(int32_t factor) override { setAntiAliasFactor(factor); }
    bool beginPaint(const SRECT* rects, int32_t count, uint32_t background) override;
    void punchRect(const SRECT& rect) override { clearTargetRect(&rect, 0); }
    // The frame's end reopens the glyph pages and merges the small ones.
    void endPaint() override {
        endGpuFrame();
        if (glyphAtlas_) glyphAtlas_->endFrame();
    }
    void strokeRect(const SRECT& rect, int32_t width, uint32_t argb) override;
    void flushDeferred() override;
    int32_t clipDepth() const override { return clipDepth_; }
    void beginClip(const SRECT& scissor) override { beginMask(scissor); }
    void endClipDefinition() override { endMask(); }
    void popClip() override { popMask(); }
    // ---- IGPUCompositing: text fields
    void pushTextClip(const SRECT& rect, const MATRIX* matrix) override { pushClip(rect, matrix); }
    void popTextClip() override { popMask(); }
    void pushScrollClip(const SRECT& rect, const MATRIX& matrix) override { pushClip(rect, &matrix, true); }
    bool setTextFill(const MATRIX& matrix, uint32_t argb) override;
    void fillTextRect(float x0, float y0, float x1, float y1) override { drawRect(x0, y0, x1, y1); }
    void strokeTextRect(float x0, float y0, float x1, float y1, float width) override;
    void drawTextLine(float x0, float y0, float x1, float y1, float thickness) override;
    TessellatorSettings& tessellatorSettings() override { return tessellatorSettings_; }
    // A bitmap fill of the store over bounds, not repeating.
    bool drawBitmap(SBitmapCore* store, const SRECT& bounds, const MATRIX& matrix,
                    const ColorTransform& transform, const LayerRecord* blends, bool smoothing) override;
    // A shape character's group of meshes, built from its records on first
    // use (and after an eviction) into the mesh cache, and drawn.
    bool drawShape(CharacterRecord* record, const MATRIX& matrix, const ColorTransform& transform,
                   const LayerRecord* blends, bool smoothBitmaps, int32_t contentVersion,
                   const Scale9Record* grid = nullptr) override;
    // A morph-shape character's group, recorded once, its mesh replayed
    // whenever the ratio changes.
    bool drawMorphShape(CharacterRecord* record, float ratio, const MATRIX& matrix,
                        const ColorTransform& transform, const LayerRecord* blends, bool smoothBitmaps,
                        int32_t contentVersion, const Scale9Record* grid = nullptr) override;
    // A drawing command list's meshes, built from its records on first use
    // (and after the list changed or the cache evicted them) and drawn.
    bool drawGraphics(GraphicsCommandList& list, const MATRIX& matrix, const ColorTransform& transform,
                      const LayerRecord* blends, const Scale9Record* grid = nullptr) override;
    // A glyph outline's mesh, built on first use (and after an eviction)
    // into the mesh cache and the font's glyph meshes, filled in argb.
    bool drawGlyph(CharacterRecord* font, uint32_t glyph, const uint8_t* outline, int32_t length,
                   const MATRIX& matrix, const ColorTransform& transform, const LayerRecord* blends,
                   uint32_t argb, const Scale9Record* grid = nullptr) override;
    void fillTextHighlight(const SRECT& rect, const MATRIX& matrix, uint32_t argb,
                           const LayerRecord* blends) override;
    // How far a glyph placed on the device moves down, in the placement's
    // units.
    int32_t glyphShift();
    GpuGlyphTarget* glyphTarget() override { return &glyphTarget_; }
    // ---- Glyph images through the atlas (made on first use)
    GlyphAtlas& glyphAtlas();
    void drawGlyphImage(GlyphBitmap& image, GlyphCache* cache, const SRECT& bounds, uint32_t color) override;
    void flushGlyphs() override;
    // ---- Device text textures (coverage bytes, format 14)
    GpuTextCacheList* textCaches() override { return &textCaches_; }
    uint32_t createCoverageTexture(const uint8_t* mask, int32_t width, int32_t height) override;
    bool holdsCoverageTexture(uint32_t texture) const override;
    void releaseCoverageTexture(uint32_t texture) override;
    void drawCoverageTexture(uint32_t texture, const float corners[8], const float texels[8],
                             uint32_t argb) override;
    // The mesh slot of a character the context draws now: 0 with strokes,
    // 1 fills only (mask geometry).
    int32_t meshVariant() const { return fillsOnly() ? 1 : 0; }

    // ---- Meshes: what they draw through, their builder and cache
    int32_t aaFactor() const override { return aaFactor_; }
    bool fillsOnly() const override { return maskCapture_ != 0 || tessellatorSettings_.maskMode != 0; }
    bool prepareFill(const GpuRenderState& state, const MeshProjection* projection, int32_t mode,
                     const GPUFill& fill, const MeshStrokeParameters* stroke, const MATRIX* fitted) override;
    MeshGpuBuffer* createBuffer() override { return createVertexBuffer().release(); }
    int32_t checkGLError() override;
    void drawMeshTriangles(const float* positions, const float* offsets, int32_t vertexCount,
                           const uint32_t* indices, int32_t indexCount, uint64_t pointsStamp = 0,
                           uint64_t indicesStamp = 0) override;
    void drawBufferedTriangles(MeshGpuBuffer& vertices, MeshGpuBuffer& indices, int32_t indexCount,
                               const float* points, int32_t pointCount, const uint32_t* triangles,
                               uint64_t pointsStamp = 0, uint64_t indicesStamp = 0) override;
    bool drawStencilFill(const GpuRenderState& state, const MeshProjection* projection, const GPUFill& fill,
                         const MATRIX* fitted, bool evenOdd, const float* vertices, int32_t vertexCount,
                         const float* box, uint32_t windingBound) override;
    // Stencil fills counted in a layer of their own, the count's bits
    // being too few under the target's clips (a statistic).
    int64_t stencilFillLayers() const { return stencilFillLayers_; }
    void drawLines(const float* positions, int32_t vertexCount, const uint32_t* indices,
                   int32_t indexCount) override;
    bool drawTriangles(const float* vertices, int32_t vertexCount, const uint16_t* indices,
                       int32_t indexCount, int32_t culling) override {
        return drawUvtTriangles(vertices, vertexCount, indices, indexCount, culling);
    }
    bool strokesNeedLayers(const GpuRenderState& state, bool mayBeTranslucent) override {
        return blendNeedsLayer(&state.blends, 0, mayBeTranslucent);
    }
    void beginStrokeLayer() override { beginDepthLayer(); }
    void endStrokeLayer() override { endDepthLayer(); }
    ShapeMeshBuilder& meshBuilder() { return meshBuilder_; }
    MeshCache& meshCache() { return meshCache_; }

    // ---- What callers and tests read
    CompositingOwner* owner() const { return owner_; }
    hostgl::GlContext* gl() const;
    bool inFrame() const { return inFrame_ != 0; }
    int32_t multisampleLevel() const { return multisampleLevel_; }
    int32_t antiAliasShift() const { return aaShift_; }
    uint32_t clipBit() const { return clipBit_; }
    bool blendEnabled() const { return blendEnabled_ != 0; }
    const ProgramCache& programs() const { return programs_; }
    GLProgram* currentProgram() const { return currentProgram_; }
    const AttributeRecord& attribute(uint32_t index) const { return attributes_[index]; }
    int32_t maxTextureSize() const { return maxTextureSize_; }
    size_t idleLayers(bool poolB) const { return (poolB ? poolB_ : poolA_).size(); }
    const ProgramFeatures& programFeatures() const { return features_; }
    bool multiRectClear() const { return multiRectClear_ != 0; }
    int32_t programBuilds() const { return programBuilds_; }
    // Shape groups built from records (a statistic).
    int32_t shapeGroupsBuilt() const { return shapeGroupsBuilt_; }
    int32_t glyphMeshesBuilt() const { return glyphMeshesBuilt_; }
    int32_t morphGroupsBuilt() const { return morphGroupsBuilt_; }

private:
    // ---- Batches
    // A draw's box in world units, past every pixel it may touch.
    struct DrawBox {
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool overlaps(const DrawBox& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
    };
    static constexpr uint8_t kBatchSolid = 0, kBatchStroke = 1, kBatchGradient = 2, kBatchBitmap = 3;
    // A selection made for batching: what the draws that follow append,
    // until the next selection (a draw that cannot be batched selects it the
    // plain way first).
    struct PendingFill {
        uint8_t active = 0;
        uint8_t kind = kBatchSolid;
        int32_t mode = 0;
        ProgramKey plainKey;
        GLProgram* program = nullptr;
        ProgramKey key;
        float model[4] = {}, offset[4] = {}, colour[4] = {};
        float normalMatrix[4] = {}, stroke[3] = {};
        float textureMatrix[16] = {};
        // The texture sampled (a gradient's ramp or a bitmap's), and the
        // ramp's wrap or the bitmap's filter.
        uint32_t ramp = 0, wrap = 0;
        // How far past its points' box a draw paints, in world units.
        float margin = 0;
        // A gradient's own description and whether its ramp takes the
        // colour transform: what finds the ramp again.
        const GPUGradient* gradient = nullptr;
        uint8_t rampTransformed = 0;
        // The colour transform its ramp takes, and the ramp's row in the
        // atlas: its wrap and index, and the coordinate the vertices carry.
        ColorTransform rampTransform;
        int32_t rampWrap = 0, rampIndex = 0;
        float rampRow = 0;
    };
    struct DrawBatch {
        GLProgram* program = nullptr;
        ProgramKey key;
        uint8_t kind = kBatchSolid;
        int32_t mode = 0;
        float depth = 0;
        int32_t vertexCount = 0;
        // vertices[0, floatCount) and indices[0, indexCount) are the batch's.
        size_t floatCount = 0, indexCount = 0;
        std::vector<float> vertices;
        std::vector<uint16_t> indices;
        uint32_t ramps[kBatchRampUnits] = {}, wraps[kBatchRampUnits] = {};
        int32_t rampCount = 0;
        std::vector<DrawBox> boxes;
        // Buffer objects holding the vertices and indices of a batch drawn
        // in a frame; uploaded while they hold what the batch holds (a
        // batch cut back to fewer draws still draws from them).
        uint32_t vertexBuffer = 0, indexBuffer = 0;
        uint8_t uploaded = 0;
    };
    static constexpr size_t kOpenBatches = 16;
    // What a batched draw appends, and where, follows from these and from
    // the draws before it since the batches were last drawn: compared bit
    // for bit (the struct is cleared first, padding included).
    struct KeptDrawValues {
        ProgramKey key;
        GLProgram* program;
        // The stamps of the mesh's arrays; 0 when the arrays are the
        // caller's, their contents then kept and compared.
        uint64_t pointsStamp, indicesStamp;
        int32_t pointCount, indexCount, kind, mode;
        float depth, margin;
        float model[4], offset[2], colour[4], normalMatrix[4], stroke[3], textureMatrix[16];
        uint32_t ramp, wrap;
        // A gradient's row in the ramp texture; also makes the end of the
        // struct a member, so that no padding goes unset.
        float rampRow;
    };
    // A shape drawn through drawShape whose draws all went into one run and
    // touched nothing else: the same shape drawn the same way at the same
    // place of the next frame's run makes the same draws, unwalked.
    struct KeptShapeValues {
        const CharacterRecord* record;
        const ShapeMeshGroup* group;
        // The meshes' points stamps (a group of more meshes is not kept).
        uint64_t stamps[4];
        MATRIX matrix;
        ColorTransform colours;
        float depth;
        int32_t variant, smoothBitmaps, contentVersion, deviceClass, reserved;
    };
    struct KeptShape {
        KeptShapeValues values;
        uint32_t firstDraw = 0, drawCount = 0;
    };
    // A draw of a kept run: its values, its copied arrays (when compared by
    // contents) and the batches as it left them.
    struct KeptDraw {
        KeptDrawValues values;
        const GPUGradient* gradient = nullptr;
        uint8_t rampTransformed = 0;
        uint32_t floatsEnd = 0, indicesEnd = 0;
        uint32_t batch = 0, openBatches = 0, boxes = 0;
        int32_t vertexCount = 0, rampCount = 0;
        size_t floatCount = 0, indexCount = 0;
    };
    // The batched draws of a frame between two draws of the open batches,
    // and the batches they made, kept for the next frame: when its run at
    // the same place asks for the same draws, the kept batches are drawn
    // again from their buffer objects.
    struct KeptRun {
        SRECT bounds;
        int32_t aaFactor = 0;
        // Its batches were drawn because all of them were open.
        uint8_t full = 0;
        std::vector<KeptDraw> draws;
        std::vector<float> floats;
        std::vector<uint32_t> indices;
        std::vector<DrawBatch> batches;
        size_t batchCount = 0;
        std::vector<KeptShape> shapes;
    };
    // The selection's per-draw values and its batched program; false when
    // the fill is drawn the plain way.
    bool selectBatchedFill(const ProgramKey& plain, uint32_t flags, int32_t mode, int32_t strokeKind,
                           const GPUFill& fill, const GpuStrokeStyle* stroke, const GpuRenderState& state,
                           uint32_t colour);
    // A bitmap fill's batched selection: its store's texture already holds
    // its pixels at the filter the draw asks for (else false: the fill is
    // drawn the plain way, which uploads or sets the filter).
    bool selectBatchedBitmap(GPUBitmapFill& fill, const GpuRenderState& state);
    // The texture matrix and filter (2 linear, 3 nearest) of a bitmap fill
    // mapped by an affine matrix, and the mip levels it may skip.
    int32_t affineBitmapSampling(GPUBitmapFill& fill, const GPUTextureSource& texture, uint32_t flags,
                                 const MATRIX& model, bool world, float matrix[16], int32_t& bias);
    // The pending selection made the plain way, for a draw that is not
    // batched.
    void selectPendingFill();
    // Appends triangles under the pending selection; false when they are
    // to be drawn the plain way.
    bool batchTriangles(const float* positions, const float* offsets, int32_t pointCount,
                        const uint32_t* indices, int32_t indexCount, uint64_t pointsStamp = 0,
                        uint64_t indicesStamp = 0);
    // Lines or triangles (mode) of a mesh from client memory, indices into
    // vertexCount points (and normals): one draw, of a 16-bit copy of the
    // indices where the points allow, else of the indices as they are where
    // the device draws 32-bit ones, else draws of at most
    // kNarrowIndexVertices vertices each, the primitives in their order.
    bool drawClientElements(uint32_t mode, const float* positions, const float* normals, int32_t vertexCount,
                            const uint32_t* indices, int32_t count);
    // buffered: from the batch's buffer objects (uploaded first when they
    // do not hold it), else from client memory.
    void drawBatch(hostgl::GlContext& g, DrawBatch& batch, bool buffered);
    // After the batches of a flush: their buffers unbound, the arrays but
    // the first disabled.
    void endBatchDraws(hostgl::GlContext& g);
    // ---- Kept runs
    // A run of batched draws begins: compared with the kept run at its
    // place when that one was made over the same bounds, else recorded.
    void beginRun(const RenderTargetState& target, bool compare);
    // The values a draw is kept and compared by.
    void keptValuesOf(KeptDrawValues& v, int32_t pointCount, int32_t indexCount, uint64_t pointsStamp,
                      uint64_t indicesStamp, float depth) const;
    bool sameKeptDraw(const KeptRun& run, size_t at, const KeptDrawValues& v, const float* positions,
                      const float* offsets, const uint32_t* indices) const;
    // The run compared so far differs from here on: its batches as its
    // first matched draws left them become the open batches, and the run
    // is recorded from there.
    // (the grid rebuilt over target when given).
    void resumeRun(const RenderTargetState* target);
    void recordKeptDraw(const KeptDrawValues& v, const float* positions, const float* offsets,
                        const uint32_t* indices, size_t batch);
    // Deletes the buffer objects of the batches (names only forgotten when
    // the GL is going).
    void releaseBatchBuffers(std::vector<DrawBatch>& batches, hostgl::GlContext* g);
    // The values a shape's draw is kept by; false when it is not kept
    // (drawn through a grid, under blends, from more than four meshes).
    bool keptShapeValuesOf(KeptShapeValues& v, const CharacterRecord* record, const ShapeMeshGroup* group,
                           const MATRIX& matrix, const ColorTransform& transform, const LayerRecord* blends,
                           bool smoothBitmaps, int32_t contentVersion, const Scale9Record* grid) const;
    // True when the kept run answers the shape's draws at this place (its
    // ramps still the ones found for it): they count as drawn.
    bool keptShapeDrawn(const KeptShapeValues& v, const ColorTransform& transform);
    // The shape whose draws are the run's from first on (those recorded, or
    // those matched) is kept in the run.
    void keepShape(const KeptShapeValues& v, size_t first);
    // The group the kept shape compared next drew, while the record's slot
    // still holds it: found without asking the slot's type.
    ShapeMeshGroup* keptGroupOf(const CharacterRecord* record, int32_t variant) const;
    void dropKeptRuns(size_t from, hostgl::GlContext* g);
    // The grid of the open batches' boxes, empty, over target; the cells a
    // box spans.
    void startGrid(const RenderTargetState& target);
    void gridSpan(const DrawBox& box, int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) const;
    // Enters the box of batch's box index in the cells it spans.
    void gridInsert(const DrawBox& box, uint32_t batch, uint32_t index);

    // What an extruded stroke's uniforms take: the scale of its width, the
    // normal matrix, the half width and the snap (world units).
    struct StrokeValues {
        float scale = 0, factor = 1, half = 0, snap = 0;
        float normal[4] = {};
    };
    static StrokeValues strokeValues(const MATRIX& matrix, const GpuStrokeStyle& stroke, int32_t aaFactor);
    // The fill-form view transform of the current target.
    void setViewTransform(GLProgram& program);
    void setModelUniforms(GLProgram& program, const MATRIX& matrix);
    void setGradientUniforms(GLProgram& program, const GPUGradientFill& fill, const MATRIX& model, bool world,
                             const ColorTransform* ct);
    bool setBitmapUniforms(GLProgram& program, GPUBitmapFill& fill, GPUTextureSource& texture,
                           const MATRIX& model, bool world, const ColorTransform* ct);
    // setFill with the texture a bitmap fill samples (null: the fill's store).
    bool selectFill(const GpuRenderState& state, const Scale9Record* grid, int32_t strokeKind,
                    const GPUFill& fill, GPUTextureSource* texture, const GpuStrokeStyle* stroke,
                    int32_t defaultMode, const MATRIX* mapping);
    bool selectTexture(GPUTextureSource& texture, const SRECT& source, const SRECT& destination,
                       const GpuRenderState* state, int32_t defaultMode);
    void setQuadViewTransform(GLProgram& program);
    // The texture and view uniforms of a quad of source (pixels of texture)
    // at placed (pixels of the current target).
    void setQuadTransforms(GLProgram& program, GPUTextureSource& texture, const SRECT& source,
                           const SRECT& placed);
    // The layer's source drawn at destination composed by a kind GL
    // blending cannot give, over a copy of what the current target holds
    // under its scissor; false when no copy can be made.
    bool composeOverCopy(OffscreenLayer& layer, const SRECT& source, const SRECT& destination,
                         int32_t blendMode, const GpuRenderState& state);
    // The layer's source composed in place by the blend mode with its
    // alpha kept only where coverage covers.
    void composeCovered(OffscreenLayer& layer, OffscreenLayer& coverage, const SRECT& source,
                        int32_t blendMode, const GpuRenderState& state);
    void issueClear(RenderTargetState& target, uint32_t buffer, uint32_t bits);
    void pushScissor(const SRECT& rect);
    void popForcedScissor();
    bool startFrame(const SRECT* rects, int32_t count, bool keep, uint32_t argb, bool clear);
    void registerStencilLevel();
    void raiseClipDepth();
    void beginDraw();
    const CompositingSwitches& switches() const { return owner_->compositingSwitches(); }

    CompositingOwner* owner_;
    std::vector<RenderTargetState*> targets_;
    std::vector<std::unique_ptr<OffscreenLayer>> poolA_, poolB_;
    // Layers handed out, by the pool they go back to.
    std::vector<std::unique_ptr<OffscreenLayer>> lent_;
    // The copy of a target that the blend kinds GL blending cannot give
    // compose over, and the one a surface scroll moves its pixels through:
    // single-sampled, kept at the largest size asked (`scratchCopy`).
    std::unique_ptr<OffscreenLayer> destinationCopy_;
    // The coverage of the innermost open group, by the group's layer (the
    // layer it was drawn over), until the group is composed.
    struct GroupCoverage {
        OffscreenLayer* coverage = nullptr;
        RenderTargetState* group = nullptr;
    };
    std::vector<GroupCoverage> coverages_;
    std::unique_ptr<OffscreenLayer> filterTargets_[3];
    // The layers of open filtered nodes and the area (pixels, rows from the
    // top) each was opened over.
    struct FilterLayer {
        OffscreenLayer* layer = nullptr;
        SRECT area{0, 0, 0, 0};
    };
    std::vector<FilterLayer> filterLayers_;
    uint8_t inFrame_ = 0;
    uint8_t flipY_ = 1;
    uint8_t tearingDown_ = 0;
    uint8_t skipDraws_ = 0;
    uint8_t blendEnabled_ = 0;
    uint8_t depthLayer_ = 0;
    uint8_t maskCapture_ = 0;
    uint8_t maskColor_ = 0;
    int32_t stencilFillMode_ = 0;
    uint8_t evenOdd_ = 0;
    uint8_t coverageAA_ = 0;
    uint8_t multiRectClear_ = 0;
    int32_t clipDepth_ = 0;
    uint32_t clipBit_ = 0;
    uint32_t stencilClipDepths_ = 0;
    int32_t blendStateId_ = -1;
    void useBlendState(int32_t id);
    // Coloured glyphs draw with normal blending.
    static constexpr int32_t kGlyphBlendMode = 1;
    int32_t aaFactor_ = 1;
    int32_t multisampleLevel_ = 0;
    int32_t aaShift_ = 0;
    GLProgram* currentProgram_ = nullptr;
    ProgramCache programs_;
    RampCache ramps_;
    RampAtlas rampAtlas_;
    // Counts the flushes of the batches: a ramp row marked with the
    // present count is sampled by a draw not yet sent.
    uint64_t batchFlush_ = 1;
    ProgramFeatures features_;
    int32_t maxTextureSize_ = 0;
    AttributeRecord attributes_[kAttributes];
    uint32_t arrayBuffer_ = 0;
    // The index buffer a batch bound, while its flush draws.
    uint32_t elementBuffer_ = 0;
    PendingFill pending_;
    // batches_[0, openBatches_) are open; the rest keep their storage.
    std::vector<DrawBatch> batches_;
    size_t openBatches_ = 0;
    uint8_t batching_ = 1;
    int64_t batchedDraws_ = 0, batchesDrawn_ = 0, keptDraws_ = 0, keptBatchesDrawn_ = 0, keptShapes_ = 0;
    // The runs of the frame before, by place, and this frame's place.
    std::vector<KeptRun> keptRuns_;
    size_t runIndex_ = 0;
    // No run, the run at runIndex_ compared with this frame's draws (the
    // first runMatched_ of its draws asked again), or recorded.
    static constexpr uint8_t kRunNone = 0, kRunComparing = 1, kRunRecording = 2;
    uint8_t runState_ = kRunNone;
    size_t runMatched_ = 0;
    // The kept shape compared next in the run compared.
    size_t runShape_ = 0;
    // Uses of gl() (what a kept shape's draws may not have made).
    mutable uint64_t glUses_ = 0;
    // Which of a mesh's points a draw uses, and where they went: a new set
    // for pointCount points, and whether point k is in it.
    void beginPointSet(int32_t pointCount);
    bool inPointSet(uint32_t k) const { return pointStamps_[k] == pointStamp_; }
    // Point k into the set, at slot used (counted on); false when it was in.
    bool addToPointSet(uint32_t k, int32_t& used) {
        if (inPointSet(k)) return false;
        pointStamps_[k] = pointStamp_;
        pointSlots_[k] = uint16_t(used++);
        return true;
    }
    std::vector<uint32_t> pointStamps_;
    std::vector<uint16_t> pointSlots_;
    uint32_t pointStamp_ = 0;
    // The device draws 32-bit indices.
    uint8_t wideIndices_ = 0;
    uint8_t deviceWideIndices_ = 0;
    int64_t stencilFillLayers_ = 0;
    // A draw's 16-bit indices, and the points and normals of a split draw.
    std::vector<uint16_t> narrowIndices_;
    std::vector<float> splitPoints_, splitNormals_;
    std::vector<uint32_t> retiredRamps_;
    // A box of an open batch, by batch and box.
    struct GridEntry {
        uint32_t batch = 0, box = 0;
    };
    std::vector<std::vector<GridEntry>> gridCells_;
    std::vector<uint32_t> touchedCells_;
    float gridUnit_ = 0, gridX_ = 0, gridY_ = 0;
    int32_t gridColumns_ = 0, gridRows_ = 0;
    // The batch of textured triangles drawn into a texture.
    struct TriangleBatch {
        uint8_t blendMode = 1;
        int32_t count = 0;
        std::vector<float> vertices;
        OffscreenLayer* source = nullptr;
        uint32_t destinationTexture = 0;
        int32_t destinationWidth = 0, destinationHeight = 0;
        SRECT sourceRect;
    } batch_;
    GPUSolidFill solidFill_;
    ColorTransform identityTransform_;
    TessellatorSettings tessellatorSettings_;
    int32_t programBuilds_ = 0;
    TextureFormatTable formats_;
    uint8_t unpackRowLength_ = 0;
    std::vector<SBitmapCore*> stores_;
    std::vector<VertexBuffer*> buffers_;
    std::vector<uint32_t> freeBufferNames_;
    uint8_t reportedOutOfMemory_ = 0;
    int32_t shapeGroupsBuilt_ = 0;
    int32_t glyphMeshesBuilt_ = 0;
    // The samples a pixel of the bound target, -1 until asked again.
    int32_t targetSamples_ = -1;
    std::unique_ptr<GlyphAtlas> glyphAtlas_;
    // A texture of w × h pixels with alpha that this context made and
    // samples as it is.
    class HeldTexture : public GPUTextureSource {
    public:
        bool bind(GLCompositingContext& c, int32_t unit, int32_t, int32_t filter) override {
            return texture.bind(c, unit, filter);
        }
        void unbind(GLCompositingContext& c, int32_t unit) override { texture.unbind(c, unit); }
        int32_t width() const override { return w; }
        int32_t height() const override { return h; }
        uint32_t flags(const GLCompositingContext&) const override { return kHasAlpha; }
        GLTexture texture;
        int32_t w = 0, h = 0;
    };
    // A device text texture as the glyph program samples it.
    class CoverageTexture : public HeldTexture {};
    std::unordered_map<uint32_t, std::unique_ptr<CoverageTexture>> coverageTextures_;
    // A cached node's texture: storage in steps of 32, of which the node
    // uses contentW × contentH.
    class SurfaceTexture : public HeldTexture {
    public:
        int32_t contentW = 0, contentH = 0;
    };
    SurfaceTexture* surfaceTexture(uint32_t surface);
    // The filtered image of a texture in a layer of filtered's size (the
    // content at (0, 0) of filtered's space); null when the filters cannot
    // run. The caller returns the layer.
    OffscreenLayer* filterSurfaceLayer(SurfaceTexture& texture, const FilterList& filters,
                                       const FilterScale& scale, const SRECT& filtered);
    std::unordered_map<uint32_t, std::unique_ptr<SurfaceTexture>> surfaces_;
    // The textures being drawn into, with the area of each pass (pixels,
    // rows from the top).
    struct SurfaceLayer {
        OffscreenLayer* layer = nullptr;
        SRECT area{0, 0, 0, 0};
    };
    std::vector<SurfaceLayer> surfaceLayers_;
    int32_t surfacePasses_ = 0;
    uint32_t nextCoverageTexture_ = 1;
    // Destroyed before the textures they hold.
    GpuTextCacheList textCaches_;
    // Glyph runs reach the atlas through it; outline placements are not
    // drawn this way (static text's outlines are meshes of their fonts).
    class GlyphRunTarget : public GpuGlyphTarget {
    public:
        explicit GlyphRunTarget(GLCompositingContext& c) : context_(c) {}
        GpuGlyphCompositor* glyphCompositor() override { return &context_; }
        CriticalSection* criticalSection() override { return nullptr; }
        MeshBuilder* meshBuilder() override { return nullptr; }
        GlyphOutlineSource* outlineSource() override { return nullptr; }
        void drawShape(GpuShape*, const MATRIX&, const ColorTransform&, const GPUSolidFill&) override {}

    private:
        GLCompositingContext& context_;
    };
    GlyphRunTarget glyphTarget_{*this};
    int32_t morphGroupsBuilt_ = 0;
    ShapeMeshBuilder meshBuilder_;
    MorphMeshRecorder morphRecorder_{&meshBuilder_};
    MeshCache meshCache_;
};

} // namespace player
