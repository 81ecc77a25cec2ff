// The sound natives driven from C++ over the case block's helpers: the
// mixer plays, loops, stops and completes channels with their transforms;
// a fake loader feeds a URL load (stream detection, buffering, ID3 events,
// lengths by content version, final URLs, the buffer's ceiling); extract;
// shared byte arrays; the percent conversion of transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "api/media/SoundChannelObject.h"
#include "api/media/SoundTransformObject.h"
#include "lib/media/tests/MediaTestSupport.h"
#include "player/media/Mp3FrameHeader.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace player::testing {
namespace {

using qvmplus::Atom;
using qvmplus::QvmCore;

qvmplus::SoundObject* soundOf(Atom a) {
    return static_cast<qvmplus::SoundObject*>(QvmCore::atomToScriptObject(a));
}
qvmplus::SoundChannelObject* channelOf(Atom a) {
    return static_cast<qvmplus::SoundChannelObject*>(QvmCore::atomToScriptObject(a));
}

class SoundNativesTest : public MediaFixture {
protected:
    // Frames of the next buffers whose left sample is not silent, until
    // `buffers` were rendered.
    int heardFrames(int buffers, int16_t* lastLeft = nullptr) {
        int heard = 0;
        for (int b = 0; b < buffers; ++b) {
            const std::vector<int16_t> s = host.mix.render();
            for (size_t i = 0; i + 1 < s.size(); i += 2)
                if (s[i] != 0) {
                    ++heard;
                    if (lastLeft) *lastLeft = s[i];
                }
        }
        return heard;
    }
    Atom str(const char* s) { return toplevel->core()->internStaticLatin1(s)->atom(); }
    Atom num(double d) { return toplevel->core()->doubleToAtom(d); }
    size_t count(const std::string& event) {
        size_t n = 0;
        for (const std::string& e : host.events) n += e == event;
        return n;
    }
};

TEST_F(SoundNativesTest, EmbeddedSoundPlaysOnceAndCompletesOnce) {
    inContent([&] {
        qvmplus::SoundObject* tone = soundOf(callStatic("SoundDriver", "tone"));
        qvmplus::SoundChannelObject* channel = tone->play(0, 0, nullptr);
        ASSERT_NE(channel, nullptr);
        EXPECT_EQ(heardFrames(8), kToneFrames);
        EXPECT_EQ(host.mixerPlayerImpl.completed.size(), 1u);
        deliverCompletions();
        EXPECT_EQ(count("event soundComplete"), 1u);
        deliverCompletions();
        EXPECT_EQ(count("event soundComplete"), 1u);
        // After the natural end the position is the end of the sound.
        EXPECT_NEAR(channel->get_position(), 100.0, 1e-9);
        channel->stop();
        EXPECT_NEAR(channel->get_position(), 100.0, 1e-9);
        EXPECT_EQ(count("event soundComplete"), 1u);
    });
}

TEST_F(SoundNativesTest, LoopsAndStartTime) {
    inContent([&] {
        qvmplus::SoundObject* tone = soundOf(callStatic("SoundDriver", "tone"));
        struct Case {
            double start;
            int32_t loops;
            int frames;
        } cases[] = {{0, 0, kToneFrames},
                     {0, 1, kToneFrames},
                     {0, 3, 3 * kToneFrames},
                     {50, 2, 2 * (kToneFrames - 2205)},
                     {-20, 1, kToneFrames}};
        for (const Case& c : cases) {
            qvmplus::SoundChannelObject* channel = tone->play(c.start, c.loops, nullptr);
            ASSERT_NE(channel, nullptr);
            EXPECT_EQ(heardFrames(20), c.frames) << c.start << " " << c.loops;
            deliverCompletions();
        }
        EXPECT_EQ(count("event soundComplete"), 5u);
        // The largest loop count keeps playing.
        qvmplus::SoundChannelObject* forever = tone->play(0, 2147483647, nullptr);
        EXPECT_EQ(heardFrames(60), 60 * 1024);
        EXPECT_TRUE(host.mixerPlayerImpl.completed.empty());
        forever->stop();
        EXPECT_EQ(heardFrames(3), 0);
        deliverCompletions();
        EXPECT_EQ(count("event soundComplete"), 5u);
    });
}

TEST_F(SoundNativesTest, StopSilencesAndKeepsTheLastReadPosition) {
    inContent([&] {
        qvmplus::SoundObject* tone = soundOf(callStatic("SoundDriver", "tone"));
        qvmplus::SoundChannelObject* never = tone->play(0, 0, nullptr);
        never->stop();
        EXPECT_EQ(never->get_position(), 0);
        EXPECT_EQ(never->get_leftPeak(), 0);
        qvmplus::SoundChannelObject* channel = tone->play(0, 0, nullptr);
        EXPECT_EQ(heardFrames(3), 3 * 1024);
        const double read = channel->get_position();
        EXPECT_GT(read, 0);
        heardFrames(1);
        channel->stop();
        channel->stop();
        EXPECT_EQ(channel->get_position(), read);
        EXPECT_EQ(heardFrames(5), 0);
        deliverCompletions();
        EXPECT_EQ(count("event soundComplete"), 0u);
    });
}

TEST_F(SoundNativesTest, TransformIsHeardAndReadBack) {
    inContent([&] {
        qvmplus::SoundObject* tone = soundOf(callStatic("SoundDriver", "tone"));
        qvmplus::SoundChannelObject* full = tone->play(0, 1, nullptr);
        int16_t fullLeft = 0;
        heardFrames(1, &fullLeft);
        full->stop();
        Atom channelAtom = callStatic("SoundDriver", "playAt", {tone->atom(), num(0.3)});
        qvmplus::SoundChannelObject* quiet = channelOf(channelAtom);
        EXPECT_EQ(quiet->xform().volume, 30);
        int16_t quietLeft = 0;
        heardFrames(1, &quietLeft);
        EXPECT_EQ(fullLeft, kToneLeft);
        EXPECT_NEAR(double(quietLeft) / fullLeft, 0.3, 0.001);
        callStatic("SoundDriver", "transformOf", {channelAtom});
        callStatic("SoundDriver", "setVolume", {channelAtom, num(0.333)});
        callStatic("SoundDriver", "transformOf", {channelAtom});
        quiet->stop();
        // Without a mixer channel the getter reads the channel's own values.
        callStatic("SoundDriver", "transformOf", {channelAtom});
    });
    EXPECT_EQ(traced(), "transform 0.3 1 0 1 0\ntransform 0.33 1 0 1 0\ntransform 0.33 1 0 1 0\n");
}

TEST_F(SoundNativesTest, PercentConversionSaturatesAndZeroesNaN) {
    const struct {
        double value;
        int32_t percent;
    } cases[] = {{0.3, 30},
                 {0.333, 33},
                 {2.5, 250},
                 {-0.5, -50},
                 {-0.009, 0},
                 {std::numeric_limits<double>::quiet_NaN(), 0},
                 {1e300, INT32_MAX},
                 {-1e300, INT32_MIN},
                 {std::numeric_limits<double>::infinity(), INT32_MAX},
                 {21474836.47, INT32_MAX},
                 {-21474836.48, INT32_MIN}};
    for (const auto& c : cases) EXPECT_EQ(qvmplus::soundPercentOf(c.value), c.percent) << c.value;
}

TEST_F(SoundNativesTest, FullMixerRefusesAndNoMixerGivesNull) {
    inContent([&] {
        qvmplus::SoundObject* tone = soundOf(callStatic("SoundDriver", "tone"));
        std::vector<qvmplus::SoundChannelObject*> playing;
        for (int i = 0; i < 32; ++i) playing.push_back(tone->play(0, 0, nullptr));
        for (auto* c : playing) EXPECT_NE(c, nullptr);
        EXPECT_EQ(tone->play(0, 0, nullptr), nullptr);
        for (auto* c : playing) c->stop();
        host.withMixer = false;
        EXPECT_EQ(tone->play(0, 0, nullptr), nullptr);
    });
}

// MPEG-2 layer 3 frames at 22.05 kHz, 64 kbit/s.
std::vector<uint8_t> lowRateFrames(int n, int* samplesPerFrame) {
    const uint8_t header[4] = {0xFF, 0xF3, 0x80, 0xC4};
    Mp3FrameHeader h;
    EXPECT_EQ(parseMp3FrameHeader(header, h), 1);
    EXPECT_EQ(h.sampleRate, 22050);
    *samplesPerFrame = h.samplesPerFrame;
    std::vector<uint8_t> out;
    for (int i = 0; i < n; ++i) {
        out.insert(out.end(), header, header + 4);
        out.resize(out.size() + size_t(h.frameLength / 8 - 4), 0);
    }
    return out;
}

std::vector<uint8_t> id3v23Tag(const std::string& title) {
    std::vector<uint8_t> frame = {'T', 'I', 'T', '2', 0, 0, 0, uint8_t(title.size() + 1), 0, 0, 0};
    frame.insert(frame.end(), title.begin(), title.end());
    std::vector<uint8_t> tag = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, uint8_t(frame.size())};
    tag.insert(tag.end(), frame.begin(), frame.end());
    return tag;
}

