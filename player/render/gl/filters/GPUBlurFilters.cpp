#include "player/render/gl/filters/GPUBlurFilters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "player/render/gl/compositing/GLCompositingContext.h"
#include "player/render/gl/compositing/GLTexture.h"
#include "player/render/gl/compositing/ProgramText.h"
#include "player/render/gl/compositing/TextureFormats.h"
#include "player/render/gl/program/GLProgram.h"
#include "player/render/soft/filters/BlurFilterCore.h"
#include "player/render/soft/filters/ShadowFilterCore.h"

namespace player {

namespace {

constexpr int32_t kBlurVertex = ProgramText::kVertex;
constexpr int32_t kBlurFragment = ProgramText::kFragment;
// The transparent border the blur passes keep around the image.
constexpr int32_t kBorder = 16;

std::string formatLine(const char* pattern, int32_t a, int32_t b = 0, int32_t c = 0, int32_t d = 0) {
    char line[128];
    std::snprintf(line, sizeof line, pattern, a, b, c, d);
    return line;
}

} // namespace

float gpuBlurRadius(double amount, float scale, int32_t quality) {
    if (quality == 0) return 0;
    const double f = double(scale) * (blurPassAmount(amount) - 1) + 1;
    // No blur where the software's box passes copy (a pass amount of 1);
    // any wider amount blurs, a radius of 1 too.
    if (!(f > 1.00001)) return 0;
    return float(f) * blurQualityFactor(quality) * 0.5f;
}

int32_t planHalvings(float radius, float size, float& downscale) {
    downscale = 1;
    int32_t halvings = 0;
    float r = radius, w = size;
    while (r > 4.0f) {
        const float half = std::ceil(w * 0.5f);
        if (half < 1) break;
        downscale *= w / half;
        r *= 0.5f;
        w = half;
        ++halvings;
    }
    return halvings;
}

int32_t blurTaps(float r) {
    if (r <= 0) return 0;
    if (r <= 2) return 3;
    if (r <= 4) return 5;
    if (r <= 6) return 7;
    return 9;
}

void blurWeights(int32_t n, float radius, float downscale, bool box, float w[9]) {
    n = std::clamp(n, 0, 9);
    if (n == 0) return;
    w[0] = 1;
    if (box) {
        const float h = std::max(0.0f, radius / downscale - 0.5f);
        for (int32_t i = 1; i < n; ++i) {
            const float fi = float(i);
            w[i] = fi <= h ? 1.0f : (fi - 1 < h && h < fi ? h - (fi - 1) : 0.0f);
        }
    } else {
        const double sigma = double(radius) * 0.33333334;
        for (int32_t i = 1; i < n; ++i) {
            const double x = double(i) * double(downscale);
            w[i] = float(std::exp(-(x * x) / (2 * sigma * sigma)));
        }
    }
    float total = w[0];
    for (int32_t i = 1; i < n; ++i) total += 2 * w[i];
    for (int32_t i = 0; i < n; ++i) w[i] /= total;
}

void pairTaps(int32_t n, const float w[9], float weight[5], float distance[4]) {
    const int32_t k = std::clamp(n, 0, 9) >> 1;
    weight[0] = w[0];
    for (int32_t j = 0; j < k; ++j) {
        const float a = w[2 * j + 1], b = w[2 * j + 2];
        weight[j + 1] = a + b;
        distance[j] = a + b == 0 ? 0.0f : float(2 * j + 1) + b / (a + b);
    }
}

void emitBlurTaps(int32_t n, ProgramText& text) {
    if (n < 3) return;
    const int32_t k = n >> 1;
    text.declare(kBlurFragment, formatLine("uniform float weight[%d];\n", k + 1).c_str());
    text.declare(kBlurVertex, formatLine("uniform vec2 offset[%d];\n", k).c_str());
    for (int32_t i = 0; i <= n - 2; ++i) {
        const std::string varying = formatLine("varying vec2 v_tapCoord%d;\n", i);
        text.declare(kBlurVertex, varying.c_str());
        text.declare(kBlurFragment, varying.c_str());
    }
    text.add(kBlurFragment, "cur_color *= weight[0];\n");
    for (int32_t j = 0; j < k; ++j) {
        const int32_t c = 2 * j + 1;
        text.add(kBlurFragment,
                 formatLine("  cur_color += (texture2D(u_texture, v_tapCoord%d)+\n", c - 1).c_str());
        text.add(
            kBlurFragment,
            formatLine("\t\t\t\t   texture2D(u_texture, v_tapCoord%d))*weight[%d];\n", c, j + 1).c_str());
        text.add(kBlurVertex, formatLine("  v_tapCoord%d = v_texCoord + offset[%d];\n", c - 1, j).c_str());
        text.add(kBlurVertex, formatLine("  v_tapCoord%d = v_texCoord - offset[%d];\n", c, j).c_str());
    }
}

// ---- The blur filter

void GPUBlurFilter::planBlur(double blurX, double blurY, int32_t quality, float w, float h) {
    quality_ = quality;
    radiusX = gpuBlurRadius(blurX, scaleX_, quality);
    radiusY = gpuBlurRadius(blurY, scaleY_, quality);
    halvingsX = planHalvings(radiusX, w, downscaleX);
    halvingsY = planHalvings(radiusY, h, downscaleY);
    tapsX = blurTaps(radiusX / downscaleX);
    tapsY = blurTaps(radiusY / downscaleY);
    leftX_ = halvingsX;
    leftY_ = halvingsY;
}

int32_t GPUBlurFilter::passCount(const SRECT& input, const FilterQuad& bounds) {
    const auto& record = static_cast<const BlurFilterCore&>(record_);
    quality_ = record.quality;
    const float w = float(input.xmax - input.xmin), h = float(input.ymax - input.ymin);
    // Nothing to blur: no pass, an empty result.
    if (w <= 0 || h <= 0) return 0;
    if (quality_ <= 0) {
        quality_ = 0;
        passTotal = 1;
        return 1;
    }
    planBlur(record.blurX, record.blurY, record.quality, w, h);
    boundsWidth = bounds.width();
    boundsHeight = bounds.height();
    passTotal = std::max(halvingsX, halvingsY) + 4;
    return passTotal;
}

namespace {

// Moves the quad in by the border and grows the output by both borders;
// the border is cleared to colour.
void addBorder(FilterPass& pass, const float colour[4]) {
    const SRECT placed = roundedRect(pass.destQuad);
    pass.destQuad.x0 += kBorder;
    pass.destQuad.x1 += kBorder;
    pass.destQuad.y0 += kBorder;
    pass.destQuad.y1 += kBorder;
    pass.outputRect = SRECT{placed.xmin, placed.xmax + 2 * kBorder, placed.ymin, placed.ymax + 2 * kBorder};
    pass.flags |= FilterPass::kClear | FilterPass::kClearOutside;
    pass.innerRect = innerRectOf(pass.destQuad);
    pass.clearRect = pass.outputRect;
    std::copy(colour, colour + 4, pass.clearColor);
}

} // namespace

void GPUBlurFilter::setupHalving(const SRECT& input, FilterPass& pass, bool lastHalving,
                                 const float border[4]) {
    float w = float(input.xmax - input.xmin), h = float(input.ymax - input.ymin);
    if (leftX_ > 0) {
        w = std::ceil(w * 0.5f);
        --leftX_;
    }
    if (leftY_ > 0) {
        h = std::ceil(h * 0.5f);
        --leftY_;
    }
    pass.filterMode = 1;
    pass.sourceRect = FilterQuad::of(input);
    pass.destQuad = FilterQuad{0, 0, w, h};
    pass.outputRect = roundedRect(pass.destQuad);
    if (lastHalving) addBorder(pass, border);
}

void GPUBlurFilter::setupPass(int32_t index, const SRECT& input, FilterPass& pass) {
    const float w = float(input.xmax - input.xmin), h = float(input.ymax - input.ymin);
    const float transparent[4] = {0, 0, 0, 0};
    if (quality_ == 0) {
        pass.programKey = 0x104;
        pass.sourceRect = FilterQuad::of(input);
        pass.destQuad = FilterQuad{0, 0, w, h};
        pass.outputRect = roundedRect(pass.destQuad);
        return;
    }
    const int32_t halvings = std::max(halvingsX, halvingsY);
    if (index == 0) {
        pass.programKey = 0x105;
        pass.sourceRect = FilterQuad::of(input);
        pass.destQuad = FilterQuad{0, 0, w, h};
        pass.outputRect = roundedRect(pass.destQuad);
        if (halvings == 0) addBorder(pass, transparent);
        return;
    }
    if (index <= halvings) {
        pass.programKey = 0x106;
        setupHalving(input, pass, index == halvings, transparent);
        return;
    }
    if (index == passTotal - 3 || index == passTotal - 2) {
        const bool horizontal = index == passTotal - 3;
        pass.programKey = 0x107 | uint32_t(horizontal ? tapsX : tapsY) << 16;
        pass.filterMode = 1;
        pass.sourceRect = pass.destQuad = FilterQuad::of(input);
        pass.outputRect = roundedRect(pass.destQuad);
        pass.flags = FilterPass::kClear | FilterPass::kClearOutside;
        pass.innerRect = innerRectOf(pass.destQuad);
        pass.clearRect = pass.outputRect;
        return;
    }
    // Back at full size with the blur's margin.
    pass.programKey = 0x108;
    pass.filterMode = 1;
    const float rx = std::ceil(radiusX), ry = std::ceil(radiusY);
    const float x0 = float(input.xmin + kBorder), y0 = float(input.ymin + kBorder);
    const float x1 = float(input.xmax - kBorder), y1 = float(input.ymax - kBorder);
    const float iw = x1 - x0, ih = y1 - y0;
    const float gx = boundsWidth > 0 ? rx * iw / boundsWidth : 0;
    const float gy = boundsHeight > 0 ? ry * ih / boundsHeight : 0;
    pass.sourceRect = FilterQuad{x0 - gx, y0 - gy, x1 + gx, y1 + gy};
    pass.destQuad = FilterQuad{0, 0, boundsWidth + 2 * rx, boundsHeight + 2 * ry};
    pass.outputRect = roundedRect(pass.destQuad);
    pass.offsetX = -rx;
    pass.offsetY = -ry;
}

void GPUBlurFilter::emitShader(int32_t index, const FilterPass&, ProgramText& text) {
    if (quality_ == 0) return;
    if (index == passTotal - 3) emitBlurTaps(tapsX, text);
    if (index == passTotal - 2) emitBlurTaps(tapsY, text);
}

void GPUBlurFilter::setBlurUniforms(bool horizontal, float texel, GLProgram& program) const {
    const int32_t n = horizontal ? tapsX : tapsY;
    if (n < 3) return;
    float w[9] = {}, weight[5] = {}, distance[4] = {};
    blurWeights(n, horizontal ? radiusX : radiusY, horizontal ? downscaleX : downscaleY, quality_ == 1, w);
    pairTaps(n, w, weight, distance);
    const int32_t k = n >> 1;
    float offsets[8] = {};
    for (int32_t j = 0; j < k; ++j) {
        offsets[2 * j] = horizontal ? distance[j] * texel : 0.0f;
        offsets[2 * j + 1] = horizontal ? 0.0f : distance[j] * texel;
    }
    program.setUniform1fv("weight", weight, k + 1);
    program.setUniform2fv("offset", offsets, k);
}

void GPUBlurFilter::setUniforms(int32_t index, float, float, float sw, float sh, const FilterPass&,
                                GLProgram& program) {
    if (quality_ == 0) return;
    if (index == passTotal - 3) setBlurUniforms(true, sw, program);
    if (index == passTotal - 2) setBlurUniforms(false, sh, program);
}

} // namespace player

