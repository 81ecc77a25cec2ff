// The CFF reader and the charstring interpreter on the micro CFF tables.
#include <vector>

#include "player/fonts/engine/Charstring.h"
#include "player/fonts/engine/FontFace.h"
#include "player/fonts/engine/FontSource.h"
#include "player/fonts/engine/tests/EngineTestSupport.h"

namespace fonts::test {
namespace {

constexpr int32_t code(FontErrorCode c) {
    return static_cast<int32_t>(c);
}

struct Point {
    Fixed x, y;
    bool operator==(const Point& o) const { return x == o.x && y == o.y; }
};

struct Drawn {
    int32_t err = 0;
    Fixed advance[2] = {0, 0};
    std::vector<uint32_t> kinds;
    std::vector<Point> ends; // each record's last point, in whole units
};

// A bare CFF table from the micro tables, opened.
struct CffTable {
    CountingAllocator allocator;
    int32_t err = 0;
    std::vector<uint8_t> bytes;
    TableStream* stream = nullptr;
    CffFont* font = nullptr;

    explicit CffTable(const std::string& name) : bytes(microTable("cff", name)) {
        stream = createMemoryStream(&allocator, &err, bytes.data(), static_cast<int64_t>(bytes.size()));
        CffCursor cursor{stream, &err, 0};
        font = openCffFont(&allocator, &err, &cursor);
    }
    ~CffTable() {
        destroyCffFont(font);
        destroyStream(stream);
        EXPECT_EQ(allocator.live, 0);
    }

