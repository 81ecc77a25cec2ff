// Microphone devices: settings and their clamping, the capture loop over a
// scripted input on the virtual clock (gain, activity, silence, clock), the
// packets of each codec decoded back by others' decoders, delivery to
// several consumers, the device list's rescan, and the input over the audio
// stand-in's input queue.
#include "player/media/CoreMicrophone.h"

#include "gc/GCHeap.h"
#include "host/audiotoolbox/AudioInputQueue.h"
#include "host/audiotoolbox/AudioOutput.h"
#include "host/audiotoolbox/AudioSession.h"
#include "host/foundation/HostClock.h"
#include "player/foundation/PlayerTrace.h"
#include "player/media/AudioSessionService.h"
#include "player/media/G711Codec.h"
#include "player/media/IOSMicrophone.h"
#include "player/media/MicrophoneManager.h"
#include "player/media/PlatformCameraManager.h"
#include "player/media/PlatformMicrophone.h"
#include "player/media/SpeakerManager.h"
#include "player/media/StreamMessage.h"
#include "tests/support/peer/Peer.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <speex/speex.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace player {
namespace {

using hostfoundation::HostClock;

// An input that hands out scripted blocks; each block read moves the
// virtual clock on by its duration, as a device's would.
class ScriptedInput : public PlatformMicrophone {
public:
    explicit ScriptedInput(CoreMicrophone* owner, std::deque<std::vector<int16_t>>* blocks, std::mutex* lock,
                           int* opens)
        : PlatformMicrophone(owner), blocks_(blocks), lock_(lock), opens_(opens) {}
    int read(void* dest, bool* gotData) override {
        *gotData = false;
        bool stop = owner_->stopRequested();
        std::vector<int16_t> b;
        {
            std::lock_guard<std::mutex> hold(*lock_);
            if (!blocks_->empty()) {
                b = std::move(blocks_->front());
                blocks_->pop_front();
            }
        }
        if (b.empty()) {
            usleep(500);
            return stop ? 0 : 1;
        }
        const int rate = CoreMicrophone::sampleRateOf(owner_->format().code, owner_->rate());
        HostClock::advanceBy(double(b.size()) / rate);
        std::memcpy(dest, b.data(), std::min(b.size(), size_t(blockBytes_ / 2)) * 2);
        *gotData = true;
        return stop ? 0 : 1;
    }
    int open(int blockBytes) override {
        blockBytes_ = blockBytes;
        ++*opens_;
        return 1;
    }
    void close() override {}
    int maxLevel() override { return 16384; }

private:
    std::deque<std::vector<int16_t>>* blocks_;
    std::mutex* lock_;
    int* opens_;
    int blockBytes_ = 0;
};

class ScriptedManager : public MicrophoneManager {
public:
    int defaultIndex() override { return 0; }
    std::string name(int index) override { return names.at(size_t(index)); }
    int count() override { return int(names.size()); }
    PlatformMicrophone* createInput(CoreMicrophone* device) override {
        return new ScriptedInput(device, &blocks, &lock, &opens);
    }
    void feed(std::vector<int16_t> block) {
        std::lock_guard<std::mutex> hold(lock);
        blocks.push_back(std::move(block));
    }
    size_t left() {
        std::lock_guard<std::mutex> hold(lock);
        return blocks.size();
    }

    std::vector<std::string> names{"iOSMicrophone"};
    std::deque<std::vector<int16_t>> blocks;
    std::mutex lock;
    int opens = 0;
};

// A consumer that keeps every packet.
class Collector : public MicrophoneConsumer {
public:
    int consumerCount() override { return count; }
    bool hasSampleDataListener() override { return listener; }
    void receivePacket(StreamMessage* message, uint32_t time) override {
        {
            std::lock_guard<std::mutex> hold(lock);
            packets.push_back(
                std::vector<uint8_t>(message->payload(), message->payload() + message->payloadLength()));
            times.push_back(time);
            messages.push_back(message);
        }
        more.notify_all();
    }
    void flagActivity() override { ++activity; }
    ~Collector() override {
        for (StreamMessage* m : messages) StreamMessage::destroy(m);
    }
    bool waitFor(size_t n) {
        std::unique_lock<std::mutex> hold(lock);
        return more.wait_for(hold, std::chrono::seconds(10), [&] { return packets.size() >= n; });
    }
    size_t size() {
        std::lock_guard<std::mutex> hold(lock);
        return packets.size();
    }

    std::atomic<int> count{1};
    std::atomic<bool> listener{false};
    std::atomic<int> activity{0};
    std::mutex lock;
    std::condition_variable more;
    std::vector<std::vector<uint8_t>> packets;
    std::vector<uint32_t> times;
    std::vector<StreamMessage*> messages;
};

std::vector<int16_t> tone(int n, double freq, int rate, double amplitude, int start = 0) {
    std::vector<int16_t> s(size_t(n), 0);
    for (int i = 0; i < n; ++i)
        s[size_t(i)] = int16_t(amplitude * std::sin(2 * M_PI * freq * (start + i) / rate));
    return s;
}

// The best normalised correlation of `b` against `a` over lags 0..maxLag.
double bestCorrelation(const std::vector<int16_t>& a, const std::vector<int16_t>& b, int maxLag) {
    double best = 0;
    for (int lag = 0; lag <= maxLag; ++lag) {
        double ab = 0, aa = 0, bb = 0;
        for (size_t i = 0; i + size_t(lag) < b.size() && i < a.size(); ++i) {
            double x = a[i], y = b[i + size_t(lag)];
            ab += x * y;
            aa += x * x;
            bb += y * y;
        }
        if (aa > 0 && bb > 0) best = std::max(best, ab / std::sqrt(aa * bb));
    }
    return best;
}

// Player threads run their bodies in a heap frame.
void initHeap() {
    HXgc::GCHeapConfig config;
    config.initialPages = 64;
    HXgc::GCHeap::init(config);
}

class MicrophoneTest : public ::testing::Test {
public:
    void SetUp() override {
        initHeap();
        HostClock::useVirtual();
    }
    void TearDown() override {
        HostClock::useReal();
        HXgc::GCHeap::destroy();
    }

