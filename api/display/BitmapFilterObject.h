// The native halves of the vantel.filters classes: each script filter
// object embeds the renderer's record of its kind (a BitmapFilterCore) and
// its property natives convert between script values and the record's
// packed fields. Display objects and BitmapData take the record through
// filterRecord after prepareFilter; a record stored elsewhere becomes a
// script object again through filterScriptObject.
#pragma once

#include <cstdint>

#include "player/render/soft/filters/BlurFilterCore.h"
#include "player/render/soft/filters/ColorMatrixFilterCore.h"
#include "player/render/soft/filters/ConvolutionFilterCore.h"
#include "player/render/soft/filters/DisplacementMapFilterCore.h"
#include "player/render/soft/filters/ShaderFilterCore.h"
#include "player/render/soft/filters/ShadowFilterCore.h"
#include "vm/core/Atom.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

class ArrayObject;
class BitmapDataObject;
class RectangleObject;
class ShaderObject;
class String;
class Toplevel;

// The shared conversions of the filter natives.
namespace filterconv {
// Replaces the low 24 bits, keeping the alpha byte.
inline uint32_t withColour(uint32_t word, uint32_t colour) {
    return (word & 0xFF000000u) | (colour & 0xFFFFFFu);
}
// Below 0 or NaN 0, above 1 255, else × 255 truncated.
uint32_t alphaByte(double alpha);
inline uint32_t withAlpha(uint32_t word, double alpha) {
    return (word & 0xFFFFFFu) | (alphaByte(alpha) << 24);
}
inline double alphaOf(uint32_t word) {
    return double(word >> 24) / 255.0;
}
// Clamped to 0 … 255; NaN is kept (the renderer reads it as 0).
double blurAmount(double value);
int32_t qualityLevel(int32_t value);
// 8.8 fixed point, 0 … 65280.
int32_t strengthFixed(double value);
// Towards zero, NaN 0, saturated to 32 bits.
int32_t truncatedInt(double value);
} // namespace filterconv

class BitmapFilterObject : public ScriptObject {
public:
    static constexpr int32_t kIncorrectTypeError = 2005;
    static constexpr int32_t kShaderNoBytecodeError = 2171;

    using ScriptObject::ScriptObject;
    // The abstract base itself cannot be made: 2012.
    static ScriptObject* createFor(ClassClosure* cls);

    // The object's own record; null for the abstract base.
    virtual player::BitmapFilterCore* filterRecord() { return nullptr; }
    // The record kind number (-1 for the base).
    virtual int32_t filterKind() {
        player::BitmapFilterCore* r = filterRecord();
        return r ? r->filterType() : -1;
    }
    // Brings the record up to date before a caller uses it; raises when the
    // filter cannot run at all.
    virtual BitmapFilterObject* prepareFilter() { return this; }
};

class BitmapFilterClass : public ClassClosure {
public:
    explicit BitmapFilterClass(VTable* cvtable) : ClassClosure(cvtable, BitmapFilterObject::createFor) {}
};

// A new script filter object of the record's class, constructed with its
// defaults and then given the record's settings.
BitmapFilterObject* filterScriptObject(Toplevel* toplevel, const player::BitmapFilterCore& record);

// ---- Blur

class BlurFilterObject : public BitmapFilterObject {
public:
    using BitmapFilterObject::BitmapFilterObject;
    static ScriptObject* createFor(ClassClosure* cls);
    player::BitmapFilterCore* filterRecord() override { return &record_; }
    player::BlurFilterCore& record() { return record_; }

    double get_blurX() { return record_.blurX; }
    void set_blurX(double v) { record_.blurX = filterconv::blurAmount(v); }
    double get_blurY() { return record_.blurY; }
    void set_blurY(double v) { record_.blurY = filterconv::blurAmount(v); }
    int32_t get_quality() { return record_.quality; }
    void set_quality(int32_t v) { record_.quality = filterconv::qualityLevel(v); }

private:
    player::BlurFilterCore record_;
};

class BlurFilterClass : public ClassClosure {
public:
    explicit BlurFilterClass(VTable* cvtable) : ClassClosure(cvtable, BlurFilterObject::createFor) {}
};

// ---- The shadow family: drop shadow, glow, bevel and the gradient kinds.
// Every accessor works on shadow(), the record of the most derived class.

class DropShadowFilterObject : public BitmapFilterObject {
public:
    using BitmapFilterObject::BitmapFilterObject;
    static ScriptObject* createFor(ClassClosure* cls);
    player::BitmapFilterCore* filterRecord() override { return &shadow(); }
    virtual player::ShadowFilterCore& shadow() { return record_; }

