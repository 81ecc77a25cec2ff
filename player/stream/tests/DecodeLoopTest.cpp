// A stream core standing alone (no player, no connection) on a test clock,
// its lanes fed with tags around pictures from libavcodec's Spark encoder
// and PCM audio, decoding through the real pipeline and its threads: the
// configuration the first messages choose, the start time, the feeder's
// order, the frames taken as the stream time passes them, the end, the
// pipeline's audio through a mixer channel, and the statuses of a stream
// with nothing to decode or a decoder that refuses.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "host/codeckits/VideoKits.h"
#include "player/foundation/PlayerTrace.h"
#include "player/foundation/tests/FoundationTestSupport.h"
#include "player/media/MixerChannel.h"
#include "player/media/SoundMix.h"
#include "player/media/StreamMessage.h"
#include "player/stream/DecodePipeline.h"
#include "player/stream/NetStreamCore.h"
#include "player/stream/tests/QvdTestTag.h"

namespace player {
namespace {

using VantelVideo::kNoCodec;

class LoopCore : public NetStreamCore {
public:
    LoopCore() : NetStreamCore(nullptr, nullptr, nullptr) {
        setClockForTests([](void* self) { return static_cast<LoopCore*>(self)->now.load(); }, this);
    }
    bool postStatus(const char* code, const char*, const char* description, const char*, ScriptObject*,
                    const char* const*, const ScriptAtom*, bool) override {
        log.push_back(std::string(code) + (description ? std::string(" ") + description : ""));
        if (onPost) onPost(code);
        return false;
    }
    // The play statuses, in order.
    std::vector<std::string> plays() const {
        std::vector<std::string> out;
        for (const std::string& s : log)
            if (s.rfind("NetStream.Play.", 0) == 0) out.push_back(s);
        return out;
    }
    std::atomic<int32_t> now{1000};
    std::vector<std::string> log;
    // Run by the status handler, as a handler's script may.
    std::function<void(const char*)> onPost;
};

StreamMessage* tag(uint8_t type, uint32_t time, const std::vector<uint8_t>& payload) {
    auto* m = new StreamMessage(uint32_t(payload.size()));
    m->setType(type);
    if (!payload.empty()) m->appendPayload(payload.data(), uint32_t(payload.size()));
    m->setPayloadLength(uint32_t(payload.size()));
    m->setTimestamp(time);
    return m;
}

// Pictures of 176 x 144 from libavcodec with their tag byte: Spark (one
// key frame every 5) or screen video (every picture a key frame).
std::vector<std::vector<uint8_t>> sparkTags(int frames, bool screen = false) {
    const AVCodec* codec =
        avcodec_find_encoder(screen ? AV_CODEC_ID_FLASHSV : AVCodecID(hostcodeckits::kSparkCodecNumber));
    const AVPixelFormat format = screen ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_YUV420P;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = 176;
    c->height = 144;
    c->pix_fmt = format;
    c->time_base = {1, 25};
    c->gop_size = 5;
    c->max_b_frames = 0;
    c->bit_rate = 400000;
    std::vector<std::vector<uint8_t>> out;
    if (avcodec_open2(c, codec, nullptr) != 0) {
        avcodec_free_context(&c);
        return out;
    }
    AVFrame* f = av_frame_alloc();
    f->format = format;
    f->width = 176;
    f->height = 144;
    av_frame_get_buffer(f, 0);
    AVPacket* pkt = av_packet_alloc();
    for (int n = 0; n <= frames; ++n) {
        if (n < frames) {
            av_frame_make_writable(f);
            if (screen) {
                for (int y = 0; y < 144; ++y)
                    for (int x = 0; x < 176 * 3; ++x)
                        f->data[0][y * f->linesize[0] + x] = uint8_t(x + y * 5 + n * 9);
            } else {
                for (int p = 0; p < 3; ++p)
                    for (int y = 0; y < (p ? 72 : 144); ++y)
                        for (int x = 0; x < (p ? 88 : 176); ++x)
                            f->data[p][y * f->linesize[p] + x] = uint8_t(x * 3 + y + n * 7 + p * 40);
            }
            f->pts = n;
        }
        avcodec_send_frame(c, n < frames ? f : nullptr);
        while (avcodec_receive_packet(c, pkt) == 0) {
            const bool key = screen || (pkt->flags & AV_PKT_FLAG_KEY);
            std::vector<uint8_t> bytes{uint8_t((key ? 0x10 : 0x20) | (screen ? 3 : 2))};
            bytes.insert(bytes.end(), pkt->data, pkt->data + pkt->size);
            out.push_back(std::move(bytes));
            av_packet_unref(pkt);
        }
    }
    av_packet_free(&pkt);
    av_frame_free(&f);
    avcodec_free_context(&c);
    return out;
}

// A mixer of two 1,024-frame buffers that plays nothing.
class QuietMix : public SoundMix {
public:
    bool deviceOpen(int) override { return open_ = true; }
    void deviceClose(int) override { open_ = false; }
    void deviceFormat(int* format, int* count, int* bytes) override {
        *format = 0xF;
        *count = 2;
        *bytes = 4096;
    }
    bool deviceIsOpen() override { return open_; }
    void submitBuffer(SoundBufferRecord*) override {}
    void play(int buffers) {
        for (int i = 0; i < buffers; ++i) {
            fillBuffer(i & 1, 0);
            setBufferPlayTime(i & 1, 0);
        }
    }

private:
    bool open_ = false;
};
class FixedSoundClock : public MixerPlayer {
public:
    void queueSoundComplete(MixerChannel* c) override { c->release(); }
    int32_t soundTimeMs() const override { return 5000; }
};

// 44.1 kHz 16-bit stereo PCM of 100 ms.
StreamMessage* stereoPcm(uint32_t time) {
    std::vector<uint8_t> bytes(1 + 4410 * 4);
    bytes[0] = 0x3F;
    for (size_t i = 1; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
    return tag(8, time, bytes);
}

class DecodeLoopTest : public player::testing::HeapFixture {
protected:
    void SetUp() override {
        HeapFixture::SetUp();
        owned = std::make_unique<LoopCore>();
        owned->setBufferTimeRequest(1000);
        owned->onStreamBegin(true);
        owned->setMode(NetStreamCore::kPlaying);
    }
    void TearDown() override {
        owned.reset();
        HeapFixture::TearDown();
    }
    // Ticks on a clock moving `stepMs` a tick until the condition holds.
    bool runUntil(const std::function<bool()>& condition, int32_t stepMs = 10, int ticks = 3000) {
        for (int i = 0; i < ticks; ++i) {
            if (condition()) return true;
            core().tick();
            core().now += stepMs;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return condition();
    }
    void endData() {
        core().buffer().latchFlush();
        core().buffer().checkFull(nullptr);
    }
    // The stream's buffer plays through the quiet mixer.
    void playThrough(QuietMix& mix) {
        mix.init(&mixLock);
        core().buffer().useMixer(&mix, &sounds);
    }
    // Pictures 40 ms apart and 100 ms blocks of sound, both from 0.
    void pushPicturesAndSound(int pictureCount, uint32_t soundEndMs) {
        const auto pictures = sparkTags(pictureCount);
        ASSERT_EQ(pictures.size(), size_t(pictureCount));
        for (size_t i = 0; i < pictures.size(); ++i)
            core().buffer().push(tag(9, uint32_t(i * 40), pictures[i]), false);
        for (uint32_t t = 0; t < soundEndMs; t += 100) core().buffer().push(stereoPcm(t), false);
    }
    // Ticks 23 ms apart until the condition holds, the mixer (if one is
    // given) playing 1,024 frames a tick; each tick's stream time in ms
    // goes to `times`, if given.
    bool playUntil(QuietMix* mix, const std::function<bool()>& condition, std::vector<int>* times = nullptr) {
        for (int i = 0; i < 3000 && !condition(); ++i) {
            if (mix) mix->play(1);
            core().tick();
            if (times) times->push_back(int(core().timeSeconds() * 1000 + 0.5));
            core().now += 23;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return condition();
    }
    LoopCore& core() { return *owned; }
    PlatformCriticalSection mixLock;
    FixedSoundClock sounds;
    std::unique_ptr<LoopCore> owned;
};

TEST_F(DecodeLoopTest, SparkVideoPlaysFromItsFirstTimeThroughThePipelineToItsEnd) {
    const auto pictures = sparkTags(12);
    ASSERT_EQ(pictures.size(), 12u);
    for (size_t i = 0; i < pictures.size(); ++i)
        core().buffer().push(tag(9, uint32_t(2000 + i * 40), pictures[i]), false);
    endData();
    ASSERT_TRUE(runUntil([&] { return core().decoding().pipeline() != nullptr; }));
    EXPECT_EQ(core().decoding().configuredVideoCodec(), 2);
    EXPECT_EQ(core().decoding().configuredAudioFormat(), kNoCodec);
    EXPECT_EQ(core().decoding().decoderConfig().queueLimitMs, 650);
    // Playback starts at the first picture's time, not at 0.
    ASSERT_TRUE(runUntil([&] { return core().decoding().framesTaken() > 0; }));
    EXPECT_GE(core().decoding().lastFrameTimeMs(), 2000);
    EXPECT_GE(core().timeSeconds(), 2.0);
    ASSERT_TRUE(runUntil([&] { return core().decoding().stoppedAtEnd(); }));
    EXPECT_TRUE(core().decoding().endOfStreamSent());
    EXPECT_EQ(core().decoding().lastFrameTimeMs(), 2000 + 11 * 40);
    EXPECT_GE(core().decoding().framesTaken(), 10);
    EXPECT_GE(core().timeSeconds(), 2.44);
    EXPECT_EQ(core().buffer().head(1), nullptr);
    EXPECT_TRUE(core().plays().empty());
    // Data after the end starts over with both codecs reset.
    core().buffer().push(tag(9, 3000, pictures[0]), false);
    core().tick();
    EXPECT_TRUE(core().decoding().codecChangePending());
    EXPECT_EQ(core().decoding().configuredVideoCodec(), kNoCodec);
    EXPECT_EQ(core().decoding().configuredAudioFormat(), kNoCodec);
}

// The player asks its streams to rebuild their decoders: a playing one
// closes its pipeline, is configured anew from the next key frame and
// plays on to its end; one without a decoder is left as it is.
TEST_F(DecodeLoopTest, ARefreshedStreamRebuildsItsDecoderAndPlaysOn) {
    core().decoding().refreshPipeline();
    EXPECT_EQ(core().decoding().pipeline(), nullptr);
    // A key frame every fifth picture; the decoder is handed 650 ms ahead.
    const auto pictures = sparkTags(40);
    ASSERT_EQ(pictures.size(), 40u);
    for (size_t i = 0; i < pictures.size(); ++i)
        core().buffer().push(tag(9, uint32_t(2000 + i * 40), pictures[i]), false);
    endData();
    ASSERT_TRUE(runUntil([&] { return core().decoding().framesTaken() > 2; }));
    const VantelVideo::DecodePipeline* first = core().decoding().pipeline();
    ASSERT_NE(first, nullptr);
    const int32_t taken = core().decoding().framesTaken();
    core().decoderRefresh().refreshDecoder();
    EXPECT_EQ(core().decoding().pipeline(), nullptr);
    // No failure: the stream is not closed.
    EXPECT_TRUE(core().plays().empty());
    ASSERT_TRUE(runUntil([&] { return core().decoding().pipeline() != nullptr; }));
    ASSERT_TRUE(runUntil([&] { return core().decoding().stoppedAtEnd(); }));
    EXPECT_GT(core().decoding().framesTaken(), taken);
    EXPECT_EQ(core().decoding().lastFrameTimeMs(), 2000 + 39 * 40);
}

std::vector<std::string>& tracedLines() {
    static std::vector<std::string> lines;
    return lines;
}

void keepTraced(int32_t category, const char* text) {
    tracedLines().push_back(std::to_string(category) + ":" + text);
}

// The line a closing stream traces: 40 pictures 40 ms apart handed to the
// decoder (25.64 a second over their 1,560 ms), shown at 25 a second.
TEST_F(DecodeLoopTest, AClosingStreamTracesItsStatisticsLineWhileItsCategoryIsOn) {
    const uint32_t mask = traceMask();
    tracedLines().clear();
    setTraceSink(keepTraced);
    const auto play = [&](bool traced) {
        owned = std::make_unique<LoopCore>();
        core().setBufferTimeRequest(1000);
        core().onStreamBegin(true);
        core().setMode(NetStreamCore::kPlaying);
        setTraceMask(traced ? mask | 2u : mask & ~2u);
        const auto pictures = sparkTags(40);
        double bytes = 0;
        for (size_t i = 0; i < pictures.size(); ++i) {
            core().buffer().push(tag(9, uint32_t(2000 + i * 40), pictures[i]), false);
            bytes += double(pictures[i].size());
        }
        endData();
        EXPECT_TRUE(runUntil([&] { return core().decoding().stoppedAtEnd(); }));
        core().close(false);
        return int64_t(bytes * 1000.0 / 1560) >> 7;
    };
    const int64_t kbits = play(true);
    ASSERT_EQ(tracedLines().size(), 1u);
    const std::string& line = tracedLines()[0];
    // The rendering rate is the mean of what the shown frames' times gave;
    // no audio went to the decoder and there is no URL.
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m,
                                 std::regex("1:encodedFPS=25\\.640000,renderingFPS=([0-9]+\\.[0-9]{2})0000,"
                                            "droppedFrames=0,codec=sorenson,encodedVideoBitrate=([0-9]+)k,"
                                            "renderingVideoBitrate=([0-9]+)k,hardwareAccel=no\r\n")))
        << line;
    // Sampled on the real clock: in a slower build (NIMBRA_TIME_SCALE of the
    // sanitizer builds) the frames come less evenly, so the rate may stray
    // as many times further.
    const char* scaleText = std::getenv("NIMBRA_TIME_SCALE");
    const double scale = scaleText ? std::max(1.0, std::atof(scaleText)) : 1.0;
    EXPECT_NEAR(std::stod(m[1].str()), 25.0, 0.5 * scale) << line;
    EXPECT_EQ(std::stoll(m[2].str()), kbits) << line;
    // The pictures shown carry the sizes they went to the decoder with.
    EXPECT_NEAR(double(std::stoll(m[3].str())), double(kbits), kbits / 4.0) << line;
    // A second close has no rate sampled; with the category off nothing is
    // traced at all.
    core().close(false);
    play(false);
    EXPECT_EQ(tracedLines().size(), 1u);
    setTraceSink(nullptr);
    setTraceMask(mask);
}

TEST_F(DecodeLoopTest, ABufferTimeSwitchedToZeroAndBackMovesWhatWaitsAndPlaysOn) {
    const auto pictures = sparkTags(20);
    ASSERT_EQ(pictures.size(), 20u);
    const auto at = [](size_t i) { return uint32_t(2000 + i * 40); };
    for (size_t i = 0; i < 10; ++i) core().buffer().push(tag(9, at(i), pictures[i]), false);
    core().buffer().push(tag(18, at(0), {2, 0, 1, 'x'}), false);
    // To no buffer: what the buffer held waits in the direct queue, in order.
    core().setBufferTimeRequest(0);
    EXPECT_TRUE(core().directInput());
    EXPECT_EQ(core().buffer().head(1), nullptr);
    EXPECT_EQ(core().directQueue().count(), 11u);
    ASSERT_NE(core().directQueue().head(1), nullptr);
    EXPECT_EQ(core().directQueue().head(1)->timestamp(), at(0));
    ASSERT_NE(core().directQueue().head(2), nullptr);
    // Without a buffer the pictures decode as they are.
    ASSERT_TRUE(runUntil([&] { return core().decoding().framesTaken() > 0; }));
    EXPECT_GE(core().decoding().lastFrameTimeMs(), int32_t(at(0)));
    // Paused, the direct queue is not fed from.
    core().setPaused(true);
    for (size_t i = 10; i < 15; ++i) core().directQueue().push(tag(9, at(i), pictures[i]));
    // Back to a buffer: what waits in the direct queue moves into the
    // buffer. (The feeder is held meanwhile: a buffer's feeder decodes
    // ahead while paused, and could take the pictures before they are
    // looked at.)
    core().decoding().stopFeeder();
    core().setBufferTimeRequest(1000);
    EXPECT_FALSE(core().directInput());
    EXPECT_EQ(core().directQueue().count(), 0u);
    ASSERT_NE(core().buffer().liveLane(1).tail, nullptr);
    EXPECT_EQ(core().buffer().liveLane(1).tail->timestamp(), at(14));
    // The five pictures moved do not fill the buffer of 1 s (they did by
    // the buffer time before the switch, 0, and then it played dry at once).
    EXPECT_TRUE(core().buffer().buffering);
    // A picture the connection's thread took to the direct side before the
    // switch and hands in after it lands in the buffer: direct input on
    // again would have the stream read the direct queue, where nothing
    // more comes, while the buffer fills.
    core().receiveDirect(tag(9, at(15), pictures[15]));
    EXPECT_FALSE(core().directInput());
    EXPECT_EQ(core().directQueue().count(), 0u);
    EXPECT_EQ(core().buffer().liveLane(1).tail->timestamp(), at(15));
    core().decoding().startFeeder();
    core().setPaused(false);
    for (size_t i = 16; i < 20; ++i) core().buffer().push(tag(9, at(i), pictures[i]), false);
    endData();
    ASSERT_TRUE(runUntil([&] { return core().decoding().stoppedAtEnd(); }));
    EXPECT_EQ(core().decoding().lastFrameTimeMs(), int32_t(at(19)));
}

TEST_F(DecodeLoopTest, TheTimeHoldsThroughASwitchToDirectInputUntilTheDirectClockPassesIt) {
    QuietMix mix;
    playThrough(mix);
    pushPicturesAndSound(60, 2400);
    ASSERT_TRUE(runUntil([&] { return core().buffer().channel() != nullptr; }, 0, 2000));
    std::vector<int> times;
    ASSERT_TRUE(playUntil(
        &mix, [&] { return core().timeSeconds() >= 0.5; }, &times));
    const int switchedAt = times.back();
    // To no buffer: what waited plays through the sound player, whose clock
    // starts from 0 until its first block plays out; the time stands at
    // least where it was, never at the moved sound's start or at 0.
    core().setBufferTimeRequest(0);
    ASSERT_TRUE(core().directInput());
    ASSERT_TRUE(playUntil(
        nullptr, [&] { return times.back() > switchedAt + 200; }, &times));
    for (size_t i = 1; i < times.size(); ++i)
        ASSERT_GE(times[i], times[i - 1])
            << "the time went back at tick " << i << " (switched at " << switchedAt << ")";
    core().decoding().closePipeline();
    mix.shutdown();
}

TEST_F(DecodeLoopTest, VideoGoesFirstAtEqualTimesAndAudioPlaysThroughTheMixer) {
    QuietMix mix;
    playThrough(mix);
    const auto pictures = sparkTags(2);
    ASSERT_EQ(pictures.size(), 2u);
    core().buffer().push(tag(9, 500, pictures[0]), false);
    core().buffer().push(tag(9, 500, pictures[1]), false);
    for (uint32_t t = 500; t <= 1400; t += 100) core().buffer().push(stereoPcm(t), false);
    endData();
    ASSERT_TRUE(runUntil([&] { return core().decoding().pipeline() != nullptr; }));
    EXPECT_EQ(core().decoding().configuredAudioFormat(), 0x3F);
    EXPECT_EQ(core().decoding().configuredVideoCodec(), 2);
    // The feeder's first pass hands on both pictures before the audio.
    ASSERT_TRUE(runUntil([&] { return core().decoding().lastAudioHandedMs() >= 500; }, 0, 500));
    EXPECT_EQ(core().buffer().head(1), nullptr);
    // The pipeline's decoded PCM plays through a channel from the start time.
    ASSERT_TRUE(runUntil([&] { return core().buffer().channel() != nullptr; }, 0, 2000));
    MixerChannel* channel = core().buffer().channel();
    EXPECT_EQ(core().buffer().audioFormatCode, 0xF);
    EXPECT_EQ(core().buffer().streamTimeMs(), 500);
    mix.play(4);
    EXPECT_EQ(channel->played.load(), 2048);
    EXPECT_EQ(core().buffer().streamTimeMs(), 500 + 46);
    core().decoding().closePipeline();
    EXPECT_EQ(core().buffer().channel(), nullptr);
    mix.shutdown();
}

TEST_F(DecodeLoopTest, ThePullsOfTheChannelMoveTheBufferClockAndAnHourOfSamplesIsTakenBack) {
    QuietMix mix;
    playThrough(mix);
    for (uint32_t t = 0; t < 2000; t += 100) core().buffer().push(stereoPcm(t), false);
    endData();
    ASSERT_TRUE(runUntil([&] { return core().buffer().channel() != nullptr; }, 0, 2000));
    MixerChannel* channel = core().buffer().channel();
    // The buffer clock 60 ms off the decoder's time of a pull follows it;
    // 50 ms off, it stays. A 44.1 kHz frame counts one sample.
    mix.play(2);
    for (const auto [shift, moved] : {std::pair{60, true}, std::pair{50, false}, std::pair{-60, true}}) {
        core().tick();
        mix.play(1);
        const auto [samples, audioMs] = core().buffer().lastPull();
        // The offset at which the buffer clock agrees with the pull.
        ASSERT_GE(audioMs, 0) << "no pull";
        const int32_t agreed = audioMs - int32_t(int64_t(samples) * 10 / 441);
        EXPECT_NEAR(agreed, 0, 1);
        core().buffer().clockOffset = agreed + shift;
        core().tick();
        EXPECT_EQ(core().buffer().clockOffset, moved ? agreed : agreed + shift) << shift;
    }
    // An hour of samples: the count falls by 158,760,000 and the time goes on.
    mix.play(2);
    core().tick();
    const int32_t played = channel->played.load();
    const int32_t time = core().buffer().streamTimeMs();
    channel->played.fetch_add(StreamBuffer::kHourOfSamples);
    core().buffer().clockOffset -= 3600000;
    core().tick();
    EXPECT_EQ(channel->played.load(), played);
    EXPECT_NEAR(core().buffer().streamTimeMs(), time, 1);
    // 1,024 frames of 44.1 kHz 16-bit stereo take 4,096 bytes of decoded sound.
    ASSERT_TRUE(
        runUntil([&] { return core().decoding().pipeline()->bufferedAudioBytes() >= 8192; }, 0, 2000));
    std::vector<uint8_t> out(4096);
    const int32_t before = core().decoding().pipeline()->bufferedAudioBytes();
    EXPECT_EQ(channel->decoder->decode(out.data(), 1024, 0), 1024);
    EXPECT_EQ(before - core().decoding().pipeline()->bufferedAudioBytes(), 4096);
    core().decoding().closePipeline();
    mix.shutdown();
}

TEST_F(DecodeLoopTest, APullOf22kHzEightBitMonoTakesAByteAFrameAndCountsTwoSamples) {
    QuietMix mix;
    playThrough(mix);
    for (uint32_t t = 0; t < 2000; t += 100) {
        std::vector<uint8_t> bytes(1 + 2205, 0x80);
        bytes[0] = 0x38;
        core().buffer().push(tag(8, t, bytes), false);
    }
    endData();
    ASSERT_TRUE(runUntil([&] { return core().buffer().channel() != nullptr; }, 0, 2000));
    ASSERT_TRUE(
        runUntil([&] { return core().decoding().pipeline()->bufferedAudioBytes() >= 4096; }, 0, 2000));
    MixerChannel* channel = core().buffer().channel();
    std::vector<uint8_t> out(1024);
    const int32_t before = core().decoding().pipeline()->bufferedAudioBytes();
    EXPECT_EQ(channel->decoder->decode(out.data(), 1024, 0), 1024);
    EXPECT_EQ(before - core().decoding().pipeline()->bufferedAudioBytes(), 1024);
    const int32_t counted = core().buffer().lastPull().first;
    EXPECT_EQ(channel->decoder->decode(out.data(), 1024, 0), 1024);
    EXPECT_EQ(core().buffer().lastPull().first - counted, 2048);
    core().decoding().closePipeline();
    mix.shutdown();
}

TEST_F(DecodeLoopTest, AudioEndingBeforeTheVideoSwitchesTheStreamToVideoOnly) {
    QuietMix mix;
    playThrough(mix);
    // One second of audio beside four seconds of video.
    pushPicturesAndSound(100, 1000);
    endData();
    ASSERT_TRUE(runUntil([&] { return core().buffer().channel() != nullptr; }, 0, 2000));
    ASSERT_TRUE(playUntil(&mix, [&] { return core().decoding().configuredAudioFormat() == kNoCodec; }));
    EXPECT_EQ(core().decoding().decoderConfig().audioFormat, kNoCodec);
    const double switchedAt = core().timeSeconds();
    EXPECT_GT(switchedAt, 0.8);
    EXPECT_LT(switchedAt, 1.2);
    // The video plays on by the clock to its end, without the channel.
    ASSERT_TRUE(playUntil(&mix, [&] { return core().decoding().stoppedAtEnd(); }));
    EXPECT_EQ(core().buffer().channel(), nullptr);
    EXPECT_EQ(core().decoding().lastFrameTimeMs(), 99 * 40);
    EXPECT_GE(core().timeSeconds(), 3.96);
    core().decoding().closePipeline();
    mix.shutdown();
}

TEST_F(DecodeLoopTest, ACodecChangeGoesOnInPlaceOrDrainsAndRebuilds) {
    // Spark, then screen video: the pipeline switches its decoder in place.
    const auto spark = sparkTags(5);
    const auto screen = sparkTags(5, true);
    ASSERT_EQ(spark.size(), 5u);
    ASSERT_EQ(screen.size(), 5u);
    for (uint32_t i = 0; i < 5; ++i) core().buffer().push(tag(9, i * 40, spark[i]), false);
    for (uint32_t i = 0; i < 5; ++i) core().buffer().push(tag(9, 200 + i * 40, screen[i]), false);
    endData();
    ASSERT_TRUE(runUntil([&] { return core().decoding().pipeline() != nullptr; }));
    VantelVideo::DecodePipeline* first = core().decoding().pipeline();
    ASSERT_TRUE(runUntil([&] { return core().decoding().stoppedAtEnd(); }));
    EXPECT_EQ(core().decoding().pipeline(), first);
    EXPECT_EQ(core().decoding().configuredVideoCodec(), 3);
    EXPECT_EQ(core().decoding().lastFrameTimeMs(), 360);

    // PCM, then AAC, which the running decoder cannot take: it plays out,
    // and a new pipeline is configured for the new format.
    QuietMix mix;
    PlatformCriticalSection lock;
    mix.init(&lock);
    FixedSoundClock sounds;
    LoopCore other;
    other.buffer().useMixer(&mix, &sounds);
    other.setBufferTimeRequest(1000);
    other.onStreamBegin(true);
    other.setMode(NetStreamCore::kPlaying);
    for (uint32_t t = 0; t < 1000; t += 100) other.buffer().push(stereoPcm(t), false);
    for (uint32_t t = 1000; t < 1500; t += 23) other.buffer().push(tag(8, t, {0xAF, 1, 0x21, 0x10}), false);
    other.buffer().latchFlush();
    other.buffer().checkFull(nullptr);
    VantelVideo::DecodePipeline* pcmPipeline = nullptr;
    for (int i = 0; i < 3000 && !pcmPipeline; ++i, other.now += 10) {
        other.tick();
        pcmPipeline = other.decoding().pipeline();
    }
    ASSERT_NE(pcmPipeline, nullptr);
    EXPECT_EQ(other.decoding().configuredAudioFormat(), 0x3F);
    bool changeSeen = false;
    for (int i = 0; i < 3000 && other.decoding().configuredAudioFormat() != 0xAF; ++i, other.now += 23) {
        mix.play(1);
        other.tick();
        changeSeen = changeSeen || other.decoding().codecChangePending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(changeSeen);
    EXPECT_EQ(other.decoding().configuredAudioFormat(), 0xAF);
    EXPECT_EQ(other.decoding().decoderConfig().audioFormat, 0xA0);
    ASSERT_NE(other.decoding().pipeline(), nullptr);
    EXPECT_TRUE(other.plays().empty());
    other.decoding().closePipeline();
    mix.shutdown();
}

TEST_F(DecodeLoopTest, NothingToDecodeStopsAndARefusedConfigurationFails) {
    // Video of codec 0 and no audio: no codec at all.
    core().buffer().push(tag(9, 0, {0x10, 1, 2}), false);
    endData();
    runUntil([&] { return !core().plays().empty(); }, 10, 50);
    EXPECT_EQ(core().plays(), std::vector<std::string>{"NetStream.Play.Stop"});
    EXPECT_TRUE(core().decoding().stoppedAtEnd());
    EXPECT_EQ(core().decoding().pipeline(), nullptr);

    // A codec no decoder takes: the placeholder refuses it.
    LoopCore other;
    other.setBufferTimeRequest(1000);
    other.onStreamBegin(true);
    other.setMode(NetStreamCore::kPlaying);
    other.buffer().push(tag(9, 0, {0x19, 1, 2}), false);
    other.buffer().latchFlush();
    other.buffer().checkFull(nullptr);
    for (int i = 0; i < 50 && other.plays().empty(); ++i) other.tick();
    EXPECT_EQ(other.plays(), (std::vector<std::string>{"NetStream.Play.Failed", "NetStream.Play.Stop"}));
    EXPECT_EQ(other.decoding().pipeline(), nullptr);
}

// The server's stream begin comes on the connection's thread while the
// player's thread steps the stream and the feeder chooses the start: each
// begin empties the buffer and asks for a new start, which the next data
// gives.
TEST_F(DecodeLoopTest, AStreamBeginOnTheConnectionsThreadRestartsTheStart) {
    const auto pictures = sparkTags(50);
    ASSERT_EQ(pictures.size(), 50u);
    for (size_t i = 0; i < pictures.size(); ++i)
        core().buffer().push(tag(9, uint32_t(2000 + i * 40), pictures[i]), false);
    endData();
    ASSERT_TRUE(runUntil([&] { return core().decoding().framesTaken() > 0; }));
    std::atomic<bool> begun{false};
    std::thread network([&] {
        for (int i = 0; i < 40; ++i) {
            core().onStreamBegin(true);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        begun = true;
    });
    // The main thread goes on stepping and reading the start time, as the
    // stream's getters do: a begin half made is never seen (the start is
    // the old play's or none).
    bool startsSeen = true;
    for (int i = 0; i < 5000 && !begun; ++i) {
        core().tick();
        core().now += 10;
        for (int j = 0; j < 100; ++j) {
            const int32_t start = core().decoding().pendingTimeMs();
            startsSeen = startsSeen && (start == -1 || start >= 2000);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    network.join();
    EXPECT_TRUE(startsSeen);
    EXPECT_EQ(core().buffer().head(1), nullptr);
    EXPECT_EQ(core().decoding().pendingTimeMs(), -1);
    // The server's new play: it starts at its own first time.
    const int32_t taken = core().decoding().framesTaken();
    for (size_t i = 0; i < 12; ++i) core().buffer().push(tag(9, uint32_t(9000 + i * 40), pictures[i]), false);
    endData();
    ASSERT_TRUE(runUntil([&] { return core().decoding().framesTaken() > taken; }));
    EXPECT_GE(core().decoding().lastFrameTimeMs(), 9000);
    EXPECT_GE(core().timeSeconds(), 9.0);
    ASSERT_TRUE(runUntil([&] { return core().decoding().stoppedAtEnd(); }));
    EXPECT_EQ(core().decoding().lastFrameTimeMs(), 9000 + 11 * 40);

    // A status handler may wait for the connection's thread (a script that
    // closes the connection waits for its threads), so no lock of the
    // stream is held while it runs: a begin there completes.
    LoopCore other;
    other.setBufferTimeRequest(1000);
    other.onStreamBegin(true);
    other.setMode(NetStreamCore::kPlaying);
    std::thread inHandler;
    std::atomic<bool> handlerBegun{false};
    bool beganInTime = false;
    other.onPost = [&](const char* code) {
        if (std::string(code) != "NetStream.Play.Stop" || inHandler.joinable()) return;
        inHandler = std::thread([&] {
            other.onStreamBegin(true);
            handlerBegun = true;
        });
        for (int i = 0; i < 500 && !handlerBegun; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        beganInTime = handlerBegun;
    };
    // Nothing to decode (video of codec 0, no audio): "Play.Stop".
    other.buffer().push(tag(9, 0, {0x10, 1, 2}), false);
    other.buffer().latchFlush();
    other.buffer().checkFull(nullptr);
    for (int i = 0; i < 50 && other.plays().empty(); ++i) other.tick();
    ASSERT_TRUE(inHandler.joinable());
    inHandler.join();
    EXPECT_TRUE(beganInTime);
    EXPECT_EQ(other.plays(), std::vector<std::string>{"NetStream.Play.Stop"});
}

// ---- The appended bytes' tag reader

std::vector<uint8_t> qvdHeader(uint8_t flags, uint32_t offset) {
    std::vector<uint8_t> out{'Q',
                             'V',
                             'D',
                             1,
                             flags,
                             uint8_t(offset >> 24),
                             uint8_t(offset >> 16),
                             uint8_t(offset >> 8),
                             uint8_t(offset)};
    out.resize(std::max<size_t>(offset, 9), 0);
    out.insert(out.end(), {0, 0, 0, 0});
    return out;
}

// What the reader handed on, and the seek points it reported.
struct Parsed {
    std::vector<std::tuple<uint8_t, uint32_t, uint32_t>> tags; // type, time, length
    std::vector<std::pair<int32_t, uint64_t>> seekPoints;
    std::vector<std::unique_ptr<StreamMessage>> messages;
    AppendInput input;
    AppendInput::Sink sink = [this](StreamMessage* m) {
        tags.emplace_back(m->type(), m->timestamp(), m->payloadLength());
        messages.emplace_back(m);
    };
    Parsed() {
        input.setSeekPoints([this](int32_t t, uint64_t at) { seekPoints.emplace_back(t, at); });
    }
    void feed(const std::vector<uint8_t>& bytes, const std::vector<size_t>& cuts) {
        size_t at = 0;
        for (size_t cut : cuts) {
            EXPECT_EQ(input.append(bytes.data() + at, cut - at, sink), 0);
            at = cut;
        }
        EXPECT_EQ(input.append(bytes.data() + at, bytes.size() - at, sink), 0);
    }
};

TEST(AppendInputTest, BytesSplitAnywhereGiveTheTagsOfOneCall) {
    // Audio first, then video with key and inter frames.
    std::vector<uint8_t> file = qvdHeader(5, 9);
    for (uint32_t t : {0u, 23u, 46u}) {
        const auto bytes = qvdTag(8, t, std::vector<uint8_t>(size_t(7 + t % 5), 0x3F));
        file.insert(file.end(), bytes.begin(), bytes.end());
    }
    for (uint32_t t : {40u, 80u, 120u, 160u}) {
        const auto bytes = qvdTag(9, t, {uint8_t(t == 40 || t == 160 ? 0x12 : 0x22), 1, 2, 3});
        file.insert(file.end(), bytes.begin(), bytes.end());
        const auto audio = qvdTag(8, t + 1, {0x3F, 9});
        file.insert(file.end(), audio.begin(), audio.end());
    }
    Parsed whole;
    whole.feed(file, {});
    ASSERT_EQ(whole.tags.size(), 11u);
    EXPECT_EQ(whole.tags[0], std::make_tuple(uint8_t(8), 0u, 7u));
    EXPECT_EQ(whole.tags[3], std::make_tuple(uint8_t(9), 40u, 4u));
    EXPECT_EQ(whole.input.pendingBytes(), 0u);
    // Every tag before the first video one, then only the video key frames;
    // each at the byte position of its tag header after the file header.
    EXPECT_EQ(whole.seekPoints,
              (std::vector<std::pair<int32_t, uint64_t>>{{0, 13}, {23, 35}, {46, 60}, {40, 83}, {160, 191}}));
    // Two calls cut at each of the first 200 bytes, then random cuts.
    for (size_t cut = 1; cut < 200 && cut < file.size(); ++cut) {
        Parsed split;
        split.feed(file, {cut});
        EXPECT_EQ(split.tags, whole.tags) << cut;
        EXPECT_EQ(split.seekPoints, whole.seekPoints) << cut;
    }
    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round) {
        std::vector<size_t> cuts;
        for (size_t at = random() % 30; at < file.size(); at += 1 + random() % 40) cuts.push_back(at);
        Parsed split;
        split.feed(file, cuts);
        EXPECT_EQ(split.tags, whole.tags) << round;
        EXPECT_EQ(split.input.pendingBytes(), 0u);
    }
}

TEST(AppendInputTest, TheDataOffsetSkipsTheRestOfTheHeaderAndAShortOneReadsAsNine) {
    const auto tag = qvdTag(8, 5, {0x3F, 1});
    for (uint32_t offset : {9u, 13u, 0u, 5u}) {
        std::vector<uint8_t> file = qvdHeader(4, offset);
        file.insert(file.end(), tag.begin(), tag.end());
        Parsed p;
        p.feed(file, {});
        ASSERT_EQ(p.tags.size(), 1u) << offset;
        EXPECT_EQ(std::get<1>(p.tags[0]), 5u) << offset;
    }
}

TEST(AppendInputTest, ResetsRebaseTheTimelineAndTheEndOfAnAvcSequenceIsPushed) {
    std::vector<uint8_t> file = qvdHeader(1, 9);
    for (uint32_t t : {1000u, 1040u, 1080u}) {
        const auto bytes = qvdTag(9, t, {0x17, 1, 0, 0, 0, 7});
        file.insert(file.end(), bytes.begin(), bytes.end());
    }
    Parsed p;
    p.feed(file, {});
    // A seek inside the sequence: the next tag continues from the last time,
    // later ones keep their distance, one that would go below 0 gets 0; an
    // empty audio message of the stream marks the break.
    p.input.resetAction(false, p.sink, 7);
    std::vector<uint8_t> after;
    for (uint32_t t : {5000u, 5040u, 3000u}) {
        const auto bytes = qvdTag(9, t, {0x27, 1, 0, 0, 0});
        after.insert(after.end(), bytes.begin(), bytes.end());
    }
    p.feed(after, {3, 20});
    p.input.endSequence(p.sink, 7);
    p.input.endSequence(p.sink, 7);
    std::vector<std::pair<uint8_t, uint32_t>> seen;
    for (auto& [type, time, length] : p.tags) seen.emplace_back(type, time);
    EXPECT_EQ(seen,
              (std::vector<std::pair<uint8_t, uint32_t>>{
                  {9, 1000}, {9, 1040}, {9, 1080}, {8, 1080}, {9, 1080}, {9, 1120}, {9, 0}, {9, 0}, {8, 0}}));
    EXPECT_EQ(p.messages[3]->payloadLength(), 0u);
    EXPECT_EQ(p.messages[3]->streamId(), 7u);
    StreamMessage* end = p.messages[p.messages.size() - 2].get();
    ASSERT_EQ(end->payloadLength(), 6u);
    EXPECT_EQ(std::vector<uint8_t>(end->payload(), end->payload() + 6),
              (std::vector<uint8_t>{0x17, 0x02, 0, 0, 0, 0}));
    // A begin reset expects a new file header; the times go on from the last.
    Parsed q;
    q.feed(file, {});
    q.input.resetAction(true, q.sink, 1);
    q.feed(file, {});
    EXPECT_EQ(std::get<1>(q.tags.back()), 1080u + 80u);
}

TEST(AppendInputTest, BytesThatAreNoQvdFileMakeLaterAppendsIgnored) {
    Parsed p;
    const uint8_t eight[8] = {'F', 'O', 'O', 1, 5, 0, 0, 0};
    EXPECT_EQ(p.input.append(eight, sizeof eight, p.sink), 0);
    EXPECT_FALSE(p.input.failed());
    const uint8_t ninth = 9;
    EXPECT_EQ(p.input.append(&ninth, 1, p.sink), 0);
    EXPECT_TRUE(p.input.failed());
    std::vector<uint8_t> file = qvdHeader(4, 9);
    const auto tag = qvdTag(8, 5, {0x3F, 1});
    file.insert(file.end(), tag.begin(), tag.end());
    EXPECT_NE(p.input.append(file.data(), file.size(), p.sink), 0);
    EXPECT_TRUE(p.tags.empty());
    EXPECT_EQ(p.input.pendingBytes(), 0u);
}

TEST_F(DecodeLoopTest, TheEndOfAppendedAvcDataFlushesTheBuffer) {
    // Not decoding (no AVC decoder here): only the buffer's reports.
    core().setMode(NetStreamCore::kIdle);
    std::vector<uint8_t> file = qvdHeader(1, 9);
    const auto bytes = qvdTag(9, 0, {0x17, 0, 0, 0, 0, 1, 2});
    file.insert(file.end(), bytes.begin(), bytes.end());
    core().decoding().appendBytes(file.data(), file.size());
    core().decoding().appendBytesAction(false, false);
    const auto flushed = [&] {
        return std::find(core().log.begin(), core().log.end(), "NetStream.Buffer.Flush") != core().log.end();
    };
    EXPECT_TRUE(runUntil(flushed, 50, 20));
}

} // namespace
} // namespace player
