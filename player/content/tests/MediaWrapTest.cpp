// Loaded images and MP3 sounds wrapped as content files: the frame and the
// tags around each image kind, the declared size held to the largest
// bitmap, the sample count of a loaded MP3, and the stream blocks written
// push by push from a streamed MP3. The media come from ImageMagick and
// lame; the files are read back with the player's reader and listed by
// qvfbuild.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ContentTestSupport.h"
#include "player/geometry/SRECT.h"
#include "player/geometry/TagReader.h"
#include "player/legacy/RingBuffer.h"
#include "tools/qvfbuild/TagLister.h"

using namespace contenttest;

namespace {

struct WrapTag {
    int code = 0;
    bool longHeader = false;
    std::vector<uint8_t> body;
};

struct WrappedFile {
    int version = 0;
    uint32_t length = 0;
    player::SRECT frame;
    uint16_t rate = 0, frames = 0;
    std::vector<WrapTag> tags;
    const WrapTag* find(int code) const {
        for (const auto& t : tags)
            if (t.code == code) return &t;
        return nullptr;
    }
    int count(int code) const {
        int n = 0;
        for (const auto& t : tags) n += t.code == code;
        return n;
    }
};

WrappedFile readWrapped(const std::vector<uint8_t>& bytes) {
    WrappedFile f;
    if (bytes.size() < 8) return f;
    f.version = bytes[3];
    f.length = uint32_t(bytes[4] | bytes[5] << 8 | bytes[6] << 16 | uint32_t(bytes[7]) << 24);
    player::TagReader r;
    r.attach(bytes.data(), 8, int32_t(bytes.size()));
    r.readRect(f.frame);
    f.rate = r.readU16();
    f.frames = r.readU16();
    for (;;) {
        const int32_t start = r.position();
        const int code = r.readTagHeader(int32_t(bytes.size()));
        if (code < 0) break;
        WrapTag t;
        t.code = code;
        t.longHeader = r.position() - start == 6;
        t.body.assign(bytes.begin() + r.position(), bytes.begin() + r.tagEnd());
        f.tags.push_back(t);
        r.setPosition(r.tagEnd());
    }
    return f;
}

uint32_t u32At(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24);
}

// A load whose parser input is kept instead of parsed.
struct WrapPlayer : ScriptPlayer {
    using ScriptPlayer::ScriptPlayer;
    void parseData(const uint8_t* data, int32_t n, bool*, int) override {
        parsed.emplace_back(data, data + n);
    }
    std::vector<std::vector<uint8_t>> parsed;
};

class MediaWrapTest : public ::testing::Test {
protected:
    // A load under a root movie of version rootVersion; its own version
    // comes from its node.
    WrapPlayer& load(int version, int rootVersion, bool scriptLoader) {
        // A file takes its version from its node's parent before its header.
        rootParent.version = rootVersion;
        rootNode.parent = &rootParent;
        root.setNode(&rootNode);
        host.root = &root;
        parent.version = version;
        node.parent = &parent;
        player.setNode(&node);
        if (scriptLoader) player.setLoader(&loader);
        return player;
    }
    WrappedFile wrap(const std::string& fixture, int type) {
        const std::vector<uint8_t> bytes = readFixture(fixture);
        EXPECT_FALSE(bytes.empty()) << fixture;
        player.wrapMedia(bytes.data(), bytes.size(), type);
        if (player.parsed.size() != 1) return {};
        EXPECT_EQ(qvfbuild::listQvf(player.parsed[0]).find("error"), std::string::npos)
            << qvfbuild::listQvf(player.parsed[0]);
        return readWrapped(player.parsed[0]);
    }

    FakeHost host;
    FakeNode rootParent, rootNode, parent, node;
    FakeLoader loader;
    ScriptPlayer root{&host};
    WrapPlayer player{&host};
};

TEST_F(MediaWrapTest, GifUnderAScriptLoader) {
    load(10, 10, true);
    const size_t gifLength = readFixture("pixel.gif").size();
    const WrappedFile f = wrap("pixel.gif", ScriptPlayer::kMediaGif);
    EXPECT_EQ(f.version, 10);
    EXPECT_EQ(f.length, player.parsed[0].size());
    EXPECT_EQ(f.frame, (player::SRECT{0, 20, 0, 20}));
    EXPECT_EQ(f.rate, 0x0C00);
    EXPECT_EQ(f.frames, 1);
    ASSERT_EQ(f.tags.size(), 4u);
    EXPECT_EQ(f.tags[0].code, 69);
    EXPECT_EQ(f.tags[1].code, 90);
    EXPECT_EQ(f.tags[2].code, 85);
    EXPECT_EQ(f.tags[3].code, 1);
    // id, the offset of the image's end from the deblocking field, the
    // deblocking value, the image.
    const std::vector<uint8_t>& body = f.tags[1].body;
    ASSERT_EQ(body.size(), 8 + gifLength);
    EXPECT_EQ(body[0] | body[1] << 8, 1);
    EXPECT_EQ(u32At(body, 2), gifLength + 2);
    EXPECT_EQ(std::vector<uint8_t>(body.begin() + 8, body.end()), readFixture("pixel.gif"));
}

