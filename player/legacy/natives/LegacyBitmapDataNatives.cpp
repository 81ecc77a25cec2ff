// The legacy BitmapData class: each method checks and converts its
// arguments, turns rectangles, points, matrices, colour transforms, filters
// and channel tables into the renderer's values, runs the bitmap's own
// operation and marks what changed. Every method but the constructor and
// the library lookup answers -1 until it succeeds; none raises.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "player/display/DisplayList.h"
#include "player/display/FilterList.h"
#include "player/display/NodeDrawable.h"
#include "player/foundation/ContentVersions.h"
#include "player/geometry/ColorTransform.h"
#include "player/geometry/MATRIX.h"
#include "player/geometry/SPOINT.h"
#include "player/geometry/SRECT.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeSupport.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/legacy/natives/LegacyBitmapHost.h"
#include "player/legacy/natives/LegacyBitmapNatives.h"
#include "player/legacy/natives/LegacyGeometryValues.h"
#include "player/legacy/natives/LegacyNativeArgs.h"
#include "player/render/soft/RenderHost.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/bitmap/BitmapDraw.h"
#include "player/render/soft/bitmap/PixelCopy.h"
#include "player/render/soft/filters/BitmapFilterCore.h"
#include "player/render/soft/surface/BitmapSurface.h"
#include "player/security/SecurityContext.h"

namespace player {

namespace {

// The number of arguments below which a method does nothing: its first
// optional one, by method index (0 for none).
constexpr int32_t kRequiredArguments[25] = {
    2, // constructor
    2, 3, 2, 3, 4, 2, 5, 1, 5, 2, 3, 3, 2, 6, 2, 3, 4, 6, 1, 5, 0, 0, 2, 1,
};

constexpr int32_t kLibraryBitmap = 40;
constexpr int32_t kTransparentFormat = 2;

bool bitmapUsable(BitmapDataCore* bitmap) {
    if (bitmap->sharedSource()) return bitmap->sharedStore() != nullptr;
    const BitmapSurface* surface = bitmap->surface();
    return surface && surface->hasPixels() && bitmap->topRow();
}

bool hasOwnPixels(BitmapDataCore* bitmap) {
    const BitmapSurface* surface = bitmap->surface();
    return surface && surface->hasPixels() && bitmap->topRow() && !bitmap->sharedSource();
}

void releaseLegacyBitmap(ScriptObject*, uintptr_t data) {
    auto* bitmap = reinterpret_cast<BitmapDataCore*>(data);
    bitmap->setAccountingEnabled(false);
    bitmap->updateAccounting();
    bitmap->release(nullptr);
}

// The object holds the bitmap (its reference) from now on, its memory
// charged to the collector.
void attachLegacyBitmap(ScriptObject* object, BitmapDataCore* bitmap) {
    if (!object->hasSharedNativeBlock()) {
        NativeBlock* block = object->makePrivate();
        if (block->releaseRoutine && block->nativeData) block->releaseRoutine(object, block->nativeData);
        block->nativeData = 0;
    }
    object->setNativeData(reinterpret_cast<uintptr_t>(bitmap));
    object->setNativeFinalizer(releaseLegacyBitmap);
    object->setKind(kLegacyBitmapDataKind);
    bitmap->setAccountingEnabled(true);
    bitmap->updateAccounting();
}

// The colour a fill, flood fill or bounds search looks for on a surface of
// that format: premultiplied by its own alpha on a transparent one.
uint32_t transparentRuleColour(uint32_t colour, int32_t format) {
    return format == kTransparentFormat ? premultiplyWithAlpha(colour | 0xFF000000u, colour >> 24) : colour;
}

// The destination rectangle of a copy: the point and the source
// rectangle's size, its edges in order.
SRECT copyArea(const SRECT& source, SPOINT at) {
    const int64_t w = int64_t(source.xmax) - source.xmin, h = int64_t(source.ymax) - source.ymin;
    auto clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN + 1, INT32_MAX - 1)); };
    int32_t l = at.x, r = clamp(at.x + w), t = at.y, b = clamp(at.y + h);
    if (r < l) std::swap(l, r);
    if (b < t) std::swap(t, b);
    return SRECT{l, r, t, b};
}

void markArea(BitmapDataCore* bitmap, const SRECT& area) {
    if (!area.isEmpty() && area.xmax > area.xmin && area.ymax > area.ymin) bitmap->markDirty(area, true);
}

