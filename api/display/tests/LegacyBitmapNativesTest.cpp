// The legacy BitmapData and filter classes driven from C++ through the
// player's legacy globals: their results and refusals, their value rules,
// every pixel operation against the same operation of the current
// BitmapData natives on the same pixels, and filter arrays both ways.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "api/display/BitmapDataObject.h"
#include "api/display/BitmapFilterObject.h"
#include "api/geom/RectangleClass.h"
#include "api/system/shared/ApiRoutines.h"
#include "api/system/tests/SystemTestSupport.h"
#include "gc/GCRoot.h"
#include "player/display/FilterList.h"
#include "player/legacy/LegacyGlobalClasses.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeSupport.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/legacy/natives/LegacyNativeArgs.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/filters/ConvolutionFilterCore.h"
#include "player/render/soft/filters/DisplacementMapFilterCore.h"
#include "player/render/soft/filters/ShadowFilterCore.h"
#include "player/render/soft/surface/BitmapSurface.h"
#include "player/security/SecurityContextScope.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/UrlResolution.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"

namespace player::testing {
namespace {

using A = ScriptAtom;
using qvmplus::Atom;
using qvmplus::BitmapDataObject;

// The geometry classes the legacy class library would give: a constructor
// that keeps its arguments as x, y, width and height (or x and y).
void geometryConstructor(LegacyPlayer& player, LegacyNativeCall& call) {
    ScriptObject* self = call.thisAtom.unboxed().asObject();
    if (!self || !call.construct) return;
    static const char* const kNames[] = {"x", "y", "width", "height"};
    const int32_t n = call.nativeData == 1 ? 2 : 4;
    for (int32_t i = 0; i < n && i < call.argumentCount; ++i)
        self->setNumberVariable(kNames[i], player.atomToNumber(call.argument(i), false));
}

class LegacyBitmapNativesTest : public SystemApiTest {
protected:
    void SetUp() override {
        SystemApiTest::SetUp();
        makeCore();
    }

    // Runs work in the player with a content's toplevel and legacy global
    // current; the objects the test keeps go when it ends.
    template <class Work>
    void inLegacy(Work&& work) {
        inContent("http://one.example/movie.qvf", [&] {
            SecurityContext* context = player()->settings().securityContexts()->contextForUrl(
                UrlResolution("http://one.example/movie.qvf"), 10, false, 1, nullptr, 0, nullptr, true);
            SecurityContextScope scope(&player()->security(), context);
            global = player()->legacy().globalObject(true);
            ASSERT_NE(global, nullptr);
            HXgc::GCRoot root(gc, kept, sizeof kept);
            ScriptObject* vantel = global->findVariableNamed("vantel")->value.asObject();
            ScriptObject* geom = keep(player()->legacy().createScriptObject(4));
            vantel->setVariableByName("geom", A::fromObjectPointer(geom));
            makeNativeClass(player()->legacy(), geom, "Rectangle", geometryConstructor, 0);
            makeNativeClass(player()->legacy(), geom, "Point", geometryConstructor, 1);
            work();
            natives.clear();
            for (ScriptObject*& object : kept)
                if (object) ScriptAtom::release(A::fromObjectPointer(object)), object = nullptr;
        });
    }
    ScriptObject* keep(ScriptObject* object) {
        for (ScriptObject*& slot : kept)
            if (!slot) {
                slot = object;
                if (object) ScriptAtom::retain(A::fromObjectPointer(object));
                return object;
            }
        ADD_FAILURE() << "too many kept objects";
        return object;
    }
    A num(double d) { return A::fromNumber(d, gc); }
    A str(const char* text) {
        return A::fromCString(text, &player()->legacy(), player()->rootContentVersion());
    }
    A obj(ScriptObject* o) { return A::fromObjectPointer(o); }