    double get_distance() { return shadow().distance; }
    void set_distance(double v) { shadow().distance = v; }
    double get_angle();
    void set_angle(double v);
    uint32_t get_color() { return shadow().color & 0xFFFFFFu; }
    void set_color(uint32_t v) { shadow().color = filterconv::withColour(shadow().color, v); }
    double get_alpha() { return filterconv::alphaOf(shadow().color); }
    void set_alpha(double v) { shadow().color = filterconv::withAlpha(shadow().color, v); }
    uint32_t get_highlightColor() { return get_color(); }
    void set_highlightColor(uint32_t v) { set_color(v); }
    double get_highlightAlpha() { return get_alpha(); }
    void set_highlightAlpha(double v) { set_alpha(v); }
    uint32_t get_shadowColor() { return shadow().color2 & 0xFFFFFFu; }
    void set_shadowColor(uint32_t v) { shadow().color2 = filterconv::withColour(shadow().color2, v); }
    double get_shadowAlpha() { return filterconv::alphaOf(shadow().color2); }
    void set_shadowAlpha(double v) { shadow().color2 = filterconv::withAlpha(shadow().color2, v); }
    double get_blurX() { return shadow().blurX; }
    void set_blurX(double v) { shadow().blurX = filterconv::blurAmount(v); }
    double get_blurY() { return shadow().blurY; }
    void set_blurY(double v) { shadow().blurY = filterconv::blurAmount(v); }
    int32_t get_quality() { return shadow().quality; }
    void set_quality(int32_t v) { shadow().quality = filterconv::qualityLevel(v); }
    double get_strength() { return shadow().strength / 256.0; }
    void set_strength(double v) { shadow().strength = filterconv::strengthFixed(v); }
    bool get_inner() { return shadow().inner != 0; }
    void set_inner(bool v) { shadow().inner = v ? 1 : 0; }
    bool get_knockout() { return shadow().knockout != 0; }
    void set_knockout(bool v) { shadow().knockout = v ? 1 : 0; }
    bool get_hideObject() { return shadow().compositeSource == 0; }
    void set_hideObject(bool v) { shadow().compositeSource = v ? 0 : 1; }
    // "inner", "outer" or "full" by the inner and on-top flags.
    String* get_type();
    void set_type(String* value);

private:
    player::DropShadowFilterCore record_;
};

class DropShadowFilterClass : public ClassClosure {
public:
    explicit DropShadowFilterClass(VTable* cvtable)
        : ClassClosure(cvtable, DropShadowFilterObject::createFor) {}
};

class GlowFilterObject : public DropShadowFilterObject {
public:
    using DropShadowFilterObject::DropShadowFilterObject;
    static ScriptObject* createFor(ClassClosure* cls);
    player::ShadowFilterCore& shadow() override { return record_; }

private:
    player::GlowFilterCore record_;
};

class GlowFilterClass : public ClassClosure {
public:
    explicit GlowFilterClass(VTable* cvtable) : ClassClosure(cvtable, GlowFilterObject::createFor) {}
};

class BevelFilterObject : public DropShadowFilterObject {
public:
    using DropShadowFilterObject::DropShadowFilterObject;
    static ScriptObject* createFor(ClassClosure* cls);
    player::ShadowFilterCore& shadow() override { return record_; }

private:
    player::BevelFilterCore record_;
};

class BevelFilterClass : public ClassClosure {
public:
    explicit BevelFilterClass(VTable* cvtable) : ClassClosure(cvtable, BevelFilterObject::createFor) {}
};

class GradientFilterObject : public DropShadowFilterObject {
public:
    GradientFilterObject(VTable* ivtable, ScriptObject* prototype, bool bevel)
        : DropShadowFilterObject(ivtable, prototype), record_(bevel) {}
    player::ShadowFilterCore& shadow() override { return record_; }
    player::GradientFilterCore& gradientRecord() { return record_; }

    ArrayObject* get_colors();
    void set_colors(ArrayObject* value);
    ArrayObject* get_alphas();
    void set_alphas(ArrayObject* value);
    ArrayObject* get_ratios();
    void set_ratios(ArrayObject* value);

private:
    player::GradientFilterCore record_;
};

class GradientGlowFilterObject : public GradientFilterObject {
public:
    GradientGlowFilterObject(VTable* ivtable, ScriptObject* prototype)
        : GradientFilterObject(ivtable, prototype, false) {}
    static ScriptObject* createFor(ClassClosure* cls);
};

class GradientGlowFilterClass : public ClassClosure {
public:
    explicit GradientGlowFilterClass(VTable* cvtable)
        : ClassClosure(cvtable, GradientGlowFilterObject::createFor) {}
};

class GradientBevelFilterObject : public GradientFilterObject {
public:
    GradientBevelFilterObject(VTable* ivtable, ScriptObject* prototype)
        : GradientFilterObject(ivtable, prototype, true) {}
    static ScriptObject* createFor(ClassClosure* cls);
};

class GradientBevelFilterClass : public ClassClosure {
public:
    explicit GradientBevelFilterClass(VTable* cvtable)
        : ClassClosure(cvtable, GradientBevelFilterObject::createFor) {}
};

// ---- Colour matrix

class ColorMatrixFilterObject : public BitmapFilterObject {
public:
    using BitmapFilterObject::BitmapFilterObject;
    static ScriptObject* createFor(ClassClosure* cls);
    player::BitmapFilterCore* filterRecord() override { return &record_; }
    player::ColorMatrixFilterCore& record() { return record_; }

