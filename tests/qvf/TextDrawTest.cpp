// Played fields drawn: glyph runs (their pen, letter spacing, snapping,
// missing glyphs and damaged offsets, read off the node's edges) and whole
// fields in software frames (border and background, the editor flag,
// rotation, bullets, password masks, justification, the scroll clamp).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>

#include "gc/tests/CollectorTestSupport.h"
#include "gc/tests/GraphTestSupport.h"
#include "host/coregraphics/Font.h"
#include "player/content/tests/TimelineWorld.h"
#include "player/display/CharacterRecord.h"
#include "player/display/ShapeEdges.h"
#include "player/display/tests/FrameImage.h"
#include "player/fonts/glyphs/Cinnabar.h"
#include "player/fonts/glyphs/GlyphOutlineSource.h"
#include "player/fonts/glyphs/SCinnabarRenderer.h"
#include "player/fonts/glyphs/core/FontAnalysis.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/tests/TestRenderHost.h"
#include "tests/qvf/EditTextFields.h"
#include "tests/qvf/FieldWorldTest.h"
#include "tools/qvfbuild/Manifest.h"

namespace {

using player::richtext::EChar;
using player::richtext::EDevice;
using player::richtext::RichEdit;

// A square glyph path from x0 to x1 and from y0 up to y1 (font units, y
// down).
std::string box(int x0, int y0, int x1, int y1) {
    return "[[\"M\"," + std::to_string(x0) + "," + std::to_string(y0) + "],[\"L\"," + std::to_string(x1) +
           "," + std::to_string(y0) + "],[\"L\"," + std::to_string(x1) + "," + std::to_string(y1) +
           "],[\"L\"," + std::to_string(x0) + "," + std::to_string(y1) + "],[\"L\"," + std::to_string(x0) +
           "," + std::to_string(y0) + "]]";
}

std::string glyph(int code, int advance, const std::string& path) {
    return R"({"code":)" + std::to_string(code) + R"(,"advance":)" + std::to_string(advance) + R"(,"path":)" +
           path + "}";
}

// Fonts: 1 "Wide" of the third form (20,480 units an em): A a quarter-em box,
// B a full box, each advancing half an em; 2 "Tiny", the same marked as
// small text; 3 "Blocks" of the second form (1,024 units): a space, "*" a
// low box, "A" a box of half an em, "B" a full em, the bullet a small box,
// U+25CF a quarter-em box, all advancing an em but the space (half).
std::string fonts() {
    const std::string wide =
        glyph(65, 10240, box(0, -16000, 5120, 0)) + "," + glyph(66, 10240, box(0, -16000, 20480, 0));
    return R"({"type":"font","id":1,"form":3,"name":"Wide","ascent":16000,"descent":4480,"glyphs":[)" + wide +
           R"(]},{"type":"font","id":2,"form":3,"name":"Tiny","flags":164,"ascent":16000,"descent":4480,)"
           R"("glyphs":[)" +
           wide +
           R"(]},{"type":"font","id":3,"form":2,"name":"Blocks","ascent":800,"descent":224,"glyphs":[)" +
           glyph(32, 512, box(0, 0, 1, 1)) + "," + glyph(42, 1024, box(0, -400, 512, 0)) + "," +
           glyph(65, 1024, box(0, -800, 512, 0)) + "," + glyph(66, 1024, box(0, -800, 1024, 0)) + "," +
           glyph(0x2022, 1024, box(0, -600, 400, -200)) + "," + glyph(0x25CF, 1024, box(0, -800, 256, 0)) +
           "]}";
}

// Columns and rows holding ink (red below 128) in a frame.
struct Ink {
    std::vector<int32_t> columns, rows;
    int32_t pixels = 0;
};

Ink inkOf(const player::FrameImage& frame, int32_t x0 = 0, int32_t y0 = 0, int32_t x1 = INT32_MAX,
          int32_t y1 = INT32_MAX) {
    Ink ink;
    std::vector<bool> cols(size_t(frame.width)), rows(size_t(frame.height));
    for (int32_t y = std::max(0, y0); y < std::min(frame.height, y1); ++y)
        for (int32_t x = std::max(0, x0); x < std::min(frame.width, x1); ++x)
            if (((frame.at(x, y) >> 16) & 0xFF) < 128) {
                cols[size_t(x)] = rows[size_t(y)] = true;
                ++ink.pixels;
            }
    for (int32_t x = 0; x < frame.width; ++x)
        if (cols[size_t(x)]) ink.columns.push_back(x);
    for (int32_t y = 0; y < frame.height; ++y)
        if (rows[size_t(y)]) ink.rows.push_back(y);
    return ink;
}

// The starts of the runs of consecutive values.
std::vector<int32_t> runStarts(const std::vector<int32_t>& values) {
    std::vector<int32_t> out;
    for (size_t i = 0; i < values.size(); ++i)
        if (i == 0 || values[i] != values[i - 1] + 1) out.push_back(values[i]);
    return out;
}

// The left edge of every glyph box among the node's edges (samples):
// vertical edges whose x is a box's left side, in order.
std::vector<int32_t> leftEdges(const player::SObject* node) {
    std::vector<int32_t> xs;
    for (auto* e = static_cast<const player::REdge*>(node->edges); e; e = e->next)
        if (e->x1 == e->x2) xs.push_back(e->x1);
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    return xs;
}

struct MaskingHost : qvfcases::FieldHost {
    using FieldHost::FieldHost;
    bool fieldMaskPassword(player::SObject* node, char16_t* units, int32_t count) override {
        return masks && FieldHost::fieldMaskPassword(node, units, count);
    }
    bool masks = true;
};

class TextDraw : public qvfcases::FieldWorldTest<MaskingHost> {
protected:
    // The fonts and the given tags (a field placed at depth 1 among them),
    // played for one frame.
    void play(int version, const std::string& tags, bool masks = true) {
        drop();
        const std::string manifest = R"({"version":)" + std::to_string(version) +
                                     R"(,"frameSize":[0,4000,0,2000],"tags":[)" + fonts() + "," + tags +
                                     R"(,{"type":"showFrame"}]})";
        world = std::make_unique<timelinetest::TimelineWorld>(gc, qvfbuild::buildFromManifest(manifest, "."));
        host = std::make_unique<MaskingHost>(*world);
        host->masks = masks;
        qvfcases::useRealFields(*world, *host);
        world->advance();
    }
    RichEdit* fieldAt(int32_t depth) {
        player::SObject* node = world->childAt(depth);
        return node ? dynamic_cast<RichEdit*>(node->richEdit()) : nullptr;
    }
    // A field of the font at depth 1 (pixels at one sample: a twip is
    // 1/20 px), with extra properties.
    static std::string field(int font, const std::string& text, const std::string& extra = std::string()) {
        return R"({"type":"editText","id":20,"useOutlines":true,"fontId":)" + std::to_string(font) +
               R"(,"fontHeight":240,"bounds":[0,3600,0,1600],"initialText":")" + text + "\"" + extra +
               R"(},{"type":"place","depth":1,"id":20})";
    }
    player::FrameImage frame(int32_t samples = 4) {
        return player::renderFrame(*world->list, renderHost, 200, 100, samples);
    }
    // Draws one run of the field's default format at (x, y) twips into its
    // node's edges; false without a field.
    bool drawRun(RichEdit* f, float x, float y, const std::u16string& text, int32_t spacing = 0) {
        if (!f) return false;
        player::SObject* node = f->owner();
        node->freeContent();
        EDevice& d = f->device();
        d.beginDraw(nullptr);
        player::richtext::ECharFormat format(f->defaultCharFormat);
        format.letterSpacing = spacing;
        d.selectFormat(format, f->contentVersion());
        std::vector<EChar> run;
        for (char16_t c : text) run.push_back(EChar{uint16_t(c), 0, 0});
        d.drawRun(x, y, run.data(), nullptr, int32_t(run.size()), 0xFF000000, nullptr, nullptr);
        d.endDraw();
        return true;
    }
    // Twips of the field to samples of its node's edges.
    double samplesPerTwip(RichEdit* f) { return f->deviceMatrix.getA(); }

