// Font definitions and static text of played content files written by
// qvfbuild: the font tags' records and name tables, the lookup over style
// variants, and static-text nodes' glyph walk, text, selection and frames.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "gc/tests/CollectorTestSupport.h"
#include "gc/tests/GraphTestSupport.h"
#include "player/content/tests/TimelineWorld.h"
#include "player/display/ShapeEdges.h"
#include "player/display/TextSnapshotRecord.h"
#include "player/display/tests/FrameImage.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/tests/TestRenderHost.h"
#include "tools/qvfbuild/Manifest.h"

namespace {

using player::CharacterRecord;
using player::SObject;

// Two box glyphs, A (65) and B (66), of a 1024-unit em (20480 for form 3).
std::string boxFont(int id, int form, const std::string& extra = "") {
    const int k = form == 3 ? 20 : 1;
    auto box = [&](int code, int width) {
        return "{\"code\":" + std::to_string(code) + ",\"advance\":" + std::to_string(800 * k) +
               ",\"path\":[[\"M\",0," + std::to_string(-800 * k) + "],[\"L\"," + std::to_string(width * k) +
               "," + std::to_string(-800 * k) + "],[\"L\"," + std::to_string(width * k) + ",0],[\"L\",0,0]]}";
    };
    return "{\"type\":\"font\",\"id\":" + std::to_string(id) + ",\"form\":" + std::to_string(form) +
           ",\"ascent\":" + std::to_string(800 * k) + ",\"descent\":" + std::to_string(224 * k) +
           ",\"glyphs\":[" + box(65, 600) + "," + box(66, 400) + "]" + extra + "}";
}

std::string manifest(int version, const std::string& tags) {
    return "{\"version\":" + std::to_string(version) + ",\"frameSize\":[0,4000,0,2000],\"tags\":[" + tags +
           ",{\"type\":\"showFrame\"}]}";
}

class FontText : public HXgc::CollectorTest {
protected:
    HXgc::GCConfig collectorConfig() override {
        HXgc::GCConfig config;
        config.lowerLimitPages = 100000;
        return config;
    }
    void TearDown() override {
        drop();
        CollectorTest::TearDown();
    }
    // The nodes go with a collection while the hosts still live.
    void drop() {
        if (!world) return;
        world->release();
        HXgc::graph::wipeStack();
        gc->collect(false, true);
        world.reset();
    }
    void play(const std::string& text, player::RichEdit* field = nullptr) {
        drop();
        world = std::make_unique<timelinetest::TimelineWorld>(gc, qvfbuild::buildFromManifest(text, "."));
        world->display.nextEngine = field;
        world->advance();
    }
    CharacterRecord* character(uint16_t id) { return world->player.findCharacter(id); }
    bool hasKey(const std::string& key, bool form4 = false) {
        return world->player.fontTable(form4).count(key) != 0;
    }
    std::u16string range(SObject* node, int32_t first, int32_t last, const char16_t* sep,
                         bool* used = nullptr) {
        std::u16string out;
        bool separatorUsed = false;
        const bool ok = node->textOfRange(first, last, sep, out, separatorUsed);
        if (used) *used = separatorUsed;
        return ok ? out : u"<failed>";
    }

