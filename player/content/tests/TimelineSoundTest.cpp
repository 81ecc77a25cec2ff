// Timeline sound on a null mixer: sound definitions, start-sound tags under
// an open stream, the stream channel's start sample, the feeder's waits and
// its end, and blocks with short and long tag headers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TimelineWorld.h"
#include "gc/tests/CollectorTestSupport.h"
#include "gc/tests/GraphTestSupport.h"
#include "player/content/TimelineSound.h"
#include "player/foundation/CriticalSection.h"
#include "player/media/MixerChannel.h"
#include "player/media/SoundMix.h"
#include "player/media/StreamMessage.h"
#include "player/media/StreamSoundPlayer.h"
#include "tools/qvfbuild/Manifest.h"

using namespace timelinetest;
using player::ScriptThread;

namespace {

class SoundTestLock : public player::CriticalSection {
public:
    void lock() override {}
    void unlock() override {}
};

class NullSoundMix : public player::SoundMix {
public:
    bool deviceOpen(int) override { return open_ = true; }
    void deviceClose(int) override { open_ = false; }
    void deviceFormat(int* format, int* count, int* bytes) override {
        *format = 0xF;
        *count = 2;
        *bytes = 4096;
    }
    bool deviceIsOpen() override { return open_; }
    void submitBuffer(player::SoundBufferRecord*) override {}

private:
    bool open_ = false;
};

class QuietPlayer : public player::MixerPlayer {
public:
    void queueSoundComplete(player::MixerChannel* channel) override { channel->release(); }
};

std::vector<uint8_t> soundMovie(const std::string& tags, int rate = 12, int version = 10) {
    return qvfbuild::buildFromManifest("{\"version\": " + std::to_string(version) + ", \"frameRate\": " +
                                           std::to_string(rate) + ", \"tags\": [" + tags + "]}",
                                       ".");
}

std::string hexBytes(int n, int seed) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < n; ++i) {
        const int b = (seed * 37 + i * 11) & 0xFF;
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// 22 kHz 16-bit mono PCM, 1,470 samples a block.
const std::string kHead =
    R"({"type": "streamHead", "playbackFormat": 10, "format": 10, "samplesPerBlock": 1470},)";
const std::string kFrame = R"({"type": "showFrame"},)";
std::string block(int seed, bool longHeader = false) {
    return R"({"type": "streamBlock", "hex": ")" + hexBytes(40, seed) + "\"" +
           (longHeader ? ", \"longHeader\": true" : "") + "},";
}
// A PCM sound of id: format byte, sample count and 64 bytes of data.
std::string defineSound(int id, int format) {
    char head[32];
    std::snprintf(head, sizeof(head), "%02x%02x%02x40000000", id & 0xFF, id >> 8, format);
    return R"({"type": "raw", "code": 14, "hex": ")" + std::string(head) + hexBytes(64, id) + "\"},";
}
std::string startSound(int id) {
    return R"({"type": "startSound", "id": )" + std::to_string(id) + "},";
}
const std::string kEnd = R"({"type": "end"})";

class TimelineSoundTest : public HXgc::CollectorTest {
protected:
    HXgc::GCConfig collectorConfig() override {
        HXgc::GCConfig config;
        config.lowerLimitPages = 100000;
        return config;
    }
    void SetUp() override {
        CollectorTest::SetUp();
        mix.init(&lock);
    }
    void TearDown() override {
        for (auto& w : worlds) w->release();
        HXgc::graph::wipeStack();
        gc->collect(false, true);
        worlds.clear();
        mix.stopAll();
        CollectorTest::TearDown();
    }
    TimelineWorld& load(const std::vector<uint8_t>& file) {
        worlds.push_back(std::make_unique<TimelineWorld>(gc, file));
        TimelineWorld& w = *worlds.back();
        w.content.mix = &mix;
        w.content.mixPlayer = &quiet;
        return w;
    }
    // Loads the file without running it: the world is made over its first
    // bytes only (the header and nothing more).
    TimelineWorld& loadPart(const std::vector<uint8_t>& file, size_t first) {
        return load(std::vector<uint8_t>(file.begin(), file.begin() + long(first)));
    }
    int liveChannels() {
        int n = 0;
        for (player::MixerChannel* c = mix.firstChannel(); c; c = c->next)
            if (!c->stopFlag.load()) ++n;
        return n;
    }

    SoundTestLock lock;
    NullSoundMix mix;
    QuietPlayer quiet;
    std::vector<std::unique_ptr<TimelineWorld>> worlds;
};

