// The pieces of stream sound built so far: the media message with its
// header and payload counter, samples per block and rates by codec, the
// catch-up speed, the transform trailer (only from the local loopback), the
// delay estimator and the speaker manager.
#include "player/media/DelayEstimator.h"
#include "player/media/SpeakerManager.h"
#include "player/media/StreamMessage.h"
#include "player/media/StreamSoundFormat.h"
#include "player/media/StreamSoundOutput.h"

#include "host/audiotoolbox/AudioOutput.h"
#include "host/foundation/HostClock.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace player {
namespace {

TEST(StreamMessage, HeaderFieldsAreBigEndian) {
    StreamMessage m(16);
    m.setType(StreamMessage::kAudio);
    ASSERT_TRUE(m.resizePayload(10));
    m.setTimestamp(0x12345678);
    m.setStreamId(0xABCDEF);
    const uint8_t expect[11] = {8, 0, 0, 10, 0x34, 0x56, 0x78, 0x12, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(std::memcmp(m.header(), expect, 11), 0);
    EXPECT_EQ(m.timestamp(), 0x12345678u);
    EXPECT_EQ(m.streamId(), 0xABCDEFu);
    EXPECT_EQ(m.payloadLength(), 10u);
    m.payload()[0] = 0xB2;
    EXPECT_EQ(m.mediaKind(), 0);
    EXPECT_EQ(m.codecId(), 0xB);
    m.setType(41);
    EXPECT_EQ(m.mediaKind(), 1);
    EXPECT_EQ(m.codecId(), 2);
    m.setType(23);
    EXPECT_EQ(m.mediaKind(), 3);
    EXPECT_EQ(m.codecId(), -1);
    EXPECT_FALSE(m.resizePayload(1u << 24));
}

TEST(StreamMessage, PayloadBytesAreCountedAndCloned) {
    uint64_t before = StreamMessage::payloadBytes();
    {
        StreamMessage a(4);
        EXPECT_EQ(StreamMessage::payloadBytes() - before, 4u);
        ASSERT_TRUE(a.appendPayload("abcd", 4));
        ASSERT_TRUE(a.appendPayload("efgh", 4));
        EXPECT_EQ(a.capacity(), 8u);
        EXPECT_EQ(StreamMessage::payloadBytes() - before, 8u);
        a.setTimestamp(77);
        std::unique_ptr<StreamMessage> b(a.clone());
        EXPECT_EQ(std::memcmp(b->payload(), "abcdefgh", 8), 0);
        EXPECT_EQ(b->timestamp(), 77u);
        EXPECT_EQ(b->payloadLength(), 8u);
        EXPECT_EQ(StreamMessage::payloadBytes() - before, 16u);
        // A length that would wrap past 32 bits is refused, nothing copied.
        EXPECT_FALSE(a.appendPayload("x", 0xFFFFFFFFu));
        EXPECT_EQ(a.payloadLength(), 8u);
        EXPECT_EQ(a.capacity(), 8u);
        // The buffer never shrinks.
        ASSERT_TRUE(a.resizePayload(2));
        EXPECT_EQ(a.capacity(), 8u);
    }
    EXPECT_EQ(StreamMessage::payloadBytes(), before);
}

TEST(StreamSound, SamplesPerBlockAndRatesByCodec) {
    using namespace streamsound;
    struct Case {
        int format, payload, samples, rate;
    };
    for (Case c : {Case{0x0F, 4096, 1024, 44100}, Case{0x0E, 0, 1024, 44100}, Case{0x06, 0, 256, 11025},
                   Case{0x1A, 100, 1024, 22050}, Case{0x42, 128, 512, 16000}, Case{0x42, 0, 768, 16000},
                   Case{0x52, 0, 256, 8000}, Case{0x62, 0, 256, 5512}, Case{0x66, 0, 512, 11025},
                   Case{0x6A, 0, 1024, 22050}, Case{0x6E, 0, 2048, 44100}, Case{0x72, 160, 160, 8000},
                   Case{0x82, 160, 160, 8000}, Case{0xB2, 60, 640, 16000}, Case{0xD2, 0, 1024, 5512}}) {
        EXPECT_EQ(samplesPerBlock(c.format, c.payload, 0), c.samples) << std::hex << c.format;
        EXPECT_EQ(outputRate(c.format), c.rate) << std::hex << c.format;
    }
    // ADPCM counts its frames from the packet: blocks of 4,096 frames
    // whatever the rate (4-bit codes: 2 + 22 + 4,095 x 4 bits a block; two
    // mono blocks and a third of 100 frames; one stereo block of 2-bit
    // codes).
    std::vector<uint8_t> packet(size_t((2 + 2 * 16402 + 22 + 99 * 4 + 7) / 8), 0);
    packet[0] = 0x80;
    EXPECT_EQ(samplesPerBlock(0x1A, int(packet.size()), 0, packet.data()), 2 * 4096 + 100);
    EXPECT_EQ(samplesPerBlock(0x16, int(packet.size()), 0, packet.data()), 2 * 4096 + 100);
    std::vector<uint8_t> stereo(size_t((2 + 2 * (22 + 4095 * 2) + 7) / 8), 0);
    EXPECT_EQ(samplesPerBlock(0x1B, int(stereo.size()), 0, stereo.data()), 4096);
    // MP3 keeps what its decoder set.
    EXPECT_EQ(samplesPerBlock(0x2E, 417, 1152), 1152);
    EXPECT_EQ(durationMs(640, 16000), 40);
    EXPECT_EQ(durationMs(160, 8000), 20);
}

TEST(StreamSound, CatchUpSpeedByHowFarTheBufferIsOver) {
    using streamsound::catchUpSpeed;
    EXPECT_EQ(catchUpSpeed(1000, 300), 32);
    EXPECT_EQ(catchUpSpeed(350, 300), 0);
    EXPECT_EQ(catchUpSpeed(360, 300), 0);
    EXPECT_EQ(catchUpSpeed(361, 300), 128);
    EXPECT_EQ(catchUpSpeed(600, 300), 128);
    EXPECT_EQ(catchUpSpeed(700, 300), 64);
    EXPECT_EQ(catchUpSpeed(1501, 300), 16);
}

StreamMessage* loopbackMessage(uint32_t streamId, const SoundXform& x, int dataBytes, bool marked) {
    auto* m = new StreamMessage(0);
    uint8_t format = 0xB2;
    m->appendPayload(&format, 1);
    for (int i = 0; i < dataBytes; ++i) {
        uint8_t b = uint8_t(i);
        m->appendPayload(&b, 1);
    }
    // Filler to the next multiple of 4 (1 to 4 bytes), then the transform.
    int filler = 4 - int(m->payloadLength() % 4);
    for (int i = 0; i < filler; ++i) m->appendPayload("\0", 1);
    int32_t v[5] = {x.volume, x.leftToLeft, x.rightToLeft, x.leftToRight, x.rightToRight};
    m->appendPayload(v, sizeof v);
    m->setStreamId(streamId);
    if (marked) m->flags |= StreamMessage::kLocalLoopback;
    return m;
}

TEST(StreamSound, TheTransformTrailerComesOnlyFromTheLoopback) {
    SoundXform half{50, 100, 0, 0, 100};
    std::unique_ptr<StreamMessage> m(loopbackMessage(0xFFFFFF, half, 37, true));
    uint32_t length = m->payloadLength();
    SoundXform x;
    ASSERT_TRUE(streamsound::takeTransformTrailer(*m, &x));
    EXPECT_EQ(x.volume, 50);
    EXPECT_EQ(m->payloadLength(), length - 20);
    // A peer's message with the same stream id sets nothing.
    std::unique_ptr<StreamMessage> remote(loopbackMessage(0xFFFFFF, half, 37, false));
    EXPECT_FALSE(streamsound::takeTransformTrailer(*remote, &x));
    EXPECT_EQ(remote->payloadLength(), length);
    std::unique_ptr<StreamMessage> published(loopbackMessage(12, half, 37, true));
    EXPECT_FALSE(streamsound::takeTransformTrailer(*published, &x));
    // Too short to hold the format byte, filler and trailer: left alone.
    StreamMessage tiny(0);
    tiny.appendPayload("\xB2 short message", 16);
    tiny.setStreamId(0xFFFFFF);
    tiny.flags |= StreamMessage::kLocalLoopback;
    EXPECT_FALSE(streamsound::takeTransformTrailer(tiny, &x));
    EXPECT_EQ(tiny.payloadLength(), 16u);
}

TEST(DelayEstimator, WeightsAndTargets) {
    EXPECT_EQ(DelayEstimator::weightSum(), 2582);
    EXPECT_EQ(DelayEstimator::weight(0), 1);
    EXPECT_EQ(DelayEstimator::weight(14), 987);
    DelayEstimator e;
    EXPECT_EQ(e.targetMs(), 120);
    // Ten seconds of 20 ms messages arriving up to 700 ms late fill one slot.
    int64_t now = 100000;
    for (int i = 0; i < 500; ++i) e.add(uint32_t(i * 20), 20, now + i * 20 + (i == 250 ? 700 : 0));
    // That slot is now the newest of the older ones, weight 987.
    EXPECT_EQ(e.targetMs(), int((987.0 * 700 + (2582 - 987) * 120.0) / 2582));
    // Spreads beyond 3,000 ms are clamped.
    DelayEstimator wild;
    for (int slot = 0; slot < 16; ++slot)
        for (int i = 0; i < 500; ++i) {
            int64_t t = int64_t(slot) * 10000 + i * 20;
            wild.add(uint32_t(t), 20, now + t + (i == 1 ? 9000 : 0));
        }
    EXPECT_EQ(wild.targetMs(), 3000);
    wild.restart();
    EXPECT_EQ(wild.targetMs(), 120);
}

TEST(DelayEstimator, PausingCarriesTheSpread) {
    DelayEstimator e;
    e.add(0, 20, 1000);
    e.add(20, 20, 1520); // 500 ms late
    e.pause();
    // After the pause the slot's offsets start again; its spread is carried.
    e.add(100000, 20, 500);
    for (int i = 0; i < 499; ++i) e.add(uint32_t(100020 + i * 20), 20, 520 + i * 20);
    EXPECT_EQ(e.targetMs(), int((987.0 * 500 + (2582 - 987) * 120.0) / 2582));
}

class Client : public SpeakerClient {
public:
    bool idle() override { return isIdle; }
    bool isIdle = true;
};

TEST(SpeakerManager, AllIdleOnlyWhenEveryPlayerIs) {
    SpeakerManager m;
    EXPECT_TRUE(m.allIdle());
    Client a, b;
    m.add(&a);
    m.add(&b);
    m.add(&a);
    EXPECT_EQ(m.count(), 2);
    EXPECT_TRUE(m.allIdle());
    b.isIdle = false;
    EXPECT_FALSE(m.allIdle());
    m.remove(&b);
    EXPECT_TRUE(m.allIdle());
}

TEST(StreamSoundOutput, BufferSizesByFormat) {
    struct Case {
        int format, bytes, rate;
    };
    for (Case c : {Case{0x82, 640, 8000}, Case{0x72, 640, 8000}, Case{0xB2, 1280, 16000},
                   Case{0x0F, 17640, 44100}, Case{0x08, 2205, 22050}, Case{0x42, 3200, 16000}}) {
        StreamSoundOutput out(nullptr, c.format);
        EXPECT_EQ(out.bufferBytes(), c.bytes) << std::hex << c.format;
        EXPECT_EQ(out.rate(), c.rate) << std::hex << c.format;
    }
}

class Owner : public StreamBlockOwner {
public:
    void blockPlayed(StreamBlock* b) override {
        std::lock_guard<std::mutex> hold(lock);
        played.push_back(b);
    }
    std::vector<StreamBlock*> playedBlocks() {
        std::lock_guard<std::mutex> hold(lock);
        return played;
    }
    std::mutex lock;
    std::vector<StreamBlock*> played;
};

class StreamOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        hostfoundation::HostClock::useVirtual();
        start_ = hostfoundation::HostClock::nowNanos();
        wav_ = ::testing::TempDir() + "stream-" + std::to_string(getpid()) + ".wav";
        hostaudio::configureOutput({hostaudio::OutputSink::Wav, wav_});
        for (int k = 0; k < 6; ++k) {
            auto b = std::make_unique<StreamBlock>();
            b->data.resize(320);
            for (int i = 0; i < 160; ++i) {
                int16_t v = int16_t(1000 * (k + 1) + i);
                std::memcpy(&b->data[size_t(2 * i)], &v, 2);
            }
            b->length = 320;
            b->duration = 20;
            blocks.push_back(std::move(b));
        }
    }
    void TearDown() override {
        hostaudio::configureOutput({});
        hostfoundation::HostClock::useReal();
        std::remove(wav_.c_str());
    }
    void at(StreamSoundOutput& out, double seconds) {
        hostfoundation::HostClock::advanceToNanos(start_ + hostfoundation::secondsToNanos(seconds));
        out.settle();
    }
    std::vector<int16_t> wavSamples() {
        std::ifstream in(wav_, std::ios::binary);
        std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<int16_t> s(b.size() > 44 ? (b.size() - 44) / 2 : 0);
        if (!s.empty()) std::memcpy(s.data(), b.data() + 44, s.size() * 2);
        return s;
    }

