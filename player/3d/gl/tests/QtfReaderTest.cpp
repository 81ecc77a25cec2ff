// The QTF container reader over containers made here (both header forms,
// raw block families and raw 16-bit pixels): the header's rules, the level
// buffer and its descriptor, the family each encoding takes and its
// fallbacks, faces and absent levels; the block decoders against the GL
// library's decoding of the same blocks (a compressed upload drawn and
// read back) and the PVRTC block order worked out by hand.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/gl/GlConstants.h"
#include "host/gl/GlContext.h"
#include "player/3d/QtfTextureDecode.h"
#include "player/3d/gl/tests/DecodedByGL.h"
#include "player/3d/gl/tests/JxrEncodeForTests.h"
#include "player/3d/texture/JxrSection.h"
#include "player/3d/texture/QtfReader.h"
#include "player/3d/texture/TextureBlocks.h"
#include "player/3d/texture/TextureImageCodecs.h"
#include "player/foundation/IsolatedCall.h"
#include "player/render/soft/bitmap/SBitmapCore.h"

namespace player {
namespace {

// A container: the header of either form, then sections appended.
struct Container {
    std::vector<uint8_t> bytes;
    int lengthBytes = 3;

    // version < 0: the short form.
    Container(int version, uint8_t format, uint8_t widthExponent, uint8_t heightExponent, uint8_t levels) {
        bytes = {'Q', 'T', 'F'};
        if (version < 0) {
            bytes.insert(bytes.end(), {0, 0, 0});
        } else {
            bytes.insert(bytes.end(), {0, 0, 0, 0xFF, uint8_t(version), 0, 0, 0, 0});
            lengthBytes = version == 0 ? 3 : 4;
        }
        bytes.insert(bytes.end(), {format, widthExponent, heightExponent, levels});
    }
    Container& section(const std::vector<uint8_t>& data) {
        for (int i = lengthBytes - 1; i >= 0; i--) bytes.push_back(uint8_t(data.size() >> (8 * i)));
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    Container& empty() { return section({}); }
};

std::vector<uint8_t> filled(size_t n, uint8_t first) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++) v[i] = uint8_t(first + i);
    return v;
}

bool decodes(const Container& c, QtfEncoding e, int32_t apiLevel = 30) {
    QtfReader reader(apiLevel, c.bytes.data(), c.bytes.size(), true);
    return reader.decode(e);
}

TEST(QtfReader, HeaderRules) {
    // Nine bytes: the level count is missing.
    Container nine(-1, 7, 0, 0, 1);
    nine.bytes.pop_back();
    EXPECT_FALSE(decodes(nine, QtfEncoding::Pixels));
    // The long form needs level 30 and a version; its lengths take 4 bytes.
    Container longForm(1, 7, 1, 1, 1);
    longForm.section(filled(8, 1));
    EXPECT_FALSE(decodes(longForm, QtfEncoding::Pixels, 29));
    // Cut anywhere inside its 12-byte header, the long form is refused.
    for (size_t cut = 0; cut < 12; cut++) {
        QtfReader header(30, longForm.bytes.data(), cut, true);
        EXPECT_FALSE(header.readHeader()) << cut;
    }
    QtfReader reader(30, longForm.bytes.data(), longForm.bytes.size(), true);
    ASSERT_TRUE(reader.decode(QtfEncoding::Pixels));
    EXPECT_EQ(reader.version(), 1u);
    EXPECT_EQ(std::memcmp(reader.levelData(0, 0), filled(8, 1).data(), 8), 0);
    Container versionZero(0, 7, 1, 1, 1);
    versionZero.section(filled(8, 1));
    EXPECT_FALSE(decodes(versionZero, QtfEncoding::Pixels));

    struct Case {
        uint8_t format, widthExponent, heightExponent, levels;
        bool accepted;
    } cases[] = {
        {3, 11, 2, 1, false}, {3, 11, 2, 2, true}, // a block format 2,048 wide needs two levels
        {3, 12, 2, 1, true},  {7, 12, 3, 13, true}, {7, 12, 3, 14, false},  {7, 2, 3, 5, false},
        {7, 13, 0, 1, false}, {12, 1, 1, 1, false}, {0x8C, 1, 1, 1, false}, {7, 1, 1, 0, false},
    };
    for (const Case& c : cases) {
        Container container(-1, c.format, c.widthExponent, c.heightExponent, c.levels);
        QtfReader header(30, container.bytes.data(), container.bytes.size(), true);
        EXPECT_EQ(header.readHeader(), c.accepted) << int(c.format) << " " << int(c.widthExponent) << " x "
                                                   << int(c.heightExponent) << ", " << int(c.levels);
    }
    // Formats 4 and 5 only when block alpha is allowed; 11 always.
    for (uint8_t format : {4, 5, 11}) {
        Container c(-1, format, 2, 2, 1);
        QtfReader strict(30, c.bytes.data(), c.bytes.size(), false);
        EXPECT_EQ(strict.readHeader(), format == 11) << int(format);
    }
}

TEST(QtfReader, SectionsAreCheckedAgainstTheData) {
    // A raw section of another length, and one running past the data.
    Container shortRaw(-1, 7, 1, 1, 1);
    shortRaw.section(filled(7, 0));
    EXPECT_FALSE(decodes(shortRaw, QtfEncoding::Pixels));
    Container past(-1, 7, 1, 1, 1);
    past.section(filled(8, 0));
    past.bytes.resize(past.bytes.size() - 1);
    EXPECT_FALSE(decodes(past, QtfEncoding::Pixels));
    // A raw DXT1 section must hold exactly its blocks.
    Container blocks(-1, 3, 2, 2, 1);
    blocks.section(filled(9, 0)).empty().empty();
    EXPECT_FALSE(decodes(blocks, QtfEncoding::Dxt));
    // A 20-byte container declaring a 4,096 cube is refused before its
    // level buffer (some 535 MB) is made.
    Container cube(-1, 0x87, 12, 12, 13);
    cube.bytes.resize(20);
    QtfReader reader(30, cube.bytes.data(), cube.bytes.size(), true);
    EXPECT_TRUE(reader.readHeader());
    EXPECT_FALSE(reader.decode(QtfEncoding::Pixels));
    EXPECT_EQ(reader.bufferSize(), 0u);
    // The same in a child whose address space could not hold the buffer:
    // refused, not ended by the allocation.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        const rlimit limit{size_t(256) << 20, size_t(256) << 20};
        ::setrlimit(RLIMIT_AS, &limit);
#endif
        QtfReader limited(30, cube.bytes.data(), cube.bytes.size(), true);
        ::_exit(limited.decode(QtfEncoding::Pixels) ? 1 : 7);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
}

TEST(QtfReader, LevelBufferAndDescriptor) {
    // Raw 565 pixels, 4 x 2 with two levels: 16 and 4 bytes.
    Container c(-1, 9, 2, 1, 2);
    c.section(filled(16, 10)).section(filled(4, 50));
    QtfReader reader(30, c.bytes.data(), c.bytes.size(), true);
    ASSERT_TRUE(reader.decode(QtfEncoding::Pixels));
    ASSERT_EQ(reader.bufferSize(), 52u + 16 + 4);
    EXPECT_EQ(reader.levelData(1, 0), reader.levelData(0, 0) + 16);
    EXPECT_EQ(reader.levelData(1, 0)[0], 50);
    EXPECT_EQ(reader.levelData(2, 0), nullptr);
    const QtfLevelDescriptor d = reader.descriptor();
    EXPECT_EQ(d.headerSize, 52u);
    EXPECT_EQ(d.height, 2u);
    EXPECT_EQ(d.width, 4u);
    EXPECT_EQ(d.levelsMinusOne, 1u);
    EXPECT_EQ(d.flags, 0x13u | 0x10000 | 0x100);
    EXPECT_EQ(d.dataSize, 20u);
    EXPECT_EQ(d.bitCount, 16u);
    EXPECT_EQ(d.redMask, 31u);
    EXPECT_EQ(d.greenMask, 63u);
    EXPECT_EQ(d.alphaMask, 0u);
    EXPECT_EQ(std::memcmp(reader.buffer() + 44, "PVR!", 4), 0);
    EXPECT_EQ(d.surfaceCount, 1u);
}

// Raw block families: each encoding reads its own and steps over the
// others.
TEST(QtfReader, EachEncodingReadsItsFamily) {
    // 8 x 8, code 3: DXT1 2 x 2 blocks (32 bytes), PVRTC 2 x 2 (32), ETC1 32.
    Container c(-1, 3, 3, 3, 1);
    c.section(filled(32, 0)).section(filled(32, 100)).section(filled(32, 200));
    struct Case {
        QtfEncoding encoding;
        uint8_t first;
        uint32_t type;
    } cases[] = {{QtfEncoding::Dxt, 0, 0x20},
                 {QtfEncoding::Pvrtc, 100, 0x19 | 0x200 | 0x10000},
                 {QtfEncoding::Etc1, 200, 0x36 | 0x10000}};
    for (const Case& k : cases) {
        QtfReader reader(30, c.bytes.data(), c.bytes.size(), true);
        ASSERT_TRUE(reader.decode(k.encoding));
        EXPECT_EQ(reader.levelSize(0), 32u);
        EXPECT_EQ(std::memcmp(reader.levelData(0, 0), filled(32, k.first).data(), 32), 0);
        EXPECT_EQ(reader.descriptor().flags, k.type);
    }
    // A 4 x 4 level is 2 x 2 PVRTC blocks, 1 x 1 of the others.
    Container small(-1, 3, 2, 2, 1);
    small.section(filled(8, 0)).section(filled(32, 1)).section(filled(8, 2));
    QtfReader reader(30, small.bytes.data(), small.bytes.size(), true);
    ASSERT_TRUE(reader.decode(QtfEncoding::Pvrtc));
    EXPECT_EQ(reader.levelSize(0), 32u);
    Container wrong(-1, 3, 2, 2, 1);
    wrong.section(filled(8, 0)).section(filled(8, 1)).section(filled(8, 2));
    EXPECT_FALSE(decodes(wrong, QtfEncoding::Pvrtc));
}

TEST(QtfReader, AlphaOnEtc1IsTheColourImageThenTheAlphaImage) {
    // 4 x 4, code 5: DXT5 16 bytes, PVRTC 32, ETC1 colour and alpha 16.
    std::vector<uint8_t> colour = {0x00, 0x00, 0xF0, 0x02, 0, 0, 0, 0}; // differential: one base colour
    std::vector<uint8_t> alpha = {0x00, 0x80, 0x00, 0x02, 0, 0, 0, 0};  // green 0x80 << 0 widened
    std::vector<uint8_t> etc = colour;
    etc.insert(etc.end(), alpha.begin(), alpha.end());
    Container c(-1, 5, 2, 2, 1);
    c.empty().empty().section(etc);
    QtfReader reader(30, c.bytes.data(), c.bytes.size(), true);
    ASSERT_TRUE(reader.decode(QtfEncoding::Etc1));
    EXPECT_EQ(std::memcmp(reader.levelData(0, 0), etc.data(), 16), 0);
    EXPECT_EQ(reader.descriptor().bitCount, 8u);
    ASSERT_TRUE(reader.decode(QtfEncoding::PixelsFromEtc1));
    uint32_t expectColour[16], expectAlpha[16];
    decodeEtc1Block(colour.data(), expectColour);
    decodeEtc1Block(alpha.data(), expectAlpha);
    const uint8_t* p = reader.levelData(0, 0);
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(p[i * 4], expectColour[i] & 255);
        EXPECT_EQ(p[i * 4 + 3], expectAlpha[i] >> 8 & 255) << i;
    }
}

