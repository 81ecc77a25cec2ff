#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "bytes/AsciiCase.h"
#include "bytes/ByteCursor.h"
#include "bytes/ByteOrder.h"
#include "bytes/Ring.h"

namespace {

// Every width in both orders, read at an odd address so that an aligned
// load would be wrong, with the top bit set so that a signed shift would be.
TEST(ByteOrder, LoadsEveryWidthAndOrderAtAnyAddress) {
    const uint8_t raw[] = {0x00, 0xF1, 0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0x00};
    const uint8_t* p = raw + 1;
    EXPECT_EQ(bytes::loadBe16(p), 0xF182u);
    EXPECT_EQ(bytes::loadLe16(p), 0x82F1u);
    EXPECT_EQ(bytes::loadBe24(p), 0xF18293u);
    EXPECT_EQ(bytes::loadLe24(p), 0x9382F1u);
    EXPECT_EQ(bytes::loadBe32(p), 0xF18293A4u);
    EXPECT_EQ(bytes::loadLe32(p), 0xA49382F1u);
    EXPECT_EQ(bytes::loadBe64(p), 0xF18293A4B5C6D7E8ull);
    EXPECT_EQ(bytes::loadLe64(p), 0xE8D7C6B5A49382F1ull);
    EXPECT_EQ(bytes::loadBe(p, 5), 0xF18293A4B5ull);
    EXPECT_EQ(bytes::loadLe(p, 5), 0xB5A49382F1ull);
    EXPECT_EQ(bytes::loadBe(p, 0), 0u);
    EXPECT_EQ(bytes::signExtend24(0x800000), -0x800000);
    EXPECT_EQ(bytes::signExtend24(0xFFFFFF), -1);
    EXPECT_EQ(bytes::signExtend24(0x7FFFFF), 0x7FFFFF);
}

TEST(ByteOrder, StoresRoundTripAndTouchOnlyTheirBytes) {
    uint8_t buf[10];
    auto fresh = [&] {
        for (uint8_t& b : buf) b = 0x55;
    };
    fresh();
    bytes::storeBe16(buf + 1, 0x1234FEDC); // only the low 16 bits
    EXPECT_EQ(buf[0], 0x55);
    EXPECT_EQ(buf[1], 0xFE);
    EXPECT_EQ(buf[2], 0xDC);
    EXPECT_EQ(buf[3], 0x55);
    fresh();
    bytes::storeLe24(buf + 1, 0xAABBCCDD);
    EXPECT_EQ(bytes::loadLe24(buf + 1), 0xBBCCDDu);
    EXPECT_EQ(buf[4], 0x55);
    fresh();
    bytes::storeBe32(buf + 1, 0x89ABCDEF);
    EXPECT_EQ(bytes::loadBe32(buf + 1), 0x89ABCDEFu);
    EXPECT_EQ(bytes::loadLe32(buf + 1), 0xEFCDAB89u);
    bytes::storeLe32(buf + 1, 0x89ABCDEF);
    EXPECT_EQ(bytes::loadLe32(buf + 1), 0x89ABCDEFu);
    bytes::storeBe24(buf + 1, 0x123456);
    EXPECT_EQ(bytes::loadBe24(buf + 1), 0x123456u);
    bytes::storeLe16(buf + 1, 0xBEEF);
    EXPECT_EQ(bytes::loadLe16(buf + 1), 0xBEEFu);
    fresh();
    bytes::storeBe64(buf + 1, 0x0102030405060708ull);
    EXPECT_EQ(buf[1], 0x01);
    EXPECT_EQ(buf[8], 0x08);
    EXPECT_EQ(buf[9], 0x55);
    bytes::storeLe64(buf + 1, 0x0102030405060708ull);
    EXPECT_EQ(bytes::loadLe64(buf + 1), 0x0102030405060708ull);
    EXPECT_EQ(buf[1], 0x08);
}

TEST(ByteOrder, AppendsTheStoredFormToAContainer) {
    std::vector<uint8_t> out;
    bytes::appendBe16(out, 0xABCD);
    bytes::appendBe32(out, 0x89ABCDEF);
    bytes::appendLe16(out, 0xABCD);
    bytes::appendLe32(out, 0x89ABCDEF);
    bytes::appendBe(out, 0x0102030405060708ull, 8);
    EXPECT_EQ(out, (std::vector<uint8_t>{0xAB, 0xCD, 0x89, 0xAB, 0xCD, 0xEF, 0xCD, 0xAB, 0xEF, 0xCD,
                                         0xAB, 0x89, 1,    2,    3,    4,    5,    6,    7,    8}));
    std::string text;
    bytes::appendBe32(text, 0x41424344);
    EXPECT_EQ(text, "ABCD");
}

TEST(ByteCursor, ReadsInOrderAndAFailureStaysWithZeroAnswers) {
    const uint8_t raw[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    bytes::ByteCursor c(raw, sizeof raw);
    EXPECT_EQ(c.u8(), 0x01);
    EXPECT_EQ(c.be16(), 0x0203);
    EXPECT_EQ(c.le16(), 0x0504);
    EXPECT_FALSE(c.failed());
    EXPECT_EQ(c.remaining(), 2u);
    // Four bytes are asked for, two are there: nothing is read, the position
    // stays, and from then on every read answers 0, even one that would fit.
    EXPECT_EQ(c.be32(), 0u);
    EXPECT_TRUE(c.failed());
    EXPECT_EQ(c.position(), 5u);
    EXPECT_EQ(c.u8(), 0u);
    EXPECT_EQ(c.bytes(1), nullptr);
    EXPECT_FALSE(c.skip(0));
    EXPECT_EQ(c.peek(), 0u);
}

TEST(ByteCursor, TakesAByteBelowALimitWithoutFailing) {
    const uint8_t raw[] = {0x05, 0x80, 0x7F};
    bytes::ByteCursor c(raw, sizeof raw);
    uint8_t b = 0;
    EXPECT_TRUE(c.takeBelow(0x80, b));
    EXPECT_EQ(b, 0x05);
    // A byte at the limit is left where it is, and nothing fails.
    EXPECT_FALSE(c.takeBelow(0x80, b));
    EXPECT_EQ(c.position(), 1u);
    EXPECT_FALSE(c.failed());
    EXPECT_EQ(c.u8(), 0x80);
    EXPECT_TRUE(c.takeBelow(0x80, b));
    EXPECT_EQ(b, 0x7F);
    // At the end, and once failed, nothing is taken.
    EXPECT_FALSE(c.takeBelow(0xFF, b));
    EXPECT_FALSE(c.failed());
    bytes::ByteCursor d(raw, sizeof raw);
    d.fail();
    EXPECT_FALSE(d.takeBelow(0xFF, b));
    EXPECT_EQ(d.position(), 0u);
}

TEST(ByteCursor, EveryReadStopsAtTheEnd) {
    const uint8_t raw[] = {0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA, 0x99, 0x88};
    struct Case {
        const char* name;
        size_t at;
        bool (*read)(bytes::ByteCursor&);
        bool fits;
    };
    const Case cases[] = {
        {"be64 whole", 0, [](bytes::ByteCursor& c) { return c.be64() == 0xFFEEDDCCBBAA9988ull; }, true},
        {"le64 one short", 1, [](bytes::ByteCursor& c) { return c.le64() == 0; }, false},
        {"be24 at the end", 5, [](bytes::ByteCursor& c) { return c.be24() == 0xAA9988u; }, true},
        {"le24 one short", 6, [](bytes::ByteCursor& c) { return c.le24() == 0; }, false},
        {"le32 whole", 4, [](bytes::ByteCursor& c) { return c.le32() == 0x8899AABBu; }, true},
        {"u8 at the end", 8, [](bytes::ByteCursor& c) { return c.u8() == 0; }, false},
        {"skip to the end", 3, [](bytes::ByteCursor& c) { return c.skip(5) && c.atEnd(); }, true},
        {"skip past", 3, [](bytes::ByteCursor& c) { return !c.skip(6); }, false},
        {"huge skip", 3, [](bytes::ByteCursor& c) { return !c.skip(SIZE_MAX); }, false},
        {"seek to the end", 0, [](bytes::ByteCursor& c) { return c.seek(8) && c.atEnd(); }, true},
        {"seek past", 0, [](bytes::ByteCursor& c) { return !c.seek(9) && c.position() == 0; }, false},
        {"text", 6, [](bytes::ByteCursor& c) { return c.text(2) == "\x99\x88"; }, true},
        {"text past", 6, [](bytes::ByteCursor& c) { return c.text(3).empty(); }, false},
        {"sub", 2,
         [](bytes::ByteCursor& c) {
             bytes::ByteCursor s = c.sub(3);
             return s.size() == 3 && s.be24() == 0xDDCCBBu && !s.failed() && c.position() == 5;
         },
         true},
        {"sub past", 2, [](bytes::ByteCursor& c) { return c.sub(7).failed(); }, false},
        {"peek ahead", 6, [](bytes::ByteCursor& c) { return c.peek(1) == 0x88 && c.peek(2) == 0; }, true},
    };
    for (const Case& k : cases) {
        bytes::ByteCursor c(raw, sizeof raw);
        ASSERT_TRUE(c.seek(k.at)) << k.name;
        EXPECT_TRUE(k.read(c)) << k.name;
        EXPECT_EQ(c.failed(), !k.fits) << k.name;
        EXPECT_LE(c.position(), c.size()) << k.name;
    }
}

TEST(ByteCursor, CopyLeavesTheDestinationOnFailureAndANullSourceIsEmpty) {
    const uint8_t raw[] = {1, 2, 3};
    uint8_t out[4] = {9, 9, 9, 9};
    bytes::ByteCursor c(raw, sizeof raw);
    EXPECT_FALSE(c.copy(out, 4));
    EXPECT_EQ(out[0], 9);
    bytes::ByteCursor d(raw, sizeof raw);
    EXPECT_TRUE(d.copy(out, 3));
    EXPECT_EQ(out[2], 3);
    EXPECT_EQ(out[3], 9);
    bytes::ByteCursor none(nullptr, 100);
    EXPECT_EQ(none.size(), 0u);
    EXPECT_EQ(none.be16(), 0u);
    EXPECT_TRUE(none.failed());
}

TEST(Ring, KeepsOrderAcrossTheWrapAndRefusesWhatDoesNotFit) {
    bytes::Ring<int> r(4);
    const int abc[] = {1, 2, 3};
    EXPECT_TRUE(r.write(abc, 3));
    int out[4] = {};
    EXPECT_EQ(r.read(out, 2), 2u);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 2);
    const int more[] = {4, 5, 6, 7};
    EXPECT_FALSE(r.write(more, 4)); // room for 3: refused whole
    EXPECT_EQ(r.size(), 1u);
    EXPECT_TRUE(r.write(more, 3)); // wraps
    EXPECT_TRUE(r.full());
    EXPECT_FALSE(r.push(8));
    EXPECT_EQ(r.peek(out, 1, 10), 3u);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[2], 6);
    EXPECT_EQ(r.peek(out, 4, 1), 0u);
    int v = 0;
    std::vector<int> seen;
    while (r.pop(v)) seen.push_back(v);
    EXPECT_EQ(seen, (std::vector<int>{3, 4, 5, 6}));
    EXPECT_FALSE(r.pop(v));
}

