// Bitmap filters as GL passes. A GPUFilter describes its work as a short
// list of passes, each one textured quad drawn from the previous result into
// one of the compositing context's filter targets (target A and two swap
// targets) with a program assembled for that pass; the last pass either
// leaves its result in a swap target or draws it straight into the current
// render target. GPUFilter holds the driver (run), the program assembly
// (buildProgram) and the drawing of one pass (drawPass); each kind answers
// its pass plan, shader text and uniforms. createGpuFilterFor makes the
// class of a filter record's kind (null for kinds without one).
#pragma once

#include <cstdint>

#include "player/geometry/ColorTransform.h"
#include "player/geometry/SRECT.h"
#include "player/render/soft/filters/BitmapFilterCore.h"

namespace player {

class GLCompositingContext;
class GLProgram;
class GPUTextureSource;
class OffscreenLayer;
class RenderTargetState;
struct ProgramText;

// x0, y0, x1, y1 in texels.
struct FilterQuad {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float width() const { return x1 - x0; }
    float height() const { return y1 - y0; }
    static FilterQuad of(const SRECT& r) {
        return {float(r.xmin), float(r.ymin), float(r.xmax), float(r.ymax)};
    }
};

// One pass as a filter describes it; cleared before each setupPass.
struct FilterPass {
    static constexpr uint8_t kClear = 0x01;
    static constexpr uint8_t kClearOutside = 0x02;
    static constexpr uint8_t kMipmaps = 0x04;
    static constexpr uint8_t kTwoTextures = 0x08;
    // A direct last pass writing a colour that is not premultiplied, which
    // normal blending premultiplies.
    static constexpr uint8_t kStraightColour = 0x10;
    static constexpr uint8_t kIntoTargetA = 0x40;
    static constexpr uint8_t kNoInput = 0x80;

    uint8_t flags = 0;
    // 1 linear, 0 nearest sampling of the inputs.
    int32_t filterMode = 0;
    uint32_t programKey = 0;
    FilterQuad texture0Rect, sourceRect, destQuad;
    SRECT outputRect{0, 0, 0, 0}, innerRect{0, 0, 0, 0}, clearRect{0, 0, 0, 0};
    float offsetX = 0, offsetY = 0;
    float clearColor[4] = {0, 0, 0, 0};
    // Texture 0 of a two-texture pass; target A when null.
    GPUTextureSource* texture0 = nullptr;
};

// What a direct last pass draws with: its blend mode (1 normal) and an
// optional colour transform.
struct FilterDrawState {
    int32_t blendMode = 1;
    const ColorTransform* colorTransform = nullptr;
};

// destQuad rounded to the nearest integers; rounded inward; outward.
SRECT roundedRect(const FilterQuad& q);
SRECT innerRectOf(const FilterQuad& q);
SRECT outerRectOf(const SRECT& r);

class GPUFilter : public GpuFilter {
public:
    GPUFilter(GLCompositingContext& context, const BitmapFilterCore& record)
        : context_(context), record_(record) {}
    ~GPUFilter() override = default;

    // Runs the passes over source's input rectangle (texels, in and out);
    // bounds (in and out) is where the result is placed. direct draws the
    // last pass into the current render target. 1 when every pass ran, 0
    // when a pass had no program (nothing was drawn by it).
    int32_t run(GPUTextureSource& source, bool direct, SRECT& input, FilterQuad& bounds,
                const FilterDrawState& state, float scaleX, float scaleY);

    // Called first in each run with the run's input.
    virtual void beginRun(GPUTextureSource& source) { (void)source; }
    // The pass can draw a colour that is not premultiplied when it is the
    // direct last pass in normal blending.
    virtual bool canDrawStraight(const FilterPass& pass) const {
        (void)pass;
        return false;
    }
    // The number of passes; computes the working values of this run.
    virtual int32_t passCount(const SRECT& input, const FilterQuad& bounds) = 0;
    virtual void setupPass(int32_t index, const SRECT& input, FilterPass& pass) = 0;
    // The kind's GLSL for a pass, reading and rewriting cur_color.
    virtual void emitShader(int32_t index, const FilterPass& pass, ProgramText& text) {
        (void)index, (void)pass, (void)text;
    }
    // t0w, t0h: texel size of texture 0 (0 without two textures); sw, sh:
    // of the source.
    virtual void setUniforms(int32_t index, float t0w, float t0h, float sw, float sh, const FilterPass& pass,
                             GLProgram& program) {
        (void)index, (void)t0w, (void)t0h, (void)sw, (void)sh, (void)pass, (void)program;
    }
    virtual void finishPass(int32_t index) { (void)index; }

