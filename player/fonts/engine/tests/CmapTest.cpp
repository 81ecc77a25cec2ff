// Character maps: each format's lookups, the search splits of formats 4 and
// 12, variation sequences, the directory's choice of the later of two
// equal records, and subtables that do not fit.
#include <gtest/gtest.h>

#include "player/fonts/engine/CharacterMap.h"
#include "player/fonts/engine/tests/EngineTestSupport.h"

namespace fonts {
namespace {

using test::CountingAllocator;

// A cmap table from the micro fonts, its directory and one opened subtable.
struct CmapFixture {
    CountingAllocator allocator;
    std::vector<uint8_t> bytes;
    int32_t err = 0;
    TableStream* stream = nullptr;
    CmapDirectory* directory = nullptr;
    CmapSubtable* subtable = nullptr;

    CmapFixture(const std::string& name, uint32_t platform, uint32_t encoding) {
        bytes = test::microTable("cmap", name + ".bin");
        stream = createMemoryStream(&allocator, &err, bytes.data(), bytes.size());
        directory = readCmapDirectory(&allocator, &err, stream);
        if (!directory) return;
        int32_t index = findCmapEncoding(directory, &err, platform, encoding);
        if (index >= 0) subtable = openCmapSubtable(directory, &err, index);
    }
    ~CmapFixture() {
        closeCmapSubtable(directory, subtable);
        destroyCmapDirectory(directory);
        destroyStream(stream);
        EXPECT_EQ(allocator.live, 0);
    }
    uint16_t glyph(uint32_t code) { return cmapLookup(subtable, &err, code); }
};

TEST(CharacterMap, LookupsOfEveryFormat) {
    struct Case {
        const char* table;
        uint32_t platform, encoding;
        std::vector<std::pair<uint32_t, uint16_t>> lookups;
    };
    const Case cases[] = {
        {"format0", 1, 0, {{0x41, 3}, {0xFF, 9}, {0x42, 0}, {0x141, 0}}},
        {"format2", 3, 2, {{0x20, 10}, {0x22, 12}, {0x23, 0}, {0x8140, 101}, {0x8141, 102}, {0x8142, 0}}},
        // Segments 0x20-0x7E and 0x7F-0x100 (starting at 127): 0xA0 lies in the second.
        {"format4-split", 3, 1, {{0xA0, 0xA0}, {0x7F, 0x7F}, {0x100, 0x100}, {0x41, 0x41}, {0x101, 0}}},
        {"format4-latin", 3, 1, {{0x41, 0x41}, {0xE9, 0xE9}, {0x2014, 0x2014}, {0x80, 0}, {0xFFFF, 0}}},
        // Through idRangeOffset: a zero in the glyph array stays 0 despite idDelta 7.
        {"format4-range", 3, 1, {{0x30, 12}, {0x31, 0}, {0x32, 13}, {0x33, 0}}},
        {"format6", 3, 1, {{0xFF, 0}, {0x100, 7}, {0x102, 9}, {0x103, 0}}},
        {"format8", 3, 10, {{0x10000, 40}, {0x10002, 42}, {0x10003, 0}, {0x20000, 50}}},
        {"format10", 3, 10, {{0x103FF, 0}, {0x10400, 60}, {0x10401, 61}, {0x10402, 0}}},
        {"format12", 3, 10, {{0x41, 1}, {0x5A, 26}, {501, 901}, {600, 0}, {499, 0}, {0x1F64F, 2079}}},
        {"twice", 3, 1, {{0x41, 20}}},
    };
    for (const auto& c : cases) {
        CmapFixture f(c.table, c.platform, c.encoding);
        ASSERT_NE(f.subtable, nullptr) << c.table << " " << std::hex << f.err;
        for (auto [code, glyph] : c.lookups)
            EXPECT_EQ(f.glyph(code), glyph) << c.table << " code " << std::hex << code;
        EXPECT_EQ(f.err, 0) << c.table;
    }
}

TEST(CharacterMap, SplitsOfTheSegmentSearch) {
    CmapFixture split("format4-split", 3, 1);
    ASSERT_NE(split.subtable, nullptr);
    EXPECT_EQ(split.subtable->param[0], 3u); // with the closing 0xFFFF segment
    EXPECT_EQ(split.subtable->param[1], 1u); // the 0x7F segment starts at 127
    EXPECT_EQ(split.subtable->param[2], 1u); // none starts in 128..255
    CmapFixture latin("format4-latin", 3, 1);
    ASSERT_NE(latin.subtable, nullptr);
    EXPECT_EQ(latin.subtable->param[1], 0u);
    EXPECT_EQ(latin.subtable->param[2], 1u);
}

TEST(CharacterMap, VariationSequences) {
    CmapFixture f("format14", 3, 1);
    ASSERT_NE(f.subtable, nullptr);
    VariationSubtable* v =
        openVariationSubtable(f.directory, &f.err, findCmapEncoding(f.directory, &f.err, 0, 5));
    ASSERT_NE(v, nullptr);
    // Default: the base map's glyph; non-default: its own; absent selector: 0.
    EXPECT_EQ(glyphForVariation(v, &f.err, f.subtable, 0x4E00, 0xFE00), 100);
    EXPECT_EQ(glyphForVariation(v, &f.err, f.subtable, 0x4E00, 0xFE01), 300);
    EXPECT_EQ(glyphForVariation(v, &f.err, f.subtable, 0x4E00, 0xFE02), 0);
    EXPECT_EQ(glyphForVariation(v, &f.err, f.subtable, 0x4E01, 0xE0100), 101);
    EXPECT_EQ(glyphForVariation(v, &f.err, f.subtable, 0x4E00, 0xE0100), 301);
    EXPECT_EQ(glyphForVariation(v, &f.err, f.subtable, 0x4E01, 0xFE01), 0);
    struct Seen {
        std::vector<std::tuple<uint32_t, uint16_t, int32_t>> all;
    } seen;
    forEachVariationGlyph(
        v, &f.err, f.subtable, 0x4E00,
        [](uint32_t s, uint16_t g, int32_t d, void* c) -> int32_t {
            static_cast<Seen*>(c)->all.emplace_back(s, g, d);
            return 1;
        },
        &seen);
    EXPECT_EQ(seen.all, (std::vector<std::tuple<uint32_t, uint16_t, int32_t>>{
                            {0xFE00, 100, 1}, {0xFE01, 300, 0}, {0xE0100, 301, 0}}));
    EXPECT_EQ(f.err, 0);
    // A record that is not format 14 gives no variation map and no error.
    EXPECT_EQ(openVariationSubtable(f.directory, &f.err, 0), nullptr);
    EXPECT_EQ(f.err, 0);
    forEachVariationGlyph(nullptr, &f.err, f.subtable, 0x4E00, nullptr, nullptr);
    EXPECT_EQ(f.err, 0x02B80503);
    closeVariationSubtable(f.directory, v);
}

TEST(CharacterMap, BadTablesAndSubtables) {
    {
        CmapFixture f("truncated", 3, 1);
        EXPECT_EQ(f.subtable, nullptr);
        EXPECT_EQ(f.err, 0x02430506);
        EXPECT_EQ(f.stream->lockCount, 0);
    }
    {
        CmapFixture f("format13", 3, 10);
        EXPECT_EQ(f.subtable, nullptr);
        EXPECT_EQ(f.err, 0x02390504);
    }
    CountingAllocator allocator;
    int32_t err = 0;
    const uint8_t badVersion[] = {0, 1, 0, 1, 0, 3, 0, 1, 0, 0, 0, 12};
    TableStream* s = createMemoryStream(&allocator, &err, badVersion, sizeof badVersion);
    EXPECT_EQ(readCmapDirectory(&allocator, &err, s), nullptr);
    EXPECT_EQ(err, 0x00480507);
    destroyStream(s);
    // 65535 records claimed by a 12-byte table: refused before anything is taken.
    const uint8_t manyRecords[] = {0, 0, 0xFF, 0xFF, 0, 3, 0, 1, 0, 0, 0, 12};
    err = 0;
    s = createMemoryStream(&allocator, &err, manyRecords, sizeof manyRecords);
    EXPECT_EQ(readCmapDirectory(&allocator, &err, s), nullptr);
    EXPECT_EQ(fontErrorKind(err), FontErrTruncated);
    destroyStream(s);
    err = 0;
    EXPECT_EQ(readCmapDirectory(&allocator, &err, nullptr), nullptr);
    EXPECT_EQ(err, 0x00320503);
    err = 0;
    EXPECT_EQ(openCmapSubtable(nullptr, &err, 0), nullptr);
    EXPECT_EQ(err, 0x02130503);
    EXPECT_EQ(allocator.live, 0);
}

} // namespace
} // namespace fonts