    // The shared glyph renderer, outliving the played nodes' glyph records.
    player::Cinnabar cinnabar;
    player::TestRenderHost renderHost;
};

// Two glyphs of a third-form font at 240 twips advance 10,240 units: 120
// twips; letter spacing 20 (version 8) makes it 140. A missing glyph
// draws nothing and leaves the pen.
TEST_F(TextDraw, GlyphRunsAdvanceAsTheyAreMeasured) {
    struct Case {
        const char* what;
        int version;
        std::u16string text;
        int32_t spacing;
        int32_t step;
    };
    const Case cases[] = {
        {"two glyphs", 10, u"AA", 0, 120},
        {"letter spacing 20", 8, u"AA", 20, 140},
        {"no letter spacing before version 8", 7, u"AA", 20, 120},
        {"a missing glyph between them", 10, u"AZA", 0, 120},
    };
    for (const Case& c : cases) {
        play(c.version, field(1, ""));
        RichEdit* f = fieldAt(1);
        ASSERT_TRUE(drawRun(f, 400, 300, c.text, c.spacing)) << c.what;
        const std::vector<int32_t> xs = leftEdges(f->owner());
        // Each box has a left and a right side: A is a quarter em wide (60
        // twips), so sides fall at 0, 60, step, step + 60.
        ASSERT_GE(xs.size(), 3u) << c.what;
        EXPECT_NEAR((xs[2] - xs[0]) / samplesPerTwip(f), c.step, 1.5) << c.what;
        EXPECT_FALSE(world->content.contentError()) << c.what;
    }
}