    std::unique_ptr<timelinetest::TimelineWorld> world;
    player::TestRenderHost renderHost;
};

TEST_F(FontText, LanguageByVersionAndEncodingFlag) {
    struct Case {
        int version, form;
        const char* extra;
        int language;
    };
    for (const Case& c : {Case{5, 2, ",\"encoding\":true", 2}, Case{5, 3, ",\"encoding\":true", 2},
                          Case{5, 2, ",\"language\":7", 1}, Case{6, 2, ",\"language\":0", 1},
                          Case{6, 3, ",\"language\":7", 7}}) {
        play(manifest(c.version, boxFont(1, c.form, c.extra)));
        ASSERT_NE(character(1), nullptr);
        EXPECT_EQ(character(1)->language, c.language) << c.version << " " << c.form << c.extra;
        EXPECT_FALSE(world->content.contentError());
    }
}

TEST_F(FontText, InformationRegistersNamesAndKeepsItsFirstBody) {
    // Form 1 with information flags 0x02 (bold): style character 33.
    play(manifest(10, boxFont(1, 1) + R"(,{"type":"fontInfo","id":1,"name":"Info Sans","bold":true})"));
    EXPECT_TRUE(hasKey("!Info Sans"));
    EXPECT_EQ(character(1)->infoCode, 13);
    uint16_t code = 0;
    ASSERT_TRUE(character(1)->glyphCode(1, code));
    EXPECT_EQ(code, 66);
    // A second information tag: its name is registered too, the first body stays.
    play(manifest(10, boxFont(1, 1) + R"(,{"type":"fontInfo","id":1,"name":"First"},)" +
                          R"({"type":"fontInfo","id":1,"code":62,"name":"Second","italic":true})"));
    EXPECT_TRUE(hasKey(" First"));
    EXPECT_TRUE(hasKey("\"Second"));
    std::string name;
    ASSERT_TRUE(character(1)->fontName(name));
    EXPECT_EQ(name, "First");
    EXPECT_EQ(character(1)->infoCode, 13);
}

TEST_F(FontText, StyleVariantsFromVersionNine) {
    const std::string fonts =
        boxFont(1, 2, R"(,"name":"Sans")") + "," + boxFont(2, 2, R"(,"name":"Sans","italic":true)");
    play(manifest(9, fonts));
    EXPECT_EQ(world->player.findFont("Sans", 1, false, 1), character(1)) << "bold falls back to regular";
    EXPECT_EQ(world->player.findFont("Sans", 3, false, 1), character(1)) << "bold italic: regular second";
    EXPECT_EQ(world->player.findFont("Sans", 2, false, 1), character(2));
    EXPECT_EQ(world->player.findFont("Sans", 1, false, 0), nullptr) << "no fallback asked";
    EXPECT_EQ(world->root->findFont("Sans", 1, false), character(1));
    play(manifest(8, fonts));
    EXPECT_EQ(world->player.findFont("Sans", 1, false, 1), nullptr);
    EXPECT_EQ(world->player.findFont("Sans", 0, false, 1), character(1));
}

TEST_F(FontText, AlignmentZones) {
    // None for a font without glyphs.
    play(manifest(10,
                  R"({"type":"font","id":1,"form":3,"glyphs":[]},{"type":"alignZones","id":1,"zones":[]})"));
    EXPECT_FALSE(character(1)->hasZones);
    EXPECT_FALSE(world->content.contentError());
    // Two zones a glyph; the table hint is the flags' top bits.
    play(manifest(10, boxFont(1, 3) + R"(,{"type":"alignZones","id":1,"hint":2,"zones":[)"
                                      R"({"values":[1,2,3,4],"mask":3},{"values":[5,6,7,8],"mask":1}]})"));
    CharacterRecord* font = character(1);
    ASSERT_TRUE(font->hasZones);
    EXPECT_EQ(font->csmHint, 2);
    ASSERT_EQ(font->zones.count(66), 1u);
    EXPECT_EQ(font->zones[66].values[0], 5);
    EXPECT_EQ(font->zones[66].values[3], 8);
    EXPECT_EQ(font->zones[66].mask, 1);
    // A table cut short: the font's glyphs are withdrawn with the content error.
    play(manifest(10, boxFont(1, 3) + R"(,{"type":"alignZones","id":1,"zones":[{"values":[1,2,3,4]}]})"));
    EXPECT_EQ(character(1)->glyphCount, 0);
    EXPECT_EQ(character(1)->fontData, nullptr);
    EXPECT_TRUE(world->content.contentError());
}

TEST_F(FontText, CompactFontNamesEndInsideTheirTag) {
    play(manifest(10, R"({"type":"font","id":1,"form":4,"name":"Compact","bold":true})"));
    EXPECT_TRUE(hasKey("!Compact", true));
    EXPECT_EQ(character(1)->form4Name, "Compact");
    EXPECT_FALSE(world->content.contentError());
    // id 1, flags 0, "ab" without its terminator.
    play(manifest(10, R"({"type":"raw","code":91,"hex":"0100006162"})"));
    EXPECT_TRUE(world->content.contentError());
    EXPECT_TRUE(world->player.fontTable(true).empty());
}

// The engine of a compact font: glyph n is 'A' + n - 1.
struct LetterEngine : player::FontEngine {
    void* openFontData(const uint8_t*, size_t) override { return this; }
    void* createFont(void*) override { return this; }
    void* createScaler(void*, uint16_t& count) override {
        count = 27;
        return this;
    }
    void setScalerMode(void*, int32_t) override {}
    int32_t glyphForCode(void*, uint32_t code, uint16_t& glyph) override {
        glyph = code >= 'A' && code <= 'Z' ? uint16_t(code - 'A' + 1) : 0;
        return 0;
    }
    int32_t glyphOutline(void*, uint16_t, const int32_t[6], std::vector<int32_t>& out) override {
        out.clear();
        return 0;
    }
    void setScalerOptions(void*, int32_t, int32_t) override {}
    int32_t renderGlyph(void*, uint16_t, const int32_t[6]) override { return 1; }
    void destroyScaler(void*) override {}
    void destroyFont(void*) override {}
    void releaseSource(void*) override {}
    void lockBusy() override {}
    void unlockBusy() override {}
};

int countGlyph(const player::TextGlyph& glyph, void* data) {
    static_cast<std::vector<player::TextGlyph>*>(data)->push_back(glyph);
    return 1;
}

TEST_F(FontText, GlyphWalkScalesAndRefusesCompactFonts) {
    // Fixed-form matrices: 65536 / 1024 = 64 a height unit, 65536 / 20480 = 3.
    for (int form : {2, 3}) {
        play(manifest(10, boxFont(1, form) + R"(,{"type":"text","id":2,"records":[)"
                                             R"({"font":1,"height":100,"x":20,"y":300,"text":"AB"}]},)"
                                             R"({"type":"place","depth":1,"id":2})"));
        SObject* node = world->childAt(1);
        ASSERT_NE(node, nullptr);
        std::vector<player::TextGlyph> glyphs;
        ASSERT_TRUE(node->walkTextGlyphs(nullptr, countGlyph, &glyphs));
        ASSERT_EQ(glyphs.size(), 2u);
        EXPECT_EQ(glyphs[0].matrix._fixed.a, form == 3 ? 300 : 6400);
        EXPECT_EQ(glyphs[1].matrix.tx, 20 + 800 * 100 / 1024 + (800 * 100 % 1024 >= 512 ? 1 : 0));
        EXPECT_EQ(glyphs[1].charIndex, 1);
    }
    // A compact font's glyphs end the walk, yet their characters read.
    // id 1, font data (flag 4), "Co" and four bytes the engine takes as a font.
    play(manifest(10,
                  R"({"type":"raw","code":91,"hex":"010004436f00666f6e74"},)"
                  R"({"type":"text","id":2,"records":[{"font":1,"height":100,"glyphs":[[1,100],[2,100]]}]},)"
                  R"({"type":"place","depth":1,"id":2})"));
    LetterEngine engine;
    character(1)->engine = &engine;
    SObject* node = world->childAt(1);
    std::vector<player::TextGlyph> glyphs;
    EXPECT_FALSE(node->walkTextGlyphs(nullptr, countGlyph, &glyphs));
    EXPECT_TRUE(glyphs.empty());
    EXPECT_EQ(range(node, 0, 1, nullptr), u"AB");
    character(1)->releaseContent();
    character(1)->engine = nullptr;
}

TEST_F(FontText, TextOfRangesAndLines) {
    const std::string text = R"(,{"type":"text","id":2,"records":[)"
                             R"({"font":1,"height":200,"x":0,"y":200,"text":"AB"},)"
                             R"({"x":0,"y":600,"text":"BA"}]},{"type":"place","depth":1,"id":2})";
    play(manifest(10, boxFont(1, 2) + text));
    SObject* node = world->childAt(1);
    bool used = false;
    EXPECT_EQ(range(node, 0, 100, u"\n", &used), u"AB\nBA");
    EXPECT_TRUE(used);
    EXPECT_EQ(range(node, 0, 100, nullptr, &used), u"ABBA");
    EXPECT_FALSE(used);
    EXPECT_EQ(range(node, 0, 1, u"\n"), u"AB\n") << "a range ending a line keeps its separator";
    EXPECT_EQ(range(node, 2, 3, u"\n"), u"BA");
    EXPECT_EQ(range(node, 3, 1, u"\n"), u"A") << "last below first is first";
    // A glyph index past the code table makes the range unavailable.
    play(manifest(10, boxFont(1, 2) + R"(,{"type":"text","id":2,"records":[)"
                                      R"({"font":1,"height":200,"glyphs":[[0,100],[5,100]]}]},)"
                                      R"({"type":"place","depth":1,"id":2})"));
    EXPECT_EQ(range(world->childAt(1), 0, 1, nullptr), u"<failed>");
    EXPECT_EQ(range(world->childAt(1), 0, 0, nullptr), u"A");
}

TEST_F(FontText, SelectionRebuiltForAnotherCount) {
    play(manifest(10, boxFont(1, 2) +
                          R"(,{"type":"text","id":2,"records":[)"
                          R"({"font":1,"height":200,"text":"ABAB"}]},{"type":"place","depth":1,"id":2})"));
    SObject* node = world->childAt(1);
    ASSERT_TRUE(node->setTextSelectColor(4, 0xFF123456));
    ASSERT_TRUE(node->setTextSelected(4, 1, 2, true));
    EXPECT_TRUE(node->isTextSelected(2, 3));
    EXPECT_FALSE(node->isTextSelected(3, 3));
    EXPECT_EQ(node->textSelection()->selected, 2);
    ASSERT_TRUE(node->ensureTextSelection(6));
    const player::TextSelection* s = node->textSelection();
    EXPECT_EQ(s->count, 6);
    EXPECT_EQ(s->color, 0xFF123456u) << "the colour stays";
    EXPECT_EQ(s->selected, 0);
    EXPECT_FALSE(node->isTextSelected(0, 5));
    node->freeTextSelection();
    EXPECT_EQ(node->textSelection(), nullptr);
}

TEST_F(FontText, WideBitCountsAreMalformed) {
    play(manifest(10, boxFont(1, 2) +
                          R"(,{"type":"text","id":2,"glyphBits":33,"records":[)"
                          R"({"font":1,"height":200,"text":"AB"}]},{"type":"place","depth":1,"id":2})"));
    std::vector<player::TextGlyph> glyphs;
    EXPECT_FALSE(world->childAt(1)->walkTextGlyphs(nullptr, countGlyph, &glyphs));
    player::renderFrame(*world->list, renderHost, 200, 100, 4);
    EXPECT_TRUE(world->display.error);
}

// The bounding box of the pixels that pass test; xmin > xmax for none.
struct PixelBox {
    int32_t xmin = 1 << 30, xmax = -1, ymin = 1 << 30, ymax = -1;
};
PixelBox boxOf(const player::FrameImage& f, const std::function<bool(uint32_t)>& test) {
    PixelBox b;
    for (int32_t y = 0; y < f.height; ++y)
        for (int32_t x = 0; x < f.width; ++x)
            if (test(f.at(x, y))) {
                b.xmin = std::min(b.xmin, x), b.xmax = std::max(b.xmax, x);
                b.ymin = std::min(b.ymin, y), b.ymax = std::max(b.ymax, y);
            }
    return b;
}

// One black static text of the box font at (200, 1000), placed.
std::string blackText(int height, const std::string& text) {
    return manifest(10, boxFont(1, 2) + R"(,{"type":"text","id":2,"records":[{"font":1,"height":)" +
                            std::to_string(height) + R"(,"color":"#000000","x":200,"y":1000,"text":")" +
                            text + R"("}]},{"type":"place","depth":1,"id":2})");
}