SRECT boundsOf(const BitmapDataCore* bitmap) {
    return SRECT{0, bitmap->width(), 0, bitmap->height()};
}

void intResult(LegacyNativeCall& call, LegacyPlayer& player, int32_t value) {
    makeIntAtom(&call.result, value, &player);
}

void numberResult(LegacyNativeCall& call, LegacyPlayer& player, double value) {
    makeNumberAtom(&call.result, value, &player);
}

ScriptAtom argument(const LegacyNativeCall& call, int32_t i) {
    return call.argument(i);
}

int32_t intArg(LegacyPlayer& player, const LegacyNativeCall& call, int32_t i, int32_t absent) {
    return i < call.argumentCount ? player.atomToInt32(call.argument(i)) : absent;
}

bool boolArg(LegacyPlayer& player, const LegacyNativeCall& call, int32_t i, bool absent) {
    return i < call.argumentCount ? player.atomToBoolean(call.argument(i)) : absent;
}

double numberArg(LegacyPlayer& player, const LegacyNativeCall& call, int32_t i) {
    return player.atomToNumber(call.argument(i), false);
}

// A variable of an object, undefined when it has none.
bool variableOf(LegacyPlayer& player, ScriptObject* object, const char* name, ScriptAtom* out) {
    ScriptVariable* slot = object->findVariable(player.nameToAtom(name));
    if (!slot) return false;
    *out = slot->value.unboxed();
    return true;
}

// ---- Construction

void constructBitmap(LegacyPlayer& player, LegacyNativeCall& call) {
    if (!call.construct) return;
    ScriptObject* self = call.thisAtom.unboxed().asObject();
    LegacyBitmapHost* host = legacyBitmapHostOf(player);
    if (!self || call.argumentCount < 2 || !host) {
        call.thisAtom = ScriptAtom::undefined();
        return;
    }
    const int32_t width = intArg(player, call, 0, 0), height = intArg(player, call, 1, 0);
    const bool transparent = boolArg(player, call, 2, true);
    const uint32_t fill = uint32_t(intArg(player, call, 3, -1));
    auto* bitmap =
        new BitmapDataCore(host->legacyBitmapRenderHost(), width, height, transparent, fill, false);
    if (!bitmap->hasPixels()) {
        bitmap->release(nullptr);
        call.thisAtom = ScriptAtom::undefined();
        return;
    }
    attachLegacyBitmap(self, bitmap);
    player.debuggerObjectCreated(self);
}

// A new object of this's prototype holding the bitmap, or nothing when the
// bitmap has no pixels (it is released).
void newBitmapObject(LegacyPlayer& player, LegacyNativeCall& call, ScriptObject* protoSource,
                     ScriptAtom protoName, BitmapDataCore* bitmap) {
    RCScriptAtom made(ScriptAtom::newObject(&player));
    ScriptObject* object = made.get().asObject();
    if (!object) {
        if (bitmap) bitmap->release(nullptr);
        return;
    }
    if (protoSource)
        if (ScriptVariable* proto = protoSource->findVariable(protoName))
            object->setProtoVariable(proto->value.unboxed());
    if (bitmap && bitmap->hasPixels())
        attachLegacyBitmap(object, bitmap);
    else if (bitmap)
        bitmap->release(nullptr);
    ScriptAtom::assignCounted(&call.result, made.get());
}

void cloneBitmap(LegacyPlayer& player, LegacyNativeCall& call, BitmapDataCore* b) {
    ScriptObject* self = player.atomToObject(call.thisAtom);
    newBitmapObject(player, call, self, player.protoAtom(), BitmapDataCore::clone(b->player(), *b, false));
}

void libraryBitmap(LegacyPlayer& player, LegacyNativeCall& call) {
    LegacyBitmapHost* host = legacyBitmapHostOf(player);
    if (!host || call.argumentCount < 1 || !call.caller) return;
    const std::string name = player.atomToText(call.argument(0));
    BitmapDataCore* bitmap = host->exportedBitmap(call.caller, name.c_str());
    if (!bitmap) return;
    if (!bitmap->hasPixels() && !bitmap->sharedSource()) {
        bitmap->release(nullptr);
        return;
    }
    RCScriptAtom made(ScriptAtom::newObject(&player));
    ScriptObject* object = made.get().asObject();
    if (!object) {
        bitmap->release(nullptr);
        return;
    }
    if (ScriptObject* klass = player.atomToObject(call.thisAtom))
        if (ScriptVariable* prototype = klass->findVariable(player.prototypeAtom()))
            object->setProtoVariable(prototype->value.unboxed());
    attachLegacyBitmap(object, bitmap);
    ScriptAtom::assignCounted(&call.result, made.get());
}