// Small-text fonts from version 7 start on whole pixels: (31, 49) twips
// draws from (40, 40), (29, 50) from (20, 60); an ordinary font keeps the
// start.
TEST_F(TextDraw, SmallTextRunsSnapTheirStartToPixels) {
    EXPECT_EQ(EDevice::snapToPixel(31), 40);
    EXPECT_EQ(EDevice::snapToPixel(49), 40);
    EXPECT_EQ(EDevice::snapToPixel(29), 20);
    EXPECT_EQ(EDevice::snapToPixel(50), 60);
    EXPECT_EQ(EDevice::snapToPixel(-31), -20);
    struct Case {
        int font;
        float x, y;
        double left, top;
    };
    // The box's top lies 16,000 units (187.5 twips) above the baseline.
    const Case cases[] = {
        {2, 31, 49, 40, 40 - 187.5}, {2, 29, 50, 20, 60 - 187.5}, {1, 31, 49, 31, 49 - 187.5}};
    for (const Case& c : cases) {
        play(8, field(c.font, ""));
        RichEdit* f = fieldAt(1);
        ASSERT_TRUE(drawRun(f, c.x, c.y, u"A"));
        int32_t xmin = INT32_MAX, ymin = INT32_MAX;
        for (auto* e = static_cast<const player::REdge*>(f->owner()->edges); e; e = e->next) {
            xmin = std::min({xmin, e->x1, e->x2});
            ymin = std::min({ymin, e->y1, e->y2});
        }
        const double k = samplesPerTwip(f);
        const double ox = f->deviceMatrix.tx, oy = f->deviceMatrix.ty;
        EXPECT_NEAR((xmin - ox) / k, c.left, 1.0 / k) << c.font << " " << c.x;
        EXPECT_NEAR((ymin - oy) / k, c.top, 1.0 / k) << c.font << " " << c.y;
    }
}

// A glyph whose shape offset lies beyond the font's data ends the run and
// flags the content; the glyphs before it stay drawn.
TEST_F(TextDraw, AGlyphOffsetBeyondTheDataEndsTheRun) {
    play(10, field(1, ""));
    RichEdit* f = fieldAt(1);
    ASSERT_NE(f, nullptr);
    int32_t codeTable = 0;
    f->device().beginDraw(nullptr);
    f->device().selectFormat(f->defaultCharFormat, 10);
    player::CharacterRecord* font = f->device().embeddedFont(codeTable);
    f->device().endDraw();
    ASSERT_NE(font, nullptr);
    // B's entry of the offset table (the second) points past the data.
    auto* table = const_cast<uint8_t*>(font->fontData);
    const bool wide = font->fontFlags & player::CharacterRecord::kWideOffsets;
    ASSERT_FALSE(wide);
    table[2] = 0xFF, table[3] = 0xFF;
    EXPECT_EQ(player::glyphShapeOffset(font, 1), -1);
    ASSERT_TRUE(drawRun(f, 400, 300, u"AABA"));
    EXPECT_TRUE(world->content.contentError());
    // The two boxes of A: four sides 60 twips wide, 120 apart.
    const std::vector<int32_t> xs = leftEdges(f->owner());
    ASSERT_EQ(xs.size(), 4u);
    EXPECT_NEAR((xs[3] - xs[0]) / samplesPerTwip(f), 180, 1.5);
}

