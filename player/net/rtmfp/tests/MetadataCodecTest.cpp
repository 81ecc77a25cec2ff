// The flow metadata codec, the rate meter and the delivery quality: small
// values with known answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../p2p/tests/P2pTestSupport.h"
#include "player/foundation/FixedMalloc.h"
#include "player/net/rtmfp/FlowMetadataCodec.h"
#include "player/net/rtmfp/RateMeter.h"

namespace rtmfp {
namespace {

using Bytes = std::vector<uint8_t>;

class MetadataCodecTest : public testing::LibraryFixture {};

Bytes encoded(const FlowMetadataCodec& codec, const FlowMetadata* metadata) {
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    if (!codec.encode(metadata, &bytes, &length)) return {};
    Bytes out(bytes, bytes + length);
    player::fixedAllocFree(bytes);
    return out;
}

TEST_F(MetadataCodecTest, DecodingTable) {
    FlowMetadataCodec groups(true), plain(false);
    struct Case {
        const char* name;
        Bytes bytes;
        bool withGroups, withoutGroups;
        int kind;
        bool hasValue;
        uint32_t value;
        int mark;
    };
    const std::vector<Case> cases = {
        {"TC flag 4 without a number", {'T', 'C', 4}, false, false, 0, false, 0, 0},
        {"TC flag 0", {'T', 'C', 0}, true, true, FlowMetadata::kStream, false, 0, 0},
        {"TC flag 5 and 3", {'T', 'C', 5, 3}, true, true, FlowMetadata::kStream, true, 3, 1},
        {"TC other bits ignored",
         {'T', 'C', 0xF4, 0x81, 0x00},
         true,
         true,
         FlowMetadata::kStream,
         true,
         128,
         0},
        {"TC without its flag byte", {'T', 'C'}, false, false, 0, false, 0, 0},
        {"GC", {'G', 'C'}, true, false, FlowMetadata::kGroupControl, false, 0, 0},
        {"FC with trailing bytes", {'F', 'C', 9, 9}, true, false, FlowMetadata::kFeedControl, false, 0, 0},
        {"FD", {'F', 'D'}, true, false, FlowMetadata::kFeedData, false, 0, 0},
        {"GR 7", {'G', 'R', 7}, true, true, FlowMetadata::kReturn, true, 7, 0},
        {"GR alone", {'G', 'R'}, false, false, 0, false, 0, 0},
        {"GR with a cut number", {'G', 'R', 0x81}, false, false, 0, false, 0, 0},
        {"one byte", {'T'}, false, false, 0, false, 0, 0},
        {"unknown tag", {'X', 'Y', 1}, false, false, 0, false, 0, 0},
        {"group code 28", {'G', 'K', 28}, true, false, FlowMetadata::kGroupCore, true, 28, 0},
        {"not a group code", {'G', 'K', 19}, false, false, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const FlowMetadataCodec* codec : {&groups, &plain}) {
            bool expected = codec == &groups ? c.withGroups : c.withoutGroups;
            FlowMetadata* metadata = nullptr;
            ASSERT_EQ(codec->decode(c.bytes.data(), uint32_t(c.bytes.size()), &metadata), expected ? 1 : 0);
            if (!expected) continue;
            EXPECT_EQ(metadata->kind(), c.kind);
            uint32_t value = 0;
            EXPECT_EQ(metadata->value(&value), c.hasValue ? 1 : 0);
            if (c.hasValue) {
                EXPECT_EQ(value, c.value);
            }
            EXPECT_EQ(metadata->mark(), c.mark);
            codec->release(metadata);
        }
    }
    FlowMetadata* metadata = nullptr;
    EXPECT_EQ(groups.decode(nullptr, 2, &metadata), 0);
    EXPECT_EQ(groups.decode(cases[1].bytes.data(), 3, nullptr), 0);
}

TEST_F(MetadataCodecTest, EncodingAndKinds) {
    FlowMetadataCodec codec(true);
    FlowMetadata* stream = FlowMetadataCodec::makeStreamMetadata(1, 300);
    EXPECT_EQ(encoded(codec, stream), (Bytes{'T', 'C', 5, 0x82, 0x2C}));
    FlowMetadata* empty = FlowMetadataCodec::makeEmptyMetadata();
    EXPECT_TRUE(encoded(codec, empty).empty());
    // A kind is set once, never to the stream kind.
    EXPECT_EQ(FlowMetadataCodec::setKind(empty, FlowMetadata::kStream), 0);
    EXPECT_EQ(FlowMetadataCodec::setKind(empty, FlowMetadata::kFeedControl), 1);
    EXPECT_EQ(FlowMetadataCodec::setKind(empty, FlowMetadata::kFeedData), 0);
    EXPECT_EQ(empty->kind(), FlowMetadata::kFeedControl);
    EXPECT_EQ(encoded(codec, empty), (Bytes{'F', 'C'}));
    FlowMetadata* answer = nullptr;
    ASSERT_EQ(FlowMetadataCodec::makeReturnAssociation(5, &answer), 1);
    EXPECT_EQ(encoded(codec, answer), (Bytes{'G', 'R', 5}));
    uint32_t value = 0;
    EXPECT_EQ(codec.returnAssociation(answer, &value), 1);
    EXPECT_EQ(value, 5u);
    EXPECT_EQ(codec.returnAssociation(stream, &value), 0);
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(codec.encode(nullptr, &bytes, &length), 0);
    for (FlowMetadata* m : {stream, empty, answer}) codec.release(m);
}

// The group core's seven codes have metadata of their own and come back.
TEST_F(MetadataCodecTest, GroupCodesRoundTrip) {
    FlowMetadataCodec codec(true);
    std::vector<Bytes> seen;
    for (uint32_t code : {17u, 18u, 21u, 24u, 25u, 28u, 29u}) {
        FlowMetadata* described = nullptr;
        ASSERT_EQ(codec.describe(code, &described), 1) << code;
        Bytes bytes = encoded(codec, described);
        codec.releaseDescription(described);
        for (const Bytes& other : seen) EXPECT_NE(bytes, other);
        seen.push_back(bytes);
        uint32_t back = 0;
        ASSERT_EQ(codec.classify(bytes.data(), uint32_t(bytes.size()), &back), 1);
        EXPECT_EQ(back, code);
    }
    FlowMetadata* described = nullptr;
    EXPECT_EQ(codec.describe(19, &described), 0);
    FlowMetadataCodec off(false);
    EXPECT_EQ(off.describe(17, &described), 0);
    uint32_t code = 0;
    EXPECT_EQ(off.classify(seen[0].data(), uint32_t(seen[0].size()), &code), 0);
    // Stream metadata is no group flow.
    Bytes stream{'T', 'C', 5, 3};
    EXPECT_EQ(codec.classify(stream.data(), 4, &code), 0);
}

TEST_F(MetadataCodecTest, RateMeterFadesAndRestarts) {
    RateMeter meter(0);
    EXPECT_EQ(meter.rate(0), 0.0);
    meter.add(5000, 0);
    EXPECT_DOUBLE_EQ(meter.rate(5000), 1000.0);
    EXPECT_DOUBLE_EQ(meter.rate(7500), 500.0);
    EXPECT_DOUBLE_EQ(meter.rate(10001), 0.0);
    // After 12 s of silence the window restarts where counting resumes.
    RateMeter late(0);
    late.add(5000, 0);
    late.add(100, 12000);
    EXPECT_EQ(late.windowStart(), 12000u);
    EXPECT_EQ(late.bytes(), 100u);
    EXPECT_DOUBLE_EQ(late.rate(17000), 20.0);
    // After 7 s the next window starts 5 s after the old one, blending in
    // the rate the old one faded to.
    RateMeter next(0);
    next.add(5000, 0);
    next.add(100, 7000);
    EXPECT_EQ(next.windowStart(), 5000u);
    EXPECT_DOUBLE_EQ(next.rate(7500), 0.5 * (100.0 / 2500 * 1000) + 0.5 * 600.0);
    RateMeter wrapped(0xFFFFF000u);
    wrapped.add(5000, 0xFFFFF000u + 4000);
    EXPECT_GT(wrapped.rate(0xFFFFF000u + 5000), 0.0);
    wrapped.setWindow(0);
    EXPECT_EQ(wrapped.window(), 1u);
}

} // namespace
} // namespace rtmfp
