// The coded block families of QTF containers (LZMA planes of index bits
// and flags, JPEG XR images of the blocks' endpoint colours) against raw
// containers of the same blocks: a writer here splits random blocks into
// planes (compressed by the LZMA library) and endpoint images (encoded
// losslessly by the JPEG XR library), the reader must give back the very
// blocks, or the same pixels, in every encoding. Then the placement rules
// one by one: the PVRTC block order of a tall level, the clamp of an ETC1
// differential colour, images of another pixel format or too large, and
// planes that do not give their blocks.
#include <gtest/gtest.h>
#include <lzma.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "player/3d/QtfTextureDecode.h"
#include "player/3d/gl/tests/JxrEncodeForTests.h"
#include "player/3d/texture/JxrSection.h"
#include "player/3d/texture/QtfReader.h"
#include "player/3d/texture/TextureBlocks.h"
#include "player/foundation/BackgroundThread.h"
#include "player/foundation/BackgroundThreadManager.h"
#include "player/foundation/tests/FoundationTestSupport.h"

namespace player {
namespace {

using Bytes = std::vector<uint8_t>;

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t le16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

// The header of either form (version < 0: the short form), then sections.
struct Writer {
    Bytes bytes;
    int lengthBytes = 3;
    Writer(int version, uint8_t format, uint8_t we, uint8_t he, uint8_t levels) {
        bytes = {'Q', 'T', 'F', 0, 0, 0};
        if (version >= 0) {
            bytes.insert(bytes.end(), {0xFF, uint8_t(version), 0, 0, 0, 0});
            lengthBytes = version == 0 ? 3 : 4;
        }
        bytes.insert(bytes.end(), {format, we, he, levels});
    }
    void section(const Bytes& data) {
        for (int i = lengthBytes - 1; i >= 0; i--) bytes.push_back(uint8_t(data.size() >> (8 * i)));
        bytes.insert(bytes.end(), data.begin(), data.end());
        // The declared length: the bytes after the header.
        const bool longForm = bytes[6] == 0xFF;
        const size_t header = longForm ? 12 : 6, at = longForm ? 8 : 3, n = longForm ? 4 : 3;
        for (size_t i = 0; i < n; i++) bytes[at + i] = uint8_t((bytes.size() - header) >> (8 * (n - 1 - i)));
    }
};

// Five property bytes and the stream, as the LZMA SDK writes them.
Bytes lzmaPlane(const Bytes& plane) {
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&s, &options) != LZMA_OK) return {};
    Bytes out(plane.size() * 2 + 256);
    s.next_in = plane.data();
    s.avail_in = plane.size();
    s.next_out = out.data();
    s.avail_out = out.size();
    const lzma_ret r = lzma_code(&s, LZMA_FINISH);
    out.resize(out.size() - s.avail_out);
    lzma_end(&s);
    if (r != LZMA_STREAM_END || out.size() < 13) return {};
    // The 13-byte header's size field (8 bytes after the properties) goes.
    out.erase(out.begin() + 5, out.begin() + 13);
    return out;
}

// The tile columns the writer's JPEG XR images are split into, while a
// TiledImages is in scope.
int gTileColumns = 1;

struct TiledImages {
    explicit TiledImages(int columns) { gTileColumns = columns; }
    ~TiledImages() { gTileColumns = 1; }
};

Bytes jxrImage(int format, uint32_t w, uint32_t h, const Bytes& pixels) {
    Bytes out(pixels.size() * 4 + 8192);
    const size_t n = nimbra_jxr_encode_for_tests(format, int(w), int(h), pixels.data(), gTileColumns,
                                                 out.data(), out.size());
    out.resize(n);
    return out;
}

void put16(Bytes& image, size_t at, uint32_t v) {
    image[2 * at] = uint8_t(v), image[2 * at + 1] = uint8_t(v >> 8);
}

struct Geometry {
    uint32_t bw, bh; // DXT and ETC1
    uint32_t pw, ph; // PVRTC
};