// ---- Copies

int32_t copyPixels(LegacyPlayer& player, LegacyNativeCall& call, BitmapDataCore* b) {
    BitmapDataCore* source = nullptr;
    SRECT rect;
    SPOINT at;
    if (const int32_t code = bitmapRectPointArgs(player, call, &source, &rect, &at)) return code;
    BitmapSurface* alpha = nullptr;
    SPOINT alphaAt{0, 0};
    if (call.argumentCount >= 5) {
        BitmapDataCore* a = legacyBitmapArg(player, call, argument(call, 3), true);
        if (a && a->width() >= 1 && a->height() >= 1 && a->surface() &&
            a->surface()->format() == kTransparentFormat)
            alpha = a->surface();
        if (!objectToPoint(player, argument(call, 4), &alphaAt)) alphaAt = SPOINT{0, 0};
    }
    const bool ignoreAlpha = call.argumentCount >= 6 ? !player.atomToBoolean(argument(call, 5)) : true;

    // A copy within one bitmap to a point inside the rectangle, past its
    // corner, would read pixels it has already written: it reads from a
    // copy of the rectangle instead.
    std::unique_ptr<BitmapSurface> temporary;
    if (source == b && rect.xmin <= at.x && at.x <= rect.xmax && rect.ymin <= at.y && at.y <= rect.ymax &&
        (at.y > rect.ymin || (at.y == rect.ymin && at.x > rect.xmin))) {
        LegacyBitmapHost* host = legacyBitmapHostOf(player);
        const int32_t w = rect.xmax - rect.xmin, h = rect.ymax - rect.ymin;
        if (host)
            temporary.reset(
                host->createViewSurface(w, h, source->surface()->format(), RenderHost::kCreateCpuPixels));
        if (!temporary) return 0;
        const CopySource whole(source->surface());
        copyPixelsCore(whole, *temporary, rect, SPOINT{0, 0}, nullptr, nullptr, true, nullptr);
        rect = SRECT{0, w, 0, h};
    }
    const CopySource from(temporary ? temporary.get() : source->surface());
    SRECT changed;
    changed.setEmpty();
    copyPixelsCore(from, *b->surface(), rect, at, alpha, alpha ? &alphaAt : nullptr, ignoreAlpha, &changed,
                   BandRequest{b->player(), 0});
    markArea(b, changed);
    return 0;
}

int32_t applyFilter(LegacyPlayer& player, LegacyNativeCall& call, BitmapDataCore* b) {
    BitmapDataCore* source = nullptr;
    SRECT rect;
    SPOINT at;
    if (const int32_t code = bitmapRectPointArgs(player, call, &source, &rect, &at)) return code;
    BitmapFilterCore* filter = legacyFilterRecord(argument(call, 3));
    if (!filter) return -5;
    const SRECT bounds = boundsOf(source);
    SRECT out;
    filter->generateRect(bounds, rect, out, 1, FilterScale{});
    const int32_t dx = out.xmin - rect.xmin, dy = out.ymin - rect.ymin;
    const int64_t width = int64_t(out.xmax) - out.xmin, height = int64_t(out.ymax) - out.ymin;
    SRECT area = copyArea(SRECT{0, int32_t(std::clamp<int64_t>(width, INT32_MIN + 1, INT32_MAX - 1)), 0,
                                int32_t(std::clamp<int64_t>(height, INT32_MIN + 1, INT32_MAX - 1))},
                          SPOINT{at.x + dx, at.y + dy});
    LegacyBitmapHost* host = legacyBitmapHostOf(player);
    if (!host || width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX ||
        !host->canAllocateBitmap(int32_t(width), int32_t(height)))
        return -6;
    // The filters place their output where the destination rectangle lies
    // moved by their growth, so they are handed it moved back.
    const SRECT handed{area.xmin + dx, area.xmax + dx, area.ymin + dy, area.ymax + dy};
    if (!filter->apply(source->surface(), rect, b->surface(), handed, bounds, FilterScale{})) return -6;
    markArea(b, area);
    return 0;
}