TEST_F(SoundNativesTest, UrlLoadDetectsBuffersAnnouncesAndMeasures) {
    for (int version : {9, 10}) {
        size_t restBytes = 0;
        host.contentVersion = version;
        host.events.clear();
        inContent([&] {
            qvmplus::SoundObject* s =
                soundOf(callStatic("SoundDriver", "streamed", {str("http://cases.example/song.mp3")}));
            ASSERT_EQ(host.loads.back().url, "http://cases.example/song.mp3");
            EXPECT_FALSE(host.loads.back().checkPolicyFile);
            EXPECT_TRUE(s->get_isBuffering());
            EXPECT_TRUE(s->loading());
            s->streamOpened();
            s->streamTotal(-1);
            const std::vector<uint8_t> tag = id3v23Tag("Streamed");
            // The tag arrives in two pieces: no detection before it is whole.
            s->streamData(tag.data(), 12);
            EXPECT_EQ(s->desc()->format, 0);
            int spf = 0;
            const std::vector<uint8_t> frames = lowRateFrames(40, &spf);
            std::vector<uint8_t> rest(tag.begin() + 12, tag.end());
            rest.insert(rest.end(), frames.begin(), frames.end());
            s->streamData(rest.data(), int32_t(rest.size()));
            restBytes = rest.size();
            EXPECT_EQ(s->desc()->format, 0x2F);
            EXPECT_NE(s->desc()->data, nullptr);
            const double n = 40.0 * spf * 2; // at 44.1 kHz
            EXPECT_NEAR(s->get_length(), version >= 10 ? n / 44.1 : n * 1000 / 22050, 1e-9);
            std::vector<uint8_t> v1(128, 0);
            std::memcpy(v1.data(), "TAG", 3);
            s->streamData(v1.data(), 128);
            s->streamComplete();
            EXPECT_NEAR(s->get_length(), n * 1000 / 44100, 1e-9);
            callStatic("SoundDriver", "id3", {s->atom()});
        });
        const std::vector<std::string> expected = {"event open", "event progress 0/0", "event progress 12/0",
                                                   "event id3",
                                                   "event progress " + std::to_string(12 + restBytes) + "/0"};
        ASSERT_GE(host.events.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(host.events[i], expected[i]) << i;
        EXPECT_EQ(count("event id3"), 2u);
        EXPECT_EQ(host.events.back(), "event complete");
    }
    EXPECT_NE(traced().find("id3 Streamed"), std::string::npos) << traced();
}

TEST_F(SoundNativesTest, BufferingEndsWhenBufferTimeIsLoaded) {
    inContent([&] {
        qvmplus::SoundObject* s =
            soundOf(callStatic("SoundDriver", "streamed", {str("http://cases.example/song.mp3")}));
        int spf = 0;
        const std::vector<uint8_t> frames = lowRateFrames(200, &spf); // about 5.2 s of sound
        const size_t frameBytes = frames.size() / 200;
        size_t sent = 0;
        // 1000 ms of sound is about 38 frames; the budget is checked every 2,304 bytes.
        while (s->get_isBuffering() && sent < frames.size()) {
            s->streamData(frames.data() + sent, int32_t(frameBytes));
            sent += frameBytes;
        }
        EXPECT_FALSE(s->get_isBuffering());
        EXPECT_GE(s->get_length(), 1000);
        EXPECT_LT(s->get_length(), 1000 + 2304.0 / frameBytes * spf * 2 / 44.1 + 1);
    });
}

TEST_F(SoundNativesTest, AFirstBlockHoldingTheBufferTimeEndsBufferingAtOnce) {
    // The block that holds the first frame header counts: a sound whose
    // first block holds more than the buffer time plays without waiting for
    // the next one.
    inContent([&] {
        qvmplus::SoundObject* s =
            soundOf(callStatic("SoundDriver", "streamed", {str("http://cases.example/song.mp3")}));
        int spf = 0;
        const std::vector<uint8_t> frames = lowRateFrames(100, &spf); // about 2.6 s of sound
        s->streamData(frames.data(), int32_t(frames.size()));
        EXPECT_EQ(s->desc()->format, 0x2F);
        EXPECT_GT(s->get_length(), 1000);
        EXPECT_FALSE(s->get_isBuffering());
    });
}

TEST_F(SoundNativesTest, BufferCeilingEndsTheLoadWithIoError) {
    inContent([&] {
        qvmplus::SoundObject* s =
            soundOf(callStatic("SoundDriver", "streamed", {str("http://cases.example/big.mp3")}));
        s->setBufferCeiling(4096);
        std::vector<uint8_t> block(3000, 0);
        s->streamData(block.data(), 3000);
        EXPECT_FALSE(host.loaderCancelled);
        s->streamData(block.data(), 2000);
        EXPECT_TRUE(host.loaderCancelled);
        EXPECT_EQ(s->bufferUsed(), 3000u);
        EXPECT_EQ(host.events.back(), "event ioError 2032 http://cases.example/big.mp3");
        // The loader is kept: close still works, a new load is refused.
        s->close();
    });
}

TEST_F(SoundNativesTest, FailedLoadRaisesIoErrorAndKeepsTheLoader) {
    inContent([&] {
        Atom a = callStatic("SoundDriver", "streamed", {str("http://cases.example/missing.mp3")});
        soundOf(a)->streamFailed();
        EXPECT_EQ(host.events.back(), "event ioError 2032 http://cases.example/missing.mp3");
        EXPECT_TRUE(host.loaderCancelled);
        // What the loader still delivers is ignored.
        const uint8_t late[4] = {1, 2, 3, 4};
        soundOf(a)->streamData(late, 4);
        soundOf(a)->streamComplete();
        EXPECT_EQ(soundOf(a)->bufferUsed(), 0u);
        EXPECT_EQ(host.events.back(), "event ioError 2032 http://cases.example/missing.mp3");
        callStatic("ErrorCasesHelper", "loadAgain", {a});
    });
    EXPECT_NE(traced().find("Error #2037"), std::string::npos) << traced();
}

TEST_F(SoundNativesTest, FinalUrlRules) {
    const struct {
        const char* requested;
        const char* final;
        const char* url;
    } cases[] = {
        {"http://cases.example/a.mp3?x=1", "http://cdn.example/b.mp3?y=2", "http://cdn.example/b.mp3?x=1"},
        {"http://cases.example/a.mp3", "http://cdn.example/b.mp3?y=2", "http://cdn.example/b.mp3?y=2"},
        {"http://cases.example/a.mp3", "mhtml:http://cases.example/p.mht!x.mp3",
         "mhtml:http://cases.example/p.mht"},
        {"http://cases.example/a.mp3", "mhtml:file://c/d", "mhtml:file://c/d"},
    };
    for (const auto& c : cases) {
        inContent([&] {
            Atom a = callStatic("SoundDriver", "streamed", {str(c.requested)});
            EXPECT_TRUE(soundOf(a)->streamFinalUrl(c.final));
            callStatic("SoundDriver", "url", {a});
        });
    }
    EXPECT_EQ(traced(), "url http://cdn.example/b.mp3?x=1 false\nurl http://cdn.example/b.mp3?y=2 false\n"
                        "url mhtml:http://cases.example/p.mht false\nurl mhtml:file://c/d false\n");
}

TEST_F(SoundNativesTest, ExtractWritesFloatsAt44kHz) {
    inContent([&] {
        qvmplus::SoundObject* tone = soundOf(callStatic("SoundDriver", "tone"));
        auto* target = static_cast<qvmplus::ByteArrayObject*>(
            QvmCore::atomToScriptObject(callStatic("SoundDriver", "bytes")));
        EXPECT_EQ(tone->extract(target, 100, 0), 100);
        EXPECT_EQ(tone->extract(target, 50, -1), 50);
        EXPECT_EQ(tone->extract(target, 0.5, -1), 0);
        EXPECT_EQ(target->get_length(), 150u * 8);
        target->set_position(0);
        for (int i = 0; i < 150; ++i) {
            ASSERT_FLOAT_EQ(float(target->readFloat()), float(kToneLeft / 32768.0)) << i;
            ASSERT_FLOAT_EQ(float(target->readFloat()), float(-kToneLeft / 32768.0)) << i;
        }
        // Past the end only what there is.
        EXPECT_EQ(tone->extract(target, 10000, 4400), 10);
        EXPECT_EQ(tone->extract(nullptr, 10, 0), 0);

        // 8-bit mono at 22.05 kHz: each frame twice, the same value left and right.
        qvmplus::SoundObject* low = soundOf(callStatic("SoundDriver", "lowTone"));
        auto* out = static_cast<qvmplus::ByteArrayObject*>(
            QvmCore::atomToScriptObject(callStatic("SoundDriver", "bytes")));
        EXPECT_EQ(low->extract(out, 101, 0), 100);
        EXPECT_EQ(out->get_length(), 100u * 8);
        out->set_position(0);
        const float half = float((0xC0 * 256 - 32768) / 32768.0);
        for (int i = 0; i < 200; ++i) ASSERT_FLOAT_EQ(float(out->readFloat()), half) << i;
    });
}

TEST_F(SoundNativesTest, SharedByteArraysAreRefused) {
    inContent([&] {
        auto* bytes = static_cast<qvmplus::ByteArrayObject*>(
            QvmCore::atomToScriptObject(callStatic("SoundDriver", "bytes")));
        bytes->writeInt(1);
        bytes->set_position(0);
        bytes->set_shareable(true);
        qvmplus::ByteArray other(toplevel, bytes->byteArray());
        Atom sound = callStatic("SoundDriver", "streamed", {str("http://cases.example/a.mp3")});
        callStatic("SoundDriver", "loadBytes", {sound, bytes->atom(), toplevel->core()->intToAtom(4)});
    });
    EXPECT_EQ(traced(), "ArgumentError: Error #3735: This API cannot accept shared ByteArrays.\n");
}

} // namespace
} // namespace player::testing

