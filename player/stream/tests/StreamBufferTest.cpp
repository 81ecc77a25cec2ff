// The receive lanes, the latched statuses and the publish buffer of a
// stream core that stands alone (no player, no connection), on a clock the
// test sets: when the buffer is full, what it drops, how underruns grow the
// buffer time, the poster's order and pacing, the catch-up step, and the
// publish buffer's drop rules; then every side of one stream pushing,
// popping, latching and pulling at once (clean under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "player/media/MixerChannel.h"
#include "player/media/SoundMix.h"
#include "player/media/StreamMessage.h"
#include "player/stream/NetStreamCore.h"

namespace player {
namespace {

using Values = std::vector<std::string>;

// A core whose statuses are written down as "code[ description]".
class LoggingCore : public NetStreamCore {
public:
    LoggingCore() : NetStreamCore(nullptr, nullptr, nullptr) {
        setClockForTests([](void* self) { return static_cast<LoggingCore*>(self)->now.load(); }, this);
    }
    bool postStatus(const char* code, const char*, const char* description, const char*, ScriptObject*,
                    const char* const*, const ScriptAtom*, bool) override {
        log.push_back(std::string(code) + (description ? std::string(" ") + description : ""));
        if (onStatus) onStatus();
        return false;
    }
    std::atomic<int32_t> now{1000};
    Values log;
    std::function<void()> onStatus;
};

StreamMessage* message(uint8_t type, uint32_t time, std::vector<uint8_t> payload) {
    auto* m = new StreamMessage(uint32_t(payload.size()));
    m->setType(type);
    if (!payload.empty()) m->appendPayload(payload.data(), uint32_t(payload.size()));
    m->setPayloadLength(uint32_t(payload.size()));
    m->setTimestamp(time);
    return m;
}
// MP3 audio, and video frames by their first byte.
StreamMessage* audio(uint32_t time, uint8_t first = 0x22) {
    return message(8, time, {first, 0});
}
StreamMessage* video(uint32_t time, uint8_t first) {
    return message(9, time, {first, 1});
}

// A playing stream's buffer right after the server began the stream.
class StreamBufferTest : public ::testing::Test {
protected:
    void SetUp() override { begin(2000); }
    void begin(uint32_t bufferMs) {
        core.setBufferTimeRequest(bufferMs);
        core.onStreamBegin(true);
    }
    uint32_t laneCount(int lane) {
        uint32_t n = 0;
        for (StreamMessage* m = buffer().head(lane); m; m = m->next) ++n;
        return n;
    }
    StreamBuffer& buffer() { return core.buffer(); }
    LoggingCore core;
};

TEST_F(StreamBufferTest, TheBufferFillsAtItsTimeFromThePlaybackPositionOrWhenTheDataEnded) {
    core.decoding().setResyncTime(500);
    for (uint32_t t = 1000; t < 2500; t += 100) buffer().push(audio(t), false);
    EXPECT_TRUE(buffer().buffering);
    EXPECT_EQ(buffer().lengthMs(true), 1900u);
    EXPECT_EQ(buffer().lengthMs(false), 1400u);
    core.now = 4321;
    buffer().push(audio(2500), false);
    EXPECT_FALSE(buffer().buffering);
    EXPECT_EQ(buffer().fullAt, 4321u);

    buffer().reset(0, false);
    EXPECT_TRUE(buffer().buffering);
    buffer().latchFlush();
    buffer().push(audio(3000), false);
    EXPECT_FALSE(buffer().buffering);
}

// A server's stream that ends (or runs dry) short of the buffer time: the
// buffer is full and plays out what it holds; with nothing held it only
// flushes.
TEST_F(StreamBufferTest, AStreamThatEndsShortOfTheBufferTimePlaysWhatItHolds) {
    for (uint32_t t = 0; t < 1000; t += 100) buffer().push(audio(t), false);
    EXPECT_TRUE(buffer().buffering);
    core.now = 3000;
    core.markQueueEnded();
    EXPECT_FALSE(buffer().buffering);
    EXPECT_EQ(buffer().fullAt, 3000u);
    core.now = 4000;
    core.log.clear();
    core.postLatchedStreamStatus();
    EXPECT_EQ(core.log, (Values{"NetStream.Buffer.Full", "NetStream.Buffer.Flush"}));

    core.onStreamBegin(true);
    core.markQueueEnded();
    EXPECT_TRUE(buffer().buffering);
    core.now = 5000;
    core.log.clear();
    core.postLatchedStreamStatus();
    EXPECT_EQ(core.log, (Values{"NetStream.Buffer.Flush"}));
}

TEST_F(StreamBufferTest, AnEmptyAudioMessageFillsTheBufferOutsideProgressivePlay) {
    for (bool progressive : {false, true}) {
        buffer().reset(0, false);
        buffer().progressivePlay = progressive;
        buffer().push(audio(0), false);
        buffer().push(audio(40), false);
        EXPECT_TRUE(buffer().buffering);
        buffer().push(message(8, 40, {}), false);
        EXPECT_EQ(buffer().buffering, progressive) << progressive;
    }
}

TEST_F(StreamBufferTest, WhatArrivesIsSortedAndWhatCannotPlayIsDropped) {
    // After a reset video waits for a key frame; command frames pass.
    buffer().push(video(0, 0x27), false);
    buffer().push(video(10, 0x57), false);
    buffer().push(video(20, 0x17), false);
    buffer().push(video(30, 0x27), false);
    EXPECT_EQ(laneCount(1), 3u);
    EXPECT_EQ(buffer().head(1)->timestamp(), 10u);
    // Sound formats 13 and 14 are not played; 7 is, and an empty message too.
    for (uint8_t first : {0xD2, 0xE2, 0x72, 0x7F}) buffer().push(audio(40, first), false);
    buffer().push(message(8, 50, {}), false);
    EXPECT_EQ(laneCount(0), 3u);
    // Data and type 23 have lanes of their own.
    buffer().push(message(18, 60, {2, 0, 1, 'x'}), false);
    buffer().push(message(23, 60, {1}), false);
    EXPECT_EQ(laneCount(2), 1u);
    EXPECT_EQ(laneCount(3), 1u);
    // Video sets the received times; popping takes the oldest.
    EXPECT_EQ(buffer().lastVideoReceivedMs, 30);
    EXPECT_EQ(buffer().lastReceivedMs, 30);
    StreamMessage* first = buffer().pop(1);
    EXPECT_EQ(first->timestamp(), 10u);
    delete first;
    EXPECT_EQ(buffer().popAndNext(1)->timestamp(), 30u);
    EXPECT_EQ(buffer().laneBytes(1), 2.0);
    // While a restart is awaited only the message at the last video time is
    // taken.
    core.setAwaitingRestart(true);
    buffer().push(video(31, 0x27), false);
    buffer().push(video(30, 0x27), false);
    EXPECT_EQ(laneCount(1), 2u);
    // Without a buffer time nothing is taken unless forced.
    core.setAwaitingRestart(false);
    buffer().setBufferTime(0);
    buffer().push(audio(70), false);
    buffer().push(audio(80), true);
    EXPECT_EQ(laneCount(0), 4u);
}

// Nothing may pile up without limit while no decoder takes the messages:
// past 64 MiB the oldest of the growing lane go.
TEST_F(StreamBufferTest, TheLanesHoldAtMostSixtyFourMebibytes) {
    std::vector<uint8_t> big(1 << 20, 0);
    big[0] = 0x22;
    for (uint32_t i = 0; i < 70; ++i) buffer().push(message(8, i * 10, big), true);
    EXPECT_EQ(buffer().laneBytes(0), double(64u << 20));
    EXPECT_EQ(buffer().droppedForRoom, 6u);
    EXPECT_EQ(buffer().head(0)->timestamp(), 60u);
}

TEST_F(StreamBufferTest, UnderrunsRaiseTheBufferTimeToFiveThenTenSeconds) {
    const auto underrun = [&] {
        {
            CriticalSectionGuard guard(buffer().lock());
            buffer().buffering = false;
        }
        buffer().enterBuffering();
        return core.bufferTimeRequestedMs();
    };
    EXPECT_EQ(underrun(), 5000u);
    EXPECT_EQ(underrun(), 10000u);
    EXPECT_EQ(underrun(), 10000u);
    EXPECT_EQ(core.rebufferCount(), 3);
    LoggingCore other;
    other.setBufferTimeRequest(15000);
    other.onStreamBegin(true);
    {
        CriticalSectionGuard guard(other.buffer().lock());
        other.buffer().buffering = false;
    }
    other.buffer().enterBuffering();
    EXPECT_EQ(other.bufferTimeRequestedMs(), 15000u);
    EXPECT_TRUE(other.buffer().buffering);
}

TEST_F(StreamBufferTest, ALoneStartMarkerSpansOne) {
    buffer().push(video(1, 0x52), false);
    EXPECT_EQ(buffer().laneSpanMs(1), 1.0);
    buffer().push(video(100, 0x17), false);
    buffer().push(video(340, 0x27), false);
    // Measured from the message after the marker.
    EXPECT_EQ(buffer().laneSpanMs(1), 240.0);
    EXPECT_EQ(buffer().laneSpanMs(0), 0.0);
}

// ---- Latches

class LatchTest : public StreamBufferTest {
protected:
    // The poster at a time at least 100 ms after the last.
    Values post(int32_t at) {
        core.now = at;
        core.log.clear();
        core.postLatchedStreamStatus();
        return core.log;
    }
};

TEST_F(LatchTest, EmptyAndFullComeInTheOrderTheyWereLatched) {
    buffer().fullAt = 5000;
    buffer().emptyAt = 5020;
    EXPECT_EQ(post(6000), (Values{"NetStream.Buffer.Full", "NetStream.Buffer.Empty"}));
    buffer().emptyAt = 6050;
    buffer().fullAt = 6080;
    EXPECT_EQ(post(7000), (Values{"NetStream.Buffer.Empty", "NetStream.Buffer.Full"}));
    // A lone Full is reported and marks the Full as seen.
    buffer().reset(0, false);
    EXPECT_FALSE(buffer().fullSeen);
    buffer().fullAt = 7100;
    EXPECT_EQ(post(8000), (Values{"NetStream.Buffer.Full"}));
    EXPECT_TRUE(buffer().fullSeen);
    EXPECT_EQ(buffer().fullAt, StreamBuffer::kNotLatched);
}

TEST_F(LatchTest, PlayStateLatchesPostInTheirFixedOrder) {
    buffer().latchSeek(12345);
    EXPECT_EQ(post(2000),
              (Values{"NetStream.Seek.Notify Seeking 12345;client-inBufferSeek", "NetStream.Play.Start"}));
    EXPECT_TRUE(core.playStarted());
    buffer().latchPlay(true);
    EXPECT_EQ(post(3000), (Values{"NetStream.Play.Start", "NetStream.Play.Stop", "NetStream.Buffer.Flush"}));
    EXPECT_TRUE(buffer().stopFlag);
    EXPECT_TRUE(core.playStopped());
    buffer().latchPause(true);
    buffer().latchPause(false);
    buffer().latchStep();
    buffer().fullAt = 3500;
    buffer().latchFlush();
    buffer().latchFlush();
    buffer().stopFlag = false;
    EXPECT_EQ(post(4000),
              (Values{"NetStream.Pause.Notify", "NetStream.Unpause.Notify", "NetStream.Step.Notify",
                      "NetStream.Play.Start", "NetStream.Buffer.Full", "NetStream.Buffer.Flush"}));
    buffer().latchFlush();
    EXPECT_TRUE(post(5000).empty());
}

TEST_F(LatchTest, ThePosterRunsAtMostOnceEveryHundredMilliseconds) {
    buffer().latchPause(true);
    EXPECT_EQ(post(2000), (Values{"NetStream.Pause.Notify"}));
    buffer().latchPause(false);
    EXPECT_TRUE(post(2060).empty());
    EXPECT_TRUE(post(2099).empty());
    EXPECT_EQ(post(2100), (Values{"NetStream.Unpause.Notify"}));
    // Compared unsigned: a clock that wrapped round still posts.
    buffer().latchPause(true);
    EXPECT_EQ(post(50), (Values{"NetStream.Pause.Notify"}));
}

TEST_F(LatchTest, AStepsNoticeGoesBeforeItsEndHoweverSoonAfterTheLastPost) {
    buffer().latchPause(true);
    EXPECT_EQ(post(2000), (Values{"NetStream.Pause.Notify"}));
    // A step made 40 ms later that completes at once: its end posts what
    // is latched first, or Step.Complete would come before Step.Notify.
    buffer().latchStep();
    EXPECT_TRUE(post(2040).empty());
    core.now = 2040;
    core.log.clear();
    buffer().postLatched(true);
    EXPECT_EQ(core.log, (Values{"NetStream.Step.Notify", "NetStream.Play.Start"}));
    EXPECT_TRUE(post(2200).empty());
}

TEST_F(LatchTest, WithoutABufferTimeNothingIsPostedOrCleared) {
    core.setBufferTimeRequest(0);
    buffer().latchPause(true);
    buffer().fullAt = 1500;
    EXPECT_TRUE(post(5000).empty());
    EXPECT_EQ(buffer().fullAt, 1500u);
    core.setBufferTimeRequest(1000);
    EXPECT_EQ(post(6000), (Values{"NetStream.Pause.Notify", "NetStream.Buffer.Full"}));
}

TEST_F(LatchTest, MoreThanTheBufferTimeMaxPlaysALiveStreamFaster) {
    core.setBufferTimeRequest(1000);
    core.setBufferTimeMaxMs(4000);
    const struct {
        uint32_t buffered;
        int32_t step;
    } cases[] = {{10500, 16}, {8000, 32}, {5000, 64}, {3900, 0}};
    for (const auto& c : cases) {
        buffer().reset(0, false);
        buffer().pushData(message(18, 0, {5}));
        buffer().pushData(message(18, c.buffered, {5}));
        EXPECT_EQ(buffer().lengthMs(true), c.buffered);
        EXPECT_EQ(buffer().catchUpStep(), c.step) << c.buffered;
    }
    // Recorded content plays at its own pace; bytes made by script do not.
    buffer().progressivePlay = true;
    buffer().pushData(message(18, 20000, {5}));
    EXPECT_EQ(buffer().catchUpStep(), 0);
    core.setDataGenerationMode(true);
    EXPECT_EQ(buffer().catchUpStep(), 16);
    // Without audio, the stream clock itself runs 1/16 faster.
    buffer().startClock(0);
    core.now = 1016;
    const int32_t first = buffer().streamTimeMs();
    core.now = 1032;
    EXPECT_EQ(buffer().streamTimeMs(), first + 16 + 1);
    core.setBufferTimeMaxMs(0);
    EXPECT_EQ(buffer().catchUpStep(), 0);
}

// ---- Audio through the mixer

// A mixer of two 1,024-frame buffers of 16-bit stereo at 44.1 kHz that
// plays nothing, and its player's side on a clock the test sets.
class SilentMix : public SoundMix {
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
    // Buffer i is rendered and handed to the device, which starts it at once.
    void play(int buffers) {
        for (int i = 0; i < buffers; ++i) play(i, i + 1);
    }
    // Buffers first to last - 1 alone.
    void play(int first, int last) {
        for (int i = first; i < last; ++i) {
            fillBuffer(i & 1, 0);
            setBufferPlayTime(i & 1, 0);
        }
    }

private:
    bool open_ = false;
};
class ClockPlayer : public MixerPlayer {
public:
    void queueSoundComplete(MixerChannel* c) override { c->release(); }
    int32_t soundTimeMs() const override { return now; }
    std::atomic<int32_t> now{5000};
};

// 22.05 kHz 8-bit mono PCM: 2,205 bytes every 100 ms.
StreamMessage* pcm(uint32_t time) {
    std::vector<uint8_t> bytes(2206, 128);
    bytes[0] = 0x38;
    return message(8, time, bytes);
}

class StreamAudioTest : public StreamBufferTest {
protected:
    void SetUp() override {
        mix.init(&lock);
        begin(1000);
        buffer().useMixer(&mix, &sounds);
    }
    void TearDown() override {
        buffer().stopAudio();
        mix.shutdown();
    }
    PlatformCriticalSection lock;
    SilentMix mix;
    ClockPlayer sounds;
};

TEST_F(StreamAudioTest, PcmAudioPlaysThroughAChannelWhosePlayedSamplesDriveTheStreamTime) {
    // Audio no decoder of the stream can turn into PCM yet waits in its lane.
    buffer().push(audio(0), false);
    buffer().serviceAudio();
    EXPECT_EQ(buffer().channel(), nullptr);
    buffer().reset(0, false);
    for (uint32_t t = 400; t <= 1500; t += 100) buffer().push(pcm(t), false);
    EXPECT_EQ(buffer().channel(), nullptr);
    EXPECT_FALSE(buffer().buffering);
    buffer().serviceAudio();
    MixerChannel* channel = buffer().channel();
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(mix.channelCount(), 1);
    EXPECT_EQ(buffer().audioFormatCode, 0x8);
    // The clock starts at the first message's time; 300 ms are handed on.
    EXPECT_EQ(buffer().streamTimeMs(), 400);
    EXPECT_EQ(laneCount(0), 9u);
    // Four buffers rendered, two of them played: 2 x 512 frames at 22.05 kHz
    // count as 2,048 samples at 44.1 kHz.
    mix.play(4);
    EXPECT_EQ(channel->played.load(), 2048);
    EXPECT_EQ(buffer().streamTimeMs(), 400 + 46);
    // Between the device's buffers the clock runs on the sound clock.
    sounds.now += 10;
    EXPECT_EQ(buffer().streamTimeMs(), 400 + 56);
    buffer().serviceAudio();
    EXPECT_EQ(core.timeSeconds(), 0.456);
    // A format change makes a new channel starting at that message's time.
    buffer().reset(0, false);
    auto* stereo = message(8, 2000, std::vector<uint8_t>(4411, 0));
    stereo->payload()[0] = 0x3F;
    buffer().push(stereo, false);
    buffer().latchFlush();
    buffer().checkFull(nullptr);
    buffer().serviceAudio();
    ASSERT_NE(buffer().channel(), nullptr);
    EXPECT_EQ(buffer().audioFormatCode, 0xF);
    EXPECT_EQ(buffer().streamTimeMs(), 2000);
    EXPECT_EQ(mix.channelCount(), 1);
}

// While the device plays buffers that carry none of the channel's samples
// (its ring ran dry), the clock holds at what was heard: it does not run on
// the sound clock, to fall back each time such a buffer is done.
TEST_F(StreamAudioTest, TheClockHoldsWhileTheDeviceTakesBuffersWithoutTheChannel) {
    for (uint32_t t = 400; t <= 1500; t += 100) buffer().push(pcm(t), false);
    buffer().serviceAudio();
    MixerChannel* channel = buffer().channel();
    ASSERT_NE(channel, nullptr);
    // 300 ms handed on: 13 buffers of 512 frames at 22.05 kHz and a part.
    mix.play(0, 20);
    const int32_t heard = buffer().streamTimeMs();
    EXPECT_EQ(channel->lastHeard.load(), 0);
    std::vector<int32_t> times;
    for (int i = 20; i < 23; ++i) {
        mix.play(i, i + 1);
        for (int step = 0; step < 2; ++step) {
            sounds.now += 10;
            times.push_back(buffer().streamTimeMs());
        }
    }
    EXPECT_EQ(times, std::vector<int32_t>(6, heard));
}

// The sound clock moves with the frames, the device takes buffers by its
// own clock: after a late frame it took two at once, and the clock runs on
// between buffers only as far as the one the device plays, so the next
// buffer done never sets the time back.
TEST_F(StreamAudioTest, TheClockRunsOnNoFurtherThanTheBufferTheDevicePlays) {
    for (uint32_t t = 400; t <= 1500; t += 100) buffer().push(pcm(t), false);
    buffer().serviceAudio();
    ASSERT_NE(buffer().channel(), nullptr);
    // Two buffers of 23.2 ms played, the third in the device.
    mix.play(0, 4);
    std::vector<int32_t> times{buffer().streamTimeMs()};
    for (int frame = 0; frame < 2; ++frame) {
        sounds.now += 20;
        times.push_back(buffer().streamTimeMs());
    }
    mix.play(4, 5);
    times.push_back(buffer().streamTimeMs());
    sounds.now += 20;
    times.push_back(buffer().streamTimeMs());
    EXPECT_EQ(times, (std::vector<int32_t>{446, 466, 470, 470, 490}));
    // Every sound stopped (older content keeps the channel's last buffer
    // heard): no buffer comes back, and the time runs on with the frames.
    mix.stopAll();
    ASSERT_EQ(buffer().channel()->mixer, nullptr);
    std::vector<int32_t> stopped;
    for (int frame = 0; frame < 3; ++frame) {
        sounds.now += 20;
        stopped.push_back(buffer().streamTimeMs());
    }
    EXPECT_EQ(stopped, (std::vector<int32_t>{510, 530, 550}));
}

// The device closes and opens again (the player paused and resumed): the
// two buffers it held are gone, and the first two filled after it opens hand
// none back. The time holds through it and never falls, the channel silent
// at the resume or not.
TEST_F(StreamAudioTest, TheClockNeverFallsWhenTheDeviceClosesAndOpensAgain) {
    for (bool silentAtResume : {true, false}) {
        SCOPED_TRACE(silentAtResume ? "silent at the resume" : "playing at the resume");
        buffer().reset(0, false);
        for (uint32_t t = 400; t <= 1500; t += 100) buffer().push(pcm(t), false);
        buffer().serviceAudio();
        MixerChannel* channel = buffer().channel();
        ASSERT_NE(channel, nullptr);
        // Two buffers played, the third in the device and the fourth
        // behind it; the clock has run on to the end of the third.
        mix.play(0, 4);
        sounds.now += 40;
        std::vector<int32_t> times{buffer().streamTimeMs()};
        mix.closeDevice(0);
        times.push_back(buffer().streamTimeMs());
        sounds.now += 20;
        times.push_back(buffer().streamTimeMs());
        mix.openDevice();
        channel->silent = silentAtResume;
        for (int i = 4; i < 8; ++i) {
            mix.play(i, i + 1);
            times.push_back(buffer().streamTimeMs());
            sounds.now += 20;
            times.push_back(buffer().streamTimeMs());
        }
        channel->silent = false;
        for (size_t i = 1; i < times.size(); ++i)
            EXPECT_GE(times[i], times[i - 1]) << "read " << i << " of " << ::testing::PrintToString(times);
        // What the lost buffers carried counts: the time is where the sound
        // heard after the resume starts (four buffers of 23.2 ms on), then
        // moves with the buffers played.
        EXPECT_EQ(times[1], 493);
        EXPECT_EQ(times.back(), silentAtResume ? 493 : 559);
        buffer().stopAudio();
    }
}

// The device's thread hands buffers back while the tick reads where it is:
// each read has the played count and the sound clock of one buffer done.
TEST_F(StreamAudioTest, TheTickReadsThePositionOfOneBufferWhileTheDeviceHandsBackTheNext) {
    for (uint32_t t = 400; t <= 1500; t += 100) buffer().push(pcm(t), false);
    buffer().serviceAudio();
    MixerChannel* channel = buffer().channel();
    ASSERT_NE(channel, nullptr);
    channel->perBuffer[0] = channel->perBuffer[1] = 1024;
    channel->bufferDone(0, 0);
    // The tick reads for as long as the device hands buffers back.
    constexpr int kBuffers = 1000000;
    std::atomic<bool> running{false};
    std::atomic<int> handed{0};
    std::thread device([&] {
        running = true;
        for (int k = 1; k <= kBuffers; ++k) {
            channel->perBuffer[0] = channel->perBuffer[1] = 1024;
            sounds.now = 5000 + k;
            channel->bufferDone(k, 0);
            handed = k;
        }
    });
    while (!running.load()) std::this_thread::yield();
    int mixed = 0;
    while (handed.load() < kBuffers) {
        const MixerChannel::DevicePosition p = channel->devicePosition();
        if (p.played != 1024 * (p.lastOutputMs - 4999) || p.inFlight != 1024 || p.lastHeard != 1024) ++mixed;
    }
    device.join();
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(channel->devicePosition().played, 1024 * (kBuffers + 1));
}

TEST_F(StreamAudioTest, TheRunDryCallBackKeepsTheChannelAndSilenceStopsTheCount) {
    EXPECT_EQ(StreamBuffer::streamChannelReset(nullptr), 1);
    for (uint32_t t = 0; t <= 1000; t += 100) buffer().push(pcm(t), false);
    buffer().serviceAudio();
    MixerChannel* channel = buffer().channel();
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->samplesLeft.load(), 0x100000);
    mix.play(1);
    EXPECT_EQ(channel->samplesLeft.load(), 0x100000 - 512);
    // Run out: the call-back presets the count again and clears silence.
    channel->samplesLeft = 100;
    channel->silent = false;
    mix.play(1);
    EXPECT_EQ(channel->samplesLeft.load(), 0x100000);
    EXPECT_FALSE(channel->ranDry.load());
    // A silent channel pulls nothing and counts nothing.
    channel->silent = true;
    const int before = channel->perBuffer[0] + channel->perBuffer[1];
    mix.play(2);
    EXPECT_EQ(channel->perBuffer[0] + channel->perBuffer[1], 0);
    EXPECT_GT(before, 0);
    // A call-back asked for runs at once and ends the silence.
    channel->callbackRequested = true;
    mix.play(1);
    EXPECT_FALSE(channel->silent.load());
    EXPECT_FALSE(channel->callbackRequested.load());
}

TEST_F(StreamAudioTest, ALiveStreamOverItsBufferTimeMaxPlaysItsChannelFaster) {
    core.setBufferTimeMaxMs(4000);
    for (uint32_t t = 0; t <= 1000; t += 100) buffer().push(pcm(t), false);
    buffer().serviceAudio();
    MixerChannel* channel = buffer().channel();
    ASSERT_NE(channel, nullptr);
    EXPECT_FALSE(channel->hasTimeScale());
    mix.play(1);
    EXPECT_EQ(channel->perBuffer[0], 1024);
    // 10,500 ms buffered: one frame more for every 16 (512 + 32 pulled).
    buffer().pushData(message(18, 10500, {5}));
    buffer().serviceAudio();
    EXPECT_TRUE(channel->hasTimeScale());
    mix.play(2);
    EXPECT_EQ(channel->perBuffer[1], 2 * (512 + 32));
}

TEST_F(StreamAudioTest, AChannelThatFindsNothingToPlaySilencesTheStreamUntilItsBufferFillsAgain) {
    buffer().setBufferTime(100);
    for (uint32_t t = 0; t <= 200; t += 100) buffer().push(pcm(t), false);
    buffer().serviceAudio();
    MixerChannel* channel = buffer().channel();
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(laneCount(0), 0u);
    // 6,615 frames handed on: the 13th buffer of 512 finds the ring empty.
    mix.play(14);
    buffer().serviceAudio();
    EXPECT_TRUE(buffer().buffering);
    EXPECT_TRUE(channel->silent.load());
    mix.play(2);
    mix.play(2);
    // Silence counts nothing: the count stays at the frames handed on.
    EXPECT_EQ(channel->played.load(), 6615 * 2);
    // More audio and the end of the data: full again, the channel plays on.
    buffer().push(pcm(300), false);
    buffer().latchFlush();
    buffer().checkFull(nullptr);
    buffer().serviceAudio();
    EXPECT_FALSE(channel->silent.load());
    EXPECT_EQ(buffer().channel(), channel);
    mix.play(4);
    EXPECT_GT(channel->played.load(), 6615 * 2);
}

TEST_F(StreamAudioTest, AResetStopsTheChannelAndKeepsItsPlayedCountOnlyWhenAsked) {
    for (uint32_t t = 0; t <= 1000; t += 100) buffer().push(pcm(t), false);
    buffer().serviceAudio();
    mix.play(4);
    buffer().reset(0, true);
    EXPECT_EQ(buffer().playedSamples, 2048);
    EXPECT_EQ(buffer().channel(), nullptr);
    EXPECT_EQ(mix.channelCount(), 0);
    EXPECT_EQ(laneCount(0), 8u);
    buffer().reset(0, false);
    EXPECT_EQ(buffer().playedSamples, 0);
    EXPECT_EQ(laneCount(0), 0u);
}

TEST_F(StreamAudioTest, TheMixersThreadPullsWhileTheTickFeedsAndResets) {
    // The reset takes the mixer's lock inside the buffer lock while the
    // mixer's thread renders under its own: no deadlock, no race.
    // The device opens with the first channel, before the thread renders.
    for (uint32_t t = 0; t <= 1000; t += 100) buffer().push(pcm(t), false);
    buffer().serviceAudio();
    ASSERT_NE(buffer().channel(), nullptr);
    std::atomic<bool> done{false};
    std::thread mixer([&] {
        while (!done.load()) mix.play(1);
    });
    uint32_t t = 1100;
    for (int round = 0; round < 200; ++round) {
        for (int i = 0; i < 12; ++i, t += 100) buffer().push(pcm(t), false);
        buffer().serviceAudio();
        (void)buffer().streamTimeMs();
        if (round % 10 == 9) {
            buffer().reset(0, (round / 10) % 2 == 0);
            EXPECT_EQ(mix.channelCount(), 0);
        }
    }
    done = true;
    mixer.join();
    // Every reset stopped the channel; the tick after it made a new one.
    EXPECT_EQ(mix.channelsStarted(), 20u);
    EXPECT_EQ(mix.channelCount(), 0);
}

// ---- Publishing

class PublishBufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        publish().setBufferTime(300);
        publish().setStreamId(1);
    }
    PublishBuffer& publish() { return core.publishBuffer(); }
    LoggingCore core;
};