    // Captures `blocks` through the capture loop and waits for `packets`.
    void capture(CoreMicrophone& mic, Collector& out, const std::vector<std::vector<int16_t>>& blocks,
                 size_t packets) {
        for (const auto& b : blocks) manager.feed(b);
        mic.addConsumer(&out);
        mic.updateCapture(false);
        ASSERT_TRUE(mic.isCapturing());
        ASSERT_TRUE(out.waitFor(packets)) << out.size() << " of " << packets;
        for (int i = 0; i < 2000 && manager.left() > 0; ++i) usleep(500);
        out.count = 0;
        mic.updateCapture(false);
        EXPECT_FALSE(mic.isCapturing());
        mic.removeConsumer(&out);
    }

    ScriptedManager manager;
};

TEST_F(MicrophoneTest, ANewDeviceCapturesNellymoserAt8kHzWithTheDefaults) {
    CoreMicrophone mic(0, 50, true, &manager);
    EXPECT_EQ(mic.name(), "iOSMicrophone");
    EXPECT_EQ(mic.rate(), 8);
    EXPECT_EQ(mic.pendingFormat(), 0x52);
    EXPECT_EQ(mic.lastGoodFormat(), 0x66);
    EXPECT_EQ(mic.format().code, 0x52);
    EXPECT_EQ(mic.format().samples, 256);
    EXPECT_EQ(mic.codec(), "nellymoser");
    EXPECT_EQ(mic.silenceLevel(), 10);
    EXPECT_EQ(mic.silenceTimeout(), 2000);
    EXPECT_EQ(mic.framesPerPacket(), 2);
    EXPECT_EQ(mic.encodeQuality(), 6);
    EXPECT_EQ(mic.noiseSuppressionLevel(), -30);
    EXPECT_TRUE(mic.enableVAD());
    EXPECT_TRUE(mic.useEchoSuppression());
    EXPECT_FLOAT_EQ(mic.gainFactor(), 1.0f);
    EXPECT_EQ(mic.activityLevel(), -1);
    EXPECT_TRUE(mic.silent());
    // A packet: the format byte and one 64-byte block per 256 samples.
    Collector out;
    capture(mic, out, {tone(256, 440, 8000, 12000)}, 1);
    ASSERT_EQ(out.packets.size(), 1u);
    EXPECT_EQ(out.packets[0].size(), 65u);
    EXPECT_EQ(out.packets[0][0], 0x52);
    // A gain setting below 1 mutes from the start.
    CoreMicrophone muted(0, 0, false, &manager);
    EXPECT_EQ(muted.gain(), 0);
    EXPECT_EQ(muted.gainFactor(), 0);
}

TEST_F(MicrophoneTest, SettingsAreClampedAndFollowTheCodec) {
    CoreMicrophone mic(0, 50, false, &manager);
    struct RateCase {
        int asked, rate, code;
    };
    for (RateCase c : {RateCase{3, 5, 0x62},
                       {7, 8, 0x52},
                       {11, 11, 0x66},
                       {12, 16, 0x42},
                       {20, 22, 0x6A},
                       {30, 44, 0x6E}}) {
        mic.setRate(c.asked);
        EXPECT_EQ(mic.rate(), c.rate) << c.asked;
        EXPECT_EQ(mic.pendingFormat(), c.code) << c.asked;
    }
    // Frames per packet, quality and the Speex options do not apply to Nellymoser.
    mic.setFramesPerPacket(5);
    mic.setEncodeQuality(9);
    mic.setNoiseSuppressionLevel(-10);
    EXPECT_EQ(mic.framesPerPacket(), 2);
    EXPECT_EQ(mic.encodeQuality(), 6);
    EXPECT_EQ(mic.noiseSuppressionLevel(), -30);
    EXPECT_TRUE(mic.setCodec("mp3"));
    EXPECT_EQ(mic.codec(), "nellymoser");
    EXPECT_FALSE(mic.setCodec("SPEEX"));
    EXPECT_EQ(mic.codec(), "speex");
    EXPECT_EQ(mic.rate(), 16);
    EXPECT_EQ(mic.pendingFormat(), 0xBE); // the rate bits of 44 kHz stay
    for (int asked : {5, 8, 22, 44}) {
        mic.setRate(asked);
        EXPECT_EQ(mic.rate(), 16);
    }
    mic.setFramesPerPacket(20);
    EXPECT_EQ(mic.framesPerPacket(), 8);
    EXPECT_EQ(mic.pendingFormat(), 0xB2);
    CoreMicrophone::Format f;
    f.init(mic.pendingFormat(), mic.framesPerPacket(), mic.rate());
    EXPECT_EQ(f.samples, 2560);
    mic.setFramesPerPacket(0);
    EXPECT_EQ(mic.framesPerPacket(), 1);
    mic.setEncodeQuality(11);
    EXPECT_EQ(mic.encodeQuality(), 10);
    mic.setEncodeQuality(-1);
    EXPECT_EQ(mic.encodeQuality(), 0);
    mic.setNoiseSuppressionLevel(5);
    EXPECT_EQ(mic.noiseSuppressionLevel(), 0);
    mic.setNoiseSuppressionLevel(-90);
    EXPECT_EQ(mic.noiseSuppressionLevel(), -90);
    for (const char* g711 : {"pcma", "pcmu"}) {
        mic.setCodec(g711);
        mic.setRate(44);
        EXPECT_EQ(mic.rate(), 8);
        EXPECT_EQ(mic.pendingFormat(), std::string(g711) == "pcma" ? 0x72 : 0x82);
        mic.setFramesPerPacket(3);
        f.init(mic.pendingFormat(), mic.framesPerPacket(), mic.rate());
        EXPECT_EQ(f.samples, 240);
    }
    // Gain: 10^(gain/50 - 1), 0 below 0.001, at most 100.
    struct GainCase {
        double asked, gain;
        float factor;
    };
    for (GainCase c : {GainCase{50, 50, 1.0f},
                       {100, 100, 10.0f},
                       {250, 100, 10.0f},
                       {0.0005, 0, 0.0f},
                       {-3, 0, 0.0f},
                       {25, 25, 0.31622776f}}) {
        mic.setGain(c.asked);
        EXPECT_EQ(mic.gain(), c.gain) << c.asked;
        EXPECT_NEAR(mic.gainFactor(), c.factor, 1e-5) << c.asked;
    }
    mic.setSilenceLevel(150, -1);
    EXPECT_EQ(mic.silenceLevel(), 100);
    EXPECT_EQ(mic.silenceTimeout(), 2000);
    mic.setSilenceLevel(-5, -7);
    EXPECT_EQ(mic.silenceLevel(), 0);
    EXPECT_EQ(mic.silenceTimeout(), 0);
    // Echo suppression follows the settings only until a script sets it.
    mic.setUseEchoSuppression(true, false);
    EXPECT_TRUE(mic.useEchoSuppression());
    mic.setUseEchoSuppression(false, true);
    mic.setUseEchoSuppression(true, false);
    EXPECT_FALSE(mic.useEchoSuppression());
}

TEST_F(MicrophoneTest, GainMutesOrClipsAndSilenceSendsOneEmptyPacket) {
    CoreMicrophone mic(0, 50, false, &manager);
    mic.setCodec("pcmu");
    mic.setFramesPerPacket(2); // 160 samples, 20 ms
    mic.setSilenceLevel(10, 100);
    Collector out;
    std::vector<std::vector<int16_t>> blocks;
    // Loud for 5 packets, then quiet: after 100 ms of quiet one empty
    // packet, then nothing until the level rises again.
    for (int k = 0; k < 5; ++k) blocks.push_back(tone(160, 400, 8000, 9000, 160 * k));
    for (int k = 0; k < 10; ++k) blocks.push_back(std::vector<int16_t>(160, 3));
    blocks.push_back(tone(160, 400, 8000, 9000));
    capture(mic, out, blocks, 5 + 5 + 1 + 1);
    ASSERT_EQ(out.packets.size(), 12u);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(out.packets[size_t(k)].size(), 161u) << k;
    // The quiet packets before the timeout still go out.
    size_t empty = 0, emptyAt = 0;
    for (size_t k = 0; k < out.packets.size(); ++k)
        if (out.packets[k].empty()) ++empty, emptyAt = k;
    EXPECT_EQ(empty, 1u);
    EXPECT_EQ(emptyAt, 10u); // 5 loud + the quiet ones within the 100 ms
    EXPECT_EQ(out.packets.back().size(), 161u);
    EXPECT_EQ(out.activity.load(), 3); // active, silent, active again
    // Times follow the samples: 20 ms per packet while active.
    for (size_t k = 1; k < 5; ++k) EXPECT_EQ(out.times[k] - out.times[k - 1], 20u) << k;

    // Gain 0: silent samples, activity 0, still capturing (silence level 0).
    CoreMicrophone quiet(0, 50, false, &manager);
    quiet.setCodec("pcmu");
    quiet.setGain(0);
    quiet.setSilenceLevel(0, -1);
    Collector q;
    capture(quiet, q, {tone(160, 400, 8000, 9000), tone(160, 400, 8000, 9000)}, 2);
    for (const auto& p : q.packets)
        for (size_t i = 1; i < p.size(); ++i) ASSERT_EQ(ulawToLinear(p[i]), 0);
    // Gain 100 multiplies by ten and clips.
    CoreMicrophone loud(0, 100, false, &manager);
    loud.setCodec("pcma");
    Collector l;
    std::vector<int16_t> in = {100, -100, 3276, 3277, -3277, 32767, -32768, 0};
    in.resize(160, 1000);
    capture(loud, l, {in}, 1);
    ASSERT_EQ(l.packets.size(), 1u);
    const int16_t expected[] = {1000, -1000, 32760, 32767, -32768, 32767, -32768, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(alawToLinear(l.packets[0][size_t(1 + i)]), alawToLinear(linearToAlaw(expected[i]))) << i;
}

TEST_F(MicrophoneTest, EchoSuppressionHalvesTheSamplesWhileSomethingPlays) {
    struct Speaker : SpeakerClient {
        std::atomic<bool> playing{false};
        bool idle() override { return !playing; }
    } speaker;
    SpeakerManager speakers;
    speakers.add(&speaker);
    manager.setEchoSources(nullptr, &speakers);
    struct Case {
        bool echo, playing;
        int16_t heard;
    };
    for (Case c : {Case{true, true, 4000}, Case{true, false, 8000}, Case{false, true, 8000}}) {
        SCOPED_TRACE(std::to_string(c.echo) + "," + std::to_string(c.playing));
        speaker.playing = c.playing;
        CoreMicrophone mic(0, 50, c.echo, &manager);
        mic.setCodec("pcmu");
        mic.setSilenceLevel(0, -1);
        Collector out;
        capture(mic, out, {std::vector<int16_t>(160, 8000)}, 1);
        ASSERT_EQ(out.packets[0].size(), 161u);
        EXPECT_EQ(out.packets[0][1], linearToUlaw(c.heard));
    }
    speakers.remove(&speaker);
}

TEST_F(MicrophoneTest, SampleDataStopsGrowingPastItsLimitButKeepsCounting) {
    CoreMicrophone mic(0, 50, false, &manager);
    mic.setCodec("pcmu"); // 160 samples, 320 bytes a packet
    mic.setSilenceLevel(0, -1);
    Collector out;
    out.listener = true;
    // The store starts at 4 x 320 bytes and doubles up to 2,621,440 bytes,
    // the first capacity past 2,048,000: 8,192 packets; the rest is dropped.
    const int packets = 8192 + 300;
    std::vector<std::vector<int16_t>> blocks(size_t(packets), std::vector<int16_t>(160, 500));
    for (auto& b : blocks) manager.feed(std::move(b));
    mic.addConsumer(&out);
    mic.updateCapture(false);
    ASSERT_TRUE(out.waitFor(size_t(packets)));
    std::vector<int16_t> data;
    EXPECT_EQ(mic.sampleDataTotal(), packets * 160);
    EXPECT_EQ(mic.takeSampleData(&data), (packets - 8192) * 160);
    EXPECT_EQ(data.size(), size_t(8192 * 160));
    out.count = 0;
    out.listener = false;
    mic.updateCapture(false);
    EXPECT_FALSE(mic.isCapturing());
    mic.removeConsumer(&out);
}

// Runs the build's Python and reads whitespace-separated integers; empty
// when it or its audioop is missing.
std::vector<int> pythonIntegers(const std::string& program) {
    std::string cmd = nimbra::test::python3() + " -W ignore -c '" + program + "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    std::vector<int> out;
    if (!p) return out;
    int v;
    while (std::fscanf(p, "%d", &v) == 1) out.push_back(v);
    pclose(p);
    return out;
}

TEST_F(MicrophoneTest, G711PacketsEqualPythonAudioop) {
    std::vector<int16_t> signal = tone(160, 523, 8000, 20000);
    for (int i = 0; i < 160; i += 7) signal[size_t(i)] = int16_t(i * 211 - 17000);
    std::string list;
    for (int16_t s : signal) list += std::to_string(s) + ",";
    for (const char* codec : {"pcmu", "pcma"}) {
        SCOPED_TRACE(codec);
        std::vector<int> ref =
            pythonIntegers("import audioop,array\n"
                           "a=array.array(\"h\",[" +
                           list +
                           "]).tobytes()\n"
                           "print(*audioop." +
                           std::string(codec[3] == 'u' ? "lin2ulaw" : "lin2alaw") + "(a,2))");
        NIMBRA_REQUIRE_PEER(!ref.empty(), "audioop of " + nimbra::test::python3());
        CoreMicrophone mic(0, 50, false, &manager);
        mic.setCodec(codec);
        mic.setSilenceLevel(0, -1);
        Collector out;
        capture(mic, out, {signal}, 1);
        ASSERT_EQ(out.packets[0].size(), 161u);
        EXPECT_EQ(out.packets[0][0], codec[3] == 'u' ? 0x82 : 0x72);
        for (size_t i = 0; i < 160; ++i) ASSERT_EQ(out.packets[0][1 + i], ref[i]) << i;
    }
}

// Decodes Nellymoser packets (format byte first) with libavcodec.
std::vector<int16_t> decodeNellymoser(const std::vector<std::vector<uint8_t>>& packets) {
    std::vector<int16_t> decoded;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_NELLYMOSER);
    if (!codec) return decoded;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->sample_rate = 8000;
    av_channel_layout_default(&ctx->ch_layout, 1);
    if (avcodec_open2(ctx, codec, nullptr) < 0) return decoded;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    for (const auto& p : packets) {
        for (size_t at = 1; at + 64 <= p.size(); at += 64) {
            av_new_packet(pkt, 64);
            std::memcpy(pkt->data, p.data() + at, 64);
            avcodec_send_packet(ctx, pkt);
            av_packet_unref(pkt);
            while (avcodec_receive_frame(ctx, frame) == 0) {
                const float* f = reinterpret_cast<const float*>(frame->data[0]);
                for (int i = 0; i < frame->nb_samples; ++i) decoded.push_back(int16_t(f[i] * 32767));
                av_frame_unref(frame);
            }
        }
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return decoded;
}

TEST_F(MicrophoneTest, NellymoserPacketsDecodeBackWithLibavcodec) {
    CoreMicrophone mic(0, 50, false, &manager);
    mic.setSilenceLevel(0, -1);
    std::vector<int16_t> input;
    std::vector<std::vector<int16_t>> blocks;
    for (int k = 0; k < 12; ++k) {
        blocks.push_back(tone(256, 300 + 5 * k, 8000, 10000, 256 * k));
        input.insert(input.end(), blocks.back().begin(), blocks.back().end());
    }
    Collector out;
    capture(mic, out, blocks, 12);
    for (const auto& p : out.packets) ASSERT_EQ(p.size(), 65u);
    std::vector<int16_t> decoded = decodeNellymoser(out.packets);
    ASSERT_EQ(decoded.size(), input.size());
    EXPECT_GT(bestCorrelation(input, decoded, 512), 0.9);
}

// Decodes Speex wideband packets with libspeex.
std::vector<int16_t> decodeSpeex(const std::vector<std::vector<uint8_t>>& packets) {
    void* dec = speex_decoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
    SpeexBits bits;
    speex_bits_init(&bits);
    std::vector<int16_t> out;
    for (const auto& p : packets) {
        speex_bits_read_from(&bits, reinterpret_cast<const char*>(p.data() + 1), int(p.size() - 1));
        int16_t frame[320];
        while (speex_bits_remaining(&bits) > 20 && speex_decode_int(dec, &bits, frame) == 0)
            out.insert(out.end(), frame, frame + 320);
    }
    speex_bits_destroy(&bits);
    speex_decoder_destroy(dec);
    return out;
}

TEST_F(MicrophoneTest, SpeexPacketsDecodeBackAndSilenceIsComfortNoise) {
    CoreMicrophone mic(0, 50, false, &manager);
    mic.setCodec("speex");
    mic.setSilenceLevel(0, -1);
    std::vector<int16_t> input;
    std::vector<std::vector<int16_t>> blocks;
    for (int k = 0; k < 10; ++k) {
        blocks.push_back(tone(640, 440, 16000, 9000, 640 * k));
        input.insert(input.end(), blocks.back().begin(), blocks.back().end());
    }
    Collector out;
    capture(mic, out, blocks, 10);
    EXPECT_EQ(out.packets[0][0], 0xB2);
    std::vector<int16_t> decoded = decodeSpeex(out.packets);
    ASSERT_EQ(decoded.size(), input.size());
    EXPECT_GT(bestCorrelation(input, decoded, 400), 0.8);

    // Digital silence, without denoising or VAD, is encoded from the comfort
    // noise: the same bytes a fresh encoder makes of that noise.
    CoreMicrophone quiet(0, 50, false, &manager);
    quiet.setCodec("speex");
    quiet.setSilenceLevel(0, -1);
    quiet.setNoiseSuppressionLevel(0);
    quiet.setEnableVAD(false);
    quiet.setFramesPerPacket(1);
    // The noise: h mod 3 of the hash of successive clock values.
    for (int i = 0; i < CoreMicrophone::kComfortNoiseSamples; ++i) {
        int16_t v = quiet.comfortNoise()[i];
        EXPECT_GE(v, -2);
        EXPECT_LE(v, 2);
    }
    Collector q;
    capture(quiet, q, {std::vector<int16_t>(320, 0)}, 1);
    auto encode = [](const int16_t* samples) {
        void* enc = speex_encoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
        int quality = 6, off = 0;
        speex_encoder_ctl(enc, SPEEX_SET_QUALITY, &quality);
        speex_encoder_ctl(enc, SPEEX_SET_VAD, &off);
        SpeexBits bits;
        speex_bits_init(&bits);
        std::vector<int16_t> frame(samples, samples + 320);
        speex_encode_int(enc, frame.data(), &bits);
        std::vector<uint8_t> bytes(size_t(speex_bits_nbytes(&bits)));
        speex_bits_write(&bits, reinterpret_cast<char*>(bytes.data()), int(bytes.size()));
        speex_bits_destroy(&bits);
        speex_encoder_destroy(enc);
        return bytes;
    };
    std::vector<uint8_t> fromNoise = encode(quiet.comfortNoise());
    std::vector<int16_t> zeros(320, 0);
    ASSERT_EQ(q.packets.size(), 1u);
    EXPECT_EQ(std::vector<uint8_t>(q.packets[0].begin() + 1, q.packets[0].end()), fromNoise);
    EXPECT_NE(fromNoise, encode(zeros.data()));
}

TEST_F(MicrophoneTest, ConsumersSharePacketsAndCaptureFollowsThem) {
    CoreMicrophone mic(0, 50, false, &manager);
    mic.setSilenceLevel(0, -1);
    Collector a, b, idle;
    idle.count = 0;
    mic.addConsumer(&a);
    // The re-evaluation before removing the only consumer still counts it,
    // which is not above the removal threshold: nothing captures.
    mic.updateCapture(true);
    EXPECT_FALSE(mic.isCapturing());
    mic.addConsumer(&idle);
    mic.addConsumer(&b);
    mic.updateCapture(false);
    EXPECT_TRUE(mic.isCapturing());
    manager.feed(tone(256, 440, 8000, 9000));
    ASSERT_TRUE(a.waitFor(1));
    ASSERT_TRUE(b.waitFor(1));
    EXPECT_EQ(idle.size(), 0u);
    // The first consumer got a clone, the last the message itself.
    EXPECT_NE(a.messages[0], b.messages[0]);
    EXPECT_EQ(a.packets[0], b.packets[0]);
    // Two consumers with one stream each: removing one keeps capturing.
    mic.updateCapture(true);
    EXPECT_TRUE(mic.isCapturing());
    a.count = 0;
    b.count = 0;
    mic.updateCapture(false);
    EXPECT_FALSE(mic.isCapturing());
    EXPECT_EQ(mic.activityLevel(), -1);
    // A sample-data listener alone keeps capture running and collects.
    b.listener = true;
    mic.updateCapture(false);
    EXPECT_TRUE(mic.isCapturing());
    EXPECT_TRUE(mic.collectsSampleData());
    manager.feed(tone(256, 440, 8000, 9000));
    for (int i = 0; i < 4000 && mic.sampleDataTotal() < 256; ++i) usleep(500);
    std::vector<int16_t> data;
    EXPECT_EQ(mic.takeSampleData(&data), 0);
    EXPECT_EQ(data.size(), 256u);
    b.listener = false;
    mic.updateCapture(false);
    EXPECT_FALSE(mic.isCapturing());
    mic.removeConsumer(&a);
    mic.removeConsumer(&b);
    mic.removeConsumer(&idle);
}

// An input whose reads hang in the platform once `hang` is set, ignoring
// the stop (the virtual clock moves on meanwhile, so that the wait for the
// stop runs out); it notes a close while a read is under way.
struct HangingInputState {
    std::atomic<bool> hang{false};
    std::atomic<int> reading{0};
    // Turns of a hanging read.
    std::atomic<int> spins{0};
    std::atomic<int> opens{0};
    std::atomic<bool> closedWhileReading{false};
};

class HangingInput : public PlatformMicrophone {
public:
    HangingInput(CoreMicrophone* owner, HangingInputState* state)
        : PlatformMicrophone(owner), state_(state) {}
    int read(void*, bool* gotData) override {
        *gotData = false;
        HangingInputState* state = state_;
        // Also left when the thread is cancelled, which unwinds its stack.
        struct Reading {
            HangingInputState* state;
            explicit Reading(HangingInputState* s) : state(s) { ++state->reading; }
            ~Reading() { --state->reading; }
        } mark(state);
        while (state->hang.load()) {
            ++state->spins;
            HostClock::advanceBy(0.1);
            nap();
        }
        usleep(200);
        return owner_->stopRequested() ? 0 : 1;
    }
    int open(int) override {
        ++state_->opens;
        return 1;
    }
    void close() override {
        if (state_->reading.load() > 0) state_->closedWhileReading = true;
    }
    int maxLevel() override { return 16384; }

private:
    // About 1 ms in a condition wait on the real clock: the cancellation
    // point (one that ThreadSanitizer follows through the unwinding).
    static void nap() {
        static pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
        static pthread_cond_t never = PTHREAD_COND_INITIALIZER;
        struct timespec deadline;
        clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_nsec += 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        pthread_mutex_lock(&mutex);
        // A cancelled wait holds the mutex again while it unwinds.
        struct Unlock {
            ~Unlock() { pthread_mutex_unlock(&mutex); }
        } unlock;
        pthread_cond_timedwait(&never, &mutex, &deadline);
    }

    HangingInputState* state_;
};

class HangingManager : public ScriptedManager {
public:
    PlatformMicrophone* createInput(CoreMicrophone* device) override {
        return new HangingInput(device, &state);
    }
    HangingInputState state;
};

std::mutex hangTraceLock;
std::vector<std::string> hangTraced;
void collectHangTrace(int32_t, const char* text) {
    std::lock_guard<std::mutex> hold(hangTraceLock);
    hangTraced.push_back(text);
}

TEST_F(MicrophoneTest, ACaptureThatIgnoresTheStopIsCancelledBeforeItsInputCloses) {
    HangingManager hanging;
    {
        std::lock_guard<std::mutex> hold(hangTraceLock);
        hangTraced.clear();
    }
    setTraceSink(&collectHangTrace);
    setTraceMask(1u << kTraceLifeEvents);
    Collector out;
    {
        CoreMicrophone mic(0, 50, false, &hanging);
        mic.addConsumer(&out);
        // Stopped while the input hangs: cancelled and waited for, then
        // the input is closed; capture starts again afterwards.
        mic.updateCapture(false);
        ASSERT_TRUE(mic.isCapturing());
        for (int i = 0; i < 4000 && hanging.state.opens.load() == 0; ++i) usleep(500);
        hanging.state.hang = true;
        for (int i = 0; i < 4000 && hanging.state.spins.load() == 0; ++i) usleep(500);
        out.count = 0;
        mic.updateCapture(false);
        EXPECT_FALSE(mic.isCapturing());
        EXPECT_FALSE(hanging.state.closedWhileReading.load());
        EXPECT_EQ(hanging.state.reading.load(), 0);
        hanging.state.hang = false;
        out.count = 1;
        mic.updateCapture(false);
        EXPECT_TRUE(mic.isCapturing());
        for (int i = 0; i < 4000 && hanging.state.opens.load() < 2; ++i) usleep(500);
        EXPECT_EQ(hanging.state.opens.load(), 2);
        // The device goes while its input hangs again.
        hanging.state.spins = 0;
        hanging.state.hang = true;
        for (int i = 0; i < 4000 && hanging.state.spins.load() == 0; ++i) usleep(500);
        mic.removeConsumer(&out);
    }
    EXPECT_FALSE(hanging.state.closedWhileReading.load());
    EXPECT_EQ(hanging.state.reading.load(), 0);
    setTraceMask(0);
    setTraceSink(nullptr);
    std::lock_guard<std::mutex> hold(hangTraceLock);
    int cancelled = 0;
    for (const std::string& line : hangTraced)
        if (line.find("Microphone 0: capture cancelled after ignoring a stop") != std::string::npos)
            ++cancelled;
    EXPECT_EQ(cancelled, 2);
}

TEST_F(MicrophoneTest, RescanKeepsPresentDevicesAndHandsBackTheOthers) {
    MicrophoneDeviceList& list = manager.devices();
    CoreMicrophone* mic = list.findOrCreate(0, 50, false);
    EXPECT_EQ(list.findOrCreate(0, 10, true), mic);
    mic->setGain(80);
    mic->setCodec("speex");
    CoreMicrophone* removed = nullptr;
    list.rescan(50, false, &removed);
    EXPECT_TRUE(list.scanned());
    EXPECT_EQ(removed, nullptr);
    EXPECT_EQ(list.find(0), mic);
    EXPECT_EQ(mic->index(), 0);
    EXPECT_EQ(mic->gain(), 80);
    EXPECT_EQ(mic->codec(), "speex");
    // A second device appears before it: the old one moves to index 1.
    manager.names = {"USB", "iOSMicrophone"};
    list.rescan(50, false, &removed);
    EXPECT_EQ(removed, nullptr);
    EXPECT_EQ(list.find(1), mic);
    EXPECT_EQ(list.find(0)->name(), "USB");
    // It goes: handed back; kept detached while in use, at index -1.
    manager.names = {"USB"};
    list.rescan(50, false, &removed);
    ASSERT_EQ(removed, mic);
    EXPECT_EQ(removed->next, nullptr);
    list.appendDetached(removed);
    EXPECT_EQ(mic->index(), -1);
    EXPECT_EQ(list.find(-1), mic);
    EXPECT_EQ(mic->gain(), 80);
    // A detached device is not taken back by name.
    manager.names = {"USB", "iOSMicrophone"};
    list.rescan(50, false, &removed);
    EXPECT_NE(list.find(1), mic);
    EXPECT_EQ(removed, mic);
    delete removed;
}

class ListedCameras : public VideoCaptureDevices {
public:
    std::vector<Device> devices() override { return list; }
    std::vector<Device> list;
};

TEST(PlatformCameraManager, RescanKeepsPresentCamerasAndARemovedOneReadsMinusOne) {
    ListedCameras source;
    source.list = {{"dev-back", "Back Camera"}, {"dev-front", "Front Camera"}};
    PlatformCameraManager cameras(&source);
    CoreCamera* front = cameras.findByName("1");
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->platformCamera()->name(), "Front Camera");
    EXPECT_EQ(cameras.count(), 2);
    CoreCamera* back = cameras.findByName("0");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(cameras.findByName("2"), nullptr);
    // The back camera is unplugged while a script object still holds it.
    source.list = {{"dev-front", "Front Camera"}};
    PlatformCamera* removed = nullptr;
    cameras.rescan(&removed);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->core(), back);
    EXPECT_EQ(removed->next, nullptr);
    cameras.appendDetached(removed);
    EXPECT_EQ(back->indexText(), "-1");
    // The front camera keeps its objects under its new index.
    EXPECT_EQ(cameras.findByName("0"), front);
    EXPECT_EQ(front->indexText(), "0");
    EXPECT_EQ(cameras.count(), 1);
    // Plugged in again, it is a new camera: the detached one is not taken back.
    source.list = {{"dev-front", "Front Camera"}, {"dev-back", "Back Camera"}};
    cameras.rescan(&removed);
    EXPECT_EQ(cameras.findByName("0"), front);
    CoreCamera* again = cameras.findByName("1");
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, back);
    EXPECT_EQ(removed->core(), back);
    delete removed;
    // A host without a device source has no cameras.
    PlatformCameraManager none(nullptr);
    EXPECT_EQ(none.findByName("0"), nullptr);
    EXPECT_EQ(none.count(), 0);
}

