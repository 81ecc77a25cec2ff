// The text device over the embedded fonts of played content files: run
// widths by font form, height, version, kerning, letter spacing and pixel
// rounding; font metrics; damaged fonts; the fills of the drawing lists.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gc/tests/CollectorTestSupport.h"
#include "gc/tests/GraphTestSupport.h"
#include "player/content/tests/TimelineWorld.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/render/soft/raster/RColor.h"
#include "tests/qvf/EditTextFields.h"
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
    R"("glyphs":[{"code":65,"advance":10240,"path":[["M",0,-10],["L",10,0],["L",0,0]]}]})";

std::vector<EChar> deviceRun(const std::u16string& text) {
    std::vector<EChar> out;
    for (char16_t c : text) out.push_back(EChar{uint16_t(c), 0, 0});
    return out;
}

class TextDevices : public HXgc::CollectorTest {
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
    void drop() {
        if (!world) return;
        world->release();
        HXgc::graph::wipeStack();
        gc->collect(false, true);
        world.reset();
        host.reset();
    }
    // One embedded-font field a font, at depths 1 to 4 (heights in twips).
    void play(int version, const std::string& extra = std::string(), int height = 240) {
        drop();
        std::string tags = kDeviceFonts;
        for (int id = 1; id <= 4; ++id)
            tags += R"(,{"type":"editText","id":)" + std::to_string(10 + id) +
                    R"(,"useOutlines":true,"fontId":)" + std::to_string(id) + R"(,"fontHeight":)" +
                    std::to_string(height) + R"(,"bounds":[0,4000,0,400]},{"type":"place","depth":)" +
                    std::to_string(id) + R"(,"id":)" + std::to_string(10 + id) + "}";
        const std::string manifest = R"({"version":)" + std::to_string(version) + R"(,"tags":[)" + tags +
                                     extra + R"(,{"type":"showFrame"}]})";
        world = std::make_unique<timelinetest::TimelineWorld>(gc, qvfbuild::buildFromManifest(manifest, "."));
        host = std::make_unique<qvfcases::FieldHost>(*world);
        qvfcases::useRealFields(*world, *host);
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
    std::unique_ptr<timelinetest::TimelineWorld> world;
    std::unique_ptr<qvfcases::FieldHost> host;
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
    // A mask makes no fills, but still finds those it has.
    player::SObjectAuxiliaryData* aux = world->childAt(1)->makeAuxPrivate();
    ASSERT_TRUE(aux);
    aux->clipDepth = 5;
    EXPECT_EQ(d.solidFill(0xFF00FF00, &list, nullptr), nullptr);
    EXPECT_EQ(d.solidFill(0xFF000000, &list, nullptr), noRed);
    player::richtext::EEdgeList owned{nullptr, list};
    owned.clear();
}

} // namespace