TEST_F(PublishBufferTest, TheDropRulesKeepTheLanesWithinTheBufferTime) {
    EXPECT_EQ(publish().bufferTime(), 500u);
    publish().setBufferTime(0);
    EXPECT_EQ(publish().bufferTime(), 0u);
    publish().setBufferTime(800);
    EXPECT_EQ(publish().bufferTime(), 800u);
    publish().setBufferTime(500);
    struct Case {
        uint32_t buffered;
        uint8_t frame;
        uint32_t audioLeft, videoLeft;
    } cases[] = {
        {760, 0x27, 1, 0},  // half over: the video lane and an inter frame go
        {760, 0x17, 1, 1},  // a key frame stays
        {1100, 0x17, 0, 1}, // twice over: both lanes go
    };
    for (const Case& c : cases) {
        publish().reset();
        publish().push(video(0, 0x17));
        publish().push(audio(c.buffered));
        EXPECT_EQ(publish().bufferedSpan(), c.buffered);
        core.now = 2000;
        publish().push(video(c.buffered + 5, c.frame));
        EXPECT_EQ(publish().laneCount(0), c.audioLeft) << c.buffered;
        EXPECT_EQ(publish().laneCount(1), c.videoLeft) << c.buffered;
        EXPECT_EQ(publish().fullAt, 2000u);
    }
    // Over the buffer time but not by half: a disposable inter frame goes, an
    // inter frame stays.
    publish().reset();
    publish().push(video(0, 0x17));
    publish().push(audio(600));
    publish().push(video(610, 0x37));
    publish().push(video(620, 0x27));
    EXPECT_EQ(publish().laneCount(1), 2u);
    EXPECT_EQ(publish().laneSpan(1), 620.0);
    // Without a stream id nothing is taken.
    publish().setStreamId(0);
    publish().push(audio(700));
    EXPECT_EQ(publish().laneCount(0), 1u);
}