// ---- The input over the audio stand-in

class RecordingSession : public AudioSessionService {
public:
    int32_t setAudioCategory(uint32_t category) override {
        categories.push_back(category);
        return 0;
    }
    void addInterruptionListener(InterruptionListener l, void* data) override {
        std::lock_guard<std::mutex> hold(listenerLock);
        listener = l;
        listenerData = data;
    }
    // A listener being told is done before it is removed.
    void removeInterruptionListener(InterruptionListener, void*) override {
        std::lock_guard<std::mutex> hold(listenerLock);
        listener = nullptr;
    }
    // The session's thread tells the listener an interruption ended.
    void endInterruption() {
        std::lock_guard<std::mutex> hold(listenerLock);
        if (listener) listener(listenerData, hostaudio::kAudioSessionEndInterruption);
    }
    int audioPlaybackMode() override { return mode; }
    std::mutex listenerLock;
    std::vector<uint32_t> categories;
    InterruptionListener listener = nullptr;
    void* listenerData = nullptr;
    int mode = 0;
};

class IOSMicrophoneTest : public ::testing::Test {
public:
    void SetUp() override {
        initHeap();
        AudioSessionService::install(&session);
        hostaudio::setRecordPermission(true);
        hostaudio::configureInput({"", false});
    }
    void TearDown() override {
        AudioSessionService::install(nullptr);
        hostaudio::setRecordPermission(false);
        hostaudio::configureInput({});
        HXgc::GCHeap::destroy();
    }
    RecordingSession session;
    IOSMicrophoneManager manager;
};