TEST(QtfReader, PixelsComeFromTheFirstFamilyPresentOrTheLevelIsAbsent) {
    uint8_t etc[8] = {0x80, 0x40, 0x20, 0x00, 0, 0, 0, 0}; // individual colours, table 0
    Container c(-1, 3, 2, 2, 2);
    // Level 0: only ETC1; level 1 (2 x 2): nothing at all.
    c.empty().empty().section(std::vector<uint8_t>(etc, etc + 8)).empty().empty().empty();
    QtfReader reader(30, c.bytes.data(), c.bytes.size(), true);
    ASSERT_TRUE(reader.decode(QtfEncoding::Pixels));
    uint32_t expected[16];
    decodeEtc1Block(etc, expected);
    EXPECT_EQ(std::memcmp(reader.levelData(0, 0), expected, 64), 0);
    EXPECT_FALSE(reader.levelAbsent(0));
    EXPECT_TRUE(reader.levelAbsent(1));
    EXPECT_EQ(std::vector<uint8_t>(reader.levelData(1, 0), reader.levelData(1, 0) + 16),
              std::vector<uint8_t>(16, 0));
    EXPECT_EQ(reader.descriptor().flags, 0x15u | 0x100);
    // DXT present: decoded from it, the others stepped over.
    Container dxt(-1, 3, 2, 2, 1);
    const std::vector<uint8_t> block = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
    dxt.section(block).section(filled(32, 0)).section(filled(8, 0));
    QtfReader first(30, dxt.bytes.data(), dxt.bytes.size(), true);
    ASSERT_TRUE(first.decode(QtfEncoding::Pixels));
    decodeDxt1Block(block.data(), expected);
    EXPECT_EQ(std::memcmp(first.levelData(0, 0), expected, 64), 0);
}

TEST(QtfReader, CubeFacesComeInOrder) {
    Container c(-1, 0x87, 1, 1, 1);
    for (uint8_t face = 0; face < 6; face++) c.section(filled(8, uint8_t(face * 10)));
    QtfReader reader(30, c.bytes.data(), c.bytes.size(), true);
    ASSERT_TRUE(reader.decode(QtfEncoding::Pixels));
    EXPECT_EQ(reader.descriptor().flags & 0x1000, 0x1000u);
    for (uint32_t face = 0; face < 6; face++) EXPECT_EQ(reader.levelData(0, face)[0], face * 10);
    EXPECT_EQ(reader.levelData(0, 6), nullptr);
    // Container face 0 is side 1 of the texture, face 5 side 4.
    EXPECT_EQ(QtfReader::kCubeSides[0], 1u);
    EXPECT_EQ(QtfReader::kCubeSides[5], 4u);
}

TEST(QtfReader, YCoCgColourBecomesPlainPixels) {
    // Code 11 (raw, alpha, YCoCg): one DXT5 block of a single colour whose
    // bytes read Y 100, Co 140, Cg 120, alpha (in blue) 200.
    Container c(-1, 11, 2, 2, 1);
    std::vector<uint8_t> dxt5(16, 0);
    dxt5[0] = dxt5[1] = 100; // alpha endpoints: Y
    // 565 colour with red = Co, green = Cg, blue = the alpha: 17, 30 and 25
    // widen to 140, 121 and 206.
    const uint16_t c565 = uint16_t(17 << 11 | 30 << 5 | 25);
    dxt5[8] = dxt5[10] = uint8_t(c565);
    dxt5[9] = dxt5[11] = uint8_t(c565 >> 8);
    c.section(dxt5).section(filled(32, 0)).section(filled(16, 0));
    QtfReader reader(30, c.bytes.data(), c.bytes.size(), true);
    ASSERT_TRUE(reader.decode(QtfEncoding::PixelsFromDxt));
    EXPECT_EQ(reader.descriptor().flags, 0x15u | 0x20000);
    const uint8_t* p = reader.levelData(0, 0);
    // Y 100, Co 140, Cg 121: green 100 + 121 - 128, red 100 + 140 - 121,
    // blue 100 - 140 - 121 + 256, alpha the blue byte 206.
    EXPECT_EQ(p[1], 93);
    EXPECT_EQ(p[2], 119);
    EXPECT_EQ(p[0], 95);
    EXPECT_EQ(p[3], 206);
}