TEST_F(FontText, FramesOfGlyphsAndHighlights) {
    // Height 1024 twips: a font unit is a twip. Glyph A's layout box is
    // [0, 800] x [-800, 224] at (200, 1000).
    play(blackText(1024, "A"));
    SObject* node = world->childAt(1);
    const player::FrameImage plain = player::renderFrame(*world->list, renderHost, 80, 80, 4);
    auto dark = [](uint32_t p) { return (p & 0xFF) < 128 && ((p >> 16) & 0xFF) < 128; };
    const PixelBox ink = boxOf(plain, dark);
    // The box glyph: 600 x 800 twips from (200, 200).
    EXPECT_NEAR(ink.xmin, 10, 1);
    EXPECT_NEAR(ink.xmax, 39, 1);
    EXPECT_NEAR(ink.ymin, 10, 1);
    EXPECT_NEAR(ink.ymax, 49, 1);
    // Selected in red: the layout box grown by 32 twips a side.
    ASSERT_TRUE(node->setTextSelectColor(1, 0xFFFF0000));
    ASSERT_TRUE(node->setTextSelected(1, 0, 0, true));
    const player::FrameImage selected = player::renderFrame(*world->list, renderHost, 80, 80, 4);
    const PixelBox red =
        boxOf(selected, [](uint32_t p) { return ((p >> 16) & 0xFF) > 128 && (p & 0xFF) < 128; });
    EXPECT_NEAR(red.xmin, (200 - 32) / 20.0, 1);
    EXPECT_NEAR(red.xmax, (1000 + 32) / 20.0, 1);
    EXPECT_NEAR(red.ymin, (200 - 32) / 20.0, 1);
    EXPECT_NEAR(red.ymax, (1224 + 32) / 20.0, 1);
    EXPECT_EQ(boxOf(selected, dark).xmin, ink.xmin) << "the glyph is drawn over its highlight";
    // Banded paints equal the one-thread paint.
    world->list->raster->forcedBands = 3;
    const player::FrameImage banded = player::renderFrame(*world->list, renderHost, 80, 80, 4);
    world->list->raster->forcedBands = 0;
    EXPECT_EQ(player::differingPixels(banded, selected, 0), 0);
}