Geometry geometryOf(uint32_t w, uint32_t h) {
    return {std::max(1u, w / 4), std::max(1u, h / 4), std::max(2u, w / 4), std::max(2u, h / 4)};
}

// A DXT colour with its red and blue fields exchanged: the image's red
// holds the block's low five bits.
uint32_t swapped565(uint32_t c) {
    return (c & 31) << 11 | (c & 0x7E0) | c >> 11;
}

std::vector<Bytes> codedDxt(uint32_t code, const Bytes& blocks, const Geometry& g) {
    const size_t n = size_t(g.bw) * g.bh;
    if (code == 2) {
        Bytes words(n * 4), image(n * 4);
        for (size_t i = 0; i < n; i++) {
            std::memcpy(&words[i * 4], &blocks[i * 8 + 4], 4);
            put16(image, i, swapped565(le16(&blocks[i * 8])));
            put16(image, i + n, swapped565(le16(&blocks[i * 8 + 2])));
        }
        return {lzmaPlane(words), jxrImage(NIMBRA_JXR_BGR565, g.bw, 2 * g.bh, image)};
    }
    Bytes alphaBits(n * 6), alphas(n * 2), colourBits(n * 4), colours(n * 4);
    for (size_t i = 0; i < n; i++) {
        const uint8_t* b = &blocks[i * 16];
        std::memcpy(&alphaBits[i * 6], b + 2, 6);
        alphas[i] = b[0], alphas[i + n] = b[1];
        std::memcpy(&colourBits[i * 4], b + 12, 4);
        put16(colours, i, swapped565(le16(b + 8)));
        put16(colours, i + n, swapped565(le16(b + 10)));
    }
    return {lzmaPlane(alphaBits), jxrImage(NIMBRA_JXR_GRAY8, g.bw, 2 * g.bh, alphas), lzmaPlane(colourBits),
            jxrImage(NIMBRA_JXR_BGR565, g.bw, 2 * g.bh, colours)};
}

std::vector<Bytes> codedPvrtc(const Bytes& blocks, const Geometry& g) {
    const size_t n = size_t(g.pw) * g.ph;
    Bytes flags(n), words(n * 4), image(n * 4);
    for (uint32_t r = 0; r < g.ph; r++)
        for (uint32_t x = 0; x < g.pw; x++) {
            const size_t i = pvrtcBlockIndex(x, r, g.pw, g.ph), at = size_t(r) * g.pw + x;
            const uint8_t* b = &blocks[i * 8];
            flags[i] = uint8_t((b[4] & 1) | (b[5] >> 7) << 1 | (b[7] >> 7) << 2);
            std::memcpy(&words[i * 4], b, 4);
            const uint32_t w = le32(b + 4);
            put16(image, at, (w & 0x1E) << 10 | (w >> 5 & 31) << 5 | (w >> 10 & 31));
            put16(image, at + n, (w >> 16 & 31) << 10 | (w >> 21 & 31) << 5 | (w >> 26 & 31));
        }
    return {lzmaPlane(flags), lzmaPlane(words), jxrImage(NIMBRA_JXR_BGR555, g.pw, 2 * g.ph, image)};
}

int32_t signed3(uint32_t v) {
    return int32_t(v & 3) - int32_t(v & 4);
}

