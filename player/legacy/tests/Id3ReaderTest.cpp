// The ID3 tag reader: header validation, text frames of versions 3 and 4,
// the text encodings, unsynchronisation, compressed frames, and tags whose
// sizes lie about the data.
#include "player/legacy/Id3Reader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <utility>
#include <vector>

namespace player {
namespace {

using Bytes = std::vector<uint8_t>;

void putSyncsafe(Bytes& out, uint32_t v) {
    for (int shift = 21; shift >= 0; shift -= 7) out.push_back(uint8_t((v >> shift) & 0x7F));
}
void put32(Bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

Bytes frame(int version, const char* id, const Bytes& body, uint8_t format = 0) {
    Bytes out(id, id + 4);
    if (version == 4)
        putSyncsafe(out, uint32_t(body.size()));
    else
        put32(out, uint32_t(body.size()));
    out.push_back(0);
    out.push_back(format);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes text(uint8_t encoding, const std::string& s) {
    Bytes out{encoding};
    out.insert(out.end(), s.begin(), s.end());
    return out;
}

Bytes tag(int version, const std::vector<Bytes>& frames, uint8_t flags = 0, size_t padding = 0) {
    Bytes body;
    for (const Bytes& f : frames) body.insert(body.end(), f.begin(), f.end());
    body.resize(body.size() + padding, 0);
    Bytes out{'I', 'D', '3', uint8_t(version), 0, flags};
    putSyncsafe(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<std::pair<std::string, std::string>> frames(const Bytes& data) {
    Id3Reader r;
    std::vector<std::pair<std::string, std::string>> out;
    if (r.parseHeader(data.data(), int32_t(data.size())) <= 0) return out;
    std::string id, value;
    while (r.nextTextFrame(id, value)) out.emplace_back(id, value);
    return out;
}

TEST(Id3Reader, HeaderResults) {
    Bytes good = tag(3, {frame(3, "TIT2", text(0, "Song"))});
    Id3Reader r;
    EXPECT_EQ(r.parseHeader(good.data(), int32_t(good.size())), int32_t(good.size()));
    EXPECT_EQ(r.version(), 3);
    // Shorter data than the tag announces: not yet complete.
    EXPECT_EQ(r.parseHeader(good.data(), int32_t(good.size()) - 1), 0);
    struct Case {
        uint8_t major, flags;
        int32_t expected;
    } cases[] = {{5, 0, -1}, {1, 0, -1}, {3, 0x20, -1}, {3, 0x01, -1}, {4, 0x10, 10}, {2, 0, 10}};
    for (const Case& c : cases) {
        Bytes h{'I', 'D', '3', c.major, 0, c.flags, 0, 0, 0, 0};
        EXPECT_EQ(r.parseHeader(h.data(), 10), c.expected) << int(c.major) << " " << int(c.flags);
    }
    Bytes notTag{'T', 'A', 'G', 3, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(r.parseHeader(notTag.data(), 10), -1);
    EXPECT_EQ(r.parseHeader(good.data(), 9), -1);
    EXPECT_EQ(r.parseHeader(nullptr, 0), -1);
}

TEST(Id3Reader, Version2TagParsesButHasNoFrames) {
    Bytes t = tag(2, {Bytes{'T', 'T', '2', 0, 0, 5, 0, 'S', 'o', 'n', 'g'}});
    Id3Reader r;
    EXPECT_GT(r.parseHeader(t.data(), int32_t(t.size())), 0);
    std::string id, value;
    EXPECT_FALSE(r.nextTextFrame(id, value));
}

TEST(Id3Reader, TextFramesInOrderSkippingOthersAndPadding) {
    Bytes t = tag(3,
                  {frame(3, "TIT2", text(0, "Caf\xE9")), frame(3, "APIC", Bytes(20, 7)),
                   frame(3, "TPE1", text(3, "Ann\xC3\xA9")), frame(3, "WOAR", text(0, "http://x")),
                   frame(3, "TALB", Bytes{9, 'x'})},
                  0, 16);
    auto f = frames(t);
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0], std::make_pair(std::string("TIT2"), std::string("Caf\xC3\xA9")));
    EXPECT_EQ(f[1], std::make_pair(std::string("TPE1"), std::string("Ann\xC3\xA9")));
    EXPECT_EQ(f[2].first, "WOAR");
}

TEST(Id3Reader, UserDefinedAndCommentYieldTheSecondString) {
    Bytes comm = text(0, "eng");
    comm.insert(comm.end(), {'d', 'e', 's', 'c', 0, 'h', 'i'});
    Bytes txxx = text(0, "key");
    txxx.insert(txxx.end(), {0, 'v', 'a', 'l'});
    Bytes wxxx{1, 0xFF, 0xFE, 'k', 0, 0, 0, 'u', 'r', 'l'};
    auto f = frames(tag(4, {frame(4, "COMM", comm), frame(4, "TXXX", txxx), frame(4, "WXXX", wxxx)}));
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0].second, "hi");
    EXPECT_EQ(f[1].second, "val");
    // The URL of a user-defined link is read as ISO-8859-1 whatever the encoding byte says.
    EXPECT_EQ(f[2].second, "url");
}

TEST(Id3Reader, Utf16Encodings) {
    Bytes le{1, 0xFF, 0xFE, 'H', 0, 'i', 0};
    Bytes be{2, 0, 'H', 0, 'i'};
    Bytes bom{1, 0xFE, 0xFF, 0, 'H', 0, 'i'};
    Bytes pair{2, 0xD8, 0x3D, 0xDE, 0x00};       // U+1F600
    Bytes lonely{2, 0xD8, 0x3D, 0, 'A', 0, 'B'}; // high surrogate, then a unit that is not low
    auto f = frames(tag(3, {frame(3, "TIT2", le), frame(3, "TPE1", be), frame(3, "TALB", bom),
                            frame(3, "TYER", pair), frame(3, "TRCK", lonely)}));
    ASSERT_EQ(f.size(), 5u);
    EXPECT_EQ(f[0].second, "Hi");
    EXPECT_EQ(f[1].second, "Hi");
    EXPECT_EQ(f[2].second, "Hi");
    EXPECT_EQ(f[3].second, "\xF0\x9F\x98\x80");
    EXPECT_EQ(f[4].second, "B");
}

TEST(Id3Reader, UnsynchronisedTagDropsStuffedZeros) {
    Bytes body{0, 0xFF, 0x00, 0x41};
    auto f = frames(tag(3, {frame(3, "TIT2", body)}, 0x80));
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].second, "\xC3\xBF"
                           "A");
    // A version 3 frame is sized before the tag is unsynchronised: the frame
    // after a stuffed byte is found. A version 4 frame's size counts the
    // stuffed bytes.
    Bytes stuffed = frame(3, "TIT2", {0, 0xFF, 0x41});
    stuffed.insert(stuffed.begin() + 12, 0x00);
    Bytes second = frame(3, "TPE1", text(0, "B"));
    stuffed.insert(stuffed.end(), second.begin(), second.end());
    f = frames(tag(3, {stuffed}, 0x80));
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].second, "\xC3\xBF"
                           "A");
    EXPECT_EQ(f[1], std::make_pair(std::string("TPE1"), std::string("B")));
    f = frames(tag(4, {frame(4, "TIT2", body, 0x02), frame(4, "TPE1", text(0, "B"))}));
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].second, "\xC3\xBF"
                           "A");
}

