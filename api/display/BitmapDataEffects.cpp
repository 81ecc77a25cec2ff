// The natives of BitmapData that generate pixels (noise, gradient noise,
// dissolves), transform them by value (threshold, palette maps, flood
// fills) or answer questions about them (colour bounds, comparison, hit
// tests, histograms). Each checks and converts its arguments in order,
// calls the renderer's core and marks what changed.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "api/display/BitmapDataObject.h"
#include "api/geom/RectangleClass.h"
#include "api/system/shared/ApiRoutines.h"
#include "player/core/EventDispatcherSupport.h"
#include "player/core/PlayerLegacy.h"
#include "player/core/PlayerQvmCore.h"
#include "player/foundation/ContentVersions.h"
#include "player/geometry/PixelOps.h"
#include "player/geometry/SPOINT.h"
#include "player/geometry/SRECT.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/surface/BitmapSurface.h"
#include "vm/classes/VectorClass.h"
#include "vm/classes/VectorObject.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

using player::BitmapDataCore;
using player::SPOINT;
using player::SRECT;

namespace {

constexpr int32_t kIncorrectTypeError = 2005;

int32_t truncatedEffectCoordinate(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return int32_t(-2147483647 - 1);
    return int32_t(v);
}

double effectPointField(ScriptObject* point, const char* name) {
    QvmCore* c = point->core();
    return c->atomToNumber(point->toplevel()->getPublicProperty(point->atom(), c->internStaticLatin1(name)));
}

SPOINT effectPoint(ScriptObject* point) {
    return SPOINT{truncatedEffectCoordinate(effectPointField(point, "x")),
                  truncatedEffectCoordinate(effectPointField(point, "y"))};
}

SRECT effectDestinationRect(const SRECT& source, SPOINT at) {
    const int64_t w = int64_t(source.xmax) - source.xmin, h = int64_t(source.ymax) - source.ymin;
    auto clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN + 1, INT32_MAX - 1)); };
    int32_t l = at.x, r = clamp(at.x + w), t = at.y, b = clamp(at.y + h);
    if (r < l) std::swap(l, r);
    if (b < t) std::swap(t, b);
    return SRECT{l, r, t, b};
}

// A 256-entry table from an array's first elements as 32-bit integers, the
// rest 0; empty without an array.
std::vector<uint32_t> paletteTable(ScriptObject* array) {
    std::vector<uint32_t> table;
    if (!array) return table;
    table.assign(256, 0);
    const uint32_t n = std::min<uint32_t>(array->getLength(), 256);
    for (uint32_t j = 0; j < n; ++j)
        table[j] = uint32_t(array->core()->atomToInt32(array->getPropertyByIndex(j)));
    return table;
}

bool textEquals(String* text, const char* latin1) {
    const int32_t n = int32_t(std::strlen(latin1));
    if (text->length() != n) return false;
    for (int32_t i = 0; i < n; ++i)
        if (text->codeUnitAt(i) != char16_t(latin1[i])) return false;
    return true;
}

// The threshold operations by their exact text.
int32_t thresholdOperation(String* text) {
    static const char* const kNames[] = {"<", ">", "==", "!=", "<=", ">="};
    for (int32_t i = 0; i < 6; ++i)
        if (textEquals(text, kNames[i])) return i;
    return -1;
}

uint32_t premultipliedScriptColour(uint32_t colour) {
    return player::premultiplyWithAlpha(colour | 0xFF000000u, colour >> 24);
}

Atom vectorAtom(ScriptObject* vector) {
    return reinterpret_cast<Atom>(vector);
}

} // namespace

// ---- Generated pixels

void BitmapDataObject::noise(int32_t randomSeed, uint32_t low, uint32_t high, uint32_t channelOptions,
                             bool grayScale) {
    checkValid(true);
    low = std::min(low, 255u);
    high = std::max(low, std::min(high, 255u));
    const SRECT bounds{0, core_->width(), 0, core_->height()};
    core_->noise(bounds, randomSeed, low, high, channelOptions, grayScale);
    core_->markDirty(bounds, true);
}

void BitmapDataObject::perlinNoise(double baseX, double baseY, uint32_t numOctaves, int32_t randomSeed,
                                   bool stitch, bool fractalNoise, uint32_t channelOptions, bool grayScale,
                                   ScriptObject* offsets) {
    checkValid(true);
    const uint32_t n = std::min(numOctaves, 255u);
    std::vector<double> xs(n + 1, 0.0), ys(n + 1, 0.0);
    if (offsets) {
        const uint32_t count = std::min(offsets->getLength(), n);
        for (uint32_t i = 0; i < count; ++i) {
            const Atom element = offsets->getPropertyByIndex(i);
            if (atomKind(element) != kObjectType || atomIsNull(element)) continue;
            ScriptObject* point = QvmCore::atomToScriptObject(element);
            if (!isPlayerClassInstance(point, "vantel.geom:Point")) continue;
            xs[i] = effectPointField(point, "x");
            ys[i] = effectPointField(point, "y");
        }
    }
    const SRECT bounds{0, core_->width(), 0, core_->height()};
    if (core_->perlinNoise(bounds, baseX, baseY, int32_t(n), randomSeed, stitch, fractalNoise, channelOptions,
                           grayScale, xs.data(), ys.data()))
        core_->markDirty(bounds, true);
}