// ---- Drawing

int32_t draw(LegacyPlayer& player, LegacyNativeCall& call, BitmapDataCore* b) {
    const bool floatMatrices = player.usesFloatMatrices();
    DrawRecord record;
    record.matrix = MATRIX::identity(floatMatrices);
    SRECT clip = boundsOf(b);
    bool smoothing = false;
    if (call.argumentCount >= 2 && !atomToMatrix(player, argument(call, 1), &record.matrix, floatMatrices))
        return -4;
    if (call.argumentCount >= 3) {
        double values[8] = {1, 0, 1, 0, 1, 0, 1, 0};
        objectToColorTransformValues(player, argument(call, 2), values);
        colorTransformFromDoubles(record.colorTransform, values);
    }
    if (call.argumentCount >= 4) {
        uint8_t mode = 1;
        if (parseBlendModeArg(player, argument(call, 3), &mode) && mode != 1) record.blend = mode;
    }
    if (call.argumentCount >= 5) {
        SRECT given;
        if (objectToRect(player, argument(call, 4), &given)) clip = given;
    }
    if (call.argumentCount >= 6) smoothing = player.atomToBoolean(argument(call, 5));
    LegacyBitmapHost* host = legacyBitmapHostOf(player);
    const int32_t factor = host ? host->drawSampleFactor(call.caller) : 1;

    if (BitmapDataCore* source = legacyBitmapArg(player, call, argument(call, 0), false)) {
        if (!bitmapUsable(source)) return -3;
        b->drawBitmap(*source, record, clip, smoothing, factor);
        return 0;
    }
    SObject* node = legacyDisplayNodeArg(player, call, argument(call, 0));
    if (!node) return -2;
    auto* caller = const_cast<SecurityContext*>(player.currentSecurityContext());
    NodeDrawable drawable(node);
    DrawAccessError error;
    const int32_t result =
        b->drawDisplayObject(caller, drawable, record.matrix, clip, error, -1, false, false);
    if (result == -5 && host)
        host->reportRefusedDraw(error.kind, error.url, caller ? caller->urlText() : std::string());
    return result;
}

// ---- Generated pixels and transforms by value

uint32_t threshold(LegacyPlayer& player, LegacyNativeCall& call, BitmapDataCore* source, BitmapDataCore* b,
                   const SRECT& rect, SPOINT at) {
    static const char* const kOperations[] = {"<", ">", "==", "!=", "<=", ">="};
    const std::string name = player.atomToText(argument(call, 3));
    int32_t operation = 0;
    for (int32_t i = 0; i < 6; ++i)
        if (name == kOperations[i]) {
            operation = i;
            break;
        }
    const uint32_t level = uint32_t(intArg(player, call, 4, 0));
    uint32_t colour = uint32_t(intArg(player, call, 5, 0));
    if (player.rootContentVersion() >= contentversion::kPremultipliedLegacyColours)
        colour = premultiplyWithAlpha(colour | 0xFF000000u, colour >> 24);
    const uint32_t mask = uint32_t(intArg(player, call, 6, -1));
    const bool copySource = boolArg(player, call, 7, false);
    const uint32_t count = BitmapDataCore::threshold(*source, b->surface(), rect, at, level, colour, mask,
                                                     operation, copySource);
    markArea(b, copyArea(rect, at));
    return count;
}

