// ADPCM against libavcodec's decoder of the same variant, on streams from its
// encoder and on random code streams of every code size.
#include "player/media/AdpcmDecompressor.h"

#include "player/media/tests/MediaTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace player {
namespace {

int formatFor(int channels, bool sixteen = true) {
    return soundformat::kAdpcm | (3 << 2) | (sixteen ? soundformat::k16Bit : 0) |
           (channels == 2 ? soundformat::kStereo : 0);
}

// The codec kit's number for the 4-bit ADPCM of content files (the one with a
// code-size field in front of each packet); its release headers keep it stable.
constexpr AVCodecID kContentAdpcmCodec = static_cast<AVCodecID>(0x1100d);

// libavcodec's decoding of the whole stream as one packet.
std::vector<int16_t> referenceDecode(const std::vector<uint8_t>& data, int channels) {
    const AVCodec* codec = avcodec_find_decoder(kContentAdpcmCodec);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->sample_rate = 44100;
    av_channel_layout_default(&ctx->ch_layout, channels);
    EXPECT_EQ(avcodec_open2(ctx, codec, nullptr), 0);
    AVPacket* pkt = av_packet_alloc();
    av_new_packet(pkt, static_cast<int>(data.size()));
    std::memcpy(pkt->data, data.data(), data.size());
    std::vector<int16_t> out;
    AVFrame* frame = av_frame_alloc();
    if (avcodec_send_packet(ctx, pkt) == 0) {
        while (avcodec_receive_frame(ctx, frame) == 0) {
            for (int i = 0; i < frame->nb_samples; ++i)
                for (int c = 0; c < channels; ++c)
                    out.push_back(frame->format == AV_SAMPLE_FMT_S16P
                                      ? reinterpret_cast<int16_t*>(frame->data[c])[i]
                                      : reinterpret_cast<int16_t*>(frame->data[0])[i * channels + c]);
            av_frame_unref(frame);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return out;
}

// libavcodec's encoder: 4-bit packets of 4,096 frames, each with its own
// code-size field, joined into one stream with a single field in front.
std::vector<uint8_t> encodeStream(int channels, int packets) {
    const AVCodec* codec = avcodec_find_encoder(kContentAdpcmCodec);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->sample_rate = 44100;
    ctx->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&ctx->ch_layout, channels);
    EXPECT_EQ(avcodec_open2(ctx, codec, nullptr), 0);
    EXPECT_EQ(ctx->frame_size, 4096);
    AVFrame* frame = av_frame_alloc();
    frame->nb_samples = ctx->frame_size;
    frame->format = ctx->sample_fmt;
    av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
    av_frame_get_buffer(frame, 0);
    AVPacket* pkt = av_packet_alloc();
    std::vector<bool> bits = {true, false}; // code size 4
    const int64_t packetBits = (22 + 4 * 4095) * channels;
    int t = 0;
    for (int p = 0; p < packets; ++p) {
        av_frame_make_writable(frame);
        auto* s = reinterpret_cast<int16_t*>(frame->data[0]);
        for (int i = 0; i < 4096; ++i, ++t)
            for (int c = 0; c < channels; ++c)
                s[i * channels + c] = static_cast<int16_t>(12000 * std::sin(t * (0.031 + 0.02 * c)) +
                                                           5000 * std::sin(t * 0.0007 * (p + 1)));
        EXPECT_EQ(avcodec_send_frame(ctx, frame), 0);
        while (avcodec_receive_packet(ctx, pkt) == 0) {
            for (int64_t b = 2; b < 2 + packetBits; ++b)
                bits.push_back((pkt->data[b / 8] >> (7 - b % 8)) & 1);
            av_packet_unref(pkt);
        }
    }
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    std::vector<uint8_t> out((bits.size() + 7) / 8);
    for (size_t b = 0; b < bits.size(); ++b)
        if (bits[b]) out[b / 8] |= static_cast<uint8_t>(0x80 >> (b % 8));
    return out;
}

std::vector<uint8_t> randomStream(int codeSize, size_t bytes, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> data(bytes);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    data[0] = static_cast<uint8_t>(((codeSize - 2) << 6) | (data[0] & 0x3F));
    return data;
}

std::vector<int16_t> decodeOurs(const std::vector<uint8_t>& data, int channels, int frames, int chunk) {
    SoundDesc desc(formatFor(channels));
    desc.data = data.data();
    desc.dataLength = static_cast<int>(data.size());
    AdpcmDecompressor d;
    d.setup(&desc, 1, 0);
    std::vector<int16_t> out(static_cast<size_t>(frames) * channels);
    for (int done = 0; done < frames;) {
        int k = std::min(chunk, frames - done);
        int got = d.decode(out.data() + static_cast<size_t>(done) * channels, k, 0);
        // Once the data is used up (less than a code left) nothing more comes.
        if (got == 0) break;
        EXPECT_EQ(got, k);
        done += k;
    }
    return out;
}

TEST(Adpcm, EncoderStreamsAgreeWithLibavcodec) {
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        std::vector<uint8_t> data = encodeStream(channels, 3);
        std::vector<int16_t> ref = referenceDecode(data, channels);
        ASSERT_EQ(ref.size(), static_cast<size_t>(3 * 4096 * channels));
        EXPECT_EQ(decodeOurs(data, channels, 3 * 4096, 1000), ref);
    }
}

TEST(Adpcm, RandomCodeStreamsOfEverySizeAgreeWithLibavcodec) {
    for (int codeSize = 2; codeSize <= 5; ++codeSize) {
        for (int channels : {1, 2}) {
            SCOPED_TRACE("code size " + std::to_string(codeSize) + ", channels " + std::to_string(channels));
            // Two and a half packets: the data ends inside the third.
            size_t bytes = (2 + (22 + static_cast<size_t>(codeSize) * 4095) * channels * 5 / 2) / 8;
            std::vector<uint8_t> data = randomStream(codeSize, bytes, 100 * codeSize + channels);
            std::vector<int16_t> ref = referenceDecode(data, channels);
            ASSERT_GT(ref.size(), static_cast<size_t>(2 * 4096 * channels));
            const int asked = 3 * 4096;
            std::vector<int16_t> ours = decodeOurs(data, channels, asked, 777);
            EXPECT_TRUE(std::equal(ref.begin(), ref.end(), ours.begin()));
            // Past the data the frames are silence.
            EXPECT_TRUE(std::all_of(ours.begin() + ref.size(), ours.end(), [](int16_t s) { return s == 0; }));
        }
    }
}

TEST(Adpcm, FourBitCodesAreImaAdpcm) {
    // Code size 4, mono: sample 0, index 0, then codes 7 and 4.
    // bits: 10 | 0000000000000000 | 000000 | 0111 | 0100
    const std::vector<uint8_t> data = {0x80, 0x00, 0x00, 0x74};
    std::vector<int16_t> out = decodeOurs(data, 1, 3, 3);
    // Code 7 at index 0 adds 7 + 3 + 1 + 0 = 11 and moves to index 8 (step
    // 16), where code 4 adds 16 + 2.
    EXPECT_EQ(out, (std::vector<int16_t>{0, 11, 29}));
}

TEST(Adpcm, StereoPacketStartsWithBothHeaderSamples) {
    // Code size 2, stereo: left 0x1234, index 0; right -2, index 0.
    std::vector<bool> bits = {false, false};
    auto put = [&](uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) bits.push_back((v >> i) & 1);
    };
    put(0x1234, 16), put(0, 6), put(0xFFFE, 16), put(0, 6), put(1, 2), put(3, 2);
    std::vector<uint8_t> data((bits.size() + 7) / 8);
    for (size_t b = 0; b < bits.size(); ++b)
        if (bits[b]) data[b / 8] |= static_cast<uint8_t>(0x80 >> (b % 8));
    std::vector<int16_t> out = decodeOurs(data, 2, 2, 2);
    // Codes alternate: left code 1 (+: 7 + 3), right code 3 (-: 7 + 3).
    EXPECT_EQ(out[0], 0x1234);
    EXPECT_EQ(out[1], -2);
    EXPECT_EQ(out[2], 0x1234 + 7 + 3);
    EXPECT_EQ(out[3], -2 - 7 - 3);
    std::vector<int16_t> ref = referenceDecode(data, 2);
    ASSERT_GE(ref.size(), out.size());
    EXPECT_TRUE(std::equal(out.begin(), out.end(), ref.begin()));
}

