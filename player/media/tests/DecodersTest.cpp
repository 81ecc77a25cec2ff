// The description, the factory and the per-owner cache, and the PCM,
// Nellymoser and Speex decoders.
#include "player/media/AudioDecompressor.h"
#include "player/media/NellymoserDecompressor.h"
#include "player/media/PcmDecompressor.h"
#include "player/media/SampleDataGenerator.h"
#include "player/media/SpeexDecompressor.h"

#include "host/codeckits/NellymoserKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <typeinfo>

namespace player {
namespace {

TEST(SoundDesc, ResetAndFormatWord) {
    SoundDesc d(soundformat::kMp3 | 0xF);
    EXPECT_EQ(d.format, 0x2F);
    EXPECT_TRUE(d.complete);
    EXPECT_FALSE(d.starved);
    EXPECT_EQ(d.limit, 2147483647);
    EXPECT_EQ(d.sampleCount, 0);
    EXPECT_EQ(soundformat::rate(d.format), 44100);
    EXPECT_EQ(soundformat::rate(0x0), 5512);
    EXPECT_EQ(soundformat::rate(0x4), 11025);
    EXPECT_EQ(soundformat::rate(0x8), 22050);
    EXPECT_EQ(soundformat::bytesPerFrame(0x3), 4);
    EXPECT_EQ(soundformat::bytesPerFrame(0x0), 1);
    d.sampleCount = 5;
    d.reset(0x10);
    EXPECT_EQ(d.format, 0x10);
    EXPECT_EQ(d.sampleCount, 0);
}

TEST(SoundDesc, CheckSampleCountByCodec) {
    std::vector<uint8_t> data(1000);
    struct Case {
        int format;
        double frames;
    } cases[] = {
        {0x00 | 0x3, 250},  // 16-bit stereo PCM
        {0x30 | 0x0, 1000}, // 8-bit mono PCM
        {0x60, 4000},       // Nellymoser
        {0x40, 4000},
    };
    for (const auto& c : cases) {
        SoundDesc d(c.format);
        d.data = data.data();
        d.dataLength = 1000;
        d.sampleCount = 1 << 20;
        d.checkSampleCount();
        EXPECT_DOUBLE_EQ(d.estimatedFrames, c.frames) << c.format;
        EXPECT_EQ(d.sampleCount, static_cast<int>(c.frames)) << c.format;
        d.sampleCount = 10;
        d.checkSampleCount();
        EXPECT_EQ(d.sampleCount, 10) << "never raised";
    }
    SoundDesc g711(0x70);
    g711.sampleCount = 1 << 20;
    g711.checkSampleCount();
    EXPECT_EQ(g711.sampleCount, 1 << 20) << "nothing is computed for other codecs";
}

TEST(AudioDecompressor, FactoryTable) {
    struct Row {
        int codec;
        const std::type_info* type;
    } rows[] = {
        {0x00, &typeid(PcmDecompressor)},        {0x30, &typeid(PcmDecompressor)},
        {0x40, &typeid(NellymoserDecompressor)}, {0x50, &typeid(NellymoserDecompressor)},
        {0x60, &typeid(NellymoserDecompressor)}, {0xB0, &typeid(SpeexDecompressor)},
        {0x100, &typeid(SampleDataGenerator)},
    };
    for (const auto& r : rows) {
        auto d = createAudioDecompressor(r.codec);
        ASSERT_TRUE(d) << r.codec;
        EXPECT_EQ(typeid(*d), *r.type) << r.codec;
    }
    for (int codec : {0x10, 0x20, 0x70, 0x80}) EXPECT_TRUE(createAudioDecompressor(codec)) << codec;
    for (int codec : {0x90, 0xA0, 0xC0, 0xFFF0}) EXPECT_FALSE(createAudioDecompressor(codec)) << codec;
    auto base = createAudioDecompressor(0x00);
    EXPECT_EQ(base->availableFrames(), 0x40000000);
    EXPECT_EQ(base->activity(), 100);
    EXPECT_EQ(base->status(), 0);
    EXPECT_FALSE(base->usesBuffer(nullptr, 0));
}

TEST(AudioDecompressor, ExtractableFormats) {
    for (int c = 0; c < 0x200; c += 0x10) {
        bool want = c <= 0x60 || c == 0x70 || c == 0x80 || c == 0xA0 || c == 0xB0;
        EXPECT_EQ(isExtractableSoundFormat(c | 0xF), want) << c;
    }
}

struct CountingHost : DecoderHost {
    int asked = 0;
    std::unique_ptr<AudioDecompressor> platformDecoder(int codec) override {
        ++asked;
        // This platform brings its own PCM decoder.
        if (codec == 0x00) return std::make_unique<PcmDecompressor>();
        return nullptr;
    }
};

TEST(DecoderCache, OneDecoderPerKindThroughTheHost) {
    CountingHost host;
    DecoderCache cache(&host);
    EXPECT_EQ(cache.get(0x20, false), nullptr);
    AudioDecompressor* mp3 = cache.get(0x20, true);
    ASSERT_NE(mp3, nullptr);
    EXPECT_EQ(cache.get(0x20, true), mp3);
    EXPECT_EQ(cache.get(0x00, true), cache.get(0x30, true)) << "one PCM slot";
    EXPECT_EQ(cache.get(0x40, true), cache.get(0x60, true)) << "one Nellymoser slot";
    EXPECT_EQ(cache.get(0x70, true), cache.get(0x80, true)) << "one G.711 slot";
    EXPECT_EQ(cache.get(0xA0, true), nullptr);
    EXPECT_EQ(cache.get(0x100, true), nullptr);
    EXPECT_EQ(host.asked, 4) << "the host is asked once per kind";
}

TEST(PcmDecompressor, ShortDataIsSilenceAndThePositionAdvances) {
    for (bool sixteen : {false, true}) {
        SCOPED_TRACE(sixteen);
        int format =
            soundformat::kPcmLittleEndian | (sixteen ? soundformat::k16Bit : 0) | soundformat::kStereo;
        const int bpf = soundformat::bytesPerFrame(format);
        std::vector<uint8_t> data(10 * bpf);
        std::iota(data.begin(), data.end(), 1);
        SoundDesc desc(format);
        desc.data = data.data();
        desc.dataLength = static_cast<int>(data.size());
        desc.sampleCount = 16;
        PcmDecompressor d;
        d.setup(&desc, 1, 0);
        std::vector<uint8_t> out(8 * bpf, 0xEE);
        ASSERT_EQ(d.decode(out.data(), 8, 0), 8);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin()));
        std::fill(out.begin(), out.end(), 0xEE);
        // Frames 8 and 9 are data, 10 to 15 past its end; the count stops at 16.
        ASSERT_EQ(d.decode(out.data(), 100, 0), 8);
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + 2 * bpf, data.begin() + 8 * bpf));
        const uint8_t silence = sixteen ? 0 : 128;
        EXPECT_TRUE(std::all_of(out.begin() + 2 * bpf, out.end(), [&](uint8_t b) { return b == silence; }));
        EXPECT_EQ(d.decode(out.data(), 8, 0), 0);
        // Skipping advances without output.
        d.setup(&desc, 1, 0);
        EXPECT_EQ(d.decode(nullptr, 9, 0), 9);
        ASSERT_EQ(d.decode(out.data(), 1, 0), 1);
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + bpf, data.begin() + 9 * bpf));
    }
}