    Owner owner;
    std::vector<std::unique_ptr<StreamBlock>> blocks;
    int64_t start_ = 0;
    std::string wav_;
};

TEST_F(StreamOutputTest, PlaysQueuedBlocksInOrderThenSilence) {
    {
        StreamSoundOutput out(&owner, 0x82); // G.711: 8 kHz, 16-bit mono, 40 ms buffers
        for (auto& b : blocks) ASSERT_TRUE(out.queueBlock(b.get()));
        ASSERT_EQ(out.open(), 1);
        ASSERT_TRUE(out.isRunning());
        // 0.2 s: the blocks (120 ms) and then half buffers of silence.
        for (int ms = 5; ms <= 200; ms += 5) {
            at(out, ms / 1000.0);
        }
        out.shutdown();
    }
    ASSERT_TRUE(hostaudio::finishOutput());
    std::vector<StreamBlock*> played = owner.playedBlocks();
    ASSERT_EQ(played.size(), 6u);
    for (size_t k = 0; k < 6; ++k) EXPECT_EQ(played[k], blocks[k].get());
    std::vector<int16_t> s = wavSamples();
    ASSERT_EQ(s.size(), 1600u); // 0.2 s at 8,000 Hz
    for (int k = 0; k < 6; ++k)
        for (int i = 0; i < 160; ++i) ASSERT_EQ(s[size_t(160 * k + i)], 1000 * (k + 1) + i) << k << "," << i;
    for (size_t i = 960; i < s.size(); ++i) ASSERT_EQ(s[i], 0) << i;
}

TEST_F(StreamOutputTest, HeldRefusesBlocksAndStopHandsThemBack) {
    StreamSoundOutput out(&owner, 0x82);
    out.hold();
    EXPECT_FALSE(out.queueBlock(blocks[0].get()));
    out.open();
    EXPECT_FALSE(out.isRunning());
    out.release();
    EXPECT_FALSE(out.isHeld());
    EXPECT_TRUE(out.isRunning());
    // Queued behind the silence that started the queue: still there at stop.
    ASSERT_TRUE(out.queueBlock(blocks[1].get()));
    ASSERT_TRUE(out.queueBlock(blocks[2].get()));
    out.stop();
    EXPECT_FALSE(out.isRunning());
    EXPECT_EQ(owner.playedBlocks(), (std::vector<StreamBlock*>{blocks[1].get(), blocks[2].get()}));
    EXPECT_EQ(out.queuedBlocks(), 0);
}

} // namespace
} // namespace player