namespace player::testing {
namespace {

TEST_F(SoundNativesTest, AccessVerdictsBecomeSecurityErrors) {
    const struct {
        int32_t verdict;
        const char* url;
    } cases[] = {{2, "http://v2.example/a.mp3"},      {3, "http://v3.example/a.mp3"},
                 {4, "http://v4.example/a.mp3"},      {5, "file:///v5/a.mp3"},
                 {6, "http://v6.example/a.mp3"},      {7, "gopher://v7.example/a.mp3"},
                 {8, "http://v8.example/a.mp3"},      {9, "https://v9.example:21/a.mp3"},
                 {10, "http://v10.example/a.mp3"},    {11, "http://v11.example/a.mp3"},
                 {1, "http://allowed.example/a.mp3"}, {13, "http://v13.example/a.mp3"}};
    for (const auto& c : cases) host.verdicts[c.url] = c.verdict;
    inContent([&] {
        for (const auto& c : cases) callStatic("SoundDriver", "tryLoad", {str(c.url)});
    });
    const char* caller = "http://cases.example/case.qvf";
    std::string expected;
    auto line = [&](const std::string& s) { expected += s + "\n"; };
    line("SecurityError: Error #2193: Security sandbox violation: Sound.load: " + std::string(caller) +
         " cannot access http://v2.example/a.mp3.");
    line("SecurityError: Error #2122: Security sandbox violation: Sound.load: " + std::string(caller) +
         " cannot access http://v3.example/a.mp3. A policy file is required, but the checkPolicyFile flag "
         "was not "
         "set when this media was loaded.");
    line("SecurityError: Error #2123: Security sandbox violation: Sound.load: " + std::string(caller) +
         " cannot access http://v4.example/a.mp3. No policy files granted access.");
    line("SecurityError: Error #2148: QVF file " + std::string(caller) +
         " cannot access local resource file:///v5/a.mp3. Only local-with-filesystem and trusted local QVF "
         "files "
         "may access local resources.");
    line("SecurityError: Error #2028: Local-with-filesystem QVF file " + std::string(caller) +
         " cannot access Internet URL http://v6.example/a.mp3.");
    line("SecurityError: Error #2147: Forbidden protocol in URL gopher://v7.example/a.mp3.");
    line("SecurityError: Error #2146: Security sandbox violation: " + std::string(caller) +
         " cannot call Sound.load because the HTML/container parameter allowNetworking has the value all.");
    line("SecurityError: Error #2156: Port 21 may not be accessed using protocol https. Calling QVF was " +
         std::string(caller) + ".");
    line("SecurityError: Error #2169: The method Sound.load may not be used for browser scripting.  The URL "
         "http://v10.example/a.mp3 requested by " +
         std::string(caller) +
         " is being ignored.  If you intend to call browser script, use navigateToURL instead.");
    line("SecurityError: Error #2176: Certain actions, such as those that display a pop-up window, may only "
         "be "
         "invoked upon user interaction, for example by a mouse click or button press.");
    line("loading http://allowed.example/a.mp3");
    line("SecurityError: Error #2193: Security sandbox violation: Sound.load: " + std::string(caller) +
         " cannot access http://v13.example/a.mp3.");
    EXPECT_EQ(traced(), expected);
}

TEST_F(SoundNativesTest, LoaderContextReachesTheLoad) {
    inContent([&] {
        callStatic("SoundDriver", "streamedWith", {str("http://cases.example/a.mp3"), num(500), str("x")});
        EXPECT_TRUE(host.loads.back().checkPolicyFile);
        callStatic("SoundDriver", "streamed", {str("http://cases.example/b.mp3")});
        EXPECT_FALSE(host.loads.back().checkPolicyFile);
    });
}

TEST_F(SoundNativesTest, RedirectedSoundOfAnotherDomainShowsOnlyItsHost) {
    SecurityContext* other = nullptr;
    ASSERT_TRUE(enterPlayer(*player(), [&] {
        other = player()->settings().securityContexts()->contextForUrl(
            UrlResolution("http://cdn.example/b/c.mp3"), 10, false, 1, nullptr, 0, nullptr, true);
    }));
    host.urlContexts["http://cdn.example/b/c.mp3?q=1"] = other;
    inContent([&] {
        Atom a = callStatic("SoundDriver", "streamed", {str("http://cases.example/a.mp3")});
        callStatic("SoundDriver", "url", {a});
        EXPECT_TRUE(soundOf(a)->streamFinalUrl("http://cdn.example/b/c.mp3?q=1"));
        callStatic("SoundDriver", "url", {a});
        int spf = 0;
        const std::vector<uint8_t> frames = lowRateFrames(2, &spf);
        soundOf(a)->streamData(frames.data(), int32_t(frames.size()));
        EXPECT_EQ(host.events.back(), "event progress 416/0");
        callStatic("SoundDriver", "tryId3", {a});
    });
    EXPECT_EQ(
        traced(),
        "url null false\nurl http://cdn.example/ true\n"
        "SecurityError: Error #2193: Security sandbox violation: Sound.id3: http://cases.example/case.qvf "
        "cannot access http://cdn.example/b/c.mp3?q=1.\n");
}

TEST(SoundDefinition, BodyOfASoundCharacter) {
    const uint8_t mp3[] = {0x2F, 0x40, 0x06, 0, 0, 0x40, 0x02, 0xFF, 0xFB};
    SoundDesc d;
    ASSERT_TRUE(soundDescFromDefinition(mp3, sizeof mp3, d));
    EXPECT_EQ(d.format, 0x2F);
    EXPECT_EQ(d.sampleCount, 0x640);
    EXPECT_EQ(d.latency, 0x240);
    EXPECT_EQ(d.data, mp3 + 7);
    EXPECT_EQ(d.dataLength, 2);
    const uint8_t pcm[] = {0x3E, 2, 0, 0, 0, 1, 2, 3, 4};
    ASSERT_TRUE(soundDescFromDefinition(pcm, sizeof pcm, d));
    EXPECT_EQ(d.format, 0x3E);
    EXPECT_EQ(d.latency, 0);
    EXPECT_EQ(d.dataLength, 4);
    EXPECT_FALSE(soundDescFromDefinition(pcm, 4, d));
    EXPECT_FALSE(soundDescFromDefinition(mp3, 6, d));
}

} // namespace
} // namespace player::testing