    Drawn draw(uint32_t glyph) {
        Drawn d;
        font->err = &d.err;
        font->cursor.err = &d.err;
        selectFontDict(font, glyph);
        OutlineSink sink;
        initStreamSink(&sink, &allocator, &d.err);
        GlyphOutline outline{};
        beginStreamSink(&sink, &outline, 0);
        CffGlyphTransform identity{kFixedOne, 0, kFixedOne, kFixedOne, 0, 0, 0, 0, 0, 0, 0};
        cffGlyphAdvance(font, &d.err, glyph, &identity, &sink, d.advance);
        finishStreamSink(&sink, &allocator, &outline);
        releaseStreamSink(&sink);
        for (uint32_t i = 0; i < outline.wordCount;) {
            uint32_t kind = outline.buffer[i];
            uint32_t words = kind == 4 ? 6 : kind == 3 ? 4 : 2;
            d.kinds.push_back(kind);
            d.ends.push_back({static_cast<Fixed>(outline.buffer[i + words - 1]) >> 16,
                              static_cast<Fixed>(outline.buffer[i + words]) >> 16});
            i += 1 + words;
        }
        fontFree(&allocator, outline.buffer);
        font->err = &err;
        font->cursor.err = &err;
        return d;
    }
};

TEST(CffFontTest, RefusesWhatItCannotOpen) {
    struct Case {
        const char* table;
        FontErrorCode expected;
    } cases[] = {
        {"two-names.cff", FontErrorCode::CffFontCount},
        {"cid-257.cff", FontErrorCode::CffFdArrayCount},
        {"cid-no-fdarray.cff", FontErrorCode::CffFdArrayCount},
        {"offset-size-5.cff", FontErrorCode::CffIndexOffsetSize},
    };
    for (const Case& c : cases) {
        CffTable t(c.table);
        EXPECT_EQ(t.font, nullptr) << c.table;
        EXPECT_EQ(t.err, code(c.expected)) << c.table;
    }
}

TEST(CffFontTest, PrivateDictValues) {
    CffTable t("private.cff");
    ASSERT_NE(t.font, nullptr);
    EXPECT_EQ(t.font->priv.defaultWidthX, -500 * kFixedOne) << "28 FE 0C";
    // Sixteen BlueValues keep the first fourteen, made absolute.
    ASSERT_EQ(t.font->priv.blueValues[0], 14);
    EXPECT_EQ(t.font->priv.blueValues[1], 0);
    EXPECT_EQ(t.font->priv.blueValues[2], 10 * kFixedOne);
    EXPECT_EQ(t.font->priv.blueValues[14], 190 * kFixedOne);
    EXPECT_EQ(t.font->priv.blueScale, 2597) << "0.039625 as a real";
    EXPECT_EQ(t.font->priv.stdVW, -1);
    EXPECT_EQ(t.font->fontMatrix[0], 1073742);
}

TEST(CffFontTest, FallbackFontOpens) {
    CountingAllocator allocator;
    int32_t err = 0;
    FontSource* source = openFallbackFont(&allocator, &err);
    FontFace* face = openFontFace(&allocator, &err, source, 0);
    ASSERT_NE(face, nullptr);
    ASSERT_TRUE(faceHasCff(face));
    CffCursor cursor{faceCffTable(face), &err, 0};
    CffFont* font = openCffFont(&allocator, &err, &cursor);
    ASSERT_NE(font, nullptr) << std::hex << err;
    EXPECT_EQ(cffGlyphCount(font), 1u);
    EXPECT_EQ(font->priv.defaultWidthX, 500 * kFixedOne);
    EXPECT_EQ(font->priv.blueValues[0], 2);
    EXPECT_EQ(font->priv.blueValues[1] | font->priv.blueValues[2], 0);
    destroyCffFont(font);
    destroyFontFace(face);
    destroyFontSource(source);
    EXPECT_EQ(allocator.live, 0);
}

TEST(CffFontTest, RealNumbers) {
    struct Case {
        std::vector<uint8_t> bytes;
        int32_t error;
        int32_t type;
        int32_t value;
    } cases[] = {
        {{0xE2, 0xA5, 0xFF}, 0, CffOperandFixed, -0x28000},
        {{0x0A, 0x03, 0x96, 0x25, 0xFF}, 0, CffOperandFrac, 42547020}, // 0.039625 in 2.30
        {{0x1B, 0x9F}, 0, CffOperandInteger, 1000000000},
        {{0x1B, 0x10, 0xFF}, code(FontErrorCode::CffReal), 0, 0},
        {{0x1C, 0x3F}, 0, CffOperandFrac, 1073742},  // 1E-3
        {{0x2A, 0x5F}, 0, CffOperandFixed, 0x28000}, // 2.5
        {{0x1D, 0x2F}, code(FontErrorCode::CffReal), 0, 0},
        {{0x1E, 0x2F}, code(FontErrorCode::CffReal), 0, 0},            // a minus after a digit
        {{0x1A, 0x2A}, code(FontErrorCode::CffReal), 0, 0},            // a second point
        {{0x12, 0x34}, code(FontErrorCode::CffReal), 0, 0},            // no end nibble
        {{0x0B, 0x99, 0x99, 0x99, 0x99, 0x9F}, 0, CffOperandFixed, 0}, // 0 with a huge exponent
        {{0x12, 0x34, 0x56, 0x78, 0x9F}, 0, CffOperandInteger, 123456789},
    };
    for (const Case& c : cases) {
        CountingAllocator allocator;
        int32_t err = 0;
        TableStream* stream = createMemoryStream(&allocator, &err, c.bytes.data(), int64_t(c.bytes.size()));
        CffFont font{};
        font.err = &err;
        font.cursor = {stream, &err, 0};
        CffOperandStack* stack = createOperandStack(&allocator, &err);
        readCffReal(&font, stack, int64_t(c.bytes.size()));
        EXPECT_EQ(err, c.error) << std::hex << int(c.bytes[0]) << int(c.bytes[1]);
        if (c.error == 0) {
            ASSERT_EQ(operandCount(stack), 1u);
            EXPECT_EQ(stack->entries[0].type, c.type) << std::hex << int(c.bytes[0]) << int(c.bytes[1]);
            EXPECT_EQ(stack->entries[0].value, c.value) << std::hex << int(c.bytes[0]) << int(c.bytes[1]);
        }
        destroyOperandStack(stack);
        destroyStream(stream);
    }
}

TEST(CffFontTest, IndexAndOperandStackErrors) {
    CountingAllocator allocator;
    int32_t err = 0;
    const uint8_t bytes[] = {0x00, 0x02, 0x05, 0x01, 0x02, 0x03, 0xAA, 0xBB};
    TableStream* stream = createMemoryStream(&allocator, &err, bytes, sizeof bytes);
    CffFont font{};
    font.err = &err;
    font.cursor = {stream, &err, 0};
    CffIndex index;
    readCffIndexHeader(&font, 0, &index);
    EXPECT_EQ(err, code(FontErrorCode::CffIndexOffsetSize));
    EXPECT_EQ(index.offsetSize, 1u) << "read with size 1";
    err = 0;
    int64_t offset, length;
    cffIndexEntry(&offset, &length, &font, &index, 1);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(offset, 6 + 2 - 1);
    cffIndexEntry(&offset, &length, &font, &index, 2);
    EXPECT_EQ(err, code(FontErrorCode::CffIndexEntry));
    EXPECT_EQ(offset | length, 0);
    destroyStream(stream);

    err = 0;
    CffOperandStack* s = createOperandStack(&allocator, &err);
    pushFixed(s, 0x18000);
    EXPECT_EQ(popInteger(s), 0);
    EXPECT_EQ(err, code(FontErrorCode::OperandStackPopInteger)) << "a Fixed is not an integer";
    err = 0;
    clearOperands(s);
    for (uint32_t i = 0; i < 49; ++i) pushInteger(s, int32_t(i));
    EXPECT_EQ(err, code(FontErrorCode::OperandStackFullInteger));
    EXPECT_EQ(operandCount(s), 48u);
    EXPECT_EQ(fixedAt(s, 47), 47 * kFixedOne);
    clearOperands(s);
    pushFrac(s, kFracOne / 2);
    EXPECT_EQ(popFixed(s), kFixedOne / 2);
    destroyOperandStack(s);
    EXPECT_EQ(allocator.live, 0);
}

TEST(CffFontTest, FontDictsFollowFdSelect) {
    CffTable t("cid.cff");
    ASSERT_NE(t.font, nullptr) << std::hex << t.err;
    EXPECT_TRUE(t.font->isCid);
    EXPECT_EQ(t.font->currentFontDict, -1) << "no Private DICT before the first glyph";
    const int32_t widths[] = {300, 300, 700};
    for (uint32_t glyph = 0; glyph < 3; ++glyph) {
        Drawn d = t.draw(glyph);
        EXPECT_EQ(d.err, 0);
        EXPECT_EQ(d.advance[0], widths[glyph] * kFixedOne) << glyph;
    }
    int32_t err = 0;
    t.font->err = &err;
    t.font->cursor.err = &err;
    EXPECT_EQ(fdSelectLookup(t.font, 3), 0u) << "past the sentinel";
    EXPECT_EQ(err, code(FontErrorCode::CffFdSelectRange));
    t.font->err = &t.err;
    t.font->cursor.err = &t.err;
}

TEST(CharstringTest, WidthsAndStems) {
    CffTable t("glyphs.cff");
    ASSERT_NE(t.font, nullptr) << std::hex << t.err;
    struct Case {
        uint32_t glyph;
        int32_t width;
        size_t records;
    } cases[] = {
        {0, 500, 0}, // endchar alone: defaultWidthX
        {1, 640, 0}, // w endchar: nominalWidthX + w
        {2, 625, 3}, // hstem with three operands; the later vstem takes none
        {3, 500, 5}, // hintmask after 9 + 8 stems reads 3 bytes, then the box
        {5, 500, 4}, // 12 10 clears the stack
        {12, 500, 5},
    };
    for (const Case& c : cases) {
        Drawn d = t.draw(c.glyph);
        EXPECT_EQ(d.err, 0) << c.glyph;
        EXPECT_EQ(d.advance[0], c.width * kFixedOne) << c.glyph;
        EXPECT_EQ(d.advance[1], 0);
        EXPECT_EQ(d.kinds.size(), c.records) << c.glyph;
    }
    std::vector<Point> box = {{100, 0}, {400, 0}, {400, 400}, {100, 400}, {100, 0}};
    EXPECT_EQ(t.draw(3).ends, box);
    EXPECT_EQ(t.draw(5).ends, (std::vector<Point>{{0, 0}, {10, 0}, {10, 10}, {0, 0}}));
}

TEST(CharstringTest, FlexOperators) {
    CffTable t("glyphs.cff");
    ASSERT_NE(t.font, nullptr);
    Drawn d = t.draw(7);
    EXPECT_EQ(d.err, 0);
    ASSERT_EQ(d.kinds, (std::vector<uint32_t>{1, 4, 4, 4, 4, 4, 4, 4, 4, 2}));
    EXPECT_EQ(d.ends, (std::vector<Point>{{0, 0},
                                          {300, 20},
                                          {600, 0},
                                          {900, 100},
                                          {1200, 0},
                                          {1500, 20},
                                          {1800, 0},
                                          {1500, 100},
                                          {1200, 0},
                                          {0, 0}}));
}

TEST(CharstringTest, SubroutinesAndErrors) {
    {
        CffTable t("glyphs.cff");
        ASSERT_NE(t.font, nullptr);
        Drawn ten = t.draw(8);
        EXPECT_EQ(ten.err, 0) << "10 nested calls";
        EXPECT_EQ(ten.ends, (std::vector<Point>{{0, 0}, {50, 0}, {50, 50}, {0, 0}}));
        Drawn noReturn = t.draw(10);
        EXPECT_EQ(noReturn.err, 0);
        EXPECT_EQ(noReturn.ends, (std::vector<Point>{{0, 0}, {0, 70}, {30, 70}, {0, 0}}));
        Drawn outside = t.draw(13);
        EXPECT_EQ(outside.err, code(FontErrorCode::CffIndexEntry));
        Drawn stems97 = t.draw(4);
        EXPECT_EQ(stems97.err, code(FontErrorCode::CharstringTooManyStems));
        Drawn accent = t.draw(6);
        EXPECT_EQ(accent.err, code(FontErrorCode::CharstringAccentEndchar));
        EXPECT_EQ(accent.ends.back(), (Point{0, 0})) << "the glyph is closed first";
        EXPECT_EQ(t.draw(12).err, 0) << "other errors do not poison the font";
    }
    // A hostile glyph (too deep, or over the token budget) makes later glyphs of the font fail at once.
    for (auto [glyph, expected] : {std::pair{9u, FontErrorCode::CharstringSubroutineNesting},
                                   std::pair{11u, FontErrorCode::CharstringTokenBudget}}) {
        CffTable t("glyphs.cff");
        ASSERT_NE(t.font, nullptr);
        Drawn hostile = t.draw(glyph);
        EXPECT_EQ(hostile.err, code(expected)) << glyph;
        Drawn after = t.draw(12);
        EXPECT_EQ(after.err, code(expected));
        EXPECT_TRUE(after.kinds.empty());
    }
}

TEST(CharstringTest, HintMasks) {
    int32_t err = 0;
    HintMask mask;
    clearHintMask(&mask, &err);
    setAllHints(&mask, 10);
    EXPECT_EQ(mask.byteCount, 2u);
    EXPECT_EQ(mask.bytes[0], 0xFF);
    EXPECT_EQ(mask.bytes[1], 0xC0);
    setAllHints(&mask, 96);
    EXPECT_EQ(mask.bytes[11], 0xFF);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(initHintMask(&mask, 97), 0u);
    EXPECT_EQ(err, code(FontErrorCode::CharstringTooManyStems));
}

} // namespace
} // namespace fonts::test