TEST_F(IOSMicrophoneTest, CutsArrivingBytesIntoPacketBlocks) {
    CoreMicrophone mic(0, 50, false, &manager);
    IOSMicrophone in(&mic);
    ASSERT_EQ(in.open(512), 1);
    EXPECT_EQ(in.streamFormat().sampleRate, 8000);
    EXPECT_EQ(in.streamFormat().channelsPerFrame, 1u);
    EXPECT_EQ(in.streamFormat().bitsPerChannel, 16u);
    std::vector<uint8_t> bytes(700);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i);
    in.acceptInput(bytes.data(), 700);
    EXPECT_EQ(in.readyBlocks(), 1);
    EXPECT_EQ(in.pendingBytes(), 188);
    std::vector<uint8_t> block(512);
    bool got = false;
    EXPECT_EQ(in.read(block.data(), &got), 1);
    ASSERT_TRUE(got);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 512), block);
    EXPECT_EQ(in.read(block.data(), &got), 1);
    EXPECT_FALSE(got);
    // The rest completes the next block, in order.
    in.acceptInput(bytes.data(), 324);
    EXPECT_EQ(in.read(block.data(), &got), 1);
    ASSERT_TRUE(got);
    EXPECT_EQ(block[0], uint8_t(512));
    EXPECT_EQ(block[188], 0);
    in.close();
}

