// Legacy content (version 8) whose squares get filters through legacy filter
// arrays: the three filters of the filtered-shapes content case, made by the
// legacy global classes and set on the placed nodes as a legacy array, and
// the frame the headless view draws. With LEGACY_FILTER_FRAME set the frame
// is also written there as a PNG, which the content check holds against
// qlplay's frame of the same filters set from script.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "gc/GCRoot.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/PlayerEntry.h"
#include "player/core/View.h"
#include "player/core/headless/HeadlessView.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/core/tests/LegacyContentTest.h"
#include "player/display/DisplayList.h"
#include "player/display/FilterList.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/display/TextSnapshotRecord.h"
#include "player/geometry/ColorTransform.h"
#include "player/legacy/LegacyDisplayView.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/QuillonStack.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/legacy/natives/LegacyNativeArgs.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/filters/BitmapFilterCore.h"
#include "player/render/soft/surface/BitmapSurface.h"
#include "player/security/SecurityContextScope.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/UrlResolution.h"
#include "tools/qvfbuild/Manifest.h"

namespace player::testing {
namespace {

namespace fs = std::filesystem;
using A = ScriptAtom;

constexpr int32_t kWidth = 120, kHeight = 110;

// A 20 × 20 square shape.
std::string square(int32_t id, const char* colour) {
    return R"({"type": "shape", "id": )" + std::to_string(id) +
           R"(, "bounds": [0, 400, 0, 400], "fills": [{"solid": ")" + colour +
           R"("}], "records": [{"move": [0, 0], "fill0": 1}, {"line": [400, 0]}, {"line": [0, 400]}, {"line": [-400, 0]}, {"line": [0, -400]}]})";
}

std::string place(int32_t depth, int32_t id, int32_t x, int32_t y) {
    return R"({"type": "place", "depth": )" + std::to_string(depth) + R"(, "id": )" + std::to_string(id) +
           R"(, "matrix": {"tx": )" + std::to_string(x * 20) + R"(, "ty": )" + std::to_string(y * 20) + "}}";
}

class CoreLegacyFilterFrameTest : public LegacyContentTest {
protected:
    void load(const std::string& manifest) { LegacyContentTest::load(manifest, kWidth, kHeight); }
    // The node the root timeline placed at a depth.
    SObject* placed(int32_t depth) {
        for (SObject* child = rootTimeline->node()->firstChild; child; child = child->nextSibling)
            if (child->depth == depth) return child;
        return nullptr;
    }
    std::vector<uint32_t> frame() {
        std::vector<uint32_t> out;
        CpuDisplayContext* context = headless->context();
        for (int32_t y = 0; y < kHeight; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(context->frontSurface()->storageRow(y));
            out.insert(out.end(), row, row + kWidth);
        }
        return out;
    }
};

