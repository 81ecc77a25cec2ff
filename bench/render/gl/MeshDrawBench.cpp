// Steady frames through the compositing context on Mesa (llvmpipe here: a
// CPU rasterizer, so these are this machine's figures, not a device's),
// beside the software renderer painting the same frame at four samples a
// pixel on one core and in bands: 1,000 shapes (solid, gradient and stroked
// squares), with and without 200 bitmaps, at 1024 × 768; and the game's
// frame (bench_render_game's scene), beside the software painting it at
// low quality on one core. After the first frame a GPU frame
// compiles no program, builds no mesh, flattens nothing and uploads no
// buffer or texture: the counters of one steady frame say so, with its draw
// calls.
// Steady frames follow each other as a player's do: each ends in a flush
// (what presenting submits) and the run waits for the GPU once, at its
// end, so the time a frame is the rate frames are finished at and the CPU
// time is the main thread's alone. With wait:1 every frame is waited for
// (glFinish) before the next begins: one frame's latency, with the waiting
// the main thread does on Mesa's software rasterizer. With wait:2 the
// frames are paced as a player's are: each begins with the GPU idle, the
// last frame waited for outside the timed part, as a frame tick finds it
// when the GPU takes less than a frame's interval. Only then is the CPU
// time what the frame itself costs the main thread: back to back, Mesa
// queues scenes until it holds 64 and from then on waits for each one
// before the next begins, a sleep and wake a frame that a paced player
// never meets (and a frame waited for in the timed part counts the same).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/render/BenchRenderHost.h"
#include "bench/render/GameFrameScene.h"
#include "bench/render/GameFrameSoftware.h"
#include "bench/render/gl/StarShapes.h"
#include "host/gl/GlCallRecorder.h"
#include "host/gl/GlConstants.h"
#include "player/display/CharacterRecord.h"
#include "player/display/ShapeEdges.h"
#include "player/display/ShapeParser.h"
#include "player/display/tests/ShapeBytes.h"
#include "player/foundation/BackgroundThreadManager.h"
#include "player/render/gl/compositing/GLCompositingContext.h"
#include "player/render/gl/device/EAGLGpuDevice.h"
#include "player/render/gl/device/HeadlessGpuWindow.h"
#include "player/render/gl/mesh/ShapeMesh.h"
#include "player/render/gl/mesh/ShapeMeshGroup.h"
#include "player/render/gl/view/GLDisplayContext.h"
#include "player/render/soft/fills/BitmapFillData.h"
#include "player/render/soft/raster/PaintBits.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/raster/RasterTables.h"
#include "player/render/soft/vector/GpuStyles.h"

namespace {

using namespace player;

constexpr int32_t kWidth = 1024, kHeight = 768, kColumns = 40, kRows = 25, kCell = 500;

// Shape records written bit by bit (code 83: RGBA, extended line styles).
struct ShapeWriter : ShapeBytes {
    void rgba(uint32_t argb) {
        ShapeBytes::rgba(uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24));
    }
};

// Kind 0 solid, 1 linear gradient, 2 solid with a 60-twip stroke: a square
// of 400 twips at (x, y).
std::vector<uint8_t> squareShape(int32_t kind, int32_t x, int32_t y, uint32_t color) {
    ShapeWriter s;
    s.u8(1);
    if (kind == 1) {
        s.u8(0x10);
        // The gradient square scaled to the shape: 400 / 32768 in 16.16.
        s.bits(1, 1);
        s.bits(18, 5);
        s.sbits(800, 18);
        s.sbits(800, 18);
        s.bits(0, 1);
        s.bits(17, 5);
        s.sbits(x + 200, 17);
        s.sbits(y + 200, 17);
        s.u8(2);
        s.u8(0);
        s.rgba(color);
        s.u8(255);
        s.rgba(0xFF000000 | ~color);
    } else {
        s.u8(0x00);
        s.rgba(color);
    }
    const bool stroked = kind == 2;
    s.u8(stroked ? 1 : 0);
    if (stroked) {
        s.u16(60);
        s.u16(0x0000);
        s.rgba(0xFF202020);
    }
    s.flush();
    s.bits(1, 4);
    s.bits(stroked ? 1 : 0, 4);
    s.bits(0, 1);
    s.bits(stroked ? 0x0B : 0x03, 5);
    s.bits(17, 5);
    s.sbits(x, 17);
    s.sbits(y, 17);
    s.bits(1, 1);
    if (stroked) s.bits(1, 1);
    s.line(400, 0);
    s.line(0, 400);
    s.line(-400, 0);
    s.line(0, -400);
    s.end();
    return s.bytes;
}

