#include "player/render/gl/filters/GPUFilter.h"

#include <algorithm>
#include <cmath>

#include "platform/host/gl/GlConstants.h"
#include "platform/host/gl/GlContext.h"
#include "player/render/gl/compositing/GLCompositingContext.h"
#include "player/render/gl/compositing/OffscreenLayer.h"
#include "player/render/gl/compositing/ProgramText.h"
#include "player/render/gl/filters/GPUBlurFilters.h"
#include "player/render/gl/program/GLProgram.h"
#include "player/render/soft/filters/ColorMatrixFilterCore.h"

namespace player {

namespace {

constexpr int32_t kFilterVertex = ProgramText::kVertex;
constexpr int32_t kFilterFragment = ProgramText::kFragment;

// The filters' own program family; word 1 is the filter's program number.
constexpr uint32_t kFilterFamily = 0x04000000;

// Column-major: the unit square scaled by (sx, sy) and moved to (tx, ty).
void placeUnitSquare(float sx, float sy, float tx, float ty, float out[16]) {
    std::fill(out, out + 16, 0.0f);
    out[0] = sx;
    out[5] = sy;
    out[10] = 1;
    out[12] = tx;
    out[13] = ty;
    out[15] = 1;
}

int32_t roundToInt(float v) {
    return int32_t(std::floor(v + 0.5f));
}

} // namespace

SRECT roundedRect(const FilterQuad& q) {
    return SRECT{roundToInt(q.x0), roundToInt(q.x1), roundToInt(q.y0), roundToInt(q.y1)};
}

SRECT innerRectOf(const FilterQuad& q) {
    return SRECT{int32_t(std::ceil(q.x0)), int32_t(std::floor(q.x1)), int32_t(std::ceil(q.y0)),
                 int32_t(std::floor(q.y1))};
}

SRECT outerRectOf(const SRECT& r) {
    return r;
}

int32_t GPUFilter::run(GPUTextureSource& source, bool direct, SRECT& input, FilterQuad& bounds,
                       const FilterDrawState& state, float scaleX, float scaleY) {
    scaleX_ = scaleX;
    scaleY_ = scaleY;
    const int32_t n = passCount(input, bounds);
    GPUTextureSource* from = &source;
    FilterPass pass;
    for (int32_t i = 0; i < n; ++i) {
        pass = FilterPass();
        setupPass(i, input, pass);
        const bool last = i == n - 1;
        if (direct && last) {
            GLProgram* program = buildProgram(i, true, pass, state);
            // A pass without a program draws nothing: the filter fails.
            if (!program) return 0;
            pass.destQuad.x0 += bounds.x0 + pass.offsetX;
            pass.destQuad.x1 += bounds.x0 + pass.offsetX;
            pass.destQuad.y0 += bounds.y0 + pass.offsetY;
            pass.destQuad.y1 += bounds.y0 + pass.offsetY;
            RenderTargetState* target = context_.currentTarget();
            if (!target) return 0;
            drawPass(*program, *from, *target, i, true, pass, state);
            context_.forgetProgram();
            return 1;
        }
        OffscreenLayer* target = context_.filterTarget((pass.flags & FilterPass::kIntoTargetA) ? 0 : 2);
        GLProgram* program = target ? buildProgram(i, false, pass, state) : nullptr;
        if (!program) return 0;
        // Grown in steps of 32 texels, the step its storage is allocated in,
        // so that the texture and the viewport drawn through have one size.
        const int32_t w = std::max(target->width(), (pass.outputRect.xmax + 31) & ~31);
        const int32_t h = std::max(target->height(), (pass.outputRect.ymax + 31) & ~31);
        if (w != target->width() || h != target->height()) target->setSize(w, h);
        if (!target->reset(context_, OffscreenLayer::kOwnTexture) || !context_.pushTarget(target)) return 0;
        drawPass(*program, *from, *target, i, false, pass, state);
        context_.popTarget();
        target->finish(context_);
        if (pass.flags & FilterPass::kIntoTargetA) {
            from = target;
        } else {
            context_.exchangeSwapTargets();
            from = context_.filterTarget(1);
        }
        input = pass.outputRect;
        context_.forgetProgram();
    }
    if (n == 0) {
        bounds.x1 = bounds.x0;
        bounds.y1 = bounds.y0;
        return 1;
    }
    bounds.x0 += pass.offsetX;
    bounds.y0 += pass.offsetY;
    bounds.x1 = bounds.x0 + pass.destQuad.width();
    bounds.y1 = bounds.y0 + pass.destQuad.height();
    return 1;
}

GLProgram* GPUFilter::buildProgram(int32_t index, bool directLast, const FilterPass& pass,
                                   const FilterDrawState& state) {
    const ColorTransform* ct = directLast && state.colorTransform && state.colorTransform->flags != 0
                                   ? state.colorTransform
                                   : nullptr;
    ProgramKey key;
    key.family = kFilterFamily | pass.flags | (ct ? (uint32_t(pass.flags) << 24 | 1u) << 8 : 0u);
    key.features = pass.programKey;
    key.context = &context_;
    if (ct && ct->isAlphaScaleOnly()) key.family |= 0x00800000;
    if (GLProgram* found = context_.findProgram(key)) return found;

    ProgramText text;
    text.declare(kFilterVertex,
                 "precision mediump float;\nattribute vec2 a_position;\nuniform vec4 u_viewTransform;\n"
                 "uniform mat4 u_modelMatrix;\n");
    text.attribute(0, "a_position");
    text.declare(kFilterFragment, "precision mediump float;\n");
    if (!(pass.flags & FilterPass::kTwoTextures)) {
        text.declare(kFilterVertex, "varying vec2 v_texCoord;\nuniform mat4 u_textureMatrix1;\n");
        text.add(kFilterVertex, "vec4 object_pos = vec4(a_position,0.0,1.0);\n"
                                "v_texCoord = (u_textureMatrix1 * vec4(a_position,0.0,1.0) ).xy;\n"
                                "vec4 world_pos = u_modelMatrix * object_pos;\n"
                                "gl_Position = vec4(vec3(u_viewTransform.xy * world_pos.xy + "
                                "u_viewTransform.zw,world_pos.z),1.0);\n");
        text.declare(kFilterFragment, "varying vec2 v_texCoord;\nuniform sampler2D u_texture;\n");
        text.sampler(0, "u_texture");
        text.add(kFilterFragment, (pass.flags & FilterPass::kNoInput)
                                      ? "vec4 cur_color = vec4(1.0);\n"
                                      : "vec4 cur_color = texture2D(u_texture, v_texCoord );\n");
    } else {
        text.declare(kFilterVertex,
                     "varying vec2 v_texCoord0;\nvarying vec2 v_texCoord1;\nuniform mat4 u_textureMatrix0;\n"
                     "uniform mat4 u_textureMatrix1;\n");
        text.add(kFilterVertex, "vec4 object_pos = vec4(a_position,0.0,1.0);\n"
                                "v_texCoord0 = (u_textureMatrix0 * vec4(a_position,0.0,1.0) ).xy;\n"
                                "v_texCoord1 = (u_textureMatrix1 * vec4(a_position,0.0,1.0) ).xy;\n"
                                "vec4 world_pos = u_modelMatrix * object_pos;\n"
                                "gl_Position = vec4(vec3(u_viewTransform.xy * world_pos.xy + "
                                "u_viewTransform.zw,world_pos.z),1.0);\n");
        text.declare(kFilterFragment,
                     "varying vec2 v_texCoord0;\nvarying vec2 v_texCoord1;\nuniform sampler2D u_texture0;\n"
                     "uniform sampler2D u_texture1;\n");
        text.sampler(0, "u_texture0");
        text.sampler(1, "u_texture1");
        text.add(kFilterFragment, "vec4 cur_color = texture2D(u_texture0, v_texCoord0 );\n");
    }
    emitShader(index, pass, text);
    if (ct) appendColorTransformSnippet(text, true, ct->isAlphaScaleOnly(), true);
    text.add(kFilterFragment, "gl_FragColor = cur_color;\n");
    return context_.buildTextProgram(key, text);
}

bool GPUFilter::drawPass(GLProgram& program, GPUTextureSource& source, RenderTargetState& destination,
                         int32_t index, bool direct, const FilterPass& pass, const FilterDrawState& state) {
    hostgl::GlContext* g = context_.gl();
    if (!g) return false;
    context_.useProgram(&program);
    const int32_t mode = direct ? state.blendMode : 0;
    const float dw = float(destination.width()), dh = float(destination.height());
    float m[16];
    const FilterQuad& q = pass.destQuad;
    placeUnitSquare(q.width(), q.height(), q.x0, q.y0, m);
    program.setUniformMatrix4("u_modelMatrix", m, 1);
    const float view[4] = {2.0f / dw, 2.0f / dh, -1.0f, -1.0f};
    program.setUniform4fv("u_viewTransform", view, 1);
    const float sw = float(source.width()), sh = float(source.height());
    const FilterQuad& s = pass.sourceRect;
    placeUnitSquare(s.width() / sw, s.height() / sh, s.x0 / sw, s.y0 / sh, m);
    program.setUniformMatrix4("u_textureMatrix1", m, 1);
    const bool two = pass.flags & FilterPass::kTwoTextures;
    OffscreenLayer* a = two ? context_.filterTarget(0) : nullptr;
    float t0w = 0, t0h = 0;
    if (a) {
        const float aw = float(a->width()), ah = float(a->height());
        const FilterQuad& t = pass.texture0Rect;
        placeUnitSquare(t.width() / aw, t.height() / ah, t.x0 / aw, t.y0 / ah, m);
        program.setUniformMatrix4("u_textureMatrix0", m, 1);
        t0w = 1.0f / aw;
        t0h = 1.0f / ah;
    }
    context_.setBlendMode(mode);
    if (direct && state.colorTransform && state.colorTransform->flags != 0)
        context_.setColorTransformUniforms(*state.colorTransform);
    setUniforms(index, t0w, t0h, 1.0f / sw, 1.0f / sh, pass, program);

    if (pass.flags & FilterPass::kClear) {
        context_.applyPendingClears();
        g->ColorMask(1, 1, 1, 1);
        g->ClearColor(pass.clearColor[0], pass.clearColor[1], pass.clearColor[2], pass.clearColor[3]);
        if (pass.flags & FilterPass::kClearOutside) {
            // The clear rectangle as one scissored clear: drawing without
            // blending then replaces the quad inside it, so only what lies
            // outside the quad keeps the clear colour.
            const SRECT& r = pass.clearRect;
            if (r.xmax > r.xmin && r.ymax > r.ymin) {
                // Through the owner, which scales the rectangle to the
                // target's storage.
                context_.owner()->applyScissor(&r);
                g->Clear(hostgl::kColorBufferBit);
            }
            context_.scissorChanged();
        } else {
            g->Clear(hostgl::kColorBufferBit);
        }
    }

    const int32_t filter = pass.filterMode == 1 ? 2 : 1;
    auto bindClamped = [&](GPUTextureSource& texture, int32_t unit) {
        const bool bound = texture.bind(context_, unit, 0, filter);
        g->ActiveTexture(hostgl::kTexture0 + uint32_t(unit));
        g->TexParameteri(hostgl::kTexture2D, hostgl::kTextureWrapS, int32_t(hostgl::kClampToEdge));
        g->TexParameteri(hostgl::kTexture2D, hostgl::kTextureWrapT, int32_t(hostgl::kClampToEdge));
        return bound;
    };
    bool bound = true;
    if (a) {
        bound = bindClamped(*a, 0) && bindClamped(source, 1);
    } else {
        bound = bindClamped(source, 0);
    }
    if (bound) context_.drawUnitQuad();
    source.unbind(context_, a ? 1 : 0);
    if (a) a->unbind(context_, 0);
    finishPass(index);
    return bound;
}

// ---- Colour matrix

int32_t GPUColorMatrixFilter::passCount(const SRECT&, const FilterQuad&) {
    return 1;
}

void GPUColorMatrixFilter::setupPass(int32_t, const SRECT& input, FilterPass& pass) {
    pass.sourceRect = FilterQuad::of(input);
    pass.destQuad = FilterQuad{0, 0, float(input.xmax - input.xmin), float(input.ymax - input.ymin)};
    pass.outputRect = roundedRect(pass.destQuad);
    pass.programKey = 0x101;
}

void GPUColorMatrixFilter::emitShader(int32_t, const FilterPass&, ProgramText& text) {
    // The transformed colour is clamped before it is premultiplied again:
    // unclamped, a channel above 1 would come out above its alpha.
    text.declare(kFilterFragment, "uniform mat4 u_colorFilterMatrix;\nuniform vec4 u_colorFilterBias;\n");
    text.add(kFilterFragment, "cur_color.rgb *= (cur_color.a == 0.0) ? 0.0 : (1.0 / cur_color.a);\n"
                              "cur_color = cur_color*u_colorFilterMatrix + u_colorFilterBias;\n"
                              "cur_color = clamp(cur_color, 0.0, 1.0);\n"
                              "cur_color.rgb = cur_color.rgb * cur_color.aaa;\n");
}

void GPUColorMatrixFilter::setUniforms(int32_t, float, float, float, float, const FilterPass&,
                                       GLProgram& program) {
    const auto& m = static_cast<const ColorMatrixFilterCore&>(record_).m;
    // Column j holds output channel j's four coefficients, so the row
    // vector cur_color times the matrix gives the new channels.
    float columns[16];
    for (int32_t j = 0; j < 4; ++j)
        for (int32_t i = 0; i < 4; ++i) columns[j * 4 + i] = m[5 * j + i];
    program.setUniformMatrix4("u_colorFilterMatrix", columns, 1);
    const float bias[4] = {m[4] / 256.0f, m[9] / 256.0f, m[14] / 256.0f, m[19] / 256.0f};
    program.setUniform4fv("u_colorFilterBias", bias, 1);
}

GPUFilter* createGpuFilterFor(GLCompositingContext& context, const BitmapFilterCore& record) {
    switch (record.filterType()) {
    case kFilterColorMatrix:
        return new GPUColorMatrixFilter(context, record);
    case kFilterBlur:
        return new GPUBlurFilter(context, record);
    case kFilterDropShadow:
    case kFilterGlow:
    case kFilterBevel:
    case kFilterGradientGlow:
    case kFilterGradientBevel:
        return new GPUShadowFilter(context, record);
    default:
        return nullptr;
    }
}

} // namespace player