// A renderer that records the glyphs it is given.
struct RecordingRenderer : player::TextGlyphRenderer {
    explicit RecordingRenderer(SObject* n, std::vector<int32_t>* h) : node(n), heights(h) {}
    bool usesAdvanced() override { return true; }
    int32_t gridFit() override { return 0; }
    void setGridFit(int32_t) override {}
    player::RColor* prepare(bool, bool, bool) override {
        auto* fill = new player::RColor();
        fill->setSolid(nullptr, 0, 0, 255, 0);
        fill->blend = 1;
        fill->next = node->colors;
        node->colors = fill;
        return fill;
    }
    bool placeGlyph(CharacterRecord*, player::RColor*, int32_t, uint16_t code, uint32_t, int32_t height,
                    int32_t, int32_t, bool) override {
        heights->push_back(height);
        codes.push_back(code);
        return true;
    }
    bool measureGlyph(CharacterRecord*, int32_t, uint16_t, int32_t, float, float, float,
                      GlyphAdvance&) override {
        return false;
    }
    SObject* node;
    std::vector<int32_t>* heights;
    std::vector<uint16_t> codes;
};

TEST_F(FontText, LargeGlyphsAreOutlinesBesideRenderedSmallOnes) {
    play(manifest(10, boxFont(1, 2) +
                          R"(,{"type":"text","id":2,"records":[)"
                          R"({"font":1,"height":400,"color":"#000000","x":100,"y":600,"text":"B"},)"
                          R"({"font":1,"height":6000,"x":1000,"y":6000,"text":"A"}]},)"
                          R"({"type":"textSettings","id":2},{"type":"place","depth":1,"id":2})"));
    std::vector<int32_t> rendered;
    world->display.textRenderer = [&](SObject* node, const player::MATRIX&, const player::MATRIX*) {
        return new RecordingRenderer(node, &rendered);
    };
    const player::FrameImage frame = player::renderFrame(*world->list, renderHost, 400, 350, 1);
    ASSERT_EQ(rendered.size(), 1u) << "the 300-pixel glyph is no image";
    EXPECT_EQ(rendered[0], 400);
    // The large box glyph (600 x 800 units at 6000 / 1024) is filled as an outline.
    const PixelBox ink = boxOf(frame, [](uint32_t p) { return (p & 0xFFFFFF) == 0; });
    EXPECT_NEAR(ink.xmin, 50, 1);
    EXPECT_NEAR(ink.xmax, 50 + 600 * 6000 / 1024 / 20, 2);
    EXPECT_NEAR(ink.ymax, 300, 1);
    world->display.textRenderer = nullptr;
}

