// The blur filter on the GPU: the input halved until the blur radius is at
// most 4 texels, blurred horizontally and then vertically with at most 9
// bilinear taps of Gaussian (quality above 1) or box (quality 1) weights,
// and drawn back at full size with the blur's margin.
#pragma once

#include <cstdint>
#include <string>

#include "player/render/gl/filters/GPUFilter.h"

namespace player {
class GLTexture;
}

namespace player {

// The blur radius in texels of the full-size input for amount b at scale
// s and the quality's factor; 0 when the scaled amount is 1 or less (no
// blur, as in software), or quality is 0.
float gpuBlurRadius(double amount, float scale, int32_t quality);
// Halvings until radius is at most 4; the total reduction of size.
int32_t planHalvings(float radius, float size, float& downscale);
// 0, 3, 5, 7 or 9 taps for a radius in texels of the reduced image.
int32_t blurTaps(float radius);
// The n tap weights (w[0] the centre) for radius R and downscale s,
// normalised so the centre and both sides of every tap add up to 1.
void blurWeights(int32_t n, float radius, float downscale, bool box, float w[9]);
// The shader's paired weights (k + 1 of them) and the k tap distances in
// texels, k = n >> 1.
void pairTaps(int32_t n, const float w[9], float weight[5], float distance[4]);
// The tap code of an n-tap pass, nothing below 3 taps.
void emitBlurTaps(int32_t n, ProgramText& text);

class GPUBlurFilter : public GPUFilter {
public:
    using GPUFilter::GPUFilter;
    int32_t passCount(const SRECT& input, const FilterQuad& bounds) override;
    void setupPass(int32_t index, const SRECT& input, FilterPass& pass) override;
    void emitShader(int32_t index, const FilterPass& pass, ProgramText& text) override;
    void setUniforms(int32_t index, float t0w, float t0h, float sw, float sh, const FilterPass& pass,
                     GLProgram& program) override;

    // The working values of the last run.
    float radiusX = 0, radiusY = 0;
    float downscaleX = 1, downscaleY = 1;
    int32_t halvingsX = 0, halvingsY = 0;
    int32_t tapsX = 0, tapsY = 0;
    int32_t passTotal = 0;
    float boundsWidth = 0, boundsHeight = 0;

protected:
    // Plans the halvings and taps over an input of w × h.
    void planBlur(double blurX, double blurY, int32_t quality, float w, float h);
    // The halving passes and their border, shared with the shadow family:
    // pass index i of 1..max(halvings).
    void setupHalving(const SRECT& input, FilterPass& pass, bool lastHalving, const float border[4]);
    // The horizontal or vertical pass's uniforms.
    void setBlurUniforms(bool horizontal, float texel, GLProgram& program) const;
    int32_t quality_ = 1;
    // Halvings still to do while the passes are set up.
    int32_t leftX_ = 0, leftY_ = 0;
};

// Drop shadow, glow, bevel and the two gradient forms: the input's alpha
// (inverted for solid inner kinds) blurred as the blur does it, and a final
// pass combining it with the unfiltered input by the record's inner,
// knockout, hideObject and type settings. The input itself is read there
// (a swap target holding it first takes target A's place), as transparent
// outside its rectangle. The gradient kinds colour the mask through the
// record's ramp on unit 2.
class GPUShadowFilter : public GPUBlurFilter {
public:
    GPUShadowFilter(GLCompositingContext& context, const BitmapFilterCore& record);
    ~GPUShadowFilter() override;
    void beginRun(GPUTextureSource& source) override;
    int32_t passCount(const SRECT& input, const FilterQuad& bounds) override;
    void setupPass(int32_t index, const SRECT& input, FilterPass& pass) override;
    void emitShader(int32_t index, const FilterPass& pass, ProgramText& text) override;
    void setUniforms(int32_t index, float t0w, float t0h, float sw, float sh, const FilterPass& pass,
                     GLProgram& program) override;
    void finishPass(int32_t index) override;

    // The family bits of the program keys, shifted left 16.
    uint32_t familyBits() const;
    // The inner kinds but the gradient glow work on the inverted alpha.
    bool solid() const;

    float shadowDX = 0, shadowDY = 0;
    float inputWidth = 0, inputHeight = 0;
    float marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
    // The unfiltered image: the run's input, and its rectangle there.
    GPUTextureSource* unfiltered = nullptr;
    SRECT unfilteredRect{0, 0, 0, 0};
    FilterQuad shadowRect;

private:
    // The border colour of the alpha passes.
    void borderColour(float out[4]) const;
    bool bindRamp();
    GLTexture* ramp_ = nullptr;
};

} // namespace player