    ScriptObject* classAt(const char* package, const char* name) {
        ScriptObject* vantel = global->findVariableNamed("vantel")->value.asObject();
        ScriptObject* p = vantel->findVariableNamed(package)->value.asObject();
        ScriptVariable* slot = p->findVariableNamed(name);
        return slot ? slot->value.asObject() : nullptr;
    }
    // new vantel.<package>.<name>(args...): the object, or null when the
    // constructor gave undefined.
    ScriptObject* construct(const char* package, const char* name, const std::vector<A>& args) {
        ScriptObject* klass = classAt(package, name);
        if (!klass) return nullptr;
        QuillonStack& stack = player()->legacy().operandStack();
        for (size_t i = args.size(); i > 0; --i) stack.push(args[i - 1]);
        player()->legacy().callLegacyFunction(klass, nullptr, A::undefined(), int32_t(args.size()), true,
                                              nullptr, 0, 0);
        RCScriptAtom made(stack.pop());
        return keep(made.get().asObject());
    }
    ScriptObject* bitmap(int32_t w, int32_t h, bool transparent = true, uint32_t fill = 0xFFFFFFFF) {
        return construct(
            "display", "BitmapData",
            {A::fromInt(w, gc), A::fromInt(h, gc), A::fromBool(transparent), num(double(int32_t(fill)))});
    }
    ScriptObject* filter(const char* name, const std::vector<A>& args = {}) {
        return construct("filters", name, args);
    }
    ScriptObject* native(uint32_t classId, uint32_t method) {
        ScriptObject*& function = natives[(uint64_t(classId) << 32) | method];
        if (!function) {
            A made = A::undefined();
            makeLegacyNative(player()->legacy(), classId, method, false, &made);
            function = keep(made.asObject());
            ScriptAtom::release(&made);
        }
        return function;
    }
    A call(uint32_t classId, uint32_t method, ScriptObject* self, const std::vector<A>& args = {}) {
        QuillonStack& stack = player()->legacy().operandStack();
        for (size_t i = args.size(); i > 0; --i) stack.push(args[i - 1]);
        player()->legacy().callLegacyFunction(self, nullptr, A::undefined(), int32_t(args.size()), false,
                                              native(classId, method), 0, 0);
        const A result = stack.pop();
        if (ScriptObject* object = result.asObject()) keep(object), ScriptAtom::release(result);
        return result;
    }
    A bd(ScriptObject* self, uint32_t method, const std::vector<A>& args = {}) {
        return call(1100, method, self, args);
    }
    ScriptObject* rect(double x, double y, double w, double h) {
        ScriptObject* r = keep(player()->legacy().createScriptObject(4));
        r->setNumberVariable("x", x);
        r->setNumberVariable("y", y);
        r->setNumberVariable("width", w);
        r->setNumberVariable("height", h);
        return r;
    }
    ScriptObject* point(double x, double y) {
        ScriptObject* p = keep(player()->legacy().createScriptObject(4));
        p->setNumberVariable("x", x);
        p->setNumberVariable("y", y);
        return p;
    }
    ScriptObject* array(const std::vector<A>& values) {
        ScriptObject* a = keep(player()->legacy().createArray(8));
        for (A v : values) a->appendElement(v);
        return a;
    }
    // A legacy ColorTransform: its eight values as native data of kind 37.
    ScriptObject* colorTransform(const double (&values)[8]) {
        ScriptObject* o = keep(player()->legacy().createScriptObject(4));
        auto* block = new uint8_t[8 * sizeof(double)];
        std::memcpy(block, values, sizeof values);
        o->setNativeData(reinterpret_cast<uintptr_t>(block));
        o->setNativeFinalizer(freeNativeData);
        o->setKind(kColorTransformKind);
        return o;
    }
    BitmapDataCore* coreOf(ScriptObject* bitmapObject) {
        return legacyBitmapDataOf(player()->legacy(), obj(bitmapObject));
    }
    static std::vector<uint32_t> pixels(BitmapDataCore* b) {
        std::vector<uint32_t> out;
        if (!b || !b->topRow()) {
            ADD_FAILURE() << "no pixels";
            return out;
        }
        for (int32_t y = 0; y < b->height(); ++y)
            for (int32_t x = 0; x < b->width(); ++x)
                out.push_back(b->topRow()[int64_t(y) * b->rowStep() + x]);
        return out;
    }
    static void setPixels(BitmapDataCore* b, const std::vector<uint32_t>& words) {
        size_t i = 0;
        for (int32_t y = 0; y < b->height(); ++y)
            for (int32_t x = 0; x < b->width(); ++x) b->topRow()[int64_t(y) * b->rowStep() + x] = words[i++];
    }
    double number(A value) { return player()->legacy().atomToNumber(value, false); }
    std::string text(A value) { return player()->legacy().atomToText(value); }
    double field(A value, const char* name) {
        ScriptObject* o = value.unboxed().asObject();
        ScriptVariable* slot = o ? o->findVariableNamed(name) : nullptr;
        return slot ? number(slot->value) : NAN;
    }

