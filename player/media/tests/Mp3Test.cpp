// MP3: the frame header against libmad's at every offset of the test files,
// and decoding against madplay's output (whole, in pieces, after skips, with
// the encoder delay removed, and rate conversion).
#include "player/media/Mp3Decompressor.h"
#include "player/media/Mp3FrameHeader.h"

#include "player/media/tests/MediaTestSupport.h"

#include <gtest/gtest.h>
#include <mad.h>

#include <cstring>
#include <filesystem>

namespace player {
namespace {

using testing::decodeAll;
using testing::rateCode;
using testing::readFile;
using testing::readRaw16;

const std::string kDir = NIMBRA_MP3_FIXTURES;

struct Mp3File {
    std::string name;
    int rate;
    int channels;
};

// The files whose rate a format word can name, so that madplay's output is
// the decoder's.
const Mp3File kExact[] = {
    {"m1_stereo_cbr", 44100, 2}, {"m1_mono_vbr", 44100, 1},  {"m2_stereo_cbr", 22050, 2},
    {"m2_mono_vbr", 22050, 1},   {"m25_mono_cbr", 11025, 1}, {"m25_stereo_vbr", 11025, 2},
    {"id3v2", 44100, 2},         {"garbage", 44100, 2},
};

int formatFor(int rate, int channels) {
    return soundformat::kMp3 | (rateCode(rate) << 2) | soundformat::k16Bit |
           (channels == 2 ? soundformat::kStereo : 0);
}

TEST(Mp3FrameHeader, Mpeg1Layer3At128k) {
    const uint8_t b[4] = {0xFF, 0xFB, 0x90, 0x64};
    Mp3FrameHeader h;
    ASSERT_EQ(parseMp3FrameHeader(b, h), 1);
    EXPECT_EQ(h.frameLength, 417 * 8);
    EXPECT_EQ(h.samplesPerFrame, 1152);
    EXPECT_EQ(h.version, 0);
    EXPECT_EQ(h.sampleRate, 44100);
    EXPECT_EQ(h.channels, 2);
    EXPECT_NEAR(h.duration, 26.12f, 0.005f);
}

TEST(Mp3FrameHeader, RefusedFieldsZeroTheRecord) {
    const uint8_t cases[][4] = {
        {0xFF, 0xFB, 0x00, 0x64}, // free format
        {0xFF, 0xFB, 0xF0, 0x64}, // bitrate index 15
        {0xFF, 0xFB, 0x9C, 0x64}, // sampling-frequency index 3
        {0xFF, 0xF9, 0x90, 0x64}, // layer field 0
        {0xFF, 0xEB, 0x90, 0x64}, // reserved version
        {0xFE, 0xFB, 0x90, 0x64}, // no sync
    };
    for (const auto& b : cases) {
        Mp3FrameHeader h;
        h.frameLength = 99;
        EXPECT_EQ(parseMp3FrameHeader(b, h), 0);
        EXPECT_EQ(h.frameLength, 0);
        EXPECT_EQ(h.sampleRate, 0);
    }
}

TEST(Mp3FrameHeader, AgreesWithLibmadAtEveryOffset) {
    int valid = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kDir)) {
        if (entry.path().extension() != ".mp3") continue;
        std::vector<uint8_t> data = readFile(entry.path());
        for (size_t i = 0; i + 4 <= data.size(); ++i) {
            Mp3FrameHeader ours;
            int ok = parseMp3FrameHeader(&data[i], ours);
            mad_stream s;
            mad_header h;
            mad_stream_init(&s);
            mad_header_init(&h);
            mad_stream_buffer(&s, &data[i], data.size() - i);
            s.sync = 1; // decode the header here, without looking for the next one
            int r = mad_header_decode(&h, &s);
            SCOPED_TRACE(entry.path().filename().string() + " offset " + std::to_string(i));
            if (ok) {
                ++valid;
                int bytes = ours.frameLength / 8;
                if (r == -1) {
                    // libmad waits for the whole frame and its guard bytes.
                    EXPECT_EQ(s.error, MAD_ERROR_BUFLEN);
                    EXPECT_GT(bytes + MAD_BUFFER_GUARD, static_cast<int>(data.size() - i));
                } else {
                    EXPECT_EQ(static_cast<int>(h.samplerate), ours.sampleRate);
                    EXPECT_EQ(s.next_frame - s.this_frame, bytes);
                    EXPECT_EQ(static_cast<int>(32 * MAD_NSBSAMPLES(&h)), ours.samplesPerFrame);
                    EXPECT_EQ(h.mode == MAD_MODE_SINGLE_CHANNEL ? 1 : 2, ours.channels);
                }
            } else if (r == 0) {
                // Only free format, which libmad can measure, is a header to it.
                EXPECT_EQ(data[i + 2] >> 4, 0);
            }
            mad_header_finish(&h);
            mad_stream_finish(&s);
        }
    }
    EXPECT_GT(valid, 500);
}