TEST_F(CoreLegacyFilterFrameTest, LegacyFilterArraysDrawTheFiltersOfTheScriptCase) {
    load(R"({"version": 8, "frameRate": 24, "frameSize": [0, 2400, 0, 2200], "tags": [)"
         R"({"type": "background", "color": "#000000"}, )" +
         square(1, "#FFFFFF") + ", " + square(2, "#FF0000") + ", " + place(1, 1, 20, 20) + ", " +
         place(2, 2, 70, 20) + ", " + place(3, 2, 20, 70) + R"(, {"type": "showFrame"}]})");
    EXPECT_EQ(player()->rootContentVersion(), 8);
    headless->drawFrame();
    const std::vector<uint32_t> plain = frame();

    std::vector<uint32_t> filtered;
    enterPlayer(*player(), [&] {
        SecurityContext* context = player()->settings().securityContexts()->contextForUrl(
            UrlResolution("http://a.example/a.qvf"), 8, false, 1, nullptr, 0, nullptr, true);
        SecurityContextScope scope(&player()->security(), context);
        ScriptObject* global = player()->legacy().globalObject(true);
        ASSERT_NE(global, nullptr);
        ScriptObject* filters = global->findVariableNamed("vantel")
                                    ->value.asObject()
                                    ->findVariableNamed("filters")
                                    ->value.asObject();
        // new vantel.filters.<name>(args) in a new legacy array.
        auto arrayOf = [&](const char* name, const std::vector<double>& args) {
            QuillonStack& stack = player()->legacy().operandStack();
            for (size_t i = args.size(); i > 0; --i) stack.push(A::fromNumber(args[i - 1], gc));
            player()->legacy().callLegacyFunction(filters->findVariableNamed(name)->value.asObject(), nullptr,
                                                  A::undefined(), int32_t(args.size()), true, nullptr, 0, 0);
            RCScriptAtom made(stack.pop());
            RCScriptAtom array(A::fromObjectPointer(player()->legacy().createArray(4)));
            array.get().asObject()->appendElement(made.get());
            return std::make_shared<RCScriptAtom>(array.get());
        };
        const auto blur = arrayOf("BlurFilter", {6, 4, 2});
        const auto shadow = arrayOf("DropShadowFilter", {4, 0, 0xFFFFFF, 1, 4, 4, 1, 1});
        const auto glow = arrayOf("GlowFilter", {0xFFFFFF, 1, 6, 6, 2, 1});
        placed(1)->setLegacyFilters(player()->legacy(), blur->get());
        placed(2)->setLegacyFilters(player()->legacy(), shadow->get());
        placed(3)->setLegacyFilters(player()->legacy(), glow->get());

        // Read back, the filters are new legacy objects of their classes
        // with the values set.
        RCScriptAtom read;
        placed(2)->legacyFilters(player()->legacy(), nullptr, read.slot());
        ScriptObject* list = read.get().asObject();
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->arrayLength(), 1);
        A element = A::undefined();
        list->getElement(0, &element);
        ScriptObject* copy = element.asObject();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->kind(), 28);
        EXPECT_NE(legacyFilterRecord(element), legacyFilterRecord(shadow->get()));
        ScriptObject* original = nullptr;
        shadow->get().asObject()->getElement(0, &element);
        original = element.asObject();
        EXPECT_TRUE(legacyFilterRecord(A::fromObjectPointer(copy))
                        ->equals(*legacyFilterRecord(A::fromObjectPointer(original))));
    });
    headless->drawFrame();
    filtered = frame();

    // Each effect reaches outside its square: the blur above it, the
    // shadow four pixels to its right, the glow all round.
    auto at = [&](const std::vector<uint32_t>& f, int32_t x, int32_t y) {
        return f[size_t(y) * kWidth + x] & 0xFFFFFF;
    };
    EXPECT_EQ(at(plain, 30, 18), 0u);
    EXPECT_NE(at(filtered, 30, 18), 0u);
    EXPECT_EQ(at(plain, 92, 30), 0u);
    EXPECT_NE(at(filtered, 92, 30), 0u);
    EXPECT_EQ(at(filtered, 80, 30), 0xFF0000u); // the square over its shadow
    EXPECT_EQ(at(plain, 18, 80), 0u);
    EXPECT_NE(at(filtered, 18, 80), 0u);
    EXPECT_NE(filtered, plain);

    if (const char* out = std::getenv("LEGACY_FILTER_FRAME")) {
        // The last frame the view wrote.
        fs::path last;
        for (const auto& entry : fs::directory_iterator(directory))
            if (entry.path().extension() == ".png" && entry.path() > last) last = entry.path();
        ASSERT_FALSE(last.empty());
        fs::copy_file(last, out, fs::copy_options::overwrite_existing);
    }
}

