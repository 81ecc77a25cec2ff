#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "player/render/soft/codecs/GifDecoder.h"
#include "player/render/soft/tests/BitmapTestSupport.h"

namespace player {
namespace {

using Bytes = std::vector<uint8_t>;

// A GIF writer of our own for the fixtures: LZW codes least-significant bit
// first in sub-blocks of up to 255 bytes. Without clears it keeps coding at
// 12 bits once its table is full (what a decoder must refuse).
struct GifWriter {
    Bytes out;
    void u8(uint8_t v) { out.push_back(v); }
    void u16(uint16_t v) {
        u8(uint8_t(v));
        u8(uint8_t(v >> 8));
    }
    void header(uint16_t w, uint16_t h, int tableBits, uint8_t background, bool global = true) {
        out = {'G', 'I', 'F', '8', '9', 'a'};
        u16(w);
        u16(h);
        u8(uint8_t((global ? 0x80 : 0) | (tableBits - 1)));
        u8(background);
        u8(0);
        if (global)
            for (int i = 0; i < (1 << tableBits); ++i) {
                u8(uint8_t(i * 40));
                u8(uint8_t(i * 20 + 1));
                u8(uint8_t(255 - i));
            }
    }
    void control(bool transparent, uint8_t index) {
        u8('!');
        u8(0xF9);
        u8(4);
        u8(transparent ? 1 : 0);
        u16(0);
        u8(index);
        u8(0);
    }
    void image(uint16_t left, uint16_t top, uint16_t w, uint16_t h, bool interlaced, const Bytes& indexes,
               int minimum, bool clearWhenFull = true) {
        u8(',');
        u16(left);
        u16(top);
        u16(w);
        u16(h);
        u8(interlaced ? 0x40 : 0);
        u8(uint8_t(minimum));
        Bytes data;
        uint32_t bits = 0;
        int count = 0;
        const int clear = 1 << minimum;
        int size = minimum + 1, next = clear + 2;
        auto put = [&](int code) {
            bits |= uint32_t(code) << count;
            count += size;
            while (count >= 8) {
                data.push_back(uint8_t(bits));
                bits >>= 8;
                count -= 8;
            }
        };
        std::map<std::pair<int, int>, int> table;
        put(clear);
        int prefix = -1;
        for (uint8_t c : indexes) {
            if (prefix < 0) {
                prefix = c;
                continue;
            }
            auto found = table.find({prefix, c});
            if (found != table.end()) {
                prefix = found->second;
                continue;
            }
            put(prefix);
            if (next < 4096) {
                table[{prefix, c}] = next++;
                if (next > (1 << size) && size < 12) ++size;
            } else if (clearWhenFull) {
                put(clear);
                table.clear();
                size = minimum + 1;
                next = clear + 2;
            }
            prefix = c;
        }
        if (prefix >= 0) put(prefix);
        put(clear + 1);
        if (count) data.push_back(uint8_t(bits));
        for (size_t at = 0; at < data.size(); at += 255) {
            const size_t n = std::min<size_t>(255, data.size() - at);
            u8(uint8_t(n));
            out.insert(out.end(), data.begin() + at, data.begin() + at + n);
        }
        u8(0);
    }
    void trailer() { u8(';'); }
};

std::vector<uint8_t> indexesOf(SBitmapCore& store) {
    std::vector<uint8_t> out;
    for (int y = 0; y < store.height(); ++y)
        for (int x = 0; x < store.width(); ++x) out.push_back(store.bits()[y * store.rowBytes() + x]);
    return out;
}

bool decodeInto(const Bytes& file, SBitmapCore& store) {
    GifDecoder decoder(file.data(), uint32_t(file.size()), &store);
    return decoder.readHeader() && decoder.decode();
}

TEST(GifDecoder, AnImageDecodesToItsIndexesAndPalette) {
    Bytes indexes(37 * 23);
    for (size_t i = 0; i < indexes.size(); ++i) indexes[i] = uint8_t((i * i / 7 + i / 37) % 16);
    GifWriter gif;
    gif.header(37, 23, 4, 0);
    gif.image(0, 0, 37, 23, false, indexes, 4);
    gif.trailer();
    GifDecoder header(gif.out.data(), uint32_t(gif.out.size()), nullptr);
    ASSERT_TRUE(header.readHeader());
    EXPECT_EQ(header.screenWidth(), 37);
    EXPECT_EQ(header.screenHeight(), 23);
    EXPECT_EQ(header.colorCount(), 16);
    EXPECT_EQ(header.palette().colors[3], 0xFF783DFCu);
    SBitmapCore store;
    ASSERT_TRUE(decodeInto(gif.out, store));
    EXPECT_EQ(store.format(), kBitmap8Bit);
    EXPECT_FALSE(store.hasAlpha());
    EXPECT_EQ(indexesOf(store), indexes);
    store.lockBits(0);
    EXPECT_EQ(pixelAt(store, 1, 0), header.palette().colors[indexes[1]]);
    store.unlockBits();
}

TEST(GifDecoder, TheImageIsPlacedOnTheScreenAndClippedToIt) {
    GifWriter gif;
    gif.header(10, 10, 2, 1);
    gif.image(8, 8, 4, 4, false, Bytes(16, 2), 2);
    gif.trailer();
    SBitmapCore store;
    ASSERT_TRUE(decodeInto(gif.out, store));
    const std::vector<uint8_t> pixels = indexesOf(store);
    int twos = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool inCorner = x >= 8 && y >= 8;
            EXPECT_EQ(pixels[y * 10 + x], inCorner ? 2 : 1) << x << "," << y;
            twos += pixels[y * 10 + x] == 2;
        }
    EXPECT_EQ(twos, 4);
}

TEST(GifDecoder, TransparencyInterlacingAndMasking) {
    // Transparent index 3: its entry is cleared and the store is transparent.
    GifWriter gif;
    gif.header(2, 1, 2, 0);
    gif.control(true, 3);
    gif.image(0, 0, 2, 1, false, {3, 5}, 3); // 5 masked by the 4-entry table to 1
    gif.trailer();
    SBitmapCore store;
    ASSERT_TRUE(decodeInto(gif.out, store));
    EXPECT_TRUE(store.hasAlpha());
    EXPECT_EQ(store.palette()->colors[3], 0u);
    EXPECT_EQ(indexesOf(store), (std::vector<uint8_t>{3, 1}));
    GifWriter opaque;
    opaque.header(2, 1, 2, 0);
    opaque.control(false, 3);
    opaque.image(0, 0, 2, 1, false, {3, 0}, 2);
    SBitmapCore opaqueStore;
    ASSERT_TRUE(decodeInto(opaque.out, opaqueStore));
    EXPECT_FALSE(opaqueStore.hasAlpha());
    EXPECT_NE(opaqueStore.palette()->colors[3], 0u);

    // A 1 × 8 interlaced image: its rows arrive as 0, 4, 2, 6, 1, 3, 5, 7.
    GifWriter interlaced;
    interlaced.header(1, 8, 3, 0);
    interlaced.image(0, 0, 1, 8, true, {0, 4, 2, 6, 1, 3, 5, 7}, 3);
    SBitmapCore rows;
    ASSERT_TRUE(decodeInto(interlaced.out, rows));
    EXPECT_EQ(indexesOf(rows), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(GifDecoder, MalformedStreamsFailAndAStreamWithoutAnImageAllocatesNothing) {
    // Random indexes over 256 × 128 pixels fill the table well past 4096.
    Bytes noisy(256 * 128);
    for (size_t i = 0; i < noisy.size(); ++i) noisy[i] = uint8_t((i * 2654435761u) >> 24);
    GifWriter full;
    full.header(256, 128, 8, 0);
    full.image(0, 0, 256, 128, false, noisy, 8, false);
    SBitmapCore fullStore;
    EXPECT_FALSE(decodeInto(full.out, fullStore)) << "a full table without a clear code";
    GifWriter cleared;
    cleared.header(256, 128, 8, 0);
    cleared.image(0, 0, 256, 128, false, noisy, 8, true);
    SBitmapCore clearedStore;
    ASSERT_TRUE(decodeInto(cleared.out, clearedStore));
    EXPECT_EQ(indexesOf(clearedStore), noisy);

    GifWriter trailerOnly;
    trailerOnly.header(4, 4, 2, 0);
    trailerOnly.trailer();
    SBitmapCore untouched;
    EXPECT_FALSE(decodeInto(trailerOnly.out, untouched));
    EXPECT_EQ(untouched.bits(), nullptr);

    GifWriter good;
    good.header(4, 4, 2, 0);
    good.image(0, 0, 4, 4, false, Bytes(16, 1), 2);
    struct Case {
        const char* what;
        Bytes file;
    };
    Bytes truncated = good.out;
    truncated.resize(truncated.size() - 3);
    Bytes badControl = good.out;
    const Bytes control = {'!', 0xF9, 3, 1, 0, 0, 0};
    badControl.insert(badControl.begin() + 13 + 12, control.begin(), control.end());
    Bytes shortTable = good.out;
    shortTable.resize(13 + 5);
    Bytes wrongSignature = good.out;
    wrongSignature[4] = '8';
    const Case refused[] = {{"truncated sub-block", truncated},
                            {"graphic control of 3 bytes", badControl},
                            {"short colour table", shortTable},
                            {"GIF88a", wrongSignature}};
    for (const Case& c : refused) {
        SBitmapCore store;
        EXPECT_FALSE(decodeInto(c.file, store)) << c.what;
    }
}

Bytes readFixture(const std::string& name) {
    std::ifstream in(std::string(GIF_FIXTURES) + "/" + name, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Files written by PIL, each with PIL's own reading of its first frame (the
// screen size, then one index per pixel).
TEST(GifDecoder, FirstFramesEqualPilsReading) {
    for (const char* name : {"noisy", "interlaced", "transparent", "large", "four"}) {
        const Bytes gif = readFixture(std::string(name) + ".gif");
        const Bytes expected = readFixture(std::string(name) + ".idx");
        ASSERT_GT(gif.size(), 13u) << name;
        ASSERT_GT(expected.size(), 4u) << name;
        SBitmapCore store;
        ASSERT_TRUE(decodeInto(gif, store)) << name;
        EXPECT_EQ(store.width(), expected[0] | expected[1] << 8) << name;
        EXPECT_EQ(store.height(), expected[2] | expected[3] << 8) << name;
        EXPECT_EQ(indexesOf(store), Bytes(expected.begin() + 4, expected.end())) << name;
        EXPECT_EQ(store.hasAlpha(), std::string(name) == "transparent") << name;
    }
}

} // namespace
} // namespace player
