#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "player/display/CharacterRecord.h"
#include "player/display/tests/ShapeBytes.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"

namespace player {
namespace {

// A font engine over a code-to-glyph map and one canned outline, recording
// what it is asked.
struct FakeFontEngine : FontEngine {
    void* openFontData(const uint8_t*, size_t) override {
        calls.push_back("open");
        return &source;
    }
    void* createFont(void*) override { return &font; }
    void* createScaler(void*, uint16_t& count) override {
        count = glyphs;
        return &scaler;
    }
    void setScalerMode(void*, int32_t mode) override { calls.push_back("mode " + std::to_string(mode)); }
    int32_t glyphForCode(void*, uint32_t code, uint16_t& glyph) override {
        auto it = codes.find(code);
        glyph = it == codes.end() ? 0 : it->second;
        return 0;
    }
    int32_t glyphOutline(void*, uint16_t, const int32_t m[6], std::vector<int32_t>& out) override {
        lastMatrix.assign(m, m + 6);
        out = outline;
        return 0;
    }
    void setScalerOptions(void*, int32_t a, int32_t b) override {
        calls.push_back("options " + std::to_string(a) + " " + std::to_string(b));
    }
    int32_t renderGlyph(void*, uint16_t, const int32_t*) override { return renderError; }
    void destroyScaler(void*) override { calls.push_back("destroy scaler"); }
    void destroyFont(void*) override { calls.push_back("destroy font"); }
    void releaseSource(void*) override { calls.push_back("release source"); }
    void lockBusy() override { ++locks; }
    void unlockBusy() override { --locks; }

    int source = 0, font = 0, scaler = 0;
    uint16_t glyphs = 8;
    std::map<uint32_t, uint16_t> codes;
    std::vector<int32_t> outline;
    std::vector<int32_t> lastMatrix;
    std::vector<std::string> calls;
    int32_t renderError = 0;
    int locks = 0;
};

struct RecordingContent : CharacterContent {
    bool contentError() const override { return error; }
    bool unbindSymbolClass(CharacterRecord*) override {
        ++unbinds;
        return true;
    }
    void deleteMesh(void* mesh) override { meshes.push_back(mesh); }
    void releaseBitmapSurface(void* bitmap) override { surfaces.push_back(bitmap); }
    void releaseScriptBitmap(void* bitmap) override { scriptBitmaps.push_back(bitmap); }
    void stopSoundChannels(CharacterRecord* record) override { sounds.push_back(record); }
    bool error = false;
    int unbinds = 0;
    std::vector<void*> meshes, surfaces, scriptBitmaps;
    std::vector<CharacterRecord*> sounds;
};

const uint8_t kFontData[] = {1, 2, 3};

CharacterRecord compactFont(FakeFontEngine& engine, bool withData) {
    CharacterRecord record;
    record.kind = kFontChar;
    record.tagCode = CharacterRecord::kCompactFontTag;
    record.engine = &engine;
    if (withData) {
        record.fontData = kFontData;
        record.fontDataLength = sizeof kFontData;
    }
    return record;
}

TEST(FontCharacterTest, CompactFontWithoutDataHasNoGlyphs) {
    FakeFontEngine engine;
    engine.codes = {{'A', 3}};
    CharacterRecord record = compactFont(engine, false);
    EXPECT_EQ(record.engineFont(), nullptr);
    EXPECT_EQ(record.glyphForChar('A'), CharacterRecord::kNoGlyph);
    EXPECT_EQ(record.charForGlyph(3), CharacterRecord::kNoGlyph);
    EXPECT_FALSE(record.beginGlyphOutline(3, MATRIX::identity()));
    GlyphSegment segment;
    EXPECT_EQ(record.nextOutlineSegment(nullptr, segment), CharacterRecord::kOutlineEnd);
    EXPECT_TRUE(engine.calls.empty());
}

TEST(FontCharacterTest, GlyphMapsBothWaysSmallestCodeWins) {
    FakeFontEngine engine;
    engine.codes = {{'A', 3}, {0x391, 3}, {'B', 4}, {'Z', 0}};
    CharacterRecord record = compactFont(engine, true);
    EXPECT_EQ(record.glyphForChar('A'), 3);
    EXPECT_EQ(record.glyphForChar('Z'), CharacterRecord::kNoGlyph);
    EXPECT_EQ(record.charForGlyph(3), 'A');
    EXPECT_EQ(record.charForGlyph(4), 'B');
    EXPECT_EQ(record.charForGlyph(5), CharacterRecord::kNoGlyph);
    EXPECT_EQ(record.charForGlyph(8), CharacterRecord::kNoGlyph);
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"open", "mode 1"}));
    record.releaseContent();
}

