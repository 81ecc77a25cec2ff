// The stream-sound player end to end, through the audio stand-in's WAV sink
// on the virtual clock: buffering and its end, the 3 s drop, catch-up, the
// blocks decoded during the hold, format switches, the clock, and voice
// streams with jitter, loss and reordering from a fake feed; and through a
// channel of a mixer instead.
#include "player/media/StreamSoundPlayer.h"

#include "host/audiotoolbox/AudioOutput.h"
#include "host/foundation/HostClock.h"
#include "player/foundation/PlatformCriticalSection.h"
#include "player/media/G711Codec.h"
#include "player/media/MixerChannel.h"
#include "player/media/SoundMix.h"
#include "player/media/StreamMessage.h"

#include <gtest/gtest.h>
#include <speex/speex.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace player {
namespace {

constexpr int kPcm44Mono = 0x3E; // little-endian PCM, 44.1 kHz, 16-bit, mono
constexpr int kMuLaw = 0x82;     // G.711 mu-law, 8 kHz, 16-bit, mono
constexpr int kSpeexWb = 0xB2;

std::unique_ptr<StreamMessage> message(int format, const std::vector<uint8_t>& data, uint32_t t) {
    auto m = std::make_unique<StreamMessage>(uint32_t(data.size() + 1));
    m->setType(StreamMessage::kAudio);
    m->resizePayload(uint32_t(data.size() + 1));
    m->payload()[0] = uint8_t(format);
    if (!data.empty()) std::memcpy(m->payload() + 1, data.data(), data.size());
    m->setTimestamp(t);
    return m;
}

std::unique_ptr<StreamMessage> endOfData(uint32_t t) {
    auto m = std::make_unique<StreamMessage>(0);
    m->setType(StreamMessage::kAudio);
    m->setTimestamp(t);
    return m;
}

// `frames` samples of 16-bit mono, sample i of the message = base + i.
std::vector<uint8_t> pcm(int frames, int base) {
    std::vector<uint8_t> b(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        int16_t v = int16_t(base + i);
        std::memcpy(&b[size_t(2 * i)], &v, 2);
    }
    return b;
}

// Reads the clock before and after each block handed back, while reading.
// The queue's thread may hand blocks back while the test reads: the readings
// are kept in the order taken.
class ReadingPlayer : public StreamSoundPlayer {
public:
    ReadingPlayer() : StreamSoundPlayer(nullptr, nullptr) {}
    void blockPlayed(StreamBlock* block) override {
        if (reading) read();
        StreamSoundPlayer::blockPlayed(block);
        if (reading) read();
    }
    void read() {
        std::lock_guard<std::mutex> hold(timesLock);
        times.push_back(clock());
    }
    std::atomic<bool> reading{false};
    std::mutex timesLock;
    std::vector<int32_t> times;
};

class StreamPlayerTest : public ::testing::Test {
public:
    void SetUp() override {
        hostfoundation::HostClock::useVirtual();
        start_ = hostfoundation::HostClock::nowNanos();
        wav_ = ::testing::TempDir() + "stream-player-" + std::to_string(getpid()) + ".wav";
        hostaudio::configureOutput({hostaudio::OutputSink::Wav, wav_});
    }
    void TearDown() override {
        hostaudio::configureOutput({});
        hostfoundation::HostClock::useReal();
        std::remove(wav_.c_str());
    }
    void at(StreamSoundPlayer& p, double seconds) {
        hostfoundation::HostClock::advanceToNanos(start_ + hostfoundation::secondsToNanos(seconds));
        p.output()->settle();
    }
    int push(StreamSoundPlayer& p, int format, const std::vector<uint8_t>& data, uint32_t t) {
        auto m = message(format, data, t);
        return p.push(*m, nullptr);
    }
    std::vector<int16_t> wavSamples() {
        std::ifstream in(wav_, std::ios::binary);
        std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<int16_t> s(b.size() > 44 ? (b.size() - 44) / 2 : 0);
        if (!s.empty()) std::memcpy(s.data(), b.data() + 44, s.size() * 2);
        return s;
    }

