// The configuration rules over messages: lookahead, the audio format the
// first messages choose, capability matching, format records, sequence
// headers and the classification of units.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "player/media/StreamMessage.h"
#include "player/stream/DecodePipeline.h"
#include "player/stream/DecoderSetup.h"

namespace player {
namespace {

using namespace decodersetup;

struct Lane {
    std::vector<StreamMessage*> messages;
    ~Lane() {
        for (StreamMessage* m : messages) delete m;
    }
    StreamMessage* add(uint8_t type, uint32_t time, std::vector<uint8_t> bytes) {
        auto* m = new StreamMessage(uint32_t(bytes.size()));
        m->setType(type);
        m->setTimestamp(time);
        if (!bytes.empty()) std::memcpy(m->payload(), bytes.data(), bytes.size());
        m->setPayloadLength(uint32_t(bytes.size()));
        if (!messages.empty()) messages.back()->next = m;
        messages.push_back(m);
        return m;
    }
    StreamMessage* head() const { return messages.empty() ? nullptr : messages.front(); }
};

TEST(DecoderSetupTest, LookaheadFromTheBufferTime) {
    for (auto [buffer, want] :
         {std::pair{100, 2000}, {400, 100}, {1000, 650}, {5000, 2000}, {0, 0}, {350, 100}, {2350, 2000}})
        EXPECT_EQ(lookaheadForBufferTime(buffer), want) << buffer;
}

TEST(DecoderSetupTest, TheFirstMessagesChooseTheAudioFormat) {
    {
        // 200 ms after the video: its format, and a gap unit at the video's time.
        Lane audio, video;
        video.add(9, 1000, {0x12, 0});
        audio.add(8, 1200, {0x2F, 1, 2});
        const AudioChoice c = detectAudioFormat(audio.head(), video.head());
        EXPECT_EQ(c.format, 0x2F);
        EXPECT_EQ(c.gapUnitTimeMs, 1000);
    }
    {
        // 400 ms after: video only, the audio comes as a codec change.
        Lane audio, video;
        video.add(9, 1000, {0x12, 0});
        audio.add(8, 1400, {0x2F, 1, 2});
        EXPECT_EQ(detectAudioFormat(audio.head(), video.head()).format, VantelVideo::kNoCodec);
    }
    {
        // Empty audio without video: MP3 at 44 kHz, stereo, 16-bit.
        Lane audio;
        audio.add(8, 0, {});
        audio.add(8, 20, {});
        const AudioChoice c = detectAudioFormat(audio.head(), nullptr);
        EXPECT_EQ(c.format, 47);
        EXPECT_EQ(c.gapUnitTimeMs, -1);
    }
    EXPECT_EQ(detectAudioFormat(nullptr, nullptr).format, VantelVideo::kNoCodec);
}

TEST(DecoderSetupTest, TheFeederTakesTheEarlierLaneAndVideoAtEqualTimes) {
    Lane audio, video, late;
    audio.add(8, 500, {0x3F, 0});
    video.add(9, 500, {0x12, 0});
    late.add(9, 0xFFFFFF00u, {0x12, 0});
    struct Case {
        const StreamMessage* a;
        const StreamMessage* v;
        bool audioBlocked, videoBlocked;
        int lane;
    };
    const Case cases[] = {
        {audio.head(), video.head(), false, false, 1}, // equal times: video first
        {audio.head(), late.head(), false, false, 0},  // unsigned: audio earlier
        {audio.head(), late.head(), true, false, 1},   // audio blocked
        {audio.head(), video.head(), false, true, 0},  // video blocked
        {nullptr, video.head(), false, false, 1},      {audio.head(), nullptr, false, false, 0},
        {nullptr, nullptr, false, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseLane(c.a, c.v, c.audioBlocked, c.videoBlocked), c.lane) << &c - cases;
}

TEST(DecoderSetupTest, CapabilityListsCoverTheCodecs) {
    int32_t video[16], audio[16];
    VantelVideo::MediaCapabilities lists{video, 16, 0, audio, 16, 0, 0};
    auto* pipeline = new VantelVideo::DecodePipeline(nullptr);
    pipeline->queryCapabilities(0, lists);
    pipeline->release();
    bool separate = true;
    EXPECT_TRUE(matchCodecLists(lists, 2, 0x20, &separate));
    EXPECT_FALSE(separate);
    EXPECT_TRUE(matchCodecLists(lists, VantelVideo::kNoCodec, VantelVideo::kNoCodec, &separate));
    EXPECT_FALSE(matchCodecLists(lists, 7, 0x20, &separate));
    // An audio codec the lists lack goes to a separate decoder when the
    // lists hold the id 0 and there is video; without video nothing covers it.
    EXPECT_TRUE(matchCodecLists(lists, 2, 0x90, &separate));
    EXPECT_TRUE(separate);
    EXPECT_FALSE(matchCodecLists(lists, VantelVideo::kNoCodec, 0x90, &separate));
    VantelVideo::MediaCapabilities empty{video, 16, 0, audio, 16, 0, 0};
    EXPECT_FALSE(matchCodecLists(empty, 2, 0x20, &separate));
}

TEST(DecoderSetupTest, FormatBytesAndRecords) {
    VantelVideo::ComponentOpenInfo info;
    for (int32_t byte : {0x00, 0x07, 0x0B, 0x2F, 0xA6}) {
        describeAudioFormat(byte, info);
        EXPECT_EQ(formatBitsOf(info), byte & 0x0F) << byte;
    }
    describeAudioFormat(0x2F, info);
    EXPECT_EQ(info.sampleRate, 44100);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.bytesPerSample, 2);
    info.sampleRate = 5513;
    EXPECT_EQ(formatBitsOf(info) & 12, 0);
}

TEST(DecoderSetupTest, SequenceHeadersAndUnits) {
    Lane v;
    StreamMessage* header = v.add(9, 0, {0x17, 0x00, 0, 0, 0, 1, 0x64, 0x00});
    StreamMessage* copy = v.add(9, 0, {0x17, 0x00, 0, 0, 0, 1, 0x64, 0x00});
    StreamMessage* changed = v.add(9, 0, {0x17, 0x00, 0, 0, 0, 1, 0x64, 0x01});
    StreamMessage* key = v.add(9, 40, {0x17, 0x01, 0, 0, 0, 9});
    StreamMessage* end = v.add(9, 80, {0x17, 0x02, 0, 0, 0, 0});
    StreamMessage* command = v.add(9, 90, {0x57, 0x04});
    StreamMessage* disposable = v.add(9, 120, {0x32, 1, 2});
    EXPECT_TRUE(isAvcSequenceHeader(header));
    EXPECT_FALSE(isAvcSequenceHeader(key));
    EXPECT_FALSE(isAvcSequenceHeader(command));
    EXPECT_TRUE(isCommandFrame(command));
    DecodeUnit* stored = makeUnit(header);
    EXPECT_TRUE(sameBytes(copy, stored));
    EXPECT_FALSE(sameBytes(changed, stored));
    EXPECT_TRUE(sameBytes(changed, nullptr));
    struct Want {
        StreamMessage* m;
        int32_t kind, frameClass, codecClass;
    };
    Lane a;
    StreamMessage* aacHeader = a.add(8, 0, {0xAF, 0x00, 0x12, 0x10});
    StreamMessage* aac = a.add(8, 23, {0xAF, 0x01, 0x21});
    StreamMessage* mp3 = a.add(8, 46, {0x2F, 0xFF});
    StreamMessage* gap = a.add(8, 69, {});
    for (const Want& w : {Want{header, 9, 4, 5},
                          {key, 9, 1, 5},
                          {end, 9, 4, 5},
                          {disposable, 9, 3, 1},
                          {aacHeader, 8, 4, 2},
                          {aac, 8, 0, 2},
                          {mp3, 8, 0, 1},
                          {gap, 10, 0, 0}}) {
        DecodeUnit* u = makeUnit(w.m);
        EXPECT_EQ(u->kind, w.kind) << w.m->timestamp();
        EXPECT_EQ(u->frameClass, w.frameClass) << w.m->timestamp();
        EXPECT_EQ(u->codecClass, w.codecClass) << w.m->timestamp();
        EXPECT_EQ(u->size, int32_t(w.m->payloadLength()));
        u->release();
    }
    stored->release();
}

} // namespace
} // namespace player