    std::map<uint64_t, ScriptObject*> natives;
    ScriptObject* global = nullptr;
    ScriptObject* kept[512] = {};
};

TEST_F(LegacyBitmapNativesTest, ConstructionAndTheResultsOfItsMethods) {
    inLegacy([&] {
        // One argument, or a size the player refuses: undefined from new.
        EXPECT_EQ(construct("display", "BitmapData", {A::fromInt(4, gc)}), nullptr);
        EXPECT_EQ(bitmap(100000, 100000), nullptr);
        EXPECT_EQ(bitmap(-1, 4), nullptr);
        ScriptObject* b = bitmap(4, 3, true, 0x00000000);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->kind(), kLegacyBitmapDataKind);
        EXPECT_GT(coreOf(b)->accountedBytes(), 0u); // charged to the collector while the object holds it
        EXPECT_EQ(number(bd(b, 100)), 4);
        EXPECT_EQ(number(bd(b, 102)), 3);
        EXPECT_TRUE(bd(b, 106).booleanValue());
        A r = bd(b, 104);
        EXPECT_EQ(field(r, "width"), 4);
        EXPECT_EQ(field(r, "height"), 3);

        // getPixel is the low 24 bits of getPixel32.
        EXPECT_EQ(
            number(bd(b, 11, {A::fromInt(1, gc), A::fromInt(1, gc), num(double(int32_t(0xFF123456u)))})), 0);
        EXPECT_EQ(uint32_t(number(bd(b, 10, {A::fromInt(1, gc), A::fromInt(1, gc)}))), 0xFF123456u);
        EXPECT_EQ(uint32_t(number(bd(b, 1, {A::fromInt(1, gc), A::fromInt(1, gc)}))), 0x123456u);

        // fillRect on a transparent bitmap premultiplies its colour.
        EXPECT_EQ(number(bd(b, 3, {obj(rect(0, 0, 1, 1)), num(double(int32_t(0x80FF0000u)))})), 0);
        EXPECT_EQ(coreOf(b)->topRow()[0], 0x80800000u);
        // An opaque bitmap's fill is forced opaque.
        ScriptObject* opaque = bitmap(2, 2, false, 0);
        bd(opaque, 3, {obj(rect(0, 0, 2, 2)), A::fromInt(0x00FF00, gc)});
        EXPECT_EQ(coreOf(opaque)->topRow()[0], 0xFF00FF00u);

        // noise(1, 200, 100): high is raised to low.
        ScriptObject* n = bitmap(4, 4, false, 0);
        EXPECT_EQ(number(bd(n, 19, {A::fromInt(1, gc), A::fromInt(200, gc), A::fromInt(100, gc)})), 0);
        for (uint32_t p : pixels(coreOf(n))) EXPECT_EQ(p, 0xFFC8C8C8u);

        // compare: equal bitmaps 0, other widths -3, other heights -4, a
        // non-bitmap -2, and a difference as a new BitmapData.
        ScriptObject* same = bitmap(4, 4, false, 0);
        bd(same, 19, {A::fromInt(1, gc), A::fromInt(200, gc), A::fromInt(100, gc)});
        EXPECT_EQ(number(bd(n, 24, {obj(same)})), 0);
        EXPECT_EQ(number(bd(n, 24, {obj(bitmap(5, 4))})), -3);
        EXPECT_EQ(number(bd(n, 24, {obj(bitmap(4, 5))})), -4);
        EXPECT_EQ(number(bd(n, 24, {obj(rect(0, 0, 1, 1))})), -2);
        bd(same, 11, {A::fromInt(0, gc), A::fromInt(0, gc), A::fromInt(0, gc)});
        A difference = bd(n, 24, {obj(same)});
        ASSERT_NE(legacyBitmapDataOf(player()->legacy(), difference), nullptr);
        EXPECT_EQ(legacyBitmapDataOf(player()->legacy(), difference)->width(), 4);

        // These leave -1 even when they work.
        ScriptObject* c = bitmap(4, 4, true, 0xFF336699);
        const double half[8] = {0.5, 0, 1, 0, 1, 0, 1, 0};
        const std::vector<uint32_t> before = pixels(coreOf(c));
        EXPECT_EQ(number(bd(c, 15, {obj(rect(0, 0, 4, 4)), obj(colorTransform(half))})), -1);
        EXPECT_NE(pixels(coreOf(c)), before);
        EXPECT_EQ(number(bd(c, 15, {A::fromInt(1, gc), obj(colorTransform(half))})), -2);
        EXPECT_EQ(number(bd(c, 15, {obj(rect(0, 0, 4, 4)), obj(rect(0, 0, 1, 1))})), -3);
        EXPECT_EQ(number(bd(c, 18,
                            {obj(n), obj(rect(0, 0, 4, 4)), obj(point(0, 0)), A::fromInt(128, gc),
                             A::fromInt(128, gc), A::fromInt(128, gc)})),
                  -1);
        EXPECT_EQ(number(bd(c, 17, {obj(n), obj(rect(0, 0, 4, 4)), obj(point(0, 0)), obj(array({}))})), -1);
        EXPECT_EQ(number(bd(c, 20,
                            {obj(n), obj(rect(0, 0, 4, 4)), obj(point(0, 0)), A::fromInt(1, gc),
                             A::fromInt(8, gc)})),
                  -1);
        EXPECT_EQ(number(bd(c, 22)), -1);
        EXPECT_EQ(coreOf(c)->width(), 0);
        // A disposed bitmap answers nothing more.
        EXPECT_EQ(number(bd(c, 100)), -1);

        // The three forms of hitTest, and its refusals.
        ScriptObject* h = bitmap(4, 4, true, 0);
        bd(h, 11, {A::fromInt(2, gc), A::fromInt(2, gc), num(double(int32_t(0xFF000000u)))});
        EXPECT_EQ(bd(h, 16, {obj(point(0, 0)), A::fromInt(1, gc), obj(point(2, 2))}), A::fromBool(true));
        EXPECT_EQ(bd(h, 16, {obj(point(0, 0)), A::fromInt(1, gc), obj(point(1, 1))}), A::fromBool(false));
        EXPECT_EQ(bd(h, 16, {obj(point(0, 0)), A::fromInt(1, gc), obj(rect(1, 1, 2, 2))}), A::fromBool(true));
        EXPECT_EQ(bd(h, 16, {obj(point(10, 10)), A::fromInt(1, gc), obj(h), obj(point(10, 10))}),
                  A::fromBool(true));
        EXPECT_EQ(number(bd(h, 16, {A::fromInt(0, gc), A::fromInt(1, gc), obj(h)})), -2);
        EXPECT_EQ(number(bd(h, 16, {obj(point(0, 0)), A::fromInt(1, gc), A::fromInt(3, gc)})), -3);
        EXPECT_EQ(number(bd(h, 16, {obj(point(0, 0)), A::fromInt(1, gc), obj(h), A::fromInt(3, gc)})), -4);

        // getColorBoundsRect answers a Rectangle; floodFill 1 when it filled.
        A found = bd(h, 13, {num(double(int32_t(0xFF000000u))), num(double(int32_t(0xFF000000u)))});
        EXPECT_EQ(field(found, "x"), 2);
        EXPECT_EQ(field(found, "width"), 1);
        EXPECT_EQ(
            number(bd(h, 12, {A::fromInt(0, gc), A::fromInt(0, gc), num(double(int32_t(0xFF00FF00u)))})), 1);
        EXPECT_EQ(coreOf(h)->topRow()[0], 0xFF00FF00u);

        // clone keeps __proto__ and copies the pixels.
        A copy = bd(h, 21);
        ScriptObject* cloned = copy.asObject();
        ASSERT_NE(cloned, nullptr);
        EXPECT_EQ(cloned->getProtoObject(), h->getProtoObject());
        EXPECT_EQ(pixels(coreOf(cloned)), pixels(coreOf(h)));
        EXPECT_NE(coreOf(cloned), coreOf(h));
    });
}

TEST_F(LegacyBitmapNativesTest, EveryMethodBelowItsFirstOptionalArgumentDoesNothing) {
    // The arguments each method needs; one fewer leaves -1 and the pixels.
    const int32_t required[] = {0, 2, 3, 2, 3, 4, 2, 5, 1, 5, 2, 3, 3, 2, 6, 2, 3, 4, 6, 1, 5, 0, 0, 2, 1};
    inLegacy([&] {
        ScriptObject* b = bitmap(4, 4, true, 0xFF102030);
        ScriptObject* source = bitmap(4, 4, true, 0xFF908070);
        const std::vector<A> full = {obj(source),       obj(rect(0, 0, 4, 4)), obj(point(0, 0)),
                                     A::fromInt(1, gc), A::fromInt(2, gc),     A::fromInt(3, gc),
                                     A::fromInt(4, gc)};
        const std::vector<uint32_t> before = pixels(coreOf(b));
        for (uint32_t index = 1; index <= 24; ++index) {
            if (required[index] == 0) continue;
            const std::vector<A> args(full.begin(), full.begin() + (required[index] - 1));
            EXPECT_EQ(number(bd(b, index, args)), -1) << "method " << index;
            EXPECT_EQ(pixels(coreOf(b)), before) << "method " << index;
        }
    });
}

TEST_F(LegacyBitmapNativesTest, CopiesThresholdsAndNoiseByTheirRules) {
    inLegacy([&] {
        // A self-copy to a point inside the rectangle reads the rectangle as
        // it was: the same as a copy from a clone.
        ScriptObject* b = bitmap(8, 8, false, 0);
        bd(b, 19, {A::fromInt(7, gc)});
        ScriptObject* other = bd(b, 21).asObject();
        ScriptObject* from = bd(b, 21).asObject();
        for (const auto& at : {std::pair{1, 1}, std::pair{2, 0}, std::pair{0, 3}}) {
            EXPECT_EQ(number(bd(b, 4, {obj(b), obj(rect(0, 0, 6, 6)), obj(point(at.first, at.second))})), 0);
            bd(other, 4, {obj(from), obj(rect(0, 0, 6, 6)), obj(point(at.first, at.second))});
            EXPECT_EQ(pixels(coreOf(b)), pixels(coreOf(other)));
            bd(from, 4, {obj(other), obj(rect(0, 0, 8, 8)), obj(point(0, 0))});
        }
        EXPECT_EQ(number(bd(b, 4, {obj(rect(0, 0, 1, 1)), obj(rect(0, 0, 1, 1)), obj(point(0, 0))})), -2);
        EXPECT_EQ(number(bd(b, 4, {obj(b), A::fromInt(3, gc), obj(point(0, 0))})), -4);

        // "=>" is no operation: it works as "<".
        auto thresholded = [&](const char* operation) {
            ScriptObject* t = bd(from, 21).asObject();
            const double count = number(bd(t, 7,
                                           {obj(t), obj(rect(0, 0, 8, 8)), obj(point(0, 0)), str(operation),
                                            num(double(int32_t(0xFF808080u))), A::fromInt(0, gc),
                                            num(double(int32_t(0xFFFFFFFFu)))}));
            return std::pair{count, pixels(coreOf(t))};
        };
        const auto less = thresholded("<"), odd = thresholded("=>"), more = thresholded(">");
        EXPECT_GT(less.first, 0);
        EXPECT_EQ(odd, less);
        EXPECT_NE(more, less);

        // 40 octaves are 30.
        auto perlin = [&](int32_t octaves) {
            ScriptObject* p = bitmap(16, 16, false, 0);
            EXPECT_EQ(number(bd(p, 14,
                                {num(8), num(8), A::fromInt(octaves, gc), A::fromInt(3, gc),
                                 A::fromBool(false), A::fromBool(true)})),
                      0);
            return pixels(coreOf(p));
        };
        EXPECT_EQ(perlin(40), perlin(30));
        EXPECT_NE(perlin(40), perlin(2));
    });
}

TEST_F(LegacyBitmapNativesTest, LibraryBitmapsAndFiltersOfOtherKindsAreRefused) {
    inLegacy([&] {
        ScriptObject* b = bitmap(8, 8, true, 0xFF000000);
        ScriptObject* blur = filter("BlurFilter", {num(4), num(4), A::fromInt(1, gc)});
        ASSERT_NE(blur, nullptr);
        // applyFilter: a non-filter is -5, the reader's codes pass through.
        EXPECT_EQ(number(bd(b, 5, {obj(b), obj(rect(0, 0, 8, 8)), obj(point(0, 0)), obj(rect(0, 0, 1, 1))})),
                  -5);
        EXPECT_EQ(number(bd(b, 5, {A::fromInt(1, gc), obj(rect(0, 0, 8, 8)), obj(point(0, 0)), obj(blur)})),
                  -2);
        EXPECT_EQ(number(bd(b, 5, {obj(b), obj(rect(0, 0, 8, 8)), obj(point(0, 0)), obj(blur)})), 0);
        // generateFilterRect: the rectangle clipped, then grown by the filter.
        A grown = bd(b, 23, {obj(rect(-5, 2, 20, 2)), obj(blur)});
        EXPECT_EQ(field(grown, "x"), -2);
        EXPECT_EQ(field(grown, "width"), 12);
        EXPECT_EQ(number(bd(b, 23, {obj(rect(0, 0, 2, 2)), obj(b)})), -2);
        EXPECT_EQ(number(bd(b, 23, {A::fromInt(0, gc), obj(blur)})), -1);
        // A library bitmap that no file exports: undefined.
        EXPECT_TRUE(call(1100, 40, classAt("display", "BitmapData"), {str("none")}).isUndefined());
    });
}

// ---- The filters' value rules

TEST_F(LegacyBitmapNativesTest, ShadowFamilyDefaultsClampsAndEncodings) {
    inLegacy([&] {
        ScriptObject* shadow = filter("DropShadowFilter");
        ASSERT_NE(shadow, nullptr);
        EXPECT_EQ(shadow->kind(), 28);
        struct Read {
            uint32_t index;
            double value;
        };
        for (const Read& r :
             {Read{1, 4}, Read{3, 45}, Read{5, 0}, Read{7, 1}, Read{15, 4}, Read{9, 1}, Read{19, 1}})
            EXPECT_NEAR(number(call(1101, r.index, shadow)), r.value, 1e-6) << "getter " << r.index;
        EXPECT_EQ(call(1101, 21, shadow), A::fromBool(false));

        auto& record = *static_cast<ShadowFilterCore*>(legacyFilterRecord(obj(shadow)));
        struct Write {
            uint32_t setter;
            A value;
            std::function<double()> stored;
            double expected;
            double readBack;
        };
        const Write writes[] = {
            {8, num(0.5), [&] { return double(record.color >> 24); }, 127, 127 / 255.0},
            {8, A::fromInt(7, gc), [&] { return double(record.color >> 24); }, 255, 1},
            {8, num(-0.2), [&] { return double(record.color >> 24); }, 0, 0},
            {10, A::fromInt(20, gc), [&] { return double(record.quality); }, 15, 15},
            {20, A::fromInt(300, gc), [&] { return double(record.strength); }, 65280, 255},
            {16, A::fromInt(-3, gc), [&] { return record.blurX; }, 0, 0},
            {4, A::fromInt(405, gc), [&] { return record.angle * 180 / M_PI; }, 45, 45},
            {6, A::fromInt(0x12345678, gc), [&] { return double(record.color & 0xFFFFFF); }, 0x345678,
             0x345678},
        };
        for (const Write& w : writes) {
            call(1101, w.setter, shadow, {w.value});
            EXPECT_NEAR(w.stored(), w.expected, 1e-6) << "setter " << w.setter;
            EXPECT_NEAR(number(call(1101, w.setter - 1, shadow)), w.readBack, 1e-6) << "setter " << w.setter;
        }
        call(1101, 22, shadow, {A::fromBool(true)});
        EXPECT_EQ(record.compositeSource, 0);

        // A bevel's type: exact "inner", "outer", anything else full.
        ScriptObject* bevel = filter("BevelFilter");
        for (const auto& [given, read] : {std::pair{"Full", "full"}, std::pair{"outer", "outer"},
                                          std::pair{"inner", "inner"}, std::pair{"Inner", "full"}}) {
            call(1107, 24, bevel, {str(given)});
            EXPECT_EQ(text(call(1107, 23, bevel)), read) << given;
        }

        // A drop-shadow method on a blur does nothing; getters of a blur on
        // a shadow read nothing.
        ScriptObject* blur = filter("BlurFilter", {num(2), num(3)});
        EXPECT_TRUE(call(1101, 1, blur).isUndefined());
        call(1101, 2, blur, {A::fromInt(9, gc)});
        EXPECT_EQ(number(call(1102, 1, blur)), 2);
        EXPECT_TRUE(call(1102, 1, shadow).isUndefined());
        EXPECT_TRUE(call(1101, 23, shadow).isUndefined()); // past the class's range
    });
}

TEST_F(LegacyBitmapNativesTest, GradientStops) {
    inLegacy([&] {
        ScriptObject* g = filter(
            "GradientGlowFilter",
            {num(4), num(45),
             obj(array({A::fromInt(1, gc), A::fromInt(2, gc), A::fromInt(3, gc), A::fromInt(4, gc)}))});
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->kind(), 32);
        const auto& stops = static_cast<GradientFilterCore*>(legacyFilterRecord(obj(g)))->gradient;
        EXPECT_EQ(stops.count, 4);
        std::vector<A> six;
        for (int i = 0; i < 6; ++i) six.push_back(A::fromInt(i * 50, gc));
        call(1108, 10, g, {obj(array(six))});
        EXPECT_EQ(stops.count, 4); // the ratios never add stops
        EXPECT_EQ(stops.ratios[3], 150);
        call(1108, 8, g, {obj(array({num(0.5)}))});
        EXPECT_EQ(stops.colors[0] >> 24, 128u); // rounded
        EXPECT_EQ(stops.colors[1] >> 24, 255u); // past the array's end
        std::vector<A> twenty;
        for (int i = 0; i < 20; ++i) twenty.push_back(A::fromInt(0x010101 * i, gc));
        call(1108, 6, g, {obj(array(twenty))});
        EXPECT_EQ(stops.count, 16);
        ScriptObject* colours = call(1108, 5, g).asObject();
        ASSERT_NE(colours, nullptr);
        EXPECT_EQ(colours->arrayLength(), 16);
        call(1108, 6, g, {A::null()}); // not an object: nothing
        EXPECT_EQ(stops.count, 16);
        ScriptObject* bevel = filter("GradientBevelFilter");
        EXPECT_EQ(bevel->kind(), 33);
        EXPECT_TRUE(legacyFilterRecord(obj(bevel))->filterType() == kFilterGradientBevel);
    });
}