void perlinNoise(LegacyPlayer& player, LegacyNativeCall& call, BitmapDataCore* b) {
    constexpr int32_t kMaxOctaves = 30;
    const double baseX = numberArg(player, call, 0), baseY = numberArg(player, call, 1);
    const int32_t octaves = std::clamp(intArg(player, call, 2, 0), 0, kMaxOctaves);
    const int32_t seed = intArg(player, call, 3, 0);
    const bool stitch = boolArg(player, call, 4, false), fractal = boolArg(player, call, 5, false);
    const uint32_t channels = uint32_t(intArg(player, call, 6, 7));
    const bool gray = boolArg(player, call, 7, false);
    std::vector<double> xs(size_t(octaves) + 1, 0.0), ys(size_t(octaves) + 1, 0.0);
    ScriptObject* offsets = call.argumentCount >= 9 ? argument(call, 8).unboxed().asObject() : nullptr;
    if (offsets) {
        ScriptAtom x, y;
        if (variableOf(player, offsets, "x", &x) && variableOf(player, offsets, "y", &y)) {
            // One point: every octave's offset.
            std::fill(xs.begin(), xs.end(), player.atomToNumber(x, false));
            std::fill(ys.begin(), ys.end(), player.atomToNumber(y, false));
        } else if (ScriptAtom length; variableOf(player, offsets, "length", &length)) {
            const int32_t n = std::min(offsets->arrayLength(), octaves);
            for (int32_t i = 0; i < n; ++i) {
                ScriptAtom element = ScriptAtom::undefined();
                offsets->getElement(i, &element);
                ScriptObject* point = element.unboxed().asObject();
                if (!point) continue;
                if (variableOf(player, point, "x", &x)) xs[size_t(i)] = player.atomToNumber(x, false);
                if (variableOf(player, point, "y", &y)) ys[size_t(i)] = player.atomToNumber(y, false);
            }
        }
    }
    const SRECT bounds = boundsOf(b);
    if (b->perlinNoise(bounds, baseX, baseY, octaves, seed, stitch, fractal, channels, gray, xs.data(),
                       ys.data()))
        b->markDirty(bounds, true);
}

int32_t hitTest(LegacyPlayer& player, LegacyNativeCall& call, BitmapDataCore* b, bool* hit) {
    SPOINT first;
    if (!objectToPoint(player, argument(call, 0), &first)) return -2;
    const uint32_t alpha = uint32_t(std::clamp(intArg(player, call, 1, 0), 0, 255));
    SRECT rect;
    SPOINT point;
    if (objectToRect(player, argument(call, 2), &rect)) {
        *hit = b->hitTestRect(alpha, first, rect);
        return 0;
    }
    if (objectToPoint(player, argument(call, 2), &point)) {
        *hit = b->hitTestPoint(alpha, first, point);
        return 0;
    }
    BitmapDataCore* other = legacyBitmapArg(player, call, argument(call, 2), true);
    if (!other || !bitmapUsable(other)) return -3;
    SPOINT otherAt{0, 0};
    if (call.argumentCount >= 4 && !objectToPoint(player, argument(call, 3), &otherAt)) return -4;
    const uint32_t otherAlpha = uint32_t(std::clamp(intArg(player, call, 4, 1), 0, 255));
    *hit = b->hitTestBitmap(alpha, first, *other, otherAlpha, otherAt);
    return 0;
}

void paletteMap(LegacyPlayer& player, LegacyNativeCall& call, BitmapDataCore* source, BitmapDataCore* b,
                const SRECT& rect, SPOINT at) {
    uint32_t tables[4][256] = {};
    const uint32_t* given[4] = {};
    for (int32_t channel = 0; channel < 4; ++channel) {
        ScriptObject* array =
            3 + channel < call.argumentCount ? argument(call, 3 + channel).unboxed().asObject() : nullptr;
        ScriptAtom length;
        if (!array || !variableOf(player, array, "length", &length)) continue;
        const int32_t n = std::min(array->arrayLength(), 256);
        for (int32_t i = 0; i < n; ++i) {
            ScriptAtom element = ScriptAtom::undefined();
            array->getElement(i, &element);
            tables[channel][i] = uint32_t(player.atomToInt32(element));
        }
        given[channel] = tables[channel];
    }
    BitmapDataCore::paletteMap(*source, b->surface(), rect, at, given[0], given[1], given[2], given[3]);
    markArea(b, copyArea(rect, at));
}

// ---- Queries

void compare(LegacyPlayer& player, LegacyNativeCall& call, BitmapDataCore* b) {
    BitmapDataCore* other = legacyBitmapArg(player, call, argument(call, 0), true);
    if (!other || !hasOwnPixels(other)) return intResult(call, player, -2);
    if (other->width() != b->width()) return intResult(call, player, -3);
    if (other->height() != b->height()) return intResult(call, player, -4);
    BitmapDataCore* difference = b->compare(*other);
    if (!difference) return intResult(call, player, 0);
    newLegacyBitmapData(&call.result, call, player, difference);
    if (legacyBitmapDataOf(player, call.result) != difference) {
        difference->release(nullptr);
        return;
    }
    difference->setAccountingEnabled(true);
    difference->updateAccounting();
}