// The content's clip drawn into a legacy BitmapData and blurred there, as
// legacy code of its own site would; a caller of another site may not name
// the clip, so its draw is refused and draws nothing.
TEST_F(CoreLegacyFilterFrameTest, ClipsDrawIntoLegacyBitmapsOfTheirOwnSite) {
    load(R"({"version": 8, "frameRate": 24, "frameSize": [0, 2400, 0, 2200], "tags": [)"
         R"({"type": "background", "color": "#000000"}, )" +
         square(1, "#FFFFFF") + ", " + place(1, 1, 20, 20) + R"(, {"type": "showFrame"}]})");
    enterPlayer(*player(), [&] {
        // In the context given: a black BitmapData of the stage's size, the
        // root clip drawn into it, then blurred by 8 into itself; the
        // results of both, and the pixels inside and above the square
        // after each.
        auto drawIn = [&](SecurityContext* context) {
            SecurityContextScope scope(&player()->security(), context);
            ScriptObject* global = player()->legacy().globalObject(true);
            ScriptObject* vantel = global->findVariableNamed("vantel")->value.asObject();
            auto classOf = [&](const char* package, const char* name) {
                return vantel->findVariableNamed(package)
                    ->value.asObject()
                    ->findVariableNamed(name)
                    ->value.asObject();
            };
            QuillonStack& stack = player()->legacy().operandStack();
            auto construct = [&](ScriptObject* klass, std::vector<A> args) {
                for (size_t i = args.size(); i > 0; --i) stack.push(args[i - 1]);
                player()->legacy().callLegacyFunction(klass, nullptr, A::undefined(), int32_t(args.size()),
                                                      true, nullptr, 0, 0);
                return std::make_shared<RCScriptAtom>(stack.pop());
            };
            const auto made =
                construct(classOf("display", "BitmapData"), {A::fromInt(kWidth, gc), A::fromInt(kHeight, gc),
                                                             A::fromBool(false), A::fromInt(0, gc)});
            const auto blur =
                construct(classOf("filters", "BlurFilter"), {A::fromInt(8, gc), A::fromInt(8, gc)});
            auto method = [&](uint32_t index, std::vector<A> args) {
                A function = A::undefined();
                makeLegacyNative(player()->legacy(), 1100, index, false, &function);
                RCScriptAtom held(function);
                ScriptAtom::release(&function);
                for (size_t i = args.size(); i > 0; --i) stack.push(args[i - 1]);
                player()->legacy().callLegacyFunction(made->get().asObject(), nullptr, A::undefined(),
                                                      int32_t(args.size()), false, held.get().asObject(), 0,
                                                      0);
                RCScriptAtom result(stack.pop());
                return player()->legacy().atomToNumber(result.get(), false);
            };
            BitmapDataCore* b = legacyBitmapDataOf(player()->legacy(), made->get());
            const auto pixel = [&](int32_t x, int32_t y) {
                return b->topRow()[int64_t(y) * b->rowStep() + x];
            };
            ScriptObject* clip = player()->legacy().displayView()->objectOf(rootTimeline.get());
            std::vector<double> seen;
            seen.push_back(method(8, {A::fromHandle(clip->handle(&player()->legacy()))}));
            seen.push_back(pixel(30, 30));
            seen.push_back(pixel(30, 17));
            ScriptObject* rect = player()->legacy().createScriptObject(4);
            RCScriptAtom heldRect(A::fromObjectPointer(rect));
            rect->setNumberVariable("x", 0);
            rect->setNumberVariable("y", 0);
            rect->setNumberVariable("width", kWidth);
            rect->setNumberVariable("height", kHeight);
            seen.push_back(method(5, {made->get(), heldRect.get(), heldRect.get(), blur->get()}));
            seen.push_back(pixel(30, 17));
            return seen;
        };
        const std::vector<double> own = drawIn(player()->rootPlayer()->securityContext());
        ASSERT_EQ(own.size(), 5u);
        EXPECT_EQ(own[0], 0);                   // drawn
        EXPECT_EQ(own[1], double(0xFFFFFFFFu)); // inside the square
        EXPECT_EQ(own[2], double(0xFF000000u)); // above it
        EXPECT_EQ(own[3], 0);                   // filtered
        EXPECT_NE(own[4], double(0xFF000000u)); // the blur reached above the square

        SecurityContext* other = player()->settings().securityContexts()->contextForUrl(
            UrlResolution("http://b.example/b.qvf"), 8, false, 1, nullptr, 0, nullptr, true);
        const std::vector<double> refused = drawIn(other);
        EXPECT_EQ(refused[0], -2);
        EXPECT_EQ(refused[1], double(0xFF000000u));

        // A content file open to every caller lets the other site name its
        // clip, but drawing it still needs the file's permission: the draw
        // is refused with -5, draws nothing, and the refusal is one line on
        // the debugger's trace.
        SecurityContext* rootContext = player()->rootPlayer()->securityContext();
        rootContext->openTarget = true;
        char* traced = nullptr;
        size_t tracedSize = 0;
        FILE* trace = open_memstream(&traced, &tracedSize);
        player()->setTraceStream(trace);
        const std::vector<double> unreadable = drawIn(other);
        player()->setTraceStream(stdout);
        std::fclose(trace);
        const std::string lines(traced, tracedSize);
        std::free(traced);
        rootContext->openTarget = false;
        EXPECT_EQ(unreadable[0], -5);
        EXPECT_EQ(unreadable[1], double(0xFF000000u));
        EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
        EXPECT_NE(lines.find("URL event"), std::string::npos) << lines;
        EXPECT_NE(lines.find("requested by http://b.example/b.qvf"), std::string::npos) << lines;
    });
}