// ---- The shadow family

namespace player {

namespace {

const ShadowFilterCore& shadowOf(const BitmapFilterCore& record) {
    return static_cast<const ShadowFilterCore&>(record);
}

// argb premultiplied as red, green, blue, alpha in 0 to 1.
void premultipliedUnits(uint32_t argb, float out[4]) {
    const float a = float(argb >> 24) / 255.0f;
    out[0] = float((argb >> 16) & 0xFF) / 255.0f * a;
    out[1] = float((argb >> 8) & 0xFF) / 255.0f * a;
    out[2] = float(argb & 0xFF) / 255.0f * a;
    out[3] = a;
}

SRECT grownBy(const SRECT& r, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return SRECT{r.xmin - left, r.xmax + right, r.ymin - top, r.ymax + bottom};
}

} // namespace

GPUShadowFilter::GPUShadowFilter(GLCompositingContext& context, const BitmapFilterCore& record)
    : GPUBlurFilter(context, record) {}

GPUShadowFilter::~GPUShadowFilter() {
    if (ramp_) {
        ramp_->release(&context_, false);
        delete ramp_;
    }
}

uint32_t GPUShadowFilter::familyBits() const {
    const ShadowFilterCore& r = shadowOf(record_);
    const uint32_t bits = uint32_t(r.filterType()) | uint32_t(r.compositeSource ? 1 : 0) << 8 |
                          uint32_t(r.knockout ? 1 : 0) << 9 | uint32_t(r.inner ? 1 : 0) << 10 |
                          uint32_t(r.bevel ? 1 : 0) << 11 | uint32_t(r.onTop ? 1 : 0) << 12;
    return bits << 16;
}

bool GPUShadowFilter::solid() const {
    const ShadowFilterCore& r = shadowOf(record_);
    return r.inner && r.filterType() != kFilterGradientGlow;
}

void GPUShadowFilter::borderColour(float out[4]) const {
    const float v = solid() ? 1.0f : 0.0f;
    std::fill(out, out + 4, v);
}

int32_t GPUShadowFilter::passCount(const SRECT& input, const FilterQuad& bounds) {
    const ShadowFilterCore& r = shadowOf(record_);
    shadowDX = std::floor(scaleX_ * float(r.distance * std::cos(r.angle)) + 0.5f);
    shadowDY = std::floor(scaleY_ * float(r.distance * std::sin(r.angle)) + 0.5f);
    if (context_.flipY()) shadowDY = -shadowDY;
    inputWidth = float(input.xmax - input.xmin);
    inputHeight = float(input.ymax - input.ymin);
    if (inputWidth <= 0 || inputHeight <= 0) return 0;
    planBlur(r.blurX, r.blurY, r.quality, inputWidth, inputHeight);
    boundsWidth = bounds.width();
    boundsHeight = bounds.height();
    unfilteredRect = input;
    // The mask is taken from the input at once, in the first halving when
    // there are halvings.
    const int32_t halvings = std::max(halvingsX, halvingsY);
    passTotal = halvings + (halvings > 0 ? 3 : 4);
    const float rx = std::ceil(radiusX), ry = std::ceil(radiusY);
    if (r.bevel) {
        marginLeft = marginRight = rx + std::fabs(shadowDX);
        marginTop = marginBottom = ry + std::fabs(shadowDY);
    } else {
        marginLeft = shadowDX - radiusX < 0 ? rx - shadowDX : 0;
        marginTop = shadowDY - radiusY < 0 ? ry - shadowDY : 0;
        marginRight = radiusX + shadowDX > 0 ? shadowDX + rx : 0;
        marginBottom = radiusY + shadowDY > 0 ? shadowDY + ry : 0;
    }
    return passTotal;
}

void GPUShadowFilter::beginRun(GPUTextureSource& source) {
    context_.keepAsTargetA(&source);
    unfiltered = &source;
}

void GPUShadowFilter::setupPass(int32_t index, const SRECT& input, FilterPass& pass) {
    const uint32_t f = familyBits();
    const float w = float(input.xmax - input.xmin), h = float(input.ymax - input.ymin);
    float border[4];
    borderColour(border);
    const int32_t halvings = std::max(halvingsX, halvingsY);
    // The margins in texels of the reduced mask.
    const int32_t l = int32_t(std::ceil(marginLeft / downscaleX)),
                  t = int32_t(std::ceil(marginTop / downscaleY));
    const int32_t rr = int32_t(std::ceil(marginRight / downscaleX)),
                  b = int32_t(std::ceil(marginBottom / downscaleY));
    if (index == 0) {
        // The alpha mask.
        leftX_ = halvingsX;
        leftY_ = halvingsY;
        if (halvings > 0) {
            // Taken while halving: the average of the alphas (or of their
            // inverses) is the alpha of the average. A halving's reads stay
            // within half a texel of the outer texels' centres, inside the
            // input.
            pass.programKey = f + 0x18C;
            setupHalving(input, pass, halvings == 1, border);
            if (halvings == 1) pass.clearRect = grownBy(pass.outputRect, l, t, rr, b);
            return;
        }
        pass.programKey = f + 0x10C;
        pass.sourceRect = FilterQuad::of(input);
        // Without halvings, framed by the border at once.
        pass.destQuad = FilterQuad{16, 16, w + 16, h + 16};
        pass.outputRect = SRECT{0, int32_t(w) + 32, 0, int32_t(h) + 32};
        pass.flags = FilterPass::kClear | FilterPass::kClearOutside;
        pass.innerRect = innerRectOf(pass.destQuad);
        pass.clearRect = grownBy(pass.outputRect, l, t, rr, b);
        std::copy(border, border + 4, pass.clearColor);
        return;
    }
    if (index < halvings) {
        pass.programKey = f + 0x10D;
        setupHalving(input, pass, index == halvings - 1, border);
        if (index == halvings - 1) pass.clearRect = grownBy(pass.outputRect, l, t, rr, b);
        return;
    }
    if (index == passTotal - 3) {
        pass.programKey = (f + 0x10E) | uint32_t(tapsX) << 28;
        pass.filterMode = 1;
        pass.sourceRect = pass.destQuad = FilterQuad{float(input.xmin + 8), float(input.ymin + 8),
                                                     float(input.xmax - 8), float(input.ymax - 8)};
        pass.outputRect = roundedRect(pass.destQuad);
        pass.flags = FilterPass::kClear | FilterPass::kClearOutside;
        pass.innerRect = innerRectOf(pass.destQuad);
        pass.clearRect = grownBy(pass.outputRect, 8 + l, 8 + t, 8 + rr, 8 + b);
        std::copy(border, border + 4, pass.clearColor);
        return;
    }
    if (index == passTotal - 2) {
        pass.programKey = (f + 0x10E) | uint32_t(tapsY) << 28;
        pass.filterMode = 1;
        pass.sourceRect = pass.destQuad = FilterQuad::of(input);
        pass.outputRect = roundedRect(pass.destQuad);
        pass.flags = FilterPass::kClear | FilterPass::kClearOutside;
        pass.innerRect = innerRectOf(pass.destQuad);
        // The final pass reads the mask moved by the shadow's offset
        // without clamping: the ring it may reach is the border colour.
        const int32_t sx = int32_t(std::ceil(std::fabs(shadowDX) / downscaleX)) + 1;
        const int32_t sy = int32_t(std::ceil(std::fabs(shadowDY) / downscaleY)) + 1;
        pass.clearRect = grownBy(pass.outputRect, l + sx, t + sy, rr + sx, b + sy);
        std::copy(border, border + 4, pass.clearColor);
        return;
    }
    // The unfiltered image (texture 0) and the blurred mask.
    pass.programKey = f + 0x10F;
    pass.filterMode = 1;
    pass.flags = FilterPass::kTwoTextures;
    pass.texture0 = unfiltered;
    const float uw = float(unfilteredRect.xmax - unfilteredRect.xmin);
    const float uh = float(unfilteredRect.ymax - unfilteredRect.ymin);
    pass.texture0Rect =
        FilterQuad{float(unfilteredRect.xmin) - marginLeft, float(unfilteredRect.ymin) - marginTop,
                   float(unfilteredRect.xmax) + marginRight, float(unfilteredRect.ymax) + marginBottom};
    pass.destQuad = FilterQuad{0, 0, uw + marginLeft + marginRight, uh + marginTop + marginBottom};
    shadowRect = FilterQuad::of(input);
    pass.sourceRect = FilterQuad{
        float(input.xmin + 8) - marginLeft / downscaleX, float(input.ymin + 8) - marginTop / downscaleY,
        float(input.xmax - 8) + marginRight / downscaleX, float(input.ymax - 8) + marginBottom / downscaleY};
    pass.outputRect = roundedRect(pass.destQuad);
    pass.offsetX = -marginLeft;
    pass.offsetY = -marginTop;
}

void GPUShadowFilter::emitShader(int32_t index, const FilterPass& pass, ProgramText& text) {
    (void)pass;
    if (index == 0) {
        text.add(kBlurFragment,
                 solid() ? "cur_color.rgba = vec4(1.0-cur_color.a);\n" : "cur_color = vec4(cur_color.a);\n");
        return;
    }
    if (index == passTotal - 3) {
        emitBlurTaps(tapsX, text);
        return;
    }
    if (index == passTotal - 2) {
        emitBlurTaps(tapsY, text);
        return;
    }
    if (index != passTotal - 1) return;
    const ShadowFilterCore& r = shadowOf(record_);
    const int32_t kind = r.filterType();
    // Outside its rectangle the unfiltered image is transparent.
    text.declare(kBlurFragment, "uniform highp vec4 unfilteredBounds;\n");
    text.add(kBlurFragment, "vec2 unfilteredInside = step(unfilteredBounds.xy, v_texCoord0) * "
                            "step(v_texCoord0, unfilteredBounds.zw);\n"
                            "cur_color *= unfilteredInside.x * unfilteredInside.y;\n");
    // The mask's reads, moved by the shadow's offset, are worked out per
    // vertex: past the mask they meet the ring the vertical pass cleared.
    text.declare(kBlurFragment, "uniform float strength;\n");
    text.declare(kBlurVertex, "uniform vec2 dropShadowOffset;\nvarying vec2 v_shadowCoord0;\n");
    text.declare(kBlurFragment, "varying vec2 v_shadowCoord0;\n");
    text.add(kBlurVertex, "v_shadowCoord0 = v_texCoord1 + dropShadowOffset;\n");
    if (r.bevel) {
        text.declare(kBlurVertex, "varying vec2 v_shadowCoord1;\n");
        text.declare(kBlurFragment, "varying vec2 v_shadowCoord1;\n");
        text.add(kBlurVertex, "v_shadowCoord1 = v_texCoord1 - dropShadowOffset;\n");
        text.add(kBlurFragment, "vec4 dropShadow = texture2D(u_texture1, v_shadowCoord0 );\n"
                                "dropShadow -= texture2D(u_texture1, v_shadowCoord1 );\n"
                                "dropShadow *= vec4(strength);\n");
        if (kind == kFilterGradientBevel) {
            text.declare(kBlurFragment, "uniform sampler2D u_ramp;\n");
            text.sampler(2, "u_ramp");
            text.add(kBlurFragment, r.inner ? "vec2 UV = vec2(( dropShadow.x)*0.5 + 0.5,0.5);\n"
                                            : "vec2 UV = vec2((-dropShadow.x)*0.5 + 0.5,0.5);\n");
            text.add(kBlurFragment, "UV.x = clamp(UV.x,0.0,1.0);\ndropShadow = texture2D(u_ramp,UV);\n");
        } else {
            if (!r.inner) text.add(kBlurFragment, "dropShadow = -dropShadow;\n");
            text.declare(kBlurFragment, "uniform vec4 constColor0;\nuniform vec4 constColor1;\n");
            text.add(kBlurFragment,
                     "if( dropShadow.r > 0.0 )\n\tdropShadow = constColor0*min(1.0,dropShadow.r);\n"
                     "else\n\tdropShadow = constColor1*min(1.0,-dropShadow.r);\n");
        }
    } else {
        text.add(kBlurFragment,
                 "vec4 dropShadow = vec4(min(1.0,texture2D(u_texture1, v_shadowCoord0 ).r * strength));\n");
        if (kind == kFilterGradientGlow) {
            text.declare(kBlurFragment, "uniform sampler2D u_ramp;\n");
            text.sampler(2, "u_ramp");
            text.add(kBlurFragment, "dropShadow = texture2D(u_ramp,vec2(dropShadow.x,0.5));\n");
        } else {
            text.declare(kBlurFragment, "uniform vec4 constColor0;\n");
            text.add(kBlurFragment, "dropShadow *= constColor0;\n");
        }
    }
    const bool glowLike = kind == kFilterBevel || kind == kFilterGradientGlow || kind == kFilterGradientBevel;
    const char* combination;
    if (r.knockout && r.inner) {
        combination = "cur_color = dropShadow * vec4(cur_color.a);\n";
    } else if (r.knockout) {
        combination = glowLike && r.onTop ? "cur_color = dropShadow;\n"
                                          : "cur_color = dropShadow * vec4(1.0-cur_color.a);\n";
    } else if (r.inner) {
        combination = r.compositeSource
                          ? "cur_color.rgb = cur_color.rgb * vec3(1.0/cur_color.a);\n"
                            "if( cur_color.a == 0.0 ) cur_color.rgb = vec3(0.0);\n"
                            "cur_color.rgb = cur_color.rgb*vec3(1.0-dropShadow.a) + dropShadow.rgb;\n"
                            "cur_color.rgb *= vec3(cur_color.a);\n"
                          : "cur_color = dropShadow * vec4(cur_color.a);\n";
    } else if (glowLike && r.compositeSource) {
        combination = r.onTop ? "cur_color = cur_color*vec4(1.0-dropShadow.a) + dropShadow;\n"
                              : "cur_color = cur_color + dropShadow*vec4(1.0-cur_color.a);\n";
    } else {
        // The object hidden (no composite source), an outer effect of any
        // kind is the effect alone, as the software filter draws it.
        combination = r.compositeSource ? "cur_color = cur_color +dropShadow*vec4(1.0-cur_color.a);\n"
                                        : "cur_color = dropShadow;\n";
    }
    text.add(kBlurFragment, combination);
}

bool GPUShadowFilter::bindRamp() {
    const auto& r = static_cast<const GradientFilterCore&>(record_);
    if (!ramp_) {
        // The record's own ramp: the colours the software filter uses.
        std::vector<uint8_t> bytes(256 * 4);
        for (int32_t i = 0; i < 256; ++i) {
            const uint32_t p = r.gradient.count ? r.ramp[i] : 0u;
            bytes[size_t(i) * 4] = uint8_t(p >> 16);
            bytes[size_t(i) * 4 + 1] = uint8_t(p >> 8);
            bytes[size_t(i) * 4 + 2] = uint8_t(p);
            bytes[size_t(i) * 4 + 3] = uint8_t(p >> 24);
        }
        ramp_ = new GLTexture();
        if (!ramp_->allocate(context_, 256, 1, TextureFormatTable::kRgba) ||
            !ramp_->upload(context_, 0, 0, 256, 1, bytes.data(), 256 * 4, TextureFormatTable::kRgba, nullptr))
            return false;
    }
    return ramp_->bind(context_, 2, 2);
}

void GPUShadowFilter::setUniforms(int32_t index, float t0w, float t0h, float sw, float sh,
                                  const FilterPass& pass, GLProgram& program) {
    (void)pass;
    if (index == passTotal - 3) {
        setBlurUniforms(true, sw, program);
        return;
    }
    if (index == passTotal - 2) {
        setBlurUniforms(false, sh, program);
        return;
    }
    if (index != passTotal - 1) return;
    const ShadowFilterCore& r = shadowOf(record_);
    const float offset[2] = {sw * -shadowDX / downscaleX, sh * -shadowDY / downscaleY};
    program.setUniform2fv("dropShadowOffset", offset, 1);
    const float inside[4] = {t0w * float(unfilteredRect.xmin), t0h * float(unfilteredRect.ymin),
                             t0w * float(unfilteredRect.xmax), t0h * float(unfilteredRect.ymax)};
    program.setUniform4fv("unfilteredBounds", inside, 1);
    program.setUniform1f("strength", float(r.strength) / 256.0f);
    const int32_t kind = r.filterType();
    if (kind == kFilterGradientGlow || kind == kFilterGradientBevel) {
        bindRamp();
        return;
    }
    float c[4];
    premultipliedUnits(r.color, c);
    program.setUniform4fv("constColor0", c, 1);
    if (kind == kFilterBevel) {
        premultipliedUnits(r.color2, c);
        program.setUniform4fv("constColor1", c, 1);
    }
}

void GPUShadowFilter::finishPass(int32_t index) {
    const int32_t kind = shadowOf(record_).filterType();
    if (index == passTotal - 1 && ramp_ && (kind == kFilterGradientGlow || kind == kFilterGradientBevel))
        ramp_->unbind(context_, 2);
}

} // namespace player
