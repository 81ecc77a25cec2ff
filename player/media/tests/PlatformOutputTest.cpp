// The mixer on its platform output, through the audio stand-in: a tone in
// the WAV file (checked by sox), the primer, exact and repeatable lengths on
// the virtual clock, play times, interruptions, failed opens and restarts,
// the remembered volume, a stop of every sound and the mixer's own WAV file,
// the SDL sink against the WAV sink, and a soak of
// the SDL sink on its own threads.
#include "player/media/AudioSessionService.h"
#include "player/media/MixerChannel.h"
#include "player/media/PlatformSoundMix.h"

#include "gc/GCHeap.h"
#include "host/audiotoolbox/AudioOutput.h"
#include "host/audiotoolbox/AudioSession.h"
#include "host/foundation/HostClock.h"
#include "player/foundation/PlatformCriticalSection.h"
#include "player/foundation/PlayerClock.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace player {
namespace {

using hostfoundation::HostClock;

constexpr int kPrimerFrames = 1024 + 32;

// The shell's session glue as far as the output uses it: the stand-in's
// session initialised once, its interruptions fanned out to the listeners.
class TestSession : public AudioSessionService {
public:
    void initAudioSession() override {
        if (!initialised) hostaudio::AudioSessionInitialize(nullptr, nullptr, fanOut, this);
        initialised = true;
    }
    int32_t setAudioCategory(uint32_t c) override {
        categories.push_back(c);
        return 0;
    }
    void addInterruptionListener(InterruptionListener l, void* d) override { listeners.push_back({l, d}); }
    void removeInterruptionListener(InterruptionListener l, void* d) override {
        for (size_t i = 0; i < listeners.size(); ++i)
            if (listeners[i].first == l && listeners[i].second == d) {
                listeners.erase(listeners.begin() + ptrdiff_t(i));
                return;
            }
    }
    static void fanOut(void* self, uint32_t state) {
        auto copy = static_cast<TestSession*>(self)->listeners;
        for (auto& [l, d] : copy) l(d, state);
    }
    bool initialised = false;
    std::vector<uint32_t> categories;
    std::vector<std::pair<InterruptionListener, void*>> listeners;
};

TestSession& session() {
    static TestSession s;
    return s;
}

class Player : public MixerPlayer {
public:
    void queueSoundComplete(MixerChannel* c) override { c->release(); }
};

// A PCM tone at 44.1 kHz, 16-bit stereo.
struct Tone {
    SoundDesc desc;
    std::vector<int16_t> samples;
    explicit Tone(int frames, double hz = 1000, double amplitude = 16384) : desc(0xF) {
        samples.resize(size_t(frames) * 2);
        for (int i = 0; i < frames; ++i) {
            auto s = int16_t(std::lround(amplitude * std::sin(2 * M_PI * hz * i / 44100 + 0.5)));
            samples[2 * i] = samples[2 * i + 1] = s;
        }
        desc.data = reinterpret_cast<uint8_t*>(samples.data());
        desc.dataLength = int(samples.size() * 2);
        desc.sampleCount = frames;
    }
};

// Records when each buffer it was heard in began to play (on the audio
// thread; read on the main thread).
class TimedChannel : public MixerChannel {
public:
    using MixerChannel::MixerChannel;
    void bufferDone(int index, int32_t timeMs) override {
        {
            std::lock_guard<std::mutex> hold(lock_);
            done_.push_back({index, timeMs});
        }
        MixerChannel::bufferDone(index, timeMs);
    }
    std::vector<std::pair<int, int32_t>> done() {
        std::lock_guard<std::mutex> hold(lock_);
        return done_;
    }

private:
    std::mutex lock_;
    std::vector<std::pair<int, int32_t>> done_;
};

std::vector<int16_t> readSamples(const std::string& path, size_t skipBytes) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < skipBytes) return {};
    std::vector<int16_t> s((b.size() - skipBytes) / 2);
    std::memcpy(s.data(), b.data() + skipBytes, s.size() * 2);
    return s;
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class PlatformOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        hostaudio::resetTestHooks();
        AudioSessionService::install(&session());
        session().categories.clear();
        HostClock::useVirtual();
        start_ = HostClock::nowNanos();
        wav_ = ::testing::TempDir() + "mix-" + std::to_string(getpid()) + ".wav";
        hostaudio::configureOutput({hostaudio::OutputSink::Wav, wav_});
        mix_ = std::make_unique<PlatformSoundMix>();
        mix_->init(&lock_);
    }
    void TearDown() override {
        mix_->shutdown();
        mix_.reset();
        hostaudio::configureOutput({});
        HostClock::useReal();
        AudioSessionService::install(nullptr);
        hostaudio::resetTestHooks();
        std::remove(wav_.c_str());
    }

    // Adds a channel for the description; the list keeps the only reference.
    int add(SoundDesc* desc, MixerChannel* c = nullptr) {
        if (!c) c = new MixerChannel(&player_, nullptr);
        c->addRef();
        c->desc = desc;
        int r = mix_->addChannel(c, 10);
        c->release();
        return r;
    }
    // Moves the virtual clock to `seconds` after the test's start, then
    // services the mixer as the player's timer glue does.
    void at(double seconds) {
        HostClock::advanceToNanos(start_ + hostfoundation::secondsToNanos(seconds));
        mix_->timerService();
    }
    // Plays `tone` for `steps` frames of 1/perSecond seconds into a fresh
    // WAV file; returns its bytes.
    std::string run(Tone& tone, int steps, int perSecond) {
        hostaudio::configureOutput({hostaudio::OutputSink::Wav, wav_});
        start_ = HostClock::nowNanos();
        EXPECT_EQ(add(&tone.desc), 1);
        for (int i = 1; i <= steps; ++i) at(double(i) / perSecond);
        mix_->closeDevice(0);
        mix_->stopAll();
        EXPECT_TRUE(hostaudio::finishOutput());
        return readBytes(wav_);
    }

    PlatformCriticalSection lock_;
    std::unique_ptr<PlatformSoundMix> mix_;
    Player player_;
    int64_t start_ = 0;
    std::string wav_;
};