TEST(Id3Reader, CompressedFramesInflate) {
    Bytes plain = text(0, "Packed title");
    uLongf packedLength = compressBound(uLong(plain.size()));
    Bytes packed(packedLength);
    ASSERT_EQ(compress(packed.data(), &packedLength, plain.data(), uLong(plain.size())), Z_OK);
    packed.resize(packedLength);
    Bytes body;
    put32(body, uint32_t(plain.size()));
    body.insert(body.end(), packed.begin(), packed.end());
    auto f = frames(tag(3, {frame(3, "TIT2", body, 0x80)}));
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].second, "Packed title");
    // A wrong announced size ends the iteration.
    body[3] += 1;
    EXPECT_TRUE(frames(tag(3, {frame(3, "TIT2", body, 0x80), frame(3, "TPE1", text(0, "x"))})).empty());
}

TEST(Id3Reader, LyingSizesStayInsideTheTag) {
    // A frame announcing more than the tag holds ends the iteration.
    Bytes t = tag(3, {frame(3, "TIT2", text(0, "ok"))});
    Bytes liar = t;
    liar[10 + 7] = 0x7F;
    EXPECT_TRUE(frames(liar).empty());
    // An extended header announcing more than the tag.
    Bytes ext{'I', 'D', '3', 3, 0, 0x40, 0, 0, 0, 12, 0xFF, 0xFF, 0xFF, 0xFF, 'T', 'I', 'T', '2', 0, 0, 0, 0};
    EXPECT_TRUE(frames(ext).empty());
    // Encryption and an unknown encoding byte skip the frame only.
    Bytes enc = frame(3, "TIT2", Bytes{1, 0, 'x'}, 0x40);
    auto f = frames(tag(3, {enc, frame(3, "TALB", text(7, "x")), frame(3, "TPE1", text(0, "y"))}));
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].second, "y");
}

TEST(Id3Reader, TrimTrailingSpace) {
    std::string s = "Title \t\r\n ";
    Id3Reader::trimTrailingSpace(s);
    EXPECT_EQ(s, "Title");
    std::string blank = " \n";
    Id3Reader::trimTrailingSpace(blank);
    EXPECT_EQ(blank, "");
}

} // namespace
} // namespace player
