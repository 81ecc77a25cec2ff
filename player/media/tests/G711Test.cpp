// G.711: the conversions against Python's audioop, the ring, and the loss
// concealer's delay, fade and restart.
#include "player/media/G711Codec.h"
#include "player/media/G711Decompressor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numeric>
#include <sstream>
#include <string>

#include "tests/support/peer/Peer.h"

namespace player {
namespace {

// Runs the build's Python and reads whitespace-separated integers, or
// nothing when it or its audioop is missing.
std::vector<int> pythonInts(const std::string& program) {
    std::string cmd = nimbra::test::python3() + " -W ignore -c '" + program + "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return {};
    std::string text;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    if (pclose(p) != 0) return {};
    std::istringstream in(text);
    std::vector<int> out;
    for (int v; in >> v;) out.push_back(v);
    return out;
}

TEST(G711Codec, ExpansionEqualsAudioopForEveryCode) {
    std::vector<int> ref = pythonInts("import audioop,struct\n"
                                      "b=bytes(range(256))\n"
                                      "for f in (audioop.ulaw2lin, audioop.alaw2lin):\n"
                                      "  print(*struct.unpack(\"<256h\", f(b, 2)))");
    NIMBRA_REQUIRE_PEER(!ref.empty(), "audioop of " + nimbra::test::python3());
    ASSERT_EQ(ref.size(), 512u);
    for (int c = 0; c < 256; ++c) {
        EXPECT_EQ(ulawToLinear(static_cast<uint8_t>(c)), ref[c]) << "mu-law " << c;
        EXPECT_EQ(alawToLinear(static_cast<uint8_t>(c)), ref[256 + c]) << "A-law " << c;
    }
}

TEST(G711Codec, CompressionEqualsAudioopForEverySample) {
    std::vector<int> ref = pythonInts("import audioop,struct\n"
                                      "b=struct.pack(\"<65536h\", *range(-32768, 32768))\n"
                                      "print(*audioop.lin2ulaw(b, 2))\n"
                                      "print(*audioop.lin2alaw(b, 2))");
    NIMBRA_REQUIRE_PEER(!ref.empty(), "audioop of " + nimbra::test::python3());
    ASSERT_EQ(ref.size(), 2u * 65536);
    int wrong = 0;
    for (int s = -32768; s < 32768; ++s) {
        wrong += linearToUlaw(static_cast<int16_t>(s)) != ref[s + 32768];
        wrong += linearToAlaw(static_cast<int16_t>(s)) != ref[65536 + s + 32768];
    }
    EXPECT_EQ(wrong, 0);
}

TEST(G711Codec, KnownValues) {
    EXPECT_EQ(ulawToLinear(0xFF), 0);
    EXPECT_EQ(ulawToLinear(0x7F), 0);
    EXPECT_EQ(ulawToLinear(0x00), -32124);
    EXPECT_EQ(alawToLinear(0xD5), 8);
    EXPECT_EQ(alawToLinear(0x55), -8);
}

struct G711Fixture : ::testing::Test {
    std::vector<uint8_t> bytes;
    SoundDesc desc{soundformat::kG711MuLaw | soundformat::k16Bit};
    G711Decompressor d;