// Edges the node gives back, counted, then freed as the node frees them.
struct CountingReleaser : player::EdgeReleaser {
    void releaseEdges(void* chain) override {
        ++released;
        player::defaultNodeEdgeReleaser().releaseEdges(chain);
    }
    int32_t released = 0;
};

TEST_F(FontText, GlyphEdgesStayWhileTheMatrixAndColoursDo) {
    play(blackText(512, "AB"));
    SObject* node = world->childAt(1);
    ASSERT_NE(node, nullptr);
    player::KeptFrames frames(*world->list, renderHost, 100, 80, 4);
    frames.draw();
    // Outlives the node, which the fixture frees.
    static CountingReleaser releaser;
    node->edgeReleaser = &releaser;
    std::vector<int32_t> rendered;
    auto moveBy = [node](int32_t dx) {
        node->matrix.tx += dx;
        node->invalidate(player::kNodeChanged);
    };
    player::ColorTransform reddish;
    reddish.flags = player::ColorTransform::kHasAdd;
    reddish.rAdd = 200;
    // Each change, and whether the frame after it builds the text's edges
    // again (gives back the old ones).
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"changed in place", [&] { node->invalidate(player::kNodeChanged); }},
        {"coloured",
         [&] {
             ASSERT_TRUE(node->setColorTransform(reddish));
             node->invalidate(player::kNodeChanged);
         }},
        {"moved", [&] { moveBy(140); }},
        {"moved back", [&] { moveBy(-140); }},
        {"selected",
         [&] {
             ASSERT_TRUE(node->setTextSelectColor(2, 0xFF00FF00));
             ASSERT_TRUE(node->setTextSelected(2, 0, 1, true));
         }},
        {"changed in place while selected", [&] { node->invalidate(player::kNodeChanged); }},
        {"unselected", [&] { ASSERT_TRUE(node->setTextSelected(2, 0, 1, false)); }},
        // As a change of the text renderer's settings marks the texts.
        {"drawn with advanced anti-aliasing",
         [&] {
             world->display.textRenderer = [&](SObject* n, const player::MATRIX&, const player::MATRIX*) {
                 return new RecordingRenderer(n, &rendered);
             };
             node->invalidate(player::kNodeChanged);
         }},
    };
    const int32_t rebuilt[] = {0, 1, 1, 1, 1, 1, 1, 1};
    for (size_t k = 0; k < std::size(steps); ++k) {
        const char* what = steps[k].first;
        ASSERT_NE(node->edges, nullptr) << what;
        releaser.released = 0;
        steps[k].second();
        frames.draw();
        EXPECT_EQ(releaser.released, rebuilt[k]) << what;
        // Edges kept into another frame are one block.
        if (rebuilt[k] == 0)
            EXPECT_NE(static_cast<player::REdge*>(node->edges)->storage, player::REdge::kAlone) << what;
        // What the frames drew equals the same stage drawn afresh.
        const player::FrameImage kept = frames.image();
        const player::FrameImage fresh = player::renderFrame(*world->list, renderHost, 100, 80, 4);
        EXPECT_EQ(player::differingPixels(kept, fresh, 0), 0) << what;
        // The fresh drawing freed the edges: the whole stage drawn again
        // builds them for the next step.
        frames.draw(true);
    }
    EXPECT_FALSE(rendered.empty()) << "the renderer drew the glyphs";
    world->display.textRenderer = nullptr;
}

