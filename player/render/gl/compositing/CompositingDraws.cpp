// Selecting a solid fill and the draw calls the compositing itself needs:
// rectangles, rectangle outlines, the unit quad and a layer's texture.
#include <cmath>

#include "host/gl/GlConstants.h"
#include "host/gl/GlContext.h"
#include "player/render/gl/compositing/AffineMaps.h"
#include "player/render/gl/compositing/GLCompositingContext.h"
#include "player/render/gl/compositing/RampAtlas.h"
#include "player/render/gl/program/GLProgram.h"
#include "player/render/soft/raster/EdgeBuilder.h"

namespace player {

namespace {

constexpr float kUnitSquare[8] = {0, 0, 1, 0, 0, 1, 1, 1};

FMATRIX floatsOf(const MATRIX& m) {
    FMATRIX f;
    m.toFloat(f);
    return f;
}

} // namespace

void GLCompositingContext::beginDraw() {
    // A draw that is not batched takes a batched selection the plain way;
    // what is batched goes before it.
    if (pending_.active) selectPendingFill();
    flushBatches();
    applyPendingClears();
}

void GLCompositingContext::setViewTransform(GLProgram& program) {
    const RenderTargetState* target = currentTarget();
    if (!target) return;
    const SRECT& b = target->bounds;
    const float w = float(b.xmax - b.xmin), h = float(b.ymax - b.ymin), f = float(aaFactor_);
    float ymin = float(b.ymin);
    float sy = 2.0f / (h * f);
    if (flipY_) {
        sy = -sy;
        ymin -= float(target->height());
    }
    const float view[4] = {2.0f / (w * f), sy, -2.0f * float(b.xmin) / w - 1.0f, -2.0f * ymin / h - 1.0f};
    program.setUniform4fv("u_viewTransform", view, 1);
    program.setUniform1f("u_screenDepth", target->currentDepth);
}

void GLCompositingContext::setModelUniforms(GLProgram& program, const MATRIX& matrix) {
    const FMATRIX f = floatsOf(matrix);
    const float model[4] = {f.a, f.b, f.c, f.d};
    const float offset[4] = {float(matrix.tx), float(matrix.ty), 0, 1};
    program.setUniform4fv("u_modelTransform", model, 1);
    program.setUniform4fv("u_modelOffset", offset, 1);
}

void GLCompositingContext::solidColorUniform(uint32_t argb, float out[4]) {
    // Premultiplied: each channel times alpha / 255.
    const float alpha = float(argb >> 24) * (1.0f / 255.0f);
    const float scale = alpha * (1.0f / 255.0f);
    out[0] = float((argb >> 16) & 0xFF) * scale;
    out[1] = float((argb >> 8) & 0xFF) * scale;
    out[2] = float(argb & 0xFF) * scale;
    out[3] = alpha;
}

void GLCompositingContext::setColorTransformUniforms(const ColorTransform& t) {
    GLProgram* program = currentProgram_;
    if (!program) return;
    if (t.flags != 0 && t.isAlphaScaleOnly()) {
        program->setUniform1f("u_alpha_scale", float(t.aMul) / 256.0f);
        return;
    }
    float scale[4] = {1, 1, 1, 1}, bias[4] = {0, 0, 0, 0};
    if (t.flags != 0) {
        const int16_t muls[4] = {t.rMul, t.gMul, t.bMul, t.aMul}, adds[4] = {t.rAdd, t.gAdd, t.bAdd, t.aAdd};
        for (int32_t i = 0; i < 4; ++i) {
            scale[i] = float(muls[i]) / 256.0f;
            bias[i] = float(adds[i]) / 256.0f;
        }
    }
    program->setUniform4fv("u_ct_scale", scale, 1);
    program->setUniform4fv("u_ct_bias", bias, 1);
}

namespace {

// A map as a column-major 4 × 4: columns (a, b, 0, 0), (c, d, 0, 0),
// (0, 0, 1, 0), (tx, ty, 0, 1).
void matrixColumns(const MATRIX& m, float out[16]) {
    affineToMatrix4(floatsOf(m), out);
}

} // namespace

void GLCompositingContext::setScale9Uniforms(const Scale9Record& grid, const MATRIX* mapping) {
    GLProgram* program = currentProgram_;
    if (!program) return;
    const float inner[4] = {float(grid.inner.xmin), float(grid.inner.ymin), float(grid.inner.xmax),
                            float(grid.inner.ymax)};
    program->setUniform4fv("s9_inner", inner, 1);
    float slices[9 * 16];
    for (int32_t i = 0; i < 9; ++i) matrixColumns(grid.slices[i], slices + 16 * i);
    program->setUniformMatrix4("s9_slice", slices, 9);
    float m[16];
    matrixColumns(grid.toRoot, m);
    program->setUniformMatrix4("s9_toRoot", m, 1);
    matrixColumns(grid.composite, m);
    program->setUniformMatrix4("s9_composite", m, 1);
    if (mapping) {
        matrixColumns(*mapping, m);
        program->setUniformMatrix4("s9_mapping", m, 1);
    }
}

namespace {

// The rasterizer's placement of a straight line along an axis
// (`axisLineSnap`), for a width in subpixels that is a whole number.
int32_t strokeSnap(int32_t f, float width) {
    const int32_t w = int32_t(std::lround(width));
    if (std::fabs(width - float(w)) > 0.01f) return 0;
    return axisLineSnap(f, w);
}

} // namespace

GLCompositingContext::StrokeValues
GLCompositingContext::strokeValues(const MATRIX& matrix, const GpuStrokeStyle& stroke, int32_t aaFactor) {
    const FMATRIX m = floatsOf(matrix);
    const float a = m.a, b = m.b, c = m.c, d = m.d;
    StrokeValues v;
    v.factor = float(aaFactor);
    const float f = v.factor;
    switch (stroke.scaleMode) {
    case 2:
        v.scale = a + c;
        break;
    case 4:
        v.scale = b + d;
        break;
    case 6:
        v.scale = f * 0.05f;
        break;
    default:
        v.scale = 0.5f * std::sqrt(2.0f * ((a + c) * (a + c) + (b + d) * (b + d)));
        break;
    }
    const float det = a * d - b * c;
    v.normal[0] = d / det;
    v.normal[1] = -b / det;
    v.normal[2] = -c / det;
    v.normal[3] = a / det;
    v.half = std::max(v.scale * stroke.width * 0.5f, f * 0.5f);
    v.snap = float(strokeSnap(aaFactor, v.half * 2));
    return v;
}

bool GLCompositingContext::setFill(const GpuRenderState& state, const Scale9Record* grid, int32_t strokeKind,
                                   const GPUFill& given, const GpuStrokeStyle* stroke, int32_t defaultMode,
                                   const MATRIX* mapping) {
    return selectFill(state, grid, strokeKind, given, nullptr, stroke, defaultMode, mapping);
}

bool GLCompositingContext::selectFill(const GpuRenderState& state, const Scale9Record* grid,
                                      int32_t strokeKind, const GPUFill& given, GPUTextureSource* texture,
                                      const GpuStrokeStyle* stroke, int32_t defaultMode,
                                      const MATRIX* mapping) {
    skipDraws_ = owner_->scissorEmpty() ? 1 : 0;
    if (skipDraws_) return true;
    const GPUFill* fill = &given;
    if (maskCapture_) {
        if (strokeKind > 1) return false;
        fill = &solidFill_;
    }
    // The display list's mask geometry covers; its fills do not show.
    if (tessellatorSettings_.maskMode) fill = &solidFill_;
    if (stencilFillMode_ == 1 || stencilFillMode_ == 2) fill = &solidFill_;
    const ColorTransform& ct = state.colorTransform;
    const bool translucent = fill->translucent || (ct.flags != 0 && (ct.aMul < 256 || ct.aAdd < 0));
    int32_t mode = 0;
    if (!maskCapture_) {
        const int32_t m = resolveBlendMode(&state.blends, defaultMode);
        mode = m != 0 ? m : (translucent ? 1 : 0);
        if (ct.flags != 0 && mode == 1 && int32_t(ct.aMul) + int32_t(ct.aAdd) < 1) return false;
    }
    const bool gradient = fill->kind == GPUFill::kGradient;
    const bool bitmap = fill->kind == GPUFill::kBitmap;
    uint32_t flags = (grid ? ProgramKey::kScale9 : 0u) | (grid && mapping ? ProgramKey::kScale9Mapping : 0u);
    uint32_t colour = 0;
    // A bitmap fill samples its store unless the caller gives the texture.
    GPUBitmapFill* bitmapFill = nullptr;
    StoreTextureSource storeSource(nullptr);
    if (bitmap) {
        bitmapFill = const_cast<GPUBitmapFill*>(static_cast<const GPUBitmapFill*>(fill));
        if (!texture) {
            if (!bitmapFill->texture) return false;
            storeSource = StoreTextureSource(bitmapFill->texture);
            texture = &storeSource;
        }
        if (bitmapFill->projective) flags |= ProgramKey::kProjective;
        if (bitmapFill->perVertexUVT) flags |= ProgramKey::kPerVertexUVT;
        if (bitmapFill->repeat == 1) flags |= ProgramKey::kRepeat;
        const uint32_t t = texture->flags(*this);
        if (t & GPUTextureSource::kSwizzled) flags |= ProgramKey::kSwapRedBlue;
        if (t & GPUTextureSource::kTwoPlanes) flags |= ProgramKey::kTwoPlanes;
        if (t & GPUTextureSource::kTwoPlanesAlpha) flags |= ProgramKey::kTwoPlanesAlpha;
        if (t & GPUTextureSource::kFullRange) flags |= ProgramKey::kFullRange;
        if (!maskCapture_) flags |= colorTransformFlags(ct);
    } else if (!gradient) {
        colour = static_cast<const GPUSolidFill*>(fill)->color;
        if (!maskCapture_ && ct.flags != 0) colour = ct.applyToColor(colour);
        if ((colour >> 24) == 0 && mode == 1) return false;
    }

    const ProgramKey key = gradient
                               ? ProgramKey::make(ProgramKey::kGradientFill, flags, mode, this, strokeKind,
                                                  static_cast<const GPUGradientFill*>(fill)->gradient.type)
                               : ProgramKey::make(bitmap ? ProgramKey::kBitmapFill : ProgramKey::kSolidFill,
                                                  flags, mode, this, strokeKind);
    // Solid fills, their extruded strokes, plain gradients of linear and
    // radial kinds and bitmaps of their own store under an affine map with
    // no colour transform are batched where nothing else is in the way.
    constexpr uint32_t kPlainBitmapOnly = ProgramKey::kProjective | ProgramKey::kPerVertexUVT |
                                          ProgramKey::kTwoPlanes | ProgramKey::kTwoPlanesAlpha |
                                          ProgramKey::kColorTransform;
    const bool batchable =
        batching_ && !grid && !maskCapture_ && !tessellatorSettings_.maskMode && stencilFillMode_ == 0 &&
        !depthLayer_ &&
        (bitmap     ? strokeKind == 0 && texture == &storeSource && !(flags & kPlainBitmapOnly)
         : gradient ? strokeKind == 0 && static_cast<const GPUGradientFill*>(fill)->gradient.type < 2
                    : strokeKind == 0 || (strokeKind == ProgramKey::kExtruded && stroke));
    if (batchable && selectBatchedFill(key, flags, mode, strokeKind, *fill, stroke, state, colour))
        return true;
    GLProgram* program = selectProgram(key);
    if (!program) return false;
    setViewTransform(*program);
    if (grid)
        setScale9Uniforms(*grid, mapping);
    else
        setModelUniforms(*program, state.matrix);
    if (strokeKind >= 2 && stroke) {
        const StrokeValues v = strokeValues(state.matrix, *stroke, aaFactor_);
        if (strokeKind < 3) {
            if (hostgl::GlContext* g = gl()) g->LineWidth(std::max(1.0f, v.scale * stroke->width / v.factor));
        } else {
            program->setUniform4fv("u_normalMatrix", v.normal, 1);
            program->setUniform1f("u_halfStrokeWidth", v.half);
            program->setUniform2f("u_strokeSnap", v.snap, v.factor);
            if (strokeKind == ProgramKey::kMiter) program->setUniform1f("u_miterLimit", stroke->miterLimit);
        }
    }
    const bool world = grid != nullptr || strokeKind >= 2;
    if (gradient) {
        setGradientUniforms(*program, static_cast<const GPUGradientFill&>(*fill), state.matrix, world,
                            ct.flags != 0 ? &ct : nullptr);
    } else if (bitmap) {
        if (!setBitmapUniforms(*program, *bitmapFill, *texture, state.matrix, world,
                               ct.flags != 0 && !maskCapture_ ? &ct : nullptr))
            return false;
    } else {
        float solid[4];
        solidColorUniform(colour, solid);
        program->setUniform4fv("u_solidColor", solid, 1);
    }
    setBlendMode(mode);
    return true;
}

AffineMap GLCompositingContext::gradientMap(const GPUGradientFill& fill, const MATRIX& model, bool world) {
    // The fill's matrix maps the gradient square (±16384) to local space;
    // the programs sample the ramp across [0, 1] for a linear gradient and
    // out to radius 1 for the others.
    const GPUGradient& g = fill.gradient;
    const AffineMap square =
        g.type == 0 ? AffineMap{32768, 0, 0, 32768, -16384, -16384} : AffineMap{16384, 0, 0, 16384, 0, 0};
    AffineMap t = concatAffine(fill.matrix, square);
    if (world) t = concatAffine(floatsOf(model), t);
    if (t.b == 0 || t.c == 0) {
        if (g.type == 0 && t.d == 0) t.d = 1.0f;
        if (g.type != 0 && t.a == 0) t.a = 0.000001f;
        if (g.type != 0 && t.d == 0) t.d = 0.000001f;
    }
    return t;
}

void GLCompositingContext::setGradientUniforms(GLProgram& program, const GPUGradientFill& fill,
                                               const MATRIX& model, bool world, const ColorTransform* ct) {
    const GPUGradient& g = fill.gradient;
    if (g.type == 2) {
        program.setUniform1f("u_focal", g.focal);
        program.setUniform1f("u_focalDenom", 1.0f - g.focal * g.focal);
    }
    AffineMap inverse;
    FMATRIX::invert(gradientMap(fill, model, world), inverse);
    float matrix[16];
    affineToMatrix4(inverse, matrix);
    program.setUniformMatrix4("u_textureMatrix", matrix, 1);
    hostgl::GlContext* gl = this->gl();
    GradientRamp* ramp = findRamp(g, ct);
    // A ramp that cannot be made leaves the fill without its colours.
    if (!gl || !ramp || !ramp->bind(*gl, 0, 2)) return;
    const uint32_t wrap = RampAtlas::wrapMode(RampAtlas::wrapOf(g.spread));
    gl->TexParameteri(hostgl::kTexture2D, hostgl::kTextureWrapS, int32_t(wrap));
    gl->TexParameteri(hostgl::kTexture2D, hostgl::kTextureWrapT, int32_t(wrap));
}

bool GLCompositingContext::drawRect(float x0, float y0, float x1, float y1) {
    if (skipDraws_) return true;
    const float points[8] = {x0, y0, x1, y0, x0, y1, x1, y1};
    // The strip's two triangles with its own vertex order, so that a
    // batched rectangle is rasterized as the strip is.
    static constexpr uint32_t kStripTriangles[6] = {0, 1, 2, 2, 1, 3};
    if (pending_.active && batchTriangles(points, nullptr, 4, kStripTriangles, 6)) return true;
    hostgl::GlContext* g = gl();
    if (!g) return false;
    beginDraw();
    setAttribute(0, 2, hostgl::kFloat, false, 0, points);
    g->DrawArrays(hostgl::kTriangleStrip, 0, 4);
    return true;
}

bool GLCompositingContext::drawRectOutline(float x0, float y0, float x1, float y1, bool hairline) {
    if (skipDraws_) return true;
    hostgl::GlContext* g = gl();
    if (!g) return false;
    beginDraw();
    if (hairline) {
        const float corners[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
        setAttribute(0, 2, hostgl::kFloat, false, 0, corners);
        g->DrawArrays(hostgl::kLineLoop, 0, 4);
        return true;
    }
    // Each corner twice per side, with the side's normal both ways; a zero
    // beside a negative component is stored negative.
    const float positions[36] = {x0, y0, x0, y0, x1, y0, x1, y0, x1, y0, x1, y0, x1, y1, x1, y1, x1, y1,
                                 x1, y1, x0, y1, x0, y1, x0, y1, x0, y1, x0, y0, x0, y0, x0, y0, x0, y0};
    constexpr float z = -0.0f;
    const float normals[36] = {0, 1, z, -1, 0, 1, z, -1, -1, z, 1, 0, -1, z, 1, 0, z, -1,
                               0, 1, z, -1, 0, 1, 1, 0,  -1, z, 1, 0, -1, z, 0, 1, z, -1};
    setAttribute(0, 2, hostgl::kFloat, false, 0, positions);
    setAttribute(1, 2, hostgl::kFloat, false, 0, normals);
    g->DrawArrays(hostgl::kTriangleStrip, 0, 18);
    disableAttribute(1);
    return true;
}

bool GLCompositingContext::drawUnitQuad() {
    if (skipDraws_) return true;
    hostgl::GlContext* g = gl();
    if (!g) return false;
    beginDraw();
    setAttribute(0, 2, hostgl::kFloat, false, 0, kUnitSquare);
    g->DrawArrays(hostgl::kTriangleStrip, 0, 4);
    return true;
}

bool GLCompositingContext::drawLine(const float p0[2], const float p1[2], bool hairline) {
    if (skipDraws_) return true;
    hostgl::GlContext* g = gl();
    if (!g) return false;
    beginDraw();
    if (hairline) {
        const float points[4] = {p0[0], p0[1], p1[0], p1[1]};
        setAttribute(0, 2, hostgl::kFloat, false, 0, points);
        g->DrawArrays(hostgl::kLines, 0, 2);
        return true;
    }
    // The normal is left unnormalised: the program normalises it.
    const float nx = p1[1] - p0[1], ny = -(p1[0] - p0[0]);
    const float points[8] = {p0[0], p0[1], p0[0], p0[1], p1[0], p1[1], p1[0], p1[1]};
    const float normals[8] = {nx, ny, -nx, -ny, nx, ny, -nx, -ny};
    setAttribute(0, 2, hostgl::kFloat, false, 0, points);
    setAttribute(1, 2, hostgl::kFloat, false, 0, normals);
    g->DrawArrays(hostgl::kTriangleStrip, 0, 4);
    disableAttribute(1);
    return true;
}

bool GLCompositingContext::drawGlyphTriangles(const float* positions, const float* texCoords,
                                              const uint8_t* colors, const uint16_t* indices, int32_t count) {
    if (skipDraws_) return true;
    hostgl::GlContext* g = gl();
    if (!g || !positions || !texCoords || !indices || count <= 0) return false;
    beginDraw();
    setAttribute(0, 2, hostgl::kFloat, false, 0, positions);
    setAttribute(2, 2, hostgl::kFloat, false, 0, texCoords);
    if (colors) setAttribute(3, 4, hostgl::kUnsignedByte, true, 0, colors);
    g->DrawElements(hostgl::kTriangles, count, hostgl::kUnsignedShort, indices);
    disableAttribute(2);
    disableAttribute(3);
    return true;
}

bool GLCompositingContext::drawUvtTriangles(const float* vertices, int32_t vertexCount,
                                            const uint16_t* indices, int32_t indexCount, int32_t cull) {
    if (skipDraws_) return true;
    hostgl::GlContext* g = gl();
    if (!g || !vertices || vertexCount <= 0) return false;
    beginDraw();
    constexpr int32_t kStride = 20;
    setAttribute(0, 2, hostgl::kFloat, false, kStride, vertices);
    setAttribute(2, 3, hostgl::kFloat, false, kStride, vertices + 2);
    if (cull != 0) {
        g->Enable(hostgl::kCullFace);
        g->CullFace(cull > 0 ? hostgl::kBack : hostgl::kFront);
    }
    if (indices && indexCount > 0)
        g->DrawElements(hostgl::kTriangles, indexCount, hostgl::kUnsignedShort, indices);
    else
        g->DrawArrays(hostgl::kTriangles, 0, vertexCount);
    if (cull != 0) g->Disable(hostgl::kCullFace);
    disableAttribute(2);
    return true;
}

bool GLCompositingContext::fillRectWithColor(const SRECT& rect, uint32_t argb) {
    if (rect.isEmpty()) return false;
    GPUSolidFill fill(argb);
    fill.translucent = 0;
    GpuRenderState state;
    state.matrix.setIdentity(false);
    state.colorTransform.setIdentity();
    if (!setFill(state, 0, fill, nullptr, 0)) return false;
    const float f = float(aaFactor_);
    return drawRect(float(rect.xmin) * f, float(rect.ymin) * f, float(rect.xmax) * f, float(rect.ymax) * f);
}

} // namespace player