std::vector<Bytes> codedEtc1(const Bytes& blocks, uint32_t bw, uint32_t rows) {
    const size_t n = size_t(bw) * rows;
    Bytes flags(n), words(n * 4), image(n * 4);
    for (size_t i = 0; i < n; i++) {
        const uint8_t* b = &blocks[i * 8];
        flags[i] = b[3];
        std::memcpy(&words[i * 4], b + 4, 4);
        const uint32_t w = le32(b);
        uint32_t first[3], second[3];
        if (w >> 25 & 1) {
            const int from[3] = {19, 11, 3}, to[3] = {16, 8, 0};
            for (int k = 0; k < 3; k++) {
                first[k] = w >> from[k] & 31;
                second[k] = uint32_t(int32_t(first[k]) + signed3(w >> to[k]));
            }
        } else {
            const int from[3] = {20, 12, 4}, to[3] = {16, 8, 0};
            for (int k = 0; k < 3; k++)
                first[k] = (w >> from[k] & 15) << 1, second[k] = (w >> to[k] & 15) << 1;
        }
        put16(image, i, first[0] << 10 | first[1] << 5 | first[2]);
        put16(image, i + n, second[0] << 10 | second[1] << 5 | second[2]);
    }
    return {lzmaPlane(flags), lzmaPlane(words), jxrImage(NIMBRA_JXR_BGR555, bw, 2 * rows, image)};
}

// Random blocks of the three families of one level, as the coded form can
// hold them: opaque PVRTC colours for a container without alpha, ETC1
// differential colours inside the five bits.
struct LevelBlocks {
    Bytes dxt, pvrtc, etc1;
};

LevelBlocks randomLevel(std::mt19937& rng, uint32_t code, const Geometry& g) {
    const bool alpha = code != 2;
    auto random = [&](size_t n) {
        Bytes v(n);
        for (uint8_t& b : v) b = uint8_t(rng());
        return v;
    };
    LevelBlocks l{random(size_t(g.bw) * g.bh * (alpha ? 16 : 8)), random(size_t(g.pw) * g.ph * 8),
                  random(size_t(g.bw) * g.bh * 8 * (alpha ? 2 : 1))};
    if (!alpha)
        for (size_t i = 0; i < l.pvrtc.size(); i += 8) l.pvrtc[i + 5] |= 0x80, l.pvrtc[i + 7] |= 0x80;
    for (size_t i = 0; i < l.etc1.size(); i += 8) {
        if (!(l.etc1[i + 3] & 2)) continue;
        for (int k = 0; k < 3; k++) {
            uint8_t& c = l.etc1[i + k];
            const int32_t sum = int32_t(c >> 3) + signed3(c);
            if (sum < 0 || sum > 31) c &= 0xF8;
        }
    }
    return l;
}

struct CodedCase {
    const char* name;
    uint32_t code;
    bool cube;
    int version; // < 0: the short form
    uint8_t we, he, levels;
    int absentLevel; // a level whose DXT and PVRTC families are left out, or -1
};

// A coded container and its raw twin (codes 3, 5 and 11) of the same blocks.
void containers(const CodedCase& c, Bytes& coded, Bytes& raw) {
    std::mt19937 rng(c.code * 7919 + c.we * 31 + c.he);
    const uint8_t format = uint8_t(c.code | (c.cube ? 0x80 : 0));
    const uint8_t twin = uint8_t((c.code == 2 ? 3 : c.code == 4 ? 5 : 11) | (c.cube ? 0x80 : 0));
    Writer a(c.version, format, c.we, c.he, c.levels), b(c.version, twin, c.we, c.he, c.levels);
    for (int face = 0; face < (c.cube ? 6 : 1); face++)
        for (int level = 0; level < c.levels; level++) {
            const Geometry g =
                geometryOf(std::max(1u, (1u << c.we) >> level), std::max(1u, (1u << c.he) >> level));
            const LevelBlocks l = randomLevel(rng, c.code, g);
            const bool left = level == c.absentLevel;
            const size_t dxtSections = c.code == 2 ? 2 : 4;
            const std::vector<Bytes> dxt =
                left ? std::vector<Bytes>(dxtSections) : codedDxt(c.code, l.dxt, g);
            const std::vector<Bytes> pvrtc = left ? std::vector<Bytes>(3) : codedPvrtc(l.pvrtc, g);
            for (const Bytes& s : dxt) a.section(s);
            for (const Bytes& s : pvrtc) a.section(s);
            for (const Bytes& s : codedEtc1(l.etc1, g.bw, c.code == 2 ? g.bh : 2 * g.bh)) a.section(s);
            b.section(left ? Bytes() : l.dxt);
            b.section(left ? Bytes() : l.pvrtc);
            b.section(l.etc1);
        }
    coded = a.bytes, raw = b.bytes;
}