TEST(Adpcm, EightBitDescriptionDecodesNothing) {
    std::vector<uint8_t> data = randomStream(4, 600, 1);
    SoundDesc desc(formatFor(1, false));
    desc.data = data.data();
    desc.dataLength = static_cast<int>(data.size());
    AdpcmDecompressor d;
    d.setup(&desc, 1, 0);
    int16_t out[64];
    EXPECT_EQ(d.decode(out, 64, 0), 0);
}

// Skipping passes whole packets over by bit count and decodes the rest, and
// ends exactly where decoding would.
TEST(Adpcm, SkipEqualsDecoding) {
    for (int channels : {1, 2}) {
        for (int lead : {0, 100, 4095}) {
            SCOPED_TRACE("channels " + std::to_string(channels) + ", lead " + std::to_string(lead));
            std::vector<uint8_t> data =
                randomStream(3, (2 + (22 + 3 * 4095) * channels * 4) / 8, 7 + channels);
            std::vector<int16_t> all = decodeOurs(data, channels, 3 * 4096, 4096);
            SoundDesc desc(formatFor(channels));
            desc.data = data.data();
            desc.dataLength = static_cast<int>(data.size());
            AdpcmDecompressor d;
            d.setup(&desc, 1, 0);
            std::vector<int16_t> out(static_cast<size_t>(4096) * channels);
            if (lead) {
                ASSERT_EQ(d.decode(out.data(), lead, 0), lead);
            }
            ASSERT_EQ(d.decode(nullptr, 5000, 0), 5000);
            ASSERT_EQ(d.decode(out.data(), 2000, 0), 2000);
            EXPECT_TRUE(std::equal(out.begin(), out.begin() + 2000 * channels,
                                   all.begin() + static_cast<size_t>(lead + 5000) * channels));
        }
    }
}

TEST(Adpcm, SampleCountFromTheCodeSize) {
    std::vector<uint8_t> data = randomStream(5, 1000, 3);
    SoundDesc desc(formatFor(2));
    desc.data = data.data();
    desc.dataLength = 1000;
    desc.sampleCount = 100000;
    desc.checkSampleCount();
    EXPECT_DOUBLE_EQ(desc.estimatedFrames, 1000.0 * 8 / 5 / 2);
    EXPECT_EQ(desc.sampleCount, 800);
}

} // namespace
} // namespace player
