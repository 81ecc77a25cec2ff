// One frame of a headless player at 1024 x 768: 300 bitmaps of 32 x 32
// pixels (shapes filled with one bitmap) move every frame; the frame tick
// runs and the headless view draws: the dirty rectangles painted through the
// render entry and presented into the shown picture. Beside it the parts
// alone (the tick without a draw, the render entry without the view) and
// cairo compositing the same bitmaps at the same places over the background.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/HeapEnterFrame.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/PlayerEntry.h"
#include "player/core/View.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "player/core/headless/HeadlessView.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/foundation/CTGlobals.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/codecs/EncodeWriter.h"
#include "player/render/soft/codecs/PngEncoder.h"
#include "player/render/soft/surface/CpuBitmapSurface.h"
#include "player/render/soft/surface/SurfaceFormat.h"
#include "tools/qvfbuild/Manifest.h"
#include "tools/qvfbuild/QvfBuilder.h"

namespace {

constexpr int32_t kWidth = 1024, kHeight = 768, kBitmaps = 300, kSide = 32;

// The pixel of the bitmaps at (x, y): an opaque gradient.
uint32_t bitmapPixel(int32_t x, int32_t y) {
    return 0xFF000000u | uint32_t(x * 8) << 16 | uint32_t(y * 8) << 8 | 0x80u;
}

// Where bitmap i is in frame f (whole pixels, inside the stage).
void placeOf(int32_t i, int64_t f, int32_t& x, int32_t& y) {
    x = int32_t((i * 37 + f * (1 + i % 5)) % (kWidth - kSide));
    y = int32_t((i * 53 + f * (1 + i % 3)) % (kHeight - kSide));
}

struct AdvancingTimelines : player::TickTimelines {
    void advanceFrame(player::ScriptThread* timeline) override { timeline->advanceFrame(1); }
};

struct FrameSetup {
    player::HeadlessPlatform* platform = nullptr;
    player::HeadlessView* view = nullptr;
    std::unique_ptr<player::ScriptThread> root;
    AdvancingTimelines timelines;
    std::vector<player::SObject*> nodes;
    int64_t frame = 0;

    player::HeadlessPlayer* player() const { return platform->player(); }
    player::DisplayList* stage() const { return player()->stageDisplayList(); }
    // Every bitmap to its place in the next frame.
    void move() {
        ++frame;
        for (int32_t i = 0; i < int32_t(nodes.size()); ++i) {
            int32_t x, y;
            placeOf(i, frame, x, y);
            nodes[size_t(i)]->matrix.tx = x * 20;
            nodes[size_t(i)]->matrix.ty = y * 20;
            nodes[size_t(i)]->invalidate(player::kNodeChanged);
        }
    }
    void advance() { player()->advanceClock(uint64_t(std::ceil(player()->frameTick().frameInterval()))); }
};

std::string manifestText() {
    std::string tags = R"({"type": "background", "color": "#204060"},)";
    // The bitmap character (its store is made below, the player makes none).
    tags += R"({"type": "bitmap", "code": 20, "id": 1, "png": "bitmap.png"},)";
    tags += R"({"type": "showFrame"},)";
    tags += R"({"type": "shape", "id": 2, "bounds": [0, 640, 0, 640],
                "fills": [{"bitmap": 1, "matrix": {"a": 20, "d": 20}, "clipped": true, "smooth": false}],
                "records": [{"move": [0, 0], "fill0": 1}, {"line": [640, 0]}, {"line": [0, 640]},
                            {"line": [-640, 0]}, {"line": [0, -640]}]},)";
    for (int32_t i = 0; i < kBitmaps; ++i)
        tags += R"({"type": "place", "depth": )" + std::to_string(i + 1) + R"(, "id": 2},)";
    tags += R"({"type": "showFrame"})";
    return R"({"version": 10, "frameRate": 60, "frameSize": [0, )" + std::to_string(kWidth * 20) + ", 0, " +
           std::to_string(kHeight * 20) + R"(], "tags": [)" + tags + "]}";
}

