// A display list painting into a CPU surface through a recording display
// context, a recording GPU interface, and shape characters made from
// rectangles and polygons in twips.
#pragma once

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "player/display/DisplayList.h"
#include "player/display/IGPUCompositing.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/display/tests/DisplayTestSupport.h"
#include "player/display/tests/ShapeBytes.h"
#include "player/render/soft/surface/CpuBitmapSurface.h"
#include "player/render/soft/tests/TestRenderHost.h"

namespace player {

// Records the calls of the render entry and the walks.
struct RecordingGpu : IGPUCompositing {
    void beginFrameCalc() override { calls.push_back("calc"); }
    void setSampleFactor(int32_t factor) override { calls.push_back("samples " + std::to_string(factor)); }
    bool beginPaint(const SRECT*, int32_t count, uint32_t background) override {
        char text[48];
        std::snprintf(text, sizeof text, "paint %d %08X", count, background);
        calls.push_back(text);
        return acceptPaint;
    }
    void punchRect(const SRECT&) override { calls.push_back("punch"); }
    void endPaint() override { calls.push_back("end"); }
    void strokeRect(const SRECT&, int32_t width, uint32_t argb) override {
        char text[48];
        std::snprintf(text, sizeof text, "stroke %d %08X", width, argb);
        calls.push_back(text);
    }
    void flushDeferred() override { calls.push_back("flush"); }
    int32_t clipDepth() const override { return depth; }
    void beginClip(const SRECT& s) override {
        ++depth;
        char text[80];
        std::snprintf(text, sizeof text, "clip %d %d %d %d mask %d %d", s.xmin, s.xmax, s.ymin, s.ymax,
                      settings.maskMode, settings.option[0]);
        calls.push_back(text);
    }
    void endClipDefinition() override { calls.push_back("defined"); }
    void popClip() override {
        --depth;
        calls.push_back("pop");
    }
    TessellatorSettings& tessellatorSettings() override { return settings; }

    std::vector<std::string> calls;
    int32_t depth = 0;
    bool acceptPaint = true;
    TessellatorSettings settings;
};

struct RecordingContext : DisplayContext {
    BitmapSurface* pixelSurface() const override { return surface; }
    IGPUCompositing* gpuInterface() const override { return gpu; }
    bool beginFrame(int32_t) override {
        ++frames;
        return canDraw;
    }
    void endFrame() override { ++ends; }
    void lock() override { ++locks; }
    void unlock() override { ++unlocks; }

    BitmapSurface* surface = nullptr;
    IGPUCompositing* gpu = nullptr;
    bool canDraw = true;
    int frames = 0, ends = 0, locks = 0, unlocks = 0;
};

// A stage of width × height pixels at aa samples a pixel: the stage matrix
// maps twips to samples, and nodes show shape characters.
class RenderTest : public DisplayTest {
protected:
    static constexpr int32_t kWidth = 64, kHeight = 48;

    void SetUp() override {
        DisplayTest::SetUp();
        host->floatMatrices = true;
        list = newList();
        useSamples(1);
    }
    void TearDown() override {
        list->setDisplayContext(nullptr);
        DisplayTest::TearDown();
    }
    // Rebinds the surface at a sample factor.
    void useSamples(int32_t aa) {
        list->setRenderHost(&renderHost);
        list->raster->aaFactor = aa;
        list->rootState.matrix = MATRIX::floating(float(aa) / 20, 0, 0, float(aa) / 20);
        list->backgroundColor = 0xFFFFFF;
        context.surface = &surface;
        list->setDisplayContext(&context);
    }

    // A shape character of one solid fill over a closed outline of points
    // (twips); its bounds are the points'.
    CharacterRecord* polygon(const std::vector<SPOINT>& points, uint32_t argb) {
        ShapeBytes& s = bytes.emplace_back();
        s.u8(1).u8(0).rgba(uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24)).u8(0);
        s.bits(1, 4).bits(0, 4);
        s.styleChange(0x01 | 0x02, points[0].x, points[0].y, 1, 0, 0, 1, 0);
        SRECT box{points[0].x, points[0].x, points[0].y, points[0].y};
        for (size_t i = 1; i <= points.size(); ++i) {
            const SPOINT& from = points[i - 1];
            const SPOINT& to = points[i % points.size()];
            s.line(to.x - from.x, to.y - from.y);
            box.xmin = std::min(box.xmin, to.x);
            box.xmax = std::max(box.xmax, to.x);
            box.ymin = std::min(box.ymin, to.y);
            box.ymax = std::max(box.ymax, to.y);
        }
        s.end();
        CharacterRecord& c = characters.emplace_back();
        c.kind = kShapeChar;
        c.data = s.bytes.data();
        c.dataLength = s.size();
        c.definitionCode = 32;
        c.content = &content;
        c.shapeBounds = box;
        c.edgeBounds = box;
        return &c;
    }
    // A rectangle in pixels.
    CharacterRecord* rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t argb) {
        return polygon({{x0 * 20, y0 * 20}, {x1 * 20, y0 * 20}, {x1 * 20, y1 * 20}, {x0 * 20, y1 * 20}},
                       argb);
    }

    // A visible node at depth under parent (the stage when null), changed.
    SObject* place(CharacterRecord* shape, int32_t depth, SObject* parent = nullptr) {
        SObject* n = node(depth, parent ? parent : list->root());
        n->attachToList();
        if (shape) n->setCharacter(shape);
        n->matrix = MATRIX::floating(1, 0, 0, 1);
        n->flags |= kNodeVisible;
        n->invalidate(kNodeChanged);
        return n;
    }
    SObject* clipMask(CharacterRecord* shape, int32_t depth, uint16_t clipDepth, SObject* parent = nullptr) {
        SObject* n = place(shape, depth, parent);
        n->setClipDepth(clipDepth);
        return n;
    }

    uint32_t pixel(int32_t x, int32_t y) const {
        return reinterpret_cast<const uint32_t*>(surface.storageRow(y))[x];
    }
    void fillSurface(uint32_t argb) {
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) reinterpret_cast<uint32_t*>(surface.storageRow(y))[x] = argb;
    }

    TestRenderHost renderHost;
    CpuBitmapSurface surface{&renderHost, kWidth, kHeight, 2};
    RecordingContext context;
    FakeContent content;
    std::deque<ShapeBytes> bytes;
    std::deque<CharacterRecord> characters;
    DisplayList* list = nullptr;
};

} // namespace player