int32_t BitmapDataObject::pixelDissolve(BitmapDataObject* sourceBitmapData, RectangleObject* sourceRect,
                                        ScriptObject* destPoint, int32_t randomSeed, int32_t numPixels,
                                        uint32_t fillColor) {
    checkValid(true);
    player::checkNullArgumentForObject(this, sourceBitmapData, "sourceBitmapData");
    player::checkNullArgumentForObject(this, sourceRect, "sourceRect");
    player::checkNullArgumentForObject(this, destPoint, "destPoint");
    player::checkNonNegativeArgument(toplevel(), numPixels, "numPixels");
    sourceBitmapData->checkValid(true);
    player::CorePlayer* player = static_cast<player::PlayerQvmCore*>(ScriptObject::core())->player();
    if (player &&
        player::legacyOf(*player).rootContentVersion() >= player::contentversion::kPremultipliedScriptColours)
        fillColor = premultipliedScriptColour(fillColor);
    SRECT rect;
    sourceRect->toSRECT(rect);
    const SPOINT dest = effectPoint(destPoint);
    const uint32_t next =
        player::pixelDissolveSurface(sourceBitmapData->core()->surface(), rect, core_->surface(), dest,
                                     uint32_t(randomSeed), uint32_t(numPixels), fillColor);
    if (!rect.isEmpty()) core_->markDirty(effectDestinationRect(rect, dest), true);
    return int32_t(next);
}

// ---- Transforms by value

uint32_t BitmapDataObject::threshold(BitmapDataObject* sourceBitmapData, RectangleObject* sourceRect,
                                     ScriptObject* destPoint, String* operation, uint32_t thresholdValue,
                                     uint32_t color, uint32_t mask, bool copySource) {
    checkValid(true);
    player::checkNullArgumentForObject(this, sourceBitmapData, "sourceBitmapData");
    player::checkNullArgumentForObject(this, sourceRect, "sourceRect");
    player::checkNullArgumentForObject(this, destPoint, "destPoint");
    player::checkNullArgumentForObject(this, operation, "operationStr");
    sourceBitmapData->checkValid(true);
    const int32_t op = thresholdOperation(operation);
    if (op < 0)
        toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, kIncorrectTypeError,
                                      ScriptObject::core()->internStaticLatin1("0"),
                                      ScriptObject::core()->internStaticLatin1("Operation"));
    SRECT rect;
    sourceRect->toSRECT(rect);
    const SPOINT dest = effectPoint(destPoint);
    const uint32_t count =
        BitmapDataCore::threshold(*sourceBitmapData->core(), core_->surface(), rect, dest, thresholdValue,
                                  premultipliedScriptColour(color), mask, op, copySource);
    if (!rect.isEmpty()) core_->markDirty(effectDestinationRect(rect, dest), true);
    return count;
}

void BitmapDataObject::paletteMap(BitmapDataObject* sourceBitmapData, RectangleObject* sourceRect,
                                  ScriptObject* destPoint, ScriptObject* redArray, ScriptObject* greenArray,
                                  ScriptObject* blueArray, ScriptObject* alphaArray) {
    checkCopyArguments(sourceBitmapData, sourceRect, destPoint);
    const std::vector<uint32_t> red = paletteTable(redArray), green = paletteTable(greenArray),
                                blue = paletteTable(blueArray), alpha = paletteTable(alphaArray);
    auto table = [](const std::vector<uint32_t>& v) { return v.empty() ? nullptr : v.data(); };
    SRECT rect;
    sourceRect->toSRECT(rect);
    const SPOINT dest = effectPoint(destPoint);
    BitmapDataCore::paletteMap(*sourceBitmapData->core(), core_->surface(), rect, dest, table(red),
                               table(green), table(blue), table(alpha));
    if (!rect.isEmpty()) core_->markDirty(effectDestinationRect(rect, dest), true);
}

void BitmapDataObject::floodFill(int32_t x, int32_t y, uint32_t color) {
    checkValid(true);
    const bool transparent = core_->surface()->format() == 2;
    const uint32_t stored = transparent ? premultipliedScriptColour(color) : color;
    SRECT changed;
    changed.setEmpty();
    if (player::floodFillSurface(core_->surface(), SRECT{0, core_->width(), 0, core_->height()}, x, y, stored,
                                 changed) &&
        !changed.isEmpty())
        core_->markDirty(SRECT{changed.xmin, changed.xmax + 1, changed.ymin, changed.ymax + 1}, true);
}