TEST_F(LegacyBitmapNativesTest, ConvolutionColourMatrixAndDisplacementMap) {
    inLegacy([&] {
        ScriptObject* c = filter("ConvolutionFilter", {A::fromInt(3, gc), A::fromInt(3, gc)});
        auto& conv = *static_cast<ConvolutionFilterCore*>(legacyFilterRecord(obj(c)));
        EXPECT_EQ(conv.divisor, 0); // the sum of an empty matrix
        call(1109, 2, c, {A::fromInt(20, gc)});
        EXPECT_EQ(conv.matrixX, 15);
        call(1109, 2, c, {A::fromInt(-3, gc)});
        EXPECT_EQ(conv.matrixX, 0);
        call(1109, 2, c, {A::fromInt(3, gc)});
        call(1109, 6, c, {obj(array({num(1), num(2), num(3)}))});
        ScriptObject* m = call(1109, 5, c).asObject();
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->arrayLength(), 9);
        A e = A::undefined();
        m->getElement(2, &e);
        EXPECT_EQ(number(e), 3);
        m->getElement(8, &e);
        EXPECT_EQ(number(e), 0);
        for (const auto& [alpha, stored] :
             {std::pair{1.5, 255u}, std::pair{-0.2, 0u}, std::pair{0.5, 127u}}) {
            call(1109, 18, c, {num(alpha)});
            EXPECT_EQ(conv.color >> 24, stored) << alpha;
        }
        // A length past what the heap can hold is refused; the matrix stays.
        ScriptObject* huge = array({num(5)});
        huge->setArrayLength(0x40000000, true);
        call(1109, 6, c, {obj(huge)});
        EXPECT_EQ(conv.count, 9);
        EXPECT_EQ(conv.matrix[0], 1);

        ScriptObject* cm = filter("ColorMatrixFilter");
        ScriptObject* identity = call(1110, 1, cm).asObject();
        identity->getElement(6, &e);
        EXPECT_EQ(number(e), 1);
        call(1110, 2, cm, {obj(array({num(0.5)}))});
        identity = call(1110, 1, cm).asObject();
        identity->getElement(0, &e);
        EXPECT_EQ(number(e), 0.5);
        identity->getElement(6, &e);
        EXPECT_EQ(number(e), 0); // past the array's length

        ScriptObject* map = bitmap(4, 4, false, 0xFF808080);
        ScriptObject* d = filter("DisplacementMapFilter", {obj(map), obj(point(2, 3)), A::fromInt(1, gc),
                                                           A::fromInt(2, gc), num(70000), num(-70000)});
        auto& dm = *static_cast<DisplacementMapFilterCore*>(legacyFilterRecord(obj(d)));
        EXPECT_EQ(dm.mapBitmap(), coreOf(map));
        EXPECT_EQ(dm.scaleX, 65535);
        EXPECT_EQ(dm.scaleY, -65535);
        call(1111, 10, d, {num(NAN)});
        EXPECT_TRUE(std::isnan(dm.scaleX));
        for (const char* mode : {"wrap", "whatever"}) {
            call(1111, 14, d, {str(mode)});
            EXPECT_EQ(text(call(1111, 13, d)), "wrap");
        }
        call(1111, 14, d, {str("clamp")});
        EXPECT_EQ(text(call(1111, 13, d)), "clamp");
        A mapPoint = call(1111, 3, d);
        EXPECT_EQ(field(mapPoint, "x"), 2);
        EXPECT_EQ(field(mapPoint, "y"), 3);
        A mapped = call(1111, 1, d);
        EXPECT_EQ(legacyBitmapDataOf(player()->legacy(), mapped), coreOf(map));
        // A getter on an object of another kind, or a clone of a plain object: undefined.
        EXPECT_TRUE(call(1111, 9, c).isUndefined());
        EXPECT_TRUE(call(1112, 1, point(0, 0)).isUndefined());

        // The filters' clone: an equal, independent copy with the prototype.
        A copied = call(1112, 1, c);
        ScriptObject* twin = copied.asObject();
        ASSERT_NE(twin, nullptr);
        EXPECT_EQ(twin->kind(), 34);
        BitmapFilterCore* twinRecord = legacyFilterRecord(copied);
        EXPECT_NE(twinRecord, &conv);
        EXPECT_TRUE(twinRecord->equals(conv));
        EXPECT_EQ(twin->getProtoObject(), c->getProtoObject());
        call(1109, 2, twin, {A::fromInt(5, gc)});
        EXPECT_EQ(conv.matrixX, 3);
    });
}