TEST(Ring, GrowsInOrderAndGivesItsFreeRun) {
    bytes::Ring<uint8_t> r(4);
    const uint8_t a[] = {1, 2, 3, 4};
    EXPECT_TRUE(r.write(a, 4));
    r.drop(3);
    EXPECT_TRUE(r.push(5));
    EXPECT_TRUE(r.push(6)); // holds 4 5 6 with 5 6 wrapped
    size_t length = 0;
    uint8_t* run = r.freeRun(&length);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(length, 1u); // the gap before the oldest
    *run = 7;
    r.commit(5); // clamped to the room
    EXPECT_TRUE(r.full());
    EXPECT_TRUE(r.grow(6));
    EXPECT_EQ(r.capacity(), 6u);
    uint8_t out[6] = {};
    EXPECT_EQ(r.read(out, 6), 4u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{4, 5, 6, 7}));
    // Emptied, the positions stay where they were: a run taken before the
    // read is still the run after it.
    uint8_t* before = r.freeRun(&length);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(r.freeRun(&length), before);
    r.clear();
    r.freeRun(&length);
    EXPECT_EQ(length, 6u); // cleared: the whole storage
    bytes::Ring<uint8_t> none(0);
    EXPECT_FALSE(none.push(1));
    none.freeRun(&length);
    EXPECT_EQ(length, 0u);
}