// Two static texts in a clip: "AB" (tab index 5) at depth 1 and "BA" (tab
// index 1) at depth 2, 100 pixels to the right; a clip without text beside.
std::string snapshotManifest(int version, const std::string& more = "", const std::string& defs = "") {
    return manifest(version, boxFont(1, 2) + defs + R"(,
        {"type":"text","id":2,"records":[{"font":1,"height":1024,"x":0,"y":800,"text":"AB"}]},
        {"type":"text","id":3,"records":[{"font":1,"height":1024,"x":0,"y":800,"text":"BA"}]},
        {"type":"sprite","id":10,"tags":[
            {"type":"place","depth":1,"id":2,"name":"first"},
            {"type":"place","depth":2,"id":3,"name":"second","matrix":{"tx":2000}},
            {"type":"tabIndex","depth":1,"index":5},{"type":"tabIndex","depth":2,"index":1})" +
                                 more + R"(,{"type":"showFrame"}]},
        {"type":"sprite","id":11,"tags":[{"type":"showFrame"}]},
        {"type":"place","depth":1,"id":10,"name":"clip"},{"type":"place","depth":2,"id":11,"name":"empty"})");
}

TEST_F(FontText, SnapshotsOfClips) {
    for (bool byName : {true, false}) {
        play(snapshotManifest(10));
        SObject* root = world->rootNode();
        // None without static text.
        auto* empty = player::TextSnapshotRecord::create(world->childAt(2), byName, root);
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->charCount(), 0);
        EXPECT_FALSE(empty->getSelected(0, 3));
        EXPECT_EQ(empty->getText(0, 3, false), u"");
        EXPECT_EQ(empty->hitTestTextNearPos(0, 0, 100), -1);
        empty->release();

        auto* record = player::TextSnapshotRecord::create(world->childAt(1), byName, root);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->charCount(), 4);
        // The text in child order, ranges in tab-index order.
        EXPECT_EQ(record->getText(0, 3, false), u"ABBA");
        EXPECT_EQ(record->getText(0, 3, true), u"BA\nAB");
        EXPECT_EQ(record->getText(1, 2, true), u"A\nA");
        EXPECT_EQ(record->findText(0, u"ba", true), -1);
        EXPECT_EQ(record->findText(0, u"ba", false), 2);
        EXPECT_EQ(record->findText(3, u"A", true), 3);
        // Selecting the first character selects "second"'s first glyph.
        EXPECT_EQ(record->setSelected(0, 0, true), 1);
        EXPECT_TRUE(record->getSelected(0, 0));
        EXPECT_FALSE(record->getSelected(1, 3));
        EXPECT_TRUE(world->childAt(2, world->childAt(1))->isTextSelected(0, 0));
        EXPECT_EQ(record->getSelectedText(false), u"B");
        record->setSelected(3, 3, true);
        EXPECT_EQ(record->getSelectedText(true), u"B\nB");
        EXPECT_EQ(record->setSelectColor(0xFF123456), 2);
        EXPECT_EQ(world->childAt(1, world->childAt(1))->textSelection()->color, 0xFF123456u);
        // "second" holds characters 0 and 1: its B (box 0..600 x -800..0 at
        // 100 pixels) holds (110, 30); a point 5 pixels left of it is near.
        EXPECT_EQ(record->hitTestTextNearPos(110, 30, 0), 0);
        EXPECT_EQ(record->hitTestTextNearPos(95, 30, 0), -1) << "distance 0: exact hits only";
        EXPECT_EQ(record->hitTestTextNearPos(95, 30, 40), 0);
        EXPECT_EQ(record->hitTestTextNearPos(5, 30, 0), 2) << "\"first\" follows in tab order";
        std::vector<player::TextRunInfo> runs;
        ASSERT_TRUE(record->getTextRunInfo(0, 3, runs));
        ASSERT_EQ(runs.size(), 4u);
        EXPECT_EQ(runs[0].height, 1024 / 20.0);
        EXPECT_EQ(runs[0].tx, 100);
        EXPECT_TRUE(runs[0].selected);
        EXPECT_DOUBLE_EQ(runs[0].a, 1.0);
        // Gone with its clip.
        world->list->removeAtDepth(root, 1, nullptr);
        EXPECT_EQ(record->hitTestTextNearPos(110, 30, 10), -1);
        EXPECT_FALSE(record->getSelected(0, 3));
        EXPECT_EQ(record->getText(0, 3, true), u"");
        record->release();
    }
}