TEST_F(MediaWrapTest, LegacyFillTypeByVersion) {
    struct Case {
        int version;
        int fileVersion;
        uint8_t fill;
    } cases[] = {{5, 6, 0x41}, {7, 7, 0x41}, {8, 8, 0x43}, {10, 10, 0x43}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        player.parsed.clear();
        load(c.version, c.version, false);
        const WrappedFile f = wrap("pixel.gif", ScriptPlayer::kMediaGif);
        EXPECT_EQ(f.version, c.fileVersion);
        ASSERT_EQ(f.tags.size(), 4u);
        EXPECT_EQ(f.tags[0].code, 21);
        EXPECT_EQ(f.tags[1].code, 2);
        EXPECT_EQ(f.tags[2].code, 26);
        EXPECT_EQ(f.tags[3].code, 1);
        // Shape id, 9-byte bounds, two fill styles of the same type.
        const std::vector<uint8_t>& shape = f.tags[1].body;
        ASSERT_GT(shape.size(), 22u);
        EXPECT_EQ(shape[11], 2);
        EXPECT_EQ(shape[12], c.fill);
        EXPECT_EQ(shape[13] | shape[14] << 8, 0xFFFF);
        EXPECT_EQ(std::vector<uint8_t>(shape.begin() + 15, shape.begin() + 22),
                  (std::vector<uint8_t>{0xD9, 0x40, 0x00, 0x05, 0x00, 0x00, 0x00}));
        EXPECT_EQ(shape[22], c.fill);
        EXPECT_EQ(f.tags[2].body, (std::vector<uint8_t>{0x02, 1, 0, 2, 0}));
    }
}

// A JPEG's size was always held to the largest bitmap; the other kinds are
// held the same way, so that 20 times the width cannot overflow.
TEST_F(MediaWrapTest, WideImagesAreHeldToTheLargestBitmap) {
    struct Case {
        const char* file;
        int type;
        int rootVersion;
        int32_t width;
    } cases[] = {
        {"wide.jpg", ScriptPlayer::kMediaJpeg, 9, 2880},  {"wide.png", ScriptPlayer::kMediaPng, 9, 2880},
        {"wide.jpg", ScriptPlayer::kMediaJpeg, 11, 8192}, {"wide.png", ScriptPlayer::kMediaPng, 12, 8192},
        {"wide.png", ScriptPlayer::kMediaPng, 13, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.rootVersion));
        player.parsed.clear();
        load(9, c.rootVersion, false);
        const WrappedFile f = wrap(c.file, c.type);
        EXPECT_EQ(f.frame, (player::SRECT{0, 20 * c.width, 0, 200}));
    }
}

TEST_F(MediaWrapTest, UnreadableImageFeedsNothing) {
    load(10, 10, true);
    const std::vector<uint8_t> junk = {'G', 'I', 'F', '8', '9', 'a', 1};
    player.wrapMedia(junk.data(), junk.size(), ScriptPlayer::kMediaGif);
    player.wrapMedia(junk.data(), junk.size(), ScriptPlayer::kMediaJpegXr); // no codec here
    EXPECT_TRUE(player.parsed.empty());
}

TEST_F(MediaWrapTest, LoadedMp3IsASoundDefinition) {
    load(10, 10, false);
    const std::vector<uint8_t> mp3 = readFixture("three.mp3");
    const WrappedFile f = wrap("three.mp3", ScriptPlayer::kMediaMp3);
    EXPECT_EQ(f.frame, (player::SRECT{0, 20, 0, 20}));
    ASSERT_EQ(f.tags.size(), 1u); // no frame is shown
    EXPECT_EQ(f.tags[0].code, 1022);
    const std::vector<uint8_t>& body = f.tags[0].body;
    ASSERT_EQ(body.size(), 9 + mp3.size());
    EXPECT_EQ(body[2], 0x2F);
    // 3 frames of 576 samples at 22,050 Hz, counted at 44.1 kHz.
    EXPECT_EQ(u32At(body, 3), 3456u);
    EXPECT_EQ(std::vector<uint8_t>(body.begin() + 9, body.end()), mp3);
}