TEST_F(PublishBufferTest, PullsStampTheStreamIdAndTheReportsGoOutAfterTheLockIsReleased) {
    publish().setStreamId(9);
    publish().push(audio(100));
    publish().push(video(120, 0x17));
    int32_t id = 0, ts = 0;
    StreamMessage* m = PublishBuffer::pullVideo(&publish(), 0, &id, &ts);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(id, 9);
    EXPECT_EQ(ts, 120);
    EXPECT_EQ(m->streamId(), 9u);
    delete m;
    core.now = 3000;
    delete PublishBuffer::pullAudio(&publish(), 0, &id, &ts);
    EXPECT_EQ(PublishBuffer::pullAudio(&publish(), 0, &id, &ts), nullptr);
    EXPECT_EQ(publish().emptyAt, 3000u);
    publish().fullAt = 2500;
    // A status handler on another thread may pull while the report runs.
    bool pulledMeanwhile = false;
    core.onStatus = [&] {
        auto other = std::async(std::launch::async, [&] { return publish().bufferedSpan(); });
        pulledMeanwhile = other.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        if (pulledMeanwhile) other.get();
    };
    core.now = 4000;
    core.postLatchedStreamStatus();
    EXPECT_EQ(core.log, (Values{"NetStream.Buffer.Full", "NetStream.Buffer.Empty"}));
    EXPECT_TRUE(pulledMeanwhile);
    core.onStatus = nullptr;
    // At most once a second.
    core.log.clear();
    publish().fullAt = 4100;
    core.now = 4999;
    core.postLatchedStreamStatus();
    EXPECT_TRUE(core.log.empty());
    core.now = 5000;
    core.postLatchedStreamStatus();
    EXPECT_EQ(core.log, (Values{"NetStream.Buffer.Full"}));
}