class Mp3Exact : public ::testing::TestWithParam<Mp3File> {};

TEST_P(Mp3Exact, WholeEqualsMadplay) {
    const Mp3File& f = GetParam();
    std::vector<uint8_t> data = readFile(kDir + "/" + f.name + ".mp3");
    std::vector<int16_t> expected = readRaw16(kDir + "/" + f.name + ".raw");
    ASSERT_FALSE(expected.empty());
    SoundDesc desc(formatFor(f.rate, f.channels));
    desc.data = data.data();
    desc.dataLength = static_cast<int>(data.size());
    Mp3Decompressor d;
    d.setup(&desc, 1, 1);
    EXPECT_EQ(d.sourceRate(), f.rate);
    // Counted from the headers (garbage can hold false ones).
    if (f.name != "garbage") {
        EXPECT_EQ(desc.sampleCount * f.channels, static_cast<int>(expected.size()));
    }
    std::vector<int16_t> got = decodeAll(d, f.channels);
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
}

// The data arrives in pieces (a sound that is still loading): cut inside a
// header, a byte after a frame start, and at uneven sizes, then moved.
TEST_P(Mp3Exact, InPiecesEqualsMadplay) {
    const Mp3File& f = GetParam();
    std::vector<uint8_t> data = readFile(kDir + "/" + f.name + ".mp3");
    std::vector<int16_t> expected = readRaw16(kDir + "/" + f.name + ".raw");
    for (int step : {1, 2, 417, 1000, 4097}) {
        SCOPED_TRACE("step " + std::to_string(step));
        std::vector<uint8_t> block(data.begin(), data.begin() + std::min<size_t>(3, data.size()));
        SoundDesc desc(formatFor(f.rate, f.channels));
        desc.complete = false;
        desc.dataMayMove = true;
        desc.data = block.data();
        desc.dataLength = static_cast<int>(block.size());
        Mp3Decompressor d;
        d.setup(&desc, 1, 0);
        std::vector<int16_t> got;
        std::vector<int16_t> buf(1000 * f.channels);
        size_t have = block.size();
        int guard = 0;
        while (guard++ < 1000000) {
            int n = d.decode(buf.data(), 1000, 0);
            got.insert(got.end(), buf.begin(), buf.begin() + n * f.channels);
            if (n > 0 || d.status() == 2) continue;
            if (have == data.size()) break;
            // Grow the sound: a new block (the old one goes away) with more data.
            have = std::min(data.size(), have + step + (guard % 7));
            std::vector<uint8_t> grown(data.begin(), data.begin() + have);
            block.swap(grown);
            desc.data = block.data();
            desc.dataLength = static_cast<int>(have);
            desc.complete = have == data.size();
        }
        ASSERT_EQ(got.size(), expected.size());
        EXPECT_TRUE(got == expected);
    }
}

