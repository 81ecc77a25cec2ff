#include "player/legacy/natives/LegacyFilterArgs.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "player/geometry/GeometryMath.h"
#include "player/legacy/LegacyConversions.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/ScriptAtom.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/natives/LegacyNativeArgs.h"
#include "player/render/soft/filters/BlurFilterCore.h"
#include "player/render/soft/filters/ColorMatrixFilterCore.h"
#include "player/render/soft/filters/ConvolutionFilterCore.h"
#include "player/render/soft/filters/DisplacementMapFilterCore.h"
#include "player/render/soft/filters/ShadowFilterCore.h"

namespace player {

namespace {

class LegacyFilterArgs {
public:
    LegacyFilterArgs(LegacyPlayer& player, int32_t argc, const ScriptAtom* argv)
        : player_(player), argc_(argv ? std::max(argc, 0) : 0), argv_(argv) {}

    bool has(int32_t i) const { return i < argc_; }
    const ScriptAtom& atom(int32_t i) const { return argv_[i]; }
    double number(int32_t i) const { return player_.atomToNumber(argv_[i], false); }
    bool boolean(int32_t i) const { return player_.atomToBoolean(argv_[i]); }
    std::string text(int32_t i) const { return player_.atomToText(argv_[i]); }
    // The array an argument names, or null.
    ScriptObject* array(int32_t i) const {
        ScriptObject* object = argv_[i].asObject();
        return object && object->kind() == kArrayKind ? object : nullptr;
    }
    double element(ScriptObject* array, int32_t k) const {
        ScriptAtom value = ScriptAtom::undefined();
        array->getElement(k, &value);
        return player_.atomToNumber(value, false);
    }
    bool hasElement(ScriptObject* array, int32_t k) const { return k < array->arrayLength(); }
    BitmapDataCore* bitmap(int32_t i) const { return legacyBitmapDataOf(player_, argv_[i]); }
    void point(int32_t i, int32_t& x, int32_t& y) const { legacyPointToInts(player_, argv_[i], x, y); }

private:
    LegacyPlayer& player_;
    int32_t argc_;
    const ScriptAtom* argv_;
};

double clampArg(double v, double lo, double hi) {
    // NaN takes the low end.
    return v >= lo ? std::min(v, hi) : lo;
}

// The constructor arguments of the shadow family, one field each; every
// kind lists the fields it takes in their argument order.
enum ShadowArg : uint8_t {
    kArgDistance,
    kArgAngle,
    kArgColor,
    kArgAlpha,
    kArgShadowColor,
    kArgShadowAlpha,
    kArgBlurX,
    kArgBlurY,
    kArgStrength,
    kArgQuality,
    kArgInner,
    kArgKnockout,
    kArgHideObject,
    kArgType,
    kArgColors,
    kArgAlphas,
    kArgRatios,
};

constexpr ShadowArg kDropShadowArgs[] = {kArgDistance, kArgAngle,    kArgColor,     kArgAlpha,
                                         kArgBlurX,    kArgBlurY,    kArgStrength,  kArgQuality,
                                         kArgInner,    kArgKnockout, kArgHideObject};
constexpr ShadowArg kGlowArgs[] = {kArgColor,    kArgAlpha,   kArgBlurX, kArgBlurY,
                                   kArgStrength, kArgQuality, kArgInner, kArgKnockout};
constexpr ShadowArg kBevelArgs[] = {kArgDistance,    kArgAngle,       kArgColor, kArgAlpha,
                                    kArgShadowColor, kArgShadowAlpha, kArgBlurX, kArgBlurY,
                                    kArgStrength,    kArgQuality,     kArgType,  kArgKnockout};
constexpr ShadowArg kGradientArgs[] = {kArgDistance, kArgAngle, kArgColors,  kArgAlphas,
                                       kArgRatios,   kArgBlurX, kArgBlurY,   kArgStrength,
                                       kArgQuality,  kArgType,  kArgKnockout};

// The gradient's colours set its stop count; the alphas fill that many
// stops (255 past the array's end); the ratios can only shorten it.
void gradientArg(GradientRecord& g, ShadowArg field, const LegacyFilterArgs& a, int32_t i) {
    ScriptObject* values = a.array(i);
    if (!values) return;
    switch (field) {
    case kArgColors:
        g.count = uint8_t(std::clamp(values->arrayLength(), 0, int32_t(GradientRecord::kMaxStops)));
        for (int32_t k = 0; k < g.count; ++k)
            g.colors[k] = withLegacyColour(g.colors[k], a.element(values, k));
        break;
    case kArgAlphas:
        for (int32_t k = 0; k < g.count; ++k) {
            const double v = a.hasElement(values, k) ? a.element(values, k) * 255 + 0.5 : 255;
            g.colors[k] = (g.colors[k] & 0x00FFFFFFu) | uint32_t(clampArg(v, 0, 255)) << 24;
        }
        break;
    default:
        g.count = uint8_t(std::min<int32_t>(g.count, std::max(values->arrayLength(), 0)));
        for (int32_t k = 0; k < g.count; ++k)
            g.ratios[k] = uint8_t(std::clamp(doubleToInt32(a.element(values, k)), 0, 255));
        break;
    }
}

void shadowArg(ShadowFilterCore& f, ShadowArg field, const LegacyFilterArgs& a, int32_t i) {
    switch (field) {
    case kArgDistance:
        f.distance = a.number(i);
        break;
    case kArgAngle:
        f.angle = degreesToRadians(a.number(i));
        break;
    case kArgColor:
        f.color = withLegacyColour(f.color, a.number(i));
        break;
    case kArgAlpha:
        f.color = withLegacyAlpha(f.color, a.number(i));
        break;
    case kArgShadowColor:
        f.color2 = withLegacyColour(f.color2, a.number(i));
        break;
    case kArgShadowAlpha:
        f.color2 = withLegacyAlpha(f.color2, a.number(i));
        break;
    case kArgBlurX:
        f.blurX = legacyBlur(a.number(i));
        break;
    case kArgBlurY:
        f.blurY = legacyBlur(a.number(i));
        break;
    case kArgStrength:
        f.strength = legacyStrength(a.number(i));
        break;
    case kArgQuality:
        f.quality = legacyQuality(a.number(i));
        break;
    case kArgInner:
        f.inner = a.boolean(i);
        break;
    case kArgKnockout:
        f.knockout = a.boolean(i);
        break;
    case kArgHideObject:
        f.compositeSource = !a.boolean(i);
        break;
    case kArgType:
        setLegacyBevelType(f, a.text(i).c_str());
        break;
    case kArgColors:
    case kArgAlphas:
    case kArgRatios: // listed by the gradient kinds alone
        gradientArg(static_cast<GradientFilterCore&>(f).gradient, field, a, i);
        break;
    }
}

// Reads the arguments given, in the kind's order.
template <size_t N>
void shadowArgs(ShadowFilterCore& f, const ShadowArg (&fields)[N], const LegacyFilterArgs& a) {
    for (int32_t i = 0; i < int32_t(N) && a.has(i); ++i) shadowArg(f, fields[i], a, i);
}

void convolutionArgs(ConvolutionFilterCore& f, const LegacyFilterArgs& a) {
    int32_t x = f.matrixX, y = f.matrixY;
    if (a.has(0)) x = int32_t(clampArg(std::trunc(a.number(0)), 0, 15));
    if (a.has(1)) y = int32_t(clampArg(std::trunc(a.number(1)), 0, 15));
    f.setMatrixSize(x, y);
    if (f.matrix) std::fill(f.matrix, f.matrix + f.count, 0.0f);
    if (a.has(2))
        if (ScriptObject* values = a.array(2)) {
            const int32_t n = std::min(values->arrayLength(), x * y);
            for (int32_t k = 0; k < n; ++k) f.matrix[k] = float(a.element(values, k));
        }
    if (a.has(3)) {
        f.divisor = float(a.number(3));
    } else {
        float sum = 0;
        for (int32_t k = 0; k < x * y; ++k) sum += f.matrix[k];
        f.divisor = sum;
    }
    if (a.has(4)) f.bias = float(a.number(4));
    if (a.has(5)) f.preserveAlpha = a.boolean(5);
    if (a.has(6)) f.clamp = a.boolean(6);
    if (a.has(7)) f.color = 0xFF000000u | withLegacyColour(0, a.number(7));
    if (a.has(8)) f.color = withLegacyAlpha(f.color, a.number(8));
}

void colorMatrixArgs(ColorMatrixFilterCore& f, const LegacyFilterArgs& a) {
    if (a.has(0))
        if (ScriptObject* values = a.array(0))
            for (int32_t k = 0; k < 20; ++k)
                f.m[k] = a.hasElement(values, k) ? float(a.element(values, k)) : 0.0f;
    f.prepare();
}

void displacementArgs(DisplacementMapFilterCore& f, const LegacyFilterArgs& a) {
    int32_t i = 0;
    if (a.has(i)) f.setMapBitmap(a.bitmap(i));
    if (a.has(++i)) a.point(i, f.mapPointX, f.mapPointY);
    if (a.has(++i)) f.componentX = doubleToInt32(a.number(i));
    if (a.has(++i)) f.componentY = doubleToInt32(a.number(i));
    if (a.has(++i)) f.scaleX = legacyMapScale(a.number(i));
    if (a.has(++i)) f.scaleY = legacyMapScale(a.number(i));
    if (a.has(++i)) f.mode = legacyDisplacementMode(a.text(i).c_str());
    if (a.has(++i)) f.color = 0xFF000000u | withLegacyColour(0, a.number(i));
    if (a.has(++i)) f.color = withLegacyAlpha(f.color, a.number(i));
    f.invalidateMapRange();
}

} // namespace

uint32_t withLegacyAlpha(uint32_t colour, double alpha) {
    return (colour & 0x00FFFFFFu) | uint32_t(std::trunc(clampArg(alpha, 0, 1) * 255)) << 24;
}

uint32_t withLegacyColour(uint32_t colour, double value) {
    return (colour & 0xFF000000u) | (uint32_t(doubleToInt32(value)) & 0x00FFFFFFu);
}

int32_t legacyStrength(double value) {
    return int32_t(clampArg(std::trunc(clampArg(value, -1e9, 1e9) * 256), 0, 65280));
}

int32_t legacyQuality(double value) {
    return int32_t(clampArg(std::trunc(value), 0, 15));
}

double legacyBlur(double value) {
    return clampArg(value, 0, 255);
}

float legacyMapScale(double value) {
    return value != value ? float(value) : float(clampArg(value, -65535, 65535));
}

int32_t legacyDisplacementMode(const char* name) {
    const std::string mode = name ? name : "";
    return mode == "clamp"    ? kDisplaceClamp
           : mode == "color"  ? kDisplaceColor
           : mode == "ignore" ? kDisplaceIgnore
                              : kDisplaceWrap;
}

void setLegacyBevelType(ShadowFilterCore& filter, const char* type) {
    const std::string text = type ? type : "";
    filter.inner = text == "inner";
    filter.onTop = text != "inner" && text != "outer";
}

const char* legacyBevelTypeName(const ShadowFilterCore& filter) {
    return filter.onTop ? "full" : filter.inner ? "inner" : "outer";
}

void initFromArgs(BitmapFilterCore& record, LegacyPlayer& player, int32_t argc, const ScriptAtom* argv) {
    const LegacyFilterArgs args(player, argc, argv);
    switch (record.filterType()) {
    case kFilterDropShadow:
        shadowArgs(static_cast<ShadowFilterCore&>(record), kDropShadowArgs, args);
        break;
    case kFilterGlow:
        shadowArgs(static_cast<ShadowFilterCore&>(record), kGlowArgs, args);
        break;
    case kFilterBevel:
        shadowArgs(static_cast<ShadowFilterCore&>(record), kBevelArgs, args);
        break;
    case kFilterGradientGlow:
    case kFilterGradientBevel: {
        auto& f = static_cast<GradientFilterCore&>(record);
        shadowArgs(f, kGradientArgs, args);
        f.rebuildRamp();
        break;
    }
    case kFilterBlur: {
        auto& f = static_cast<BlurFilterCore&>(record);
        if (args.has(0)) f.blurX = legacyBlur(args.number(0));
        if (args.has(1)) f.blurY = legacyBlur(args.number(1));
        if (args.has(2)) f.quality = legacyQuality(args.number(2));
        break;
    }
    case kFilterConvolution:
        convolutionArgs(static_cast<ConvolutionFilterCore&>(record), args);
        break;
    case kFilterColorMatrix:
        colorMatrixArgs(static_cast<ColorMatrixFilterCore&>(record), args);
        break;
    case kFilterDisplacementMap:
        displacementArgs(static_cast<DisplacementMapFilterCore&>(record), args);
        break;
    default:
        break;
    }
}

} // namespace player
