// The render settings of text nodes: read from their character's settings
// data, rebuilt when the data changes, the effective types the content
// file's TextRenderer settings override, and what the per-text renderer
// decides from them.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>

#include "GlyphFrontFixture.h"
#include "player/display/tests/DisplayTestSupport.h"
#include "player/fonts/glyphs/Cinnabar.h"
#include "player/fonts/glyphs/SCinnabarRenderer.h"
#include "player/fonts/glyphs/TextRenderSettings.h"
#include "player/render/soft/glyph/GlyphFill.h"
#include "player/render/soft/raster/RColor.h"

namespace player {
namespace {

std::vector<uint8_t> settingsData(uint8_t flags, float thickness, float sharpness) {
    std::vector<uint8_t> d(9);
    d[0] = flags;
    std::memcpy(&d[1], &thickness, 4);
    std::memcpy(&d[5], &sharpness, 4);
    return d;
}

class TextRenderSettingsTest : public DisplayTest {
protected:
    // A text node of kind showing a character of the test content.
    SObject* textNode(int32_t kind, const std::vector<uint8_t>* data = nullptr) {
        characters.emplace_back();
        CharacterRecord& c = characters.back();
        c.kind = kind;
        c.content = &content;
        if (data) {
            c.textSettings = data->data();
            c.textSettingsLength = int32_t(data->size());
        }
        SObject* n = node();
        n->kind = kind;
        n->character = &c;
        return n;
    }
    GlyphTestContent content;
    std::deque<CharacterRecord> characters;
};

TEST_F(TextRenderSettingsTest, SettingsDataAndItsShortForms) {
    struct Case {
        std::vector<uint8_t> data;
        int32_t antiAlias, fit;
        float thickness, sharpness;
    };
    std::vector<uint8_t> full = settingsData(0x40 | 2 << 3, -12.5f, 150);
    std::vector<uint8_t> three(full.begin(), full.begin() + 3);
    std::vector<uint8_t> six(full.begin(), full.begin() + 6);
    for (const Case& c : {Case{full, 1, 2, -12.5f, 150}, Case{three, 1, 2, 0, 0}, Case{six, 1, 2, -12.5f, 0},
                          Case{{}, 0, 7, 0, 0}}) {
        const TextRenderSettings r =
            TextRenderSettings::fromData(c.data.empty() ? nullptr : c.data.data(), int32_t(c.data.size()), 5);
        EXPECT_EQ(r.antiAliasType, c.antiAlias) << c.data.size();
        EXPECT_EQ(r.gridFitType, c.fit) << c.data.size();
        EXPECT_FLOAT_EQ(r.thickness, c.thickness) << c.data.size();
        EXPECT_FLOAT_EQ(r.sharpness, c.sharpness) << c.data.size();
        EXPECT_EQ(r.stamp, 5);
    }
}

TEST_F(TextRenderSettingsTest, EffectiveTypes) {
    // A static text without settings data is normal even in new content.
    SObject* plain = textNode(kStaticTextChar);
    EXPECT_EQ(TextRenderSettings::of(plain)->effectiveAntiAliasType(), TextRenderSettings::kNormal);
    // A text line of the text engine is advanced above version 7.
    SObject* line = textNode(kTextLineChar);
    content.version = 8;
    EXPECT_EQ(TextRenderSettings::of(line)->effectiveAntiAliasType(), TextRenderSettings::kAdvanced);
    content.version = 7;
    EXPECT_EQ(TextRenderSettings::of(line)->effectiveAntiAliasType(), TextRenderSettings::kNormal);
    // "off" turns advanced text normal, "on" normal text advanced,
    // "default" gives the text its own choice back.
    std::vector<uint8_t> advanced = settingsData(0x40, 0, 0);
    SObject* text = textNode(kStaticTextChar, &advanced);
    struct Case {
        int32_t setting;
        SObject* node;
        int32_t expected;
    };
    for (Case c :
         {Case{GlyphContent::kAntiAliasOff, text, 0}, Case{GlyphContent::kAntiAliasDefault, text, 1},
          Case{GlyphContent::kAntiAliasOn, plain, 1}, Case{GlyphContent::kAntiAliasDefault, plain, 0}}) {
        content.antiAlias = c.setting;
        EXPECT_EQ(TextRenderSettings::of(c.node)->effectiveAntiAliasType(), c.expected) << c.setting;
    }
    // Grid fit never set (no settings data): pixel; data says none.
    EXPECT_EQ(TextRenderSettings::of(plain)->effectiveGridFitType(999), TextRenderSettings::kFitPixel);
    EXPECT_EQ(TextRenderSettings::of(plain)->effectiveGridFitType(2), 2);
    EXPECT_EQ(TextRenderSettings::of(text)->effectiveGridFitType(999), TextRenderSettings::kFitNone);
}

TEST_F(TextRenderSettingsTest, ANewStampRebuildsTheRecord) {
    std::vector<uint8_t> first = settingsData(0x40 | 1 << 3, 3, 4);
    std::vector<uint8_t> second = settingsData(0x00 | 2 << 3, 0, 0);
    SObject* text = textNode(kStaticTextChar, &first);
    TextRenderSettings* a = TextRenderSettings::of(text);
    a->setSharpness(1000);
    EXPECT_FLOAT_EQ(a->sharpness, 400);
    EXPECT_EQ(TextRenderSettings::refresh(text), a) << "the same stamp keeps the record and its changes";
    CharacterRecord* c = text->character;
    c->textSettings = second.data();
    ++c->textSettingsStamp;
    TextRenderSettings* b = TextRenderSettings::refresh(text);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->antiAliasType, 0);
    EXPECT_EQ(b->gridFitType, 2);
    EXPECT_EQ(b->stamp, c->textSettingsStamp);
}

TEST_F(TextRenderSettingsTest, ThePerTextRenderer) {
    GlyphFill::registerKind();
    Cinnabar renderer;
    std::vector<uint8_t> advanced = settingsData(0x40, 0, 0);
    SObject* text = textNode(kStaticTextChar, &advanced);
    const MATRIX m = MATRIX::floating(0.2f, 0, 0, 0.2f, 40, 80); // factor 4: scale 1
    SCinnabarRenderer r(&renderer, text, nullptr, m, &m, 4);
    EXPECT_FLOAT_EQ(r.scaleX, 1);
    EXPECT_FLOAT_EQ(r.deviceMatrix.a, 0.05f);
    EXPECT_FLOAT_EQ(r.deviceMatrix.tx, 10);
    EXPECT_TRUE(r.usesAdvanced());
    EXPECT_EQ(r.gridFit(), 0) << "the data's fit";
    r.setGridFit(TextRenderSettings::kFitUnset);
    EXPECT_EQ(r.gridFit(), 1);
    r.setGridFit(2);
    EXPECT_EQ(r.gridFit(), 2);
    // On a display list with 8 samples a pixel: never advanced.
    DisplayList* list = newList();
    text->setRenderState(new RenderStateRecord());
    text->renderState->displayList = list;
    SCinnabarRenderer fine(&renderer, text, nullptr, m, &m, 8);
    EXPECT_FALSE(fine.usesAdvanced());
    SCinnabarRenderer coarse(&renderer, text, nullptr, m, &m, 4);
    EXPECT_TRUE(coarse.usesAdvanced());
    // The question asked without a renderer answers as the renderers do,
    // at a given factor and at the raster context's.
    EXPECT_FALSE(SCinnabarRenderer::takesAdvanced(text, 8));
    EXPECT_TRUE(SCinnabarRenderer::takesAdvanced(text, 4));
    EXPECT_EQ(SCinnabarRenderer::takesAdvanced(text, 0),
              SCinnabarRenderer(&renderer, text, nullptr, m, &m, 0).usesAdvanced());
    // Any rotation still gets grey-scale images: a glyph fill of the node,
    // found again with reuse.
    const MATRIX turned = MATRIX::floating(0.1f, 0.1f, -0.1f, 0.1f, 0, 0);
    SCinnabarRenderer rotated(&renderer, text, nullptr, turned, &turned, 4);
    EXPECT_NEAR(rotated.angle, -M_PI / 4, 1e-6);
    RColor* record = rotated.prepare(false, false, false);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->kind, RColor::kGlyphMask);
    EXPECT_EQ(rotated.displayMode, 0);
    EXPECT_EQ(text->colors, record);
    EXPECT_EQ(rotated.prepare(false, false, true), record);
    EXPECT_EQ(rotated.prepare(true, false, false), nullptr);
    // Bounds: the character's box grown by 60 twips, mapped.
    text->character->shapeBounds = SRECT{0, 200, 0, 100};
    coarse.prepare(true, false, false);
    EXPECT_EQ(coarse.bounds.xmin, 40 - 12);
    EXPECT_EQ(coarse.bounds.xmax, 40 + 52);
    text->colors = record->next;
    delete record;
    text->setRenderState(nullptr);
}