    ArrayObject* get_matrix();
    void set_matrix(ArrayObject* value);

private:
    player::ColorMatrixFilterCore record_;
};

class ColorMatrixFilterClass : public ClassClosure {
public:
    explicit ColorMatrixFilterClass(VTable* cvtable)
        : ClassClosure(cvtable, ColorMatrixFilterObject::createFor) {}
};

// ---- Convolution

class ConvolutionFilterObject : public BitmapFilterObject {
public:
    using BitmapFilterObject::BitmapFilterObject;
    static ScriptObject* createFor(ClassClosure* cls);
    player::BitmapFilterCore* filterRecord() override { return &record_; }
    player::ConvolutionFilterCore& record() { return record_; }

    // The matrix keeps its stored length; only growing the size grows it.
    ArrayObject* get_matrix();
    void set_matrix(ArrayObject* value);
    double get_matrixX() { return record_.matrixX; }
    void set_matrixX(double v);
    double get_matrixY() { return record_.matrixY; }
    void set_matrixY(double v);
    double get_divisor() { return record_.divisor; }
    void set_divisor(double v) { record_.divisor = float(v); }
    double get_bias() { return record_.bias; }
    void set_bias(double v) { record_.bias = float(v); }
    bool get_preserveAlpha() { return record_.preserveAlpha != 0; }
    void set_preserveAlpha(bool v) { record_.preserveAlpha = v ? 1 : 0; }
    bool get_clamp() { return record_.clamp != 0; }
    void set_clamp(bool v) { record_.clamp = v ? 1 : 0; }
    uint32_t get_color() { return record_.color & 0xFFFFFFu; }
    void set_color(uint32_t v) { record_.color = filterconv::withColour(record_.color, v); }
    double get_alpha() { return filterconv::alphaOf(record_.color); }
    void set_alpha(double v) { record_.color = filterconv::withAlpha(record_.color, v); }

private:
    player::ConvolutionFilterCore record_;
};

class ConvolutionFilterClass : public ClassClosure {
public:
    explicit ConvolutionFilterClass(VTable* cvtable)
        : ClassClosure(cvtable, ConvolutionFilterObject::createFor) {}
};

// ---- Displacement map

class DisplacementMapFilterObject : public BitmapFilterObject {
public:
    using BitmapFilterObject::BitmapFilterObject;
    static ScriptObject* createFor(ClassClosure* cls);
    player::BitmapFilterCore* filterRecord() override { return &record_; }
    player::DisplacementMapFilterCore& record() { return record_; }

    // A new BitmapData over the map's pixels on every read; null without.
    BitmapDataObject* get_mapBitmap();
    void set_mapBitmap(BitmapDataObject* value);
    ScriptObject* get_mapPoint();
    void set_mapPoint(ScriptObject* value);
    uint32_t get_componentX() { return uint32_t(record_.componentX); }
    void set_componentX(uint32_t v);
    uint32_t get_componentY() { return uint32_t(record_.componentY); }
    void set_componentY(uint32_t v);
    double get_scaleX() { return record_.scaleX; }
    void set_scaleX(double v);
    double get_scaleY() { return record_.scaleY; }
    void set_scaleY(double v);
    String* get_mode();
    void set_mode(String* value);
    uint32_t get_color() { return record_.color & 0xFFFFFFu; }
    void set_color(uint32_t v) { record_.color = filterconv::withColour(record_.color, v); }
    double get_alpha() { return filterconv::alphaOf(record_.color); }
    void set_alpha(double v) { record_.color = filterconv::withAlpha(record_.color, v); }

private:
    player::DisplacementMapFilterCore record_;
};

class DisplacementMapFilterClass : public ClassClosure {
public:
    explicit DisplacementMapFilterClass(VTable* cvtable)
        : ClassClosure(cvtable, DisplacementMapFilterObject::createFor) {}
};

// ---- Shader filter: a shader with data, whose program the player's shader
// runtime is asked for before every use (2171 without data, 2004 when it
// gives none, which the player's own runtime always does).

class ShaderFilterObject : public BitmapFilterObject {
public:
    using BitmapFilterObject::BitmapFilterObject;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;
    BitmapFilterObject* prepareFilter() override;
    player::BitmapFilterCore* filterRecord() override { return &record_; }

    ScriptObject* get_shader() { return shader_.get(); }
    void set_shader(ShaderObject* value);
    ScriptObject* get__extendBy();
    void set__extendBy(RectangleObject* value);

    int32_t extendLeft = 0, extendRight = 0, extendTop = 0, extendBottom = 0;

private:
    HXgc::GCRCMember<ScriptObject> shader_;
    player::ShaderFilterCore record_;
};

class ShaderFilterClass : public ClassClosure {
public:
    explicit ShaderFilterClass(VTable* cvtable) : ClassClosure(cvtable, ShaderFilterObject::createFor) {}
};

} // namespace qvmplus