// The picture a container shows as, from its header alone: the mip chain
// under level 0, the three families side by side, cubes as crosses.
// The family a texture takes from a container of all three, as a function
// of its format, its storage and recorded family, the device's mask and the
// strict checks; the level buffer's pixel type says which was read.
TEST(QtfTexture, EncodingFollowsTheTextureAndTheDevice) {
    const auto container = [](uint8_t code, uint8_t we, uint8_t he) {
        Container c(-1, code, we, he, 1);
        const size_t w = size_t(1) << we, h = size_t(1) << he;
        const size_t blocks = std::max<size_t>(1, w / 4) * std::max<size_t>(1, h / 4);
        const size_t pvrtc = std::max<size_t>(2, w / 4) * std::max<size_t>(2, h / 4);
        const size_t bytes = (code & 0x7F) == 3 ? 8 : 16;
        for (int face = 0; face < (code & 0x80 ? 6 : 1); face++)
            c.section(filled(blocks * bytes, 1))
                .section(filled(pvrtc * 8, 2))
                .section(filled(blocks * bytes, 3));
        return c;
    };
    using O = QtfTextureOutcome;
    struct Case {
        const char* what;
        uint8_t code, we, he;
        QtfTextureTarget target;
        O outcome;
        uint32_t pixelType; // of a decoded level buffer
        bool record;
        uint32_t family;
    };
    // format, storage, gpuFormat, mask, strict, cube, width, height
    const Case cases[] = {
        {"dxt device", 3, 2, 2, {6, false, 0, 0x11, true, false, 4, 4}, O::Decoded, 0x20, true, 1},
        {"etc1 device", 3, 2, 2, {6, false, 0, 0x02, true, false, 4, 4}, O::Decoded, 0x36, true, 2},
        {"pvrtc device", 3, 2, 2, {6, false, 0, 0x04, true, false, 4, 4}, O::Decoded, 0x19, true, 4},
        {"dxt before etc1", 3, 2, 2, {6, false, 0, 0x03, true, false, 4, 4}, O::Decoded, 0x20, true, 1},
        {"pvrtc not square", 3, 3, 2, {6, false, 0, 0x04, true, false, 8, 4}, O::Decoded, 0x15, true, 0},
        {"no family on the device", 3, 2, 2, {12, false, 0, 0, true, false, 4, 4}, O::Decoded, 0x15, true, 0},
        {"storage keeps its family",
         3,
         2,
         2,
         {6, true, 2, 0x11, true, false, 4, 4},
         O::Decoded,
         0x36,
         false,
         0},
        {"stored pvrtc not square",
         3,
         3,
         2,
         {6, true, 4, 0x04, true, false, 8, 4},
         O::Decoded,
         0x15,
         false,
         0},
        {"stored as pixels", 3, 2, 2, {6, true, 0, 0x11, true, false, 4, 4}, O::Decoded, 0x15, false, 0},
        {"cube pvrtc", 0x83, 2, 2, {6, false, 0, 0x04, true, true, 4, 4}, O::Decoded, 0x19, true, 4},
        {"bgra strict", 3, 2, 2, {1, false, 0, 0x11, true, false, 4, 4}, O::FormatMismatch, 0, false, 0},
        {"bgra not strict", 3, 2, 2, {1, false, 0, 0x11, false, false, 4, 4}, O::Decoded, 0x15, false, 0},
        {"alpha texture, colour blocks",
         3,
         2,
         2,
         {8, false, 0, 0x10, true, false, 4, 4},
         O::FormatMismatch,
         0,
         false,
         0},
        {"another size", 3, 3, 3, {6, false, 0, 0x11, true, false, 4, 4}, O::SizeMismatch, 0, false, 0},
        {"cube not square", 0x83, 3, 2, {6, false, 0, 0x11, true, true, 8, 8}, O::NotSquare, 0, false, 0},
        {"format code 12", 12, 2, 2, {6, false, 0, 0x11, true, false, 4, 4}, O::Failed, 0, false, 0},
        // YCoCg blocks fit no texture format: pixels, the texture turning
        // into bgra, unless the strict checks refuse the pairing.
        {"ycocg blocks", 11, 2, 2, {8, false, 0, 0x70, false, false, 4, 4}, O::Decoded, 0x15, true, 0},
        {"ycocg strict", 11, 2, 2, {8, false, 0, 0x70, true, false, 4, 4}, O::FormatMismatch, 0, false, 0},
        {"ycocg into bgra", 11, 2, 2, {1, false, 0, 0x70, false, false, 4, 4}, O::Decoded, 0x15, false, 0},
    };
    for (const Case& c : cases) {
        const Container bytes = container(c.code, c.we, c.he);
        QtfReader reader(30, bytes.bytes.data(), bytes.bytes.size(), c.target.strictTextureChecks);
        const QtfTextureDecode d = decodeQtfForTexture(reader, c.target);
        EXPECT_EQ(d.outcome, c.outcome) << c.what;
        if (c.outcome != O::Decoded) {
            // Refused from the header: no level buffer was made.
            if (c.outcome != O::Failed) EXPECT_EQ(reader.buffer(), nullptr) << c.what;
            continue;
        }
        EXPECT_EQ(reader.descriptor().flags & 0xFF, c.pixelType) << c.what;
        EXPECT_EQ(d.recordFamily, c.record) << c.what;
        if (c.record) EXPECT_EQ(d.family, c.family) << c.what;
    }
}

TEST(QtfImage, SizeFromTheHeader) {
    struct Case {
        int version;
        uint8_t format, widthExponent, heightExponent, levels;
        int32_t width, height;
        bool alpha;
    } cases[] = {
        {-1, 3, 8, 8, 9, 768, 384, false}, {-1, 0x80, 6, 6, 7, 256, 288, false},
        {-1, 8, 5, 4, 1, 32, 24, false},   {-1, 1, 4, 4, 1, 16, 24, true},
        {-1, 5, 4, 3, 1, 48, 12, true},    {1, 9, 2, 2, 1, 4, 6, false},
    };
    for (const Case& c : cases) {
        Container container(c.version, c.format, c.widthExponent, c.heightExponent, c.levels);
        int32_t width = 0, height = 0;
        bool alpha = false;
        ASSERT_TRUE(qtfImageSize(container.bytes.data(), container.bytes.size(), &width, &height, &alpha))
            << int(c.format);
        EXPECT_EQ(width, c.width) << int(c.format);
        EXPECT_EQ(height, c.height) << int(c.format);
        EXPECT_EQ(alpha, c.alpha) << int(c.format);
    }
    // A long form of version 0 is no picture either.
    Container versionZero(0, 9, 2, 2, 1);
    int32_t width = 0, height = 0;
    bool alpha = false;
    EXPECT_FALSE(qtfImageSize(versionZero.bytes.data(), versionZero.bytes.size(), &width, &height, &alpha));
}

TEST(TextureBlocks, PvrtcBlockOrder) {
    struct Case {
        uint32_t x, y, wide, high, index;
    } cases[] = {
        {1, 5, 2, 8, 11}, // column 1, row 5 of an 8 x 32 level
        {0, 0, 4, 4, 0},  {1, 0, 4, 4, 2}, {0, 1, 4, 4, 1}, {3, 3, 4, 4, 15}, {5, 1, 8, 2, 11},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pvrtcBlockIndex(c.x, c.y, c.wide, c.high), c.index) << c.x << "," << c.y;
}

// What JxrEncApp makes of the file bytes (named p.EXTENSION) with the
// options: the JPEG XR file's bytes, empty when it makes none.
std::vector<uint8_t> jxrByTool(const std::vector<uint8_t>& file, const std::string& extension,
                               const std::string& options) {
    char folder[] = "/tmp/nimbra-jxr-XXXXXX";
    if (!::mkdtemp(folder)) return {};
    const std::string in = std::string(folder) + "/p." + extension, jxr = std::string(folder) + "/p.jxr";
    std::vector<uint8_t> out;
    if (FILE* f = std::fopen(in.c_str(), "wb")) {
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
        if (std::system(
                ("JxrEncApp -i " + in + " -o " + jxr + " " + options + " > /dev/null 2>&1").c_str()) == 0)
            if (FILE* g = std::fopen(jxr.c_str(), "rb")) {
                uint8_t buffer[4096];
                for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, g)) > 0;)
                    out.insert(out.end(), buffer, buffer + n);
                std::fclose(g);
            }
    }
    std::remove(in.c_str());
    std::remove(jxr.c_str());
    ::rmdir(folder);
    return out;
}

// A w x h picture of 3 (24-bit) or 4 (32-bit, with alpha) bytes a pixel
// encoded losslessly by the JPEG XR tool: the image's bytes, and its pixels
// (b, g, r[, a], top row first).
// planar: the alpha in a plane of its own, else in the image's.
std::vector<uint8_t> jxrOfPicture(int32_t w, int32_t h, std::vector<uint8_t>& pixels, int32_t bytes = 3,
                                  bool planar = false) {
    pixels.resize(size_t(w) * h * bytes);
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) {
            uint8_t* p = &pixels[(size_t(y) * w + x) * bytes];
            p[0] = uint8_t(x * 7), p[1] = uint8_t(y * 11), p[2] = uint8_t(200 - x - y);
            if (bytes == 4) p[3] = uint8_t(60 + x * 5 + y);
        }
    const int32_t row = (w * bytes + 3) / 4 * 4;
    std::vector<uint8_t> file(54 + size_t(row) * h, 0);
    const auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) file[at + i] = uint8_t(v >> (8 * i));
    };
    file[0] = 'B', file[1] = 'M';
    put32(2, uint32_t(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(w));
    put32(22, uint32_t(h));
    file[26] = 1, file[28] = uint8_t(bytes * 8);
    put32(34, uint32_t(row) * h);
    for (int32_t y = 0; y < h; y++)
        std::memcpy(&file[54 + size_t(h - 1 - y) * row], &pixels[size_t(y) * w * bytes], size_t(w) * bytes);
    return jxrByTool(file, "bmp", bytes == 4 ? (planar ? "-c 22 -a 2" : "-c 22 -a 3") : "-c 0");
}

