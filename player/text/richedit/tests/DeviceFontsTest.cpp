// The device font set over the installed fonts: family to PostScript
// names, device sources and their tables, the faces kept by name and
// style, and the fallback chains as the registry hands them out.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/coregraphics/Font.h"
#include "player/fonts/engine/FontFace.h"
#include "player/fonts/engine/FontSource.h"
#include "player/fonts/engine/GlyphScaler.h"
#include "player/fonts/layout/FallbackRegistry.h"
#include "player/fonts/layout/UnicodeData.h"
#include "player/text/device/DeviceFontSet.h"

namespace player::richtext {
namespace {

DeviceFontQuery query(const std::u16string& name, bool bold = false, bool italic = false) {
    return {name.data(), uint32_t(name.size()), bold, italic};
}

std::string postScriptNameOf(::fonts::FontFace* face) {
    void* platform = nullptr;
    if (!face || !::fonts::faceCreatePlatformFont(face, &platform)) return "";
    std::string name = (*platformFontOf(platform))->postScriptName();
    releasePlatformFont(platform);
    return name;
}

TEST(DeviceFontSet, PostScriptNamesOfFamilies) {
    struct Case {
        const char* family;
        bool bold, italic;
        const char* want; // null: none
    };
    const Case cases[] = {
        {"Arial", true, true, "Arial-BoldItalicMT"},
        {"Arial", false, false, "ArialMT"},
        {"Heiti SC", false, true, nullptr},
        {"Heiti SC", true, false, "STHeitiSC-Medium"},
        {"arial", false, false, nullptr},
        {"American Typewriter", false, false, "AmericanTypewriter"},
        {"Verdana", true, true, "Verdana-BoldItalic"},
        {"Trebuchet MS", true, true, "Trebuchet-BoldItalic"},
        {"Times New Roman", false, true, "TimesNewRomanPS-ItalicMT"},
        {"Zapfino", false, false, nullptr},
        {"", false, false, nullptr},
    };
    for (const Case& c : cases) {
        const char* got = mapFamilyToPostScriptName(c.family, c.bold, c.italic);
        EXPECT_STREQ(got, c.want) << c.family << " " << c.bold << c.italic;
        EXPECT_EQ(mapFamilyOrKeep(c.family, c.bold, c.italic), c.want ? c.want : c.family) << c.family;
    }
}

TEST(DeviceFontSet, DeviceSourcesServeTheFontsTablesAndRefuseBadNames) {
    int32_t err = 0;
    std::u16string name = u"Helvetica-Bold";
    ::fonts::FontSource* source = openDeviceFont(::fonts::heapFontAllocator(), &err, query(name));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(source->sourceId, 1);
    auto font = hostcg::Font::createWithFontName("Helvetica-Bold");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->postScriptName(), "LiberationSans-Bold");
    const uint32_t head = 0x68656164;
    int64_t length = 0;
    const uint8_t* bytes = source->tableData(&err, source, 0, head, &length);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + length), *font->copyTableForTag(head));
    // Kept until released: the same bytes again.
    EXPECT_EQ(source->tableData(&err, source, 0, head, &length), bytes);
    EXPECT_EQ(source->tableLength(&err, source, 0, head), length);
    EXPECT_EQ(source->hasTable(&err, source, 0, 0x676C7966), 1);
    EXPECT_EQ(source->hasTable(&err, source, 0, 0x43464620), 0);
    EXPECT_EQ(source->tableData(&err, source, 0, 0x7A7A7A7A, &length), nullptr);
    EXPECT_EQ(length, 0);
    source->releaseData(source);
    EXPECT_NE(source->tableData(&err, source, 0, head, &length), nullptr);
    std::shared_ptr<hostcg::Font> cg;
    ASSERT_TRUE(deviceCGFont(source, &cg));
    EXPECT_EQ(cg->postScriptName(), "LiberationSans-Bold");
    // A pending error stops every call.
    int32_t pending = 7;
    EXPECT_EQ(source->tableData(&pending, source, 0, head, &length), nullptr);
    EXPECT_EQ(pending, 7);
    ::fonts::destroyFontSource(source);

    struct Bad {
        std::u16string name;
        int32_t want;
    };
    const Bad bad[] = {
        {u"No Such Font Anywhere", kDeviceFontNotFound},
        {std::u16string(u"Arial") + char16_t(0xD800), kDeviceFontBadName},
        {std::u16string(1, char16_t(0xDC00)), kDeviceFontBadName},
    };
    for (const Bad& b : bad) {
        int32_t e = 0;
        EXPECT_EQ(openDeviceFont(::fonts::heapFontAllocator(), &e, query(b.name)), nullptr);
        EXPECT_EQ(e, b.want);
    }
    int32_t kept = kDeviceFontLost;
    EXPECT_EQ(openDeviceFont(::fonts::heapFontAllocator(), &kept, query(u"Arial")), nullptr);
    EXPECT_EQ(kept, kDeviceFontLost);
}