TEST_F(MediaWrapTest, LeadingJunkBeforeTheFirstMp3FrameIsLeftOut) {
    load(10, 10, false);
    std::vector<uint8_t> mp3 = readFixture("three.mp3");
    std::vector<uint8_t> data = {0xFF, 0x00, 0x12};
    data.insert(data.end(), mp3.begin(), mp3.end());
    player.wrapMedia(data.data(), data.size(), ScriptPlayer::kMediaMp3);
    ASSERT_EQ(player.parsed.size(), 1u);
    const WrappedFile f = readWrapped(player.parsed[0]);
    ASSERT_EQ(f.tags.size(), 1u);
    EXPECT_EQ(f.tags[0].body.size(), 9 + mp3.size());
}

TEST_F(MediaWrapTest, StreamedMp3WritesOneBlockPerCompleteFrame) {
    load(10, 10, false);
    host.clockMs = 250;
    const std::vector<uint8_t> mp3 = readFixture("three.mp3");
    ASSERT_EQ(mp3.size(), 313u);               // frames of 104, 105 and 104 bytes
    player.wrapStreamedSound(mp3.data(), 156); // one and a half frames
    ASSERT_EQ(player.parsed.size(), 1u);
    const WrappedFile first = readWrapped(player.parsed[0]);
    EXPECT_EQ(first.version, 6);
    EXPECT_EQ(first.frame, (player::SRECT{0, 200, 0, 200}));
    EXPECT_EQ(first.frames, 1000);
    EXPECT_EQ(player.frameCount(), 1);
    EXPECT_EQ(player.streamStartMs(), 250);
    // The head, then the frame: a block of silence before the first block.
    ASSERT_EQ(first.tags.size(), 4u);
    EXPECT_EQ(first.tags[0].code, 18);
    EXPECT_EQ(first.tags[0].body, (std::vector<uint8_t>{0x2F, 0x2F, 0x80, 0x04, 0, 0}));
    EXPECT_EQ(first.tags[1].code, 1);
    EXPECT_EQ(first.tags[2].code, 19);
    EXPECT_EQ(first.tags[2].body.size(), 4u + 104);
    EXPECT_EQ(std::vector<uint8_t>(first.tags[2].body.begin() + 4, first.tags[2].body.end()),
              std::vector<uint8_t>(104, 0));
    EXPECT_EQ(first.tags[3].code, 19);
    EXPECT_EQ(std::vector<uint8_t>(first.tags[3].body.begin() + 4, first.tags[3].body.end()),
              std::vector<uint8_t>(mp3.begin(), mp3.begin() + 104));
    // 576 samples of 22,050 Hz are 1,152 at 44.1 kHz.
    EXPECT_EQ(first.tags[3].body[0] | first.tags[3].body[1] << 8, 1152);
    ASSERT_NE(player.streamRing(), nullptr);
    EXPECT_EQ(player.streamRing()->available(), 52);

    // The rest: the waiting half frame and the last one, which ends the push.
    player.wrapStreamedSound(mp3.data() + 156, mp3.size() - 156);
    ASSERT_EQ(player.parsed.size(), 2u);
    // The header of the first push, before the tags of the second.
    std::vector<uint8_t> rest(player.parsed[0].begin(), player.parsed[0].begin() + 21);
    rest.insert(rest.end(), player.parsed[1].begin(), player.parsed[1].end());
    const WrappedFile second = readWrapped(rest);
    ASSERT_EQ(second.tags.size(), 4u);
    EXPECT_EQ(second.count(19), 2);
    EXPECT_EQ(second.count(1), 2);
    EXPECT_EQ(second.tags[1].body.size(), 4u + 105);
    EXPECT_EQ(second.tags[3].body.size(), 4u + 104);
    EXPECT_EQ(player.frameCount(), 3);
    EXPECT_EQ(player.streamRing()->available(), 0);
}

TEST_F(MediaWrapTest, StreamedJunkIsDroppedWithoutBlocks) {
    load(10, 10, false);
    const std::vector<uint8_t> junk(20000, 0x5A);
    player.wrapStreamedSound(junk.data(), junk.size());
    EXPECT_TRUE(player.parsed.empty());
    ASSERT_NE(player.streamRing(), nullptr);
    EXPECT_LT(player.streamRing()->available(), 4);
}

} // namespace