// A filter list the script set, as legacy objects: each of its record's
// class, with getters that read the script's values.
TEST_F(LegacyBitmapNativesTest, FilterListsOfScriptFiltersReadAsLegacyObjects) {
    inLegacy([&] {
        auto scriptFilter = [&](const char* name, std::vector<double> args) {
            std::vector<Atom> argv{qvmplus::nullObjectAtom};
            for (double a : args) argv.push_back(core->doubleToAtom(a));
            auto* filter = dynamic_cast<qvmplus::BitmapFilterObject*>(core->atomToScriptObject(
                core->playerClass(toplevel, name)->construct(int32_t(args.size()), argv.data())));
            return filter->prepareFilter()->filterRecord()->clone();
        };
        FilterList list;
        list.append(new RasterFilterRecord(
            scriptFilter("vantel.filters:DropShadowFilter", {7, 90, 0x00FF00, 0.5, 3, 5, 2, 3})));
        list.append(new RasterFilterRecord(scriptFilter("vantel.filters:BlurFilter", {2, 9, 1})));
        RCScriptAtom result;
        list.toLegacyArray(player()->legacy(), nullptr, result.slot());
        ScriptObject* array = result.get().asObject();
        ASSERT_NE(array, nullptr);
        ASSERT_EQ(array->arrayLength(), 2);
        A shadow = A::undefined(), blur = A::undefined();
        array->getElement(0, &shadow);
        array->getElement(1, &blur);
        ASSERT_NE(shadow.asObject(), nullptr);
        EXPECT_EQ(shadow.asObject()->kind(), 28);
        EXPECT_EQ(shadow.asObject()->getProtoObject(),
                  classAt("filters", "DropShadowFilter")->findVariableNamed("prototype")->value.asObject());
        EXPECT_NEAR(number(call(1101, 1, shadow.asObject())), 7, 1e-9);
        EXPECT_NEAR(number(call(1101, 3, shadow.asObject())), 90, 1e-6);
        EXPECT_EQ(number(call(1101, 5, shadow.asObject())), 0x00FF00);
        EXPECT_NEAR(number(call(1101, 7, shadow.asObject())), 127 / 255.0, 1e-9);
        EXPECT_EQ(number(call(1101, 15, shadow.asObject())), 3);
        EXPECT_EQ(number(call(1101, 17, shadow.asObject())), 5);
        EXPECT_EQ(number(call(1101, 19, shadow.asObject())), 2);
        EXPECT_EQ(number(call(1101, 9, shadow.asObject())), 3);
        EXPECT_EQ(number(call(1102, 3, blur.asObject())), 9);
        // The objects hold copies: the list back from them equals it.
        FilterList back;
        EXPECT_TRUE(back.fromLegacyArray(player()->legacy(), result.get()));
        EXPECT_TRUE(FilterList::equals(back, list));
        EXPECT_NE(legacyFilterRecord(shadow), list.head->rasterFilter());
        EXPECT_FALSE(back.fromLegacyArray(player()->legacy(), A::fromInt(3, gc)));
        EXPECT_EQ(back.count, 2);
    });
}