// 200 opaque bitmaps of 40 × 40 pixels, 20 a row, over the shapes.
constexpr int32_t kBitmaps = 200, kBitmapSide = 40, kBitmapColumns = 20;

uint32_t bitmapColour(int32_t x, int32_t y) {
    return 0xFF000000u | uint32_t(x * 6) << 16 | uint32_t(y * 6) << 8 | uint32_t((x ^ y) * 4 & 0xFF);
}

// Where bitmap i lies, in pixels.
SPOINT bitmapOrigin(int32_t i) {
    return {(i % kBitmapColumns) * 51 + 2, (i / kBitmapColumns) * 76 + 20};
}

struct Scene {
    std::vector<std::vector<uint8_t>> bytes;
    std::vector<CharacterRecord> records;
    std::vector<std::unique_ptr<SBitmapCore>> bitmaps;
    int32_t regions = 0, strokes = 0;

    Scene() : records(kColumns * kRows) {
        for (int32_t i = 0; i < kBitmaps; ++i) {
            bitmaps.push_back(std::make_unique<SBitmapCore>());
            gameframe::fillBitmap(*bitmaps.back(), kBitmapSide, bitmapColour);
        }
        for (int32_t i = 0; i < kColumns * kRows; ++i) {
            const int32_t kind = i % 3;
            bytes.push_back(squareShape(kind, (i % kColumns) * kCell + 50, (i / kColumns) * kCell + 50,
                                        0xFF000000u | uint32_t(i * 2654435761u >> 8)));
            regions += 1;
            strokes += kind == 2;
        }
        for (size_t i = 0; i < records.size(); ++i) {
            records[i].kind = kShapeChar;
            records[i].definitionCode = 83;
            records[i].data = bytes[i].data();
            records[i].dataLength = int32_t(bytes[i].size());
        }
    }
};

struct Gpu {
    std::unique_ptr<HeadlessGpuWindow> window;
    std::unique_ptr<GPUDisplayContext> context;
    GLCompositingContext* compositing = nullptr;
    std::string error;

    Gpu() {
        window = HeadlessGpuWindow::create(kWidth, kHeight, &error);
        if (!window) return;
        context = std::make_unique<GPUDisplayContext>(nullptr, kWidth, kHeight,
                                                      std::make_unique<EAGLGpuDevice>(window.get()));
        if (!context->initDevice() || !context->makeCurrent() || !(compositing = context->compositing())) {
            error = "no GPU display context";
            return;
        }
        compositing->setAntiAliasFactor(1);
    }
    ~Gpu() {
        if (compositing) compositing->meshCache().clear();
        for (CharacterRecord& r : scene.records) r.meshes[0] = nullptr;
    }
    bool frame(bool withBitmaps = false) {
        const SRECT whole{0, kWidth, 0, kHeight};
        if (!compositing->beginGpuFrameWithClear(&whole, 1, 0xFFFFFFFF)) return false;
        const MATRIX pixels = MATRIX::floating(0.05f, 0, 0, 0.05f);
        for (CharacterRecord& r : scene.records)
            compositing->drawShape(&r, pixels, ColorTransform(), nullptr, false, 10);
        if (withBitmaps) {
            // One bitmap pixel to a device pixel, at whole pixels.
            const SRECT bounds{0, kBitmapSide * 20, 0, kBitmapSide * 20};
            for (int32_t i = 0; i < kBitmaps; ++i) {
                const SPOINT at = bitmapOrigin(i);
                compositing->drawBitmap(scene.bitmaps[size_t(i)].get(), bounds,
                                        MATRIX::floating(0.05f, 0, 0, 0.05f, at.x, at.y), ColorTransform(),
                                        nullptr, false);
            }
        }
        compositing->endGpuFrame();
        window->context().Flush();
        return true;
    }
    Scene scene;
};

// Steady frames of draw: back to back (wait 0) and the last waited for;
// each waited for after it (1); or each begun with the GPU idle, the wait
// for the last one not timed (2).
template <typename Draw>
void steadyFrames(benchmark::State& state, Gpu& gpu, int64_t wait, Draw draw) {
    benchmark::IterationCount frames = 0;
    for (auto _ : state) {
        if (wait == 2) {
            state.PauseTiming();
            gpu.window->context().Finish();
            // Mesa's threads asleep again, as a frame tick finds them.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            state.ResumeTiming();
        }
        draw();
        if (wait == 1 || (wait == 0 && ++frames == state.max_iterations)) gpu.window->context().Finish();
    }
}