TEST(PcmDecompressor, NoSampleCountMeansNoLimit) {
    std::vector<uint8_t> data(4, 7);
    SoundDesc desc(0x00);
    desc.data = data.data();
    desc.dataLength = 4;
    PcmDecompressor d;
    d.setup(&desc, 1, 0);
    std::vector<uint8_t> out(6);
    EXPECT_EQ(d.decode(out.data(), 6, 0), 6);
    EXPECT_EQ(out, (std::vector<uint8_t>{7, 7, 7, 7, 128, 128}));
    SoundDesc none(0x00);
    PcmDecompressor e;
    e.setup(&none, 1, 0);
    EXPECT_EQ(e.decode(out.data(), 6, 0), 0);
}

std::vector<uint8_t> randomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(n);
    for (auto& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

std::vector<int16_t> kitDecode(const uint8_t* packet) {
    auto* kit = hostcodeckits::nellymoserCreateDecoder();
    std::vector<int16_t> out(256);
    EXPECT_EQ(hostcodeckits::nellymoserDecodePacket(kit, {out.data(), 256, packet, 64}), 0);
    hostcodeckits::nellymoserDestroyDecoder(kit);
    return out;
}

TEST(NellymoserDecompressor, SkipPassesPacketsOverUndecoded) {
    std::vector<uint8_t> data = randomBytes(5 * 64, 11);
    SoundDesc desc(soundformat::kNellymoser);
    desc.data = data.data();
    desc.dataLength = static_cast<int>(data.size());
    NellymoserDecompressor d;
    d.setup(&desc, 1, 0);
    EXPECT_EQ(d.decode(nullptr, 1000, 0), 1000);
    EXPECT_EQ(d.packetsDecoded(), 1) << "only the fourth packet";
    std::vector<int16_t> out(24);
    ASSERT_EQ(d.decode(out.data(), 24, 0), 24);
    std::vector<int16_t> fourth = kitDecode(&data[3 * 64]);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), fourth.begin() + 232));
    EXPECT_TRUE(std::any_of(fourth.begin(), fourth.end(), [](int16_t s) { return s != 0; }));
}