// A bitmap the content exports, loaded by its linkage name through the
// BitmapData class; a name the content does not export gives undefined.
TEST_F(CoreLegacyFilterFrameTest, LibraryBitmapsByLinkageName) {
    load(R"({"version": 8, "frameRate": 24, "frameSize": [0, 2400, 0, 2200], "tags": [)"
         R"({"type": "background", "color": "#000000"}, )"
         R"({"type": "bitmap", "code": 36, "id": 3, "png": ")" LEGACY_BITMAP_PNG R"("}, )"
         R"({"type": "raw", "code": 56, "hex": "0100030050696300"}, )" +
         square(1, "#FFFFFF") + ", " + place(1, 1, 20, 20) + R"(, {"type": "showFrame"}]})");
    enterPlayer(*player(), [&] {
        SecurityContextScope scope(&player()->security(), player()->rootPlayer()->securityContext());
        ScriptObject* klass = player()
                                  ->legacy()
                                  .globalObject(true)
                                  ->findVariableNamed("vantel")
                                  ->value.asObject()
                                  ->findVariableNamed("display")
                                  ->value.asObject()
                                  ->findVariableNamed("BitmapData")
                                  ->value.asObject();
        auto load = [&](const char* name) {
            A function = A::undefined();
            makeLegacyNative(player()->legacy(), 1100, 40, false, &function);
            RCScriptAtom held(function);
            ScriptAtom::release(&function);
            QuillonStack& stack = player()->legacy().operandStack();
            stack.push(A::fromCString(name, &player()->legacy(), 8));
            player()->legacy().callLegacyFunction(klass, rootTimeline.get(), A::undefined(), 1, false,
                                                  held.get().asObject(), 0, 0);
            return std::make_shared<RCScriptAtom>(stack.pop());
        };
        const auto picture = load("Pic");
        ScriptObject* object = picture->get().asObject();
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->kind(), 27);
        EXPECT_EQ(object->getProtoObject(), klass->findVariableNamed("prototype")->value.asObject());
        BitmapDataCore* b = legacyBitmapDataOf(player()->legacy(), picture->get());
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->width(), 96);
        EXPECT_EQ(b->height(), 72);
        EXPECT_TRUE(load("Other")->get().isUndefined());
    });
}