// A field with a border and no text draws its border and background; flag
// 0x20000 (the soft keyboard's editor shown over it) hides its text only.
TEST_F(TextDraw, BorderAndBackgroundWithoutTextAndUnderTheEditor) {
    for (const bool editor : {false, true}) {
        play(10, field(3, editor ? "AB" : "", R"(,"border":true)"));
        RichEdit* f = fieldAt(1);
        ASSERT_NE(f, nullptr);
        if (editor) f->flags |= RichEdit::kEditorShown;
        const player::FrameImage image = player::renderFrame(*world->list, renderHost, 200, 100, 4, 0x808080);
        // The border a pixel wide at the field's rectangle (0..180 × 0..80
        // pixels), the background white inside.
        EXPECT_EQ(image.at(0, 40) & 0xFFFFFF, 0u) << editor;
        EXPECT_EQ(image.at(90, 0) & 0xFFFFFF, 0u) << editor;
        EXPECT_EQ(image.at(90, 40), 0xFFFFFFFFu) << editor;
        EXPECT_EQ(image.at(190, 40), 0xFF808080u) << editor;
        // No glyph inside.
        EXPECT_EQ(inkOf(image, 1, 1, 179, 79).pixels, 0) << editor;
    }
    // The same field's text shows without the flag.
    play(10, field(3, "AB", R"(,"border":true)"));
    EXPECT_GT(inkOf(frame(), 1, 1, 179, 79).pixels, 0);
}

// Embedded-font text is drawn under any matrix: rotated by 45 degrees the
// glyphs turn with it.
TEST_F(TextDraw, RotatedEmbeddedTextDraws) {
    play(10, R"({"type":"editText","id":20,"useOutlines":true,"fontId":3,"fontHeight":240,)"
             R"("bounds":[0,2000,0,400],"initialText":"BBBB"},)"
             R"({"type":"place","depth":1,"id":20,"matrix":{"a":0.7071,"b":0.7071,"c":-0.7071,"d":0.7071,)"
             R"("tx":1000,"ty":200}})");
    const Ink ink = inkOf(frame());
    ASSERT_GT(ink.pixels, 100);
    // Spread over both axes as a diagonal, not one line of text.
    EXPECT_GT(ink.rows.back() - ink.rows.front(), 30);
    EXPECT_GT(ink.columns.back() - ink.columns.front(), 30);
}

// A bulleted paragraph wrapped onto three lines has one bullet, on its
// first line, 360 twips (18 pixels) left of its text.
TEST_F(TextDraw, AWrappedBulletedParagraphHasOneBullet) {
    play(10, R"({"type":"editText","id":20,"useOutlines":true,"html":true,"multiline":true,"wordWrap":true,)"
             R"("fontId":3,"fontHeight":240,"bounds":[0,2000,0,1800],)"
             R"("initialText":"<li>AAAA AAAA AAAA</li>"},{"type":"place","depth":1,"id":20})");
    RichEdit* f = fieldAt(1);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->lineCount() >= 3, true);
    const player::FrameImage image = frame();
    // The bullet box spans 400/1024 of 12 px from its origin; the text
    // starts at the gutter (2 px) plus the bullet indent (36 px).
    const int32_t textX = 2 + 36;
    const Ink bullets = inkOf(image, 0, 0, textX - 1, 100);
    ASSERT_GT(bullets.pixels, 0);
    EXPECT_EQ(runStarts(bullets.rows).size(), 1u);
    EXPECT_NEAR(bullets.columns.front(), textX - 18, 1);
    // Its band is the first line's.
    const Ink text = inkOf(image, textX, 0, 200, 100);
    ASSERT_EQ(runStarts(text.rows).size(), 3u);
    EXPECT_LT(bullets.rows.back(), runStarts(text.rows)[1]);
}

// A password field draws U+25CF for every character, tabs included, when
// the view client masks; "*" otherwise.
TEST_F(TextDraw, PasswordFieldsDrawTheirMask) {
    for (const bool masks : {true, false}) {
        play(10, field(3, "AB\\tA", R"(,"password":true)"), masks);
        const Ink ink = inkOf(frame(), 0, 0, 200, 100);
        // Four boxes one em apart, each as wide as the mask glyph: U+25CF
        // a quarter em (3 px), "*" half an em (6 px) and lower.
        const std::vector<int32_t> starts = runStarts(ink.columns);
        ASSERT_EQ(starts.size(), 4u) << masks;
        EXPECT_NEAR(starts[3] - starts[2], 12, 1) << masks;
        const int32_t width = int32_t(ink.columns.size() / 4);
        EXPECT_NEAR(width, masks ? 3 : 6, 1) << masks;
        EXPECT_NEAR(int32_t(ink.rows.size()), masks ? 9 : 5, 1) << masks;
    }
}