// Code 0 levels are JPEG XR images of 24-bit pixels: decoded by the
// library to the pixels encoded (lossless), alpha 255; an image smaller
// than its level fills its top-left corner; another pixel format, or an
// image larger than its level, is refused.
TEST(QtfReader, JpegXrLevels) {
    std::vector<uint8_t> pixels;
    const std::vector<uint8_t> jxr = jxrOfPicture(16, 16, pixels);
    ASSERT_FALSE(jxr.empty()) << "JxrEncApp made no image";
    Container c(-1, 0, 5, 5, 2);
    c.section(jxr).section({});
    QtfReader reader(30, c.bytes.data(), c.bytes.size(), true);
    ASSERT_TRUE(reader.decode(QtfEncoding::Pixels));
    EXPECT_TRUE(reader.levelAbsent(1));
    const uint8_t* level = reader.levelData(0, 0);
    int32_t wrong = 0;
    for (int32_t y = 0; y < 32; y++)
        for (int32_t x = 0; x < 32; x++) {
            const uint8_t* p = level + (size_t(y) * 32 + x) * 4;
            const bool inside = x < 16 && y < 16;
            const uint8_t* q = &pixels[(size_t(y) * 16 + x) * 3];
            const bool ok = inside ? p[0] == q[0] && p[1] == q[1] && p[2] == q[2] && p[3] == 255
                                   : p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0;
            wrong += !ok;
        }
    EXPECT_EQ(wrong, 0);
    // The same image where 16-bit 5:6:5 or 32-bit pixels are expected, or
    // for an 8 x 8 level.
    for (uint8_t format : {8, 1}) {
        Container other(-1, format, 5, 5, 1);
        other.section(jxr);
        EXPECT_FALSE(decodes(other, QtfEncoding::Pixels)) << int(format);
    }
    Container small(-1, 0, 3, 3, 1);
    small.section(jxr);
    EXPECT_FALSE(decodes(small, QtfEncoding::Pixels));
}

// Code 1 levels are JPEG XR images of 32-bit pixels with alpha: the pixels
// and alphas encoded; the file reports alpha in its image plane.
TEST(QtfReader, JpegXrLevelsWithAlpha) {
    std::vector<uint8_t> pixels;
    const std::vector<uint8_t> jxr = jxrOfPicture(8, 8, pixels, 4);
    ASSERT_FALSE(jxr.empty()) << "JxrEncApp made no image";
    Container c(-1, 1, 3, 3, 1);
    c.section(jxr);
    QtfReader reader(30, c.bytes.data(), c.bytes.size(), true);
    ASSERT_TRUE(reader.decode(QtfEncoding::Pixels));
    EXPECT_TRUE(reader.hasAlpha());
    EXPECT_EQ(std::vector<uint8_t>(reader.levelData(0, 0), reader.levelData(0, 0) + pixels.size()), pixels);
    int32_t width = 0, height = 0;
    bool alpha = false, plane = true;
    ASSERT_TRUE(jxrImageHeader(jxr.data(), jxr.size(), &width, &height, &alpha, &plane));
    EXPECT_EQ(width, 8);
    EXPECT_EQ(height, 8);
    EXPECT_TRUE(alpha);
    EXPECT_FALSE(plane);
    // Where 24-bit pixels are expected: refused.
    Container other(-1, 0, 3, 3, 1);
    other.section(jxr);
    EXPECT_FALSE(decodes(other, QtfEncoding::Pixels));
    // A separate alpha plane is reported and decoded as well.
    const std::vector<uint8_t> planar = jxrOfPicture(8, 8, pixels, 4, true);
    ASSERT_TRUE(jxrImageHeader(planar.data(), planar.size(), &width, &height, &alpha, &plane));
    EXPECT_TRUE(alpha);
    EXPECT_TRUE(plane);
    Container withPlane(-1, 1, 3, 3, 1);
    withPlane.section(planar);
    QtfReader planeReader(30, withPlane.bytes.data(), withPlane.bytes.size(), true);
    ASSERT_TRUE(planeReader.decode(QtfEncoding::Pixels));
    EXPECT_EQ(std::vector<uint8_t>(planeReader.levelData(0, 0), planeReader.levelData(0, 0) + pixels.size()),
              pixels);
}

// Codes 6 and 8 keep 16-bit pixels, bottom row first: image row 0 is the
// level's last row. Code 6 packs the top four bits of blue, green, red and
// alpha (blue highest); code 8 the image's 5:6:5 colour with blue highest.
TEST(QtfReader, SixteenBitLevelsBottomRowFirst) {
    std::vector<uint8_t> pixels;
    const std::vector<uint8_t> bgra = jxrOfPicture(8, 4, pixels, 4);
    ASSERT_FALSE(bgra.empty()) << "JxrEncApp made no image";
    Container six(-1, 6, 3, 2, 1);
    six.section(bgra);
    QtfReader r6(30, six.bytes.data(), six.bytes.size(), true);
    ASSERT_TRUE(r6.decode(QtfEncoding::Pixels));
    EXPECT_EQ(r6.descriptor().flags & 0x100FF, 0x10010u);
    for (uint32_t y = 0; y < 4; y++)
        for (uint32_t x = 0; x < 8; x++) {
            const uint8_t* p = &pixels[(y * 8 + x) * 4];
            const uint8_t* q = r6.levelData(0, 0) + ((3 - y) * 8 + x) * 2;
            const uint32_t expected = uint32_t(p[0] >> 4) << 12 | uint32_t(p[1] >> 4) << 8 |
                                      uint32_t(p[2] >> 4) << 4 | uint32_t(p[3] >> 4);
            EXPECT_EQ(uint32_t(q[0] | q[1] << 8), expected) << x << "," << y;
        }
    // A 5:6:5 image: red 1 + x, green 2 y, blue 31 - x.
    std::vector<uint8_t> words(8 * 4 * 2);
    for (uint32_t y = 0; y < 4; y++)
        for (uint32_t x = 0; x < 8; x++) {
            const uint32_t v = (1 + x) << 11 | (2 * y) << 5 | (31 - x);
            words[(y * 8 + x) * 2] = uint8_t(v), words[(y * 8 + x) * 2 + 1] = uint8_t(v >> 8);
        }
    std::vector<uint8_t> image(8192);
    image.resize(
        nimbra_jxr_encode_for_tests(NIMBRA_JXR_BGR565, 8, 4, words.data(), 1, image.data(), image.size()));
    ASSERT_FALSE(image.empty());
    Container eight(-1, 8, 3, 2, 1);
    eight.section(image);
    QtfReader r8(30, eight.bytes.data(), eight.bytes.size(), true);
    ASSERT_TRUE(r8.decode(QtfEncoding::Pixels));
    EXPECT_EQ(r8.descriptor().flags & 0x100FF, 0x10013u);
    for (uint32_t y = 0; y < 4; y++)
        for (uint32_t x = 0; x < 8; x++) {
            const uint8_t* q = r8.levelData(0, 0) + ((3 - y) * 8 + x) * 2;
            EXPECT_EQ(uint32_t(q[0] | q[1] << 8), (31 - x) << 11 | (2 * y) << 5 | (1 + x)) << x << "," << y;
        }
    // Code 8 takes no other pixel format.
    Container wrong(-1, 8, 3, 2, 1);
    wrong.section(bgra);
    EXPECT_FALSE(decodes(wrong, QtfEncoding::Pixels));
}

std::vector<uint8_t> contentFile(const char* name) {
    std::vector<uint8_t> out;
    if (FILE* in = std::fopen((std::string(NIMBRA_CONTENT_DIR) + "/" + name).c_str(), "rb")) {
        uint8_t buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
            out.insert(out.end(), buffer, buffer + n);
        std::fclose(in);
    }
    return out;
}