// The legacy TextSnapshot natives over the static text of the root clip:
// the same answers as the native snapshot, ranges given end-exclusive, and
// wrong argument counts answering nothing.
TEST_F(CoreLegacyFilterFrameTest, TextSnapshotsOfStaticText) {
    load(
        R"({"version": 8, "frameRate": 24, "frameSize": [0, 2400, 0, 2200], "tags": [)"
        R"({"type": "font", "id": 1, "form": 3, "file": "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "chars": "HeloWrdBy", "name": "DejaVu Sans"}, )"
        R"({"type": "text", "id": 10, "records": [{"font": 1, "height": 240, "color": "#000000", "x": 200, "y": 500, "text": "Hello"}, {"x": 200, "y": 1000, "text": "World"}]}, )"
        R"({"type": "place", "id": 10, "depth": 1}, {"type": "showFrame"}]})");
    enterPlayer(*player(), [&] {
        SecurityContextScope scope(&player()->security(), player()->rootPlayer()->securityContext());
        ScriptObject* clip = player()->legacy().displayView()->objectOf(rootTimeline.get());
        QuillonStack& stack = player()->legacy().operandStack();
        auto native = [&](uint32_t index) {
            A function = A::undefined();
            makeLegacyNative(player()->legacy(), 1067, index, index == 0, &function);
            return std::make_shared<RCScriptAtom>(function);
        };
        // new TextSnapshot(clip), through the constructor's native function.
        const auto constructor = native(0);
        stack.push(A::fromHandle(clip->handle(&player()->legacy())));
        player()->legacy().callLegacyFunction(constructor->get().asObject(), rootTimeline.get(),
                                              A::undefined(), 1, true, nullptr, 0, 0);
        RCScriptAtom snapshot(stack.pop());
        ScriptObject* self = snapshot.get().asObject();
        ASSERT_NE(self, nullptr);
        ASSERT_EQ(self->kind(), 26);
        auto* record = reinterpret_cast<TextSnapshotRecord*>(self->nativeData());
        auto call = [&](uint32_t index, std::vector<A> args) {
            const auto function = native(index);
            for (size_t i = args.size(); i > 0; --i) stack.push(args[i - 1]);
            player()->legacy().callLegacyFunction(self, rootTimeline.get(), A::undefined(),
                                                  int32_t(args.size()), false, function->get().asObject(), 0,
                                                  0);
            return std::make_shared<RCScriptAtom>(stack.pop());
        };
        auto text = [&](const std::shared_ptr<RCScriptAtom>& a) {
            return player()->legacy().atomToText(a->get());
        };
        auto number = [&](const std::shared_ptr<RCScriptAtom>& a) {
            return player()->legacy().atomToNumber(a->get(), false);
        };
        auto i = [&](int32_t v) { return A::fromInt(v, gc); };
        ASSERT_EQ(number(call(1, {})), 10);
        EXPECT_EQ(text(call(4, {i(0), i(5)})), "Hello");
        EXPECT_EQ(call(3, {i(3), i(3)})->get(), A::fromBool(false));
        // Selections and runs as the snapshot answers them (characters 1
        // and 2: the end is exclusive).
        call(2, {i(1), i(3), A::fromBool(true)});
        EXPECT_EQ(call(3, {i(1), i(3)})->get(), A::fromBool(record->getSelected(1, 2)));
        EXPECT_EQ(player()->legacy().atomToText(call(5, {})->get()), [&] {
            std::string out;
            for (char16_t c : record->getSelectedText(false)) out += char(c);
            return out;
        }());
        EXPECT_EQ(
            number(call(7, {i(0), A::fromCString("world", &player()->legacy(), 8), A::fromBool(false)})),
            record->findText(0, u"world", false));
        EXPECT_EQ(number(call(7, {i(0), A::fromCString("world", &player()->legacy(), 8), A::fromBool(true)})),
                  -1);
        EXPECT_EQ(number(call(6, {A::fromNumber(12, gc), A::fromNumber(20, gc), i(5)})),
                  record->hitTestTextNearPos(12, 20, 5));
        std::vector<TextRunInfo> expected;
        const bool ran = record->getTextRunInfo(0, 4, expected);
        const auto runs = call(9, {i(0), i(4)});
        if (ran) {
            ASSERT_NE(runs->get().asObject(), nullptr);
            EXPECT_EQ(runs->get().asObject()->arrayLength(), int32_t(expected.size()));
        } else {
            EXPECT_TRUE(runs->get().isNull());
        }
        // Wrong argument counts leave the result undefined.
        EXPECT_TRUE(call(1, {i(0)})->get().isUndefined());
        EXPECT_TRUE(call(4, {i(0)})->get().isUndefined());
        EXPECT_TRUE(call(3, {i(0), i(1), i(2)})->get().isUndefined());
        EXPECT_TRUE(call(7, {i(0), A::fromCString("H", &player()->legacy(), 8)})->get().isUndefined());
        EXPECT_TRUE(call(9, {i(0)})->get().isUndefined());

        // The same through the global class and its prototype's methods.
        ScriptObject* klass =
            player()->legacy().globalObject(true)->findVariableNamed("TextSnapshot")->value.asObject();
        ASSERT_NE(klass, nullptr);
        stack.push(A::fromHandle(clip->handle(&player()->legacy())));
        player()->legacy().callLegacyFunction(klass, rootTimeline.get(), A::undefined(), 1, true, nullptr, 0,
                                              0);
        RCScriptAtom made(stack.pop());
        ASSERT_NE(made.get().asObject(), nullptr);
        EXPECT_EQ(made.get().asObject()->kind(), 26);
        ScriptObject* prototype = klass->findVariableNamed("prototype")->value.asObject();
        stack.push(i(5));
        stack.push(i(0));
        player()->legacy().callLegacyFunction(
            made.get().asObject(), rootTimeline.get(), A::undefined(), 2, false,
            prototype->findVariableNamed("getText")->value.asObject(), 0, 0);
        RCScriptAtom first(stack.pop());
        EXPECT_EQ(player()->legacy().atomToText(first.get()), "Hello");
    });
}

