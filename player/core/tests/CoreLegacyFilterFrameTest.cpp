// Legacy content (version 8) whose squares get filters through legacy filter
// arrays: the three filters of the filtered-shapes content case, made by the
// legacy global classes and set on the placed nodes as a legacy array, and
// the frame the headless view draws. With LEGACY_FILTER_FRAME set the frame
// is also written there as a PNG, which the content check holds against
// qlplay's frame of the same filters set from script.
#include <gtest/gtest.h>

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
#include "player/core/View.h"
#include "player/core/headless/HeadlessView.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/display/DisplayList.h"
#include "player/display/FilterList.h"
#include "player/display/SObject.h"
#include "player/legacy/QuillonStack.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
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

class CoreLegacyFilterFrameTest : public CorePlayerTest {
protected:
    void SetUp() override {
        CorePlayerTest::SetUp();
        directory = fs::temp_directory_path() / ("legacy-filter-frame-" + std::to_string(::getpid()));
        fs::create_directories(directory);
    }
    void TearDown() override {
        headless.reset();
        if (rootTimeline) {
            player()->enterPlayer([&] {
                if (SObject* node = rootTimeline->node())
                    player()->stageDisplayList()->removeAtDepth(player()->stageDisplayList()->root(),
                                                                node->depth, nullptr);
                rootTimeline.reset();
            });
        }
        CorePlayerTest::TearDown();
        fs::remove_all(directory);
    }
    void load(const std::string& manifest) {
        const std::vector<uint8_t> bytes = qvfbuild::buildFromManifest(manifest, directory);
        const fs::path path = directory / "movie.qvf";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        inCollector(gc, [&] { player()->loadMovie("file://" + path.string()); });
        ASSERT_TRUE(platform->timerFired(100000));
        ASSERT_TRUE(player()->rootPlayer()->headerParsed());
        player()->enterPlayer([&] {
            rootTimeline = std::make_unique<ScriptThread>(player());
            rootTimeline->attachToPlayer(player()->rootPlayer(), player()->stageDisplayList());
            rootTimeline->advanceFrame(1);
            headless =
                std::make_unique<HeadlessView>(player(), ViewSize{kWidth, kHeight}, directory.string());
        });
        ASSERT_NE(headless->view(), nullptr);
    }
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

    fs::path directory;
    std::unique_ptr<ScriptThread> rootTimeline;
    std::unique_ptr<HeadlessView> headless;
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
    player()->enterPlayer([&] {
        SecurityContext* context = player()->securityContexts()->contextForUrl(
            UrlResolution("http://a.example/a.qvf"), 8, false, 1, nullptr, 0, nullptr, true);
        SecurityContextScope scope(player(), context);
        ScriptObject* global = player()->globalObject(true);
        ASSERT_NE(global, nullptr);
        ScriptObject* filters = global->findVariableNamed("vantel")
                                    ->value.asObject()
                                    ->findVariableNamed("filters")
                                    ->value.asObject();
        // new vantel.filters.<name>(args) in a new legacy array.
        auto arrayOf = [&](const char* name, const std::vector<double>& args) {
            QuillonStack& stack = player()->operandStack();
            for (size_t i = args.size(); i > 0; --i) stack.push(A::fromNumber(args[i - 1], gc));
            player()->callLegacyFunction(filters->findVariableNamed(name)->value.asObject(), nullptr,
                                         A::undefined(), int32_t(args.size()), true, nullptr, 0, 0);
            RCScriptAtom made(stack.pop());
            RCScriptAtom array(A::fromObjectPointer(player()->createArray(4)));
            array.get().asObject()->appendElement(made.get());
            return std::make_shared<RCScriptAtom>(array.get());
        };
        const auto blur = arrayOf("BlurFilter", {6, 4, 2});
        const auto shadow = arrayOf("DropShadowFilter", {4, 0, 0xFFFFFF, 1, 4, 4, 1, 1});
        const auto glow = arrayOf("GlowFilter", {0xFFFFFF, 1, 6, 6, 2, 1});
        placed(1)->setLegacyFilters(*player(), blur->get());
        placed(2)->setLegacyFilters(*player(), shadow->get());
        placed(3)->setLegacyFilters(*player(), glow->get());

        // Read back, the filters are new legacy objects of their classes
        // with the values set.
        RCScriptAtom read;
        placed(2)->legacyFilters(*player(), nullptr, read.slot());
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

} // namespace
} // namespace player::testing