    SpeakerManager speakers;
    int64_t start_ = 0;
    std::string wav_;
};

TEST_F(StreamPlayerTest, BuffersToTheTargetThenPlaysTheHeldBlocksInOrder) {
    {
        StreamSoundPlayer p(&speakers, nullptr);
        EXPECT_EQ(speakers.count(), 1);
        EXPECT_TRUE(p.isBuffering());
        EXPECT_FALSE(p.voiceMode());
        // 441 samples = 10 ms each; the target of an empty estimator is 120 ms.
        for (int k = 0; k < 11; ++k) {
            EXPECT_EQ(push(p, kPcm44Mono, pcm(441, 1000 * k), uint32_t(10 * k)), 441);
            EXPECT_TRUE(p.isBuffering()) << k;
            EXPECT_TRUE(p.output()->isHeld());
        }
        EXPECT_EQ(p.bufferedMs(), 110);
        EXPECT_TRUE(p.hasData());
        EXPECT_EQ(push(p, kPcm44Mono, pcm(441, 11000), 110), 441);
        EXPECT_FALSE(p.output()->isHeld());
        EXPECT_TRUE(p.output()->isRunning());
        // The two queue buffers (100 ms each) took all twelve blocks.
        EXPECT_EQ(p.bufferedMs(), 0);
        for (int ms = 5; ms <= 300; ms += 5) at(p, ms / 1000.0);
        EXPECT_EQ(p.bufferedMs(), 0);
        // Run dry: buffering again, the clock stops where the audio ended.
        EXPECT_TRUE(p.isBuffering());
    }
    ASSERT_TRUE(hostaudio::finishOutput());
    std::vector<int16_t> s = wavSamples();
    // The twelve held blocks play first, whole and in order.
    ASSERT_GE(s.size(), 12u * 441);
    for (int k = 0; k < 12; ++k)
        for (int i = 0; i < 441; ++i) ASSERT_EQ(s[size_t(441 * k + i)], 1000 * k + i) << k << "," << i;
    EXPECT_EQ(speakers.count(), 0);
}

TEST_F(StreamPlayerTest, AnEmptyMessageEndsBufferingAndMarksIdle) {
    StreamSoundPlayer p(&speakers, nullptr);
    EXPECT_TRUE(speakers.allIdle());
    push(p, kPcm44Mono, pcm(441, 0), 0);
    EXPECT_FALSE(speakers.allIdle());
    EXPECT_TRUE(p.isBuffering());
    auto end = endOfData(10);
    EXPECT_EQ(p.push(*end, nullptr), 0);
    EXPECT_FALSE(p.output()->isHeld());
    EXPECT_TRUE(p.output()->isRunning());
    EXPECT_TRUE(speakers.allIdle());
    EXPECT_FALSE(p.hasData()); // idle, though 10 ms are still to play
    // With nothing buffered an empty message leaves the player buffering.
    StreamSoundPlayer q(nullptr, nullptr);
    EXPECT_EQ(q.push(*end, nullptr), 0);
    EXPECT_TRUE(q.isBuffering());
}

TEST_F(StreamPlayerTest, MoreThanThreeSecondsDropsDownToTheTarget) {
    StreamSoundPlayer p(nullptr, nullptr);
    // 50 ms messages, never played: the buffer grows (slowed by catch-up).
    uint32_t t = 0;
    int pushed = 0;
    while (p.bufferedMs() < 3000 && pushed < 200) {
        push(p, kPcm44Mono, pcm(2205, 0), t);
        t += 50;
        ++pushed;
    }
    ASSERT_GE(p.bufferedMs(), 3000);
    // Catch-up kept less than was pushed.
    EXPECT_LT(p.bufferedMs(), pushed * 50);
    const int buffered = p.bufferedMs();
    const int target = p.targetMs();
    EXPECT_EQ(target, 120);
    push(p, kPcm44Mono, pcm(2205, 0), t);
    t += 50;
    EXPECT_EQ(p.skipMs(), 3000 - target - 50);
    // 2,830 ms of messages go: 57 of them, then audio is taken again.
    int dropped = 0;
    while (p.skipMs() > 0 && dropped < 100) {
        push(p, kPcm44Mono, pcm(2205, 0), t);
        t += 50;
        ++dropped;
        EXPECT_EQ(p.bufferedMs(), buffered);
    }
    EXPECT_EQ(dropped, 57);
    // Still over 3 s (nothing played): the next message starts a new drop.
    push(p, kPcm44Mono, pcm(2205, 0), t);
    EXPECT_EQ(p.skipMs(), 2830);
    // An empty message cancels the drop.
    auto end = endOfData(t);
    p.push(*end, nullptr);
    EXPECT_EQ(p.skipMs(), 0);
}

TEST_F(StreamPlayerTest, CatchUpShortensBlocksOnlyWhenTheBufferIsOver) {
    StreamSoundPlayer p(nullptr, nullptr);
    // 1,578 samples: 35 ms at 44.1 kHz. Up to 1.2 x 120 ms blocks stay whole.
    std::vector<int> gains;
    for (int k = 0; k < 60; ++k) {
        int before = p.bufferedMs();
        push(p, kPcm44Mono, pcm(1578, 0), uint32_t(35 * k));
        gains.push_back(p.bufferedMs() - before);
        // (The release hands what is buffered to the queue buffers.)
        if (before > 0 && before <= 144 && gains.back() >= 0) {
            EXPECT_EQ(gains.back(), 35) << k;
        }
    }
    // Far over the target (speed 16) a block keeps 15/16 of its frames (1,480).
    EXPECT_GT(p.bufferedMs(), 120 + 1200);
    EXPECT_EQ(gains.back(), 33);
}

TEST_F(StreamPlayerTest, TheClockFollowsPlayedBlocks) {
    StreamSoundPlayer p(nullptr, nullptr);
    EXPECT_EQ(p.clock(), 0);
    // The twelfth message releases the output, whose two buffers take
    // blocks 0 to 11 at once: the buffer is dry again and the player holds
    // and buffers blocks 12 to 23 before it releases once more.
    for (int k = 0; k < 60; ++k) {
        push(p, kPcm44Mono, pcm(441, 0), uint32_t(5000 + 10 * k));
        if (k < 11) {
            EXPECT_EQ(p.clock(), 0) << k;
        } // held: nothing played yet
    }
    EXPECT_FALSE(p.output()->isHeld());
    // At 100 ms the first buffer comes back and takes blocks 12 to 21; a
    // block carries the end time of its message.
    at(p, 0.1);
    EXPECT_EQ(p.clock(), 5220);
    // Between blocks the clock runs with the host clock.
    // (The second buffer comes back at 120 ms.)
    at(p, 0.11);
    EXPECT_EQ(p.clock(), 5230);
    at(p, 0.2);
    const int32_t c2 = p.clock();
    EXPECT_GT(c2, 5230);
    EXPECT_LE(c2, 5600);
    // Idle: the last reported time stands still.
    auto end = endOfData(5300);
    p.push(*end, nullptr);
    hostfoundation::HostClock::advanceBy(0.05);
    EXPECT_EQ(p.clock(), c2);
    p.flush(true);
    EXPECT_EQ(p.clock(), 0);
    EXPECT_EQ(p.bufferedMs(), 0);
    EXPECT_TRUE(p.isBuffering());
}

TEST_F(StreamPlayerTest, SwitchingCodecFlushesAndEntersVoiceMode) {
    StreamSoundPlayer p(nullptr, nullptr);
    for (int k = 0; k < 5; ++k) push(p, kPcm44Mono, pcm(441, 0), uint32_t(10 * k));
    EXPECT_EQ(p.bufferedMs(), 50);
    std::vector<uint8_t> silence(160, linearToUlaw(0));
    EXPECT_EQ(push(p, kMuLaw, silence, 50), 160 * 44100 / 8000);
    EXPECT_EQ(p.format(), kMuLaw);
    EXPECT_TRUE(p.voiceMode());
    EXPECT_EQ(p.output()->rate(), 8000);
    EXPECT_EQ(p.output()->bufferBytes(), 640);
    // Voice streams play at once.
    EXPECT_FALSE(p.isBuffering());
    EXPECT_FALSE(p.output()->isHeld());
    // The PCM blocks went with the flush; only voice audio is counted now.
    EXPECT_LE(p.bufferedMs(), 20 * 2);
    // Five-byte configuration messages of formats 11 and 15 switch nothing.
    push(p, 11, std::vector<uint8_t>(4, 0), 60);
    EXPECT_EQ(p.format(), kMuLaw);
    // The jitter-buffer mode makes any codec a voice stream.
    StreamSoundPlayer q(nullptr, nullptr);
    q.setUseJitterBuffer(true);
    EXPECT_TRUE(q.voiceMode());
}

// The fake feed: packet k (stamped 20 k ms) arrives at 20 k + jitter ms,
// some swapped with their neighbour, some never.
struct Arrival {
    double at;
    int index;
};

std::vector<Arrival> feed(int packets, int spanMs, const std::vector<int>& lost,
                          const std::vector<int>& swapped) {
    std::vector<Arrival> out;
    uint32_t seed = 12345;
    for (int k = 0; k < packets; ++k) {
        if (std::find(lost.begin(), lost.end(), k) != lost.end()) continue;
        seed = seed * 1103515245u + 12345u;
        double jitter = double((seed >> 16) % 30);
        double when = spanMs * k + jitter;
        if (std::find(swapped.begin(), swapped.end(), k) != swapped.end()) when += 1.5 * spanMs;
        out.push_back({when / 1000.0, k});
    }
    std::stable_sort(out.begin(), out.end(), [](const Arrival& a, const Arrival& b) { return a.at < b.at; });
    return out;
}

// Plays the feed for `seconds`, delivering each packet when it is due.
template <class MakePacket>
void run(StreamPlayerTest* test, StreamSoundPlayer& p, int format, const std::vector<Arrival>& arrivals,
         int spanMs, double seconds, MakePacket make,
         void (StreamPlayerTest::*at)(StreamSoundPlayer&, double)) {
    size_t next = 0;
    for (int step = 1; step <= int(seconds * 1000 / 5); ++step) {
        double now = step * 0.005;
        while (next < arrivals.size() && arrivals[next].at <= now) {
            auto m = message(format, make(arrivals[next].index), uint32_t(spanMs * arrivals[next].index));
            p.push(*m, nullptr);
            ++next;
        }
        (test->*at)(p, now);
    }
}

// Packet k holds one mu-law code throughout; every k its own level.
uint8_t codeOf(int k) {
    return uint8_t(0xE0 - k);
}

TEST_F(StreamPlayerTest, VoiceG711PlaysReorderedAndLostPacketsWithoutGaps) {
    const int packets = 40;
    const std::vector<int> lost = {9, 22};
    const std::vector<int> swapped = {5, 14, 30};
    int concealed = 0, longest = 0;
    {
        StreamSoundPlayer p(nullptr, nullptr);
        auto make = [](int k) { return std::vector<uint8_t>(160, codeOf(k)); };
        run(this, p, kMuLaw, feed(packets, 20, lost, swapped), 20, 1.2, make, &StreamPlayerTest::at);
        concealed = p.concealedFrames();
        longest = p.longestConcealedRun();
        p.output()->shutdown();
    }
    ASSERT_TRUE(hostaudio::finishOutput());
    std::vector<int16_t> s = wavSamples();
    // Every packet that came is heard, in timestamp order.
    std::map<int16_t, int> levels;
    for (int k = 0; k < packets; ++k) levels[ulawToLinear(codeOf(k))] = k;
    std::vector<long> first(packets, -1);
    for (size_t i = 0; i < s.size(); ++i) {
        auto it = levels.find(s[i]);
        if (it != levels.end() && first[size_t(it->second)] < 0) first[size_t(it->second)] = long(i);
    }
    long previous = -1;
    // The jitter buffer starts without delay and learns the network's: a
    // packet later than its play time is dropped by it and made up. All
    // the others are heard, in timestamp order.
    int heard = 0, sent = 0;
    for (int k = 0; k < packets; ++k) {
        if (std::find(lost.begin(), lost.end(), k) != lost.end()) continue;
        ++sent;
        if (first[size_t(k)] < 0) continue;
        ++heard;
        EXPECT_GT(first[size_t(k)], previous) << "packet " << k << " out of order";
        previous = first[size_t(k)];
    }
    EXPECT_GE(heard * 10, sent * 8) << heard << " of " << sent;
    ASSERT_GE(first[0], 0);
    ASSERT_GE(first[packets - 1], 0);
    // No silence between the first and the last packet: the lost ones were
    // made up.
    for (long i = first[0]; i < first[packets - 1]; ++i) ASSERT_NE(s[size_t(i)], 0) << "gap at " << i;
    EXPECT_GE(concealed, int(lost.size()));
    EXPECT_LE(longest, StreamSoundPlayer::kMaxConcealed);
}

TEST_F(StreamPlayerTest, VoiceConcealsAtMostFiveTimesInARow) {
    // Packets 10 to 24 never come: 15 missing packets in a row.
    std::vector<int> lost;
    for (int k = 10; k < 25; ++k) lost.push_back(k);
    StreamSoundPlayer p(nullptr, nullptr);
    auto make = [](int k) { return std::vector<uint8_t>(160, codeOf(k)); };
    run(this, p, kMuLaw, feed(35, 20, lost, {}), 20, 1.0, make, &StreamPlayerTest::at);
    EXPECT_EQ(p.longestConcealedRun(), StreamSoundPlayer::kMaxConcealed);
}

// Speex wideband packets of two 320-sample frames of a 440 Hz tone.
std::vector<std::vector<uint8_t>> speexTone(int packets) {
    auto encoded = std::vector<std::vector<uint8_t>>(size_t(packets));
    void* enc = speex_encoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
    SpeexBits bits;
    speex_bits_init(&bits);
    int quality = 8;
    speex_encoder_ctl(enc, SPEEX_SET_QUALITY, &quality);
    int t = 0;
    for (auto& packet : encoded) {
        speex_bits_reset(&bits);
        for (int f = 0; f < 2; ++f) {
            int16_t frame[320];
            for (auto& v : frame) v = int16_t(8000 * std::sin(t++ * 2 * M_PI * 440 / 16000));
            speex_encode_int(enc, frame, &bits);
        }
        packet.resize(size_t(speex_bits_nbytes(&bits)));
        speex_bits_write(&bits, reinterpret_cast<char*>(packet.data()), int(packet.size()));
    }
    speex_bits_destroy(&bits);
    speex_encoder_destroy(enc);
    return encoded;
}

TEST_F(StreamPlayerTest, TranscodingTurnsVoiceCodecsIntoPcm) {
    struct Case {
        int format;
        std::vector<uint8_t> payload;
        int pcmFormat;
        int rate;
        int samples; // at the PCM rate
    };
    std::vector<uint8_t> ramp(160);
    for (int i = 0; i < 160; ++i) ramp[size_t(i)] = linearToUlaw(int16_t(-8000 + 100 * i));
    const Case cases[] = {
        {kMuLaw, ramp, 6, 11025, 160 * 11025 / 8000},
        {0x72, std::vector<uint8_t>(80, 0xD5), 6, 11025, 80 * 11025 / 8000},
        {0x52, std::vector<uint8_t>(128, 0x11), 6, 11025, 2 * 352},
        {0x42, std::vector<uint8_t>(64, 0x23), 10, 22050, 352},
        {kSpeexWb, speexTone(1)[0], 10, 22050, 640 * 22050 / 16000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        StreamSoundPlayer p(nullptr, nullptr);
        EXPECT_TRUE(p.transcodeOff()); // without platform globals
        p.setTranscodeOff(false);
        EXPECT_EQ(push(p, c.format, c.payload, 0), c.samples * 44100 / c.rate);
        EXPECT_EQ(p.format(), c.pcmFormat);
        EXPECT_FALSE(p.voiceMode());
        EXPECT_TRUE(p.isBuffering()); // PCM buffers like any stream
        EXPECT_EQ(p.output()->rate(), c.rate);
        EXPECT_EQ(p.bufferedMs(), c.samples * 1000 / c.rate);
    }
}

TEST_F(StreamPlayerTest, TranscodedG711IsTheDecodedRampStretched) {
    std::vector<uint8_t> ramp(160);
    for (int i = 0; i < 160; ++i) ramp[size_t(i)] = linearToUlaw(int16_t(-8000 + 100 * i));
    {
        StreamSoundPlayer p(nullptr, nullptr);
        p.setTranscodeOff(false);
        // Seven 20 ms messages pass the 120 ms target.
        for (int k = 0; k < 7; ++k) push(p, kMuLaw, ramp, uint32_t(20 * k));
        EXPECT_FALSE(p.output()->isHeld());
        for (int ms = 5; ms <= 300; ms += 5) at(p, ms / 1000.0);
    }
    ASSERT_TRUE(hostaudio::finishOutput());
    std::vector<int16_t> s = wavSamples();
    const int m = 160 * 11025 / 8000;
    ASSERT_GE(s.size(), size_t(7 * m));
    // The decoder's loss concealer holds 30 samples (3.75 ms) back: message
    // k carries samples 160 k - 30 ... 160 k + 129 of the ramps in a row.
    auto decoded = [&](int j) { return j < 0 ? 0 : int(ulawToLinear(ramp[size_t(j % 160)])); };
    for (int k = 0; k < 7; ++k)
        for (int i = 0; i < m; ++i) {
            double pos = double(i) * 159 / (m - 1);
            int a = 160 * k - 30 + int(pos);
            double want = decoded(a) + (decoded(a + 1) - decoded(a)) * (pos - int(pos));
            if (int(pos) == 159) want = decoded(a);
            ASSERT_NEAR(s[size_t(k * m + i)], want, 1.0) << k << "," << i;
        }
}

// An AAC decoder of the platform that records how it was set up: every
// setup on a description with data yields one 1,024-sample block of the
// configuration's first byte.
class RecordingAac : public AudioDecompressor {
public:
    explicit RecordingAac(std::vector<std::pair<std::vector<uint8_t>, int>>* log) : log_(log) {}
    void setup(SoundDesc* desc, int reset, int parameter) override {
        AudioDecompressor::setup(desc, reset, parameter);
        log_->push_back({std::vector<uint8_t>(desc->data, desc->data + desc->dataLength), reset});
        if (log_->size() == 1) level_ = desc->data[0];
        desc->sampleCount = 1024;
        left_ = 1024;
    }
    int decode(void* out, int frames, int) override {
        int n = std::min(frames, left_);
        auto* pcm = static_cast<int16_t*>(out);
        for (int i = 0; i < n && pcm; ++i) pcm[i] = int16_t(level_);
        left_ -= n;
        return n;
    }

private:
    std::vector<std::pair<std::vector<uint8_t>, int>>* log_;
    int level_ = 0;
    int left_ = 0;
};

class AacHost : public DecoderHost {
public:
    std::unique_ptr<AudioDecompressor> platformDecoder(int codec) override {
        if (codec != soundformat::kAac) return nullptr;
        return std::make_unique<RecordingAac>(&log);
    }
    std::vector<std::pair<std::vector<uint8_t>, int>> log;
};

TEST_F(StreamPlayerTest, AacIsSetUpOnTheStreamConfigurationFirst) {
    AacHost host;
    StreamSoundPlayer p(nullptr, &host);
    const uint8_t config[] = {0xAF, 0x12, 0x10};
    p.setCodecConfiguration(config, 3);
    EXPECT_EQ(push(p, 0xAF, {0x01, 0x21, 0x33}, 0), 1024);
    EXPECT_EQ(push(p, 0xAF, {0x01, 0x44}, 23), 1024);
    ASSERT_EQ(host.log.size(), 3u);
    EXPECT_EQ(host.log[0].first, (std::vector<uint8_t>{0x12, 0x10}));
    // The messages keep the decoder's state: no reset after the configuration.
    EXPECT_EQ(host.log[1].first, (std::vector<uint8_t>{0x01, 0x21, 0x33}));
    EXPECT_EQ(host.log[1].second, 0);
    EXPECT_EQ(host.log[2].second, 0);
    EXPECT_EQ(p.bufferedMs(), 2 * (1024 * 1000 / 44100));
    // Without a configuration the decoder meets the messages only.
    AacHost bare;
    StreamSoundPlayer q(nullptr, &bare);
    push(q, 0xAF, {0x01, 0x21}, 0);
    ASSERT_EQ(bare.log.size(), 1u);
    EXPECT_EQ(bare.log[0].first, (std::vector<uint8_t>{0x01, 0x21}));
}

TEST_F(StreamPlayerTest, VoiceSpeexPlaysWithJitterAndLossWithoutGaps) {
    const int packets = 30;
    const std::vector<int> lost = {8, 19};
    const std::vector<int> swapped = {4, 13};
    // Two 320-sample frames of a 16 kHz tone per 40 ms packet.
    std::vector<std::vector<uint8_t>> encoded = speexTone(packets);
    int concealed = 0;
    {
        StreamSoundPlayer p(nullptr, nullptr);
        run(
            this, p, kSpeexWb, feed(packets, 40, lost, swapped), 40, 1.6,
            [&](int k) { return encoded[size_t(k)]; }, &StreamPlayerTest::at);
        EXPECT_TRUE(p.voiceMode());
        concealed = p.concealedFrames();
        EXPECT_LE(p.longestConcealedRun(), StreamSoundPlayer::kMaxConcealed);
        p.output()->shutdown();
    }
    ASSERT_TRUE(hostaudio::finishOutput());
    EXPECT_GE(concealed, int(lost.size()));
    std::vector<int16_t> s = wavSamples();
    // From the first loud sample to the last no stretch is left without
    // audio (the output's silence is exact zeros; the decoder's concealment
    // fades, but is never flat).
    long firstLoud = -1, lastLoud = -1;
    for (size_t i = 0; i < s.size(); ++i)
        if (std::abs(s[i]) > 1000) {
            if (firstLoud < 0) firstLoud = long(i);
            lastLoud = long(i);
        }
    ASSERT_GE(firstLoud, 0);
    // 30 packets of 40 ms, less what the decoder's start eats.
    EXPECT_GT(lastLoud - firstLoud, 16 * (packets - 2) * 40);
    long run = 0, longestFlat = 0;
    for (long i = firstLoud; i <= lastLoud; ++i) {
        run = s[size_t(i)] == 0 ? run + 1 : 0;
        longestFlat = std::max(longestFlat, run);
    }
    // Half a buffer of the output's silence is 320 samples.
    EXPECT_LT(longestFlat, 160);
}

// A mixer whose device keeps the last buffer rendered (44.1 kHz, 16-bit
// stereo, 1,024 frames).
class KeptMix : public SoundMix {
public:
    bool deviceOpen(int) override { return open_ = true; }
    void deviceClose(int) override { open_ = false; }
    void deviceFormat(int* format, int* count, int* bytes) override {
        *format = 0xF;
        *count = 2;
        *bytes = 4096;
    }
    bool deviceIsOpen() override { return open_; }
    void submitBuffer(SoundBufferRecord* r) override {
        last.assign(reinterpret_cast<int16_t*>(r->data), reinterpret_cast<int16_t*>(r->data + r->byteSize));
    }
    // The left side of the next `buffers` buffers.
    std::vector<int16_t> renderLeft(int buffers) {
        std::vector<int16_t> left;
        for (int b = 0; b < buffers; ++b) {
            fillBuffer(index_, 0);
            index_ ^= 1;
            for (size_t i = 0; i + 1 < last.size(); i += 2) {
                EXPECT_EQ(last[i], last[i + 1]) << "a mono stream plays alike on both sides";
                left.push_back(last[i]);
            }
        }
        return left;
    }
    std::vector<int16_t> last;

private:
    bool open_ = false;
    int index_ = 0;
};

class KeptMixPlayer : public MixerPlayer {
public:
    void queueSoundComplete(MixerChannel* channel) override { channel->release(); }
};

// A mixer of the test's own and the player its channels belong to.
struct RoutedMix {
    RoutedMix() { mix.init(&lock); }
    StreamMixerRoute route() { return StreamMixerRoute{&mix, &mixer, nullptr, 10}; }
    PlatformCriticalSection lock;
    KeptMix mix;
    KeptMixPlayer mixer;
};

TEST_F(StreamPlayerTest, ThroughTheMixerTheBlocksPlayInOrderAndComeBackOnTheTick) {
    RoutedMix routed;
    KeptMix& mix = routed.mix;
    KeptMixPlayer& mixer = routed.mixer;
    {
        StreamSoundPlayer p(nullptr, nullptr);
        p.playThroughMixer(routed.route());
        EXPECT_TRUE(p.output()->isRouted());
        // Held while buffering: no channel yet, the mixer plays nothing.
        for (int k = 0; k < 11; ++k) push(p, kPcm44Mono, pcm(441, 1000 * k), uint32_t(10 * k));
        EXPECT_TRUE(p.output()->isHeld());
        EXPECT_EQ(mix.channelCount(), 0);
        push(p, kPcm44Mono, pcm(441, 11000), 110);
        EXPECT_FALSE(p.output()->isHeld());
        // The push may come on the feeder's thread: the channel is linked
        // on the player's, at its next service of the mixer's channels.
        EXPECT_EQ(mix.channelCount(), 0);
        mix.serviceChannels(&mixer);
        ASSERT_EQ(mix.channelCount(), 1);
        EXPECT_EQ(p.bufferedMs(), 120);
        // Six buffers of 1,024 frames pull the twelve blocks, whole and in
        // order, then silence.
        std::vector<int16_t> heard = mix.renderLeft(6);
        for (int k = 0; k < 12; ++k)
            for (int i = 0; i < 441; ++i)
                ASSERT_EQ(heard[size_t(441 * k + i)], 1000 * k + i) << k << "," << i;
        for (size_t i = 12 * 441; i < heard.size(); ++i) ASSERT_EQ(heard[i], 0) << i;
        // The blocks pulled go back to the player on the tick, not on the
        // mixer's thread.
        EXPECT_EQ(p.bufferedMs(), 120);
        p.output()->settle();
        EXPECT_EQ(p.bufferedMs(), 0);

        // A stop of every sound ends the channel; the tick makes a new one
        // and the stream plays on.
        mix.stopAll();
        EXPECT_EQ(mix.channelCount(), 0);
        p.output()->settle();
        mix.serviceChannels(&mixer);
        ASSERT_EQ(mix.channelCount(), 1);
        for (int k = 0; k < 12; ++k) push(p, kPcm44Mono, pcm(441, -1000 * k), uint32_t(200 + 10 * k));
        heard = mix.renderLeft(1);
        EXPECT_EQ(heard[1], 1);
        EXPECT_EQ(heard[441], -1000);
        EXPECT_EQ(heard[442], -999);
    }
    // The player's end stops its channel: the mix skips it at once, and
    // the player's thread unlinks it at its next service of the channels.
    EXPECT_EQ(mix.renderLeft(1)[0], 0);
    mix.serviceChannels(&mixer);
    EXPECT_EQ(mix.channelCount(), 0);
    mix.shutdown();
}

// Played dry, the clock holds where the last block ended until a block of
// the data that comes again has played: it never reads from 0 again (as it
// did for the length of a block, which a stream's time then showed).
TEST_F(StreamPlayerTest, AfterRunningDryTheClockHoldsUntilTheNextBlockPlays) {
    StreamSoundPlayer p(nullptr, nullptr);
    for (int k = 0; k < 12; ++k) push(p, kPcm44Mono, pcm(441, 0), uint32_t(5000 + 10 * k));
    ASSERT_FALSE(p.output()->isHeld());
    at(p, 0.5);
    ASSERT_EQ(p.bufferedMs(), 0);
    EXPECT_EQ(p.clock(), 5120);
    // The data comes again: buffered, released, and nothing of it played.
    for (int k = 0; k < 12; ++k) push(p, kPcm44Mono, pcm(441, 0), uint32_t(6000 + 10 * k));
    ASSERT_FALSE(p.output()->isHeld());
    ASSERT_GT(p.bufferedMs(), 0);
    EXPECT_EQ(p.clock(), 5120);
    hostfoundation::HostClock::advanceBy(0.01);
    EXPECT_EQ(p.clock(), 5120);
    // Played: the clock is at its last block's end.
    at(p, 0.7);
    EXPECT_EQ(p.clock(), 6120);
}

// The tail the time scaler holds back goes to the mixer while blocks are
// still ahead of it: played only once the output had run dry, it came after
// the silence the mixer filled the rest of its buffer with. A long block
// (186 ms, as ADPCM's) counts by what is left of it, not whole until it
// comes back. An empty message (the data ends) lets the tail go too, where
// it was thrown away.
TEST_F(StreamPlayerTest, ThroughTheMixerWhatCatchingUpHoldsBackPlaysBeforeTheStreamRunsDry) {
    constexpr int kPcm22Mono = 0x3A; // little-endian PCM, 22.05 kHz, 16-bit, mono
    struct Case {
        const char* name;
        int format, frames, blocks;
        bool ended;
    } cases[] = {
        {"1,000 frames at 44.1 kHz", kPcm44Mono, 1000, 114, false},
        {"1,000 frames at 44.1 kHz, then an empty message", kPcm44Mono, 1000, 114, true},
        {"4,096 frames at 22.05 kHz", kPcm22Mono, 4096, 14, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool slow = c.format == kPcm22Mono;
        const int rate = slow ? 22050 : 44100;
        RoutedMix routed;
        KeptMix& mix = routed.mix;
        KeptMixPlayer& mixer = routed.mixer;
        {
            StreamSoundPlayer p(nullptr, nullptr);
            p.playThroughMixer(routed.route());
            // About 2.6 s of mono blocks at once, far over the target: the
            // time scaler plays them faster and holds back the input of a
            // block it has not completed. The last block's frames are
            // 20,000 to 20,999 (at 22.05 kHz, which the mixer interpolates,
            // all 20,000); the others' never 20,000.
            for (int k = 0; k < c.blocks; ++k) {
                std::vector<uint8_t> data = pcm(c.frames, k + 1 < c.blocks ? 1 : 20000);
                if (slow && k + 1 == c.blocks)
                    for (size_t i = 0; i < data.size(); i += 2) data[i] = 0x20, data[i + 1] = 0x4E;
                push(p, c.format, data, uint32_t(int64_t(k) * c.frames * 1000 / rate));
            }
            const int32_t end = int32_t(int64_t(c.blocks) * c.frames * 1000 / rate);
            if (c.ended) p.push(*endOfData(uint32_t(end)), nullptr);
            mix.serviceChannels(&mixer);
            ASSERT_EQ(mix.channelCount(), 1);
            // Played out, with nothing more coming: every frame of the last
            // block is heard, to its last, and the clock never goes back,
            // ending at the last block's end or at most one scaler block
            // (36 ms) past it.
            std::vector<int16_t> heard;
            int32_t clock = 0;
            for (int round = 0; round < 200; ++round) {
                std::vector<int16_t> buffer = mix.renderLeft(1);
                heard.insert(heard.end(), buffer.begin(), buffer.end());
                p.output()->settle();
                ASSERT_GE(p.clock(), clock) << round;
                clock = p.clock();
            }
            EXPECT_GE(clock, end - 1);
            EXPECT_LE(clock, end + 36);
            const int16_t lastValue = slow ? 20000 : 20999;
            const auto last = std::find(heard.rbegin(), heard.rend(), lastValue);
            ASSERT_NE(last, heard.rend()) << "the held-back end of the stream was never heard";
            const ptrdiff_t at = heard.rend() - last - 1;
            ASSERT_GE(at, 999);
            for (int i = 0; i < 300; ++i) EXPECT_EQ(heard[size_t(at - i)], slow ? 20000 : 20999 - i) << i;
            // No silence before it: the samples the scaler joins or the mixer
            // interpolates are never 0 for longer than a sample or two.
            int run = 0, longest = 0;
            for (ptrdiff_t i = 0; i < at; ++i)
                longest = std::max(longest, run = heard[size_t(i)] == 0 ? run + 1 : 0);
            EXPECT_LE(longest, 2) << "a gap before the held-back end";
        }
        mix.serviceChannels(&mixer);
        mix.shutdown();
    }
}

// Between hand-backs the clock runs with the host clock, but no further than
// the blocks handed back next end: through the mixer they come back on the
// tick, which a busy machine makes late; straight to the output they come
// back as the next buffer takes them, and a buffer that takes less than the
// one before it played would set the clock back (or, the last blocks, leave
// it past the end of the sound).
TEST_F(StreamPlayerTest, TheClockRunsOnNoFurtherThanTheBlocksHandedBackNext) {
    {
        RoutedMix routed;
        StreamSoundPlayer p(nullptr, nullptr);
        p.playThroughMixer(routed.route());
        // 14 blocks of 10 ms: released, and not over the target enough to
        // be played faster.
        for (int k = 0; k < 14; ++k) push(p, kPcm44Mono, pcm(441, 0), uint32_t(5000 + 10 * k));
        routed.mix.serviceChannels(&routed.mixer);
        // A buffer of 1,024 frames pulls blocks 0 and 1 whole and part of 2.
        routed.mix.renderLeft(1);
        at(p, 0.0);
        std::vector<int32_t> times{p.clock()};
        // The next tick comes 30 ms late: blocks 2 and 3 come back only then.
        at(p, 0.03);
        times.push_back(p.clock());
        routed.mix.renderLeft(1);
        at(p, 0.03);
        times.push_back(p.clock());
        at(p, 0.04);
        times.push_back(p.clock());
        EXPECT_EQ(times, (std::vector<int32_t>{5020, 5030, 5040, 5050}));
        p.flush(true);
        routed.mix.serviceChannels(&routed.mixer);
        routed.mix.shutdown();
    }
    {
        // Blocks of 40 ms, released at the target: the two buffers (100 ms
        // each) take two and one, and it runs dry. Two more of 40 ms and
        // four of 10 ms come. At 120 ms a buffer comes back and takes 100 ms
        // of them, 40 ms later the other one comes back and takes the 20 ms
        // left.
        StreamSoundPlayer p(nullptr, nullptr);
        for (int k = 0; k < 3; ++k) push(p, kPcm44Mono, pcm(1764, 0), uint32_t(5000 + 40 * k));
        ASSERT_TRUE(p.output()->isRunning());
        for (uint32_t t : {5120, 5160}) push(p, kPcm44Mono, pcm(1764, 0), t);
        for (uint32_t t : {5200, 5210, 5220, 5230}) push(p, kPcm44Mono, pcm(441, 0), t);
        ASSERT_FALSE(p.output()->isHeld());
        std::vector<int32_t> times;
        for (int ms = 120; ms <= 170; ms += 10) {
            at(p, ms / 1000.0);
            times.push_back(p.clock());
        }
        EXPECT_EQ(times, (std::vector<int32_t>{5220, 5230, 5240, 5240, 5240, 5240}));
    }
}

// Blocks come back one at a time, each setting the clock to its own end;
// read before and after each block of one hand-back, the clock never falls
// and never passes the end of what is being handed back. Straight to the
// output a late buffer callback had let the clock run on to its last
// block's end, and it fell to the first one's; through the mixer, between
// the played list's hand-over and the first block, it ran on to the block
// after them and fell back.
TEST_F(StreamPlayerTest, TheClockNeverFallsWhileOneBufferHandsItsBlocksBack) {
    {
        constexpr int kPcm44Mono8 = 0x3C; // 8-bit: never played faster
        ReadingPlayer p;
        // 30 blocks of 10 ms, released at the twelfth: the two buffers (100 ms
        // each) take ten and two; at 100 ms the first comes back and takes ten
        // more, eight wait.
        for (int k = 0; k < 30; ++k)
            push(p, kPcm44Mono8, std::vector<uint8_t>(441, 0x80), uint32_t(5000 + 10 * k));
        ASSERT_FALSE(p.output()->isHeld());
        at(p, 0.1);
        ASSERT_EQ(p.clock(), 5220);
        ASSERT_EQ(p.output()->queuedBlocks(), 8);
        // The other buffer's callback, due at 120 ms, comes at 200 ms: the clock
        // has run on to the end of the eight it takes. The queue's thread may
        // take it before the settle: read from before the clock moves on.
        p.reading = true;
        hostfoundation::HostClock::advanceToNanos(start_ + hostfoundation::secondsToNanos(0.2));
        EXPECT_EQ(p.clock(), 5300);
        p.output()->settle();
        p.reading = false;
        ASSERT_EQ(p.times.size(), 16u);
        EXPECT_EQ(p.times, std::vector<int32_t>(16, 5300));
        EXPECT_EQ(p.clock(), 5300);
    }
    {
        RoutedMix routed;
        ReadingPlayer p;
        p.playThroughMixer(routed.route());
        // Blocks of 10 ms but the fourth, of 40 ms: 140 ms, released and
        // not played faster.
        for (int k = 0; k < 3; ++k) push(p, kPcm44Mono, pcm(441, 0), uint32_t(5000 + 10 * k));
        push(p, kPcm44Mono, pcm(1764, 0), 5030);
        for (int k = 0; k < 7; ++k) push(p, kPcm44Mono, pcm(441, 0), uint32_t(5070 + 10 * k));
        ASSERT_FALSE(p.output()->isHeld());
        routed.mix.serviceChannels(&routed.mixer);
        // A buffer of 1,024 frames pulls blocks 0 and 1 whole, the next the
        // rest of block 2 and part of block 3.
        routed.mix.renderLeft(1);
        at(p, 0.2);
        ASSERT_EQ(p.clock(), 5020);
        routed.mix.renderLeft(1);
        // The tick comes 50 ms late: the clock ran on to block 2's end.
        hostfoundation::HostClock::advanceToNanos(start_ + hostfoundation::secondsToNanos(0.25));
        ASSERT_EQ(p.clock(), 5030);
        p.reading = true;
        p.output()->settle();
        p.reading = false;
        EXPECT_EQ(p.times, (std::vector<int32_t>{5030, 5030}));
        p.flush(true);
        routed.mix.serviceChannels(&routed.mixer);
        routed.mix.shutdown();
    }
}

// A block can end past the next one's start (the speed filter puts the
// frames it held in front of the block that ends a catch-up), and
// timestamps can be set back by less than a second (a seek without a flush).
// Read before every hand-back and inside each block's, the clock never
// falls: a buffer's bound is where its blocks' own ends take the clock, the
// same before they are taken as after, and set back it holds where it was
// until the new data passes it. Both fell before: by the overlap as the
// late buffer's first block came back, and to the old end once a buffer.
TEST_F(StreamPlayerTest, TheClockNeverFallsWhenABlockEndsPastTheNextOnesStartOrTimestampsStepBack) {
    constexpr int kPcm44Mono8 = 0x3C; // 8-bit: never played faster
    const std::vector<uint8_t> tenMs(441, 0x80);
    struct Case {
        const char* name;
        int32_t last; // where the clock ends
    };
    for (const Case& c :
         {Case{"a block ends past the next one's start", 5300}, Case{"a step back of 300 ms", 5400}}) {
        SCOPED_TRACE(c.name);
        const bool overlap = c.last == 5300;
        start_ = hostfoundation::HostClock::nowNanos();
        ReadingPlayer p;
        // As above: released at the twelfth block, blocks 12 to 21 are
        // handed back at 100 ms, 22 to 29 wait for a buffer that comes late.
        // With an overlap, block 22 is 20 ms and the seven after it start
        // 10 ms before it ends (22 to 29 end at 5240 to 5300, 90 ms of
        // blocks after a stamp of 5220).
        for (int k = 0; k < 22; ++k) push(p, kPcm44Mono8, tenMs, uint32_t(5000 + 10 * k));
        if (overlap) {
            push(p, kPcm44Mono8, std::vector<uint8_t>(882, 0x80), 5220);
            for (int k = 0; k < 7; ++k) push(p, kPcm44Mono8, tenMs, uint32_t(5230 + 10 * k));
        } else {
            for (int k = 22; k < 30; ++k) push(p, kPcm44Mono8, tenMs, uint32_t(5000 + 10 * k));
        }
        ASSERT_FALSE(p.output()->isHeld());
        at(p, 0.1);
        ASSERT_EQ(p.clock(), 5220);
        // Set back: 400 ms of blocks from 300 ms before the old data's end.
        if (!overlap)
            for (int k = 0; k < 40; ++k) push(p, kPcm44Mono8, tenMs, uint32_t(5000 + 10 * k));
        // Read as the time moves on, before the queue's thread hands a buffer
        // back (when it is not first) and after.
        p.reading = true;
        p.read();
        for (int ms = 200; ms <= 900; ms += 10) {
            hostfoundation::HostClock::advanceToNanos(start_ + hostfoundation::secondsToNanos(ms / 1000.0));
            p.read();
            p.output()->settle();
            p.read();
        }
        p.reading = false;
        size_t fell = 0;
        for (size_t i = 1; i < p.times.size() && !fell; ++i)
            if (p.times[i] < p.times[i - 1]) fell = i;
        EXPECT_EQ(fell, 0u) << "fell to " << p.times[fell] << " from " << p.times[fell ? fell - 1 : 0];
        // It holds at the old end, then follows the new data to its end.
        if (!overlap) EXPECT_NE(std::find(p.times.begin(), p.times.end(), 5300), p.times.end());
        EXPECT_EQ(p.times.back(), c.last);
    }
}

TEST_F(StreamPlayerTest, ThroughTheMixerVoiceIsTranscodedToARateTheMixerPlays) {
    RoutedMix routed;
    KeptMix& mix = routed.mix;
    KeptMixPlayer& mixer = routed.mixer;
    {
        StreamSoundPlayer p(nullptr, nullptr);
        p.playThroughMixer(routed.route());
        EXPECT_FALSE(p.transcodeOff());
        // Mu-law of a loud square wave, 20 ms a packet.
        std::vector<uint8_t> packet(160);
        for (size_t i = 0; i < packet.size(); ++i)
            packet[i] = linearToUlaw(int16_t(i % 40 < 20 ? 12000 : -12000));
        for (int k = 0; k < 20; ++k) push(p, kMuLaw, packet, uint32_t(20 * k));
        // 8 kHz becomes 16-bit PCM at 11,025 Hz, which the mixer plays.
        EXPECT_EQ(soundformat::rate(p.format()), 11025);
        mix.serviceChannels(&mixer);
        ASSERT_EQ(mix.channelCount(), 1);
        std::vector<int16_t> heard = mix.renderLeft(4);
        int loud = 0;
        for (int16_t v : heard) loud += std::abs(v) > 8000;
        EXPECT_GT(loud, int(heard.size()) / 3);
    }
    mix.serviceChannels(&mixer);
    EXPECT_EQ(mix.channelCount(), 0);
    mix.shutdown();
}

} // namespace
} // namespace player
