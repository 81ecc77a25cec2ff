// A raster context over a locked CPU surface with its allocators, the row
// loop of the paint stage without bands, and helpers that build shapes from
// rectangles and segments.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestRenderHost.h"
#include "player/render/soft/raster/BlockAllocator.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/raster/RowRuns.h"

namespace player {

// What the display list gives edge building: its raster context.
class FakeDisplayList : public EdgeDisplayList {
public:
    bool gpuEdges() const override { return edges; }
    bool gpuStrokes() const override { return strokes; }
    RasterContext* rasterContext() const override { return context; }
    bool edges = false;
    bool strokes = false;
    RasterContext* context = nullptr;
};

struct RasterScene {
    explicit RasterScene(int32_t width = 100, int32_t height = 100, int32_t aa = 1, int32_t version = 13,
                         int32_t format = 2)
        : surface(&host, width, height, format), context(host.globals(), nullptr) {
        host.version = version;
        context.player = &host;
        initRasterTables(host);
        surface.lock(nullptr, 0);
        context.setup(&surface, nullptr, aa);
        RRunAllocator* runs;
        TempAlloc* temp;
        RActiveEdgeAllocator* edges;
        host.bandAllocators(0, runs, temp, edges, aa);
        context.useAllocators(runs, edges, temp);
        context.reset();
    }
    ~RasterScene() {
        context.reset();
        for (REdge* list : lists) REdge::freeList(list);
        surface.unlock(0);
    }

    // A solid fill owned by the scene.
    RColor* solid(uint32_t argb, uint16_t index = 0) {
        fills.push_back(std::make_unique<RColor>());
        RColor* f = fills.back().get();
        f->setSolid(nullptr, uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24));
        f->orderKey = index;
        f->setup(&context);
        return f;
    }

    // Edges of segments for one fill under a rule; the scene frees them.
    REdge* edges(const std::vector<SCURVE>& segments, RColor* fill, uint8_t rule) {
        REdge* head = nullptr;
        EdgeSink sink(&host, nullptr, &head);
        sink.fill1 = fill;
        sink.rule = rule;
        for (const SCURVE& s : segments) REdge::add(sink, s);
        lists.push_back(head);
        return head;
    }

    static std::vector<SCURVE> polygon(const std::vector<SPOINT>& points) {
        std::vector<SCURVE> out;
        for (size_t i = 0; i < points.size(); ++i) {
            SCURVE c;
            c.setLine(points[i], points[(i + 1) % points.size()]);
            out.push_back(c);
        }
        return out;
    }
    // A rectangle in subpixels, clockwise (reversed: anticlockwise).
    static std::vector<SCURVE> rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool reversed = false) {
        if (reversed) return polygon({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}});
        return polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
    }

    // Converts every row of the clip; at factors above 1 calls onPixelRow
    // with each pixel row's runs, then drops them.
    void convert(const std::function<void(int32_t, Run*)>& onPixelRow = {}) {
        RasterContext& c = context;
        c.needsSort = 1;
        for (c.currentRow = c.clip.ymin; c.currentRow < c.clip.ymax;) {
            c.activateRow(c.currentRow);
            c.sortActive();
            c.scanRow();
            ++c.currentRow;
            if (c.aaFactor > 1 && c.currentRow % c.aaFactor == 0) {
                if (onPixelRow) {
                    // The row's runs as paintAaRow meets them, linked.
                    std::vector<Run> runs;
                    RowRuns walk(c);
                    for (Run run; walk.next(run);) runs.push_back(run);
                    for (size_t i = 0; i < runs.size(); ++i)
                        runs[i].next = i + 1 < runs.size() ? &runs[i + 1] : nullptr;
                    onPixelRow(c.currentRow / c.aaFactor - 1, runs.empty() ? nullptr : runs.data());
                }
                c.endPixelRow();
                c.runAllocator->rewind();
            }
        }
        c.activeEdges = nullptr;
        c.activeEdgeAllocator->rewind();
    }

    uint32_t pixel(int32_t x, int32_t y) const {
        return reinterpret_cast<const uint32_t*>(surface.storageRow(y))[x];
    }
    // The pixels of the top-left width x height, row by row.
    std::vector<uint32_t> pixels(int32_t width, int32_t height) const {
        std::vector<uint32_t> out;
        out.reserve(size_t(width) * size_t(height));
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) out.push_back(pixel(x, y));
        return out;
    }

    TestRenderHost host;
    CpuBitmapSurface surface;
    RasterContext context;
    std::vector<std::unique_ptr<RColor>> fills;
    std::vector<REdge*> lists;
};

// Where two pictures of rows `width` pixels wide differ: empty when they are
// equal, else how many pixels differ and where the first is.
inline std::string pixelsDiffer(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                                int32_t width) {
    if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    size_t differ = 0, first = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && !differ++) first = i;
    if (!differ) return {};
    return std::to_string(differ) + " pixels differ, the first at " + std::to_string(first % size_t(width)) +
           "," + std::to_string(first / size_t(width));
}

} // namespace player
