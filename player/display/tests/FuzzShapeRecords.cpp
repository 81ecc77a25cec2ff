// Any bytes as the records of a shape or a morph shape, read by the shape
// parser into rasterizer edges and fill records as a node's edges are
// built. The first two bytes choose the form (colours with alpha, the line
// style form, a morph shape and its ratio), the fill rule, whether the
// styles are read or given, a clip mask and a matrix; the rest is the
// records. Checks: no crash, no hang; every edge built lies on the fill
// list built with it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>

#include "player/display/ShapeEdges.h"
#include "player/display/ShapeParser.h"
#include "player/display/tests/DisplayTestSupport.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/tests/TestRenderHost.h"

namespace player {
namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

class World : public DisplayTest {
public:
    void TestBody() override {}
    void start() {
        SetUp();
        raster.emplace(renderHost.globals(), &renderHost);
    }

    void run(const uint8_t* data, size_t size) {
        if (size < 2) return;
        const uint8_t mode = data[0], more = data[1];
        data += 2;
        size -= 2;
        raster->aaFactor = (more & 0x80) ? 1 : 4;
        MATRIX matrix = MATRIX::identity(false);
        if (more & 0x40) {
            matrix._fixed.a = int32_t(0x30000) * ((more & 0x07) + 1) / 4;
            matrix._fixed.b = (more & 0x08) ? 0x8000 : 0;
            matrix.tx = (more & 0x10) ? -4000 : 2000;
        }
        ShapeParser parser(&*host, nullptr, nullptr, data, 0, int32_t(size), matrix);
        parser.hasAlpha = mode & 0x01;
        parser.lineStyleForm = (mode & 0x02) ? 2 : 0;
        parser.windingRule = (mode & 0x04) ? 1 : 0;
        parser.lenient = (mode & 0x08) ? 1 : 0;
        ShapeEdgeTarget target;
        target.player = &renderHost;
        target.raster = &*raster;
        target.edges = &edges;
        target.colors = &fills;
        target.clipMask = mode & 0x10;
        if (mode & 0x20) {
            parser.isMorph = 1;
            parser.hasAlpha = 1;
            parser.ratio = (more & 0x3F) * 1040;
            buildMorphEdges(parser, target);
        } else {
            buildShapeEdges(parser, target, !(mode & 0x40), mode & 0x80);
        }
        std::set<RColor*> known;
        for (RColor* f = fills; f; f = f->next) known.insert(f);
        for (REdge* e = edges; e; e = e->next) {
            check(!e->fill1 || known.count(e->fill1));
            check(!e->fill2 || known.count(e->fill2));
        }
        release();
    }

private:
    void release() {
        REdge::freeList(edges);
        edges = nullptr;
        while (fills) {
            RColor* next = fills->next;
            fills->releasePaint();
            delete fills;
            fills = next;
        }
    }

    TestRenderHost renderHost;
    std::optional<RasterContext> raster;
    REdge* edges = nullptr;
    RColor* fills = nullptr;
};

} // namespace
} // namespace player

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 16)) return 0;
    static player::World* world = [] {
        auto* w = new player::World;
        w->start();
        return w;
    }();
    world->run(data, size);
    return 0;
}