TEST_F(PlatformOutputTest, DeviceFormatAndGeometry) {
    EXPECT_EQ(mix_->deviceFormatWord() & 0xF, 0xF);
    EXPECT_EQ(mix_->bufferCount(), 2);
    EXPECT_EQ(mix_->bufferLength(), 1024);
    EXPECT_EQ(mix_->rememberedVolume(), -1.0f);
    EXPECT_FALSE(mix_->deviceIsOpen());
}

TEST_F(PlatformOutputTest, AToneLandsAfterThePrimerAndSoxHearsIt) {
    Tone tone(2 * 44100);
    std::string bytes = run(tone, 60, 60);
    ASSERT_EQ(bytes.size(), 44u + 44100u * 4);
    std::vector<int16_t> s = readSamples(wav_, 44);
    // 4,096 + 128 bytes of primer silence, then the tone from its first frame.
    for (int i = 0; i < kPrimerFrames * 2; ++i) ASSERT_EQ(s[size_t(i)], 0) << i;
    for (size_t i = kPrimerFrames * 2; i < s.size(); ++i)
        ASSERT_EQ(s[i], tone.samples[i - kPrimerFrames * 2]) << i;
    EXPECT_EQ(session().categories, (std::vector<uint32_t>{hostaudio::kAudioSessionCategory_MediaPlayback}));

    std::string command = "sox '" + wav_ + "' -n remix 1 trim 0.1 stat 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string report;
    char line[256];
    while (fgets(line, sizeof line, pipe)) report += line;
    ASSERT_EQ(pclose(pipe), 0) << report;
    auto value = [&](const char* key) {
        size_t at = report.find(key);
        EXPECT_NE(at, std::string::npos) << key << " in " << report;
        return at == std::string::npos ? 0.0 : std::atof(report.c_str() + report.find(':', at) + 1);
    };
    EXPECT_NEAR(value("Rough   frequency"), 1000, 15);
    // Amplitude 16,384 of 32,768: 0.5 peak, 0.354 RMS.
    EXPECT_NEAR(value("Maximum amplitude"), 0.5, 0.01);
    EXPECT_NEAR(value("RMS     amplitude"), 0.5 / std::sqrt(2.0), 0.01);
}