// Work in a child: its result read back, a refusal, a crash and a stall,
// each told apart and none reaching this process.
TEST(IsolatedCall, OutcomesOfTheChild) {
    struct Case {
        int (*work)(void*, void*);
        int32_t limitMs;
        IsolatedResult result;
    } cases[] = {
        {[](void* shared, void*) { return std::memcpy(shared, "pixels", 7), 0; }, 5000, IsolatedResult::Done},
        {[](void* shared, void*) { return std::memcpy(shared, "pixels", 7), 3; }, 5000,
         IsolatedResult::Failed},
        {[](void*, void*) { return std::raise(SIGSEGV), 0; }, 5000, IsolatedResult::Crashed},
        {[](void*, void*) {
             for (;;) ::pause();
             return 0;
         },
         200, IsolatedResult::TimedOut},
    };
    for (const Case& c : cases) {
        char taken[8] = "none";
        const auto take = [](const void* shared, void* context) { std::memcpy(context, shared, 7); };
        EXPECT_EQ(runIsolated(4096, c.limitMs, c.work, take, taken), c.result) << int(c.result);
        EXPECT_STREQ(taken, c.result == IsolatedResult::Done ? "pixels" : "none") << int(c.result);
    }
}

// A held child's result read from its own memory: the block copied, a
// read past the block refused, and the child's refusal, crash and stall
// told apart as runIsolated tells them.
TEST(IsolatedCall, HeldChildrenGiveTheirBlocks) {
    ASSERT_TRUE(isolatedBlocksReadable());
    static char pixels[] = "pixels of the child";
    using Work = int (*)(void*, const void**, size_t*);
    const Work give = [](void*, const void** block, size_t* bytes) {
        std::memcpy(pixels, "pixels", 6);
        *block = pixels, *bytes = sizeof pixels;
        return 0;
    };
    struct Case {
        Work work;
        int32_t limitMs;
        size_t offset, bytes; // what take reads
        IsolatedResult result;
    } cases[] = {
        {give, 5000, 0, 7, IsolatedResult::Done},
        {give, 5000, sizeof pixels - 3, 7, IsolatedResult::Failed},
        {[](void*, const void**, size_t*) { return 3; }, 5000, 0, 7, IsolatedResult::Failed},
        {[](void*, const void**, size_t*) { return std::raise(SIGSEGV), 0; }, 5000, 0, 7,
         IsolatedResult::Crashed},
        {[](void*, const void**, size_t*) {
             for (;;) ::pause();
             return 0;
         },
         200, 0, 7, IsolatedResult::TimedOut},
    };
    for (const Case& c : cases) {
        struct Taken {
            size_t offset, bytes;
            char text[8];
        } taken{c.offset, c.bytes, "none"};
        const auto take = [](const IsolatedBlock& block, void* context) {
            auto& t = *static_cast<Taken*>(context);
            char into[8] = {};
            if (!block.copy(t.offset, into, t.bytes)) return false;
            std::memcpy(t.text, into, sizeof into);
            t.text[6] = 0;
            return true;
        };
        std::memcpy(pixels, "parent", 6);
        EXPECT_EQ(runIsolatedHeld(c.limitMs, c.work, take, &taken), c.result) << int(c.result);
        EXPECT_STREQ(taken.text, c.result == IsolatedResult::Done ? "pixels" : "none") << int(c.result);
        // The child's writes stayed in the child.
        EXPECT_EQ(std::memcmp(pixels, "parent", 6), 0);
    }
}

// A child made while other threads of this process allocate and free (as
// the player's threads do while a texture decodes) allocates as well: it
// does not wait on an allocator lock a thread held at the fork, which no
// thread is left in the child to release.
TEST(IsolatedCall, ChildrenAllocateWhileOtherThreadsDo) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    for (int t = 0; t < 4; t++)
        busy.emplace_back([&stop, t] {
            std::vector<void*> held(64, nullptr);
            for (uint32_t i = 0; !stop.load(std::memory_order_relaxed); i++) {
                void*& slot = held[(i * 7 + uint32_t(t)) % held.size()];
                std::free(slot);
                slot = std::malloc(size_t(16) << (i % 13));
            }
            for (void* p : held) std::free(p);
        });
    const auto work = [](void* shared, void*) {
        // Sizes of every class, small to the decoder's large buffers.
        std::vector<void*> blocks;
        for (size_t size = 16; size <= (size_t(1) << 20); size *= 2) {
            void* p = std::calloc(1, size + 8);
            void* q = std::malloc(size);
            if (!p || !q) return 1;
            q = std::realloc(q, size * 2);
            if (!q) return 1;
            static_cast<uint8_t*>(q)[size * 2 - 1] = 1;
            blocks.push_back(p), blocks.push_back(q);
        }
        for (void* p : blocks) std::free(p);
        std::memcpy(shared, "done", 5);
        return 0;
    };
    int done = 0;
    std::vector<int> others;
    for (int i = 0; i < 40; i++) {
        char taken[8] = "none";
        const auto take = [](const void* shared, void* context) { std::memcpy(context, shared, 5); };
        const IsolatedResult r = runIsolated(4096, 10000, work, take, taken);
        if (r == IsolatedResult::Done && std::strcmp(taken, "done") == 0)
            done++;
        else
            others.push_back(int(r));
    }
    stop = true;
    for (std::thread& t : busy) t.join();
    EXPECT_EQ(done, 40) << "results other than Done: " << ::testing::PrintToString(others);
}

// jxr_corrupt.jxr (jxr_picture.jxr with one byte of its coded image
// changed) takes down a process decoding it with the library directly; as
// a file or as a container's code 0 level it is refused, and the sound
// picture decodes the same after it.
TEST(QtfReader, ImageThatCrashesTheLibraryIsRefused) {
    const std::vector<uint8_t> bad = contentFile("jxr_corrupt.jxr"), good = contentFile("jxr_picture.jxr");
    ASSERT_EQ(good.size(), 651u);
    ASSERT_EQ(bad.size(), good.size());
    const auto decodeInProcess = [&bad] {
        uint8_t out[8 * 4 * 3];
        int w = 0, h = 0;
        nimbra_jxr_decode_section(bad.data(), bad.size(), NIMBRA_JXR_BGR24, 8, 4, out, 24, &w, &h);
        std::_Exit(0);
    };
    const auto ended = [](int status) { return !WIFEXITED(status) || WEXITSTATUS(status) != 0; };
    EXPECT_EXIT(decodeInProcess(), ended, "");
    TextureImageCodecs codecs;
    for (int round = 0; round < 2; round++) {
        SBitmapCore refused;
        EXPECT_FALSE(codecs.decode(kImageJpegXr, bad.data(), int32_t(bad.size()), &refused));
        SBitmapCore shown;
        ASSERT_TRUE(codecs.decode(kImageJpegXr, good.data(), int32_t(good.size()), &shown));
        shown.lockBits(1);
        const uint8_t* p = (shown.data() ? shown.data() : shown.bits()) + (3 * shown.rowBytes() + 7 * 4);
        EXPECT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{30 * 7, 60 * 3, 200, 255}));
        shown.unlockBits();
    }
    Container broken(-1, 0, 3, 2, 1), sound(-1, 0, 3, 2, 1);
    broken.section(bad);
    sound.section(good);
    EXPECT_FALSE(decodes(broken, QtfEncoding::Pixels));
    QtfReader reader(30, sound.bytes.data(), sound.bytes.size(), true);
    ASSERT_TRUE(reader.decode(QtfEncoding::Pixels));
    const uint8_t* level = reader.levelData(0, 0) + (3 * 8 + 7) * 4;
    EXPECT_EQ(std::vector<uint8_t>(level, level + 4), (std::vector<uint8_t>{30 * 7, 60 * 3, 200, 255}));
}