TEST(QtfCoded, FamiliesGiveTheBlocksOfTheirRawTwins) {
    const CodedCase cases[] = {
        {"code 2, three levels down to 4 x 4, the second without DXT and PVRTC", 2, false, -1, 4, 4, 3, 1},
        {"code 2, a tall 8 x 32 level, long form", 2, false, 1, 3, 5, 1, -1},
        {"code 4, a cube of 8 x 8 faces, two levels", 4, true, -1, 3, 3, 2, -1},
        {"code 10, 16 x 8, long form", 10, false, 1, 4, 3, 2, -1},
    };
    for (const CodedCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes coded, raw;
        containers(c, coded, raw);
        for (int32_t e = 0; e <= 6; e++) {
            SCOPED_TRACE("encoding " + std::to_string(e));
            QtfReader fromCoded(30, coded.data(), coded.size(), true),
                fromRaw(30, raw.data(), raw.size(), true);
            ASSERT_TRUE(fromRaw.decode(QtfEncoding(e)));
            ASSERT_TRUE(fromCoded.decode(QtfEncoding(e)));
            ASSERT_EQ(fromCoded.bufferSize(), fromRaw.bufferSize());
            // The descriptors differ in nothing but the format: byte for byte.
            EXPECT_EQ(0, std::memcmp(fromCoded.buffer(), fromRaw.buffer(), fromRaw.bufferSize()));
            for (uint32_t l = 0; l < c.levels; l++)
                EXPECT_EQ(fromCoded.levelAbsent(l), fromRaw.levelAbsent(l));
        }
        // The level without DXT and PVRTC is absent for those two and takes
        // its pixels from ETC1.
        if (c.absentLevel >= 0) {
            QtfReader r(30, coded.data(), coded.size(), true);
            ASSERT_TRUE(r.decode(QtfEncoding::Dxt));
            EXPECT_TRUE(r.levelAbsent(uint32_t(c.absentLevel)));
            ASSERT_TRUE(r.decode(QtfEncoding::Pixels));
            EXPECT_FALSE(r.levelAbsent(uint32_t(c.absentLevel)));
        }
    }
}

// With a pool, the DXT1 family's index plane is unpacked on a pool thread
// while the endpoint image decodes: the same blocks; a broken plane still
// fails the level.
class QtfCodedOnThePool : public testing::HeapFixture {
protected:
    HXgc::GCSpinLock lock;
};