TEST_F(PlatformOutputTest, StoppingEverySoundSilencesWhatTheQueueHoldsAndItsWavFileToo) {
    // The queue holds two buffers rendered ahead of what has played: a stop
    // of every sound leaves none of them heard. The mixer's own WAV file
    // holds each buffer as the queue hands it back: what the device played,
    // whole buffers of it, silence where the stop left it.
    const std::string taken = wav_ + ".taken.wav";
    ASSERT_TRUE(mix_->openWav(taken));
    Tone tone(2 * 44100);
    hostaudio::configureOutput({hostaudio::OutputSink::Wav, wav_});
    start_ = HostClock::nowNanos();
    ASSERT_EQ(add(&tone.desc), 1);
    for (int i = 1; i <= 6; ++i) at(i / 60.0);
    mix_->stopAll();
    for (int i = 7; i <= 30; ++i) at(i / 60.0);
    mix_->closeDevice(0);
    ASSERT_TRUE(hostaudio::finishOutput());
    ASSERT_TRUE(mix_->finishWav());
    std::vector<int16_t> s = readSamples(wav_, 44);
    std::vector<int16_t> written = readSamples(taken, 44);
    std::remove(taken.c_str());
    const size_t stopped = size_t(44100 / 10) * 2;
    ASSERT_EQ(s.size(), size_t(44100 / 2) * 2);
    for (size_t i = stopped - 200; i < stopped; ++i)
        ASSERT_EQ(s[i], tone.samples[i - kPrimerFrames * 2]) << i;
    for (size_t i = stopped; i < s.size(); ++i) ASSERT_EQ(s[i], 0) << i;
    ASSERT_LE(written.size(), s.size());
    ASSERT_GE(written.size() + 1024 * 2, s.size());
    for (size_t i = 0; i < written.size(); ++i) ASSERT_EQ(written[i], s[i]) << i;
}

TEST_F(PlatformOutputTest, WithAHeapTheCallbackMixesInsideAnAbortFrame) {
    HXgc::GCHeapConfig config;
    config.initialPages = 64;
    HXgc::GCHeap::init(config);
    Tone tone(44100);
    run(tone, 6, 60);
    HXgc::GCHeap::destroy();
    std::vector<int16_t> s = readSamples(wav_, 44);
    ASSERT_EQ(s.size(), 4410u * 2);
    for (size_t i = kPrimerFrames * 2; i < s.size(); ++i)
        ASSERT_EQ(s[i], tone.samples[i - kPrimerFrames * 2]) << i;
}

TEST_F(PlatformOutputTest, LengthFollowsVirtualTimeAndRunsRepeat) {
    struct Case {
        int steps, perSecond;
    };
    Tone tone(3 * 44100);
    for (Case c : {Case{90, 60}, Case{31, 30}, Case{13, 7}, Case{10, 1000}}) {
        SCOPED_TRACE(std::to_string(c.steps) + " at " + std::to_string(c.perSecond));
        std::string first = run(tone, c.steps, c.perSecond);
        std::string second = run(tone, c.steps, c.perSecond);
        EXPECT_EQ(first.size(), 44u + uint64_t(c.steps) * 44100 / c.perSecond * 4);
        EXPECT_TRUE(first == second);
    }
}