TEST(NellymoserDecompressor, RunningOutGivesTheFramesDelivered) {
    std::vector<uint8_t> data = randomBytes(2 * 64 + 30, 12);
    SoundDesc desc(soundformat::kNellymoser8k);
    desc.data = data.data();
    desc.dataLength = static_cast<int>(data.size());
    NellymoserDecompressor d;
    d.setup(&desc, 1, 0);
    std::vector<int16_t> out(600);
    EXPECT_EQ(d.decode(out.data(), 600, 0), 512);
    EXPECT_EQ(d.decode(out.data(), 600, 0), 0);
    std::vector<int16_t> second = kitDecode(&data[64]);
    EXPECT_TRUE(std::equal(second.begin(), second.end(), out.begin() + 256));
    // After a reset the packets start over, behind what is left of the block.
    d.setup(&desc, 1, 0);
    EXPECT_EQ(d.decode(out.data(), 100, 0), 100);
    EXPECT_EQ(d.packetsDecoded(), 3);
}

struct SpeexEncoder {
    void* state = speex_encoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
    SpeexBits bits;
    int t = 0;
    SpeexEncoder() { speex_bits_init(&bits); }
    ~SpeexEncoder() {
        speex_bits_destroy(&bits);
        speex_encoder_destroy(state);
    }
    // Encodes one 320-sample frame of a tone at the given quality.
    void frame(int quality) {
        speex_encoder_ctl(state, SPEEX_SET_QUALITY, &quality);
        int16_t pcm[320];
        for (auto& s : pcm) s = static_cast<int16_t>(8000 * std::sin(t++ * 0.05));
        speex_encode_int(state, pcm, &bits);
    }
    std::vector<uint8_t> packet() {
        std::vector<uint8_t> out(speex_bits_nbytes(&bits));
        speex_bits_write(&bits, reinterpret_cast<char*>(out.data()), static_cast<int>(out.size()));
        return out;
    }
};

std::vector<int16_t> speexDecode(const std::vector<uint8_t>& packet, int frames, int* delivered) {
    SoundDesc desc(soundformat::kSpeex);
    desc.data = packet.data();
    desc.dataLength = static_cast<int>(packet.size());
    SpeexDecompressor d;
    d.setup(&desc, 1, 0);
    std::vector<int16_t> out(frames);
    *delivered = d.decode(out.data(), frames, 0);
    EXPECT_GE(d.activity(), 0);
    EXPECT_LE(d.activity(), 100);
    return out;
}

TEST(SpeexDecompressor, OnePacketOfFrames) {
    SpeexEncoder enc;
    enc.frame(8);
    enc.frame(8);
    std::vector<uint8_t> packet = enc.packet();
    int delivered = 0;
    std::vector<int16_t> out = speexDecode(packet, 1000, &delivered);
    EXPECT_EQ(delivered, 640);
    // The same as libspeex's own wideband decoder with enhancement.
    void* dec = speex_decoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
    int on = 1;
    speex_decoder_ctl(dec, SPEEX_SET_ENH, &on);
    SpeexBits bits;
    speex_bits_init(&bits);
    speex_bits_read_from(&bits, reinterpret_cast<const char*>(packet.data()),
                         static_cast<int>(packet.size()));
    std::vector<int16_t> ref(640);
    speex_decode_int(dec, &bits, ref.data());
    speex_decode_int(dec, &bits, ref.data() + 320);
    speex_bits_destroy(&bits);
    speex_decoder_destroy(dec);
    EXPECT_TRUE(std::equal(ref.begin(), ref.end(), out.begin()));
}

// A packet whose frames leave 19 bits: no further frame is attempted.
TEST(SpeexDecompressor, NineteenBitsLeftGiveNothingMore) {
    // Frames of one quality whose bits end 5 past a byte boundary.
    std::vector<int> qualities;
    for (int count = 1; count <= 3 && qualities.empty(); ++count) {
        for (int q = 0; q <= 10 && qualities.empty(); ++q) {
            SpeexEncoder enc;
            for (int i = 0; i < count; ++i) enc.frame(q);
            if (enc.bits.nbBits % 8 == 5) qualities.assign(count, q);
        }
    }
    ASSERT_FALSE(qualities.empty());
    SpeexEncoder enc;
    for (int q : qualities) enc.frame(q);
    speex_bits_pack(&enc.bits, 0x7FFFF, 19);
    ASSERT_EQ(enc.bits.nbBits % 8, 0);
    int delivered = 0;
    speexDecode(enc.packet(), 320 * 4, &delivered);
    EXPECT_EQ(delivered, 320 * static_cast<int>(qualities.size()));
}

TEST(SpeexDecompressor, ConcealAndEmpty) {
    SpeexDecompressor d;
    SoundDesc desc(soundformat::kSpeex);
    d.setup(&desc, 1, 0);
    int16_t out[400];
    EXPECT_EQ(d.decode(out, 400, 0), 0);
    EXPECT_EQ(d.conceal(out, 400), 320);
    EXPECT_EQ(d.conceal(out, 100), 100);
}

} // namespace
} // namespace player