TEST_F(FontText, SnapshotPathsEndThirtyTwoStepsDown) {
    // Sprite k places sprite k - 1; sprite 1 holds a text.
    std::string tags =
        boxFont(1, 2) +
        R"(,{"type":"text","id":2,"records":[{"font":1,"height":200,"text":"A"}]},)"
        R"({"type":"sprite","id":100,"tags":[{"type":"place","depth":1,"id":2},{"type":"showFrame"}]})";
    for (int k = 1; k <= 33; ++k)
        tags += R"(,{"type":"sprite","id":)" + std::to_string(100 + k) +
                R"(,"tags":[{"type":"place","depth":1,"id":)" + std::to_string(99 + k) +
                R"(},{"type":"showFrame"}]})";
    tags += R"(,{"type":"place","depth":1,"id":133})";
    play(manifest(10, tags));
    for (int i = 0; i < 3; ++i) world->advance();
    std::vector<SObject*> chain{world->rootNode()};
    while (SObject* next = world->childAt(1, chain.back())) chain.push_back(next);
    ASSERT_EQ(chain.size(), 36u) << "the root, 34 clips and the text";
    SObject* deepest = chain[34];
    EXPECT_EQ(player::TextSnapshotRecord::create(deepest, false, chain[0]), nullptr) << "34 steps";
    EXPECT_EQ(player::TextSnapshotRecord::create(deepest, false, chain[1]), nullptr) << "33 steps";
    auto* record = player::TextSnapshotRecord::create(deepest, false, chain[2]);
    ASSERT_NE(record, nullptr) << "32 steps";
    EXPECT_EQ(record->getText(0, 0, false), u"A");
    record->release();
}

