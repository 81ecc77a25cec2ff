// The fixture of the GL view tests: a stage of one background colour in a
// headless view whose client makes GL display contexts through one headless
// GL window, with the telemetry and resource helpers the tests share.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/gl/DrawableLayer.h"
#include "host/gl/GlConstants.h"
#include "player/content/ScriptThread.h"
#include "player/core/PlayerEntry.h"
#include "player/core/View.h"
#include "player/core/headless/HeadlessView.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/render/gl/view/GLDisplayContext.h"
#include "player/render/gl/view/GlViewContexts.h"
#include "player/telemetry/Telemetry.h"
#include "player/telemetry/TelemetryRecord.h"
#include "tests/support/scratch/ScratchFolder.h"
#include "tools/qvfbuild/Manifest.h"

namespace player::testing {

namespace fs = std::filesystem;

// The tag of a shape of one w x h rectangle (pixels) filled with colour.
inline std::string rectShapeTag(int32_t id, int32_t w, int32_t h, const char* colour) {
    return R"({"type": "shape", "id": )" + std::to_string(id) + R"(, "form": 4, "bounds": [0, )" +
           std::to_string(w * 20) + ", 0, " + std::to_string(h * 20) + R"(], "fills": [{"solid": ")" +
           colour + R"("}], "records": [{"move": [0, 0], "fill0": 1}, {"line": [)" + std::to_string(w * 20) +
           R"(, 0]}, {"line": [0, )" + std::to_string(h * 20) + R"(]}, {"line": [)" +
           std::to_string(-w * 20) + R"(, 0]}, {"line": [0, )" + std::to_string(-h * 20) + "]}]}, ";
}

// A place tag's matrix moving to (x, y) pixels.
inline std::string placedAt(int32_t x, int32_t y) {
    return R"("matrix": {"tx": )" + std::to_string(x * 20) + R"(, "ty": )" + std::to_string(y * 20) + "}";
}

// A resource of the device's list that counts what the device does to it.
struct CountingResource : GPUResource {
    using GPUResource::GPUResource;
    int32_t release() override {
        ++released;
        return 1;
    }
    bool restore() override {
        ++restored;
        return true;
    }
    int32_t released = 0, restored = 0;
};

// The string values a telemetry session records, by name.
struct StringValues : TelemetryRecordSink {
    void write(const TelemetryRecord& r) override {
        if (r.name && r.value.kind == TelemetryValueKind::kString)
            values.emplace_back(r.name, r.value.text ? r.value.text : "");
    }
    uint32_t bufferLength() const override { return 1024; }
    std::string valueOf(const std::string& name) const {
        for (const auto& [n, v] : values)
            if (n == name) return v;
        return "(none)";
    }
    std::vector<std::pair<std::string, std::string>> values;
};

class GLViewTest : public CorePlayerTest {
protected:
    void SetUp() override {
        CorePlayerTest::SetUp();
        directory = nimbra::testing::scratchFolderPath("gl-view");
        fs::create_directories(directory);
    }
    void TearDown() override {
        headless.reset();
        dropRootTimeline();
        CorePlayerTest::TearDown();
        fs::remove_all(directory);
    }
    // A stage of the background colour in a headless view of size whose
    // client makes contexts for engine through the headless GL window.
    void load(const char* background, int32_t engine, ViewSize size = {64, 48}) {
        loadTags(R"({"type": "background", "color": ")" + std::string(background) +
                     R"("}, {"type": "showFrame"})",
                 engine, size);
    }
    // The same with the root timeline's tags (a JSON list's items).
    void loadTags(const std::string& tags, int32_t engine, ViewSize size) {
        const std::string text =
            R"({"version": 10, "frameRate": 24, "frameSize": [0, 1280, 0, 960], "tags": [)" + tags + "]}";
        const std::vector<uint8_t> bytes = qvfbuild::buildFromManifest(text, directory);
        const fs::path path = directory / "movie.qvf";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // The root timeline on the stage: its first frame, played as the
        // movie starts, sets the colour.
        rootTimeline = attachRootAndLoad("file://" + path.string());
        ASSERT_TRUE(platform->timerFired(100000));
        enterPlayer(*player(), [&] { headless = std::make_unique<HeadlessView>(player(), size); });
        ASSERT_NE(headless->view(), nullptr);
        ASSERT_TRUE(contexts.available()) << contexts.error();
        headless->client()->engine = engine;
        headless->client()->contextMaker = [this](int32_t e, View* v, const ViewSize& s, const ViewSize& p) {
            return contexts.make(e, v, s, p);
        };
    }
    GLDisplayContext* context() { return dynamic_cast<GLDisplayContext*>(headless->displayContext()); }
    hostgl::GlContext& gl() { return contexts.window()->context(); }
    uint32_t shown(int32_t x, int32_t y) { return contexts.window()->layer().picture().pixel(x, y); }
    // A context of engine over a new target of the headless window, set
    // up; tweak changes the target first.
    template <typename Tweak>
    std::unique_ptr<GLDisplayContext> makeContext(int32_t engine, Tweak&& tweak) {
        auto target = std::make_unique<EAGLGpuDevice>(contexts.window());
        tweak(*target);
        std::unique_ptr<GLDisplayContext> c;
        if (engine == kRenderingEngineGPU)
            c = std::make_unique<GPUDisplayContext>(headless->view(), 64, 48, std::move(target));
        else
            c = std::make_unique<DirectDisplayContext>(headless->view(), 64, 48, std::move(target));
        return c;
    }

    void dropRootTimeline() {
        if (!rootTimeline || !player()) return;
        enterPlayer(*player(), [&] {
            DisplayList* stage = player()->stageDisplayList();
            if (SObject* node = rootTimeline->node())
                stage->removeAtDepth(stage->root(), node->depth, nullptr);
            rootTimeline.reset();
        });
    }

    std::unique_ptr<ScriptThread> rootTimeline;
    fs::path directory;
    HeadlessGlContexts contexts;
    std::unique_ptr<HeadlessView> headless;
};

} // namespace player::testing
