// The rows of the bitmap, filter and geometry classes in the native table,
// and the classes a new global object gets for them:
// "vantel.display.BitmapData", the nine "vantel.filters" classes and the
// "vantel.geom" classes, each a constructor of its row
// with its methods on the prototype and its properties as native getter
// and setter pairs, as the legacy class library declares them.
#include "player/legacy/LegacyGlobalClasses.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/legacy/natives/LegacyBitmapNatives.h"
#include "player/legacy/natives/LegacyNativeArgs.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/surface/BitmapSurface.h"

namespace player {

namespace {

struct NamedIndex {
    const char* name;
    uint32_t index;
};

constexpr NamedIndex kBitmapMethods[] = {
    {"getPixel", 1},
    {"setPixel", 2},
    {"fillRect", 3},
    {"copyPixels", 4},
    {"applyFilter", 5},
    {"scroll", 6},
    {"threshold", 7},
    {"draw", 8},
    {"pixelDissolve", 9},
    {"getPixel32", 10},
    {"setPixel32", 11},
    {"floodFill", 12},
    {"getColorBoundsRect", 13},
    {"perlinNoise", 14},
    {"colorTransform", 15},
    {"hitTest", 16},
    {"paletteMap", 17},
    {"merge", 18},
    {"noise", 19},
    {"copyChannel", 20},
    {"clone", 21},
    {"dispose", 22},
    {"generateFilterRect", 23},
    {"compare", 24},
};
constexpr NamedIndex kBitmapProperties[] = {
    {"width", 100}, {"height", 102}, {"rectangle", 104}, {"transparent", 106}};

// Property k of a filter class is read by method 2k + 1 and written by 2k + 2.
constexpr const char* kDropShadowProperties[] = {"distance", "angle",    "color",     "alpha",
                                                 "quality",  "inner",    "knockout",  "blurX",
                                                 "blurY",    "strength", "hideObject"};
constexpr const char* kBlurProperties[] = {"blurX", "blurY", "quality"};
constexpr const char* kGlowProperties[] = {"color",    "alpha", "quality", "inner",
                                           "knockout", "blurX", "blurY",   "strength"};
constexpr const char* kBevelProperties[] = {"distance",    "angle",       "highlightColor", "highlightAlpha",
                                            "shadowColor", "shadowAlpha", "quality",        "strength",
                                            "knockout",    "blurX",       "blurY",          "type"};
constexpr const char* kGradientProperties[] = {"distance", "angle",    "colors", "alphas",
                                               "ratios",   "blurX",    "blurY",  "quality",
                                               "strength", "knockout", "type"};
constexpr const char* kConvolutionProperties[] = {"matrixX",       "matrixY", "matrix", "divisor", "bias",
                                                  "preserveAlpha", "clamp",   "color",  "alpha"};
constexpr const char* kColorMatrixProperties[] = {"matrix"};
constexpr const char* kDisplacementProperties[] = {
    "mapBitmap", "mapPoint", "componentX", "componentY", "scaleX", "scaleY", "mode", "color", "alpha"};

struct FilterClassEntry {
    const char* name;
    uint32_t classId;
    uintptr_t constructor;
    const char* const* properties;
    int32_t count;
};

template <size_t N>
constexpr FilterClassEntry entry(const char* name, uint32_t classId, uintptr_t constructor,
                                 const char* const (&properties)[N]) {
    return FilterClassEntry{name, classId, constructor, properties, int32_t(N)};
}

constexpr FilterClassEntry kFilterClasses[] = {
    entry("DropShadowFilter", 1101, 0, kDropShadowProperties),
    entry("BlurFilter", 1102, 0, kBlurProperties),
    entry("GlowFilter", 1103, 0, kGlowProperties),
    entry("BevelFilter", 1107, 0, kBevelProperties),
    entry("GradientGlowFilter", 1108, 0, kGradientProperties),
    entry("GradientBevelFilter", 1108, 1000, kGradientProperties),
    entry("ConvolutionFilter", 1109, 0, kConvolutionProperties),
    entry("ColorMatrixFilter", 1110, 0, kColorMatrixProperties),
    entry("DisplacementMapFilter", 1111, 0, kDisplacementProperties),
};

constexpr NamedIndex kColorTransformProperties[] = {
    {"alphaMultiplier", 101}, {"redMultiplier", 103}, {"greenMultiplier", 105},
    {"blueMultiplier", 107},  {"alphaOffset", 109},   {"redOffset", 111},
    {"greenOffset", 113},     {"blueOffset", 115},    {"rgb", 117}};
constexpr NamedIndex kTransformProperties[] = {{"matrix", 101},
                                               {"concatenatedMatrix", 103},
                                               {"colorTransform", 105},
                                               {"concatenatedColorTransform", 107},
                                               {"pixelBounds", 109}};

constexpr uint32_t kBitmapDataClass = 1100, kFilterBaseClass = 1112, kColorTransformClass = 1105,
                   kTransformClass = 1106;
constexpr uint32_t kBuiltIn = kVarHidden | kVarPermanent;

void makeBitmapPixelsOwn(BitmapDataCore* bitmap) {
    if (bitmap->sharedSource()) bitmap->ensureOwnPixels();
}

bool bitmapPixelsUsable(BitmapDataCore* bitmap) {
    if (bitmap->sharedSource()) return bitmap->sharedStore() != nullptr;
    const BitmapSurface* surface = bitmap->surface();
    return surface && surface->hasPixels() && bitmap->topRow();
}

ScriptObject* packageObject(LegacyPlayer& player, ScriptObject* parent, const char* name) {
    if (ScriptVariable* slot = parent->findVariableNamed(name))
        if (ScriptObject* existing = slot->value.unboxed().asObject()) return existing;
    ScriptObject* made = player.createScriptObject(ScriptObject::kMinimumCapacity);
    if (!made) return nullptr;
    parent->setVariableByName(name, ScriptAtom::fromObjectPointer(made), kVarHidden);
    return made;
}

void defineMethod(LegacyPlayer& player, ScriptObject* object, const char* name, uint32_t classId,
                  uint32_t index) {
    ScriptAtom function = ScriptAtom::undefined();
    makeLegacyNative(player, classId, index, false, &function);
    if (function.asObject()) object->setVariableByName(name, function, kBuiltIn);
    ScriptAtom::release(&function);
}

void defineProperty(LegacyPlayer& player, ScriptObject* object, const char* name, uint32_t classId,
                    uint32_t getter) {
    ScriptAtom get = ScriptAtom::undefined(), set = ScriptAtom::undefined();
    makeLegacyNative(player, classId, getter, false, &get);
    makeLegacyNative(player, classId, getter + 1, false, &set);
    if (get.asObject() && set.asObject()) object->addProperty(player.nameToAtom(name), get, set, kVarHidden);
    ScriptAtom::release(&get);
    ScriptAtom::release(&set);
}

ScriptObject* nativeClass(LegacyPlayer& player, ScriptObject* package, const char* name, uint32_t classId,
                          uintptr_t constructor) {
    const int32_t row = findLegacyNativeRow(classId);
    ScriptObject* prototype = nullptr;
    if (row < 0 ||
        !makeNativeClass(player, package, name, legacyNativeEntry(row), constructor, nullptr, &prototype))
        return nullptr;
    return prototype;
}

} // namespace

bool legacyBitmapNativesRegistered() {
    setLegacyBitmapPixelsRoutine(makeBitmapPixelsOwn);
    setLegacyBitmapUsableRoutine(bitmapPixelsUsable);
    return registerLegacyNativeHandler(1100, legacyBitmapDataNatives) &&
           registerLegacyNativeHandler(1101, legacyDropShadowFilterNatives) &&
           registerLegacyNativeHandler(1102, legacyBlurFilterNatives) &&
           registerLegacyNativeHandler(1103, legacyGlowFilterNatives) &&
           registerLegacyNativeHandler(1107, legacyBevelFilterNatives) &&
           registerLegacyNativeHandler(1108, legacyGradientFilterNatives) &&
           registerLegacyNativeHandler(1109, legacyConvolutionFilterNatives) &&
           registerLegacyNativeHandler(1110, legacyColorMatrixFilterNatives) &&
           registerLegacyNativeHandler(1111, legacyDisplacementMapFilterNatives) &&
           registerLegacyNativeHandler(kFilterBaseClass, legacyBitmapFilterNatives) &&
           registerLegacyNativeHandler(kColorTransformClass, legacyColorTransformNatives) &&
           registerLegacyNativeHandler(kTransformClass, legacyTransformNatives);
}

void installLegacyBitmapClasses(LegacyPlayer& player, ScriptObject* global) {
    ScriptObject* vantel = packageObject(player, global, "vantel");
    ScriptObject* display = vantel ? packageObject(player, vantel, "display") : nullptr;
    ScriptObject* filters = vantel ? packageObject(player, vantel, "filters") : nullptr;
    ScriptObject* geom = vantel ? packageObject(player, vantel, "geom") : nullptr;
    if (!display || !filters || !geom) return;

    makeNativeClass(player, geom, "Rectangle", legacyRectangleConstructor, 0);
    makeNativeClass(player, geom, "Point", legacyPointConstructor, 0);
    makeNativeClass(player, geom, "Matrix", legacyMatrixConstructor, 0);
    if (ScriptObject* prototype = nativeClass(player, geom, "ColorTransform", kColorTransformClass, 0)) {
        defineMethod(player, prototype, "concat", kColorTransformClass, 1);
        for (const NamedIndex& property : kColorTransformProperties)
            defineProperty(player, prototype, property.name, kColorTransformClass, property.index);
    }
    if (ScriptObject* prototype = nativeClass(player, geom, "Transform", kTransformClass, 0))
        for (const NamedIndex& property : kTransformProperties)
            defineProperty(player, prototype, property.name, kTransformClass, property.index);

    if (ScriptObject* prototype = nativeClass(player, display, "BitmapData", kBitmapDataClass, 0)) {
        for (const NamedIndex& method : kBitmapMethods)
            defineMethod(player, prototype, method.name, kBitmapDataClass, method.index);
        for (const NamedIndex& property : kBitmapProperties)
            defineProperty(player, prototype, property.name, kBitmapDataClass, property.index);
        if (ScriptVariable* slot = display->findVariableNamed("BitmapData"))
            if (ScriptObject* klass = slot->value.unboxed().asObject())
                defineMethod(player, klass, "loadBitmap", kBitmapDataClass, 40);
    }
    for (const FilterClassEntry& c : kFilterClasses) {
        ScriptObject* prototype = nativeClass(player, filters, c.name, c.classId, c.constructor);
        if (!prototype) continue;
        for (int32_t k = 0; k < c.count; ++k)
            defineProperty(player, prototype, c.properties[k], c.classId, uint32_t(2 * k + 1));
        defineMethod(player, prototype, "clone", kFilterBaseClass, 1);
    }
}

} // namespace player