TEST_F(IOSMicrophoneTest, CapturesTheSourceAndRestoresTheCategoryWhenTheLastCloses) {
    std::vector<int16_t> ramp(1024);
    for (int i = 0; i < 1024; ++i) ramp[size_t(i)] = int16_t(i * 5);
    hostaudio::appendInputSamples(ramp.data(), ramp.size(), 8000);
    CoreMicrophone mic(0, 50, false, &manager);
    IOSMicrophone a(&mic), b(&mic);
    ASSERT_EQ(a.open(512), 1);
    EXPECT_EQ(AudioSessionService::activeMicrophones(), 1);
    std::vector<int16_t> block(256);
    bool got = false;
    for (int i = 0; i < 10000 && !got; ++i) a.read(block.data(), &got);
    ASSERT_TRUE(got);
    EXPECT_EQ(std::vector<int16_t>(ramp.begin(), ramp.begin() + 256), block);
    ASSERT_EQ(b.open(512), 1);
    EXPECT_EQ(session.categories.back(), hostaudio::kAudioSessionCategory_PlayAndRecord);
    session.categories.clear();
    b.close();
    EXPECT_TRUE(session.categories.empty()); // one input still records
    a.close();
    ASSERT_EQ(session.categories.size(), 1u);
    EXPECT_EQ(session.categories[0], hostaudio::kAudioSessionCategory_MediaPlayback);
    EXPECT_EQ(AudioSessionService::activeMicrophones(), 0);
    // Opening again after a close starts afresh.
    ASSERT_EQ(a.open(512), 1);
    EXPECT_TRUE(a.isRunning());
    a.close();
}

