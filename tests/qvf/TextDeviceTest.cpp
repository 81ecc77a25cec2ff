// The text device over the embedded fonts of played content files: run
// widths by font form, height, version, kerning, letter spacing and pixel
// rounding; advances corrected by the glyph renderer; font metrics; damaged
// fonts; the fills of the drawing lists.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gc/tests/CollectorTestSupport.h"
#include "gc/tests/GraphTestSupport.h"
#include "player/content/tests/TimelineWorld.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/fonts/glyphs/Cinnabar.h"
#include "player/fonts/glyphs/SCinnabarRenderer.h"
#include "player/fonts/glyphs/TextRenderSettings.h"
#include "player/render/soft/raster/RColor.h"
#include "tests/qvf/EditTextFields.h"
#include "tests/qvf/FieldWorldTest.h"
#include "tools/qvfbuild/Manifest.h"

namespace {

using player::richtext::EChar;
using player::richtext::ECharFormat;
using player::richtext::EDevice;
using player::richtext::RichEdit;

// Wide: the third form (20,480 units an em); Classic: the second (1,024),
// with a kerning pair; Tiny: the second form marked as small text.
const char* const kDeviceFonts =
    R"({"type":"font","id":1,"form":3,"name":"Wide","ascent":16000,"descent":4480,)"
    R"("glyphs":[{"code":65,"advance":10240,"path":[["M",0,-100],["L",100,0],["L",0,0]]}]},)"
    R"({"type":"font","id":2,"form":2,"name":"Classic","ascent":800,"descent":224,"pairs":[[65,86,-30]],)"
    R"("glyphs":[{"code":65,"advance":100,"path":[["M",0,-10],["L",10,0],["L",0,0]]},)"
    R"({"code":86,"advance":100,"path":[["M",0,-10],["L",10,0],["L",0,0]]},)"
    R"({"code":12288,"advance":512,"path":[["M",0,-10],["L",10,0],["L",0,0]]}]},)"
    R"({"type":"font","id":3,"form":2,"name":"Tiny","flags":164,)"
    R"("glyphs":[{"code":97,"advance":1,"path":[["M",0,-10],["L",10,0],["L",0,0]]},)"
    R"({"code":98,"advance":20,"path":[["M",0,-10],["L",10,0],["L",0,0]]},)"
    R"({"code":99,"advance":21,"path":[["M",0,-10],["L",10,0],["L",0,0]]}]},)"
    R"({"type":"font","id":4,"form":2,"name":"Wide48","ascent":800,"descent":224,)"
    R"("glyphs":[{"code":65,"advance":10240,"path":[["M",0,-10],["L",10,0],["L",0,0]]}]},)"
    R"({"type":"font","id":5,"form":2,"name":"Fitted","ascent":800,"descent":224,"glyphs":[)"
    R"({"code":32,"advance":100,"path":[["M",0,-10],["L",10,0],["L",0,0]]},)"
    R"({"code":65,"advance":300,"path":[["M",20,-700],["L",290,-700],["L",290,0],["L",20,0]]},)"
    R"({"code":86,"advance":260,"path":[["M",10,-700],["L",170,-700],["L",170,0],["L",10,0]]},)"
    R"({"code":160,"advance":100,"path":[["M",0,-10],["L",10,0],["L",0,0]]},)"
    R"({"code":8195,"advance":100,"path":[["M",0,-10],["L",10,0],["L",0,0]]},)"
    R"({"code":8203,"advance":100,"path":[["M",0,-10],["L",10,0],["L",0,0]]},)"
    R"({"code":8239,"advance":100,"path":[["M",0,-10],["L",10,0],["L",0,0]]},)"
    R"({"code":8287,"advance":100,"path":[["M",0,-10],["L",10,0],["L",0,0]]},)"
    R"({"code":12288,"advance":100,"path":[["M",0,-10],["L",10,0],["L",0,0]]},)"
    R"({"code":65279,"advance":100,"path":[["M",0,-10],["L",10,0],["L",0,0]]}]},)"
    R"({"type":"alignZones","id":5})";
constexpr int32_t kDeviceFontCount = 5;

// The glyph renderer's front for a text, noting each glyph measured through
// it and what it reported.
struct CountingFront : player::SCinnabarRenderer {
    using SCinnabarRenderer::SCinnabarRenderer;
    struct Measured {
        uint16_t code;
        float px;
        float advance;
        GlyphAdvance report;
    };
    bool measureGlyph(player::CharacterRecord* font, int32_t fontId, uint16_t code, int32_t height,
                      float advance, float px, float py, GlyphAdvance& out) override {
        const bool laid = SCinnabarRenderer::measureGlyph(font, fontId, code, height, advance, px, py, out);
        if (laid) measured.push_back({code, px, advance, out});
        return laid;
    }
    std::vector<Measured> measured;
};

std::vector<EChar> deviceRun(const std::u16string& text) {
    std::vector<EChar> out;
    for (char16_t c : text) out.push_back(EChar{uint16_t(c), 0, 0});
    return out;
}

class TextDevices : public qvfcases::FieldWorldTest<qvfcases::FieldHost> {
protected:
    // One embedded-font field a font, at depths 1 to 4 (heights in twips).
    void play(int version, const std::string& extra = std::string(), int height = 240) {
        drop();
        std::string tags = kDeviceFonts;
        for (int id = 1; id <= kDeviceFontCount; ++id)
            tags +=
                R"(,{"type":"editText","id":)" + std::to_string(10 + id) +
                R"(,"useOutlines":true,"fontId":)" + std::to_string(id) + R"(,"fontHeight":)" +
                std::to_string(height) + R"(,"bounds":[0,4000,0,400]},)" +
                // The last field's text is drawn with advanced anti-aliasing.
                (id == kDeviceFontCount ? R"({"type":"textSettings","id":)" + std::to_string(10 + id) + "},"
                                        : "") +
                R"({"type":"place","depth":)" + std::to_string(id) + R"(,"id":)" + std::to_string(10 + id) +
                "}";
        const std::string manifest = R"({"version":)" + std::to_string(version) + R"(,"tags":[)" + tags +
                                     extra + R"(,{"type":"showFrame"}]})";
        world = std::make_unique<timelinetest::TimelineWorld>(gc, qvfbuild::buildFromManifest(manifest, "."));
        host = std::make_unique<qvfcases::FieldHost>(*world);
        qvfcases::useRealFields(*world, *host);
        // Fields get the glyph renderer's front, as the player gives them.
        world->display.textRenderer = [this](player::SObject* node, const player::MATRIX& m,
                                             const player::MATRIX* line) {
            return new CountingFront(&cinnabar, node, nullptr, m, line);
        };
        world->advance();
    }
    RichEdit* fieldAt(int32_t depth) {
        player::SObject* node = world->childAt(depth);
        return node ? dynamic_cast<RichEdit*>(node->richEdit()) : nullptr;
    }
    // The width of text in the field at depth, in its default format with
    // the given flags and letter spacing; kerning receives the kerning out.
    double measure(int32_t depth, const std::u16string& text, uint32_t flags = 0, int32_t spacing = 0,
                   int32_t* kerning = nullptr, const uint16_t* next = nullptr) {
        RichEdit* f = fieldAt(depth);
        if (!f) return -1;
        EDevice& d = f->device();
        d.beginDraw(nullptr);
        ECharFormat format(f->defaultCharFormat);
        format.flags |= flags;
        format.letterSpacing = spacing;
        d.selectFormat(format, f->contentVersion());
        const std::vector<EChar> run = deviceRun(text);
        const double width = d.measureRun(run.data(), next, int32_t(run.size()), kerning, nullptr, 0);
        d.endDraw();
        return width;
    }
    // The field's front, when it measures advanced anti-aliased glyphs.
    CountingFront* frontOf(RichEdit* f) {
        return f && f->useRenderer ? dynamic_cast<CountingFront*>(f->renderer()) : nullptr;
    }
    player::Cinnabar cinnabar;
};

TEST_F(TextDevices, RunWidthsByFormVersionKerningSpacingAndRounding) {
    struct Case {
        const char* what;
        int version;
        int32_t depth;
        std::u16string text;
        uint32_t flags;
        int32_t spacing;
        int height;
        double width;
    };
    const uint32_t kern = ECharFormat::kKerning;
    const Case cases[] = {
        {"form 3, 10,240 units at 240 twips", 10, 1, u"A", 0, 0, 240, 120},
        {"form 2, the same advance", 10, 4, u"A", 0, 0, 240, 2400},
        {"three glyphs", 10, 1, u"AAA", 0, 0, 240, 360},
        {"missing glyphs add neither advance nor spacing", 10, 1, u"AZZA", 0, 40, 240, 320},
        {"an empty run", 10, 1, u"", 0, 0, 240, 0},
        {"kerning from version 8", 8, 2, u"AV", kern, 0, 1024, 170},
        {"no kerning without the format's flag", 8, 2, u"AV", 0, 0, 1024, 200},
        {"no kerning before version 8", 7, 2, u"AV", kern, 0, 1024, 200},
        {"letter spacing from version 8", 8, 2, u"AV", 0, 15, 1024, 230},
        {"no letter spacing before version 8", 7, 2, u"AV", 0, 15, 1024, 200},
        {"pixel rounding: 1 and 20 give 20, 21 gives 40", 7, 3, u"abc", 0, 0, 1024, 80},
        {"no rounding before version 7", 6, 3, u"abc", 0, 0, 1024, 42},
        {"version 8 rounds after kerning and spacing", 8, 3, u"abc", kern, 5, 1024, 100},
        {"version 7 rounds but adds no spacing", 7, 3, u"abc", kern, 5, 1024, 80},
    };
    for (const Case& c : cases) {
        play(c.version, std::string(), c.height);
        EXPECT_EQ(measure(c.depth, c.text, c.flags, c.spacing), c.width) << c.what;
    }
}

TEST_F(TextDevices, KerningAcrossTheRunEnd) {
    play(10, std::string(), 1024);
    const uint16_t v = 'V';
    int32_t out = 99;
    // The pair with the code after the run counts, and its negation comes out.
    EXPECT_EQ(measure(2, u"A", ECharFormat::kKerning, 0, &out, &v), 70);
    EXPECT_EQ(out, 30);
    out = 99;
    EXPECT_EQ(measure(2, u"V", ECharFormat::kKerning, 0, &out, &v), 100);
    EXPECT_EQ(out, 0);
    // Without kerning the out value is left alone.
    out = 99;
    EXPECT_EQ(measure(2, u"A", 0, 0, &out, &v), 100);
    EXPECT_EQ(out, 99);
}

TEST_F(TextDevices, AdvancedGlyphsAreMeasuredByTheRendererAndSpacesNeverAre) {
    play(10, std::string(), 1024);
    RichEdit* f = fieldAt(5);
    ASSERT_TRUE(f);
    CountingFront* front = frontOf(f);
    ASSERT_TRUE(front) << "an embedded-font field of version 8 and later uses advanced anti-aliasing";
    EDevice& d = f->device();
    d.beginDraw(nullptr);
    d.selectFormat(f->defaultCharFormat, 10);
    const std::u16string spaces = u"\u0020\u00A0\u2003\u200B\u202F\u205F\u3000\uFEFF";
    const std::vector<EChar> run = deviceRun(u"A" + spaces + u"VA");
    const double plain = d.measureRun(run.data(), nullptr, int32_t(run.size()), nullptr, nullptr, 0);
    const double start = 40;
    const double corrected = d.measureRun(run.data(), nullptr, int32_t(run.size()), nullptr, front, start);
    d.endDraw();

    // Only the three letters reach the renderer, each at its pen position.
    ASSERT_EQ(front->measured.size(), 3u);
    const uint16_t letters[] = {'A', 'V', 'A'};
    double expected = 0, pen = start;
    for (size_t i = 0; i < 3; ++i) {
        const CountingFront::Measured& m = front->measured[i];
        EXPECT_EQ(m.code, letters[i]);
        EXPECT_FLOAT_EQ(m.px, float(pen)) << i;
        ASSERT_GT(m.report.reference, 0);
        const double advance = m.report.extra * 20 + m.advance * m.report.hinted / m.report.reference;
        expected += advance;
        pen += advance + (i == 0 ? 8 * 100 : 0);
    }
    EXPECT_FLOAT_EQ(front->measured[0].advance, 300);
    EXPECT_FLOAT_EQ(front->measured[1].advance, 260);
    // The spaces keep their own advances: 100 twips each.
    expected += 8 * 100;
    EXPECT_FLOAT_EQ(float(corrected), float(expected));
    EXPECT_EQ(plain, 300 + 8 * 100 + 260 + 300);
    // Fitting the letters to the pixel grid changes their advances.
    EXPECT_NE(float(corrected), float(plain));

    // Without advanced anti-aliasing nothing is measured by the renderer.
    front->measured.clear();
    player::TextRenderSettings* settings = player::TextRenderSettings::refresh(world->childAt(5));
    ASSERT_TRUE(settings);
    settings->antiAliasType = player::TextRenderSettings::kNormal;
    d.beginDraw(nullptr);
    d.selectFormat(f->defaultCharFormat, 10);
    EXPECT_EQ(d.measureRun(run.data(), nullptr, int32_t(run.size()), nullptr, front, start), plain);
    d.endDraw();
    EXPECT_TRUE(front->measured.empty());
}

TEST_F(TextDevices, FieldLayoutMeasuresLeftAlignedTextThroughTheRenderer) {
    play(10, std::string(), 1024);
    RichEdit* f = fieldAt(5);
    CountingFront* front = frontOf(f);
    ASSERT_TRUE(front);
    f->selectionBegin = f->selectionEnd = f->textLength;
    ASSERT_TRUE(f->insertText(u"A\u3000V A"));
    f->relayout(0, 0);
    front->measured.clear();
    const int32_t width = f->textWidth();
    // The line's letters, and never its spaces, are measured as drawn.
    std::u16string codes;
    for (const CountingFront::Measured& m : front->measured) codes.push_back(char16_t(m.code));
    EXPECT_EQ(codes, u"AVA");

    // Right auto size moves the pen after layout: measured without it.
    front->measured.clear();
    f->setAutoSize(RichEdit::kAutoSizeRight);
    const int32_t plain = f->textWidth();
    EXPECT_TRUE(front->measured.empty());
    EXPECT_EQ(plain, 300 + 100 + 260 + 100 + 300);
    EXPECT_NE(width, plain);
}

TEST_F(TextDevices, MetricsAndGlyphsOfTheEmbeddedFont) {
    play(10);
    RichEdit* f = fieldAt(1);
    ASSERT_TRUE(f);
    EDevice& d = f->device();
    d.beginDraw(nullptr);
    d.selectFormat(f->defaultCharFormat, 10);
    int32_t a = -1, ds = -1, m = -1;
    d.fontMetrics(a, ds, m);
    // 16,000 and 4,480 units of 20,480 at 240 twips.
    EXPECT_EQ(a, 187);
    EXPECT_EQ(ds, 52);
    EXPECT_EQ(m, 119);
    int32_t codeTable = 0;
    player::CharacterRecord* font = d.findEmbeddedFont(f->defaultCharFormat, codeTable);
    ASSERT_TRUE(font);
    EXPECT_EQ(EDevice::glyphIndexOf(font, codeTable, 'A'), 0);
    EXPECT_EQ(EDevice::glyphIndexOf(font, codeTable, 'B'), 0xFFFF);
    EXPECT_EQ(EDevice::glyphIndexOf(nullptr, codeTable, 'A'), 0xFFFF);
    d.endDraw();
    EXPECT_FALSE(world->content.contentError());
    // A device outside any pass measures nothing.
    EDevice idle;
    const std::vector<EChar> run = deviceRun(u"A");
    EXPECT_EQ(idle.measureRun(run.data(), nullptr, 1, nullptr, nullptr, 0), 0);
}

TEST_F(TextDevices, ACodeTableOutsideTheDataFlagsTheContentAndFindsNoFont) {
    // A third-form font whose code-table offset (0x7000) lies past its data;
    // the file stops at it, and a field measuring in its name finds it.
    play(10, R"(,{"type":"raw","code":75,"hex":"090080010342616401000400007000"})");
    ECharFormat format;
    format.setFontName("Bad", 10);
    format.size = -240;
    RichEdit field(host.get(), &world->player, format);
    ASSERT_EQ(field.flags, RichEdit::kUseOutlines);
    world->content.contentErrors = 0;
    int32_t codeTable = 99;
    EXPECT_EQ(field.device().findEmbeddedFont(format, codeTable), nullptr);
    EXPECT_EQ(codeTable, 0);
    EXPECT_GT(world->content.contentErrors, 0);
    field.device().beginDraw(nullptr);
    field.device().selectFormat(format, 10);
    const std::vector<EChar> run = deviceRun(u"A");
    EXPECT_EQ(field.device().measureRun(run.data(), nullptr, 1, nullptr, nullptr, 0), 0);
    field.device().endDraw();
}

TEST_F(TextDevices, SolidFillsAreSharedByColourAndOrderedAboveTheOthers) {
    play(10);
    RichEdit* f = fieldAt(1);
    ASSERT_TRUE(f);
    EDevice& d = f->device();
    player::RColor* list = nullptr;
    player::RColor* first = d.solidFill(0xFF112233, &list, nullptr);
    ASSERT_TRUE(first);
    EXPECT_EQ(d.solidFill(0xFF112233, &list, nullptr), first);
    EXPECT_EQ(first->orderKey, 1u);
    EXPECT_EQ(first->blend, 0);
    player::RColor* second = d.solidFill(0xFF445566, &list, nullptr);
    ASSERT_TRUE(second && second != first);
    EXPECT_EQ(second->orderKey, 2u);
    EXPECT_EQ(list, second);
    // A translucent colour is stored premultiplied by (alpha + 1) / 256.
    player::RColor* glass = d.solidFill(0x80FF4000, &list, nullptr);
    ASSERT_TRUE(glass);
    EXPECT_EQ(glass->blend, 1);
    EXPECT_EQ(glass->color.r, 128);
    EXPECT_EQ(glass->color.g, 32);
    EXPECT_EQ(glass->orderKey, 3u);
    // The field's colour transform applies first: with red taken away,
    // two colours that differ only in red are one fill.
    f->colorTransform.rMul = 0;
    f->colorTransform.updateFlags();
    player::RColor* noRed = d.solidFill(0xFF7F0000, &list, nullptr);
    EXPECT_EQ(d.solidFill(0xFF010000, &list, nullptr), noRed);
    EXPECT_EQ(noRed->orderKey, 4u);
    // A mask's glyphs of every colour fill one clip fill, made once.
    player::SObjectAuxiliaryData* aux = world->childAt(1)->makeAuxPrivate();
    ASSERT_TRUE(aux);
    aux->clipDepth = 5;
    player::RColor* clip = d.solidFill(0xFF00FF00, &list, nullptr);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->kind, player::RColor::kMask);
    EXPECT_EQ(list, clip);
    EXPECT_EQ(d.solidFill(0xFF7F0000, &list, nullptr), clip);
    player::richtext::EEdgeList owned{nullptr, list};
    owned.clear();
}

} // namespace