TEST(SpscRing, HoldsOneLessThanItsSlotsAndClearsWhatItHandsOut) {
    bytes::SpscRing<uintptr_t, 4> ring;
    EXPECT_TRUE(ring.empty());
    for (uintptr_t i = 1; i <= 3; ++i) EXPECT_TRUE(ring.push(i));
    EXPECT_TRUE(ring.full());
    EXPECT_FALSE(ring.push(4));
    uintptr_t v = 0;
    ASSERT_TRUE(ring.pop(v));
    EXPECT_EQ(v, 1u);
    // A taken slot is cleared, so a collector scanning the slots sees only
    // what is queued.
    const auto* slots = static_cast<const std::atomic<uintptr_t>*>(ring.storage());
    EXPECT_EQ(slots[0].load(), 0u);
    // The rest come out in order; the workers' buffer carries a stream
    // between two threads through this ring (FixedHeapTest).
    for (uintptr_t want = 2; want <= 3; ++want) {
        ASSERT_TRUE(ring.pop(v));
        EXPECT_EQ(v, want);
    }
    EXPECT_TRUE(ring.empty());
    EXPECT_FALSE(ring.pop(v));
}

TEST(AsciiCase, FoldsOnlyAsciiLetters) {
    struct Case {
        std::string a, b;
        int order;
    };
    const Case cases[] = {
        {"Content-Type", "content-type", 0},
        {"HTTP:", "http:", 0},
        {"a", "B", -1},
        {"Z", "a", 1},  // as lower-cased: "z" after "a"
        {"[", "a", -1}, // between the cases: '[' (0x5B) stays below "a"
        {"abc", "ab", 1},
        {"", "", 0},
        {"\xC9", "\xE9", -1}, // bytes past 127 are their own case
        {"\xE9", "\xE9", 0},
    };
    for (const Case& k : cases) {
        const int got = bytes::asciiCompareIgnoringCase(k.a, k.b);
        EXPECT_EQ((got > 0) - (got < 0), k.order) << k.a << " / " << k.b;
        EXPECT_EQ(bytes::asciiEqualIgnoringCase(k.a, k.b), k.order == 0) << k.a << " / " << k.b;
    }
    EXPECT_EQ(bytes::asciiLower('Q'), 'q');
    EXPECT_EQ(bytes::asciiUpper('q'), 'Q');
    EXPECT_EQ(bytes::asciiLower('@'), '@');
    EXPECT_EQ(bytes::asciiUpper('{'), '{');
    EXPECT_EQ(bytes::asciiLower(char16_t(0x130)), char16_t(0x130));
    EXPECT_EQ(bytes::asciiLowered("MiXeD-1"), "mixed-1");
    EXPECT_EQ(bytes::asciiUppered("MiXeD-1"), "MIXED-1");
    EXPECT_TRUE(bytes::asciiStartsIgnoringCase("RTMFP://x", "rtmfp:"));
    EXPECT_FALSE(bytes::asciiStartsIgnoringCase("rtm", "rtmfp:"));
    EXPECT_TRUE(bytes::asciiEqualIgnoringCase(u"Event", u"EVENT"));
    EXPECT_TRUE(bytes::asciiEqualIgnoringCase(std::u16string_view(u"Event"), std::string_view("eVENT")));
    EXPECT_FALSE(bytes::asciiEqualIgnoringCase(std::u16string_view(u"\u0130"), std::string_view("i")));
}

} // namespace