TEST(DeviceFontSet, FacesByFamilyAndStyleOpenOnce) {
    int32_t err = 0;
    DeviceFontSet set(::fonts::heapFontAllocator(), &err, nullptr);
    // A family's style opens under its PostScript name.
    ::fonts::FontFace* boldItalic = set.openDeviceFace(&err, query(u"Arial", true, true));
    ASSERT_NE(boldItalic, nullptr);
    EXPECT_EQ(postScriptNameOf(boldItalic), "LiberationSans-BoldItalic");
    EXPECT_TRUE(set.isDeviceFace(boldItalic));
    // Opened again: the same face, and no font looked up by name.
    uint64_t lookups = hostcg::Font::lookupCount();
    EXPECT_EQ(set.openDeviceFace(&err, query(u"Arial", true, true)), boldItalic);
    EXPECT_EQ(hostcg::Font::lookupCount(), lookups);
    EXPECT_EQ(set.openFaceCount(), 1);
    // The text engine's font descriptions reach the same face by name and
    // style; an empty name none.
    const std::u16string arial = u"Arial";
    player::TextEngineFontSet& engineSet = set;
    EXPECT_EQ(engineSet.resolve(arial.data(), uint32_t(arial.size()), true, true, &err), boldItalic);
    EXPECT_EQ(engineSet.resolve(arial.data(), 0, true, true, &err), nullptr);
    // A style the family lacks keeps the family (its regular face).
    ::fonts::FontFace* heiti = set.openDeviceFace(&err, query(u"Heiti SC", false, true));
    ASSERT_NE(heiti, nullptr);
    EXPECT_EQ(postScriptNameOf(heiti), "NotoSansCJKsc-Regular");
    // Names of 32 units and more are opened as they are.
    std::u16string condensed = u"DejaVu Sans Condensed Bold Oblique";
    ASSERT_GE(condensed.size(), 32u);
    EXPECT_EQ(postScriptNameOf(set.openDeviceFace(&err, query(condensed))),
              "DejaVuSansCondensed-BoldOblique");
    EXPECT_EQ(err, 0);
    // The face reads through the device source: a glyph and its advance.
    uint16_t glyph = ::fonts::faceGlyphForChar(&err, boldItalic, 'A');
    EXPECT_NE(glyph, 0);
    EXPECT_GT(::fonts::faceAdvanceWidth(&err, boldItalic, glyph), 0);
    set.purgeFaceCaches();
    EXPECT_EQ(::fonts::faceGlyphForChar(&err, boldItalic, 'A'), glyph);
    EXPECT_EQ(err, 0);
    // A failed open leaves no entry.
    EXPECT_EQ(set.openDeviceFace(&err, query(u"No Such Font Anywhere")), nullptr);
    EXPECT_EQ(err, kDeviceFontNotFound);
    EXPECT_EQ(set.openFaceCount(), 3);
}