// An uncompressed little-endian TIFF of one strip: spp samples of bits
// each a pixel, of the sample format (1 unsigned, 3 floating point) and
// photometric interpretation (1 grey, 2 RGB), extra = 2 for a straight
// alpha sample.
std::vector<uint8_t> tiffOf(int32_t w, int32_t h, int32_t spp, int32_t bits, int32_t sampleFormat,
                            int32_t photometric, int32_t extra, const std::vector<uint8_t>& strip) {
    struct Entry {
        uint16_t tag, type;
        std::vector<uint32_t> values;
    };
    const std::vector<uint32_t> perSample = std::vector<uint32_t>(size_t(spp), uint32_t(bits));
    const std::vector<uint32_t> formats = std::vector<uint32_t>(size_t(spp), uint32_t(sampleFormat));
    std::vector<Entry> entries;
    const auto add = [&](uint16_t tag, uint16_t type, std::vector<uint32_t> values) {
        entries.push_back(Entry{tag, type, std::move(values)});
    };
    add(256, 4, {uint32_t(w)});
    add(257, 4, {uint32_t(h)});
    add(258, 3, perSample);
    add(259, 3, {1u});
    add(262, 3, {uint32_t(photometric)});
    add(273, 4, {0u});
    add(277, 3, {uint32_t(spp)});
    add(278, 4, {uint32_t(h)});
    add(279, 4, {uint32_t(strip.size())});
    add(284, 3, {1u});
    if (extra) add(338, 3, {uint32_t(extra)});
    add(339, 3, formats);
    const auto bytesOf = [](const Entry& e) {
        std::vector<uint8_t> out;
        for (uint32_t v : e.values)
            for (int32_t i = 0; i < (e.type == 3 ? 2 : 4); ++i) out.push_back(uint8_t(v >> (8 * i)));
        return out;
    };
    const uint32_t ifd = 8, blobsAt = ifd + 2 + 12 * uint32_t(entries.size()) + 4;
    std::vector<uint8_t> blobs, table;
    const auto put = [](std::vector<uint8_t>& to, uint32_t v, int32_t n) {
        for (int32_t i = 0; i < n; ++i) to.push_back(uint8_t(v >> (8 * i)));
    };
    std::vector<std::vector<uint8_t>> values;
    for (const Entry& e : entries) values.push_back(bytesOf(e));
    uint32_t blobBytes = 0;
    for (const auto& v : values) blobBytes += v.size() > 4 ? uint32_t(v.size()) : 0;
    const uint32_t stripAt = blobsAt + blobBytes;
    put(table, uint32_t(entries.size()), 2);
    for (size_t i = 0; i < entries.size(); ++i) {
        std::vector<uint8_t> v = entries[i].tag == 273 ? std::vector<uint8_t>{} : values[i];
        if (entries[i].tag == 273) put(v, stripAt, 4);
        put(table, entries[i].tag, 2);
        put(table, entries[i].type, 2);
        put(table, uint32_t(entries[i].values.size()), 4);
        if (v.size() > 4) {
            put(table, blobsAt + uint32_t(blobs.size()), 4);
            blobs.insert(blobs.end(), v.begin(), v.end());
        } else {
            v.resize(4, 0);
            table.insert(table.end(), v.begin(), v.end());
        }
    }
    put(table, 0, 4);
    std::vector<uint8_t> out = {'I', 'I', 42, 0};
    put(out, ifd, 4);
    out.insert(out.end(), table.begin(), table.end());
    out.insert(out.end(), blobs.begin(), blobs.end());
    out.insert(out.end(), strip.begin(), strip.end());
    return out;
}

// The JPEG XR file JxrEncApp makes of the TIFF in its pixel format (the
// tool's -c number), lossless; empty when it makes none.
std::vector<uint8_t> jxrOfTiff(const std::vector<uint8_t>& tiff, int32_t pixelFormat) {
    return jxrByTool(tiff, "tif", "-c " + std::to_string(pixelFormat));
}

// Linear light to an 8-bit sRGB value.
uint32_t srgbOf(double v) {
    if (!(v > 0)) return 0;
    const double s = v <= 0.003130805 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
    return uint32_t(std::clamp(std::lround(s * 255.0), 0L, 255L));
}

uint16_t halfOf(float v) {
    // Values of 0 to 1 in steps the half format holds exactly.
    const int32_t steps = int32_t(std::lround(v * 1024));
    if (steps == 0) return 0;
    int32_t exponent = 0;
    while ((steps << exponent) < 1024) ++exponent;
    const uint32_t mantissa = uint32_t(steps << exponent) & 1023;
    return uint16_t(uint32_t(15 - exponent) << 10 | mantissa);
}