TEST_F(PlatformOutputTest, PlayTimesFollowTheQueueStartTimes) {
    Tone tone(44100);
    auto* channel = new TimedChannel(&player_, nullptr);
    int32_t opened = getTimerMs();
    ASSERT_EQ(add(&tone.desc, channel), 1);
    // Contents enter the queue at these frames: primer 0, primer 1 (32
    // frames), then mixes alternating between the buffers.
    std::vector<int> startFrames = {0, 1024, kPrimerFrames};
    for (int k = 1; k < 8; ++k) startFrames.push_back(kPrimerFrames + 1024 * k);
    for (size_t k = 0; k + 2 < startFrames.size(); ++k) {
        // The contents that started at startFrames[k] end when the next one starts.
        at(startFrames[k + 1] / 44100.0);
        std::vector<std::pair<int, int32_t>> done = channel->done();
        ASSERT_EQ(done.size(), k + 1);
        EXPECT_EQ(done[k].first, int(k % 2)) << k;
        // Whole milliseconds: the clock reading rounds, the delay truncates.
        double expected = opened + startFrames[k] * 1000.0 / 44100;
        EXPECT_NEAR(done[k].second, expected, 2.0) << k;
    }
}

TEST_F(PlatformOutputTest, InterruptionsRestartStopOrClose) {
    Tone tone(10 * 44100);
    ASSERT_EQ(add(&tone.desc), 1);
    hostaudio::AudioQueueRef first = mix_->queue();
    at(0.1);

    // Ends while the queue reports not running: the device stays as it is.
    hostaudio::beginInterruption();
    hostaudio::reportNotRunning(true);
    hostaudio::endInterruption();
    hostaudio::reportNotRunning(false);
    EXPECT_TRUE(mix_->deviceIsOpen());
    EXPECT_EQ(mix_->queue(), first);
    EXPECT_FALSE(hostaudio::AudioSessionIsActive());

    // Ends while running: the session is active again and the queue plays on.
    hostaudio::endInterruption();
    EXPECT_TRUE(hostaudio::AudioSessionIsActive());
    EXPECT_EQ(mix_->queue(), first);

    // A restart that fails closes the device; the next channel reopens it.
    hostaudio::beginInterruption();
    hostaudio::failNextStart();
    hostaudio::endInterruption();
    EXPECT_FALSE(mix_->deviceIsOpen());
    EXPECT_FALSE(mix_->isRunning());
    Tone other(44100);
    ASSERT_EQ(add(&other.desc), 1);
    EXPECT_TRUE(mix_->deviceIsOpen());
    EXPECT_TRUE(mix_->isRunning());
}

TEST_F(PlatformOutputTest, AFailedOpenRefusesTheSoundAndStopsAll) {
    Tone a(44100), b(44100);
    ASSERT_EQ(add(&a.desc), 1);
    // The device goes away under a playing sound (failed restart).
    hostaudio::beginInterruption();
    hostaudio::failNextStart();
    hostaudio::endInterruption();
    ASSERT_FALSE(mix_->deviceIsOpen());
    ASSERT_EQ(mix_->channelCount(), 1);
    hostaudio::failNextStart();
    EXPECT_EQ(add(&b.desc), 0);
    EXPECT_EQ(mix_->channelCount(), 0);
    EXPECT_FALSE(mix_->deviceIsOpen());
    EXPECT_EQ(mix_->openError(), hostaudio::kAudioErrCannotStart);

    // While the queue cannot play, the timer service keeps the mixer going.
    at(0.0);
    int idle = mix_->idleBuffers();
    at(0.1);
    at(0.2);
    EXPECT_EQ(mix_->idleBuffers() - idle, 8); // 8,820 samples: 8 buffers of 1,024
    ASSERT_EQ(add(&b.desc), 1);
    EXPECT_EQ(mix_->openError(), 0);
}

TEST_F(PlatformOutputTest, ReopeningRestoresTheFirstVolume) {
    Tone tone(44100);
    hostaudio::setInitialVolume(0.5f);
    ASSERT_EQ(add(&tone.desc), 1);
    EXPECT_EQ(mix_->rememberedVolume(), 0.5f);
    mix_->stopAll();
    mix_->closeDevice(0);
    hostaudio::setInitialVolume(1.0f);
    ASSERT_EQ(add(&tone.desc), 1);
    float v = 0;
    ASSERT_EQ(hostaudio::AudioQueueGetParameter(mix_->queue(), hostaudio::kAudioQueueParam_Volume, &v), 0);
    EXPECT_EQ(v, 0.5f);
}

