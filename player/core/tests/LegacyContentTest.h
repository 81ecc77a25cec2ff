// Legacy content (built with qvfbuild from a manifest) played headless by a
// root timeline of its own, and the legacy natives called as legacy code
// calls them, from that timeline.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/PlayerEntry.h"
#include "player/core/headless/HeadlessView.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/QuillonStack.h"
#include "player/legacy/ScriptObject.h"
#include "tests/support/scratch/ScratchFolder.h"
#include "tools/qvfbuild/Manifest.h"

namespace player::testing {

class LegacyContentTest : public CorePlayerTest {
protected:
    void SetUp() override {
        CorePlayerTest::SetUp();
        directory = nimbra::testing::scratchFolderPath("legacy-content");
        std::filesystem::create_directories(directory);
    }
    void TearDown() override {
        headless.reset();
        if (rootTimeline) {
            enterPlayer(*player(), [&] {
                if (SObject* node = rootTimeline->node())
                    player()->stageDisplayList()->removeAtDepth(player()->stageDisplayList()->root(),
                                                                node->depth, nullptr);
                rootTimeline.reset();
            });
        }
        CorePlayerTest::TearDown();
        std::filesystem::remove_all(directory);
    }
    // Builds the manifest (its files read from the directory), loads it
    // behind its root timeline and shows its first frame in a headless view
    // of width x height.
    void load(const std::string& manifest, int32_t width, int32_t height) {
        player()->makeSpriteTimelines();
        const std::vector<uint8_t> bytes = qvfbuild::buildFromManifest(manifest, directory);
        const std::filesystem::path path = directory / "movie.qvf";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        const std::string url = movieUrl(path);
        rootTimeline = attachRootAndLoad(url);
        ASSERT_TRUE(platform->timerFired(100000));
        // A movie from the network comes in its own time.
        if (url.rfind("file:", 0) != 0) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!player()->rootPlayer()->isLoadComplete() && std::chrono::steady_clock::now() < end) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                platform->timerFired(1);
            }
            ASSERT_TRUE(player()->rootPlayer()->isLoadComplete()) << url;
        }
        ASSERT_TRUE(player()->rootPlayer()->headerParsed());
        // The movie started on its first frame.
        ASSERT_TRUE(player()->contentHost().playerStarted());
        enterPlayer(*player(), [&] {
            headless = std::make_unique<HeadlessView>(player(), ViewSize{width, height}, directory.string());
        });
        ASSERT_NE(headless->view(), nullptr);
    }
    // Where the built movie is loaded from.
    virtual std::string movieUrl(const std::filesystem::path& path) { return "file://" + path.string(); }
    SObject* named(const char* name, SObject* parent = nullptr) {
        if (!parent) parent = rootTimeline->node();
        for (SObject* c = parent ? parent->firstChild : nullptr; c; c = c->nextSibling)
            if (c->name == player()->legacy().nameToAtom(name).word()) return c;
        return nullptr;
    }
    // The native (class, index) with self as this, from the root timeline;
    // the result is the caller's to release.
    ScriptAtom call(uint32_t cls, uint32_t index, ScriptObject* self, std::vector<ScriptAtom> args = {},
                    bool construct = false) {
        ScriptAtom made = ScriptAtom::undefined();
        makeLegacyNative(player()->legacy(), cls, index, construct, &made);
        QuillonStack& stack = player()->legacy().operandStack();
        for (size_t i = args.size(); i > 0; --i) stack.push(args[i - 1]);
        player()->legacy().callLegacyFunction(self, rootTimeline.get(), ScriptAtom::undefined(),
                                              int32_t(args.size()), construct, made.asObject(), 0, 0);
        const ScriptAtom result = stack.pop();
        ScriptAtom::release(&made);
        return result;
    }
    uint32_t pixel(int32_t x, int32_t y) {
        CpuDisplayContext* context = headless->context();
        return reinterpret_cast<const uint32_t*>(context->frontSurface()->storageRow(y))[x] & 0xFFFFFF;
    }

    std::filesystem::path directory;
    std::unique_ptr<ScriptThread> rootTimeline;
    std::unique_ptr<HeadlessView> headless;
};

} // namespace player::testing