// Files of the wide pixel formats, encoded losslessly by JxrEncApp from
// pixels made here, show as 32-bit bitmaps: 16-bit samples by their high
// bytes, fixed-point, half and single floating-point colour through the
// sRGB transfer, alpha scaled and premultiplied in; one-bit pixels black
// and white.
TEST(JxrImages, WideFixedFloatingPointAndBilevelFormatsShowAsBitmaps) {
    constexpr int32_t w = 16, h = 8;
    enum Kind { U16, Fixed16, Fixed32, Half, Float };
    struct Case {
        const char* name;
        Kind kind;
        int32_t channels, tool, format;
    };
    const Case cases[] = {
        {"16-bit grey", U16, 1, 3, NIMBRA_JXR_GRAY16},
        {"48-bit RGB", U16, 3, 10, NIMBRA_JXR_RGB48},
        {"64-bit RGBA", U16, 4, 23, NIMBRA_JXR_RGBA64},
        {"16-bit fixed grey", Fixed16, 1, 4, NIMBRA_JXR_GRAYFIXED16},
        {"32-bit fixed grey", Fixed32, 1, 7, NIMBRA_JXR_GRAYFIXED32},
        {"48-bit fixed RGB", Fixed16, 3, 11, NIMBRA_JXR_RGBFIXED48},
        {"64-bit fixed RGBA", Fixed16, 4, 24, NIMBRA_JXR_RGBAFIXED64},
        {"96-bit fixed RGB", Fixed32, 3, 14, NIMBRA_JXR_RGBFIXED96},
        {"128-bit fixed RGBA", Fixed32, 4, 27, NIMBRA_JXR_RGBAFIXED128},
        {"16-bit half grey", Half, 1, 5, NIMBRA_JXR_GRAYHALF16},
        {"48-bit half RGB", Half, 3, 12, NIMBRA_JXR_RGBHALF48},
        {"64-bit half RGBA", Half, 4, 25, NIMBRA_JXR_RGBAHALF64},
        {"32-bit float grey", Float, 1, 8, NIMBRA_JXR_GRAYFLOAT32},
        {"128-bit float RGB", Float, 3, 15, NIMBRA_JXR_RGBFLOAT128},
        {"128-bit float RGBA", Float, 4, 28, NIMBRA_JXR_RGBAFLOAT128},
    };
    // Channel k of pixel (x, y), 0 to 1: steps every kind holds exactly.
    const auto valueOf = [](int32_t x, int32_t y, int32_t k) {
        const double v[4] = {x / 16.0, y / 8.0, 0.5, 1.0 - x / 32.0};
        return v[k];
    };
    TextureImageCodecs codecs;
    const auto decodeAndCompare = [&](const char* name, const std::vector<uint8_t>& jxr, int32_t format,
                                      bool alpha, const auto& want) {
        ASSERT_FALSE(jxr.empty()) << name << ": JxrEncApp made no image";
        int found = 0, fw = 0, fh = 0, plane = 0;
        ASSERT_EQ(nimbra_jxr_probe(jxr.data(), jxr.size(), &found, &fw, &fh, &plane), 0) << name;
        EXPECT_EQ(found, format) << name;
        int32_t width = 0, height = 0;
        bool needsDecode = false, hasAlpha = false;
        ASSERT_TRUE(codecs.readHeader(kImageJpegXr, jxr.data(), int32_t(jxr.size()), &width, &height,
                                      &needsDecode, &hasAlpha))
            << name;
        EXPECT_EQ(width, w);
        EXPECT_EQ(height, h);
        EXPECT_EQ(hasAlpha, alpha) << name;
        SBitmapCore shown;
        ASSERT_TRUE(codecs.decode(kImageJpegXr, jxr.data(), int32_t(jxr.size()), &shown)) << name;
        shown.lockBits(1);
        const uint8_t* pixels = shown.data() ? shown.data() : shown.bits();
        int32_t off = 0, worst = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint8_t* p = pixels + int64_t(y) * shown.rowBytes() + x * 4;
                const std::array<uint32_t, 4> bgra = want(x, y);
                for (int32_t k = 0; k < 4; ++k) {
                    const int32_t d = std::abs(int32_t(p[k]) - int32_t(bgra[size_t(k)]));
                    worst = std::max(worst, d);
                    off += d > 0;
                }
            }
        shown.unlockBits();
        EXPECT_EQ(off, 0) << name << ": largest difference " << worst;
    };
    for (const Case& c : cases) {
        const int32_t bytes = c.kind == U16 || c.kind == Fixed16 || c.kind == Half ? 2 : 4;
        std::vector<uint8_t> strip;
        // 128-bit RGB pixels hold a fourth, unused sample.
        const bool padded = c.format == NIMBRA_JXR_RGBFLOAT128;
        const int32_t samples = padded ? 4 : c.channels;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                for (int32_t k = 0; k < samples; ++k) {
                    const double v = k >= c.channels ? 0.0 : valueOf(x, y, c.channels == 1 ? 0 : k);
                    uint32_t sample = 0;
                    switch (c.kind) {
                    case U16:
                        sample = uint32_t(std::lround(v * 65535));
                        break;
                    case Fixed16:
                        sample = uint32_t(std::lround(v * 8192));
                        break;
                    case Fixed32:
                        sample = uint32_t(std::lround(v * 16777216));
                        break;
                    case Half:
                        sample = halfOf(float(v));
                        break;
                    case Float: {
                        const float f = float(v);
                        std::memcpy(&sample, &f, 4);
                        break;
                    }
                    }
                    for (int32_t i = 0; i < bytes; ++i) strip.push_back(uint8_t(sample >> (8 * i)));
                }
        const int32_t sampleFormat = c.kind == U16 ? 1 : c.kind == Half || c.kind == Float ? 3 : 2;
        std::vector<uint8_t> jxr;
        if (padded) {
            // JxrEncApp reads no TIFF of this format: the library's encoder
            // takes the pixels as they are.
            jxr.resize(16384);
            jxr.resize(nimbra_jxr_encode_for_tests(c.format, w, h, strip.data(), 1, jxr.data(), jxr.size()));
        } else {
            jxr = jxrOfTiff(tiffOf(w, h, samples, 8 * bytes, sampleFormat, c.channels == 1 ? 1 : 2,
                                   c.channels == 4 ? 2 : 0, strip),
                            c.tool);
        }
        decodeAndCompare(c.name, jxr, c.format, c.channels == 4, [&](int32_t x, int32_t y) {
            uint32_t rgb[3], a = 255;
            for (int32_t k = 0; k < 3; ++k) {
                const double v = valueOf(x, y, c.channels == 1 ? 0 : k);
                rgb[k] = c.kind == U16 ? uint32_t(std::lround(v * 65535)) >> 8 : srgbOf(v);
            }
            if (c.channels == 4) {
                const double v = valueOf(x, y, 3);
                a = c.kind == U16 ? uint32_t(std::lround(v * 65535)) >> 8 : uint32_t(std::lround(v * 255));
                for (uint32_t& channel : rgb) channel = channel * a >> 8;
            }
            return std::array<uint32_t, 4>{rgb[2], rgb[1], rgb[0], a};
        });
    }
    // Shared-exponent colour from a Radiance file: mantissa × 2^(exponent −
    // 136), through the sRGB transfer.
    const std::string header =
        "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(h) + " +X " + std::to_string(w) + "\n";
    std::vector<uint8_t> radiance(header.begin(), header.end());
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (const int32_t v : {x * 8, y * 16, 128, 128}) radiance.push_back(uint8_t(v));
    const std::vector<uint8_t> rgbe = jxrByTool(radiance, "hdr", "-c 16");
    decodeAndCompare("RGBE", rgbe, NIMBRA_JXR_RGBE32, false, [](int32_t x, int32_t y) {
        return std::array<uint32_t, 4>{srgbOf(0.5), srgbOf(y * 16 / 256.0), srgbOf(x * 8 / 256.0), 255};
    });
    // 10-10-10 colour from 16-bit samples: their high ten bits kept, then
    // the high eight shown.
    std::vector<uint8_t> wide;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (const uint32_t v : {uint32_t(x * 4000), uint32_t(y * 8000), 30000u})
                wide.push_back(uint8_t(v)), wide.push_back(uint8_t(v >> 8));
    decodeAndCompare("10-10-10", jxrOfTiff(tiffOf(w, h, 3, 16, 1, 2, 0, wide), 31), NIMBRA_JXR_RGB101010,
                     false, [](int32_t x, int32_t y) {
                         return std::array<uint32_t, 4>{30000u >> 8, uint32_t(y * 8000) >> 8,
                                                        uint32_t(x * 4000) >> 8, 255};
                     });
    // CMYK of 8 and 16 bits an ink (255 − C − K, at least 0): the tool reads
    // no CMYK TIFF, the library's encoder takes the pixels as they are.
    std::vector<uint8_t> cmyk, cmyk16;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            for (const int32_t v : {x * 10, y * 20, 50, 30}) {
                cmyk.push_back(uint8_t(v));
                // 16-bit inks: the same high bytes, other low ones.
                cmyk16.push_back(uint8_t(x * 13)), cmyk16.push_back(uint8_t(v));
            }
        }
    const auto encoded = [&](int32_t format, const std::vector<uint8_t>& pixels) {
        std::vector<uint8_t> out(16384);
        out.resize(nimbra_jxr_encode_for_tests(format, w, h, pixels.data(), 1, out.data(), out.size()));
        return out;
    };
    const auto inks = [](int32_t x, int32_t y) {
        const auto channel = [](int32_t v) { return uint32_t(std::max(0, 255 - v - 30)); };
        return std::array<uint32_t, 4>{channel(50), channel(y * 20), channel(x * 10), 255};
    };
    decodeAndCompare("CMYK", encoded(NIMBRA_JXR_CMYK32, cmyk), NIMBRA_JXR_CMYK32, false, inks);
    decodeAndCompare("64-bit CMYK", encoded(NIMBRA_JXR_CMYK64, cmyk16), NIMBRA_JXR_CMYK64, false, inks);
    // Premultiplied 16-bit RGBA (no colour above the alpha, the alpha in a
    // plane of its own), from the library's encoder as well.
    std::vector<uint8_t> premultiplied;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t a = uint32_t(65535 - x * 2000);
            for (const uint32_t v :
                 {std::min(uint32_t(x * 4000), a), std::min(uint32_t(y * 8000), a), 20000u, a})
                premultiplied.push_back(uint8_t(v)), premultiplied.push_back(uint8_t(v >> 8));
        }
    decodeAndCompare("premultiplied 64-bit RGBA", encoded(NIMBRA_JXR_PRGBA64, premultiplied),
                     NIMBRA_JXR_PRGBA64, true, [](int32_t x, int32_t y) {
                         const uint32_t a = uint32_t(65535 - x * 2000);
                         const auto high = [&](uint32_t v) { return std::min(v, a) >> 8; };
                         return std::array<uint32_t, 4>{high(20000), high(uint32_t(y * 8000)),
                                                        high(uint32_t(x * 4000)), a >> 8};
                     });
    // CMYK with alpha, 8 and 16 bits a sample (the alpha in a plane of its
    // own): the inks as above, the alpha premultiplied in.
    std::vector<uint8_t> cmyka, cmyka16;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (const int32_t v : {x * 10, y * 20, 50, 30, 255 - x * 12}) {
                cmyka.push_back(uint8_t(v));
                cmyka16.push_back(uint8_t(y * 29)), cmyka16.push_back(uint8_t(v));
            }
    const auto translucentInks = [&](int32_t x, int32_t y) {
        std::array<uint32_t, 4> p = inks(x, y);
        const uint32_t a = uint32_t(255 - x * 12);
        for (int32_t k = 0; k < 3; ++k) p[size_t(k)] = p[size_t(k)] * a >> 8;
        p[3] = a;
        return p;
    };
    decodeAndCompare("CMYK with alpha", encoded(NIMBRA_JXR_CMYKA40, cmyka), NIMBRA_JXR_CMYKA40, true,
                     translucentInks);
    decodeAndCompare("80-bit CMYK with alpha", encoded(NIMBRA_JXR_CMYKA80, cmyka16), NIMBRA_JXR_CMYKA80, true,
                     translucentInks);
    // One bit a pixel, the first in the high bit, a set bit white.
    std::vector<uint8_t> bits;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t byte = 0; byte < w / 8; ++byte) {
            uint32_t v = 0;
            for (int32_t i = 0; i < 8; ++i) v = v << 1 | uint32_t((byte * 8 + i + y) & 1);
            bits.push_back(uint8_t(v));
        }
    decodeAndCompare("bilevel", jxrOfTiff(tiffOf(w, h, 1, 1, 1, 1, 0, bits), 1), NIMBRA_JXR_BLACKWHITE, false,
                     [](int32_t x, int32_t y) {
                         const uint32_t v = (x + y) & 1 ? 255 : 0;
                         return std::array<uint32_t, 4>{v, v, v, 255};
                     });
}