TEST_F(TimelineSoundTest, StreamBlockOpensAChannelOnlyWhilePlaying) {
    const auto file = soundMovie(kHead + block(1) + kFrame + block(2) + kFrame + kEnd);
    {
        TimelineWorld& w = load(file);
        w.root->flags &= uint16_t(~ScriptThread::kPlaying);
        w.root->runTagsToFrame(0);
        ASSERT_NE(w.root->existingSoundInfo(), nullptr); // the head made the record
        EXPECT_EQ(w.root->existingSoundInfo()->channel, nullptr);
        EXPECT_EQ(liveChannels(), 0);
        EXPECT_TRUE(w.content.streamTimelines.empty());
    }
    TimelineWorld& w = load(file);
    w.root->runTagsToFrame(0);
    player::TimelineSound* s = w.root->existingSoundInfo();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->channel, nullptr);
    EXPECT_EQ(liveChannels(), 1);
    EXPECT_EQ(w.content.streamTimelines, std::vector<ScriptThread*>{w.root.get()});
    EXPECT_EQ(s->desc.sampleCount, 1470);
    EXPECT_EQ(s->desc.format, 10);
    w.root->stopStreamSound();
    EXPECT_EQ(s->channel, nullptr);
    EXPECT_EQ(s->waiting, 1); // the file's root timeline waits to refill
    EXPECT_TRUE(w.content.streamTimelines.empty());
}

TEST_F(TimelineSoundTest, StreamChannelStartsAtTheFramesSample) {
    std::string tags = kHead;
    for (int i = 0; i < 11; ++i) tags += kFrame;
    tags += block(3) + kFrame + kEnd;
    TimelineWorld& w = load(soundMovie(tags));
    w.root->runTagsToFrame(11);
    player::TimelineSound* s = w.root->existingSoundInfo();
    ASSERT_NE(s->channel, nullptr);
    EXPECT_EQ(s->streamFrame, 10);
    // 10 frames of 1,470 samples at 22 kHz, counted at 44.1 kHz.
    EXPECT_EQ(s->channel->played.load(), 29400);
}

TEST_F(TimelineSoundTest, FeederStartsTheFramesSoundsInStepWithTheAudio) {
    TimelineWorld& w = load(soundMovie(kHead + defineSound(1, 0x0A) + block(1) + kFrame + startSound(1) +
                                       block(2) + kFrame + kEnd));
    w.root->runTagsToFrame(1);
    player::TimelineSound* s = w.root->existingSoundInfo();
    ASSERT_NE(s->channel, nullptr);
    // The tag loop left the start-sound tag to the feeder.
    EXPECT_EQ(liveChannels(), 1);
    // The block of the first frame was read before its frame counted.
    EXPECT_EQ(s->streamFrame, -1);
    EXPECT_EQ(w.root->feedStream(), 1); // frame 0's block
    EXPECT_EQ(s->streamFrame, 0);
    EXPECT_EQ(liveChannels(), 1);
    EXPECT_EQ(w.root->feedStream(), 1); // frame 1: the sound starts
    EXPECT_EQ(liveChannels(), 2);
    EXPECT_EQ(w.root->feedStream(), 1); // the end tag
    EXPECT_EQ(s->ended, 1);
    EXPECT_EQ(w.root->feedStream(), 0);
}

TEST_F(TimelineSoundTest, WithdrawnCodecLeavesTheIdFree) {
    TimelineWorld& w = load(soundMovie(defineSound(7, 0x9A) + kFrame + defineSound(7, 0x3A) + kFrame + kEnd));
    w.root->runTagsToFrame(0);
    EXPECT_EQ(w.player.findCharacter(7), nullptr);
    w.root->runTagsToFrame(1);
    player::CharacterRecord* record = w.player.findCharacter(7);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->kind, player::kSoundChar);
    ASSERT_NE(w.player.soundOf(record), nullptr);
    EXPECT_EQ(w.player.soundOf(record)->desc.format, 0x3A);
    EXPECT_EQ(w.player.soundOf(record)->desc.dataLength, 64);
}

// The file's frames end at these offsets.
std::vector<size_t> frameEnds(const std::vector<uint8_t>& file) {
    std::vector<size_t> ends;
    size_t p = 8;
    const int rectBits = file[8] >> 3;
    p += size_t((5 + 4 * rectBits + 7) / 8) + 4;
    while (p + 2 <= file.size()) {
        const uint16_t word = uint16_t(file[p] | file[p + 1] << 8);
        size_t length = word & 63, header = 2;
        if (length == 63) {
            length = file[p + 2] | file[p + 3] << 8 | file[p + 4] << 16 | size_t(file[p + 5]) << 24;
            header = 6;
        }
        p += header + length;
        if ((word >> 6) == 1) ends.push_back(p);
        if ((word >> 6) == 0) break;
    }
    return ends;
}

TEST_F(TimelineSoundTest, WaitingFeederResumesWhenTheBufferTimeHasArrived) {
    std::string tags = kHead + block(1) + kFrame;
    for (int i = 0; i < 200; ++i) tags += kFrame;
    tags += kEnd;
    const auto file = soundMovie(tags, 25); // 40 ms frames
    const auto ends = frameEnds(file);
    TimelineWorld& w = loadPart(file, ends[124]);
    w.content.bufferTime = 5;
    w.root->runTagsToFrame(0);
    player::TimelineSound* s = w.root->existingSoundInfo();
    ASSERT_NE(s->channel, nullptr);
    ASSERT_EQ(w.root->feedStream(), 1);
    ASSERT_EQ(s->streamFrame, 0);
    s->waiting = 1;
    ASSERT_EQ(w.player.framesLoaded(), 124);
    EXPECT_EQ(w.root->feedStream(), 0);
    EXPECT_EQ(s->waiting, 1);
    w.player.pushData(file.data() + ends[124], int32_t(ends[125] - ends[124]), 0);
    ASSERT_EQ(w.player.framesLoaded(), 125);
    EXPECT_EQ(w.root->feedStream(), 1);
    EXPECT_EQ(s->waiting, 0);
}

