#include "player/render/gl/filters/GPUFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "host/gl/GlConstants.h"
#include "host/gl/GlContext.h"
#include "player/geometry/PixelOps.h"
#include "player/render/gl/compositing/GLCompositingContext.h"
#include "player/render/gl/compositing/GLTexture.h"
#include "player/render/gl/compositing/OffscreenLayer.h"
#include "player/render/gl/compositing/ProgramText.h"
#include "player/render/gl/filters/GPUBlurFilters.h"
#include "player/render/gl/program/GLProgram.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/filters/ColorMatrixFilterCore.h"
#include "player/render/soft/filters/ConvolutionFilterCore.h"
#include "player/render/soft/filters/DisplacementMapFilterCore.h"
#include "player/render/soft/surface/BitmapSurface.h"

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
    beginRun(source);
    const int32_t n = passCount(input, bounds);
    GPUTextureSource* from = &source;
    FilterPass pass;
    for (int32_t i = 0; i < n; ++i) {
        pass = FilterPass();
        setupPass(i, input, pass);
        const bool last = i == n - 1;
        if (direct && last) {
            // Clamped by the target rather than by the program, where normal
            // blending takes the colour.
            if (state.blendMode == 1 && !(state.colorTransform && state.colorTransform->flags != 0) &&
                !context_.programFeatures().framebufferFetch && canDrawStraight(pass))
                pass.flags |= FilterPass::kStraightColour;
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
    return context_.buildTextProgram(key, programText(index, directLast, pass, state));
}

ProgramText GPUFilter::programText(int32_t index, bool directLast, const FilterPass& pass,
                                   const FilterDrawState& state) {
    const ColorTransform* ct = directLast && state.colorTransform && state.colorTransform->flags != 0
                                   ? state.colorTransform
                                   : nullptr;
    ProgramText text;
    // Positions and texture coordinates at full precision: at half precision
    // a quad a few hundred pixels in lands a tenth of a pixel off, and the
    // linear reads of the passes take that much of the texel beside the
    // image (the transparent storage past a surface's last column).
    text.declare(kFilterVertex,
                 "precision highp float;\nattribute vec2 a_position;\nuniform vec4 u_viewTransform;\n"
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
    return text;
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
    GPUTextureSource* a = two ? (pass.texture0 ? pass.texture0 : context_.filterTarget(0)) : nullptr;
    float t0w = 0, t0h = 0;
    if (a) {
        const float aw = float(a->width()), ah = float(a->height());
        const FilterQuad& t = pass.texture0Rect;
        placeUnitSquare(t.width() / aw, t.height() / ah, t.x0 / aw, t.y0 / ah, m);
        program.setUniformMatrix4("u_textureMatrix0", m, 1);
        t0w = 1.0f / aw;
        t0h = 1.0f / ah;
    }
    if (pass.flags & FilterPass::kStraightColour)
        context_.setStraightNormalBlend();
    else
        context_.setBlendMode(mode);
    if (direct && state.colorTransform && state.colorTransform->flags != 0)
        context_.setColorTransformUniforms(*state.colorTransform);
    setUniforms(index, t0w, t0h, 1.0f / sw, 1.0f / sh, pass, program);

    if (pass.flags & FilterPass::kClear) {
        context_.applyPendingClears();
        g->ColorMask(1, 1, 1, 1);
        g->ClearColor(pass.clearColor[0], pass.clearColor[1], pass.clearColor[2], pass.clearColor[3]);
        if (pass.flags & FilterPass::kClearOutside) {
            // Only the band of the clear rectangle around the quad's inner
            // pixels: drawing without blending replaces everything inside,
            // and a scissored clear costs a pass of its own over its area.
            const SRECT& r = pass.clearRect;
            SRECT inner;
            SRECT::intersectionOf(inner, r, pass.innerRect);
            const bool hole = inner.xmin < inner.xmax && inner.ymin < inner.ymax;
            const SRECT bands[4] = {
                hole ? SRECT{r.xmin, r.xmax, r.ymin, inner.ymin} : r,
                hole ? SRECT{r.xmin, r.xmax, inner.ymax, r.ymax} : SRECT{},
                hole ? SRECT{r.xmin, inner.xmin, inner.ymin, inner.ymax} : SRECT{},
                hole ? SRECT{inner.xmax, r.xmax, inner.ymin, inner.ymax} : SRECT{},
            };
            for (const SRECT& band : bands) {
                if (band.xmax <= band.xmin || band.ymax <= band.ymin) continue;
                // Through the owner, which scales the rectangle to the
                // target's storage.
                context_.owner()->applyScissor(&band);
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
    const float* m = static_cast<const ColorMatrixFilterCore&>(record_).m;
    const bool keepsAlpha = m[15] == 0 && m[16] == 0 && m[17] == 0 && m[18] == 1 && m[19] == 0;
    pass.programKey = keepsAlpha ? 0x10101 : 0x101;
}

bool GPUColorMatrixFilter::canDrawStraight(const FilterPass& pass) const {
    return (pass.programKey & 0x10000) != 0;
}

void GPUColorMatrixFilter::emitShader(int32_t, const FilterPass& pass, ProgramText& text) {
    text.declare(kFilterFragment, "uniform mat4 u_colorFilterMatrix;\nuniform vec4 u_colorFilterBias;\n");
    if ((pass.programKey & 0x10000) && (pass.flags & FilterPass::kStraightColour)) {
        // Alpha kept and drawn straight: M(c / a, a) + bias, which the
        // target clamps and the blend premultiplies (no clamp here, the
        // costly part of the pass). A transparent pixel adds nothing.
        text.add(kFilterFragment,
                 "cur_color.rgb = (vec4(cur_color.rgb, cur_color.a*cur_color.a)*u_colorFilterMatrix).rgb /\n"
                 "                max(cur_color.a, 0.0001) + u_colorFilterBias.rgb;\n");
        return;
    }
    if (pass.programKey & 0x10000) {
        // Alpha kept (most matrices): the colours are transformed as they
        // stand premultiplied, with no division. a × M(c / a, a) + a × bias
        // is M(c, a²) + a × bias, and a × clamp(x, 0, 1) is clamp(a × x, 0, a).
        text.add(
            kFilterFragment,
            "cur_color.rgb = clamp((vec4(cur_color.rgb, cur_color.a*cur_color.a)*u_colorFilterMatrix).rgb +\n"
            "                      u_colorFilterBias.rgb*cur_color.a, 0.0, cur_color.a);\n");
        return;
    }
    // The transformed colour is clamped before it is premultiplied again:
    // unclamped, a channel above 1 would come out above its alpha.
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

// ---- Convolution

namespace {

// More taps than this are not applied: the image is only premultiplied again.
constexpr int32_t kMostTaps = 35;

std::string numbered(const char* pattern, int32_t n) {
    char line[96];
    std::snprintf(line, sizeof line, pattern, n);
    return line;
}

} // namespace

int32_t GPUConvolutionFilter::passCount(const SRECT& input, const FilterQuad&) {
    const auto& r = static_cast<const ConvolutionFilterCore&>(record_);
    inputWidth_ = float(input.xmax - input.xmin);
    inputHeight_ = float(input.ymax - input.ymin);
    if (r.count <= 0 || !r.matrix) {
        passes_ = 1;
        return 1;
    }
    halfX = std::ceil(float(r.matrixX - 1) / 2);
    halfY = std::ceil(float(r.matrixY - 1) / 2);
    passes_ = 2;
    return 2;
}

void GPUConvolutionFilter::setupPass(int32_t index, const SRECT& input, FilterPass& pass) {
    const auto& r = static_cast<const ConvolutionFilterCore&>(record_);
    const float w = float(input.xmax - input.xmin), h = float(input.ymax - input.ymin);
    if (passes_ == 1) {
        pass.programKey = 0x102;
        pass.sourceRect = FilterQuad::of(input);
        pass.destQuad = FilterQuad{0, 0, w, h};
        pass.outputRect = roundedRect(pass.destQuad);
        return;
    }
    if (index == 0) {
        pass.programKey = 0x10102;
        pass.sourceRect = FilterQuad::of(input);
        pass.destQuad = FilterQuad{0, 0, w, h};
        pass.outputRect = roundedRect(pass.destQuad);
        if (!r.clamp) {
            // Framed by the filter colour, stored straight.
            pass.destQuad = FilterQuad{halfX, halfY, w + halfX, h + halfY};
            pass.outputRect.xmax += int32_t(2 * halfX);
            pass.outputRect.ymax += int32_t(2 * halfY);
            pass.flags = FilterPass::kClear | FilterPass::kClearOutside;
            pass.innerRect = innerRectOf(pass.destQuad);
            pass.clearRect = pass.outputRect;
            pass.clearColor[0] = float((r.color >> 16) & 0xFF) / 255.0f;
            pass.clearColor[1] = float((r.color >> 8) & 0xFF) / 255.0f;
            pass.clearColor[2] = float(r.color & 0xFF) / 255.0f;
            pass.clearColor[3] = float(r.color >> 24) / 255.0f;
        }
        return;
    }
    pass.filterMode = 1;
    if (r.clamp) {
        pass.sourceRect = FilterQuad::of(input);
        pass.destQuad = FilterQuad{0, 0, w, h};
    } else {
        // The image inside its frame, at the input's size: taps past an edge
        // read the frame colour.
        pass.sourceRect =
            FilterQuad{float(input.xmin) + halfX, float(input.ymin) + halfY,
                       float(input.xmin) + halfX + inputWidth_, float(input.ymin) + halfY + inputHeight_};
        pass.destQuad = FilterQuad{0, 0, inputWidth_, inputHeight_};
    }
    pass.outputRect = roundedRect(pass.destQuad);
    pass.programKey = 0x103 + (r.bias != 0 ? 0x10000u : 0u) + (r.clamp ? 0x20000u : 0u) +
                      (r.preserveAlpha ? 0x40000u : 0u) + (uint32_t(r.count) << 19);
}

void GPUConvolutionFilter::emitShader(int32_t index, const FilterPass&, ProgramText& text) {
    const auto& r = static_cast<const ConvolutionFilterCore&>(record_);
    if (passes_ == 1) return;
    if (index == 0) {
        text.add(kFilterFragment, "cur_color.rgb *= (cur_color.a == 0.0) ? 0.0 : (1.0 / cur_color.a);\n");
        return;
    }
    const int32_t n = r.count;
    if (n >= 1 && n <= kMostTaps) {
        text.declare(kFilterFragment, numbered("uniform vec2 u_offsets[%d];\n", n).c_str());
        text.declare(kFilterFragment, numbered("uniform float u_weights[%d];\n", n).c_str());
        if (r.bias != 0) text.declare(kFilterFragment, "uniform float u_bias;\n");
        if (r.clamp)
            text.declare(kFilterFragment, "uniform vec2 u_texMinBound;\nuniform vec2 u_texMaxBound;\n");
        if (r.preserveAlpha) text.add(kFilterFragment, "float alpha = cur_color.a;\n");
        text.add(kFilterFragment, "cur_color = vec4(0.0);\n");
        text.add(kFilterFragment, numbered("for( int i = 0; i<%d; ++i ){\n", n).c_str());
        text.add(kFilterFragment,
                 r.clamp ? "  vec2 texPos = clamp(v_texCoord + u_offsets[i],u_texMinBound,u_texMaxBound);"
                         : "  vec2 texPos = v_texCoord + u_offsets[i];");
        text.add(kFilterFragment, "  cur_color += vec4(u_weights[i]) * texture2D(u_texture,texPos);\n}\n");
        if (r.bias != 0) text.add(kFilterFragment, "cur_color += vec4(u_bias);\n");
        if (r.preserveAlpha) text.add(kFilterFragment, "cur_color.a = alpha;\n");
    }
    // Kept within the channels' range before it is premultiplied again.
    text.add(kFilterFragment, "cur_color = clamp(cur_color, 0.0, 1.0);\n");
    text.add(kFilterFragment, "cur_color.rgb = cur_color.rgb * cur_color.aaa;\n");
}

void GPUConvolutionFilter::setUniforms(int32_t index, float, float, float sw, float sh,
                                       const FilterPass& pass, GLProgram& program) {
    const auto& r = static_cast<const ConvolutionFilterCore&>(record_);
    if (passes_ == 1 || index != 1 || r.count < 1 || r.count > kMostTaps) return;
    std::vector<float> offsets(size_t(r.count) * 2), weights(size_t(r.count));
    const float factor = r.divisor == 0 ? 1.0f : 1.0f / r.divisor;
    // Rows run down the image: up the texture in a flipped target.
    const float down = context_.flipY() ? -sh : sh;
    for (int32_t i = 0; i < r.matrixY; ++i)
        for (int32_t j = 0; j < r.matrixX; ++j) {
            const int32_t k = i * r.matrixX + j;
            if (k >= r.count) break;
            offsets[size_t(k) * 2] = sw * (float(j) - halfX);
            offsets[size_t(k) * 2 + 1] = down * (float(i) - halfY);
            weights[size_t(k)] = r.matrix[k] * factor;
        }
    program.setUniform2fv("u_offsets", offsets.data(), r.count);
    program.setUniform1fv("u_weights", weights.data(), r.count);
    if (r.bias != 0) program.setUniform1f("u_bias", r.bias * 0.003921569f);
    if (r.clamp) {
        // Half a texel in from the edges, so that linear reads stay inside.
        const float low[2] = {sw * (pass.sourceRect.x0 + 0.5f), sh * (pass.sourceRect.y0 + 0.5f)};
        const float high[2] = {sw * (pass.sourceRect.x1 - 0.5f), sh * (pass.sourceRect.y1 - 0.5f)};
        program.setUniform2fv("u_texMinBound", low, 1);
        program.setUniform2fv("u_texMaxBound", high, 1);
    }
}

// ---- Displacement map

namespace {

// The channel letter of a component code, red and blue exchanged when the
// map's texture holds them so; 0 for none.
char channelLetter(int32_t code, bool swapped) {
    switch (code) {
    case 1:
        return swapped ? 'b' : 'r';
    case 2:
        return 'g';
    case 4:
        return swapped ? 'r' : 'b';
    case 8:
        return 'a';
    default:
        return 0;
    }
}

} // namespace

GPUDisplacementMapFilter::~GPUDisplacementMapFilter() {
    delete map_;
}

int32_t GPUDisplacementMapFilter::passCount(const SRECT&, const FilterQuad&) {
    const auto& r = static_cast<const DisplacementMapFilterCore&>(record_);
    premultipliedColor = scalePixelByAlpha(r.color | 0xFF000000u, r.color >> 24);
    if (!r.mapRangeValid) r.scanMapRange();
    return 1;
}

void GPUDisplacementMapFilter::setupPass(int32_t, const SRECT& input, FilterPass& pass) {
    const auto& r = static_cast<const DisplacementMapFilterCore&>(record_);
    BitmapDataCore* map = r.mapBitmap();
    delete map_;
    map_ = map ? new StoreTextureSource(map) : nullptr;
    mapSwapsRedBlue = map_ && (map_->flags(context_) & GPUTextureSource::kSwizzled) ? 1 : 0;
    pass.programKey = uint32_t(r.componentX & 0xF) << 19 | uint32_t(r.componentY & 0xF) << 22 |
                      uint32_t(r.mode & 0x3) << 25 | 0x110u | (mapSwapsRedBlue ? 0x40000000u : 0u);
    const float w = float(input.xmax - input.xmin), h = float(input.ymax - input.ymin);
    pass.sourceRect = FilterQuad::of(input);
    pass.destQuad = FilterQuad{0, 0, w, h};
    letterX_ = channelLetter(r.componentX, mapSwapsRedBlue);
    letterY_ = channelLetter(r.componentY, mapSwapsRedBlue);
    if (!map_ || map->width() <= 0 || map->height() <= 0 || (!letterX_ && !letterY_)) {
        passThrough = 1;
        pass.outputRect = roundedRect(pass.destQuad);
        return;
    }
    passThrough = 0;
    extentX = extentY = 0;
    if (r.mode == kDisplaceColor) {
        extentX = std::trunc(std::fabs(float(r.mapRangeX) * r.scaleX * scaleX_ / 256.0f));
        extentY = std::trunc(std::fabs(float(r.mapRangeY) * r.scaleY * scaleY_ / 256.0f));
        pass.sourceRect = FilterQuad{pass.sourceRect.x0 - extentX, pass.sourceRect.y0 - extentY,
                                     pass.sourceRect.x1 + extentX, pass.sourceRect.y1 + extentY};
        pass.destQuad = FilterQuad{0, 0, w + 2 * extentX, h + 2 * extentY};
        pass.offsetX = -extentX;
        pass.offsetY = -extentY;
    }
    pass.outputRect = roundedRect(pass.destQuad);
    areaWidth = pass.sourceRect.width();
    areaHeight = pass.sourceRect.height();
    map->ensureOwnPixels();
    if (map->surface() && map->surface()->format() == 2) pass.programKey |= 0x20000000u;
    // Texels are read whole, at their centres.
    pass.filterMode = 0;
    const float mw = float(map->width()), mh = float(map->height());
    const float sx = scaleX_, sy = scaleY_;
    mapA = areaWidth / (sx * mw);
    mapD = areaHeight / (sy * mh);
    mapTx = -(extentX + sx * float(r.mapPointX)) / (sx * mw);
    if (context_.flipY()) {
        mapD = -mapD;
        mapTy = 1 - (-extentY - (h - sy * mh) - sy * float(r.mapPointY)) / (sy * mh);
    } else {
        mapTy = -(extentY + sy * float(r.mapPointY)) / (sy * mh);
    }
}

void GPUDisplacementMapFilter::emitShader(int32_t, const FilterPass& pass, ProgramText& text) {
    const auto& r = static_cast<const DisplacementMapFilterCore&>(record_);
    if (passThrough) return;
    // The software's arithmetic, exactly: a map byte c moves the read by
    // floor((c - 128) × k / 256) 256ths of a pixel (k the scale in 256ths),
    // the four texels around it taken whole and weighed by 8-bit weights
    // that are truncated, as is their sum. Texels are read at their centres,
    // unfiltered, in texel units (highp: a displacement and its sum are
    // whole numbers up to 2^24); GL rows run against the image's when the
    // target is flipped (u_dispTexels.z, the row step).
    text.declare(kFilterVertex, "varying vec2 v_texCoord2;\nuniform mat4 u_textureMatrix2;\n");
    text.add(kFilterVertex, "v_texCoord2 = (u_textureMatrix2 * vec4(a_position,0.0,1.0) ).xy;\n");
    text.declare(kFilterFragment, "varying vec2 v_texCoord2;\nuniform sampler2D u_displacement;\n"
                                  "uniform highp vec4 u_dispTexels;\nuniform highp vec4 u_imageTexels;\n"
                                  "uniform highp vec2 u_dispSteps;\n");
    text.sampler(2, "u_displacement");
    if (r.mode == kDisplaceColor) text.declare(kFilterFragment, "uniform vec4 u_constColor;\n");
    // One texel of the image by the record's rule for positions outside it.
    std::string fetch = "vec4 dispFetch(highp vec2 q) {\n"
                        "highp vec2 lo = u_imageTexels.xy, hi = u_imageTexels.zw;\n";
    switch (r.mode) {
    case kDisplaceWrap:
        fetch += "highp vec2 size = hi - lo;\nq = lo + mod(q - lo, size);\n"
                 "q = q - size * vec2(greaterThanEqual(q, hi)) + size * vec2(lessThan(q, lo));\n";
        break;
    case kDisplaceColor:
        fetch += "if (q.x < lo.x || q.y < lo.y || q.x >= hi.x || q.y >= hi.y) return u_constColor;\n";
        break;
    default:
        fetch += "q = clamp(q, lo, hi - 1.0);\n";
        break;
    }
    fetch += "return texture2D(u_texture, (q + 0.5) / u_dispTexels.xy);\n}\n";
    text.declare(kFilterFragment, fetch.c_str());
    text.add(kFilterFragment,
             "highp vec2 dispP = floor(v_texCoord * u_dispTexels.xy);\n"
             "highp vec4 dispM = floor(texture2D(u_displacement, v_texCoord2) * 255.0 + 0.5);\n");
    if (pass.programKey & 0x20000000u)
        // A map with alpha is read unpremultiplied, by the software's
        // reciprocal table entry.
        text.add(kFilterFragment, "if (dispM.a < 255.0) {\n"
                                  "  highp float inverse = dispM.a > 0.0 ? floor(65280.5 / dispM.a) : 0.0;\n"
                                  "  dispM.rgb = floor((dispM.rgb * inverse + 127.0) / 256.0);\n}\n");
    text.add(kFilterFragment, "highp vec2 dispD = vec2(0.0);\n"
                              "if (v_texCoord2.x > 0.0 && v_texCoord2.x < 1.0 && v_texCoord2.y > 0.0 && "
                              "v_texCoord2.y < 1.0) {\n");
    char line[96];
    if (letterX_) {
        std::snprintf(line, sizeof line, "  dispD.x = floor((dispM.%c - 128.0) * u_dispSteps.x / 256.0);\n",
                      letterX_);
        text.add(kFilterFragment, line);
    }
    if (letterY_) {
        std::snprintf(line, sizeof line, "  dispD.y = floor((dispM.%c - 128.0) * u_dispSteps.y / 256.0);\n",
                      letterY_);
        text.add(kFilterFragment, line);
    }
    text.add(kFilterFragment,
             "}\n"
             "highp vec2 dispWhole = floor(dispD / 256.0);\n"
             "highp vec2 dispF = dispD - dispWhole * 256.0;\n"
             "highp float dispRow = u_dispTexels.z;\n"
             "highp vec2 dispQ = vec2(dispP.x + dispWhole.x, dispP.y + dispRow * dispWhole.y);\n");
    if (r.mode == kDisplaceIgnore)
        // A read moved out of the image stays where it was, axis by axis.
        text.add(kFilterFragment,
                 "if (dispQ.x < u_imageTexels.x || dispQ.x > u_imageTexels.z - 1.0) dispQ.x = dispP.x;\n"
                 "if (dispQ.y < u_imageTexels.y || dispQ.y > u_imageTexels.w - 1.0) dispQ.y = dispP.y;\n");
    text.add(
        kFilterFragment,
        "highp vec4 q00 = floor(dispFetch(dispQ) * 255.0 + 0.5);\n"
        "highp vec4 q10 = floor(dispFetch(dispQ + vec2(1.0, 0.0)) * 255.0 + 0.5);\n"
        "highp vec4 q01 = floor(dispFetch(dispQ + vec2(0.0, dispRow)) * 255.0 + 0.5);\n"
        "highp vec4 q11 = floor(dispFetch(dispQ + vec2(1.0, dispRow)) * 255.0 + 0.5);\n"
        "highp vec2 dispG = 256.0 - dispF;\n"
        "highp vec4 dispSum = q00 * floor(dispG.y * dispG.x / 256.0) + q10 * floor(dispG.y * dispF.x / "
        "256.0) +\n"
        "                 q01 * floor(dispF.y * dispG.x / 256.0) + q11 * floor(dispF.y * dispF.x / 256.0);\n"
        "cur_color = floor(dispSum / 256.0) / 255.0;\n");
}

void GPUDisplacementMapFilter::setUniforms(int32_t, float, float, float sw, float sh, const FilterPass& pass,
                                           GLProgram& program) {
    const auto& r = static_cast<const DisplacementMapFilterCore&>(record_);
    if (passThrough || !map_) return;
    map_->bind(context_, 2, 0, 1);
    if (hostgl::GlContext* g = context_.gl()) {
        g->TexParameteri(hostgl::kTexture2D, hostgl::kTextureWrapS, int32_t(hostgl::kClampToEdge));
        g->TexParameteri(hostgl::kTexture2D, hostgl::kTextureWrapT, int32_t(hostgl::kClampToEdge));
    }
    float m[16];
    placeUnitSquare(mapA, mapD, mapTx, mapTy, m);
    program.setUniformMatrix4("u_textureMatrix2", m, 1);
    const float texels[4] = {sw > 0 ? 1 / sw : 0, sh > 0 ? 1 / sh : 0, context_.flipY() ? -1.0f : 1.0f, 0};
    program.setUniform4fv("u_dispTexels", texels, 1);
    // The scale in 256ths of a pixel, truncated as the software does.
    const float steps[2] = {float(std::trunc(double(r.scaleX) * scaleX_ * 256.0)),
                            float(std::trunc(double(r.scaleY) * scaleY_ * 256.0))};
    program.setUniform2fv("u_dispSteps", steps, 1);
    if (r.mode == kDisplaceColor) {
        const uint32_t c = premultipliedColor;
        const float colour[4] = {float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                                 float(c & 0xFF) / 255.0f, float(c >> 24) / 255.0f};
        program.setUniform4fv("u_constColor", colour, 1);
    }
    const FilterQuad& s = pass.sourceRect;
    const float image[4] = {s.x0 + extentX, s.y0 + extentY, s.x1 - extentX, s.y1 - extentY};
    program.setUniform4fv("u_imageTexels", image, 1);
}

void GPUDisplacementMapFilter::finishPass(int32_t) {
    if (!passThrough && map_) map_->unbind(context_, 2);
}

GPUFilter* createGpuFilterFor(GLCompositingContext& context, const BitmapFilterCore& record) {
    switch (record.filterType()) {
    case kFilterColorMatrix:
        return new GPUColorMatrixFilter(context, record);
    case kFilterConvolution:
        return new GPUConvolutionFilter(context, record);
    case kFilterDisplacementMap:
        return new GPUDisplacementMapFilter(context, record);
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