// A selectable field's engine.
struct FieldEngine : player::RichEdit {
    void checkScrollChange(uint32_t, uint8_t*) override {}
    void updateGlyphCache() override {}
    void freeLineCaches() override {}
    void setOwner(SObject*) override {}
    std::string text() const override { return "xy\nz"; }
    uint32_t selectionFlags() const override { return flags; }
    uint32_t flags = 0x400;
};

TEST_F(FontText, SelectableEditTextsCountAboveVersionNine) {
    // An edit text (id 5, empty bounds, no flags) at depth 3 of the clip.
    const std::string definition = R"(,{"type":"raw","code":37,"hex":"0500000000"})";
    const std::string place = R"(,{"type":"place","depth":3,"id":5})";
    FieldEngine engine;
    struct Case {
        int version;
        uint32_t flags;
        int32_t count;
    };
    for (const Case& c : {Case{10, 0x400, 8}, Case{9, 0x400, 4}, Case{10, 0, 4}}) {
        engine.flags = c.flags;
        play(snapshotManifest(c.version, place, definition), &engine);
        auto* record = player::TextSnapshotRecord::create(world->childAt(1), true, world->rootNode());
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->charCount(), c.count) << c.version << " " << c.flags;
        if (c.count == 8) {
            EXPECT_EQ(record->text(), u"ABBAxy\rz");
        }
        record->release();
    }
    drop(); // the nodes go while their engine lives
}

} // namespace