TEST_F(TextRenderSettingsTest, TheForcedAdvancedFlagOverridesTheSettingsButNotTheSampleFactor) {
    Cinnabar renderer;
    std::vector<uint8_t> normal = settingsData(0x00 | 1 << 3, 0, 0); // normal, pixel fit
    SObject* text = textNode(kEditTextChar, &normal);
    text->addRenderFlags(0x04);
    const MATRIX m = MATRIX::floating(0.2f, 0, 0, 0.2f, 0, 0);
    SCinnabarRenderer r(&renderer, text, nullptr, m, &m, 4);
    EXPECT_FALSE(r.usesAdvanced()) << "another bit of the word is no forced flag";
    EXPECT_FALSE(SCinnabarRenderer::takesAdvanced(text, 4));
    EXPECT_EQ(r.gridFit(), 1);
    text->addRenderFlags(SCinnabarRenderer::kForcedAdvanced);
    EXPECT_EQ(text->renderFlags(), 0x14u) << "setting bit 4 keeps the others";
    EXPECT_TRUE(r.usesAdvanced());
    EXPECT_TRUE(SCinnabarRenderer::takesAdvanced(text, 4));
    EXPECT_EQ(r.gridFit(), 0) << "forced text is never grid fitted";
    DisplayList* list = newList();
    text->setRenderState(new RenderStateRecord());
    text->renderState->displayList = list;
    SCinnabarRenderer fine(&renderer, text, nullptr, m, &m, 8);
    EXPECT_FALSE(fine.usesAdvanced()) << "8 samples a pixel show no advanced text";
    EXPECT_FALSE(SCinnabarRenderer::takesAdvanced(text, 8));
    text->setRenderState(nullptr);
}

} // namespace
} // namespace player