TEST_F(QtfCodedOnThePool, GivesTheBlocksOfOneThread) {
    BackgroundThreadManager pool(lock, 2);
    for (int i = 0; i < pool.count(); ++i)
        for (int tries = 0; tries < 2000 && !pool.thread(i)->isRunning(); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const CodedCase c = {"code 2", 2, false, -1, 5, 4, 3, -1};
    Bytes coded, raw;
    containers(c, coded, raw);
    for (QtfEncoding e : {QtfEncoding::Dxt, QtfEncoding::PixelsFromDxt}) {
        QtfReader alone(30, coded.data(), coded.size(), true), pooled(30, coded.data(), coded.size(), true);
        pooled.setBackgroundPool(&pool);
        ASSERT_TRUE(alone.decode(e));
        ASSERT_TRUE(pooled.decode(e));
        ASSERT_EQ(alone.bufferSize(), pooled.bufferSize());
        EXPECT_EQ(0, std::memcmp(alone.buffer(), pooled.buffer(), alone.bufferSize()));
    }
    // The level's DXT plane cut short: refused on the pool too.
    Writer w(-1, 2, 2, 2, 1);
    Bytes blocks(8, 0x5A);
    const Geometry g = geometryOf(4, 4);
    std::vector<Bytes> dxt = codedDxt(2, blocks, g);
    dxt[0].resize(dxt[0].size() - 3);
    for (const Bytes& s : dxt) w.section(s);
    for (int i = 0; i < 6; i++) w.section({});
    QtfReader broken(30, w.bytes.data(), w.bytes.size(), true);
    broken.setBackgroundPool(&pool);
    EXPECT_FALSE(broken.decode(QtfEncoding::Dxt));
}

// Tiled JPEG XR images: their tile columns decoded each in its own child
// on the pool give the bytes of the whole-image decode, which itself is
// what an untiled image gives; the caps on the columns split.
TEST_F(QtfCodedOnThePool, TiledImagesByColumnsGiveTheWholeImage) {
    BackgroundThreadManager pool(lock, 4);
    for (int i = 0; i < pool.count(); ++i)
        for (int tries = 0; tries < 2000 && !pool.thread(i)->isRunning(); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(pool.count(), 2);
    const auto decodeBoth = [&](const Bytes& c, QtfEncoding e, int* onPool) {
        QtfReader alone(30, c.data(), c.size(), true), pooled(30, c.data(), c.size(), true);
        pooled.setBackgroundPool(&pool);
        EXPECT_TRUE(alone.decode(e));
        EXPECT_TRUE(pooled.decode(e));
        EXPECT_EQ(alone.columnsDecodedOnPool(), 0);
        *onPool = pooled.columnsDecodedOnPool();
        EXPECT_EQ(alone.bufferSize(), pooled.bufferSize());
        return alone.bufferSize() == pooled.bufferSize() &&
               std::memcmp(alone.buffer(), pooled.buffer(), alone.bufferSize()) == 0;
    };
    // Coded block families whose endpoint images (64 blocks wide) come in 4
    // columns: code 2 splits them over half the columns (2 workers), code 4
    // over up to 15; both give their raw twin's blocks. In 2 columns code
    // 2's cap of 1 worker decodes them whole.
    const struct {
        const char* name;
        uint32_t code;
        int columns, expectedOnPool;
    } coded[] = {
        {"code 2, 4 columns", 2, 4, 4}, {"code 4, 4 columns", 4, 4, 4}, {"code 2, 2 columns", 2, 2, 0}};
    for (const auto& t : coded) {
        SCOPED_TRACE(t.name);
        const CodedCase c = {t.name, t.code, false, -1, 8, 4, 1, -1};
        Bytes tiled, raw;
        {
            TiledImages columns(t.columns);
            containers(c, tiled, raw);
        }
        // The fuzz target's seed of tiled endpoint images, written anew on
        // request.
        if (const char* seed = std::getenv("NIMBRA_WRITE_TILED_QTF_SEED");
            seed && t.code == 2 && t.columns == 4)
            if (FILE* f = std::fopen(seed, "wb")) {
                std::fwrite(tiled.data(), 1, tiled.size(), f);
                std::fclose(f);
            }
        for (QtfEncoding e : {QtfEncoding::Dxt, QtfEncoding::Pvrtc, QtfEncoding::Etc1}) {
            SCOPED_TRACE("encoding " + std::to_string(int(e)));
            int onPool = -1;
            EXPECT_TRUE(decodeBoth(tiled, e, &onPool));
            // The PVRTC image (64 x 32) and the ETC1 image (64 x 32, or 64 x
            // 64 with alpha) have 4 columns too; DXT5's two images twice.
            const int images = e == QtfEncoding::Dxt && t.code == 4 ? 2 : 1;
            EXPECT_EQ(onPool, t.expectedOnPool * images);
            QtfReader a(30, tiled.data(), tiled.size(), true), b(30, raw.data(), raw.size(), true);
            a.setBackgroundPool(&pool);
            ASSERT_TRUE(a.decode(e));
            ASSERT_TRUE(b.decode(e));
            ASSERT_EQ(a.bufferSize(), b.bufferSize());
            EXPECT_EQ(0, std::memcmp(a.buffer(), b.buffer(), a.bufferSize()));
        }
    }
    // Pictures of codes 0 and 8 (a 64 x 32 level, lossless) in 4 columns:
    // code 0's pixels are the picture's (alpha 255), code 8's rows bottom
    // first; untiled, the same picture decodes on the calling thread.
    Bytes bgr(64 * 32 * 3), packed(64 * 32 * 2);
    for (uint32_t y = 0; y < 32; y++)
        for (uint32_t x = 0; x < 64; x++) {
            uint8_t* p = &bgr[(y * 64 + x) * 3];
            p[0] = uint8_t(4 * x), p[1] = uint8_t(8 * y), p[2] = uint8_t((x ^ y) * 5);
            put16(packed, y * 64 + x, (x & 31) << 11 | (y * 2) << 5 | ((x + y) & 31));
        }
    for (int columns : {4, 1}) {
        SCOPED_TRACE(std::to_string(columns) + " columns");
        TiledImages tiles(columns);
        Writer w0(-1, 0, 6, 5, 1), w8(-1, 8, 6, 5, 1);
        w0.section(jxrImage(NIMBRA_JXR_BGR24, 64, 32, bgr));
        w8.section(jxrImage(NIMBRA_JXR_BGR565, 64, 32, packed));
        int onPool = -1;
        EXPECT_TRUE(decodeBoth(w0.bytes, QtfEncoding::Pixels, &onPool));
        EXPECT_EQ(onPool, columns == 4 ? 4 : 0);
        QtfReader r0(30, w0.bytes.data(), w0.bytes.size(), true);
        r0.setBackgroundPool(&pool);
        ASSERT_TRUE(r0.decode(QtfEncoding::Pixels));
        int off = 0;
        for (uint32_t i = 0; i < 64 * 32; i++) {
            const uint8_t* p = r0.levelData(0, 0) + 4 * i;
            off += p[0] != bgr[3 * i] || p[1] != bgr[3 * i + 1] || p[2] != bgr[3 * i + 2] || p[3] != 255;
        }
        EXPECT_EQ(off, 0);
        EXPECT_TRUE(decodeBoth(w8.bytes, QtfEncoding::Pixels, &onPool));
        EXPECT_EQ(onPool, columns == 4 ? 4 : 0);
        QtfReader r8(30, w8.bytes.data(), w8.bytes.size(), true);
        r8.setBackgroundPool(&pool);
        ASSERT_TRUE(r8.decode(QtfEncoding::Pixels));
        // Image row 0 is the level's last row, red and blue exchanged.
        const uint32_t v = le16(r8.levelData(0, 0) + 2 * (30 * 64 + 5));
        EXPECT_EQ(v, 6u << 11 | 2u << 5 | 5u) << std::hex << v;
    }
}

// A code-2 container of one level whose families are given section by
// section (empty sections for the rest).
Bytes code2(uint8_t we, uint8_t he, const std::vector<Bytes>& dxt, const std::vector<Bytes>& pvrtc,
            const std::vector<Bytes>& etc1) {
    Writer w(-1, 2, we, he, 1);
    for (const auto* family : {&dxt, &pvrtc, &etc1})
        for (size_t i = 0; i < 3 - (family == &dxt ? 1 : 0); i++)
            w.section(i < family->size() ? (*family)[i] : Bytes());
    return w.bytes;
}

TEST(QtfCoded, EndpointPlacement) {
    // An 8 x 32 PVRTC level is 2 x 8 blocks: image column 1, row 5 (a first
    // endpoint) is block 11.
    {
        Bytes image(2 * 16 * 2, 0);
        put16(image, 5 * 2 + 1, 31 << 5);
        const Bytes c = code2(3, 5, {}, {Bytes(), Bytes(), jxrImage(NIMBRA_JXR_BGR555, 2, 16, image)}, {});
        QtfReader r(30, c.data(), c.size(), true);
        ASSERT_TRUE(r.decode(QtfEncoding::Pvrtc));
        const uint8_t* blocks = r.levelData(0, 0);
        for (uint32_t i = 0; i < 16; i++)
            EXPECT_EQ(le32(blocks + i * 8 + 4), (i == 11 ? 31u << 5 : 0u) | 0x80008000u) << "block " << i;
    }
    // ETC1 with the differential bit set by the flag plane: the second
    // colour is kept as its offset from the first, clamped to -4..3.
    {
        Bytes image(1 * 2 * 2, 0);
        put16(image, 0, 10u << 10 | 10u << 5 | 10u);
        put16(image, 1, 20u << 10 | 0u << 5 | 12u);
        const Bytes c =
            code2(2, 2, {}, {}, {lzmaPlane({0x02}), Bytes(), jxrImage(NIMBRA_JXR_BGR555, 1, 2, image)});
        QtfReader r(30, c.data(), c.size(), true);
        ASSERT_TRUE(r.decode(QtfEncoding::Etc1));
        const uint8_t* b = r.levelData(0, 0);
        // Bytes 0 to 2: the channel of c2, c1, c0; base in the top five bits.
        EXPECT_EQ(b[2], uint8_t(10 << 3 | 3));
        EXPECT_EQ(b[1], uint8_t(10 << 3 | 4)); // -4
        EXPECT_EQ(b[0], uint8_t(10 << 3 | 2));
        EXPECT_EQ(b[3], 0x02);
    }
    // The same colours without the differential bit: four bits each.
    {
        Bytes image(1 * 2 * 2, 0);
        put16(image, 0, 10u << 10 | 10u << 5 | 10u);
        put16(image, 1, 20u << 10 | 0u << 5 | 12u);
        const Bytes c = code2(2, 2, {}, {}, {Bytes(), Bytes(), jxrImage(NIMBRA_JXR_BGR555, 1, 2, image)});
        QtfReader r(30, c.data(), c.size(), true);
        ASSERT_TRUE(r.decode(QtfEncoding::Etc1));
        const uint8_t* b = r.levelData(0, 0);
        EXPECT_EQ(b[2], uint8_t(5 << 4 | 10));
        EXPECT_EQ(b[1], uint8_t(5 << 4 | 0));
        EXPECT_EQ(b[0], uint8_t(5 << 4 | 6));
    }
}

TEST(QtfCoded, SectionsThatDoNotGiveTheirBlocksFail) {
    Bytes image555(2 * 4 * 2, 0x11), image565 = image555;
    const Bytes good = jxrImage(NIMBRA_JXR_BGR555, 2, 4, image555);
    const Bytes flags = lzmaPlane(Bytes(4, 1)), words = lzmaPlane(Bytes(16, 0xA5));
    ASSERT_FALSE(good.empty());
    ASSERT_FALSE(flags.empty());
    const auto pvrtcDecodes = [](const Bytes& c) {
        QtfReader r(30, c.data(), c.size(), true);
        return r.decode(QtfEncoding::Pvrtc);
    };
    EXPECT_TRUE(pvrtcDecodes(code2(2, 2, {}, {flags, words, good}, {})));
    // A 5:6:5 image where 5:5:5 endpoints are expected.
    EXPECT_FALSE(
        pvrtcDecodes(code2(2, 2, {}, {flags, words, jxrImage(NIMBRA_JXR_BGR565, 2, 4, image565)}, {})));
    // An image wider than the level's blocks; a smaller one is taken.
    EXPECT_FALSE(
        pvrtcDecodes(code2(2, 2, {}, {flags, words, jxrImage(NIMBRA_JXR_BGR555, 4, 4, Bytes(32))}, {})));
    EXPECT_TRUE(
        pvrtcDecodes(code2(2, 2, {}, {flags, words, jxrImage(NIMBRA_JXR_BGR555, 1, 2, Bytes(4))}, {})));
    // Planes that give fewer entries than there are blocks, or no LZMA
    // stream.
    EXPECT_FALSE(pvrtcDecodes(code2(2, 2, {}, {lzmaPlane(Bytes(3, 1)), words, good}, {})));
    EXPECT_FALSE(pvrtcDecodes(code2(2, 2, {}, {flags, lzmaPlane(Bytes(12, 1)), good}, {})));
    Bytes broken = words;
    for (size_t i = 5; i < broken.size(); i++) broken[i] ^= 0x5A;
    EXPECT_FALSE(pvrtcDecodes(code2(2, 2, {}, {flags, broken, good}, {})));
    EXPECT_FALSE(pvrtcDecodes(code2(2, 2, {}, {Bytes{0x5D, 0, 0}, words, good}, {})));
    // Properties beyond the format's (lc 9 and more).
    Bytes badProperties = flags;
    badProperties[0] = 225;
    EXPECT_FALSE(pvrtcDecodes(code2(2, 2, {}, {badProperties, words, good}, {})));
    // Another family's broken sections are stepped over unread.
    EXPECT_TRUE(pvrtcDecodes(code2(2, 2, {Bytes{1, 2, 3}, Bytes{4, 5}}, {flags, words, good}, {Bytes{9}})));
}

// The containers the content cases upload and show (tests/content), each
// beside its raw twin: read from the folder, every encoding gives the
// twin's buffer. With NIMBRA_WRITE_QTF_FIXTURES set they are written anew
// there instead.
TEST(QtfCoded, ContentFixturesReadAsTheirTwins) {
    const CodedCase fixtures[] = {{"qtf_coded2", 2, false, -1, 5, 5, 2, -1},
                                  {"qtf_coded4", 4, false, -1, 5, 5, 2, -1}};
    const std::string folder = NIMBRA_CONTENT_DIR;
    const auto path = [&](const CodedCase& c, bool twin) {
        return folder + "/" + c.name + (twin ? "_twin.qtf" : ".qtf");
    };
    if (std::getenv("NIMBRA_WRITE_QTF_FIXTURES")) {
        for (const CodedCase& c : fixtures) {
            Bytes coded, raw;
            containers(c, coded, raw);
            for (bool twin : {false, true}) {
                const Bytes& b = twin ? raw : coded;
                FILE* f = std::fopen(path(c, twin).c_str(), "wb");
                ASSERT_NE(f, nullptr);
                std::fwrite(b.data(), 1, b.size(), f);
                std::fclose(f);
            }
        }
        return;
    }
    const auto read = [](const std::string& name) {
        Bytes b;
        if (FILE* f = std::fopen(name.c_str(), "rb")) {
            uint8_t chunk[4096];
            for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
                b.insert(b.end(), chunk, chunk + n);
            std::fclose(f);
        }
        return b;
    };
    for (const CodedCase& c : fixtures) {
        SCOPED_TRACE(c.name);
        const Bytes coded = read(path(c, false)), raw = read(path(c, true));
        ASSERT_FALSE(coded.empty());
        ASSERT_FALSE(raw.empty());
        EXPECT_EQ(coded[coded[6] == 0xFF ? 12 : 6], c.code);
        for (int32_t e = 0; e <= 6; e++) {
            QtfReader fromCoded(30, coded.data(), coded.size(), true),
                fromRaw(30, raw.data(), raw.size(), true);
            ASSERT_TRUE(fromRaw.decode(QtfEncoding(e)));
            ASSERT_TRUE(fromCoded.decode(QtfEncoding(e)));
            ASSERT_EQ(fromCoded.bufferSize(), fromRaw.bufferSize());
            EXPECT_EQ(0, std::memcmp(fromCoded.buffer(), fromRaw.buffer(), fromRaw.bufferSize()))
                << "encoding " << e;
        }
    }
}

} // namespace
} // namespace player