// An installed family that no PostScript table names opens the face of
// the style asked for where the family has one, drawn without synthetic
// styling (a style a family lacks keeps its regular face: Heiti SC above).
TEST(DeviceFontSet, AnInstalledFamilysStylesOpenTheirOwnFaces) {
    int32_t err = 0;
    DeviceFontSet set(::fonts::heapFontAllocator(), &err, nullptr);
    const struct {
        const char16_t* family;
        bool bold, italic;
        const char* face;
        int32_t syntheticBold, syntheticItalic;
    } cases[] = {
        {u"DejaVu Sans", false, false, "DejaVuSans", 0, 0},
        {u"DejaVu Sans", true, false, "DejaVuSans-Bold", 0, 0},
        {u"DejaVu Sans", false, true, "DejaVuSans-Oblique", 0, 0},
        {u"DejaVu Sans", true, true, "DejaVuSans-BoldOblique", 0, 0},
        {u"DejaVu Sans Mono", true, false, "DejaVuSansMono-Bold", 0, 0},
    };
    for (const auto& c : cases) {
        ::fonts::FontFace* face = set.openDeviceFace(&err, query(c.family, c.bold, c.italic));
        ASSERT_NE(face, nullptr) << c.face;
        EXPECT_EQ(postScriptNameOf(face), c.face);
        EXPECT_EQ(::fonts::faceSyntheticBold(face) != 0, c.syntheticBold != 0) << c.face;
        EXPECT_EQ(::fonts::faceSyntheticItalic(face) != 0, c.syntheticItalic != 0) << c.face;
    }
    EXPECT_EQ(err, 0);
}

std::vector<std::string> fallbackFamilies(::fonts::FallbackRegistry* registry, uint32_t c,
                                          const char* locale) {
    int32_t err = 0;
    ::fonts::FallbackIteration* it = registry->begin(
        ::fonts::scriptOf(c), c, ::fonts::parseLocale(locale, int32_t(strlen(locale))), nullptr, &err);
    std::vector<std::string> names;
    while (it && it->hasNext()) {
        const auto* record = static_cast<const DeviceFamilyRecord*>(it->nextValue());
        if (record) names.emplace_back(record->characters, record->characters + record->length);
    }
    if (it) it->release();
    return names;
}

TEST(DeviceFontSet, FallbackChainsInRegistryOrder) {
    int32_t err = 0;
    ::fonts::FallbackRegistry* registry =
        ::fonts::FallbackRegistry::create(::fonts::heapFontAllocator(), &err, nullptr, nullptr);
    ASSERT_NE(registry, nullptr);
    DeviceFontSet::fileFallbackChains(registry, &err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(fallbackFamilies(registry, 0x6F22, "ja"),
              (std::vector<std::string>{"Hiragino Kaku Gothic ProN", "Heiti J", "Times New Roman", "Heiti TC",
                                        "Heiti SC", "Hiragino Kaku Gothic ProN"}));
    for (const char* locale : {"", "ja", "zh_CN", "ko", "th"}) {
        std::vector<std::string> thai = fallbackFamilies(registry, 0x0E01, locale);
        ASSERT_GE(thai.size(), 2u) << locale;
        EXPECT_EQ(thai[0], "Thonburi") << locale;
        EXPECT_EQ(thai[1], "Arial Unicode MS") << locale;
    }
    registry->destroy(nullptr);
}

// The set as the text engine's fallback provider: the Thai letter's first
// fallback family opens a device face that maps it.
TEST(DeviceFontSet, FallbackValuesOpenDeviceFaces) {
    int32_t err = 0;
    DeviceFontSet set(::fonts::heapFontAllocator(), &err, nullptr);
    ::fonts::FallbackRegistry* registry =
        ::fonts::FallbackRegistry::create(::fonts::heapFontAllocator(), &err, nullptr, nullptr);
    ASSERT_NE(registry, nullptr);
    set.buildFallbackChains(registry, &err);
    ::fonts::FallbackIteration* it =
        registry->begin(::fonts::scriptOf(0x0E01), 0x0E01, ::fonts::parseLocale("", 0), nullptr, &err);
    ASSERT_TRUE(it && it->hasNext());
    ::fonts::FontFace* face = set.faceForValue(it->nextValue(), &err);
    it->release();
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(postScriptNameOf(face), "NotoSansThai-Regular");
    EXPECT_NE(::fonts::faceGlyphForChar(&err, face, 0x0E01), 0);
    EXPECT_EQ(err, 0);
    registry->destroy(nullptr);
}

} // namespace
} // namespace player::richtext