FrameSetup& frameSetup() {
    static FrameSetup* setup = [] {
        auto* s = new FrameSetup;
        HXgc::GCHeapConfig config;
        config.initialPages = 8192;
        HXgc::GCHeap::init(config);
        HXgc::GC* gc = nullptr;
        {
            HXgc::HeapEnterFrame frame;
            gc = new HXgc::GC(HXgc::GCHeap::instance());
        }
        auto* globals = new player::CTGlobals;
        s->platform = new player::HeadlessPlatform(new player::HeadlessPlayer(globals, gc));
        player::HeadlessPlayer* p = s->player();
        // The bitmap's picture, for the content file.
        const std::string folder = "/tmp/nimbra-frame-bench-" + std::to_string(::getpid());
        std::filesystem::create_directories(folder);
        {
            player::HeadlessRenderHost host(p);
            player::CpuBitmapSurface picture(&host, kSide, kSide, player::kSurfaceArgb32);
            for (int32_t y = 0; y < kSide; ++y)
                for (int32_t x = 0; x < kSide; ++x)
                    reinterpret_cast<uint32_t*>(picture.storageRow(y))[x] = bitmapPixel(x, y);
            player::FileEncodeWriter writer(folder + "/bitmap.png");
            player::PngEncoder::encode(&picture, player::SRECT{0, kSide, 0, kSide}, &writer, true);
        }
        const std::vector<uint8_t> file = qvfbuild::buildFromManifest(manifestText(), folder);
        const std::string path = folder + "/frame.qvf";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        enterPlayer(*p, [&] { p->loading().loadMovie("file://" + path); });
        s->platform->timerFired(100000);
        std::filesystem::remove_all(folder);
        enterPlayer(*p, [&] {
            s->root = std::make_unique<player::ScriptThread>(&p->contentHost());
            s->root->attachToPlayer(p->rootPlayer(), p->stageDisplayList());
            s->view = new player::HeadlessView(p, {kWidth, kHeight});
        });
        p->frameTick().state().timelines = &s->timelines;
        p->frameTick().state().frameTimelines.add(s->root.get());
        // The first frame defines the bitmap; its pixels are given here.
        s->advance();
        s->platform->frameTimerFired();
        enterPlayer(*p, [&] {
            player::CharacterRecord* bitmap = p->rootPlayer()->findCharacter(1);
            auto* store =
                new player::BitmapDataCore(&s->view->renderHost(), kSide, kSide, false, 0xFF000000, false);
            for (int32_t y = 0; y < kSide; ++y)
                for (int32_t x = 0; x < kSide; ++x) store->setPixel32(x, y, bitmapPixel(x, y));
            if (bitmap) bitmap->bitmap = static_cast<player::SBitmapCore*>(store);
        });
        s->advance();
        s->platform->frameTimerFired();
        for (player::SObject* c = s->root->node() ? s->root->node()->firstChild : nullptr; c;
             c = c->nextSibling)
            s->nodes.push_back(c);
        // The timeline stays on its last frame (looping would remove the
        // bitmaps); the benchmark moves them.
        p->frameTick().state().frameTimelines.remove(s->root.get());
        return s;
    }();
    return *setup;
}

// The tick and the view's draw, as the headless platform runs them.
void BM_FrameTickAndDraw(benchmark::State& state) {
    FrameSetup& s = frameSetup();
    for (auto _ : state) {
        enterPlayer(*s.player(), [&] { s.move(); });
        s.advance();
        s.platform->frameTimerFired();
    }
    state.counters["bitmaps"] = double(s.nodes.size());
    state.counters["presented"] = double(s.view->lastPresented().size());
}
BENCHMARK(BM_FrameTickAndDraw)->Unit(benchmark::kMillisecond);

// The same frame's tick without a draw (the changes wait for the next
// paint).
void BM_FrameTickOnly(benchmark::State& state) {
    FrameSetup& s = frameSetup();
    for (auto _ : state) {
        enterPlayer(*s.player(), [&] { s.move(); });
        s.advance();
        s.player()->frameTick().doPlay(1);
    }
}
BENCHMARK(BM_FrameTickOnly)->Unit(benchmark::kMillisecond);

// The render entry alone: the dirty rectangles of the moved bitmaps painted.
void BM_FrameRenderEntryOnly(benchmark::State& state) {
    FrameSetup& s = frameSetup();
    for (auto _ : state) {
        state.PauseTiming();
        enterPlayer(*s.player(), [&] { s.move(); });
        state.ResumeTiming();
        enterPlayer(*s.player(), [&] {
            s.stage()->render();
            s.stage()->clearScreenRegions();
        });
    }
}
BENCHMARK(BM_FrameRenderEntryOnly)->Unit(benchmark::kMillisecond);

// The view's draw alone: the render entry through the view, then the
// painted rectangles presented.
void BM_FrameViewDrawOnly(benchmark::State& state) {
    FrameSetup& s = frameSetup();
    for (auto _ : state) {
        state.PauseTiming();
        enterPlayer(*s.player(), [&] { s.move(); });
        state.ResumeTiming();
        s.view->drawFrame();
    }
}
BENCHMARK(BM_FrameViewDrawOnly)->Unit(benchmark::kMillisecond);

// cairo: the background and the same 300 bitmaps at the same places.
void BM_CairoComposite(benchmark::State& state) {
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
    cairo_surface_flush(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x)
            reinterpret_cast<uint32_t*>(data + y * stride)[x] = bitmapPixel(x, y);
    cairo_surface_mark_dirty(image);
    cairo_t* cr = cairo_create(target);
    int64_t frame = 0;
    for (auto _ : state) {
        ++frame;
        cairo_set_source_rgb(cr, 0x20 / 255.0, 0x40 / 255.0, 0x60 / 255.0);
        cairo_paint(cr);
        for (int32_t i = 0; i < kBitmaps; ++i) {
            int32_t x, y;
            placeOf(i, frame, x, y);
            cairo_set_source_surface(cr, image, x, y);
            cairo_rectangle(cr, x, y, kSide, kSide);
            cairo_fill(cr);
        }
        cairo_surface_flush(target);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(target));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(image);
    cairo_surface_destroy(target);
}
BENCHMARK(BM_CairoComposite)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