// Skipping by frame headers lands where decoding would.
TEST_P(Mp3Exact, SkipThenDecodeEqualsDecodingThroughout) {
    const Mp3File& f = GetParam();
    std::vector<uint8_t> data = readFile(kDir + "/" + f.name + ".mp3");
    std::vector<int16_t> expected = readRaw16(kDir + "/" + f.name + ".raw");
    const int total = static_cast<int>(expected.size()) / f.channels;
    for (int skip : {1, 1151, 1152, 5000, 12345, total / 2}) {
        SCOPED_TRACE("skip " + std::to_string(skip));
        SoundDesc desc(formatFor(f.rate, f.channels));
        desc.data = data.data();
        desc.dataLength = static_cast<int>(data.size());
        Mp3Decompressor d;
        d.setup(&desc, 1, 0);
        // Part decoded, then skipped, as a channel that seeks does.
        std::vector<int16_t> first(700 * f.channels);
        int have = 0;
        for (int i = 0; i < 100 && have < 700; ++i)
            have += d.decode(first.data() + have * f.channels, 700 - have, 0);
        ASSERT_EQ(have, 700);
        EXPECT_EQ(d.decode(nullptr, skip, 0), skip);
        std::vector<int16_t> rest = decodeAll(d, f.channels);
        ASSERT_EQ(rest.size(), expected.size() - static_cast<size_t>(700 + skip) * f.channels);
        EXPECT_TRUE(std::equal(rest.begin(), rest.end(), expected.begin() + (700 + skip) * f.channels));
        EXPECT_TRUE(std::equal(first.begin(), first.end(), expected.begin()));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, Mp3Exact, ::testing::ValuesIn(kExact),
                         [](const auto& info) { return info.param.name; });

// A stream's sound: the frames come in packets, each its own buffer, gone
// once decoded, as the net stream's audio decoder hands them over. Most end
// where a frame does (whole frames, one or two); some split a frame. Frames
// reach back into the bit reservoir of the packets before theirs.
class Mp3Packets : public ::testing::TestWithParam<Mp3File> {};

TEST_P(Mp3Packets, EqualMadplay) {
    const Mp3File& f = GetParam();
    std::vector<uint8_t> data = readFile(kDir + "/" + f.name + ".mp3");
    std::vector<int16_t> expected = readRaw16(kDir + "/" + f.name + ".raw");
    std::vector<size_t> starts;
    Mp3FrameHeader h;
    for (size_t at = 0; at + 4 <= data.size() && parseMp3FrameHeader(data.data() + at, h);
         at += h.frameLength / 8)
        starts.push_back(at);
    ASSERT_GT(starts.size(), 20u);
    starts.push_back(data.size());
    for (bool splits : {false, true}) {
        SCOPED_TRACE(splits ? "some packets split a frame" : "whole frames");
        // Packets of one and two frames by turns; with splits every fifth
        // packet also ends 2, 7 or 40 bytes into the frame after.
        std::vector<size_t> cuts;
        for (size_t i = 0, n = 0; i + 1 < starts.size(); ++n) {
            const size_t next = std::min(i + 1 + n % 2, starts.size() - 1);
            if (splits && n % 5 == 3) cuts.push_back(starts[i] + (n % 3 == 0 ? 2 : n % 3 == 1 ? 7 : 40));
            cuts.push_back(starts[next]);
            i = next;
        }
        SoundDesc desc(formatFor(f.rate, f.channels));
        Mp3Decompressor d;
        std::vector<int16_t> got;
        std::vector<int16_t> buf(512 * f.channels);
        size_t from = 0;
        for (size_t cut : cuts) {
            std::vector<uint8_t> packet(data.begin() + from, data.begin() + cut);
            from = cut;
            desc.data = packet.data();
            desc.dataLength = static_cast<int>(packet.size());
            desc.complete = false;
            desc.packet = true;
            d.setup(&desc, cut == cuts.front() ? 1 : 0, 0);
            for (int n; (n = d.decode(buf.data(), 512, 0)) > 0;)
                got.insert(got.end(), buf.begin(), buf.begin() + n * f.channels);
            EXPECT_FALSE(d.usesBuffer(packet.data(), static_cast<int>(packet.size())));
        }
        ASSERT_EQ(got.size(), expected.size());
        EXPECT_TRUE(got == expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, Mp3Packets, ::testing::ValuesIn(kExact, kExact + 6),
                         [](const auto& info) { return info.param.name; });

TEST(Mp3Decompressor, EncoderDelayIsRemoved) {
    std::vector<uint8_t> data = readFile(kDir + "/m1_stereo_cbr.mp3");
    std::vector<int16_t> expected = readRaw16(kDir + "/m1_stereo_cbr.raw");
    SoundDesc desc(formatFor(44100, 2));
    desc.data = data.data();
    desc.dataLength = static_cast<int>(data.size());
    desc.latency = 1105;
    Mp3Decompressor d;
    d.setup(&desc, 1, 0);
    std::vector<int16_t> got = decodeAll(d, 2, 512);
    ASSERT_EQ(got.size(), expected.size() - 1105 * 2);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin() + 1105 * 2));
}

// A 22,050 Hz source in a 44,100 Hz description: every source frame twice,
// behind the converter's 31-frame hold, so 62 frames of silence first.
TEST(Mp3Decompressor, HalfRateSourceIsHeldAndDoubled) {
    std::vector<uint8_t> data = readFile(kDir + "/m2_stereo_cbr.mp3");
    std::vector<int16_t> source = readRaw16(kDir + "/m2_stereo_cbr.raw");
    SoundDesc desc(formatFor(44100, 2));
    desc.data = data.data();
    desc.dataLength = static_cast<int>(data.size());
    Mp3Decompressor d;
    d.setup(&desc, 1, 1);
    EXPECT_EQ(desc.sampleCount, static_cast<int>(source.size())); // two output frames per stereo source frame
    std::vector<int16_t> got = decodeAll(d, 2, 333);
    ASSERT_GE(got.size(), 2 * source.size() - 62 * 2);
    for (int i = 0; i < 62 * 2; ++i) ASSERT_EQ(got[i], 0) << i;
    const size_t frames = got.size() / 2;
    for (size_t k = 0; 62 + 2 * k + 1 < frames; ++k) {
        for (int c = 0; c < 2; ++c) {
            ASSERT_EQ(got[(62 + 2 * k) * 2 + c], source[k * 2 + c]) << k;
            ASSERT_EQ(got[(63 + 2 * k) * 2 + c], source[k * 2 + c]) << k;
        }
    }
}

// A stereo source into a mono description at the same rate: the left channel,
// without delay.
TEST(Mp3Decompressor, StereoSourceIntoMonoTakesLeft) {
    std::vector<uint8_t> data = readFile(kDir + "/m1_stereo_cbr.mp3");
    std::vector<int16_t> source = readRaw16(kDir + "/m1_stereo_cbr.raw");
    SoundDesc desc(formatFor(44100, 1));
    desc.data = data.data();
    desc.dataLength = static_cast<int>(data.size());
    Mp3Decompressor d;
    d.setup(&desc, 1, 0);
    std::vector<int16_t> got = decodeAll(d, 1);
    ASSERT_EQ(got.size(), source.size() / 2);
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], source[2 * i]) << i;
}