#include <atomic>
#include <thread>

namespace player::testing {
namespace {

// The audio thread mixes while script sets transforms, stops and replays:
// every change to a mixed channel is made under the sound lock (run it
// under ThreadSanitizer to see the races the lock closes).
TEST_F(SoundNativesTest, ChangesWhileTheAudioThreadMixes) {
    inContent([&] {
        qvmplus::SoundObject* tone = soundOf(callStatic("SoundDriver", "tone"));
        qvmplus::SoundChannelObject* channel = tone->play(0, 2147483647, nullptr);
        ASSERT_NE(channel, nullptr);
        std::atomic<bool> done{false};
        std::thread audio([&] {
            while (!done.load()) host.mix.fillBuffer(0, 0);
        });
        for (int i = 0; i < 200; ++i) {
            callStatic("SoundDriver", "setVolume", {channel->atom(), num(i % 2 ? 0.5 : 1)});
            if (i % 20 == 19) {
                channel->stop();
                channel = tone->play(0, 2147483647, nullptr);
                ASSERT_NE(channel, nullptr);
            }
        }
        done = true;
        audio.join();
        channel->stop();
    });
}

} // namespace
} // namespace player::testing

namespace player::testing {
namespace {

// A channel played on a loading sound waits for the stream's first frame.
TEST_F(SoundNativesTest, ChannelOnALoadingSoundStartsWithItsData) {
    inContent([&] {
        qvmplus::SoundObject* s =
            soundOf(callStatic("SoundDriver", "streamed", {str("http://cases.example/a.mp3")}));
        std::vector<uint8_t> junk(100, 0x11);
        s->streamData(junk.data(), int32_t(junk.size()));
        qvmplus::SoundChannelObject* channel = s->play(0, 0, nullptr);
        ASSERT_NE(channel, nullptr);
        ASSERT_NE(channel->mixerChannel(), nullptr);
        EXPECT_TRUE(channel->mixerChannel()->startDeferred);
        host.mix.serviceChannels(&host.mixerPlayerImpl);
        EXPECT_TRUE(channel->mixerChannel()->startDeferred);
        int spf = 0;
        const std::vector<uint8_t> frames = lowRateFrames(20, &spf);
        s->streamData(frames.data(), int32_t(frames.size()));
        host.mix.serviceChannels(&host.mixerPlayerImpl);
        EXPECT_FALSE(channel->mixerChannel()->startDeferred);
        // The bytes before the first frame stay in the sound's data.
        EXPECT_EQ(s->desc()->dataLength, int32_t(junk.size() + frames.size()));
        channel->stop();
    });
}

} // namespace
} // namespace player::testing

