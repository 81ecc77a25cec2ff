// The legacy filter classes: constructors that make a filter record from
// the call's arguments, and one getter and setter pair per property, by
// method index, with the value rules of the constructors. The filters'
// shared clone copies the record into a new object.
#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "player/display/FilterList.h"
#include "player/geometry/GeometryMath.h"
#include "player/geometry/SPOINT.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeSupport.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/legacy/natives/LegacyBitmapNatives.h"
#include "player/legacy/natives/LegacyFilterArgs.h"
#include "player/legacy/natives/LegacyGeometryValues.h"
#include "player/legacy/natives/LegacyNativeArgs.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/filters/BlurFilterCore.h"
#include "player/render/soft/filters/ColorMatrixFilterCore.h"
#include "player/render/soft/filters/ConvolutionFilterCore.h"
#include "player/render/soft/filters/DisplacementMapFilterCore.h"
#include "player/render/soft/filters/ShadowFilterCore.h"

namespace player {

namespace {

// The properties of the shadow family and the blur, each a getter at an odd
// method index and its setter at the next.
enum FilterProperty : uint8_t {
    kPropDistance,
    kPropAngle,
    kPropColor,
    kPropAlpha,
    kPropShadowColor,
    kPropShadowAlpha,
    kPropColors,
    kPropAlphas,
    kPropRatios,
    kPropQuality,
    kPropInner,
    kPropKnockout,
    kPropBlurX,
    kPropBlurY,
    kPropStrength,
    kPropHideObject,
    kPropType,
};

// Index 2k + 1 reads property k of the class's list, 2k + 2 writes it. A
// bevel's highlight is its first colour, its shadow the second.
constexpr FilterProperty kDropShadowProps[] = {kPropDistance, kPropAngle,    kPropColor,     kPropAlpha,
                                               kPropQuality,  kPropInner,    kPropKnockout,  kPropBlurX,
                                               kPropBlurY,    kPropStrength, kPropHideObject};
constexpr FilterProperty kBlurProps[] = {kPropBlurX, kPropBlurY, kPropQuality};
constexpr FilterProperty kGlowProps[] = {kPropColor,    kPropAlpha, kPropQuality, kPropInner,
                                         kPropKnockout, kPropBlurX, kPropBlurY,   kPropStrength};
constexpr FilterProperty kBevelProps[] = {kPropDistance,    kPropAngle,       kPropColor,   kPropAlpha,
                                          kPropShadowColor, kPropShadowAlpha, kPropQuality, kPropStrength,
                                          kPropKnockout,    kPropBlurX,       kPropBlurY,   kPropType};
constexpr FilterProperty kGradientProps[] = {kPropDistance, kPropAngle,    kPropColors, kPropAlphas,
                                             kPropRatios,   kPropBlurX,    kPropBlurY,  kPropQuality,
                                             kPropStrength, kPropKnockout, kPropType};

struct FilterClass {
    const FilterProperty* properties;
    int32_t count;
};

template <size_t N>
constexpr FilterClass filterClass(const FilterProperty (&properties)[N]) {
    return FilterClass{properties, int32_t(N)};
}

void setNumber(LegacyNativeCall& call, LegacyPlayer& player, double value) {
    makeNumberAtom(&call.result, value, &player);
}

void setText(LegacyNativeCall& call, LegacyPlayer& player, const char* text) {
    makeStringAtom(&call.result, &player, text, player.rootContentVersion());
}

double alphaOf(uint32_t colour) {
    return double(colour >> 24) / 255.0;
}

// A new legacy Array of numbers into the result.
template <class Value>
void numberArrayResult(LegacyNativeCall& call, LegacyPlayer& player, int32_t count, Value value) {
    ScriptObject* array = player.createArray(uint32_t(count > 4 ? count : 4));
    if (!array) return;
    ScriptAtom::assignCounted(&call.result, ScriptAtom::fromObjectPointer(array));
    for (int32_t i = 0; i < count; ++i)
        array->appendElement(ScriptAtom::fromNumber(value(i), player.collector()));
}

ScriptAtom elementOf(ScriptObject* array, int32_t i) {
    ScriptAtom element = ScriptAtom::undefined();
    array->getElement(i, &element);
    return element;
}

void getShadowProperty(LegacyPlayer& player, LegacyNativeCall& call, const ShadowFilterCore& f,
                       FilterProperty property) {
    switch (property) {
    case kPropDistance:
        return setNumber(call, player, f.distance);
    case kPropAngle:
        return setNumber(call, player, f.angle * 180 / M_PI);
    case kPropColor:
        return makeIntAtom(&call.result, int32_t(f.color & 0xFFFFFF), &player);
    case kPropAlpha:
        return setNumber(call, player, alphaOf(f.color));
    case kPropShadowColor:
        return makeIntAtom(&call.result, int32_t(f.color2 & 0xFFFFFF), &player);
    case kPropShadowAlpha:
        return setNumber(call, player, alphaOf(f.color2));
    case kPropQuality:
        return makeIntAtom(&call.result, f.quality, &player);
    case kPropInner:
        call.result = ScriptAtom::fromBool(f.inner != 0);
        return;
    case kPropKnockout:
        call.result = ScriptAtom::fromBool(f.knockout != 0);
        return;
    case kPropBlurX:
        return setNumber(call, player, f.blurX);
    case kPropBlurY:
        return setNumber(call, player, f.blurY);
    case kPropStrength:
        return setNumber(call, player, double(f.strength) / 256);
    case kPropHideObject:
        call.result = ScriptAtom::fromBool(f.compositeSource == 0);
        return;
    case kPropType:
        return setText(call, player, legacyBevelTypeName(f));
    case kPropColors:
    case kPropAlphas:
    case kPropRatios: {
        const GradientRecord& g = static_cast<const GradientFilterCore&>(f).gradient;
        if (property == kPropColors)
            numberArrayResult(call, player, g.count,
                              [&](int32_t i) { return double(g.colors[i] & 0xFFFFFF); });
        else if (property == kPropAlphas)
            numberArrayResult(call, player, g.count, [&](int32_t i) { return alphaOf(g.colors[i]); });
        else
            numberArrayResult(call, player, g.count, [&](int32_t i) { return double(g.ratios[i]); });
        return;
    }
    }
}

// The gradient's stops from an object with a length: the colours set the
// stop count (at most 16), the alphas fill that many stops (255 past the
// array's end), the ratios can only shorten it. Then the ramp is rebuilt.
void setGradientStops(LegacyPlayer& player, GradientFilterCore& f, FilterProperty property,
                      ScriptAtom value) {
    ScriptObject* array = value.unboxed().asObject();
    if (!array) return;
    GradientRecord& g = f.gradient;
    const int32_t length = std::max(array->arrayLength(), 0);
    switch (property) {
    case kPropColors:
        g.count = uint8_t(std::min(length, GradientRecord::kMaxStops));
        for (int32_t i = 0; i < g.count; ++i)
            g.colors[i] = (g.colors[i] & 0xFF000000u) |
                          (uint32_t(player.atomToInt32(elementOf(array, i))) & 0x00FFFFFFu);
        break;
    case kPropAlphas:
        for (int32_t i = 0; i < g.count; ++i) {
            uint32_t alpha = 255;
            if (i < length) {
                const double v = player.atomToNumber(elementOf(array, i), false) * 255 + 0.5;
                alpha = v >= 0 ? uint32_t(std::min(v, 255.0)) : 0;
            }
            g.colors[i] = (g.colors[i] & 0x00FFFFFFu) | alpha << 24;
        }
        break;
    default:
        g.count = uint8_t(std::min<int32_t>(length, g.count));
        for (int32_t i = 0; i < g.count; ++i)
            g.ratios[i] = uint8_t(std::clamp(player.atomToInt32(elementOf(array, i)), 0, 255));
        break;
    }
    f.rebuildRamp();
}

void setShadowProperty(LegacyPlayer& player, ShadowFilterCore& f, FilterProperty property, ScriptAtom value) {
    const auto number = [&] { return player.atomToNumber(value, false); };
    switch (property) {
    case kPropDistance:
        f.distance = number();
        break;
    case kPropAngle:
        f.angle = degreesToRadians(number());
        break;
    case kPropColor:
        f.color = (f.color & 0xFF000000u) | (uint32_t(player.atomToInt32(value)) & 0x00FFFFFFu);
        break;
    case kPropAlpha:
        f.color = withLegacyAlpha(f.color, number());
        break;
    case kPropShadowColor:
        f.color2 = (f.color2 & 0xFF000000u) | (uint32_t(player.atomToInt32(value)) & 0x00FFFFFFu);
        break;
    case kPropShadowAlpha:
        f.color2 = withLegacyAlpha(f.color2, number());
        break;
    case kPropQuality:
        f.quality = legacyQuality(number());
        break;
    case kPropInner:
        f.inner = player.atomToBoolean(value);
        break;
    case kPropKnockout:
        f.knockout = player.atomToBoolean(value);
        break;
    case kPropBlurX:
        f.blurX = legacyBlur(number());
        break;
    case kPropBlurY:
        f.blurY = legacyBlur(number());
        break;
    case kPropStrength:
        f.strength = legacyStrength(number());
        break;
    case kPropHideObject:
        f.compositeSource = !player.atomToBoolean(value);
        break;
    case kPropType:
        setLegacyBevelType(f, player.atomToText(value).c_str());
        break;
    case kPropColors:
    case kPropAlphas:
    case kPropRatios:
        setGradientStops(player, static_cast<GradientFilterCore&>(f), property, value);
        break;
    }
}

void blurProperty(LegacyPlayer& player, LegacyNativeCall& call, BlurFilterCore& f, FilterProperty property,
                  bool set) {
    const ScriptAtom value = call.argument(0);
    switch (property) {
    case kPropBlurX:
        if (set)
            f.blurX = legacyBlur(player.atomToNumber(value, false));
        else
            setNumber(call, player, f.blurX);
        break;
    case kPropBlurY:
        if (set)
            f.blurY = legacyBlur(player.atomToNumber(value, false));
        else
            setNumber(call, player, f.blurY);
        break;
    default:
        if (set)
            f.quality = legacyQuality(player.atomToNumber(value, false));
        else
            makeIntAtom(&call.result, f.quality, &player);
        break;
    }
}

// A new record of the class's kind; null when it cannot be had.
BitmapFilterCore* newFilterRecord(uint32_t classId, uintptr_t index) {
    switch (classId) {
    case 1101:
        return new (std::nothrow) DropShadowFilterCore();
    case 1102:
        return new (std::nothrow) BlurFilterCore();
    case 1103:
        return new (std::nothrow) GlowFilterCore();
    case 1107:
        return new (std::nothrow) BevelFilterCore();
    case 1108:
        return new (std::nothrow) GradientFilterCore(index == 1000);
    case 1109:
        return new (std::nothrow) ConvolutionFilterCore();
    case 1110:
        return new (std::nothrow) ColorMatrixFilterCore();
    case 1111:
        return new (std::nothrow) DisplacementMapFilterCore();
    default:
        return nullptr;
    }
}

// The constructor of every filter class: the record from the arguments,
// attached under its kind; undefined as this when it cannot be made.
void constructFilter(LegacyPlayer& player, LegacyNativeCall& call, uint32_t classId) {
    if (!call.construct) return;
    ScriptObject* self = player.atomToObject(call.thisAtom);
    if (!self) return;
    BitmapFilterCore* record = newFilterRecord(classId, call.nativeData);
    if (!record) {
        call.thisAtom = ScriptAtom::undefined();
        return;
    }
    initFromArgs(*record, player, call.argumentCount, call.arguments);
    attachLegacyFilterRecord(self, record);
    player.debuggerObjectCreated(self);
}

// The record of this when it is of the kinds given, else null.
BitmapFilterCore* filterOfThis(LegacyPlayer& player, LegacyNativeCall& call, uint8_t firstKind,
                               uint8_t lastKind) {
    ScriptObject* self = player.atomToObject(call.thisAtom);
    if (!self || self->kind() < firstKind || self->kind() > lastKind) return nullptr;
    return reinterpret_cast<BitmapFilterCore*>(self->nativeData());
}

void shadowFamilyNatives(LegacyPlayer& player, LegacyNativeCall& call, uint32_t classId, FilterClass table,
                         uint8_t firstKind, uint8_t lastKind) {
    const uintptr_t index = call.nativeData;
    if (index == 0 || (classId == 1108 && index == 1000)) return constructFilter(player, call, classId);
    if (index > uintptr_t(2 * table.count)) return;
    BitmapFilterCore* record = filterOfThis(player, call, firstKind, lastKind);
    if (!record) return;
    const FilterProperty property = table.properties[(index - 1) / 2];
    const bool set = index % 2 == 0;
    if (classId == 1102)
        return blurProperty(player, call, static_cast<BlurFilterCore&>(*record), property, set);
    auto& shadow = static_cast<ShadowFilterCore&>(*record);
    if (set)
        setShadowProperty(player, shadow, property, call.argument(0));
    else
        getShadowProperty(player, call, shadow, property);
}

// A colour word's RGB and alpha by the shared getter and setter indexes.
void colourWordProperty(LegacyPlayer& player, LegacyNativeCall& call, uint32_t& colour, bool alpha,
                        bool set) {
    const ScriptAtom value = call.argument(0);
    if (alpha) {
        if (set)
            colour = withLegacyAlpha(colour, player.atomToNumber(value, false));
        else
            setNumber(call, player, alphaOf(colour));
    } else if (set) {
        colour = (colour & 0xFF000000u) | (uint32_t(player.atomToInt32(value)) & 0x00FFFFFFu);
    } else {
        makeIntAtom(&call.result, int32_t(colour & 0xFFFFFF), &player);
    }
}

// Larger element counts are refused: the matrix would not fit the heap.
constexpr int32_t kMaxMatrixElements = 0x3FFFFFFF;

void setConvolutionMatrix(LegacyPlayer& player, ConvolutionFilterCore& f, ScriptAtom value) {
    ScriptObject* array = value.unboxed().asObject();
    int32_t count = 0;
    float* elements = nullptr;
    if (array) {
        count = std::max(array->arrayLength(), 0);
        if (count > kMaxMatrixElements) return;
        if (count > 0) {
            elements = new (std::nothrow) float[size_t(count)]();
            if (!elements) return;
        }
        const int32_t length = array->arrayLength();
        for (int32_t i = 0; i < count && i < length; ++i)
            elements[i] = float(player.atomToNumber(elementOf(array, i), false));
    }
    delete[] f.matrix;
    f.matrix = elements;
    f.count = count;
    f.setMatrixSize(f.matrixX, f.matrixY);
}

} // namespace

void legacyDropShadowFilterNatives(LegacyPlayer& player, LegacyNativeCall& call) {
    shadowFamilyNatives(player, call, 1101, filterClass(kDropShadowProps), 28, 28);
}

void legacyBlurFilterNatives(LegacyPlayer& player, LegacyNativeCall& call) {
    shadowFamilyNatives(player, call, 1102, filterClass(kBlurProps), 29, 29);
}

void legacyGlowFilterNatives(LegacyPlayer& player, LegacyNativeCall& call) {
    shadowFamilyNatives(player, call, 1103, filterClass(kGlowProps), 30, 30);
}

void legacyBevelFilterNatives(LegacyPlayer& player, LegacyNativeCall& call) {
    shadowFamilyNatives(player, call, 1107, filterClass(kBevelProps), 31, 31);
}

void legacyGradientFilterNatives(LegacyPlayer& player, LegacyNativeCall& call) {
    shadowFamilyNatives(player, call, 1108, filterClass(kGradientProps), 32, 33);
}

void legacyConvolutionFilterNatives(LegacyPlayer& player, LegacyNativeCall& call) {
    const uintptr_t index = call.nativeData;
    if (index == 0) return constructFilter(player, call, 1109);
    if (index > 18) return;
    auto* f = static_cast<ConvolutionFilterCore*>(filterOfThis(player, call, 34, 34));
    if (!f) return;
    const ScriptAtom value = call.argument(0);
    const auto size = [&] { return std::clamp(player.atomToInt32(value), 0, 15); };
    switch (index) {
    case 1:
        return makeIntAtom(&call.result, f->matrixX, &player);
    case 2:
        return f->setMatrixSize(size(), f->matrixY);
    case 3:
        return makeIntAtom(&call.result, f->matrixY, &player);
    case 4:
        return f->setMatrixSize(f->matrixX, size());
    case 5:
        return newNumberArray(&call.result, player, f->matrix, f->count);
    case 6:
        return setConvolutionMatrix(player, *f, value);
    case 7:
        return setNumber(call, player, f->divisor);
    case 8:
        f->divisor = float(player.atomToNumber(value, false));
        return;
    case 9:
        return setNumber(call, player, f->bias);
    case 10:
        f->bias = float(player.atomToNumber(value, false));
        return;
    case 11:
        call.result = ScriptAtom::fromBool(f->preserveAlpha != 0);
        return;
    case 12:
        f->preserveAlpha = player.atomToBoolean(value);
        return;
    case 13:
        call.result = ScriptAtom::fromBool(f->clamp != 0);
        return;
    case 14:
        f->clamp = player.atomToBoolean(value);
        return;
    default:
        return colourWordProperty(player, call, f->color, index >= 17, index % 2 == 0);
    }
}

void legacyColorMatrixFilterNatives(LegacyPlayer& player, LegacyNativeCall& call) {
    const uintptr_t index = call.nativeData;
    if (index == 0) return constructFilter(player, call, 1110);
    auto* f = static_cast<ColorMatrixFilterCore*>(filterOfThis(player, call, 35, 35));
    if (!f) return;
    if (index == 1) return newNumberArray(&call.result, player, f->m, 20);
    if (index != 2) return;
    ScriptObject* values = call.argument(0).unboxed().asObject();
    if (!values) return;
    const int32_t length = values->arrayLength();
    for (int32_t k = 0; k < 20; ++k)
        f->m[k] = k < length ? float(player.atomToNumber(elementOf(values, k), false)) : 0.0f;
    f->prepare();
}

void legacyDisplacementMapFilterNatives(LegacyPlayer& player, LegacyNativeCall& call) {
    const uintptr_t index = call.nativeData;
    if (index == 0) return constructFilter(player, call, 1111);
    auto* f = static_cast<DisplacementMapFilterCore*>(filterOfThis(player, call, 36, 36));
    if (!f) return;
    const ScriptAtom value = call.argument(0);
    switch (index) {
    case 1:
        if (BitmapDataCore* map = f->mapBitmap()) {
            map->addRef(nullptr);
            newLegacyBitmapData(&call.result, call, player, map);
            if (!legacyBitmapDataOf(player, call.result)) map->release(nullptr);
        }
        return;
    case 2:
        if (BitmapDataCore* map = legacyBitmapArg(player, call, value, true)) f->setMapBitmap(map);
        return;
    case 3: {
        const double xy[] = {double(f->mapPointX), double(f->mapPointY)};
        return constructClassValue(call, player, "vantel.geom.Point", xy, 2);
    }
    case 4: {
        SPOINT point{0, 0};
        if (!objectToPoint(player, value, &point)) point = SPOINT{0, 0};
        f->mapPointX = point.x;
        f->mapPointY = point.y;
        return;
    }
    case 5:
    case 7:
        return makeIntAtom(&call.result, index == 5 ? f->componentX : f->componentY, &player);
    case 6:
    case 8:
        (index == 6 ? f->componentX : f->componentY) = player.atomToInt32(value);
        f->invalidateMapRange();
        return;
    case 9:
    case 11:
        return setNumber(call, player, index == 9 ? f->scaleX : f->scaleY);
    case 10:
    case 12:
        (index == 10 ? f->scaleX : f->scaleY) = legacyMapScale(player.atomToNumber(value, false));
        return;
    case 13:
        return setText(call, player, f->modeName());
    case 14:
        f->mode = legacyDisplacementMode(player.atomToText(value).c_str());
        return;
    case 15:
    case 16:
    case 17:
    case 18:
        return colourWordProperty(player, call, f->color, index >= 17, index % 2 == 0);
    default:
        return;
    }
}

void legacyBitmapFilterNatives(LegacyPlayer& player, LegacyNativeCall& call) {
    if (call.nativeData != 1) return;
    ScriptObject* self = player.atomToObject(call.thisAtom);
    const BitmapFilterCore* record = legacyFilterRecord(call.thisAtom);
    if (!self || !record) return;
    RCScriptAtom made(ScriptAtom::newObject(&player));
    ScriptObject* copy = made.get().asObject();
    if (!copy) return;
    if (ScriptVariable* proto = self->findVariable(player.protoAtom()))
        copy->setProtoVariable(proto->value.unboxed());
    BitmapFilterCore* clone = record->clone();
    if (!clone) return;
    attachLegacyFilterRecord(copy, clone);
    ScriptAtom::assignCounted(&call.result, made.get());
}

} // namespace player