// The receive side, the feeder, the main thread's tick and the mixer's and
// sender's threads on one stream.
TEST(StreamBufferThreads, EverySideOfAStreamWorksOnItsBuffersAtOnce) {
    LoggingCore core;
    core.setBufferTimeRequest(1000);
    core.onStreamBegin(true);
    core.publishBuffer().setBufferTime(500);
    core.publishBuffer().setStreamId(1);
    constexpr int kMessages = 4000;
    std::atomic<bool> received{false};
    std::atomic<int> popped{0}, pulled{0};
    StreamBuffer& buffer = core.buffer();
    std::thread network([&] {
        for (int i = 0; i < kMessages; ++i) {
            buffer.push(i % 2 ? audio(uint32_t(i)) : video(uint32_t(i), 0x17), true);
            if (i % 500 == 0) buffer.latchPlay(false);
        }
        buffer.latchFlush();
        received = true;
    });
    std::thread feeder([&] {
        while (!received || buffer.head(0) || buffer.head(1)) {
            for (int lane = 0; lane < 2; ++lane)
                if (StreamMessage* m = buffer.pop(lane)) {
                    delete m;
                    ++popped;
                }
            buffer.latchPause(popped % 2 == 0);
        }
    });
    std::atomic<bool> published{false};
    std::thread publisher([&] {
        for (int i = 0; i < kMessages; ++i)
            core.publishBuffer().push(i % 3 ? audio(uint32_t(i)) : video(uint32_t(i), 0x17));
        published = true;
    });
    // The sender pulls until the publisher is done and the lanes are empty.
    std::thread sender([&] {
        int32_t id, ts;
        while (!published || core.publishBuffer().bufferedSpan() != 0) {
            for (auto pullLane : {&PublishBuffer::pullAudio, &PublishBuffer::pullVideo})
                if (StreamMessage* m = pullLane(&core.publishBuffer(), 0, &id, &ts)) {
                    delete m;
                    ++pulled;
                }
        }
    });
    std::thread mixer([&] {
        for (int i = 0; i < kMessages; ++i) (void)buffer.lengthMs(true);
    });
    for (int i = 0; i < 200; ++i) {
        core.now = 1000 + 100 * (i + 1);
        core.postLatchedStreamStatus();
        (void)buffer.newestTimestamp();
    }
    network.join();
    feeder.join();
    publisher.join();
    sender.join();
    mixer.join();
    EXPECT_EQ(popped.load(), kMessages);
    EXPECT_GT(pulled.load(), 0);
    core.now += 1000;
    core.postLatchedStreamStatus();
    EXPECT_NE(std::find(core.log.begin(), core.log.end(), "NetStream.Buffer.Flush"), core.log.end());
}

TEST_F(StreamBufferTest, TheFrameRateComesFromTheLast16FramesAndFallsToZeroWithoutFrames) {
    for (int i = 0; i < 16; ++i) {
        core.countRenderedFrame(true);
        core.now += 40;
    }
    // 16 frames 40 ms apart: 15 intervals over 600 ms.
    EXPECT_DOUBLE_EQ(core.currentFps(), 25.0);
    core.countRenderedFrame(false);
    EXPECT_GT(core.currentFps(), 0.0);
    core.now += 4100;
    core.countRenderedFrame(false);
    EXPECT_EQ(core.currentFps(), 0.0);
    // The count starts again: 15 frames give no figure yet.
    for (int i = 0; i < 15; ++i) {
        core.countRenderedFrame(true);
        core.now += 20;
    }
    EXPECT_EQ(core.currentFps(), 0.0);
}

} // namespace
} // namespace player
