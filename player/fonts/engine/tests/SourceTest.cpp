// Memory sources over fonts and collections, table streams and their
// range-tested reads and locks, and the built-in fallback font.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TYPE1_TABLES_H

#include "player/fonts/engine/FontFace.h"
#include "player/fonts/engine/tests/EngineTestSupport.h"

namespace fonts {
namespace {

using test::CountingAllocator;

TEST(TableStream, ReadsAreRangeTestedWithEachReadersCodes) {
    CountingAllocator allocator;
    std::vector<uint8_t> bytes(100);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    int32_t err = 0;
    TableStream* s = createMemoryStream(&allocator, &err, bytes.data(), 100);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(readU16(s, &err, 98), 0x6263u);
    EXPECT_EQ(readU24(s, &err, 97), 0x616263u);
    EXPECT_EQ(readU32(s, &err, 96), 0x60616263u);
    EXPECT_EQ(readS8(s, &err, 0x63), 0x63);
    EXPECT_EQ(err, 0);
    struct Case {
        uint32_t got;
        int32_t code;
    };
    auto read = [&](auto reader, int64_t offset) {
        err = 0;
        uint32_t v = static_cast<uint32_t>(reader(s, &err, offset));
        return Case{v, err};
    };
    const Case cases[] = {
        read(readU16, 99), {0, 0x00920206},   read(readS16, -1), {0, 0x00920206},   read(readU8, 100),
        {0, 0x00760206},   read(readU24, 98), {0, 0x00CE0206},   read(readS32, 97), {0, 0x00E90206},
    };
    for (size_t i = 0; i < std::size(cases); i += 2) {
        EXPECT_EQ(cases[i].got, cases[i + 1].got) << i;
        EXPECT_EQ(cases[i].code, cases[i + 1].code) << i;
    }

    // Locks: to the end from 10 grants 90; at the end nothing and no error; past it an error.
    err = 0;
    TableRange range{nullptr, -1, 10, 0};
    EXPECT_EQ(lockRange(s, &err, &range), 1);
    EXPECT_EQ(range.length, 90);
    EXPECT_EQ(range.pointer, bytes.data() + 10);
    TableRange end{nullptr, -1, 100, 0};
    EXPECT_EQ(lockRange(s, &err, &end), 0);
    EXPECT_EQ(end.length, 0);
    EXPECT_EQ(err, 0);
    TableRange past{nullptr, -1, 101, 0};
    EXPECT_EQ(lockRange(s, &err, &past), 0);
    EXPECT_EQ(err, 0x01430206);
    // Locking a locked range again drops its old lock first.
    err = 0;
    range.length = 5;
    EXPECT_EQ(lockRange(s, &err, &range), 1);
    unlockRange(s, &range);
    EXPECT_EQ(s->lockCount, 0);
    destroyStream(s);

    err = 0;
    EXPECT_EQ(createMemoryStream(&allocator, &err, bytes.data(), -1), nullptr);
    EXPECT_EQ(err, 0x01C50203);
    // A stream with no bytes reports the missing-data code.
    err = 0;
    s = createMemoryStream(&allocator, &err, nullptr, 0);
    EXPECT_EQ(readU32(s, &err, 0), 0u);
    EXPECT_EQ(err, 0x00E30206);
    destroyStream(s);
    EXPECT_EQ(allocator.live, 0);
}

TEST(MemorySource, CollectionsTablesAndTheirErrors) {
    CountingAllocator allocator;
    auto coll = test::microFont("collection.ttc");
    int32_t err = 0;
    uint32_t count = 0;
    FontSource* source = createMemoryFontSource(&allocator, &err, coll.data(), coll.size(), 0, &count);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(source->isCollection, 1);
    const int32_t wantUpem[] = {1000, 2048};
    const uint16_t wantGlyph[] = {1, 7};
    for (uint32_t index = 0; index < 2; ++index) {
        FontFace* face = openFontFace(&allocator, &err, source, index);
        ASSERT_NE(face, nullptr) << std::hex << err;
        EXPECT_EQ(faceUnitsPerEm(nullptr, face), wantUpem[index]);
        EXPECT_EQ(faceGlyphForChar(&err, face, 'A'), wantGlyph[index]);
        destroyFontFace(face);
    }
    destroyFontSource(source);

    // A table record past the end: listed, but its bytes cannot be had.
    auto outside = test::microFont("table-outside.ttf");
    source = createMemoryFontSource(&allocator, &err, outside.data(), outside.size(), 0, &count);
    ASSERT_NE(source, nullptr);
    const uint32_t post = fontTag('p', 'o', 's', 't');
    EXPECT_EQ(source->hasTable(&err, source, 0, post), 1);
    int64_t length = 0;
    EXPECT_EQ(source->tableData(&err, source, 0, post, &length), nullptr);
    EXPECT_EQ(err, 0x007F0A07);
    err = 0;
    EXPECT_EQ(source->openTable(&allocator, &err, source, 0, fontTag('n', 'o', 'n', 'e')), nullptr);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(openFontFace(&allocator, &err, source, 0), nullptr);
    EXPECT_EQ(err, 0x007F0A07);
    destroyFontSource(source);

    // An empty collection and bytes too short for a header.
    const uint8_t empty[] = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 0};
    err = 0;
    EXPECT_EQ(createMemoryFontSource(&allocator, &err, empty, sizeof empty, 0, &count), nullptr);
    EXPECT_EQ(err, 0x00C40A07);
    err = 0;
    EXPECT_EQ(createMemoryFontSource(&allocator, &err, empty, 3, 0, &count), nullptr);
    EXPECT_EQ(err, 0x00420A06);
    EXPECT_EQ(allocator.live, 0);
}

TEST(FallbackFont, OpensAsAFaceWhereEveryCharacterIsTheBox) {
    CountingAllocator allocator;
    int32_t err = 0;
    ASSERT_EQ(fallbackFontLength(), 724u);
    FontSource* source = openFallbackFont(&allocator, &err);
    ASSERT_NE(source, nullptr);
    FontFace* face = openFontFace(&allocator, &err, source, 0);
    ASSERT_NE(face, nullptr) << std::hex << err;
    EXPECT_EQ(faceUnitsPerEm(nullptr, face), 1000);
    int32_t ascender, descender, lineGap;
    faceLineMetrics(face, &ascender, &descender, &lineGap);
    EXPECT_EQ(ascender, 678);
    EXPECT_EQ(descender, -322);
    EXPECT_EQ(lineGap, 200);
    for (uint32_t c : {0u, 0x20u, 0x41u, 0xE9u, 0x4E00u, 0xFFFFu, 0x1F600u})
        EXPECT_EQ(faceGlyphForChar(&err, face, c), 0);
    EXPECT_EQ(faceAdvanceWidth(&err, face, 0), 500);
    EXPECT_EQ(faceAdvanceHeight(&err, face, 0), 700);
    EXPECT_EQ(faceVerticalOrigin(&err, face, 0), 700);
    EXPECT_TRUE(faceHasCff(face));
    EXPECT_TRUE(faceHasVerticalMetrics(face));
    int32_t xMin, yMin, xMax, yMax;
    faceBoundingBox(face, &xMin, &yMin, &xMax, &yMax);
    EXPECT_EQ(xMax, 500);
    EXPECT_EQ(yMax, 700);
    int32_t position, thickness;
    faceUnderline(face, &position, &thickness);
    EXPECT_EQ(position, -75);
    EXPECT_EQ(thickness, 50);
    EXPECT_EQ(faceWeightClass(face), 400u);
    EXPECT_EQ(err, 0);
    destroyFontFace(face);
    destroyFontSource(source);
    // A pending error opens nothing.
    err = 7;
    EXPECT_EQ(openFallbackFont(&allocator, &err), nullptr);
    EXPECT_EQ(allocator.live, 0);
}

// FreeType reads the committed bytes as the font they are meant to be.
TEST(FallbackFont, FreeTypeReadsTheSameFont) {
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Memory_Face(library, fallbackFontBytes(), fallbackFontLength(), 0, &face), 0);
    EXPECT_EQ(face->num_glyphs, 1);
    EXPECT_EQ(face->units_per_EM, 1000);
    EXPECT_EQ(face->ascender, 678);
    EXPECT_EQ(face->descender, -322);
    PS_FontInfoRec info;
    ASSERT_EQ(FT_Get_PS_Font_Info(face, &info), 0);
    EXPECT_STREQ(info.family_name, "NotDef");
    EXPECT_STREQ(info.full_name, "NotDef");
    EXPECT_STREQ(info.weight, "Normal");
    EXPECT_STREQ(info.version, "1.000");
    EXPECT_EQ(FT_Get_Char_Index(face, 'A'), 0u);
    ASSERT_EQ(FT_Load_Glyph(face, 0, FT_LOAD_NO_SCALE), 0);
    EXPECT_EQ(face->glyph->metrics.horiAdvance, 500);
    EXPECT_EQ(face->glyph->metrics.vertAdvance, 700);
    // The box and its four triangles.
    EXPECT_EQ(face->glyph->outline.n_contours, 5);
    FT_BBox box;
    FT_Outline_Get_CBox(&face->glyph->outline, &box);
    EXPECT_EQ(box.xMin, 0);
    EXPECT_EQ(box.yMin, 0);
    EXPECT_EQ(box.xMax, 500);
    EXPECT_EQ(box.yMax, 700);
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    ASSERT_NE(os2, nullptr);
    EXPECT_EQ(os2->version, 3);
    EXPECT_EQ(os2->sxHeight, 395);
    EXPECT_EQ(os2->sCapHeight, 615);
    EXPECT_EQ(os2->yStrikeoutPosition, 237);
    EXPECT_EQ(os2->panose[2], 5);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

// Every allocation the engine makes can fail: the face then is null with an
// out-of-memory code, and nothing is left allocated.
TEST(FontFace, EveryAllocationFailureCleansUp) {
    auto bytes = test::microFont("metrics.ttf");
    for (long failAt = 1;; ++failAt) {
        CountingAllocator allocator;
        allocator.failAt = failAt;
        int32_t err = 0;
        FontSource* source = createMemoryFontSource(&allocator, &err, bytes.data(), bytes.size(), 0, nullptr);
        FontFace* face = source ? openFontFace(&allocator, &err, source, 0) : nullptr;
        bool opened = face != nullptr;
        destroyFontFace(face);
        destroyFontSource(source);
        EXPECT_EQ(allocator.live, 0) << "failing allocation " << failAt;
        if (opened) {
            EXPECT_GT(failAt, 5);
            break;
        }
        EXPECT_EQ(fontErrorKind(err), FontErrOutOfMemory) << std::hex << err << " at " << failAt;
    }
}

} // namespace
} // namespace fonts