void generateFilterRect(LegacyPlayer& player, LegacyNativeCall& call, BitmapDataCore* b) {
    SRECT in;
    if (!objectToRect(player, argument(call, 0), &in)) return;
    BitmapFilterCore* filter = legacyFilterRecord(argument(call, 1));
    if (!filter) return intResult(call, player, -2);
    const SRECT bounds = boundsOf(b);
    in.xmin = std::max(in.xmin, 0);
    in.ymin = std::max(in.ymin, 0);
    in.xmax = std::min(in.xmax, bounds.xmax);
    in.ymax = std::min(in.ymax, bounds.ymax);
    SRECT out;
    filter->generateRect(bounds, in, out, 1, FilterScale{});
    newLegacyRectangle(call, player, out.xmin, out.ymin, double(out.xmax) - out.xmin,
                       double(out.ymax) - out.ymin);
}

bool isTransparent(BitmapDataCore* b) {
    if (b->sharedSource()) {
        SBitmapCore* store = b->sharedStore();
        return store && store->hasAlpha();
    }
    return b->surface() && b->surface()->format() == kTransparentFormat;
}

// The methods that take (source, rectangle, point) first.
void sourceMethod(LegacyPlayer& player, LegacyNativeCall& call, BitmapDataCore* b, int32_t index) {
    BitmapDataCore* source = nullptr;
    SRECT rect;
    SPOINT at;
    if (const int32_t code = bitmapRectPointArgs(player, call, &source, &rect, &at))
        return intResult(call, player, code);
    switch (index) {
    case 7:
        return numberResult(call, player, threshold(player, call, source, b, rect, at));
    case 9: {
        const int32_t seed = intArg(player, call, 3, 0);
        const int32_t count = std::max(intArg(player, call, 4, 0), 0);
        const uint32_t fill = uint32_t(intArg(player, call, 5, 0));
        const uint32_t next = pixelDissolveSurface(source->surface(), rect, b->surface(), at, uint32_t(seed),
                                                   uint32_t(count), fill);
        markArea(b, copyArea(rect, at));
        return numberResult(call, player, int32_t(next));
    }
    case 17:
        return paletteMap(player, call, source, b, rect, at);
    case 18: {
        uint32_t m[4];
        for (int32_t i = 0; i < 4; ++i) m[i] = uint32_t(std::clamp(intArg(player, call, 3 + i, 256), 0, 256));
        BitmapDataCore::merge(*b, source->surface(), rect, at, m[0], m[1], m[2], m[3]);
        return markArea(b, copyArea(rect, at));
    }
    case 20:
        BitmapDataCore::copyChannel(*b, source->surface(), rect, at, intArg(player, call, 3, 0),
                                    intArg(player, call, 4, 0));
        return markArea(b, copyArea(rect, at));
    default:
        return;
    }
}

} // namespace

