// A text-line node's runs over a recording line source: glyphs placed at
// their block's origin turned with it, a key change flushing the run
// before it, device and engine glyphs kept apart by mode, the inline item
// buffer, counts that fall short of the glyphs, and the glyph renderer's
// size test.
#include <gtest/gtest.h>

#include <vector>

#include "player/fonts/layout/LineStream.h"
#include "player/text/device/TextLineRuns.h"

namespace player::richtext {
namespace {

// Stand-in faces: only their addresses are compared.
int gDeviceFaceTag, gEngineFaceTag;
const auto* kDeviceFace = reinterpret_cast<const ::fonts::FontFace*>(&gDeviceFaceTag);
const auto* kEngineFace = reinterpret_cast<const ::fonts::FontFace*>(&gEngineFaceTag);

struct Op {
    enum Kind { kGlyph, kEnter, kLeave } kind;
    const ::fonts::FontFace* face = nullptr;
    uint32_t glyph = 0;
    int32_t x = 0, y = 0, turn = 0;
    uint32_t argb = 0xFF000000u;
    int32_t size = 12 * 2048;
};

Op glyph(const ::fonts::FontFace* face, uint32_t id, int32_t x, int32_t y, uint32_t argb = 0xFF000000u,
         int32_t turn = 0) {
    Op o{Op::kGlyph};
    o.face = face, o.glyph = id, o.x = x, o.y = y, o.argb = argb, o.turn = turn;
    return o;
}
Op enter(int32_t x, int32_t y, int32_t turn) {
    Op o{Op::kEnter};
    o.x = x, o.y = y, o.turn = turn;
    return o;
}
Op leave() {
    return Op{Op::kLeave};
}

struct RecordingLine : TextLineSource {
    std::vector<Op> ops;
    int32_t deviceCount = -1, engineCount = -1; // -1: counted from ops
    mutable int32_t walks = 0;

