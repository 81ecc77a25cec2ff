// 1,000 shapes (solid, gradient and stroked squares) drawn for steady
// frames through the compositing context on Mesa (llvmpipe here: a CPU
// rasterizer), beside the software renderer painting the same shapes from
// their edges at four samples a pixel. After the first frame the GPU frame
// builds no mesh, flattens nothing, uploads no buffer and makes one draw
// call a region and a stroke: the counters of one steady frame say so.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/render/BenchRenderHost.h"
#include "platform/host/gl/GlCallRecorder.h"
#include "platform/host/gl/GlConstants.h"
#include "player/display/CharacterRecord.h"
#include "player/display/ShapeEdges.h"
#include "player/display/ShapeParser.h"
#include "player/display/tests/ShapeBytes.h"
#include "player/render/gl/compositing/GLCompositingContext.h"
#include "player/render/gl/device/EAGLGpuDevice.h"
#include "player/render/gl/device/HeadlessGpuWindow.h"
#include "player/render/gl/mesh/ShapeMesh.h"
#include "player/render/gl/mesh/ShapeMeshGroup.h"
#include "player/render/gl/view/GLDisplayContext.h"
#include "player/render/soft/raster/PaintBits.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/raster/RasterTables.h"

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

struct Scene {
    std::vector<std::vector<uint8_t>> bytes;
    std::vector<CharacterRecord> records;
    int32_t regions = 0, strokes = 0;

    Scene() : records(kColumns * kRows) {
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
    bool frame() {
        const SRECT whole{0, kWidth, 0, kHeight};
        if (!compositing->beginGpuFrameWithClear(&whole, 1, 0xFFFFFFFF)) return false;
        const MATRIX pixels = MATRIX::floating(0.05f, 0, 0, 0.05f);
        for (CharacterRecord& r : scene.records)
            compositing->drawShape(&r, pixels, ColorTransform(), nullptr, false, 10);
        compositing->endGpuFrame();
        window->context().Finish();
        return true;
    }
    Scene scene;
};

void BM_GpuShapesSteadyFrame(benchmark::State& state) {
    Gpu gpu;
    if (!gpu.compositing) {
        state.SkipWithError(gpu.error.c_str());
        return;
    }
    if (!gpu.frame()) {
        state.SkipWithError("the frame cannot begin");
        return;
    }
    const int32_t built = gpu.compositing->shapeGroupsBuilt();
    for (auto _ : state) gpu.frame();
    // One more steady frame, its GL calls counted.
    hostgl::GlCallRecorder recorder;
    gpu.window->context().setRecorder(&recorder);
    gpu.frame();
    gpu.window->context().setRecorder(nullptr);
    int32_t uploads = 0, draws = 0;
    for (const hostgl::GlCall& call : recorder.calls()) {
        uploads += call.name == "glBufferData" || call.name == "glBufferSubData";
        draws += call.name == "glDrawElements" || call.name == "glDrawArrays";
    }
    uint32_t flattenings = 0;
    for (CharacterRecord& r : gpu.scene.records)
        if (auto* g = dynamic_cast<ShapeMeshGroup*>(static_cast<CachedGpuShape*>(r.meshes[0])))
            for (ShapeMesh* m = g->first; m; m = m->next) flattenings += m->flattenings;
    state.counters["shapes"] = double(gpu.scene.records.size());
    state.counters["groups_built_after_first"] = double(gpu.compositing->shapeGroupsBuilt() - built);
    state.counters["flattenings_per_mesh"] = double(flattenings) / double(gpu.scene.records.size());
    state.counters["uploads_steady"] = double(uploads);
    state.counters["draws_steady"] = double(draws);
    state.counters["regions_and_strokes"] = double(gpu.scene.regions + gpu.scene.strokes);
}
BENCHMARK(BM_GpuShapesSteadyFrame)->Unit(benchmark::kMillisecond);

// The software renderer's steady frame of the same shapes: their edges built
// once (as a node keeps them), painted on one core.
void BM_SoftwareShapesFrame(benchmark::State& state) {
    BenchRenderHost host(false);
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
    for (auto _ : state) {
        context->reset();
        context->setBackground(0xFFFFFF, false, nullptr, 0);
        context->addShape(all, fills, nullptr, nullptr);
        paintBits(*context);
        context->reset();
    }
    state.counters["picture"] = pictureHash(surface);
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
BENCHMARK(BM_SoftwareShapesFrame)->Unit(benchmark::kMillisecond);

} // namespace