TEST_F(IOSMicrophoneTest, SpokenWordsFromAWavFileComeBackFromTheirPackets) {
    // espeak-ng speaks at 22,050 Hz; sox makes the 8 kHz reference.
    const std::string base = ::testing::TempDir() + "speech-" + std::to_string(getpid());
    const std::string wav = base + ".wav", raw = base + ".raw";
    std::string cmd = "espeak-ng -w " + wav +
                      " \"the quick brown fox jumps over the lazy dog\" 2>/dev/null && " + "sox " + wav +
                      " -r 8000 -t raw -e signed -b 16 " + raw + " 2>/dev/null";
    NIMBRA_REQUIRE_PEER(nimbra::test::programPresent("espeak-ng"), "espeak-ng");
    NIMBRA_REQUIRE_PEER(nimbra::test::programPresent("sox"), "sox");
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::vector<int16_t> reference;
    {
        FILE* f = std::fopen(raw.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        int16_t buf[4096];
        size_t n;
        while ((n = std::fread(buf, 2, 4096, f)) > 0) reference.insert(reference.end(), buf, buf + n);
        std::fclose(f);
    }
    ASSERT_TRUE(hostaudio::configureInput({wav, false}));
    std::remove(wav.c_str());
    std::remove(raw.c_str());
    CoreMicrophone mic(0, 50, false, &manager);
    mic.setSilenceLevel(0, -1);
    Collector out;
    mic.addConsumer(&out);
    mic.updateCapture(false);
    const size_t packets = reference.size() / 256 - 1;
    ASSERT_TRUE(out.waitFor(packets)) << out.size() << " of " << packets;
    out.count = 0;
    mic.updateCapture(false);
    mic.removeConsumer(&out);
    // Packet times follow the samples: 32 ms apart while capture keeps up.
    for (size_t k = 1; k < packets; ++k) ASSERT_EQ(out.times[k] - out.times[k - 1], 32u) << k;
    std::vector<int16_t> decoded = decodeNellymoser(out.packets);
    ASSERT_GE(decoded.size(), packets * 256);
    EXPECT_GT(bestCorrelation(reference, decoded, 600), 0.7);
}

TEST_F(IOSMicrophoneTest, WithoutPermissionTheOpenFails) {
    hostaudio::setRecordPermission(false);
    CoreMicrophone mic(0, 50, false, &manager);
    IOSMicrophone in(&mic);
    EXPECT_EQ(in.open(512), 0);
    EXPECT_EQ(in.status(), hostaudio::kAudioErrPermissionDenied);
    EXPECT_FALSE(in.isRunning());
    EXPECT_EQ(AudioSessionService::activeMicrophones(), 0);
    // The device's capture thread ends at once: nothing can be read.
    Collector out;
    mic.addConsumer(&out);
    mic.updateCapture(false);
    for (int i = 0; i < 4000 && mic.isCapturing(); ++i) usleep(500);
    EXPECT_FALSE(mic.isCapturing());
    EXPECT_EQ(mic.activityLevel(), -1);
    mic.removeConsumer(&out);
}

TEST_F(IOSMicrophoneTest, AnInterruptionEndingWhileRunningRestartsCapture) {
    std::vector<int16_t> tone(256, 777);
    CoreMicrophone mic(0, 50, false, &manager);
    IOSMicrophone in(&mic);
    ASSERT_EQ(in.open(512), 1);
    ASSERT_NE(session.listener, nullptr);
    std::vector<int16_t> block(256);
    bool got = false;
    // Each read without a block waits 1 ms.
    auto readOne = [&](int tries) {
        got = false;
        for (int i = 0; i < tries && !got; ++i) in.read(block.data(), &got);
        return got;
    };
    hostaudio::appendInputSamples(tone.data(), tone.size(), 8000);
    ASSERT_TRUE(readOne(5000));
    // Interrupted: the queue still reports running but captures nothing.
    hostaudio::beginInterruption();
    hostaudio::appendInputSamples(tone.data(), tone.size(), 8000);
    EXPECT_FALSE(readOne(50));
    EXPECT_EQ(hostaudio::inputSamplesLeft(), 256u);
    // The end restarts the same queue on the next read, without a new open.
    session.endInterruption();
    EXPECT_TRUE(in.isRunning());
    ASSERT_TRUE(readOne(5000));
    EXPECT_TRUE(hostaudio::AudioSessionIsActive());
    EXPECT_EQ(block[0], 777);
    EXPECT_EQ(AudioSessionService::activeMicrophones(), 1);
    in.close();
    EXPECT_EQ(session.listener, nullptr);
}

// A buffer the callback cannot enqueue again stops delivery; the close
// still gives up the input's place among the open ones.
TEST_F(IOSMicrophoneTest, AFailedRequeueStillLeavesTheOpenInputsOnClose) {
    std::vector<int16_t> t = tone(1024, 440, 8000, 9000);
    CoreMicrophone mic(0, 50, false, &manager);
    IOSMicrophone in(&mic);
    ASSERT_EQ(in.open(512), 1);
    EXPECT_EQ(AudioSessionService::activeMicrophones(), 1);
    session.categories.clear();
    hostaudio::failNextInputEnqueue();
    hostaudio::appendInputSamples(t.data(), t.size(), 8000);
    for (int i = 0; i < 5000 && in.isRunning(); ++i) usleep(500);
    ASSERT_FALSE(in.isRunning());
    in.close();
    EXPECT_EQ(AudioSessionService::activeMicrophones(), 0);
    EXPECT_EQ(session.categories, (std::vector<uint32_t>{hostaudio::kAudioSessionCategory_MediaPlayback}));
    EXPECT_EQ(hostaudio::runningInputQueues(), 0);
    // Opening twice without a close counts the input once.
    ASSERT_EQ(in.open(512), 1);
    ASSERT_EQ(in.open(512), 1);
    EXPECT_EQ(AudioSessionService::activeMicrophones(), 1);
    in.close();
    EXPECT_EQ(AudioSessionService::activeMicrophones(), 0);
}

// The session's thread ends interruptions while the device's capture thread
// opens, reads and closes the input: run under ThreadSanitizer by the tsan
// preset.
TEST_F(IOSMicrophoneTest, InterruptionsEndingWhileCaptureStartsAndStops) {
    CoreMicrophone mic(0, 50, false, &manager);
    mic.setSilenceLevel(0, -1);
    Collector out;
    out.count = 0;
    mic.addConsumer(&out);
    const std::vector<int16_t> t = tone(2048, 440, 8000, 9000);
    std::atomic<bool> done{false};
    std::thread sessionThread([&] {
        while (!done.load()) {
            hostaudio::beginInterruption();
            session.endInterruption();
            usleep(300);
        }
    });
    for (int round = 0; round < 30; ++round) {
        hostaudio::appendInputSamples(t.data(), t.size(), 8000);
        out.count = 1;
        mic.updateCapture(false);
        EXPECT_TRUE(mic.isCapturing());
        usleep(1000);
        out.count = 0;
        mic.updateCapture(false);
        EXPECT_FALSE(mic.isCapturing());
    }
    done = true;
    sessionThread.join();
    EXPECT_EQ(AudioSessionService::activeMicrophones(), 0);
    EXPECT_EQ(hostaudio::runningInputQueues(), 0);
    // Capture still works once the interruptions are over.
    hostaudio::appendInputSamples(t.data(), t.size(), 8000);
    const size_t before = out.size();
    out.count = 1;
    mic.updateCapture(false);
    EXPECT_TRUE(out.waitFor(before + 2));
    out.count = 0;
    mic.updateCapture(false);
    mic.removeConsumer(&out);
}

} // namespace
} // namespace player