// A justified paragraph of version 8 places each word on its own; version
// 7 draws its runs as laid out, flush left.
TEST_F(TextDraw, JustifiedTextWordByWordFromVersionEight) {
    const std::string tags =
        R"({"type":"editText","id":20,"useOutlines":true,"html":true,"multiline":true,"wordWrap":true,)"
        R"("fontId":3,"fontHeight":240,"bounds":[0,2400,0,800],)"
        R"("initialText":"<p align=\"justify\">B B B B B B B B B B</p>"},{"type":"place","depth":1,"id":20})";
    std::vector<int32_t> gaps[2];
    int32_t right[2] = {0, 0};
    for (const int version : {7, 8}) {
        play(version, tags);
        RichEdit* f = fieldAt(1);
        ASSERT_NE(f, nullptr);
        ASSERT_GE(f->lineCount(), 2) << version;
        const player::FrameImage image = frame();
        const int32_t firstLineBottom = 2 + 12;
        const Ink line = inkOf(image, 0, 0, 200, firstLineBottom);
        const std::vector<int32_t> starts = runStarts(line.columns);
        ASSERT_GE(starts.size(), 3u) << version;
        for (size_t i = 1; i < starts.size(); ++i) gaps[version - 7].push_back(starts[i] - starts[i - 1]);
        right[version - 7] = line.columns.back();
    }
    // Version 7: one space (6 px) plus a glyph advance (12 px) apart.
    for (int32_t g : gaps[0]) EXPECT_NEAR(g, 18, 1);
    // Six words on the first line end at 103 px flush left; from version 8
    // they spread to the right edge of the text area (118 px).
    EXPECT_NEAR(right[0], 103, 1);
    EXPECT_NEAR(right[1], 117, 2);
    for (int32_t g : gaps[1]) EXPECT_GT(g, 19);
}

// scrollV past the last line is drawn from its clamp: the same frame as
// the largest scroll.
TEST_F(TextDraw, ScrollPastTheEndDrawsFromTheClamp) {
    const std::string tags =
        R"({"type":"editText","id":20,"useOutlines":true,"multiline":true,"fontId":3,"fontHeight":240,)"
        R"("bounds":[0,2000,0,700],"initialText":"A\rAB\rABA\rB\rBB"},{"type":"place","depth":1,"id":20})";
    play(10, tags);
    RichEdit* f = fieldAt(1);
    ASSERT_NE(f, nullptr);
    const int32_t last = f->maxScrollV();
    ASSERT_GT(last, 0);
    f->scrollV = last;
    const player::FrameImage clamped = frame();
    f->scrollV = 100;
    const player::FrameImage past = frame();
    EXPECT_EQ(f->scrollV, last);
    EXPECT_EQ(player::differingPixels(past, clamped, 0), 0);
    EXPECT_GT(inkOf(past).pixels, 0);
}

// Lines wholly above the frame are passed over and the rest drawn as
// before: a field of 20 lines 55 pixels above the stage's top shows the
// same rows as the field placed on the stage, its line across the top edge
// included.
TEST_F(TextDraw, LinesAboveTheClipArePassedOver) {
    std::string text;
    for (int i = 0; i < 20; ++i) text += i % 2 ? "BA\\r" : "AB\\r";
    auto tags = [&](int ty) {
        return R"({"type":"editText","id":20,"useOutlines":true,"multiline":true,"fontId":3,"fontHeight":240,)"
               R"("bounds":[0,2000,0,5000],"initialText":")" +
               text + R"("},{"type":"place","depth":1,"id":20,"matrix":{"ty":)" + std::to_string(ty) + "}}";
    };
    play(10, tags(0));
    RichEdit* f = fieldAt(1);
    ASSERT_NE(f, nullptr);
    ASSERT_GE(f->lineCount(), 20);
    const player::FrameImage whole = player::renderFrame(*world->list, renderHost, 200, 300, 4);
    EXPECT_EQ(f->linesSkipped(), 0);
    play(10, tags(-1100));
    f = fieldAt(1);
    ASSERT_NE(f, nullptr);
    const player::FrameImage above = frame();
    // Lines of 12 pixels from row 2: the first four end by row 55.
    EXPECT_EQ(f->linesSkipped(), 4);
    int32_t differing = 0;
    for (int32_t y = 0; y < above.height; ++y)
        for (int32_t x = 0; x < above.width; ++x) differing += above.at(x, y) != whole.at(x, y + 55);
    EXPECT_EQ(differing, 0);
    EXPECT_GT(inkOf(above, 0, 0, 200, 6).pixels, 0) << "the line across the top edge";
}