// ---- The same pixels as the current natives

TEST_F(LegacyBitmapNativesTest, EveryPixelOperationEqualsTheCurrentNatives) {
    inLegacy([&] {
        qvmplus::ClassClosure* bitmapClass = core->playerClass(toplevel, "vantel.display:BitmapData");
        auto current = [&](int32_t w, int32_t h, bool transparent) {
            Atom argv[5] = {qvmplus::nullObjectAtom, core->intToAtom(w), core->intToAtom(h),
                            transparent ? qvmplus::trueAtom : qvmplus::falseAtom,
                            core->uintToAtom(0xFFFFFFFF)};
            return dynamic_cast<BitmapDataObject*>(core->atomToScriptObject(bitmapClass->construct(4, argv)));
        };
        auto crect = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
            return static_cast<qvmplus::RectangleObject*>(newRectangle(toplevel, x, y, w, h));
        };
        auto cpoint = [&](double x, double y) { return newPoint(toplevel, DoublePoint{x, y}); };
        auto cfilter = [&](const char* name, std::vector<double> args) {
            std::vector<Atom> argv{qvmplus::nullObjectAtom};
            for (double a : args) argv.push_back(core->doubleToAtom(a));
            return dynamic_cast<qvmplus::BitmapFilterObject*>(core->atomToScriptObject(
                core->playerClass(toplevel, name)->construct(int32_t(args.size()), argv.data())));
        };
        auto carray = [&](const std::vector<uint32_t>& values) {
            std::vector<Atom> atoms;
            for (uint32_t v : values) atoms.push_back(core->uintToAtom(v));
            return static_cast<qvmplus::ArrayClass*>(toplevel->arrayClass())
                ->newArrayFromAtoms(atoms.data(), uint32_t(atoms.size()));
        };
        auto larray = [&](const std::vector<uint32_t>& values) {
            std::vector<A> atoms;
            for (uint32_t v : values) atoms.push_back(num(double(v)));
            return obj(array(atoms));
        };
        std::vector<uint32_t> ramp;
        for (uint32_t i = 0; i < 256; ++i) ramp.push_back(0x00010000u * (255 - i) + i);

        struct Case {
            const char* name;
            bool transparent;
            std::function<void(ScriptObject* legacy, ScriptObject* legacySource)> legacyOp;
            std::function<void(BitmapDataObject* now, BitmapDataObject* nowSource)> currentOp;
        };
        const Case cases[] = {
            {"fillRect", true,
             [&](ScriptObject* l, ScriptObject*) {
                 bd(l, 3, {obj(rect(2, 3, 9, 5)), num(double(int32_t(0x80FF4020u)))});
             },
             [&](BitmapDataObject* c, BitmapDataObject*) { c->fillRect(crect(2, 3, 9, 5), 0x80FF4020u); }},
            {"setPixel32", true,
             [&](ScriptObject* l, ScriptObject*) {
                 bd(l, 11, {A::fromInt(3, gc), A::fromInt(4, gc), num(double(int32_t(0x40123456u)))});
             },
             [&](BitmapDataObject* c, BitmapDataObject*) { c->setPixel32(3, 4, 0x40123456u); }},
            {"copyPixels", true,
             [&](ScriptObject* l, ScriptObject* s) {
                 bd(l, 4,
                    {obj(s), obj(rect(1, 2, 10, 7)), obj(point(4, 3)), obj(s), obj(point(2, 2)),
                     A::fromBool(true)});
             },
             [&](BitmapDataObject* c, BitmapDataObject* s) {
                 c->copyPixels(s, crect(1, 2, 10, 7), cpoint(4, 3), s, cpoint(2, 2), true);
             }},
            {"copyPixels within one bitmap", false,
             [&](ScriptObject* l, ScriptObject*) {
                 bd(l, 4, {obj(l), obj(rect(0, 0, 12, 10)), obj(point(3, 2))});
             },
             [&](BitmapDataObject* c, BitmapDataObject*) {
                 c->copyPixels(c, crect(0, 0, 12, 10), cpoint(3, 2), nullptr, nullptr, false);
             }},
            {"threshold", true,
             [&](ScriptObject* l, ScriptObject* s) {
                 bd(l, 7,
                    {obj(s), obj(rect(0, 0, 16, 12)), obj(point(0, 0)), str(">="),
                     num(double(int32_t(0x80808080u))), num(double(int32_t(0xFF00FF00u))),
                     num(double(int32_t(0xFF00FF00u))), A::fromBool(true)});
             },
             [&](BitmapDataObject* c, BitmapDataObject* s) {
                 c->threshold(s, crect(0, 0, 16, 12), cpoint(0, 0), core->internStaticLatin1(">="),
                              0x80808080u, 0xFF00FF00u, 0xFF00FF00u, true);
             }},
            {"draw of a bitmap", true, [&](ScriptObject* l, ScriptObject* s) { bd(l, 8, {obj(s)}); },
             [&](BitmapDataObject* c, BitmapDataObject* s) {
                 c->draw(s, nullptr, nullptr, nullptr, nullptr, false);
             }},
            {"applyFilter", true,
             [&](ScriptObject* l, ScriptObject* s) {
                 bd(l, 5,
                    {obj(s), obj(rect(2, 2, 10, 8)), obj(point(3, 1)),
                     obj(filter("DropShadowFilter",
                                {num(3), num(30), A::fromInt(0x00FF00, gc), num(0.75), num(3), num(2)}))});
             },
             [&](BitmapDataObject* c, BitmapDataObject* s) {
                 c->applyFilter(s, crect(2, 2, 10, 8), cpoint(3, 1),
                                cfilter("vantel.filters:DropShadowFilter", {3, 30, 0x00FF00, 0.75, 3, 2}));
             }},
            {"colorTransform", true,
             [&](ScriptObject* l, ScriptObject*) {
                 const double values[8] = {0.5, 10, 1.25, -20, 1, 0, 0.75, 0};
                 bd(l, 15, {obj(rect(1, 1, 12, 9)), obj(colorTransform(values))});
             },
             [&](BitmapDataObject* c, BitmapDataObject*) {
                 ColorTransform t;
                 t.rMul = 128, t.rAdd = 10, t.gMul = 320, t.gAdd = -20, t.aMul = 192;
                 t.updateFlags();
                 c->colorTransform(crect(1, 1, 12, 9), newColorTransform(toplevel, t));
             }},
            {"merge", true,
             [&](ScriptObject* l, ScriptObject* s) {
                 bd(l, 18,
                    {obj(s), obj(rect(0, 0, 10, 10)), obj(point(2, 1)), A::fromInt(64, gc),
                     A::fromInt(128, gc), A::fromInt(300, gc), A::fromInt(200, gc)});
             },
             [&](BitmapDataObject* c, BitmapDataObject* s) {
                 c->merge(s, crect(0, 0, 10, 10), cpoint(2, 1), 64, 128, 256, 200);
             }},
            {"paletteMap", true,
             [&](ScriptObject* l, ScriptObject* s) {
                 bd(l, 17,
                    {obj(s), obj(rect(0, 0, 16, 12)), obj(point(0, 0)), larray(ramp), A::null(),
                     larray(ramp)});
             },
             [&](BitmapDataObject* c, BitmapDataObject* s) {
                 c->paletteMap(s, crect(0, 0, 16, 12), cpoint(0, 0), carray(ramp), nullptr, carray(ramp),
                               nullptr);
             }},
            {"copyChannel", true,
             [&](ScriptObject* l, ScriptObject* s) {
                 bd(l, 20,
                    {obj(s), obj(rect(0, 0, 8, 8)), obj(point(4, 2)), A::fromInt(1, gc), A::fromInt(8, gc)});
             },
             [&](BitmapDataObject* c, BitmapDataObject* s) {
                 c->copyChannel(s, crect(0, 0, 8, 8), cpoint(4, 2), 1, 8);
             }},
            {"noise", false,
             [&](ScriptObject* l, ScriptObject*) {
                 bd(l, 19,
                    {A::fromInt(42, gc), A::fromInt(10, gc), A::fromInt(240, gc), A::fromInt(7, gc),
                     A::fromBool(true)});
             },
             [&](BitmapDataObject* c, BitmapDataObject*) { c->noise(42, 10, 240, 7, true); }},
            {"perlinNoise", true,
             [&](ScriptObject* l, ScriptObject*) {
                 bd(l, 14,
                    {num(6), num(5), A::fromInt(3, gc), A::fromInt(9, gc), A::fromBool(true),
                     A::fromBool(false), A::fromInt(15, gc), A::fromBool(false)});
             },
             [&](BitmapDataObject* c, BitmapDataObject*) {
                 c->perlinNoise(6, 5, 3, 9, true, false, 15, false, nullptr);
             }},
            {"pixelDissolve", false,
             [&](ScriptObject* l, ScriptObject* s) {
                 bd(l, 9,
                    {obj(s), obj(rect(0, 0, 16, 12)), obj(point(0, 0)), A::fromInt(5, gc),
                     A::fromInt(60, gc)});
             },
             [&](BitmapDataObject* c, BitmapDataObject* s) {
                 c->pixelDissolve(s, crect(0, 0, 16, 12), cpoint(0, 0), 5, 60, 0);
             }},
            {"floodFill", false,
             [&](ScriptObject* l, ScriptObject*) {
                 bd(l, 12, {A::fromInt(0, gc), A::fromInt(0, gc), A::fromInt(0x0000FF, gc)});
             },
             [&](BitmapDataObject* c, BitmapDataObject*) { c->floodFill(0, 0, 0x0000FF); }},
            {"scroll", true,
             [&](ScriptObject* l, ScriptObject*) {
                 bd(l, 6, {A::fromInt(3, gc), A::fromInt(-2, gc)});
             },
             [&](BitmapDataObject* c, BitmapDataObject*) { c->scroll(3, -2); }},
        };
        for (const Case& c : cases) {
            ScriptObject* legacy = bitmap(16, 12, c.transparent);
            ScriptObject* legacySource = bitmap(16, 12, true);
            BitmapDataObject* now = current(16, 12, c.transparent);
            BitmapDataObject* nowSource = current(16, 12, true);
            // The same starting pixels: noise of its own in each pair.
            bd(legacy, 19, {A::fromInt(11, gc), A::fromInt(0, gc), A::fromInt(255, gc), A::fromInt(15, gc)});
            bd(legacySource, 19,
               {A::fromInt(12, gc), A::fromInt(0, gc), A::fromInt(255, gc), A::fromInt(15, gc)});
            if (std::string(c.name) == "floodFill")
                bd(legacy, 3, {obj(rect(0, 0, 16, 12)), A::fromInt(0x333333, gc)});
            setPixels(now->core(), pixels(coreOf(legacy)));
            setPixels(nowSource->core(), pixels(coreOf(legacySource)));
            const std::vector<uint32_t> before = pixels(coreOf(legacy));
            c.legacyOp(legacy, legacySource);
            c.currentOp(now, nowSource);
            EXPECT_EQ(pixels(coreOf(legacy)), pixels(now->core())) << c.name;
            EXPECT_NE(pixels(coreOf(legacy)), before) << c.name << " changed nothing";
        }
    });
}

} // namespace
} // namespace player::testing