TEST_F(TimelineSoundTest, IncompleteTagAtTheFilesEndLetsTheChannelFinish) {
    auto file = soundMovie(kHead + block(1) + kFrame + kEnd);
    // A block that says 40 bytes but brings 3, and no end tag: the file's
    // declared length is what arrived.
    file.resize(file.size() - 2);
    for (uint8_t b : {uint8_t(19 << 6 | 40), uint8_t((19 << 6) >> 8), uint8_t(1), uint8_t(2), uint8_t(3)})
        file.push_back(b);
    const uint32_t n = uint32_t(file.size());
    for (int i = 0; i < 4; ++i) file[size_t(4 + i)] = uint8_t(n >> (8 * i));
    TimelineWorld& w = load(file);
    w.root->runTagsToFrame(0);
    player::TimelineSound* s = w.root->existingSoundInfo();
    ASSERT_NE(s->channel, nullptr);
    EXPECT_EQ(w.root->feedStream(), 1);
    EXPECT_EQ(w.root->feedStream(), 1); // the end of the data: play out
    EXPECT_EQ(s->waiting, 1);
    EXPECT_EQ(w.root->feedStream(), 0);
    EXPECT_EQ(w.player.lastStarvationMs(), 0);
}

TEST_F(TimelineSoundTest, ShortAndLongBlockHeadersFeedTheSameSamples) {
    std::vector<std::vector<uint8_t>> fed[2];
    for (int form = 0; form < 2; ++form) {
        std::string tags = kHead;
        for (int i = 0; i < 3; ++i) tags += block(i, form == 1) + kFrame;
        TimelineWorld& w = load(soundMovie(tags + kEnd));
        w.root->runTagsToFrame(0);
        player::TimelineSound* s = w.root->existingSoundInfo();
        ASSERT_NE(s->channel, nullptr);
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(w.root->feedStream(), 1);
            EXPECT_EQ(s->channel->blockFramesLeft, 1470);
            fed[form].emplace_back(s->desc.data, s->desc.data + s->desc.dataLength);
        }
    }
    EXPECT_EQ(fed[0], fed[1]);
    ASSERT_EQ(fed[0].size(), 3u);
    EXPECT_EQ(fed[0][0].size(), 40u);
}

} // namespace

namespace {

TEST_F(TimelineSoundTest, OneAudioStreamPlayerPerTimelineAndSource) {
    TimelineWorld& w = load(soundMovie(kFrame + kEnd));
    int micA = 0, micB = 0;
    player::StreamMessage silence;
    silence.setType(player::StreamMessage::kAudio);
    EXPECT_EQ(w.root->audioStream(), nullptr);
    EXPECT_EQ(w.root->attachAudioStream(silence, &micA, nullptr), 0);
    player::StreamSoundPlayer* first = w.root->audioStream();
    ASSERT_NE(first, nullptr);
    const player::SoundXform half{50, 100, 0, 0, 100};
    w.root->attachAudioStream(silence, &micA, &half);
    EXPECT_EQ(w.root->audioStream(), first);
    w.root->attachAudioStream(silence, &micB, nullptr);
    EXPECT_NE(w.root->audioStream(), nullptr);
    w.root->detachAudioStream();
    EXPECT_EQ(w.root->audioStream(), nullptr);
}

} // namespace

namespace {

// Code 89 starts the sound bound to a QL3 class; an unknown class, or a
// file without QL3, starts nothing.
TEST_F(TimelineSoundTest, StartSoundByClassNeedsQl3AndABoundSound) {
    const std::string byClass = R"({"type": "startSound", "className": "Chime"},)";
    const std::string other = R"({"type": "startSound", "className": "Missing"},)";
    const std::string ql3 = R"({"type": "fileAttributes", "ql3": true},)";
    struct Case {
        std::string tags;
        int channels;
    } cases[] = {
        {ql3 + defineSound(3, 0x0A) + byClass + kFrame + kEnd, 1},
        {ql3 + defineSound(3, 0x0A) + other + kFrame + kEnd, 0},
        {defineSound(3, 0x0A) + byClass + kFrame + kEnd, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tags);
        mix.stopAll();
        TimelineWorld& w = load(soundMovie(c.tags));
        w.content.classes = {{"Chime", 3}};
        w.root->runTagsToFrame(0);
        EXPECT_EQ(liveChannels(), c.channels);
    }
}

} // namespace