void legacyBitmapDataNatives(LegacyPlayer& player, LegacyNativeCall& call) {
    const uintptr_t index = call.nativeData;
    if (index == 0) return constructBitmap(player, call);
    if (index == kLibraryBitmap) return libraryBitmap(player, call);
    if (!call.thisAtom.unboxed().isObject()) return;
    intResult(call, player, -1);
    const bool materialise = index != 22 && index != 23 && index != 100 && index != 102 && index != 104;
    BitmapDataCore* b = legacyBitmapArg(player, call, call.thisAtom, materialise);
    if (!b || !bitmapUsable(b)) return;
    if (index < 25 && call.argumentCount < kRequiredArguments[index]) return;
    // Every pixel operation works on the bitmap's own surface.
    if (index <= 24 && index != 21 && index != 22 && index != 23 && index != 24 && !hasOwnPixels(b)) return;
    BitmapSurface* surface = b->surface();
    switch (index) {
    case 1:
    case 10: {
        const uint32_t pixel = b->getPixel32(intArg(player, call, 0, 0), intArg(player, call, 1, 0));
        return numberResult(call, player, index == 1 ? pixel & 0xFFFFFFu : pixel);
    }
    case 2:
    case 11: {
        const int32_t x = intArg(player, call, 0, 0), y = intArg(player, call, 1, 0);
        const uint32_t colour = uint32_t(intArg(player, call, 2, 0));
        if (index == 2)
            b->setPixel(x, y, colour);
        else
            b->setPixel32(x, y, colour);
        return intResult(call, player, 0);
    }
    case 3: {
        SRECT rect;
        if (!objectToRect(player, argument(call, 0), &rect)) return;
        const int32_t format = surface->format();
        const uint32_t colour = uint32_t(intArg(player, call, 1, 0));
        SRECT area{std::max(rect.xmin, 0), std::min(rect.xmax, b->width()), std::max(rect.ymin, 0),
                   std::min(rect.ymax, b->height())};
        if (area.xmax > area.xmin && area.ymax > area.ymin)
            surface->fillRect(&area, format == kTransparentFormat ? transparentRuleColour(colour, format)
                                                                  : colour | 0xFF000000u);
        markArea(b, rect);
        return intResult(call, player, 0);
    }
    case 4:
        return intResult(call, player, copyPixels(player, call, b));
    case 5:
        return intResult(call, player, applyFilter(player, call, b));
    case 6:
        b->scroll(intArg(player, call, 0, 0), intArg(player, call, 1, 0));
        b->markDirty(boundsOf(b), true);
        return intResult(call, player, 0);
    case 7:
    case 9:
    case 17:
    case 18:
    case 20:
        return sourceMethod(player, call, b, int32_t(index));
    case 8:
        intResult(call, player, 0);
        return intResult(call, player, draw(player, call, b));
    case 12: {
        intResult(call, player, 0);
        const uint32_t colour =
            transparentRuleColour(uint32_t(intArg(player, call, 2, 0)), surface->format());
        SRECT changed;
        changed.setEmpty();
        if (floodFillSurface(surface, boundsOf(b), intArg(player, call, 0, 0), intArg(player, call, 1, 0),
                             colour, changed) &&
            !changed.isEmpty()) {
            b->markDirty(SRECT{changed.xmin, changed.xmax + 1, changed.ymin, changed.ymax + 1}, true);
            intResult(call, player, 1);
        }
        return;
    }
    case 13: {
        const uint32_t mask = uint32_t(intArg(player, call, 0, 0));
        const uint32_t colour =
            transparentRuleColour(uint32_t(intArg(player, call, 1, 0)), surface->format());
        SRECT found;
        if (b->getColorBoundsRect(mask, colour, boolArg(player, call, 2, true), found))
            newLegacyRectangle(call, player, found.xmin, found.ymin, double(found.xmax) - found.xmin,
                               double(found.ymax) - found.ymin);
        return;
    }
    case 14:
        perlinNoise(player, call, b);
        return intResult(call, player, 0);
    case 15: {
        SRECT rect;
        if (!objectToRect(player, argument(call, 0), &rect)) return intResult(call, player, -2);
        double values[8];
        if (!objectToColorTransformValues(player, argument(call, 1), values))
            return intResult(call, player, -3);
        ColorTransform transform;
        colorTransformFromDoubles(transform, values);
        if (!rect.isEmpty()) colorTransformRect(*surface, rect, transform, BandRequest{b->player(), 0});
        return markArea(b, rect);
    }
    case 16: {
        bool hit = false;
        const int32_t code = hitTest(player, call, b, &hit);
        if (code) return intResult(call, player, code);
        call.result = ScriptAtom::fromBool(hit);
        return;
    }
    case 19: {
        const int32_t low = std::clamp(intArg(player, call, 1, 0), 0, 255);
        const int32_t high = std::clamp(intArg(player, call, 2, 255), low, 255);
        const SRECT bounds = boundsOf(b);
        b->noise(bounds, intArg(player, call, 0, 0), uint32_t(low), uint32_t(high),
                 uint32_t(intArg(player, call, 3, 7)), boolArg(player, call, 4, false));
        b->markDirty(bounds, true);
        return intResult(call, player, 0);
    }
    case 21:
        return cloneBitmap(player, call, b);
    case 22:
        b->markDirty(boundsOf(b), true);
        b->dispose();
        return;
    case 23:
        return generateFilterRect(player, call, b);
    case 24:
        return compare(player, call, b);
    case 100:
        return intResult(call, player, b->width());
    case 102:
        return intResult(call, player, b->height());
    case 104:
        return newLegacyRectangle(call, player, 0, 0, b->width(), b->height());
    case 106:
        call.result = ScriptAtom::fromBool(isTransparent(b));
        return;
    default:
        return;
    }
}

} // namespace player
