// Content played under the device shell sets the mixer's playback mode: the
// shell's audio session follows it as the device's mixer makes it (the
// audio stand-in's call log): initialised when the sound's device opens,
// play-and-record with the loudspeaker for "voice", media playback again
// for "media". The run's mixer: the clock's, or the device's where SDL
// has a device for the speakers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/audiotoolbox/AudioOutput.h"
#include "host/audiotoolbox/AudioSession.h"
#include "player/foundation/CTGlobals.h"
#include "player/media/MixerChannel.h"
#include "player/media/PlatformSoundMix.h"
#include "qlplay_audio_block.h"
#include "runner/ContentRunner.h"
#include "runner/RunnerSoundMix.h"
#include "shell/player/CTAudioSession.h"
#include "tests/support/ExpectedOutput.h"
#include "tools/qlplay/host/ContentFileWriter.h"

namespace player {
namespace {

namespace fs = std::filesystem;
namespace block = qvmplus::aot::qlplay_audio_block;
using Calls = std::vector<std::string>;

// Whether `wanted` appears in `calls` in its order (other calls between).
bool inOrder(const Calls& calls, const Calls& wanted) {
    auto at = calls.begin();
    for (const std::string& call : wanted) {
        at = std::find(at, calls.end(), call);
        if (at == calls.end()) return false;
        ++at;
    }
    return true;
}

TEST(ShellAudioSessionTest, ThePlaybackModeSelectsTheSessionsCategory) {
    const fs::path work = fs::temp_directory_path() / ("nimbra-shell-audio-" + std::to_string(::getpid()));
    fs::create_directories(work);
    const std::string file = (work / "AudioModes.qvf").string();
    ContentFileOptions content;
    content.width = 100;
    content.height = 100;
    std::string error;
    ASSERT_TRUE(ContentFileWriter::write(block::blockReference, content, file, error)) << error;

    hostaudio::resetSession();
    ContentRunOptions options;
    options.frames = 6;
    options.shell = true;
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    const int status = ContentRunner::run(block::blockInfo, file, options, out, err);
    const std::string traces = nimbra::expected::streamText(out);
    const std::string errors = nimbra::expected::streamText(err);
    std::fclose(out);
    std::fclose(err);
    fs::remove_all(work);
    EXPECT_EQ(0, status) << errors;
    EXPECT_EQ("mode voice\nmode media\n", traces) << errors;

    const Calls calls = hostaudio::sessionCalls();
    std::string log;
    for (const std::string& call : calls) log += call + "\n";
    EXPECT_EQ(1, std::count(calls.begin(), calls.end(), "initialize")) << log;
    EXPECT_TRUE(inOrder(calls, {"initialize", "set acat medi", "listen roch", "set acat plar", "set cmix 1",
                                "set cblu 1", "set ovrd spkr", "set acat medi", "set cmix 1"}))
        << log;
    EXPECT_EQ("set acat medi",
              *std::find_if(calls.rbegin(), calls.rend(),
                            [](const std::string& c) { return c.rfind("set acat", 0) == 0; }))
        << log;
    hostaudio::resetSession();
}

} // namespace
} // namespace player

namespace player {
namespace {

// The mixer the run's factory makes: the clock's unless the sound is for
// the speakers and SDL's device opens; without a device, one line says the
// run plays without sound.
TEST(RunnerSoundMixTest, TheDeviceMixerOnlyWhereADeviceOpens) {
    const std::string raw = ::testing::TempDir() + "runner-mix-" + std::to_string(getpid()) + ".raw";
    struct Case {
        bool wantsDevice;
        const char* driver;
        bool device;
        int lines;
    } cases[] = {{false, "disk", false, 0}, {true, "disk", true, 0}, {true, "none", false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.driver) + (c.wantsDevice ? ", for the speakers" : ""));
        setenv("SDL_AUDIODRIVER", c.driver, 1);
        setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
        FILE* err = std::tmpfile();
        ASSERT_NE(err, nullptr);
        {
            CTGlobals globals;
            RunnerSoundMix mix(&globals, c.wantsDevice, err, "qlplay");
            ASSERT_NE(mix.mix(), nullptr);
            EXPECT_EQ(globals.soundMix(), mix.mix());
            EXPECT_EQ(mix.deviceMix() != nullptr, c.device);
            EXPECT_EQ(mix.clockMix() != nullptr, !c.device);
        }
        std::rewind(err);
        int lines = 0;
        char line[512];
        while (std::fgets(line, sizeof line, err))
            if (std::strstr(line, "qlplay: no sound output (")) ++lines;
        std::fclose(err);
        EXPECT_EQ(lines, c.lines);
    }
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    std::remove(raw.c_str());
}

class QuietPlayer : public MixerPlayer {
public:
    void queueSoundComplete(MixerChannel* c) override { c->release(); }
};

// Counts the buffers of the device that have played it.
class CountedChannel : public MixerChannel {
public:
    using MixerChannel::MixerChannel;
    void bufferDone(int index, int32_t timeMs) override {
        buffers.fetch_add(1);
        MixerChannel::bufferDone(index, timeMs);
    }
    std::atomic<int> buffers{0};
};

// The device's interruptions reach the run's mixer through the shell's
// audio session: the queue stops at the beginning, starts again at the end.
TEST(RunnerSoundMixTest, TheShellsSessionCarriesInterruptionsToTheDevice) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    FILE* err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    {
        CTGlobals globals;
        RunnerSoundMix mix(&globals, true, err, "qlplay");
        PlatformSoundMix* device = mix.deviceMix();
        ASSERT_NE(device, nullptr);
        // Ten seconds of a quiet tone.
        std::vector<int16_t> samples(size_t(10 * 44100) * 2);
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t((i / 2) % 64);
        SoundDesc desc(0xF);
        desc.data = reinterpret_cast<uint8_t*>(samples.data());
        desc.dataLength = int(samples.size() * 2);
        desc.sampleCount = 10 * 44100;
        QuietPlayer player;
        auto* channel = new CountedChannel(&player, nullptr);
        channel->addRef();
        channel->desc = &desc;
        ASSERT_EQ(device->addChannel(channel, 10), 1);
        auto playedFor = [&](int from, int seconds) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
            while (std::chrono::steady_clock::now() < until) {
                if (channel->buffers.load() > from) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return false;
        };
        EXPECT_TRUE(playedFor(0, 10));
        // The session is initialised once per process; a test before this
        // one may have reset the stand-in's since. The shell's session then
        // hears the stand-in's interruptions again (otherwise this answers
        // that it is initialised already and changes nothing).
        hostaudio::AudioSessionInitialize(
            nullptr, nullptr,
            [](void*, uint32_t state) { ctshell::CTAudioSession::shared().interrupted(state); }, nullptr);
        hostaudio::beginInterruption();
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        const int interrupted = channel->buffers.load();
        EXPECT_FALSE(playedFor(interrupted, 1)) << "the queue plays on during the interruption";
        hostaudio::endInterruption();
        EXPECT_TRUE(playedFor(interrupted, 10)) << "the queue does not start again";
        device->stopAll();
        channel->release();
    }
    std::fclose(err);
    unsetenv("SDL_AUDIODRIVER");
}

} // namespace
} // namespace player