    SRECT lineBounds() const override { return SRECT{0, 200, -200, 60}; }
    int32_t count(const ::fonts::FontFace* face) const {
        int32_t n = 0;
        for (const Op& o : ops) n += o.kind == Op::kGlyph && o.face == face;
        return n;
    }
    int32_t deviceGlyphCount() const override { return deviceCount >= 0 ? deviceCount : count(kDeviceFace); }
    int32_t engineGlyphCount() const override { return engineCount >= 0 ? engineCount : count(kEngineFace); }
    bool rendersThroughContext() const override { return false; }
    bool isDeviceFace(const ::fonts::FontFace* face) const override { return face == kDeviceFace; }
    bool walkLine(const ::fonts::LineCallbacks& c) const override {
        ++walks;
        for (const Op& o : ops) {
            const uint32_t format[4] = {o.argb, 1, 0, 0};
            switch (o.kind) {
            case Op::kGlyph:
                c.glyph(c.self, const_cast<::fonts::FontFace*>(o.face), o.glyph, o.size, format, o.x, o.y,
                        o.turn);
                break;
            case Op::kEnter:
                c.runBegin(c.self, nullptr, o.x, o.y, o.turn, 0, 0);
                break;
            case Op::kLeave:
                c.runEnd(c.self);
                break;
            }
        }
        return true;
    }
};

struct RecordedRun {
    TextRunKey key;
    std::vector<TextGlyphItem> items;
};

struct RecordingSink : TextRunSink {
    std::vector<RecordedRun> runs;
    void drawRun(const TextRunKey& key, const TextGlyphItem* items, int32_t count) override {
        runs.push_back({key, std::vector<TextGlyphItem>(items, items + count)});
    }
};

TEST(TextLineRunsTest, GlyphsOfATurnedBlockArePlacedAboutItsOriginAndLeavingItRestoresTheLine) {
    // A block at (1000, 500) turned t quarters; its glyph at (30, 7) in the
    // block lies at the table's place; the glyph after the block is back
    // in the line's frame.
    struct Case {
        int32_t turn, x, y;
    } cases[] = {{0, 1030, 507}, {1, 1000 - 7, 500 + 30}, {2, 1000 - 30, 500 - 7}, {3, 1000 + 7, 500 - 30}};
    for (const Case& c : cases) {
        RecordingLine line;
        line.ops = {enter(1000, 500, c.turn), glyph(kEngineFace, 5, 30, 7), leave(),
                    glyph(kEngineFace, 6, 40, 0)};
        RecordingSink sink;
        ASSERT_TRUE(enumerateRuns(line, TextRunMode::kAll, sink));
        ASSERT_EQ(sink.runs.size(), c.turn == 0 ? 1u : 2u) << "turn " << c.turn;
        const TextGlyphItem& inBlock = sink.runs[0].items[0];
        EXPECT_EQ(inBlock.x, c.x) << "turn " << c.turn;
        EXPECT_EQ(inBlock.y, c.y) << "turn " << c.turn;
        EXPECT_EQ(sink.runs[0].key.rotation, c.turn);
        const TextGlyphItem& after = sink.runs.back().items.back();
        EXPECT_EQ(after.x, 40);
        EXPECT_EQ(after.y, 0);
        EXPECT_EQ(sink.runs.back().key.rotation, 0);
    }
    // Nested blocks compose: a quarter turn inside a quarter turn is a half.
    RecordingLine nested;
    nested.ops = {enter(100, 0, 1), enter(10, 0, 1), glyph(kEngineFace, 1, 3, 0), leave(), leave()};
    RecordingSink sink;
    ASSERT_TRUE(enumerateRuns(nested, TextRunMode::kAll, sink));
    ASSERT_EQ(sink.runs.size(), 1u);
    // Inner origin: (100 - 0, 0 + 10); the glyph turned a half about it.
    EXPECT_EQ(sink.runs[0].items[0].x, 100 - 3);
    EXPECT_EQ(sink.runs[0].items[0].y, 10);
    EXPECT_EQ(sink.runs[0].key.turn(), 2);
}

TEST(TextLineRunsTest, AKeyChangeFlushesTheRunBeforeItAndAnUnchangedKeyBatches) {
    RecordingLine line;
    line.ops = {glyph(kEngineFace, 1, 0, 0, 0xFFFF0000u), glyph(kEngineFace, 2, 100, 0, 0xFFFF0000u),
                glyph(kEngineFace, 3, 200, 0, 0xFF0000FFu), glyph(kEngineFace, 4, 300, 0, 0xFF0000FFu, 1),
                glyph(kEngineFace, 5, 400, 0, 0xFF0000FFu, 1)};
    RecordingSink sink;
    TextRunEnumeration e;
    ASSERT_TRUE(e.run(line, TextRunMode::kAll, sink, 0));
    ASSERT_EQ(sink.runs.size(), 3u);
    EXPECT_EQ(sink.runs[0].key.argb, 0xFFFF0000u);
    ASSERT_EQ(sink.runs[0].items.size(), 2u);
    EXPECT_EQ(sink.runs[0].items[1].glyph, 2u);
    EXPECT_EQ(sink.runs[1].key.argb, 0xFF0000FFu);
    EXPECT_EQ(sink.runs[1].items.size(), 1u);
    // The orientation is part of the key.
    EXPECT_EQ(sink.runs[2].key.orientation, 1);
    EXPECT_EQ(sink.runs[2].items.size(), 2u);
    EXPECT_EQ(e.runsDrawn(), 3);
}

TEST(TextLineRunsTest, ModesKeepDeviceAndEngineGlyphsApart) {
    RecordingLine engineOnly;
    engineOnly.ops = {glyph(kEngineFace, 1, 0, 0), glyph(kEngineFace, 2, 10, 0)};
    RecordingSink none;
    ASSERT_TRUE(enumerateRuns(engineOnly, TextRunMode::kDevice, none));
    // No device glyphs: nothing to draw, and the line is not even walked.
    EXPECT_TRUE(none.runs.empty());
    EXPECT_EQ(engineOnly.walks, 0);

    RecordingLine mixed;
    mixed.ops = {glyph(kDeviceFace, 1, 0, 0), glyph(kEngineFace, 2, 10, 0), glyph(kDeviceFace, 3, 20, 0)};
    RecordingSink device, engine, all;
    ASSERT_TRUE(enumerateRuns(mixed, TextRunMode::kDevice, device));
    ASSERT_TRUE(enumerateRuns(mixed, TextRunMode::kEngine, engine));
    ASSERT_TRUE(enumerateRuns(mixed, TextRunMode::kAll, all));
    ASSERT_EQ(device.runs.size(), 2u);
    EXPECT_EQ(device.runs[0].key.face, kDeviceFace);
    EXPECT_EQ(device.runs[1].items[0].glyph, 3u);
    ASSERT_EQ(engine.runs.size(), 1u);
    EXPECT_EQ(engine.runs[0].items[0].glyph, 2u);
    EXPECT_EQ(all.runs.size(), 3u);
}

TEST(TextLineRunsTest, FiftyItemsStayInlineAndCountsShortOfTheGlyphsStillDrawThemAll) {
    for (int32_t n : {50, 51}) {
        RecordingLine line;
        for (int32_t i = 0; i < n; ++i) line.ops.push_back(glyph(kEngineFace, uint32_t(i), i * 10, 0));
        RecordingSink sink;
        TextRunEnumeration e;
        ASSERT_TRUE(e.run(line, TextRunMode::kEngine, sink, 0));
        EXPECT_EQ(e.usedHeapBuffer(), n > TextRunEnumeration::kInlineItems) << n;
        ASSERT_EQ(sink.runs.size(), 1u);
        EXPECT_EQ(int32_t(sink.runs[0].items.size()), n);
    }
    // A line reporting 1 glyph but holding 60 loses none and overruns nothing.
    RecordingLine lying;
    for (int32_t i = 0; i < 60; ++i) lying.ops.push_back(glyph(kEngineFace, uint32_t(i), i, 0));
    lying.engineCount = 1;
    RecordingSink sink;
    ASSERT_TRUE(enumerateRuns(lying, TextRunMode::kEngine, sink));
    size_t total = 0;
    for (const RecordedRun& r : sink.runs) total += r.items.size();
    EXPECT_EQ(total, 60u);
    EXPECT_EQ(sink.runs.back().items.back().glyph, 59u);
}

TEST(TextLineRunsTest, TheGlyphRendererTakesRunsUpToAMeasureOf100) {
    struct Case {
        float scale;
        int32_t samples;
        double points;
        bool takes;
    } cases[] = {
        {1.0f, 1, 5, true},    // 1 x 20 x 5 = 100
        {1.0f, 1, 6, false},   // 120: outlines
        {0.5f, 1, 500, true},  // truncated to 0: every size
        {-0.9f, 1, 500, true}, // toward zero, not down
        {4.0f, 4, 5, true},    // 4 x 5 x 5 = 100
        {4.0f, 4, 5.5, false}, // 110
        {2.5f, 1, 2.5, true},  // 2 x 20 x 2.5 = 100
    };
    for (const Case& c : cases) {
        const FMATRIX m{c.scale, 0, 0, c.scale, 0, 0};
        EXPECT_EQ(glyphRendererTakes(m, c.samples, c.points), c.takes)
            << c.scale << " at " << c.samples << " samples, " << c.points << " pt";
    }
    // The largest element counts, a turned matrix's b and c too.
    EXPECT_FALSE(glyphRendererTakes(FMATRIX{0, 3.0f, -3.0f, 0, 0, 0}, 1, 2));
    EXPECT_TRUE(glyphRendererTakes(FMATRIX{0, 3.0f, -3.0f, 0, 0, 0}, 1, 1.5));
}

} // namespace
} // namespace player::richtext