// Embedded-font text against cairo filling the same font's outlines (DejaVu
// Sans, whose quadratic outlines the font tag keeps exactly) at the same
// pens: the frame's coverage within a root-mean-square difference of kLimit
// (the player's 16 samples a pixel against cairo's exact areas; half a
// pixel off gives some 0.1) and the same ink within 2 %.
TEST_F(TextDraw, EmbeddedTextMatchesCairoDrawingTheSameOutlines) {
    constexpr double kLimit = 0.05;
    constexpr int32_t kW = 240, kH = 50, kPixels = 24;
    auto dejavu = hostcg::Font::createWithFontName("DejaVu Sans");
    ASSERT_NE(dejavu, nullptr);
    const std::string text = "Hamburgefonstiv";
    play(
        10,
        R"({"type":"font","id":9,"form":3,"file":")" + dejavu->path() + R"(","chars":")" + text +
            R"(","name":"Embedded"},{"type":"editText","id":20,"useOutlines":true,"fontId":9,"fontHeight":)" +
            std::to_string(kPixels * 20) + R"(,"bounds":[0,4800,0,1000],"initialText":")" + text +
            R"("},{"type":"place","depth":1,"id":20})");
    RichEdit* f = fieldAt(1);
    ASSERT_NE(f, nullptr);
    const player::FrameImage ours = player::renderFrame(*world->list, renderHost, kW, kH, 4);
    f->lineMetrics(0);
    const double baseline = (f->bounds.ymin + f->line(0)->ascent) / 20.0;

    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(library, dejavu->path().c_str(), 0, &face), 0);
    std::vector<cairo_glyph_t> glyphs;
    for (size_t i = 0; i < text.size(); ++i)
        glyphs.push_back(cairo_glyph_t{FT_Get_Char_Index(face, FT_ULong(uint8_t(text[i]))),
                                       f->xOfChar(0, int32_t(i), nullptr, false) / 20.0, baseline});
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_ft_face(face, FT_LOAD_NO_HINTING);
    cairo_set_font_face(cr, cairoFace);
    cairo_set_font_size(cr, kPixels);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_set_source_rgb(cr, 0, 0, 0);
    // The outlines as a path, filled where they lie (no glyph cache rounding
    // the pens to pixels).
    cairo_glyph_path(cr, glyphs.data(), int(glyphs.size()));
    cairo_fill(cr);
    cairo_surface_flush(surface);
    const auto* theirs = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface));
    const int32_t stride = cairo_image_surface_get_stride(surface) / 4;
    double squares = 0, inkOurs = 0, inkTheirs = 0;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            const double a = 255 - double((ours.at(x, y) >> 8) & 0xFF);
            const double b = 255 - double((theirs[size_t(y) * size_t(stride) + size_t(x)] >> 8) & 0xFF);
            squares += (a - b) * (a - b);
            inkOurs += a;
            inkTheirs += b;
        }
    const double rmse = std::sqrt(squares / (kW * kH)) / 255.0;
    std::printf("embedded text against cairo: RMSE %.4f (limit %.2f), ink %.0f against %.0f\n", rmse, kLimit,
                inkOurs / 255, inkTheirs / 255);
    EXPECT_LT(rmse, kLimit);
    EXPECT_GT(inkTheirs, 255.0 * 300);
    EXPECT_NEAR(inkOurs / inkTheirs, 1.0, 0.02);
    cairo_font_options_destroy(options);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    cairo_font_face_destroy(cairoFace);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

// With advanced anti-aliasing the field's glyphs go to the glyph renderer
// as images in its record, painted over the field: the same text lands in
// the same place as its outlines, within a pixel.
TEST_F(TextDraw, AdvancedAntiAliasedFieldsDrawThroughTheGlyphRenderer) {
    Ink ink[2];
    for (const bool advanced : {false, true}) {
        play(10, field(3, "ABAB") + (advanced ? R"(,{"type":"textSettings","id":20})" : ""));
        if (advanced)
            world->display.textRenderer = [this](player::SObject* node, const player::MATRIX& m,
                                                 const player::MATRIX* line) {
                return new player::SCinnabarRenderer(&this->cinnabar, node, nullptr, m, line);
            };
        RichEdit* f = fieldAt(1);
        ASSERT_NE(f, nullptr);
        f->invalidateAllMetrics();
        f->boundsChanged = true;
        f->updateDeviceMatrix();
        EXPECT_EQ(f->useRenderer, advanced);
        ink[advanced] = inkOf(frame());
        ASSERT_GT(ink[advanced].pixels, 0) << advanced;
        if (advanced) {
            bool glyphRecord = false;
            for (player::RColor* c = f->owner()->colors; c; c = c->next)
                glyphRecord |= c->kind == player::RColor::kGlyphMask;
            EXPECT_TRUE(glyphRecord);
        }
    }
    EXPECT_NEAR(ink[1].columns.front(), ink[0].columns.front(), 1);
    EXPECT_NEAR(ink[1].columns.back(), ink[0].columns.back(), 1);
    EXPECT_NEAR(ink[1].rows.front(), ink[0].rows.front(), 1);
    EXPECT_NEAR(ink[1].rows.back(), ink[0].rows.back(), 1);
}