TEST(FontCharacterTest, OutlineWalkInTwips) {
    FakeFontEngine engine;
    // Pixels in 16.16: move (1, 2), line to (3, 2), quadratic via (4, 4) to (5, 2).
    const int32_t px = 0x10000;
    engine.outline = {1, 1 * px, 2 * px, 2, 3 * px, 2 * px, 3, 4 * px, 4 * px, 5 * px, 2 * px, 9};
    CharacterRecord record = compactFont(engine, true);
    ASSERT_TRUE(record.beginGlyphOutline(1, MATRIX::fixed(0x10000, 0x100, 0, 0x20000)));
    EXPECT_EQ(engine.lastMatrix, (std::vector<int32_t>{0x10000, -0x100, 0, -0x20000, 0, 0}));
    EXPECT_EQ(engine.locks, 0);
    GlyphSegment s;
    EXPECT_EQ(record.nextOutlineSegment(nullptr, s), CharacterRecord::kMove);
    EXPECT_EQ(s.endX, 20);
    EXPECT_EQ(s.endY, 40);
    ASSERT_EQ(record.nextOutlineSegment(nullptr, s), CharacterRecord::kSegment);
    EXPECT_EQ(s.straight, 1);
    EXPECT_EQ(s.startX, 20);
    EXPECT_EQ(s.endX, 60);
    EXPECT_EQ(s.controlX, 40);
    EXPECT_EQ(s.controlY, 40);
    const MATRIX doubled = MATRIX::fixed(0x20000, 0, 0, 0x20000);
    ASSERT_EQ(record.nextOutlineSegment(&doubled, s), CharacterRecord::kSegment);
    EXPECT_EQ(s.straight, 0);
    EXPECT_EQ(s.controlX, 160);
    EXPECT_EQ(s.endX, 200);
    // An unknown command ends the walk.
    EXPECT_EQ(record.nextOutlineSegment(nullptr, s), CharacterRecord::kOutlineEnd);
    record.releaseContent();
}

TEST(FontCharacterTest, GlyphImageOptionsAndEngineFontOwnership) {
    FakeFontEngine engine;
    CharacterRecord wrapped;
    int external = 0;
    wrapped.initEngineFont(&engine, &external);
    EXPECT_EQ(wrapped.tagCode, CharacterRecord::kCompactFontTag);
    EXPECT_EQ(wrapped.fontFlags, CharacterRecord::kWideCodes);
    EXPECT_TRUE(wrapped.renderGlyphImage(2, MATRIX::identity(), true, false));
    engine.renderError = 5;
    EXPECT_FALSE(wrapped.renderGlyphImage(2, MATRIX::identity(), false, true));
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"mode 1", "options 1 3", "options 1 1", "options 2 2",
                                                      "options 2 1"}));
    engine.calls.clear();
    // A wrapped engine font is not the record's to destroy.
    wrapped.releaseContent();
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"destroy scaler"}));
    EXPECT_EQ(wrapped.font, &external);

    engine.calls.clear();
    CharacterRecord owned = compactFont(engine, true);
    owned.scaler();
    engine.calls.clear();
    owned.releaseContent();
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"destroy scaler", "destroy font", "release source"}));
    EXPECT_EQ(owned.font, nullptr);
}