#include "api/system/PlayerToplevel.h"
#include "player/content/SymbolClassMap.h"
#include "player/core/PlayerEntry.h"
#include "player/display/CharacterRecord.h"
#include "vm/runtime/ClassClosure.h"

namespace player::testing {
namespace {

class LinkedSoundTest : public SoundNativesTest {
protected:
    CharacterRecord record;
    std::vector<uint8_t> body;
};

// A class linked to a sound character of its content file gets the
// character's sound and the file's security context.
TEST_F(LinkedSoundTest, ClassLinkedToASoundCharacterPlaysItsSound) {
    body = {0x3F, 0x40, 0x00, 0x00, 0x00}; // PCM 44.1 kHz 16-bit stereo, 64 frames
    for (int i = 0; i < 64; ++i) body.insert(body.end(), {0x10, 0x27, 0xF0, 0xD8});
    inContent([&] {
        record.kind = kSoundChar;
        record.id = 7;
        record.owner = file.get();
        record.data = body.data();
        record.dataLength = int32_t(body.size());
        qvmplus::ClassClosure* cls = caseClass("LinkedSound");
        ASSERT_NE(cls, nullptr);
        auto* top = static_cast<PlayerToplevel*>(toplevel);
        file->ensureSymbolClassMap(top)->link(&record, cls, cls->itraits());
        top->addSymbolOwner(file.get());
        Atom argv[1] = {qvmplus::nullObjectAtom};
        qvmplus::SoundObject* s = soundOf(cls->construct(0, argv));
        EXPECT_EQ(s->desc()->sampleCount, 64);
        EXPECT_EQ(s->get_bytesLoaded(), 256u);
        EXPECT_EQ(s->soundContext(), file->securityContext());
        ASSERT_NE(s->play(0, 0, nullptr), nullptr);
        int16_t left = 0;
        EXPECT_EQ(heardFrames(2, &left), 64);
        EXPECT_EQ(left, 10000);
    });
}

} // namespace
} // namespace player::testing

namespace player::testing {
namespace {

TEST_F(SoundNativesTest, NetworkLoadRedirectedToALocalFileFails) {
    inContent([&] {
        Atom a = callStatic("SoundDriver", "streamed", {str("http://cases.example/a.mp3")});
        EXPECT_FALSE(soundOf(a)->streamFinalUrl("file:///home/user/secret.mp3"));
        EXPECT_TRUE(host.loaderCancelled);
        EXPECT_EQ(host.events.back(), "event ioError 2032 http://cases.example/a.mp3");
        callStatic("SoundDriver", "url", {a});
        // Without the player's local-file protection the redirect stands.
        host.protectLocalFiles = false;
        Atom b = callStatic("SoundDriver", "streamed", {str("http://cases.example/b.mp3")});
        EXPECT_TRUE(soundOf(b)->streamFinalUrl("file:///home/user/song.mp3"));
    });
    EXPECT_EQ(traced(), "url null false\n");
}

} // namespace
} // namespace player::testing