// The legacy Color object over the colour transform of its target clip.
TEST_F(CoreLegacyFilterFrameTest, ColorObjectsSetAndReadTheirTargetsTransform) {
    load(R"({"version": 8, "frameRate": 24, "frameSize": [0, 2400, 0, 2200], "tags": [)"
         R"({"type": "background", "color": "#000000"}, )" +
         square(1, "#FFFFFF") + ", " + place(1, 1, 20, 20) + R"(, {"type": "showFrame"}]})");
    enterPlayer(*player(), [&] {
        SecurityContextScope scope(&player()->security(), player()->rootPlayer()->securityContext());
        SObject* clip = rootTimeline->node();
        ColorTransform half;
        half.aMul = 128;
        half.updateFlags();
        clip->setColorTransform(half);
        auto transform = [&] { return clip->auxRead()->colorTransform; };
        ScriptObject* color = player()->legacy().createScriptObject(4);
        RCScriptAtom heldColor(A::fromObjectPointer(color));
        auto method = [&](ScriptObject* self, uint32_t index, std::vector<A> args) {
            A function = A::undefined();
            makeLegacyNative(player()->legacy(), 700, index, false, &function);
            RCScriptAtom held(function);
            ScriptAtom::release(&function);
            QuillonStack& stack = player()->legacy().operandStack();
            for (size_t i = args.size(); i > 0; --i) stack.push(args[i - 1]);
            player()->legacy().callLegacyFunction(self, nullptr, A::undefined(), int32_t(args.size()), false,
                                                  held.get().asObject(), 0, 0);
            auto result = std::make_shared<RCScriptAtom>(stack.pop());
            ScriptAtom::release(result->get());
            return result;
        };
        // Without a target every call is ignored.
        method(color, 0, {A::fromInt(0x00FF00, gc)});
        EXPECT_EQ(transform().gAdd, 0);
        EXPECT_TRUE(method(color, 2, {})->get().isUndefined());

        color->setVariableByName("target", A::fromCString("_level0", &player()->legacy(), 8));
        method(color, 0, {A::fromInt(0xFF8000, gc)});
        EXPECT_EQ(transform().aMul, 128);
        EXPECT_EQ(transform().rAdd, 255);
        EXPECT_EQ(transform().gAdd, 128);
        EXPECT_EQ(transform().bAdd, 0);
        EXPECT_EQ(transform().rMul, 0);
        EXPECT_EQ(transform().gMul, 0);
        EXPECT_EQ(transform().bMul, 0);
        EXPECT_EQ(player()->legacy().atomToNumber(method(color, 2, {})->get(), false), double(0xFF8000));

        ScriptObject* values = player()->legacy().createScriptObject(4);
        RCScriptAtom heldValues(A::fromObjectPointer(values));
        values->setNumberVariable("ra", 50);
        method(color, 1, {A::fromObjectPointer(values)});
        EXPECT_EQ(transform().rMul, 128);
        EXPECT_EQ(transform().rAdd, 255); // what the object does not name stays
        EXPECT_EQ(transform().aMul, 128);
        values->setNumberVariable("ra", 33);
        method(color, 1, {A::fromObjectPointer(values)});
        const auto read = method(color, 3, {});
        ScriptObject* got = read->get().asObject();
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(player()->legacy().atomToNumber(got->findVariableNamed("ra")->value, false), 32.8125);
        EXPECT_EQ(player()->legacy().atomToNumber(got->findVariableNamed("aa")->value, false), 50);
        EXPECT_EQ(player()->legacy().atomToNumber(got->findVariableNamed("rb")->value, false), 255);

        // new Color("_level0") from the global class keeps its target; its
        // prototype's setRGB and getRGB reach the clip.
        ScriptObject* klass =
            player()->legacy().globalObject(true)->findVariableNamed("Color")->value.asObject();
        ASSERT_NE(klass, nullptr);
        QuillonStack& stack = player()->legacy().operandStack();
        stack.push(A::fromCString("_level0", &player()->legacy(), 8));
        player()->legacy().callLegacyFunction(klass, nullptr, A::undefined(), 1, true, nullptr, 0, 0);
        RCScriptAtom made(stack.pop());
        ScriptObject* byClass = made.get().asObject();
        ASSERT_NE(byClass, nullptr);
        ScriptObject* prototype = klass->findVariableNamed("prototype")->value.asObject();
        auto byName = [&](const char* name, std::vector<A> args) {
            for (size_t i = args.size(); i > 0; --i) stack.push(args[i - 1]);
            player()->legacy().callLegacyFunction(byClass, nullptr, A::undefined(), int32_t(args.size()),
                                                  false, prototype->findVariableNamed(name)->value.asObject(),
                                                  0, 0);
            return std::make_shared<RCScriptAtom>(stack.pop());
        };
        byName("setRGB", {A::fromInt(0x0000FF, gc)});
        EXPECT_EQ(transform().bAdd, 255);
        EXPECT_EQ(transform().rAdd, 0);
        EXPECT_EQ(player()->legacy().atomToNumber(byName("getRGB", {})->get(), false), double(0x0000FF));
        ASSERT_NE(byName("getTransform", {})->get().asObject(), nullptr);
    });
}

} // namespace
} // namespace player::testing