// The alignment zones the player's own font analysis gives a shape font's
// glyphs, measured on the outlines the player makes of them, as the zone
// entries of an alignZones tag in the font's glyph order.
std::string analysedZones(const player::CharacterRecord& font) {
    std::map<int32_t, std::unique_ptr<player::fonts::GlyphOutlineSource>> sources;
    const bool wideCodes = font.fontFlags & player::CharacterRecord::kWideCodes;
    const int32_t table = font.codeTableOffset();
    std::vector<uint16_t> codes;
    for (uint32_t i = 0; i < font.glyphCount && table >= 0; ++i) {
        const uint8_t* c = font.fontData + table + (wideCodes ? 2 * i : i);
        codes.push_back(wideCodes ? uint16_t(c[0] | c[1] << 8) : c[0]);
    }
    for (uint16_t code : codes) {
        auto source = std::make_unique<player::fonts::GlyphOutlineSource>(
            nullptr, const_cast<player::CharacterRecord*>(&font), code);
        if (source->fromShape(nullptr)) sources[code] = std::move(source);
    }
    auto outlineOf = [](void*, void* all, int32_t code) -> cinnabar::CinnabarOutline* {
        auto& map = *static_cast<decltype(sources)*>(all);
        auto it = map.find(code);
        return it == map.end() ? nullptr : it->second->outline();
    };
    cinnabar::CinnabarCore* core = cinnabar::cinnabarCreate(nullptr);
    cinnabar::CinnabarFontAnalysis* analysis =
        cinnabar::cinnabarAnalyzeFont(core, &sources, outlineOf, nullptr);
    std::string zones;
    for (uint16_t code : codes) {
        cinnabar::CinnabarOutline* outline = outlineOf(nullptr, &sources, code);
        cinnabar::CinnabarOutline measured = outline ? *outline : cinnabar::CinnabarOutline{};
        if (outline) cinnabar::cinnabarAnalyzeGlyph(core, analysis, &measured);
        if (!outline || !measured.zoneFlags)
            measured.zoneValues[0] = measured.zoneValues[1] = measured.zoneValues[2] =
                measured.zoneValues[3] = 0;
        if (!zones.empty()) zones += ",";
        zones += R"({"values":[)";
        for (int k = 0; k < 4; ++k) zones += (k ? "," : "") + std::to_string(measured.zoneValues[k]);
        zones += R"(],"mask":)" + std::to_string(outline ? measured.zoneFlags : 0) + "}";
    }
    cinnabar::cinnabarFreeAnalysis(core, analysis);
    cinnabar::cinnabarDestroy(core);
    return zones;
}