// ---- Queries

ScriptObject* BitmapDataObject::getColorBoundsRect(uint32_t mask, uint32_t color, bool findColor) {
    checkValid(true);
    if (core_->surface()->format() == 2) color = premultipliedScriptColour(color);
    SRECT found;
    if (!core_->getColorBoundsRect(mask, color, findColor, found)) return nullptr;
    return player::newRectangle(toplevel(), found.xmin, found.ymin, found.xmax - found.xmin,
                                found.ymax - found.ymin);
}

Atom BitmapDataObject::compare(BitmapDataObject* otherBitmapData) {
    checkValid(true);
    player::checkNullArgumentForObject(this, otherBitmapData, "otherBitmapData");
    otherBitmapData->checkValid(true);
    QvmCore* c = ScriptObject::core();
    BitmapDataCore* other = otherBitmapData->core();
    if (other->width() != core_->width()) return c->intToAtom(-3);
    if (other->height() != core_->height()) return c->intToAtom(-4);
    BitmapDataCore* difference = core_->compare(*other);
    if (!difference) return c->intToAtom(0);
    BitmapDataObject* result = wrapCore(toplevel(), nullptr);
    result->attachCore(difference);
    return result->atom();
}

bool BitmapDataObject::hitTest(ScriptObject* firstPoint, uint32_t firstAlphaThreshold, Atom secondObject,
                               ScriptObject* secondBitmapDataPoint, uint32_t secondAlphaThreshold) {
    checkValid(true);
    player::checkNullArgumentForObject(this, firstPoint, "firstPoint");
    const SPOINT at = effectPoint(firstPoint);
    const uint32_t firstLimit = std::min(firstAlphaThreshold, 255u);
    ScriptObject* second = atomKind(secondObject) == kObjectType && !atomIsNull(secondObject)
                               ? QvmCore::atomToScriptObject(secondObject)
                               : nullptr;
    if (auto* rect = dynamic_cast<RectangleObject*>(second)) {
        SRECT r;
        rect->toSRECT(r);
        return core_->hitTestRect(firstLimit, at, r);
    }
    if (second && isPlayerClassInstance(second, "vantel.geom:Point")) {
        const SPOINT p = effectPoint(second);
        return core_->hitTestPoint(firstLimit, at, p);
    }
    BitmapDataCore* other = player::bitmapDataArgument(toplevel(), secondObject);
    if (other->sharedSource()) other->ensureOwnPixels();
    player::checkNullArgumentForObject(this, secondBitmapDataPoint, "secondBitmapDataPoint");
    const SPOINT otherAt = effectPoint(secondBitmapDataPoint);
    return core_->hitTestBitmap(firstLimit, at, *other, std::min(secondAlphaThreshold, 255u), otherAt);
}

Atom BitmapDataObject::histogram(RectangleObject* hRect) {
    checkValid(true);
    SRECT area{0, core_->width(), 0, core_->height()};
    if (hRect && !clippedRect(hRect, area)) area = SRECT{0, 0, 0, 0};
    Toplevel* t = toplevel();
    auto* numbers = static_cast<TypedVectorClass<DoubleVectorObject>*>(
        t->builtinClasses()->classAt(uint32_t(Toplevel::kClassVectorDouble)));
    auto* vectors = static_cast<VectorClass*>(t->builtinClasses()->classAt(uint32_t(Toplevel::kClassVector)));
    auto* out = static_cast<ObjectVectorObject*>(vectors->newVector(numbers, 4));
    std::vector<double> counts(4 * 256, 0.0);
    const bool transparent = core_->surface()->format() == 2;
    for (int32_t y = area.ymin; y < area.ymax; ++y) {
        const uint32_t* row = core_->topRow() + int64_t(y) * core_->rowStep();
        for (int32_t x = area.xmin; x < area.xmax; ++x) {
            uint32_t p = row[x];
            if (transparent) p = player::unpremultiplyPixel(p);
            counts[(p >> 16) & 0xFF] += 1;
            counts[256 + ((p >> 8) & 0xFF)] += 1;
            counts[512 + (p & 0xFF)] += 1;
            counts[768 + (p >> 24)] += 1;
        }
    }
    for (uint32_t channel = 0; channel < 4; ++channel) {
        DoubleVectorObject* v = numbers->newVector(256);
        for (uint32_t i = 0; i < 256; ++i) v->storeUnchecked(i, counts[channel * 256 + i]);
        out->setAt(channel, v->atom());
    }
    return vectorAtom(out);
}

} // namespace qvmplus