TEST_F(PlatformOutputTest, AnUnreadableFirstVolumeIsTakenAsFull) {
    Tone tone(44100);
    hostaudio::failNextVolumeRead();
    ASSERT_EQ(add(&tone.desc), 1);
    EXPECT_EQ(mix_->rememberedVolume(), 1.0f);
    mix_->stopAll();
    mix_->closeDevice(0);
    // Reopened on a device left at silence, the remembered volume is restored.
    hostaudio::setInitialVolume(0.0f);
    ASSERT_EQ(add(&tone.desc), 1);
    float v = 0;
    ASSERT_EQ(hostaudio::AudioQueueGetParameter(mix_->queue(), hostaudio::kAudioQueueParam_Volume, &v), 0);
    EXPECT_EQ(v, 1.0f);
}

TEST_F(PlatformOutputTest, PlaybackModesChooseTheCategory) {
    mix_->setAudioPlaybackMode(2);
    mix_->setAudioPlaybackMode(1);
    mix_->setAudioPlaybackMode(7);
    mix_->setAudioPlaybackMode(0);
    EXPECT_EQ(session().categories, (std::vector<uint32_t>{hostaudio::kAudioSessionCategory_AmbientSound,
                                                           hostaudio::kAudioSessionCategory_PlayAndRecord,
                                                           hostaudio::kAudioSessionCategory_MediaPlayback}));
}

// The SDL sink runs in real time on SDL's thread: these wait (briefly) for
// the audio thread rather than for a clock.
class SdlOutputTest : public PlatformOutputTest {
protected:
    void SetUp() override {
        PlatformOutputTest::SetUp();
        HostClock::useReal();
    }
    void TearDown() override {
        PlatformOutputTest::TearDown();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIODELAY");
    }
    // Waits until the channel has been heard in `buffers` buffers.
    static bool waitForBuffers(TimedChannel* c, size_t buffers) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (c->done().size() >= buffers) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
};

TEST_F(SdlOutputTest, DiskDriverWritesWhatTheWavSinkWrites) {
    std::string raw = ::testing::TempDir() + "sdl-" + std::to_string(getpid()) + ".raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    hostaudio::configureOutput({hostaudio::OutputSink::Sdl, ""});
    Tone tone(44100);
    auto* channel = new TimedChannel(&player_, nullptr);
    channel->addRef();
    ASSERT_EQ(add(&tone.desc, channel), 1);
    bool heard = waitForBuffers(channel, 30);
    mix_->closeDevice(0);
    mix_->stopAll();
    channel->release();
    ASSERT_TRUE(heard);
    std::vector<int16_t> s = readSamples(raw, 0);
    std::remove(raw.c_str());
    size_t first = 0;
    while (first < s.size() && s[first] == 0) ++first;
    // The device may have asked before the primers went in: the silence
    // ahead of the tone is at least the primer's.
    ASSERT_GE(first, size_t(kPrimerFrames * 2));
    ASSERT_GE(s.size() - first, 25u * 2048);
    // The WAV sink after its primer is the tone itself (the test above).
    for (size_t i = 0; i < 25u * 2048; ++i) ASSERT_EQ(s[first + i], tone.samples[i]) << i;
}

TEST_F(SdlOutputTest, SoakOnTheDummyDriver) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    hostaudio::configureOutput({hostaudio::OutputSink::Sdl, ""});
    Tone tone(4 * 44100), blip(300);
    for (int cycle = 0; cycle < 6; ++cycle) {
        auto* watch = new TimedChannel(&player_, nullptr);
        watch->addRef();
        ASSERT_EQ(add(&tone.desc, watch), 1);
        for (int i = 0; i < 40; ++i) {
            add(&blip.desc);
            if (i % 3 == 0) mix_->stopSound(&blip.desc);
            mix_->serviceChannels(&player_);
            mix_->sweep();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        bool heard = waitForBuffers(watch, 3);
        mix_->stopAll();
        mix_->closeDevice(0);
        watch->release();
        ASSERT_TRUE(heard) << cycle;
    }
}

} // namespace
} // namespace player
