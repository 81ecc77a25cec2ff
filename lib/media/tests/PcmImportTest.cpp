// loadPCMFromByteArray driven from C++: the converted frames against the
// numpy model of fixtures/pcm.txt, the frequency sox keeps, the copy of
// 44.1 kHz input through the history, clamping, the size limit by content
// version, and playing the result.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "api/media/SoundObject.h"
#include "lib/media/tests/MediaTestSupport.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/core/QvmCore.h"
#include "vm/runtime/Toplevel.h"

namespace player::testing {
namespace {

using qvmplus::Atom;

class PcmImportTest : public MediaFixture {
protected:
    qvmplus::ByteArrayObject* shorts(const std::vector<double>& values) {
        qvmplus::ByteArrayObject* b = newBytes();
        for (double v : values) b->writeShort(int32_t(v));
        b->set_position(0);
        return b;
    }
    qvmplus::ByteArrayObject* floats(const std::vector<double>& values) {
        qvmplus::ByteArrayObject* b = newBytes();
        for (double v : values) b->writeFloat(v);
        b->set_position(0);
        return b;
    }
    // Imports through script (errors are traced) into a new Sound.
    qvmplus::SoundObject* import(qvmplus::ByteArrayObject* b, double samples, const char* format, bool stereo,
                                 double rate) {
        qvmplus::SoundObject* s = soundAt(callStatic("MixerDriver", "generated"));
        callStatic("MixerDriver", "importPcm",
                   {s->atom(), b->atom(), num(samples), str(format),
                    stereo ? qvmplus::trueAtom : qvmplus::falseAtom, num(rate)});
        return s;
    }
    static std::vector<int16_t> framesOf(qvmplus::SoundObject* s) {
        const SoundDesc* d = s->desc();
        std::vector<int16_t> v(size_t(std::max(d->dataLength, 0)) / 2);
        if (!v.empty()) std::memcpy(v.data(), d->data, v.size() * 2);
        return v;
    }
};

TEST_F(PcmImportTest, ConversionMatchesTheModel) {
    auto rows = readSoundFixture("pcm.txt");
    struct Case {
        const char* input;
        const char* format;
        bool stereo;
        double rate;
        uint32_t samples;
    } cases[] = {
        {"short22050mono", "short", false, 22050, 1000},
        {"float32000stereo", "float", true, 32000, 500},
    };
    inContent([&] {
        for (const Case& c : cases) {
            const std::vector<double>& in = rows[c.input];
            const std::vector<double>& expected = rows[std::string(c.input) + "_out"];
            ASSERT_FALSE(expected.empty()) << c.input;
            qvmplus::SoundObject* s = import(std::string(c.format) == "short" ? shorts(in) : floats(in),
                                             c.samples, c.format, c.stereo, c.rate);
            EXPECT_EQ(s->desc()->format, 0x0F);
            const std::vector<int16_t> got = framesOf(s);
            ASSERT_EQ(got.size(), expected.size()) << c.input;
            int worst = 0;
            for (size_t i = 0; i < got.size(); ++i)
                worst = std::max(worst, std::abs(got[i] - int(expected[i])));
            EXPECT_LE(worst, 1) << c.input;
            if (!c.stereo) {
                for (size_t i = 0; i < got.size(); i += 2) ASSERT_EQ(got[i], got[i + 1]) << i;
            }
        }
    });
    EXPECT_EQ(traced(), "imported 2000\nimported 2000\n");
}

TEST_F(PcmImportTest, SineKeepsTheFrequencySoxKeeps) {
    const double soxFrequency = readSoundFixture("pcm.txt")["sox_sine_1000_frequency"].at(0);
    std::vector<double> sine(22050);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = std::round(12000 * std::sin(2 * M_PI * 1000 * i / 22050.0));
    inContent([&] {
        const std::vector<int16_t> out = framesOf(import(shorts(sine), 22050, "short", false, 22050));
        ASSERT_EQ(out.size(), 2u * 44100);
        // Rising zero crossings over the middle, as the fixture counted them.
        std::vector<size_t> ups;
        for (size_t i = 2000 + 1; i < 44100 - 2000; ++i)
            if (out[2 * (i - 1)] < 0 && out[2 * i] >= 0) ups.push_back(i);
        ASSERT_GT(ups.size(), 100u);
        const double frequency = double(ups.size() - 1) * 44100 / double(ups.back() - ups.front());
        EXPECT_NEAR(frequency, soxFrequency, soxFrequency * 1e-4);
        int peak = 0;
        for (size_t i = 4000; i < out.size() - 4000; ++i) peak = std::max(peak, std::abs(int(out[i])));
        EXPECT_NEAR(peak, 12000, 120);
    });
}

TEST_F(PcmImportTest, FullRateInputComesThroughTheHistory) {
    // 40 frames at 44.1 kHz: output frame k is input frame k - 31; values
    // beyond ±1 clamp after scaling.
    std::vector<double> in;
    for (int i = 0; i < 40; ++i) {
        in.push_back(i == 35 ? 2.0 : i == 36 ? -2.0 : i / 64.0);
        in.push_back(-i / 64.0);
    }
    inContent([&] {
        qvmplus::SoundObject* s = import(floats(in), 40, "float", true, 44100);
        const std::vector<int16_t> out = framesOf(s);
        ASSERT_EQ(out.size(), 80u);
        for (int k = 0; k < 31; ++k) ASSERT_EQ(out[2 * k], 0) << k;
        for (int k = 31; k < 40; ++k) {
            const int i = k - 31;
            EXPECT_EQ(out[2 * k], int16_t(std::lrint(float(i / 64.0) * 32767.0f))) << k;
            EXPECT_EQ(out[2 * k + 1], int16_t(std::lrint(float(-i / 64.0) * 32767.0f))) << k;
        }
        // After the import the count stays unknown: length reads 0.
        EXPECT_EQ(s->get_length(), 0);
        EXPECT_EQ(s->get_bytesTotal(), 160);
    });
    std::vector<double> loud = {2.0, -2.0};
    for (int i = 0; i < 31; ++i) loud.insert(loud.end(), {0, 0});
    inContent([&] {
        const std::vector<int16_t> out = framesOf(import(floats(loud), 32, "float", true, 44100));
        ASSERT_EQ(out.size(), 64u);
        EXPECT_EQ(out[62], 32767);
        EXPECT_EQ(out[63], -32768);
    });
}

TEST_F(PcmImportTest, SizeLimitComesBeforeTheArraysSize) {
    host.contentVersion = 21;
    inContent([&] {
        qvmplus::ByteArrayObject* b = shorts({1, 2, 3, 4});
        import(b, 79380000, "short", false, 44100);
        import(b, 79379999, "short", false, 44100);
        // Older content gets the newer limit once newer content ran, and
        // is refused without an error.
        host.contentVersion = 20;
        qvmplus::SoundObject* s = import(b, 79380000, "short", false, 44100);
        EXPECT_EQ(s->desc()->format, 0);
        import(b, 100, "short", false, 44100);
    });
    EXPECT_EQ(traced(), "ArgumentError: Error #3767: The argument samples is too big. More than 1800 seconds "
                        "of audio data is "
                        "not permitted in a single call of loadPCMFromByteArray.\n"
                        "ArgumentError: Error #2084\n"
                        "imported 0\n"
                        "ArgumentError: Error #2084\n");
}

TEST_F(PcmImportTest, ImportedSoundPlaysItsFrames) {
    std::vector<double> in;
    for (int i = 0; i < 600; ++i) in.push_back(i % 2 ? 3000 : 5000);
    inContent([&] {
        qvmplus::SoundObject* s = import(shorts(in), 600, "short", false, 44100);
        ASSERT_NE(s->play(0, 0, nullptr), nullptr);
        const std::vector<int16_t> out = host.mix.render();
        for (int k = 0; k < 31; ++k) ASSERT_EQ(out[2 * k], 0) << k;
        for (int k = 31; k < 600; ++k) ASSERT_EQ(out[2 * k], (k - 31) % 2 ? 3000 : 5000) << k;
        for (int k = 600; k < 1024; ++k) ASSERT_EQ(out[2 * k], 0) << k;
        // Its frame count stays unknown, yet the channel ends with its data.
        EXPECT_EQ(s->get_length(), 0);
        host.mix.render();
        EXPECT_EQ(host.mixerPlayerImpl.completed.size(), 1u);
        EXPECT_EQ(host.mix.channelCount(), 0);
        deliverCompletions();
    });
    EXPECT_EQ(count("event soundComplete"), 1u);
}

} // namespace
} // namespace player::testing