TEST(Mp3Decompressor, RestartAndUsesBuffer) {
    std::vector<uint8_t> data = readFile(kDir + "/m1_mono_vbr.mp3");
    std::vector<int16_t> expected = readRaw16(kDir + "/m1_mono_vbr.raw");
    SoundDesc desc(formatFor(44100, 1));
    desc.data = data.data();
    desc.dataLength = static_cast<int>(data.size());
    Mp3Decompressor d;
    d.setup(&desc, 1, 0);
    std::vector<int16_t> buf(3000);
    ASSERT_EQ(d.decode(buf.data(), 3000, 0), 3000);
    EXPECT_TRUE(d.usesBuffer(data.data(), static_cast<int>(data.size())));
    uint8_t other[16];
    EXPECT_FALSE(d.usesBuffer(other, sizeof other));
    d.restart(&desc);
    EXPECT_EQ(decodeAll(d, 1), expected);
    EXPECT_EQ(d.status(), Mp3FrameDecoder::kNeedsData);
}

// A header that libmad refuses after a valid sync (a bad sample rate) is a
// false sync: decoding goes on at the next frame instead of silencing the rest.
TEST(Mp3Decompressor, RefusedHeaderResumesAtNextFrame) {
    std::vector<uint8_t> data = readFile(kDir + "/m1_stereo_cbr.mp3");
    std::vector<int16_t> expected = readRaw16(kDir + "/m1_stereo_cbr.raw");
    const uint8_t bad[] = {0xFF, 0xFB, 0x9C, 0x64}; // sampling-frequency index 3
    std::vector<uint8_t> spliced(bad, bad + 4);
    spliced.insert(spliced.end(), data.begin(), data.end());
    SoundDesc desc(formatFor(44100, 2));
    desc.data = spliced.data();
    desc.dataLength = static_cast<int>(spliced.size());
    Mp3Decompressor d;
    d.setup(&desc, 1, 0);
    std::vector<int16_t> got = decodeAll(d, 2);
    EXPECT_NE(d.status(), Mp3FrameDecoder::kUnusable);
    EXPECT_EQ(got, expected);
}

TEST(Mp3Decompressor, CheckSampleCountLowersNeverRaises) {
    std::vector<uint8_t> data = readFile(kDir + "/m1_stereo_cbr.mp3");
    const int frames = static_cast<int>(readRaw16(kDir + "/m1_stereo_cbr.raw").size() / 2);
    SoundDesc desc(formatFor(44100, 2));
    desc.data = data.data();
    desc.dataLength = static_cast<int>(data.size());
    desc.sampleCount = frames + 5000;
    desc.checkSampleCount();
    EXPECT_EQ(desc.sampleCount, frames);
    EXPECT_DOUBLE_EQ(desc.estimatedFrames, frames);
    desc.sampleCount = 100;
    desc.checkSampleCount();
    EXPECT_EQ(desc.sampleCount, 100);
    // A 22,050 Hz file counted for a 44,100 Hz sound: twice the frames.
    std::vector<uint8_t> half = readFile(kDir + "/m2_stereo_cbr.mp3");
    SoundDesc h(formatFor(44100, 2));
    h.data = half.data();
    h.dataLength = static_cast<int>(half.size());
    h.sampleCount = 1 << 30;
    h.checkSampleCount();
    EXPECT_EQ(h.sampleCount, static_cast<int>(readRaw16(kDir + "/m2_stereo_cbr.raw").size()));
    SoundDesc empty(formatFor(44100, 2));
    empty.sampleCount = 10;
    empty.checkSampleCount();
    EXPECT_EQ(empty.sampleCount, 0);
}

TEST(Mp3Decompressor, NoDataGivesNothing) {
    SoundDesc desc(formatFor(44100, 2));
    Mp3Decompressor d;
    d.setup(&desc, 1, 1);
    int16_t buf[64];
    EXPECT_EQ(d.decode(buf, 32, 0), 0);
    const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    desc.data = junk;
    desc.dataLength = sizeof junk;
    d.setup(&desc, 1, 1);
    EXPECT_EQ(desc.sampleCount, 0);
    EXPECT_EQ(d.decode(buf, 32, 0), 0);
}

} // namespace
} // namespace player