    void bind(std::vector<uint8_t> data) {
        bytes = std::move(data);
        desc.data = bytes.data();
        desc.dataLength = static_cast<int>(bytes.size());
        d.setup(&desc, 1, 0);
    }
    // A 200 Hz tone at 8 kHz in mu-law.
    static std::vector<uint8_t> tone(int n, int start = 0) {
        std::vector<uint8_t> out(n);
        for (int i = 0; i < n; ++i)
            out[i] = linearToUlaw(static_cast<int16_t>(9000 * std::sin(2 * M_PI * (start + i) / 40.0)));
        return out;
    }
};

TEST_F(G711Fixture, OutputComesThirtySamplesLate) {
    bind(tone(160));
    std::vector<int16_t> out(160, 1);
    ASSERT_EQ(d.decode(out.data(), 160, 0), 160);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(out[i], 0) << i;
    for (int i = 30; i < 160; ++i) EXPECT_EQ(out[i], ulawToLinear(bytes[i - 30])) << i;
    EXPECT_EQ(d.decode(out.data(), 160, 0), 0);
}

// More data than the ring holds: nothing is overwritten, the rest follows as
// the ring drains, and the output is the whole input 30 samples late.
TEST_F(G711Fixture, DataBeyondTheRingIsKept) {
    bind(tone(3000));
    std::vector<int16_t> all;
    std::vector<int16_t> out(500);
    for (int n; (n = d.decode(out.data(), 500, 0)) > 0;) all.insert(all.end(), out.begin(), out.begin() + n);
    ASSERT_EQ(all.size(), 3000u);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(all[i], 0);
    for (int i = 30; i < 3000; ++i) ASSERT_EQ(all[i], ulawToLinear(bytes[i - 30])) << i;
}

// A new description's data goes behind the bytes not yet decoded.
TEST_F(G711Fixture, NextPacketIsAppendedBehindUnreadBytes) {
    bind(tone(300));
    std::vector<int16_t> out(400);
    ASSERT_EQ(d.decode(out.data(), 100, 0), 100);
    std::vector<uint8_t> second = tone(200, 300);
    SoundDesc next(soundformat::kG711MuLaw);
    next.data = second.data();
    next.dataLength = 200;
    d.setup(&next, 1, 0);
    EXPECT_EQ(d.decode(out.data(), 400, 0), 400);
    EXPECT_EQ(d.unreadBytes(), 0);
}

TEST_F(G711Fixture, ErasedFramesFadeOverSevenFramesToSilence) {
    bind(tone(160 * 8));
    std::vector<int16_t> out(160);
    for (int f = 0; f < 8; ++f) ASSERT_EQ(d.decode(out.data(), 160, 0), 160);
    // Energy of each concealed frame's own part (behind the 30 delayed samples).
    std::vector<double> energy;
    std::vector<std::vector<int16_t>> frames;
    for (int f = 0; f < 8; ++f) {
        ASSERT_EQ(d.conceal(out.data(), 160), 160);
        frames.push_back(out);
        energy.push_back(std::inner_product(out.begin() + 30, out.end(), out.begin() + 30, 0.0));
    }
    // The first frame repeats the tone's period at full strength.
    EXPECT_GT(energy[0], 130 * 0.4 * 9000.0 * 9000.0);
    for (int f = 1; f < 6; ++f) EXPECT_LT(energy[f], energy[f - 1]) << f;
    EXPECT_GT(energy[5], 0);
    // The seventh holds only the delayed tail of the sixth, then silence.
    for (int i = 30; i < 160; ++i) EXPECT_EQ(frames[6][i], 0) << i;
    EXPECT_EQ(energy[7], 0);
}

// Repetition of the pitch period: after the history delay the first erased
// frame continues the tone.
TEST_F(G711Fixture, ConcealedFrameContinuesThePitch) {
    bind(tone(160 * 8));
    std::vector<int16_t> out(160);
    for (int f = 0; f < 8; ++f) ASSERT_EQ(d.decode(out.data(), 160, 0), 160);
    ASSERT_EQ(d.conceal(out.data(), 160), 160);
    // Samples 30.. of the concealed frame stand for input samples 1280..1409.
    double err = 0;
    double energy = 0;
    for (int i = 60; i < 160; ++i) {
        double want =
            ulawToLinear(linearToUlaw(static_cast<int16_t>(9000 * std::sin(2 * M_PI * (1250 + i) / 40.0))));
        err += (out[i] - want) * (out[i] - want);
        energy += want * want;
    }
    EXPECT_LT(err, 0.05 * energy);
}

TEST_F(G711Fixture, NewRequestSizeRestartsTheConcealer) {
    bind(tone(160 + 320));
    std::vector<int16_t> out(320, 1);
    ASSERT_EQ(d.decode(out.data(), 160, 0), 160);
    ASSERT_EQ(d.decode(out.data(), 320, 0), 320);
    // A cleared history: silence first again.
    for (int i = 0; i < 30; ++i) EXPECT_EQ(out[i], 0) << i;
    EXPECT_EQ(out[30], ulawToLinear(bytes[160]));
}

TEST_F(G711Fixture, ALawAndEmptyDescriptions) {
    desc.format = soundformat::kG711ALaw;
    bind({0xD5, 0x55, 0xD5, 0x55});
    int16_t out[4];
    EXPECT_EQ(d.decode(out, 4, 0), 4);
    EXPECT_EQ(d.decode(out, 4, 0), 0);
    EXPECT_EQ(d.decode(out, 0, 0), 0);
    G711Decompressor fresh;
    EXPECT_EQ(fresh.conceal(out, 4), 0) << "nothing decoded yet: no frame size to conceal";
}

} // namespace
} // namespace player