// PVRTC 4 bpp pixels worked out from the format's rules on 8 x 8 levels
// (2 x 2 blocks).
TEST(TextureBlocks, Pvrtc4Pixels) {
    const auto block = [](uint32_t modulation, uint32_t colours) {
        std::vector<uint8_t> b(8);
        for (int i = 0; i < 4; i++)
            b[i] = uint8_t(modulation >> (8 * i)), b[4 + i] = uint8_t(colours >> (8 * i));
        return b;
    };
    const auto level = [](const std::vector<std::vector<uint8_t>>& blocks) {
        std::vector<uint8_t> all;
        for (const auto& b : blocks) all.insert(all.end(), b.begin(), b.end());
        std::vector<uint8_t> out(8 * 8 * 4);
        decodePvrtc4(all.data(), 8, 8, out.data());
        return out;
    };
    // A opaque black, B opaque white everywhere; each row's modulation
    // 0, 1, 2, 3: 0, 3/8, 5/8 and all of B.
    const auto uniform = block(0xE4E4E4E4u, 0xFFFF8000u);
    auto out = level({uniform, uniform, uniform, uniform});
    const uint8_t standard[4] = {0, 96, 159, 255};
    for (int x = 0; x < 8; x++)
        for (int y = 0; y < 8; y++) {
            const uint8_t* p = &out[(size_t(y) * 8 + x) * 4];
            EXPECT_EQ(p[0], standard[x % 4]) << x << "," << y;
            EXPECT_EQ(p[2], standard[x % 4]);
            EXPECT_EQ(p[3], 255);
        }
    // Punch-through: 0, 1/2, 1/2 and transparent, all of B.
    const auto punch = block(0xE4E4E4E4u, 0xFFFF8001u);
    out = level({punch, punch, punch, punch});
    const uint8_t halves[4] = {0, 128, 128, 255};
    for (int x = 0; x < 4; x++) {
        EXPECT_EQ(out[size_t(x) * 4 + 1], halves[x]) << x;
        EXPECT_EQ(out[size_t(x) * 4 + 3], x == 2 ? 0 : 255) << x;
    }
    // Colour A black in the left column of blocks (twiddled 0 and 1),
    // white in the right (2 and 3), modulation 0: A interpolated between
    // block centres, the level wrapping round at its edges.
    const auto black = block(0, 0x00008000u), white = block(0, 0x0000FFFEu);
    out = level({black, black, white, white});
    const uint8_t across[8] = {128, 64, 0, 64, 128, 191, 255, 191};
    for (int x = 0; x < 8; x++) EXPECT_EQ(out[(size_t(3) * 8 + x) * 4], across[x]) << x;
}

// Random blocks (both orders of the DXT endpoints, both DXT5 alpha modes)
// decode as the GL library decodes them.
TEST(TextureBlocks, DecodeAsTheGLLibraryDoes) {
    std::string error;
    auto gl = hostgl::GlContext::createHeadless(&error);
    ASSERT_NE(gl, nullptr) << error;
    ASSERT_TRUE(gl->makeCurrent());
    struct Format {
        const char* name;
        const char* extension;
        uint32_t glFormat;
        size_t blockBytes;
        void (*decode)(const uint8_t*, uint32_t*);
        bool alpha;
    } formats[] = {
        {"DXT1", "GL_EXT_texture_compression_s3tc", 0x83F0, 8, decodeDxt1Block, false},
        {"DXT5", "GL_EXT_texture_compression_s3tc", 0x83F3, 16, decodeDxt5Block, true},
        {"ETC1", "GL_OES_compressed_ETC1_RGB8_texture", 0x8D64, 8, decodeEtc1Block, false},
    };
    const int32_t side = 32, blocksAcross = side / 4;
    std::mt19937 random(11);
    for (const Format& f : formats) {
        ASSERT_TRUE(gl->hasExtension(f.extension)) << f.name;
        std::vector<uint8_t> blocks(size_t(blocksAcross) * blocksAcross * f.blockBytes);
        for (uint8_t& b : blocks) b = uint8_t(random());
        // ETC1 defines no differential colour outside 0..31: such blocks
        // are made individual.
        if (f.glFormat == 0x8D64)
            for (size_t at = 0; at < blocks.size(); at += 8) {
                bool outside = false;
                for (int k = 0; k < 3; k++) {
                    const int c = blocks[at + k] >> 3,
                              d = (blocks[at + k] & 7) >= 4 ? (blocks[at + k] & 7) - 8 : blocks[at + k] & 7;
                    outside = outside || c + d < 0 || c + d > 31;
                }
                if (outside) blocks[at + 3] &= uint8_t(~2);
            }
        const std::vector<uint8_t> back =
            testing::decodedByGL(*gl, f.glFormat, side, side, blocks.data(), blocks.size());
        int32_t differing = 0, worst = 0;
        for (int32_t by = 0; by < blocksAcross; by++)
            for (int32_t bx = 0; bx < blocksAcross; bx++) {
                uint32_t ours[16];
                f.decode(&blocks[(size_t(by) * blocksAcross + bx) * f.blockBytes], ours);
                for (int i = 0; i < 16; i++) {
                    const uint8_t* theirs = &back[(size_t(by * 4 + i / 4) * side + bx * 4 + i % 4) * 4];
                    const int ours4[4] = {int(ours[i] >> 16 & 255), int(ours[i] >> 8 & 255),
                                          int(ours[i] & 255), int(ours[i] >> 24)};
                    int d = 0;
                    for (int k = 0; k < (f.alpha ? 4 : 3); k++)
                        d = std::max(d, std::abs(ours4[k] - theirs[k]));
                    differing += d != 0;
                    worst = std::max(worst, d);
                }
            }
        // The GL library rounds the colours (and DXT5 alphas) between
        // two endpoints its own way: within 1. ETC1 is exact.
        EXPECT_LE(worst, f.glFormat == 0x8D64 ? 0 : 1) << f.name << ": " << differing << " pixels differ";
        std::printf("%s: %d of %d pixels differ from the GL library's, largest %d\n", f.name, differing,
                    side * side, worst);
    }
}

// The same kind of random DXT blocks in a DDS file, read by ImageMagick's
// DDS reader: its colours between the endpoints are rounded its own way
// too (within 1); DXT1's fourth colour of the three-colour blocks is black
// in both, transparent only there (the container's DXT1 has no alpha), so
// DXT1 is compared by colour.
TEST(TextureBlocks, DecodeAsTheDdsReaderDoes) {
    const int32_t side = 32, blocksAcross = side / 4;
    std::mt19937 random(29);
    char folder[] = "/tmp/nimbra-dds-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    for (const bool five : {false, true}) {
        const size_t blockBytes = five ? 16 : 8;
        std::vector<uint8_t> blocks(size_t(blocksAcross) * blocksAcross * blockBytes);
        for (uint8_t& b : blocks) b = uint8_t(random());
        // A DDS header: size 124, flags caps | height | width | pixel format |
        // linear size, the pixel format's FourCC.
        std::vector<uint8_t> file(128, 0);
        const auto put32 = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; i++) file[at + i] = uint8_t(v >> (8 * i));
        };
        std::memcpy(file.data(), "DDS ", 4);
        put32(4, 124);
        put32(8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000);
        put32(12, side);
        put32(16, side);
        put32(20, uint32_t(blocks.size()));
        put32(76, 32);
        put32(80, 0x4);
        std::memcpy(&file[84], five ? "DXT5" : "DXT1", 4);
        put32(108, 0x1000);
        file.insert(file.end(), blocks.begin(), blocks.end());
        const std::string dds = std::string(folder) + "/b.dds", raw = std::string(folder) + "/b.rgba";
        FILE* f = std::fopen(dds.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
        const std::string command = "convert " + dds + " -depth 8 rgba:" + raw + " > /dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << "ImageMagick read no DDS file";
        std::vector<uint8_t> back(size_t(side) * side * 4);
        FILE* in = std::fopen(raw.c_str(), "rb");
        ASSERT_NE(in, nullptr);
        const size_t got = std::fread(back.data(), 1, back.size(), in);
        std::fclose(in);
        std::remove(dds.c_str());
        std::remove(raw.c_str());
        ASSERT_EQ(got, back.size());
        int32_t differing = 0, worst = 0;
        for (int32_t by = 0; by < blocksAcross; by++)
            for (int32_t bx = 0; bx < blocksAcross; bx++) {
                uint32_t ours[16];
                const uint8_t* block = &blocks[(size_t(by) * blocksAcross + bx) * blockBytes];
                if (five)
                    decodeDxt5Block(block, ours);
                else
                    decodeDxt1Block(block, ours);
                for (int i = 0; i < 16; i++) {
                    const uint8_t* theirs = &back[(size_t(by * 4 + i / 4) * side + bx * 4 + i % 4) * 4];
                    const int mine[4] = {int(ours[i] >> 16 & 255), int(ours[i] >> 8 & 255),
                                         int(ours[i] & 255), int(ours[i] >> 24)};
                    int d = 0;
                    for (int k = 0; k < (five ? 4 : 3); k++) d = std::max(d, std::abs(mine[k] - theirs[k]));
                    differing += d != 0;
                    worst = std::max(worst, d);
                }
            }
        EXPECT_LE(worst, 1) << (five ? "DXT5" : "DXT1") << ": " << differing << " pixels differ";
        std::printf("%s: %d of %d pixels differ from the DDS reader's, largest %d\n", five ? "DXT5" : "DXT1",
                    differing, side * side, worst);
    }
    ::rmdir(folder);
}

} // namespace
} // namespace player