    // The pass's program from the context's cache, else built and cached;
    // null when none can be made.
    GLProgram* buildProgram(int32_t index, bool directLast, const FilterPass& pass,
                            const FilterDrawState& state);
    // The text buildProgram builds a pass's program from.
    ProgramText programText(int32_t index, bool directLast, const FilterPass& pass,
                            const FilterDrawState& state);
    // Draws one pass from source (texture 0: target A with two textures)
    // into destination, the current render target.
    bool drawPass(GLProgram& program, GPUTextureSource& source, RenderTargetState& destination, int32_t index,
                  bool direct, const FilterPass& pass, const FilterDrawState& state);

    float scaleX() const { return scaleX_; }
    float scaleY() const { return scaleY_; }
    const BitmapFilterCore& record() const { return record_; }

protected:
    GLCompositingContext& context_;
    const BitmapFilterCore& record_;
    float scaleX_ = 1, scaleY_ = 1;
};

// The colour matrix: one pass, un-premultiply, transform, premultiply.
class GPUColorMatrixFilter : public GPUFilter {
public:
    using GPUFilter::GPUFilter;
    bool canDrawStraight(const FilterPass& pass) const override;
    int32_t passCount(const SRECT& input, const FilterQuad& bounds) override;
    void setupPass(int32_t index, const SRECT& input, FilterPass& pass) override;
    void emitShader(int32_t index, const FilterPass& pass, ProgramText& text) override;
    void setUniforms(int32_t index, float t0w, float t0h, float sw, float sh, const FilterPass& pass,
                     GLProgram& program) override;
};

// The convolution: the image stored straight (framed by the filter colour
// without clamp), then at most 35 weighted taps and premultiplied again.
class GPUConvolutionFilter : public GPUFilter {
public:
    using GPUFilter::GPUFilter;
    int32_t passCount(const SRECT& input, const FilterQuad& bounds) override;
    void setupPass(int32_t index, const SRECT& input, FilterPass& pass) override;
    void emitShader(int32_t index, const FilterPass& pass, ProgramText& text) override;
    void setUniforms(int32_t index, float t0w, float t0h, float sw, float sh, const FilterPass& pass,
                     GLProgram& program) override;

    float halfX = 0, halfY = 0;

private:
    int32_t passes_ = 0;
    // The input's size before its frame.
    float inputWidth_ = 0, inputHeight_ = 0;
};

// The displacement map: each texel read from a position moved by two
// channels of the map bitmap (on unit 2), with the record's rule for
// positions outside the image; a plain copy without a map or a channel.
class GPUDisplacementMapFilter : public GPUFilter {
public:
    using GPUFilter::GPUFilter;
    ~GPUDisplacementMapFilter() override;
    int32_t passCount(const SRECT& input, const FilterQuad& bounds) override;
    void setupPass(int32_t index, const SRECT& input, FilterPass& pass) override;
    void emitShader(int32_t index, const FilterPass& pass, ProgramText& text) override;
    void setUniforms(int32_t index, float t0w, float t0h, float sw, float sh, const FilterPass& pass,
                     GLProgram& program) override;
    void finishPass(int32_t index) override;

    uint8_t mapSwapsRedBlue = 0;
    uint8_t passThrough = 1;
    float extentX = 0, extentY = 0;
    float areaWidth = 0, areaHeight = 0;
    float mapA = 1, mapD = 1, mapTx = 0, mapTy = 0;
    uint32_t premultipliedColor = 0;

private:
    char letterX_ = 0, letterY_ = 0;
    GPUTextureSource* map_ = nullptr;
};

// The GPU class of a record's kind; null for kinds without one.
GPUFilter* createGpuFilterFor(GLCompositingContext& context, const BitmapFilterCore& record);

} // namespace player