// Advanced static text of DejaVu Sans with the alignment zones qvfbuild
// measures draws as it does with the zones the player's own analysis gives
// the glyphs it reads from the file: the same ink within 2 % (the text
// without zones differs by more), and the file's zones are the analysis's.
TEST_F(TextDraw, MeasuredAlignmentZonesDrawAsThePlayersAnalysisGivesThem) {
    auto dejavu = hostcg::Font::createWithFontName("DejaVu Sans");
    ASSERT_NE(dejavu, nullptr);
    const std::string text = "Hamburgefonstiv LlZz";
    const std::string font = R"({"type":"font","id":9,"form":3,"file":")" + dejavu->path() +
                             R"(","chars":")" + text + R"(","name":"Embedded"})";
    const std::string placed = R"({"type":"text","id":21,"records":[{"font":9,"height":240,)"
                               R"("color":"#000000","x":40,"y":400,"text":")" +
                               text +
                               R"("}]},{"type":"textSettings","id":21},{"type":"place","depth":2,"id":21})";
    // The darkness of the frame, summed; each drawing through a glyph
    // renderer of its own (the outline cache keys glyphs by font id).
    auto inkWith = [&](const std::string& zones) {
        play(10, font + zones + "," + placed);
        player::Cinnabar renderer;
        world->display.textRenderer = [&renderer](player::SObject* node, const player::MATRIX& m,
                                                  const player::MATRIX* line) {
            return new player::SCinnabarRenderer(&renderer, node, nullptr, m, line);
        };
        const player::FrameImage image = frame();
        int64_t sum = 0;
        for (int32_t y = 0; y < image.height; ++y)
            for (int32_t x = 0; x < image.width; ++x) sum += 255 - int64_t((image.at(x, y) >> 16) & 0xFF);
        // The nodes let go of the renderer's images before it goes.
        drop();
        return sum;
    };
    play(10, font);
    const player::CharacterRecord* record = world->player.findCharacter(9);
    ASSERT_NE(record, nullptr);
    const std::string analysed = analysedZones(*record);
    const int64_t measured = inkWith(R"(,{"type":"alignZones","id":9})");
    const int64_t reference = inkWith(R"(,{"type":"alignZones","id":9,"zones":[)" + analysed + "]}");
    ASSERT_GT(reference, 0);
    EXPECT_NEAR(double(measured), double(reference), 0.02 * double(reference))
        << "measured zones " << measured << ", the analysis's " << reference;
    // The zones the file carries are the analysis's, value for value.
    play(10, font + R"(,{"type":"alignZones","id":9})");
    const player::CharacterRecord* written = world->player.findCharacter(9);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(analysedZones(*written), analysed);
    for (const auto& [code, zone] : written->zones)
        if (code != ' ') EXPECT_NE(zone.mask, 0) << "glyph " << code << " has no zones";
    // Zones ignored would show: the text without them draws other ink.
    const int64_t none = inkWith("");
    EXPECT_GT(std::abs(double(none - reference)), 0.02 * double(reference)) << "the zones changed nothing";
}

// Static text of one opaque colour over the stage, as a page of glyph
// outlines is drawn: DejaVu Sans at four sizes between pixels, lines
// overlapping, through the display list's raster, whose pixels counted
// straight from the outlines' crossings are those the fill stack paints.
TEST_F(TextDraw, OneColouredStaticTextCountsTheSamplesTheFillStackPaints) {
    auto dejavu = hostcg::Font::createWithFontName("DejaVu Sans");
    ASSERT_NE(dejavu, nullptr);
    std::string chars;
    for (char c = '!'; c <= '~'; ++c)
        if (c != '"' && c != '\\') chars.push_back(c);
    std::string records;
    const int32_t heights[] = {160, 240, 400, 800};
    for (size_t line = 0; line < 8; ++line) {
        const int32_t height = heights[line % 4];
        const std::string text = chars.substr(line * 11 % chars.size(), 24);
        records += std::string(line ? "," : "") + R"({"font":9,"height":)" + std::to_string(height) +
                   (line ? "" : R"(,"color":"#1F2A33")") + R"(,"x":)" +
                   std::to_string(13 + 37 * int32_t(line)) + R"(,"y":)" +
                   std::to_string(300 + 217 * int32_t(line)) + R"(,"text":")" + text + "\"}";
    }
    play(10, R"({"type":"font","id":9,"form":3,"file":")" + dejavu->path() + R"(","chars":")" + chars +
                 R"(","name":"Embedded"},{"type":"text","id":21,"bounds":[0,4000,0,2000],"records":[)" +
                 records + R"(]},{"type":"place","depth":2,"id":21})");
    player::RasterContext* raster = world->list->raster;
    ASSERT_NE(raster, nullptr);
    // The rows counted, by the raster and its bands.
    auto countedRows = [raster] {
        int64_t rows = raster->coverageRowsPainted;
        for (const player::RasterContext* band : raster->bands)
            if (band) rows += band->coverageRowsPainted;
        return rows;
    };
    raster->coverageRows = 0;
    const player::FrameImage stacked = frame();
    EXPECT_EQ(countedRows(), 0);
    raster->coverageRows = 1;
    const player::FrameImage counted = frame();
    EXPECT_EQ(countedRows(), stacked.height);
    ASSERT_EQ(counted.argb.size(), stacked.argb.size());
    int64_t differ = 0, ink = 0;
    for (size_t i = 0; i < counted.argb.size(); ++i) {
        differ += counted.argb[i] != stacked.argb[i];
        ink += counted.argb[i] != 0xFFFFFFFFu;
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(ink, 2000) << "the text drew too little to tell";
}

} // namespace
