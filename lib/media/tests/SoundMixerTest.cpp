// The mixer class driven from C++ over the case block's helpers:
// computeSpectrum against numpy's FFT of the captured output and its index
// mappings; stopAll and areSoundsInaccessible with a channel of another
// security context; the global transform in the mixed output; the stage
// owner's check; the playback mode reaching the stream-sound hook.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "api/media/SoundChannelObject.h"
#include "api/media/SoundMixerClass.h"
#include "api/media/SoundSpectrum.h"
#include "lib/media/tests/MediaTestSupport.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerQvmCore.h"
#include "player/security/SecurityContextTable.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/core/QvmCore.h"
#include "vm/runtime/Toplevel.h"

namespace player::testing {
namespace {

using qvmplus::Atom;
using qvmplus::QvmCore;

class SoundMixerTest : public MediaFixture {
protected:
    // Links SpectrumTone to 16-bit stereo PCM frames (left, right, ...).
    void linkFrames(const std::vector<int16_t>& frames) {
        pcm_ = frames;
        SoundDesc d(0x3F);
        d.data = reinterpret_cast<const uint8_t*>(pcm_.data());
        d.dataLength = int(pcm_.size() * 2);
        d.sampleCount = int(pcm_.size() / 2);
        host.embedded["SpectrumTone"] = d;
    }
    qvmplus::SoundObject* spectrumTone() { return soundAt(callStatic("MixerDriver", "spectrumTone")); }
    // computeSpectrum through script, then the 512 floats it wrote.
    std::vector<float> spectrum(bool fft, int stretch) {
        qvmplus::ByteArrayObject* out = newBytes();
        callStatic("MixerDriver", "spectrum",
                   {out->atom(), fft ? qvmplus::trueAtom : qvmplus::falseAtom,
                    toplevel->core()->intToAtom(stretch)});
        std::vector<float> v;
        while (out->get_bytesAvailable() >= 4) v.push_back(float(out->readFloat()));
        return v;
    }
    // A channel of the tone that belongs to another security context.
    MixerChannel* foreignChannel(SecurityContext* other) {
        auto* c = new MixerChannel(&host.mixerPlayerImpl, other);
        c->addRef();
        c->sourceContext = other;
        c->desc = &foreignDesc_;
        foreignDesc_ = SoundDesc(0x3F);
        foreignDesc_.data = tone.data();
        foreignDesc_.dataLength = int(tone.size());
        foreignDesc_.sampleCount = kToneFrames;
        EXPECT_EQ(host.mix.addChannel(c, 10), 1);
        return c;
    }
    SecurityContext* otherContext() {
        SecurityContext* other = nullptr;
        EXPECT_TRUE(enterPlayer(*player(), [&] {
            other = player()->settings().securityContexts()->contextForUrl(
                UrlResolution("http://other.example/o.qvf"), 10, false, 1, nullptr, 0, nullptr, true);
        }));
        return other;
    }

private:
    std::vector<int16_t> pcm_;
    SoundDesc foreignDesc_;
};

TEST_F(SoundMixerTest, SpectrumOfTwoSinesMatchesNumpy) {
    auto rows = readSoundFixture("spectrum.txt");
    const std::vector<double>& left = rows["left"];
    const std::vector<double>& right = rows["right"];
    const std::vector<double>& expected = rows["fft0"];
    ASSERT_EQ(left.size(), 512u);
    ASSERT_EQ(expected.size(), 512u);
    std::vector<int16_t> frames;
    for (int i = 0; i < 2048; ++i) {
        frames.push_back(int16_t(left[i % 512]));
        frames.push_back(int16_t(right[i % 512]));
    }
    linkFrames(frames);
    inContent([&] {
        // Before any sound the capture is silent.
        EXPECT_EQ(spectrum(false, 0), std::vector<float>(512, 0.0f));
        ASSERT_NE(spectrumTone()->play(0, 0, nullptr), nullptr);
        host.mix.render();
        for (int i = 0; i < 512; ++i) {
            ASSERT_EQ(host.mix.spectrumLeft()[i], int16_t(left[i])) << i;
            ASSERT_EQ(host.mix.spectrumRight()[i], int16_t(right[i])) << i;
        }
        const std::vector<float> got = spectrum(true, 0);
        ASSERT_EQ(got.size(), 512u);
        int nonZero = 0;
        for (int k = 0; k < 512; ++k) {
            EXPECT_NEAR(got[k], expected[k], 2e-4) << k;
            nonZero += got[k] != 0;
        }
        EXPECT_GT(nonZero, 50);
        // The sample mode and its index mappings.
        const std::vector<float> s0 = spectrum(false, 0);
        const std::vector<float> s1 = spectrum(false, 1);
        const std::vector<float> s3 = spectrum(false, 3);
        EXPECT_EQ(s1, spectrum(false, 2));
        for (int k = 0; k < 256; ++k) {
            EXPECT_EQ(s0[k], float(left[2 * k] / 32768.0)) << k;
            EXPECT_EQ(s0[256 + k], float(right[2 * k] / 32768.0)) << k;
            EXPECT_EQ(s1[k], float(left[k] / 32768.0)) << k;
            EXPECT_EQ(s3[k], float(left[k / 2] / 32768.0)) << k;
        }
        EXPECT_EQ(spectrum(true, 1), spectrum(true, 2));
    });
    EXPECT_EQ(traced().find("Error"), std::string::npos) << traced();
}

TEST_F(SoundMixerTest, HalfScaleSampleReadsMinusHalf) {
    std::vector<int16_t> frames;
    for (int i = 0; i < 1024; ++i) frames.insert(frames.end(), {-16384, 16384});
    linkFrames(frames);
    inContent([&] {
        ASSERT_NE(spectrumTone()->play(0, 0, nullptr), nullptr);
        host.mix.render();
        const std::vector<float> s = spectrum(false, 0);
        ASSERT_EQ(s.size(), 512u);
        EXPECT_EQ(s[0], -0.5f);
        EXPECT_EQ(s[255], -0.5f);
        EXPECT_EQ(s[256], 0.5f);
        // A constant's only bin is the first: 512 × 0.5 = 256, whatever its
        // sign, gives a quarter of ln 256.
        const std::vector<float> f = spectrum(true, 1);
        EXPECT_NEAR(f[0], 0.25 * std::log(256.0), 1e-6);
        EXPECT_NEAR(f[256], 0.25 * std::log(256.0), 1e-6);
    });
}

TEST(SoundSpectrumValues, BinsOfMagnitudeOneOrLessAreZero) {
    struct Case {
        float level;
        float bin0;
    } cases[] = {
        {1.0f / 512, 0}, // the bin is exactly 1: ln 1 = 0
        {0.5f / 512, 0}, // below 1
        {-4.0f / 512, 0.25f * std::log(4.0f)},
        {0, 0},
    };
    std::vector<float> scratch(2 * kSpectrumFftPoints);
    std::vector<float> out(512);
    for (const Case& c : cases) {
        std::vector<float> x(512, c.level);
        computeSpectrumValues(x.data(), x.data(), true, 1, scratch.data(), out.data());
        EXPECT_NEAR(out[0], c.bin0, 1e-5) << c.level;
        EXPECT_NEAR(out[256], c.bin0, 1e-5) << c.level;
    }
}

TEST_F(SoundMixerTest, StopAllStopsOnlyWhatTheCallerReaches) {
    SecurityContext* other = otherContext();
    inContent([&] {
        qvmplus::SoundObject* tone = soundAt(callStatic("SoundDriver", "tone"));
        qvmplus::SoundChannelObject* mine = tone->play(0, 0, nullptr);
        ASSERT_NE(mine, nullptr);
        EXPECT_FALSE((callStatic("MixerDriver", "inaccessible") == qvmplus::trueAtom));
        MixerChannel* foreign = foreignChannel(other);
        EXPECT_TRUE((callStatic("MixerDriver", "inaccessible") == qvmplus::trueAtom));
        callStatic("MixerDriver", "stopAll");
        EXPECT_EQ(host.mix.channelCount(), 1);
        EXPECT_EQ(host.mix.firstChannel(), foreign);
        // The stopped channel stays attached to its script object.
        EXPECT_NE(mine->mixerChannel(), nullptr);
        const std::vector<int16_t> s = host.mix.render();
        EXPECT_EQ(s[0], kToneLeft);
        deliverCompletions();
        // The spectrum holds sound of a context the caller may not reach.
        spectrum(false, 0);
        foreign->stop();
        foreign->release();
        EXPECT_FALSE((callStatic("MixerDriver", "inaccessible") == qvmplus::trueAtom));
    });
    EXPECT_EQ(count("event soundComplete"), 0u);
    EXPECT_NE(traced().find("SecurityError: Error #"), std::string::npos) << traced();
    EXPECT_NE(traced().find("SoundMixer.computeSpectrum"), std::string::npos) << traced();
}

TEST_F(SoundMixerTest, GlobalTransformScalesThePlayersSound) {
    inContent([&] {
        qvmplus::SoundObject* tone = soundAt(callStatic("SoundDriver", "tone"));
        ASSERT_NE(tone->play(0, 0, nullptr), nullptr);
        EXPECT_EQ(host.mix.render()[0], kToneLeft);
        callStatic("MixerDriver", "setVolume", {num(0.5)});
        const std::vector<int16_t> s = host.mix.render();
        EXPECT_EQ(s[0], kToneLeft / 2);
        EXPECT_EQ(s[1], -kToneLeft / 2);
        callStatic("MixerDriver", "setVolume", {num(1)});
        EXPECT_EQ(host.mix.render()[0], kToneLeft);
    });
    EXPECT_EQ(traced(), "volume 0.5\nvolume 1\n");
}

TEST_F(SoundMixerTest, OnlyContentThatReachesTheStageSetsItsSound) {
    host.stageOwner = otherContext();
    inContent([&] {
        callStatic("MixerDriver", "setBufferTime", {num(3)});
        callStatic("MixerDriver", "setVolume", {num(0.25)});
    });
    EXPECT_EQ(host.bufferTime, 5);
    EXPECT_EQ(host.mixerPlayerImpl.global.volume, 100);
    const std::string refusal = "SecurityError: Error #2070: Security sandbox violation: caller "
                                "http://cases.example/case.qvf cannot access Stage owned by "
                                "http://other.example/o.qvf.\n";
    EXPECT_EQ(traced(), refusal + refusal);
}

TEST_F(SoundMixerTest, PlaybackModeReachesTheStreamSoundOutput) {
    static std::vector<std::pair<const void*, int>> calls;
    calls.clear();
    host.mix.setStreamPlaybackModeHook([](const void* content, int mode) {
        calls.push_back({content, mode});
    });
    inContent([&] {
        callStatic("MixerDriver", "setMode", {str("voice")});
        callStatic("MixerDriver", "setMode", {str("media")});
    });
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], std::make_pair(static_cast<const void*>(file.get()), 1));
    EXPECT_EQ(calls[1].second, 0);
    EXPECT_EQ(host.mix.audioPlaybackMode(), 0);
}

TEST_F(SoundMixerTest, AmbientNeedsAnApiLevelAbove22) {
    // The player's API level decides, whatever the library's own version.
    auto* core = static_cast<PlayerQvmCore*>(player()->vmCore());
    core->setApiVersion(qvmplus::CoreStartup::kLibraryApiVersion);
    inContent([&] {
        player()->application().setApiLevel(22);
        callStatic("MixerDriver", "trySetMode", {str("ambient")});
        player()->application().setApiLevel(23);
        callStatic("MixerDriver", "trySetMode", {str("ambient")});
    });
    player()->application().setApiLevel(PlayerApplication::kDefaultApiLevel);
    EXPECT_EQ(traced(), "mode ambient ArgumentError: Error #2004: One of the parameters is invalid. media\n"
                        "mode ambient ok ambient\n");
}

} // namespace
} // namespace player::testing
