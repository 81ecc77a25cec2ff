#include "player/render/gl/filters/GPUBlurFilters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "player/render/gl/compositing/ProgramText.h"
#include "player/render/gl/program/GLProgram.h"
#include "player/render/soft/filters/BlurFilterCore.h"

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
    const float radius = float(std::max(f, 1.0)) * blurQualityFactor(quality) * 0.5f;
    return radius <= 1.0f ? 0.0f : radius;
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