// What one steady frame asks of GL, from its recorded calls.
// Besides the draws and uploads: the frame's calls in all, its clears,
// flushes and finishes (the frame's own, the present's flush among them),
// and the triangles its draws hand the rasterizer.
struct SteadyCalls {
    int32_t programs = 0, bufferUploads = 0, textureUploads = 0, draws = 0, calls = 0, clears = 0,
            flushes = 0, finishes = 0;
    int64_t triangles = 0;
    explicit SteadyCalls(const hostgl::GlCallRecorder& recorder) {
        for (const hostgl::GlCall& call : recorder.calls()) {
            ++calls;
            programs += call.name == "glLinkProgram";
            bufferUploads += call.name == "glBufferData" || call.name == "glBufferSubData";
            textureUploads += call.name == "glTexImage2D" || call.name == "glTexSubImage2D";
            clears += call.name == "glClear";
            flushes += call.name == "glFlush";
            finishes += call.name == "glFinish";
            if (call.name == "glDrawElements" || call.name == "glDrawArrays") {
                ++draws;
                triangles += trianglesOf(call);
            }
        }
    }
    // The mode and count of a draw: "4, 96, ..." for elements, "5, 0, 4"
    // for arrays.
    static int64_t trianglesOf(const hostgl::GlCall& call) {
        long mode = 0, first = 0, count = 0;
        const int read = call.name == "glDrawArrays"
                             ? std::sscanf(call.arguments.c_str(), "%ld, %ld, %ld", &mode, &first, &count) - 1
                             : std::sscanf(call.arguments.c_str(), "%ld, %ld", &mode, &count);
        if (read < 2) return 0;
        if (mode == hostgl::kTriangles) return count / 3;
        // Strips and fans; points and lines draw no triangles.
        if (mode != hostgl::kTriangleStrip && mode != hostgl::kTriangleFan) return 0;
        return count >= 3 ? count - 2 : 0;
    }
    void report(benchmark::State& state) const {
        state.counters["programs_steady"] = programs;
        state.counters["buffer_uploads_steady"] = bufferUploads;
        state.counters["texture_uploads_steady"] = textureUploads;
        state.counters["draws_steady"] = draws;
        state.counters["calls_steady"] = calls;
        state.counters["clears_steady"] = clears;
        state.counters["flushes_steady"] = flushes;
        state.counters["finishes_steady"] = finishes;
        state.counters["triangles_steady"] = double(triangles);
    }
};