TEST(FontCharacterTest, GlyphEdgesFollowTheOutlineAtTheGivenMatrix) {
    FakeFontEngine engine;
    const int32_t px = 0x10000;
    // A unit square in pixels (20 twips a side), then a second contour.
    engine.outline = {1, 0, 0, 2, px,     0, 2, px,     px, 2,      0,     px,
                      2, 0, 0, 1, 2 * px, 0, 3, 3 * px, px, 2 * px, 2 * px};
    CharacterRecord record = compactFont(engine, true);
    RColor fill;
    REdge* head = nullptr;
    ASSERT_TRUE(
        record.glyphEdges(nullptr, nullptr, &fill, &head, 1, MATRIX::fixed(0x20000, 0, 0, 0x20000, 100, 0)));
    EXPECT_EQ(engine.lastMatrix, (std::vector<int32_t>{1024 << 16, 0, 0, -(1024 << 16), 0, 0}));
    int32_t count = 0, straight = 0, xmax = 0;
    for (REdge* e = head; e; e = e->next) {
        ++count;
        straight += e->isStraight;
        EXPECT_EQ(e->fill1, &fill);
        EXPECT_EQ(e->rule, REdge::kRuleWinding);
        xmax = std::max({xmax, e->x1, e->x2});
    }
    // The square's two vertical sides and the curve of the second contour
    // (nothing joins the contours).
    EXPECT_EQ(straight, 2);
    EXPECT_GE(count, 3);
    EXPECT_EQ(xmax, 100 + 2 * 40) << "the end points, mapped by the matrix";
    REdge::freeList(head);
    // No outline without data.
    CharacterRecord empty = compactFont(engine, false);
    head = nullptr;
    EXPECT_FALSE(empty.glyphEdges(nullptr, nullptr, &fill, &head, 1, MATRIX::identity()));
    EXPECT_EQ(head, nullptr);
    record.releaseContent();
}

TEST(CharacterReleaseTest, ByKind) {
    RecordingContent content;
    int bitmap = 0, meshA = 0, meshB = 0;
    CharacterRecord shape;
    shape.content = &content;
    shape.meshes[0] = &meshA;
    shape.meshes[1] = &meshB;
    shape.flags = CharacterRecord::kBoundToClass;
    shape.releaseContent();
    EXPECT_EQ(content.meshes, (std::vector<void*>{&meshA, &meshB}));
    EXPECT_EQ(shape.meshes[0], nullptr);
    EXPECT_EQ(content.unbinds, 1);
    EXPECT_EQ(shape.flags, 0);

    CharacterRecord picture;
    picture.kind = kBitmapChar;
    picture.content = &content;
    picture.bitmap = &bitmap;
    picture.releaseContent();
    EXPECT_EQ(content.surfaces, std::vector<void*>{&bitmap});
    EXPECT_EQ(picture.bitmap, &bitmap);

    CharacterRecord sound;
    sound.kind = kSoundChar;
    sound.content = &content;
    sound.releaseContent();
    EXPECT_EQ(content.sounds, std::vector<CharacterRecord*>{&sound});

    CharacterRecord video;
    video.kind = kVideoChar;
    video.videoBlocks[0] = new uint8_t[4];
    video.videoBlocks[1] = new uint8_t[8];
    video.releaseContent();
    EXPECT_EQ(video.videoBlocks[0], nullptr);
    EXPECT_EQ(video.videoBlocks[1], nullptr);
}

TEST(CharacterReleaseTest, ContentErrorReleasesNothing) {
    RecordingContent content;
    content.error = true;
    int mesh = 0, bitmap = 0;
    CharacterRecord shape;
    shape.content = &content;
    shape.meshes[0] = &mesh;
    shape.flags = CharacterRecord::kBoundToClass;
    shape.releaseContent();
    CharacterRecord script;
    script.kind = kScriptBitmapChar;
    script.content = &content;
    script.bitmap = &bitmap;
    script.releaseContent();
    EXPECT_TRUE(content.meshes.empty());
    EXPECT_TRUE(content.scriptBitmaps.empty());
    EXPECT_EQ(content.unbinds, 0);
    EXPECT_EQ(shape.meshes[0], &mesh);
    EXPECT_EQ(script.bitmap, &bitmap);
}

TEST(CharacterReleaseTest, StoredRectReadsTheLeadingRectangleWithinTheData) {
    ShapeBytes bytes;
    bytes.bits(12, 5).sbits(-20, 12).sbits(1000, 12).sbits(40, 12).sbits(-2000, 12).flush();
    CharacterRecord record;
    SRECT out{1, 2, 3, 4};
    record.storedRect(out);
    EXPECT_TRUE(out.isEmpty()) << "no data";
    record.data = bytes.bytes.data();
    record.dataLength = int32_t(bytes.bytes.size());
    record.storedRect(out);
    EXPECT_EQ(out, (SRECT{-20, 1000, 40, -2000}));
    // Cut short, or of unknown length: nothing is read past the data.
    record.dataLength = 3;
    record.storedRect(out);
    EXPECT_TRUE(out.isEmpty());
    record.dataLength = CharacterRecord::kNoLength;
    record.storedRect(out);
    EXPECT_TRUE(out.isEmpty());
}

} // namespace
} // namespace player
