// The time scaler and its front ends: block lengths, block counts at speed
// 16, factor 1 as a pass-through, input pending at a speed change kept, the
// capacity answer, flush, identical stereo channels, pitch kept while the
// duration shrinks (numpy's FFT as the judge), and the frame-dropping
// variant.
#include "player/media/TimeScaler.h"
#include "player/media/SoundDesc.h"
#include "player/media/TimeScaleFilter.h"
#include "tests/support/peer/Peer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace player {
namespace {

std::vector<int16_t> sine(int samples, double hz, int rate, double amplitude = 12000) {
    std::vector<int16_t> v(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i) v[size_t(i)] = int16_t(amplitude * std::sin(2 * M_PI * hz * i / rate));
    return v;
}

TEST(TimeScaler, BlockLengthsByRate) {
    struct Case {
        int rate, n;
    };
    for (Case c :
         {Case{8000, 270}, Case{10000, 270}, Case{11025, 360}, Case{12000, 370}, Case{16000, 510},
          Case{22050, 730}, Case{44000, 1200}, Case{44100, 1480}, Case{48000, 1567}, Case{5512, 179}})
        EXPECT_EQ(TimeScaler::blockLengthFor(c.rate), c.n) << c.rate;
}

TEST(TimeScaler, AtSpeed16BlocksOf1578Become1480) {
    TimeScaler s(16.0 / 15.0, 44100);
    EXPECT_EQ(s.inputBlock(), 1578);
    std::vector<int16_t> in = sine(1578 * 20 + 100, 300, 44100), out(1480 * 20);
    int capacity = int(out.size());
    int offset = -1;
    ASSERT_EQ(s.process(in.data(), int(in.size()), out.data(), &capacity, false, &offset), 1);
    EXPECT_EQ(capacity, 1480 * 20);
    EXPECT_EQ(s.pendingInput(nullptr, 0), 100);
    EXPECT_EQ(offset, -1); // no block was completed from pending input
}

TEST(TimeScaler, TooLittleRoomConsumesNothing) {
    TimeScaler s(16.0 / 15.0, 44100);
    std::vector<int16_t> in = sine(4000, 300, 44100), out(4000);
    int capacity = 100, offset = -1;
    ASSERT_EQ(s.process(in.data(), 4000, out.data(), &capacity, false, &offset), 0);
    EXPECT_EQ(capacity, 2 * 1480);
    EXPECT_EQ(s.pendingInput(nullptr, 0), 0);
    // With flush the partial block is due too: (4,000 - 2 x 1,578) x 15/16.
    capacity = 100;
    ASSERT_EQ(s.process(in.data(), 4000, out.data(), &capacity, true, &offset), 0);
    EXPECT_EQ(capacity, 2 * 1480 + int((4000 - 2 * 1578) / (16.0 / 15.0)));
    capacity = int(out.size());
    ASSERT_EQ(s.process(in.data(), 4000, out.data(), &capacity, true, &offset), 1);
    EXPECT_EQ(capacity, 2 * 1480 + 791);
    EXPECT_EQ(s.pendingInput(nullptr, 0), 0);
}

TEST(TimeScaleFilter, FactorOnePassesBlocksUnchanged) {
    std::mt19937 rng(3);
    std::vector<int16_t> in(6000);
    for (int16_t& v : in) v = int16_t(int(rng() % 65535) - 32767);
    SoundDesc mono(0xE); // 44.1 kHz 16-bit mono
    TimeScaleFilter f;
    std::vector<int16_t> all;
    for (size_t at = 0; at < in.size(); at += 1000) {
        std::vector<int16_t> buf(in.begin() + ptrdiff_t(at), in.begin() + ptrdiff_t(at + 1000));
        buf.resize(4096);
        int n = f.process(buf.data(), 1000, 1, 4096 * 2, &mono);
        all.insert(all.end(), buf.begin(), buf.begin() + n);
    }
    // Whole blocks of 1,480 come out as they went in; the rest is pending.
    ASSERT_EQ(all.size(), 4u * 1480);
    EXPECT_TRUE(std::equal(all.begin(), all.end(), in.begin()));
    EXPECT_EQ(f.pendingInput(nullptr, 0), 6000 - 4 * 1480);
}

TEST(TimeScaleFilter, WhatTheScalerHoldsWhenTheSpeedFallsBackPlaysOn) {
    // A catching-up stream of 256-frame blocks that stops catching up: with
    // input pending and no block completed (at speed 16 more than a block
    // of factor 1; or kept over a change of speed), and after blocks were
    // scaled (a carried tail and input pending). What the scaler holds comes out at once, every frame after
    // unchanged: the frames after the speed falls to 0 go on from the last
    // scaled one, through to the last frame given.
    SoundDesc mono(0xE);
    // lastSpeed: the speed of the last block catching up, where it changes
    // before the speed falls to 0.
    struct Case {
        int speed, fastBlocks, scaledOut, lastSpeed;
    };
    for (Case k : {Case{128, 5, 0, 128}, Case{16, 6, 0, 16}, Case{128, 6, 0, 16}, Case{16, 8, 1480, 16},
                   Case{32, 14, 2 * 1480, 32}}) {
        SCOPED_TRACE(::testing::Message() << k.speed << " x" << k.fastBlocks);
        std::vector<int16_t> in(23 * 256);
        for (size_t i = 0; i < in.size(); ++i) in[i] = int16_t(i);
        TimeScaleFilter f;
        std::vector<int16_t> fast, after;
        for (int call = 0; call < 23; ++call) {
            const size_t at = size_t(call) * 256;
            std::vector<int16_t> buf(in.begin() + ptrdiff_t(at), in.begin() + ptrdiff_t(at + 256));
            buf.resize(4096);
            const bool catchingUp = call < k.fastBlocks;
            const int speed = !catchingUp ? 0 : call + 1 == k.fastBlocks ? k.lastSpeed : k.speed;
            int n = f.process(buf.data(), 256, speed, 4096 * 2, &mono);
            ASSERT_GE(n, 0);
            (catchingUp ? fast : after)
                .insert((catchingUp ? fast : after).end(), buf.begin(), buf.begin() + n);
        }
        ASSERT_EQ(fast.size(), size_t(k.scaledOut));
        const int from = fast.empty() ? 0 : fast.back() + 1;
        ASSERT_EQ(after.size(), in.size() - size_t(from));
        EXPECT_TRUE(std::equal(after.begin(), after.end(), in.begin() + from));
        EXPECT_EQ(f.pendingInput(nullptr, 0), 0);
    }
}

TEST(TimeScaleFilter, IdenticalStereoChannelsStayIdentical) {
    SoundDesc stereo(0xF);
    TimeScaleFilter f;
    std::vector<int16_t> tone = sine(4096 * 4, 523, 44100, 20000);
    int frames = 0, unequal = 0;
    for (int call = 0; call < 4; ++call) {
        // Room for more than comes in: the carried input adds a block.
        std::vector<int16_t> buf(8192 * 2);
        for (int i = 0; i < 4096; ++i)
            buf[size_t(2 * i)] = buf[size_t(2 * i + 1)] = tone[size_t(call * 4096 + i)];
        int n = f.process(buf.data(), 4096, 16, int(buf.size() * 2), &stereo);
        for (int i = 0; i < n; ++i) unequal += buf[size_t(2 * i)] != buf[size_t(2 * i + 1)];
        frames += n;
    }
    EXPECT_EQ(unequal, 0);
    EXPECT_EQ(frames, 1480 * (4 * 4096 / 1578));
    EXPECT_EQ(f.process(nullptr, 4097, 16, 0, &stereo), 0);
}

TEST(TimeScaleFilter, StereoComesBackThroughMidAndSide) {
    SoundDesc stereo(0xF);
    TimeScaleFilter f;
    std::vector<int16_t> l = sine(2960, 440, 44100, 30000), r = sine(2960, 660, 44100, 25000);
    std::vector<int16_t> buf(2960 * 2);
    for (int i = 0; i < 2960; ++i) {
        buf[size_t(2 * i)] = l[size_t(i)];
        buf[size_t(2 * i + 1)] = r[size_t(i)];
    }
    ASSERT_EQ(f.process(buf.data(), 2960, 1, int(buf.size() * 2), &stereo), 2960);
    // Halving the sum and the difference loses at most the last bit.
    for (int i = 0; i < 2960; ++i) {
        ASSERT_NEAR(buf[size_t(2 * i)], l[size_t(i)], 1) << i;
        ASSERT_NEAR(buf[size_t(2 * i + 1)], r[size_t(i)], 1) << i;
    }
}

TEST(TimeScaleFilter, StreamRatesByCodec) {
    EXPECT_EQ(TimeScaleFilter::streamRate(0xB2), 16000);
    EXPECT_EQ(TimeScaleFilter::streamRate(0x42), 16000);
    EXPECT_EQ(TimeScaleFilter::streamRate(0x52), 8000);
    EXPECT_EQ(TimeScaleFilter::streamRate(0x82), 8000);
    EXPECT_EQ(TimeScaleFilter::streamRate(0x0A), 22050);
}

// The dominant frequency of the samples, by numpy's FFT.
double dominantFrequency(const std::vector<int16_t>& samples, int rate) {
    std::string path = ::testing::TempDir() + "scaled-" + std::to_string(getpid()) + ".raw";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(samples.data(), 2, samples.size(), f);
    std::fclose(f);
    std::string command = nimbra::test::python3() + " -c \"import numpy as n; s=n.fromfile('" + path +
                          "', dtype='<i2').astype(float); s*=n.hanning(len(s)); "
                          "m=n.abs(n.fft.rfft(s)); print(n.argmax(m)*" +
                          std::to_string(rate) + "/len(s))\"";
    FILE* p = popen(command.c_str(), "r");
    double hz = 0;
    if (p) {
        if (std::fscanf(p, "%lf", &hz) != 1) hz = 0;
        pclose(p);
    }
    std::remove(path.c_str());
    return hz;
}

TEST(TimeScaleFilter, ASpedUpSineKeepsItsPitch) {
    NIMBRA_REQUIRE_PEER(nimbra::test::pythonModulesPresent("numpy"), "numpy of " + nimbra::test::python3());
    constexpr int kRate = 44100;
    std::vector<int16_t> in = sine(kRate * 2, 440, kRate);
    SoundDesc mono(0xE);
    TimeScaleFilter f;
    std::vector<int16_t> out;
    for (size_t at = 0; at < in.size(); at += 2048) {
        int n = int(std::min<size_t>(2048, in.size() - at));
        std::vector<int16_t> buf(in.begin() + ptrdiff_t(at), in.begin() + ptrdiff_t(at) + n);
        buf.resize(8192);
        n = f.process(buf.data(), n, 16, 8192 * 2, &mono);
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    }
    // 15/16 of the duration, to the whole block.
    EXPECT_EQ(out.size(), size_t(1480 * (in.size() / 1578)));
    EXPECT_NEAR(double(out.size()), in.size() * 15.0 / 16.0, 1480);
    double hz = dominantFrequency(out, kRate);
    EXPECT_NEAR(hz, 440, 2.0);
    // Frame dropping, by contrast, raises it by the factor.
    std::vector<int16_t> dropped = in;
    int kept = FrameDropFilter().process(dropped.data(), int(in.size()), 16, 0, &mono);
    dropped.resize(size_t(kept));
    EXPECT_NEAR(dominantFrequency(dropped, kRate), 440 * 16.0 / 15.0, 2.0);
}

TEST(FrameDropFilter, DropsEverySthFrameFromTheFirst) {
    SoundDesc stereo(0xF);
    std::vector<int16_t> buf;
    for (int i = 0; i < 10; ++i) {
        buf.push_back(int16_t(i));
        buf.push_back(int16_t(-i));
    }
    FrameDropFilter f;
    EXPECT_EQ(f.process(buf.data(), 10, 0, 40, &stereo), 10);
    ASSERT_EQ(f.process(buf.data(), 10, 4, 40, &stereo), 7);
    std::vector<int16_t> expect = {1, -1, 2, -2, 3, -3, 5, -5, 6, -6, 7, -7, 9, -9};
    EXPECT_EQ(std::vector<int16_t>(buf.begin(), buf.begin() + 14), expect);
    EXPECT_EQ(f.pendingInput(nullptr, 0), 0);
}

} // namespace
} // namespace player