void BM_GpuShapesSteadyFrame(benchmark::State& state) {
    const bool withBitmaps = state.range(0) != 0;
    Gpu gpu;
    if (!gpu.compositing) {
        state.SkipWithError(gpu.error.c_str());
        return;
    }
    // chained:1 keeps every gradient ramp texture, as a class 3 device
    // does; this machine's device reuses the ramps of a home run. Batched
    // gradients sample rows of the ramp atlas instead, on either device.
    if (state.range(2) != 0) gpu.context->compositingSwitches_.deviceClass = 3;
    if (!gpu.frame(withBitmaps)) {
        state.SkipWithError("the frame cannot begin");
        return;
    }
    gpu.window->context().Finish();
    const int32_t built = gpu.compositing->shapeGroupsBuilt();
    steadyFrames(state, gpu, state.range(1), [&] { gpu.frame(withBitmaps); });
    // One more steady frame, its GL calls counted.
    hostgl::GlCallRecorder recorder;
    gpu.window->context().setRecorder(&recorder);
    const int64_t batched = gpu.compositing->batchedDraws(), kept = gpu.compositing->keptDraws();
    gpu.frame(withBitmaps);
    gpu.window->context().setRecorder(nullptr);
    const SteadyCalls calls(recorder);
    calls.report(state);
    // Batched draws of the steady frame, and those its kept runs answered.
    state.counters["batched_steady"] = double(gpu.compositing->batchedDraws() - batched);
    state.counters["kept_steady"] = double(gpu.compositing->keptDraws() - kept);
    uint32_t flattenings = 0;
    for (CharacterRecord& r : gpu.scene.records)
        if (auto* g = dynamic_cast<ShapeMeshGroup*>(static_cast<CachedGpuShape*>(r.meshes[0])))
            for (ShapeMesh* m = g->first; m; m = m->next) flattenings += m->flattenings;
    state.counters["shapes"] = double(gpu.scene.records.size());
    state.counters["groups_built_after_first"] = double(gpu.compositing->shapeGroupsBuilt() - built);
    state.counters["flattenings_per_mesh"] = double(flattenings) / double(gpu.scene.records.size());
    state.counters["regions_and_strokes"] = double(gpu.scene.regions + gpu.scene.strokes);
    state.counters["bitmaps"] = withBitmaps ? kBitmaps : 0;
    // Ramp textures of unbatched gradients, and rows of batched ones.
    state.counters["ramps"] = gpu.compositing->ramps().size();
    int32_t rows = 0;
    for (int32_t wrap = 0; wrap < RampAtlas::kWraps; ++wrap) rows += gpu.compositing->rampAtlas().ramps(wrap);
    state.counters["ramp_rows"] = rows;
}
BENCHMARK(BM_GpuShapesSteadyFrame)
    ->ArgNames({"bitmaps", "wait", "chained"})
    ->ArgsProduct({{0, 1}, {0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The edges of a rectangle in subpixels filled with fill.
REdge* rectangleEdges(RenderHost* host, RColor* fill, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    REdge* head = nullptr;
    EdgeSink sink(host, nullptr, &head);
    sink.fill1 = fill;
    sink.rule = REdge::kRuleWinding;
    const SPOINT corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (int32_t k = 0; k < 4; ++k) {
        SCURVE c;
        c.setLine(corners[k], corners[(k + 1) % 4]);
        REdge::add(sink, c);
    }
    return head;
}

// The software renderer's steady frame of the same shapes (and bitmaps):
// their edges built once (as a node keeps them), painted on one core or in
// 7 bands on the background pool.
void BM_SoftwareShapesFrame(benchmark::State& state) {
    const bool withBitmaps = state.range(0) != 0;
    const int32_t bands = int32_t(state.range(1));
    ensureBenchHeap();
    HXgc::GCSpinLock lock;
    BackgroundThreadManager pool(lock, 16);
    BenchRenderHost host(bands > 0);
    if (bands > 0) host.globals()->backgroundThreads = &pool;
    initRasterTables(host);
    CpuBitmapSurface surface(&host, kWidth, kHeight, 2);
    surface.lock(nullptr, 0);
    auto context = std::make_unique<RasterContext>(host.globals(), &host);
    context->setup(&surface, nullptr, 4);
    Scene scene;
    REdge* all = nullptr;
    RColor* fills = nullptr;
    const MATRIX samples = MATRIX::floating(0.2f, 0, 0, 0.2f);
    for (const std::vector<uint8_t>& bytes : scene.bytes) {
        REdge* edges = nullptr;
        ShapeEdgeTarget target;
        target.raster = context.get();
        target.edges = &edges;
        target.colors = &fills;
        ShapeParser parser(nullptr, nullptr, nullptr, bytes.data(), 0, int32_t(bytes.size()), samples);
        parser.hasAlpha = 1;
        parser.lineStyleForm = 2;
        parser.aaFactor = 4;
        buildShapeEdges(parser, target, true, false);
        if (!edges) continue;
        REdge* tail = edges;
        while (tail->next) tail = tail->next;
        tail->next = all;
        all = edges;
    }
    // The bitmaps above the shapes, one bitmap pixel to a device pixel.
    std::vector<std::unique_ptr<RColor>> bitmapFills;
    std::vector<REdge*> bitmapEdges;
    for (int32_t i = 0; withBitmaps && i < kBitmaps; ++i) {
        const SPOINT at = bitmapOrigin(i);
        auto fill = std::make_unique<RColor>();
        fill->setBitmap(nullptr, scene.bitmaps[size_t(i)].get(),
                        BitmapFillData::kClamp | BitmapFillData::kHardEdges, MATRIX(),
                        MATRIX::fixed(0x10000, 0, 0, 0x10000, -at.x * 65536, -at.y * 65536));
        fill->orderKey = uint32_t(scene.records.size()) + uint32_t(i) + 1;
        bitmapEdges.push_back(rectangleEdges(&host, fill.get(), at.x * 4, at.y * 4, (at.x + kBitmapSide) * 4,
                                             (at.y + kBitmapSide) * 4));
        bitmapFills.push_back(std::move(fill));
    }
    for (auto _ : state) {
        context->reset();
        context->setBackground(0xFFFFFF, false, nullptr, 0);
        context->addShape(all, fills, nullptr, nullptr);
        for (size_t i = 0; i < bitmapFills.size(); ++i) {
            bitmapFills[i]->setup(context.get());
            context->addShape(bitmapEdges[i], bitmapFills[i].get(), nullptr, nullptr);
        }
        context->forcedBands = bands;
        paintBits(*context);
        context->reset();
    }
    state.counters["picture"] = pictureHash(surface);
    bitmapFills.clear();
    for (REdge* e : bitmapEdges) REdge::freeList(e);
    host.globals()->backgroundThreads = nullptr;
    context.reset();
    REdge::freeList(all);
    while (fills) {
        RColor* next = fills->next;
        fills->releasePaint();
        delete fills;
        fills = next;
    }
    surface.unlock(0);
}
BENCHMARK(BM_SoftwareShapesFrame)
    ->ArgNames({"bitmaps", "bands"})
    ->ArgsProduct({{0, 1}, {0, 7}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The game's frame (bench_render_game's scene) through the compositing
// context: the repeating pattern, the board's mask as a stencil clip level,
// the tiles as unsmoothed bitmap rectangles inside it, the buttons'
// gradients and the digits' solid segments, in twips under a 1/20 matrix.
struct GpuGameFrame {
    std::vector<gameframe::Piece> pieces = gameframe::makeFrame();
    SBitmapCore pattern, picture;
    GpuGameFrame() {
        gameframe::fillBitmap(pattern, gameframe::kPatternSide, gameframe::patternColour);
        gameframe::fillBitmap(picture, gameframe::kPictureSide, gameframe::pictureColour);
    }
    bool draw(Gpu& gpu) {
        GLCompositingContext& c = *gpu.compositing;
        const SRECT whole{0, kWidth, 0, kHeight};
        if (!c.beginGpuFrameWithClear(&whole, 1, 0xFF000000)) return false;
        GpuRenderState state;
        state.matrix = MATRIX::floating(0.05f, 0, 0, 0.05f);
        bool clipped = false;
        for (const gameframe::Piece& p : pieces) {
            using gameframe::Piece;
            if (clipped && p.kind != Piece::kTile) {
                c.popClip();
                clipped = false;
            }
            const float x0 = float(p.x0 * 20), y0 = float(p.y0 * 20), x1 = float(p.x1 * 20),
                        y1 = float(p.y1 * 20);
            switch (p.kind) {
            case Piece::kPattern: {
                GPUBitmapFill f;
                f.texture = &pattern;
                f.repeat = 1;
                f.setMatrix(FMATRIX{20, 0, 0, 20, 0, 0});
                if (c.setFill(state, 0, f, nullptr, 0)) c.drawRect(x0, y0, x1, y1);
                break;
            }
            case Piece::kBoardMask: {
                c.beginClip(SRECT{int32_t(p.x0), int32_t(p.x1), int32_t(p.y0), int32_t(p.y1)});
                const GPUSolidFill f(0xFFFFFFFF);
                if (c.setFill(state, 0, f, nullptr, 0)) c.drawRect(x0, y0, x1, y1);
                c.endClipDefinition();
                clipped = true;
                break;
            }
            case Piece::kTile: {
                GPUBitmapFill f;
                f.texture = &picture;
                f.setMatrix(
                    FMATRIX{20, 0, 0, 20, float((p.x0 - p.sourceX) * 20), float((p.y0 - p.sourceY) * 20)});
                if (c.setFill(state, 0, f, nullptr, 0)) c.drawRect(x0, y0, x1, y1);
                break;
            }
            case Piece::kButton: {
                GPUGradientFill f(0);
                const uint32_t colours[2] = {p.colour, 0xFF000000u | ~p.colour};
                const uint8_t ratios[2] = {0, 255};
                f.setStops(2, colours, ratios);
                f.matrix = FMATRIX{(x1 - x0) / 32768, 0, 0, (y1 - y0) / 32768, (x0 + x1) / 2, (y0 + y1) / 2};
                if (c.setFill(state, 0, f, nullptr, 0)) c.drawRect(x0, y0, x1, y1);
                break;
            }
            case Piece::kDigit: {
                const GPUSolidFill f(p.colour);
                if (c.setFill(state, 0, f, nullptr, 0)) c.drawRect(x0, y0, x1, y1);
                break;
            }
            }
        }
        if (clipped) c.popClip();
        c.endGpuFrame();
        gpu.window->context().Flush();
        return true;
    }
};

void BM_GpuGameSteadyFrame(benchmark::State& state) {
    Gpu gpu;
    if (!gpu.compositing) {
        state.SkipWithError(gpu.error.c_str());
        return;
    }
    // The game plays at low quality: no anti-aliasing, as the software
    // frame it is set beside.
    if (state.range(0) == 0) gpu.context->setAntialiasLevel(0, true);
    GpuGameFrame game;
    if (!game.draw(gpu)) {
        state.SkipWithError("the frame cannot begin");
        return;
    }
    gpu.window->context().Finish();
    steadyFrames(state, gpu, state.range(1), [&] { game.draw(gpu); });
    hostgl::GlCallRecorder recorder;
    gpu.window->context().setRecorder(&recorder);
    const int64_t batched = gpu.compositing->batchedDraws(), kept = gpu.compositing->keptDraws();
    game.draw(gpu);
    gpu.window->context().setRecorder(nullptr);
    SteadyCalls(recorder).report(state);
    state.counters["batched_steady"] = double(gpu.compositing->batchedDraws() - batched);
    state.counters["kept_steady"] = double(gpu.compositing->keptDraws() - kept);
    state.counters["pieces"] = double(game.pieces.size());
}
BENCHMARK(BM_GpuGameSteadyFrame)
    ->ArgNames({"antialias", "wait"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
// Paced, a frame takes about twenty times its timed part: a shorter
// timed total keeps the run to seconds.
BENCHMARK(BM_GpuGameSteadyFrame)
    ->ArgNames({"antialias", "wait"})
    ->ArgsProduct({{0, 1}, {2}})
    ->MinTime(0.2)
    ->Unit(benchmark::kMillisecond);

// BM_LargeShapeMesh's star (or column) as a shape character drawn in
// steady frames: the star's fill by stencil then cover (its fan counted
// and covered, 74,000 triangles a pass), the column's by its trapezoids'
// triangles. The mesh is built in the first frame; the CPU time is the
// main thread's.
void BM_GpuLargeShapeSteadyFrame(benchmark::State& state) {
    Gpu gpu;
    if (!gpu.compositing) {
        state.SkipWithError(gpu.error.c_str());
        return;
    }
    const benchstars::StarRecords records(benchstars::starsOf(state.range(0)));
    CharacterRecord record;
    record.kind = kShapeChar;
    record.definitionCode = 22;
    record.data = records.bytes.data();
    record.dataLength = int32_t(records.bytes.size());
    // The column is 176,000 twips tall: a tenth of the star's scale.
    const float scale = state.range(0) ? 0.004f : 0.05f;
    const auto frame = [&] {
        const SRECT whole{0, kWidth, 0, kHeight};
        if (!gpu.compositing->beginGpuFrameWithClear(&whole, 1, 0xFFFFFFFF)) return false;
        gpu.compositing->drawShape(&record, MATRIX::floating(scale, 0, 0, scale), ColorTransform(), nullptr,
                                   false, 10);
        gpu.compositing->endGpuFrame();
        gpu.window->context().Flush();
        return true;
    };
    if (!frame()) {
        state.SkipWithError("the frame cannot begin");
        return;
    }
    gpu.window->context().Finish();
    steadyFrames(state, gpu, state.range(1), frame);
    hostgl::GlCallRecorder recorder;
    gpu.window->context().setRecorder(&recorder);
    frame();
    gpu.window->context().setRecorder(nullptr);
    SteadyCalls(recorder).report(state);
    int32_t stencil = 0;
    if (auto* g = dynamic_cast<ShapeMeshGroup*>(static_cast<CachedGpuShape*>(record.meshes[0])))
        for (ShapeMesh* m = g->first; m; m = m->next)
            for (MeshFillRegion* region : m->regions) stencil += region->drawnByStencil();
    state.counters["stencil_regions"] = stencil;
    gpu.compositing->meshCache().clear();
    record.meshes[0] = nullptr;
}
BENCHMARK(BM_GpuLargeShapeSteadyFrame)
    ->ArgNames({"column", "wait"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The same frame painted by the software renderer on this thread at the
// game's low quality: the CPU time a GPU frame's thread is set against.
void BM_SoftwareGameFrame(benchmark::State& state) {
    gameframe::OursFrame ours(gameframe::makeFrame(), 1);
    ours.paint(0);
    for (auto _ : state) ours.paint(0);
}
BENCHMARK(BM_SoftwareGameFrame)->Unit(benchmark::kMillisecond);

} // namespace
