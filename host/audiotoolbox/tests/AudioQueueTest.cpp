// The output queue on its paced sinks under the virtual clock: exact frame
// counts and order in the WAV file, start times, the callback thread, stop,
// volume, refused calls, and the hooks that stand in for the device.
#include "host/audiotoolbox/AudioQueue.h"
#include "host/audiotoolbox/AudioOutput.h"
#include "host/audiotoolbox/AudioSession.h"
#include "host/foundation/HostClock.h"
#include "host/mach/HostKernel.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace hostaudio {
namespace {

using hostfoundation::HostClock;

constexpr uint32_t kBufferBytes = 4096;

AudioStreamBasicDescription stereo16(double rate = 44100) {
    AudioStreamBasicDescription f;
    f.sampleRate = rate;
    f.formatID = kAudioFormatLinearPCM;
    f.formatFlags = kLinearPCMFormatFlagIsSignedInteger | kLinearPCMFormatFlagIsPacked;
    f.bytesPerPacket = 4;
    f.framesPerPacket = 1;
    f.bytesPerFrame = 4;
    f.channelsPerFrame = 2;
    f.bitsPerChannel = 16;
    return f;
}

struct Wav {
    uint32_t rate = 0, channels = 0, bits = 0, dataBytes = 0;
    std::vector<int16_t> samples;
};

Wav readWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Wav w;
    if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 36, "data", 4) != 0)
        return w;
    auto u32 = [&](size_t at) {
        return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
    };
    w.channels = b[22] | b[23] << 8;
    w.rate = u32(24);
    w.bits = b[34] | b[35] << 8;
    w.dataBytes = u32(40);
    w.samples.resize((b.size() - 44) / 2);
    std::memcpy(w.samples.data(), b.data() + 44, w.samples.size() * 2);
    return w;
}

// Keeps two buffers circulating; each frame carries a running count.
struct Client {
    AudioQueueRef queue = nullptr;
    AudioQueueBufferRef buffers[2] = {};
    std::atomic<int> callbacks{0};
    std::atomic<bool> refill{true};
    int32_t next = 0;
    std::vector<AudioTimeStamp> starts;

    static void played(void* data, AudioQueueRef q, AudioQueueBufferRef b) {
        auto* c = static_cast<Client*>(data);
        c->callbacks.fetch_add(1);
        // Reading a property from the callback would hang if a lock of the
        // stand-in were held.
        uint32_t running = 0, size = sizeof running;
        AudioQueueGetProperty(q, kAudioQueueProperty_IsRunning, &running, &size);
        if (c->refill.load()) c->fill(b);
    }
    OSStatus fill(AudioQueueBufferRef b) {
        auto* s = static_cast<int16_t*>(b->audioData);
        for (uint32_t i = 0; i < b->capacity / 4; ++i, ++next) {
            s[2 * i] = int16_t(next);
            s[2 * i + 1] = int16_t(-next);
        }
        b->byteSize = b->capacity;
        AudioTimeStamp start;
        OSStatus r =
            AudioQueueEnqueueBufferWithParameters(queue, b, 0, nullptr, 0, 0, 0, nullptr, nullptr, &start);
        starts.push_back(start);
        return r;
    }
    OSStatus open(double rate = 44100) {
        AudioStreamBasicDescription f = stereo16(rate);
        OSStatus r = AudioQueueNewOutput(&f, played, this, nullptr, nullptr, 0, &queue);
        if (r) return r;
        for (auto& b : buffers) AudioQueueAllocateBuffer(queue, kBufferBytes, &b);
        return 0;
    }
    OSStatus startAndPrime() {
        if (OSStatus r = AudioQueueStart(queue, nullptr)) return r;
        for (auto& b : buffers) fill(b);
        return 0;
    }
    ~Client() {
        if (queue) AudioQueueDispose(queue, true);
    }
};

class AudioQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetTestHooks();
        HostClock::useVirtual();
        start_ = HostClock::nowNanos();
        path_ = ::testing::TempDir() + "queue-" + std::to_string(getpid()) + ".wav";
        configureOutput({OutputSink::Wav, path_});
    }
    void TearDown() override {
        configureOutput({});
        HostClock::useReal();
        std::remove(path_.c_str());
        resetTestHooks();
    }
    // Moves the virtual clock to `seconds` after the test's start and lets
    // the queue catch up.
    void at(AudioQueueRef q, double seconds) {
        HostClock::advanceToNanos(start_ + hostfoundation::secondsToNanos(seconds));
        AudioQueueSettle(q);
    }

    int64_t start_ = 0;
    std::string path_;
};

TEST_F(AudioQueueTest, WavHoldsExactlyTheFramesOfTheElapsedTimeInOrder) {
    struct Case {
        int perSecond, steps;
    };
    for (Case c : {Case{60, 60}, Case{60, 7}, Case{30, 45}, Case{24, 2}, Case{1000, 333}, Case{7, 20}}) {
        SCOPED_TRACE(std::to_string(c.steps) + " at " + std::to_string(c.perSecond));
        configureOutput({OutputSink::Wav, path_});
        start_ = HostClock::nowNanos();
        {
            Client client;
            ASSERT_EQ(client.open(), 0);
            ASSERT_EQ(client.startAndPrime(), 0);
            for (int i = 1; i <= c.steps; ++i) at(client.queue, double(i) / c.perSecond);
            ASSERT_EQ(AudioQueueStop(client.queue, true), 0);
            // Stopped: the clock moving on plays nothing more.
            int callbacks = client.callbacks.load();
            at(client.queue, double(c.steps) / c.perSecond + 1.0);
            EXPECT_EQ(client.callbacks.load(), callbacks);
        }
        ASSERT_TRUE(finishOutput());
        Wav w = readWav(path_);
        EXPECT_EQ(w.rate, 44100u);
        EXPECT_EQ(w.channels, 2u);
        EXPECT_EQ(w.bits, 16u);
        // To the nearest frame.
        uint64_t frames = (uint64_t(c.steps) * 44100 * 2 + c.perSecond) / (2 * c.perSecond);
        EXPECT_EQ(w.dataBytes, frames * 4);
        ASSERT_EQ(w.samples.size(), frames * 2);
        for (size_t i = 0; i < frames; ++i) {
            ASSERT_EQ(w.samples[2 * i], int16_t(i)) << i;
            ASSERT_EQ(w.samples[2 * i + 1], int16_t(-int32_t(i))) << i;
        }
    }
}

TEST_F(AudioQueueTest, StartTimesCountTheBytesQueuedAhead) {
    Client client;
    ASSERT_EQ(client.open(), 0);
    // Not started: no host time yet.
    ASSERT_EQ(client.fill(client.buffers[0]), 0);
    EXPECT_FALSE(client.starts[0].flags & kAudioTimeStampHostTimeValid);
    ASSERT_EQ(AudioQueueStart(client.queue, nullptr), 0);
    uint64_t before = uint64_t(HostClock::nowNanos());
    ASSERT_EQ(client.fill(client.buffers[1]), 0);
    uint64_t after = uint64_t(HostClock::nowNanos());
    const AudioTimeStamp& second = client.starts[1];
    ASSERT_TRUE(second.flags & kAudioTimeStampHostTimeValid);
    EXPECT_EQ(second.sampleTime, 1024.0);
    // 1,024 frames at 44,100 Hz ahead of it (ticks are nanoseconds here).
    uint64_t ahead = 1024ull * 1000000000 / 44100;
    EXPECT_GE(second.hostTime, before + ahead);
    EXPECT_LE(second.hostTime, after + ahead);

    // Once the first has played, the refill is queued behind the second.
    at(client.queue, 1024.0 / 44100);
    ASSERT_EQ(client.callbacks.load(), 1);
    EXPECT_EQ(client.starts[2].sampleTime, 2048.0);
}

TEST_F(AudioQueueTest, OnAnSdlDeviceStartTimesCountTheDevicesBufferToo) {
    // What the device took is played before anything queued: a buffer
    // queued now starts after the device's own buffer as well.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    HostClock::useReal();
    configureOutput({OutputSink::Sdl, ""});
    {
        Client client;
        client.refill = false;
        ASSERT_EQ(client.open(), 0);
        ASSERT_EQ(AudioQueueStart(client.queue, nullptr), 0);
        const uint64_t before = uint64_t(HostClock::nowNanos());
        ASSERT_EQ(client.fill(client.buffers[0]), 0);
        const AudioTimeStamp& first = client.starts[0];
        ASSERT_TRUE(first.flags & kAudioTimeStampHostTimeValid);
        // Nothing queued ahead of it; the device's 1,024 frames are.
        EXPECT_EQ(first.sampleTime, 0.0);
        EXPECT_GE(first.hostTime, before + 1024ull * 1000000000 / 44100);
    }
    unsetenv("SDL_AUDIODRIVER");
}

TEST_F(AudioQueueTest, RunsCallbacksOnItsOwnThreadAndStopsCleanly) {
    Client client;
    ASSERT_EQ(client.open(), 0);
    ASSERT_EQ(client.startAndPrime(), 0);
    at(client.queue, 0.5);
    // 0.5 s = 22,050 frames: 21 buffers of 1,024 played.
    EXPECT_EQ(client.callbacks.load(), 21);
    ASSERT_EQ(AudioQueueStop(client.queue, true), 0);
    uint32_t running = 7, size = sizeof running;
    ASSERT_EQ(AudioQueueGetProperty(client.queue, kAudioQueueProperty_IsRunning, &running, &size), 0);
    EXPECT_EQ(running, 0u);
    // A restart goes on from where the queue stopped.
    ASSERT_EQ(client.startAndPrime(), 0);
    at(client.queue, 0.5 + 2048.0 / 44100);
    EXPECT_EQ(client.callbacks.load(), 23);
}

TEST_F(AudioQueueTest, AnUnrefilledQueuePlaysSilence) {
    Client client;
    ASSERT_EQ(client.open(), 0);
    client.refill = false;
    ASSERT_EQ(client.startAndPrime(), 0);
    at(client.queue, 4096.0 / 44100);
    ASSERT_EQ(AudioQueueStop(client.queue, true), 0);
    ASSERT_TRUE(finishOutput());
    Wav w = readWav(path_);
    ASSERT_EQ(w.samples.size(), 4096u * 2);
    EXPECT_EQ(w.samples[2 * 2047], int16_t(2047));
    for (size_t i = 2048 * 2; i < w.samples.size(); ++i) ASSERT_EQ(w.samples[i], 0) << i;
}

TEST_F(AudioQueueTest, VolumeScalesWhatIsPlayed) {
    Client client;
    ASSERT_EQ(client.open(), 0);
    float v = 0;
    ASSERT_EQ(AudioQueueGetParameter(client.queue, kAudioQueueParam_Volume, &v), 0);
    EXPECT_EQ(v, 1.0f);
    EXPECT_NE(AudioQueueSetParameter(client.queue, kAudioQueueParam_Volume, 1.5f), 0);
    ASSERT_EQ(AudioQueueSetParameter(client.queue, kAudioQueueParam_Volume, 0.5f), 0);
    failNextVolumeRead();
    EXPECT_NE(AudioQueueGetParameter(client.queue, kAudioQueueParam_Volume, &v), 0);
    ASSERT_EQ(AudioQueueGetParameter(client.queue, kAudioQueueParam_Volume, &v), 0);
    EXPECT_EQ(v, 0.5f);
    ASSERT_EQ(client.startAndPrime(), 0);
    at(client.queue, 1024.0 / 44100);
    ASSERT_EQ(AudioQueueStop(client.queue, true), 0);
    ASSERT_TRUE(finishOutput());
    Wav w = readWav(path_);
    ASSERT_EQ(w.samples.size(), 2048u);
    EXPECT_EQ(w.samples[2 * 1000], 500);
    EXPECT_EQ(w.samples[2 * 1001 + 1], -500);
}

TEST_F(AudioQueueTest, RefusesBadFormatsBuffersAndQueues) {
    AudioQueueRef q = nullptr;
    AudioStreamBasicDescription f = stereo16();
    f.formatFlags |= kLinearPCMFormatFlagIsFloat;
    EXPECT_EQ(AudioQueueNewOutput(&f, Client::played, nullptr, nullptr, nullptr, 0, &q),
              kAudioErrUnsupportedFormat);
    f = stereo16();
    f.bytesPerFrame = 2;
    EXPECT_EQ(AudioQueueNewOutput(&f, Client::played, nullptr, nullptr, nullptr, 0, &q),
              kAudioErrUnsupportedFormat);
    f = stereo16(22050.5);
    EXPECT_EQ(AudioQueueNewOutput(&f, Client::played, nullptr, nullptr, nullptr, 0, &q),
              kAudioErrUnsupportedFormat);
    EXPECT_EQ(q, nullptr);

    Client a, b;
    ASSERT_EQ(a.open(), 0);
    ASSERT_EQ(b.open(), 0);
    // Another queue's buffer, an empty one, one already queued.
    b.buffers[0]->byteSize = 16;
    EXPECT_EQ(AudioQueueEnqueueBufferWithParameters(a.queue, b.buffers[0], 0, nullptr, 0, 0, 0, nullptr,
                                                    nullptr, nullptr),
              kAudioErrInvalidBuffer);
    a.buffers[0]->byteSize = 3;
    EXPECT_EQ(AudioQueueEnqueueBufferWithParameters(a.queue, a.buffers[0], 0, nullptr, 0, 0, 0, nullptr,
                                                    nullptr, nullptr),
              kAudioErrBufferEmpty);
    ASSERT_EQ(a.fill(a.buffers[0]), 0);
    EXPECT_EQ(AudioQueueEnqueueBufferWithParameters(a.queue, a.buffers[0], 0, nullptr, 0, 0, 0, nullptr,
                                                    nullptr, nullptr),
              kAudioErrInvalidBuffer);
    int notAQueue = 0;
    EXPECT_EQ(AudioQueueStart(reinterpret_cast<AudioQueueRef>(&notAQueue), nullptr), kAudioErrInvalidQueue);
}

TEST_F(AudioQueueTest, TheWavFileHoldsOneQueue) {
    Client first, second;
    ASSERT_EQ(first.open(), 0);
    ASSERT_EQ(second.open(), 0);
    second.next = 20000;
    ASSERT_EQ(first.startAndPrime(), 0);
    ASSERT_EQ(second.startAndPrime(), 0);
    at(first.queue, 2048.0 / 44100);
    AudioQueueSettle(second.queue);
    EXPECT_EQ(second.callbacks.load(), 2);
    ASSERT_EQ(AudioQueueStop(first.queue, true), 0);
    ASSERT_EQ(AudioQueueStop(second.queue, true), 0);
    ASSERT_TRUE(finishOutput());
    Wav w = readWav(path_);
    ASSERT_EQ(w.samples.size(), 2048u * 2);
    for (size_t i = 0; i < 2048; ++i) ASSERT_EQ(w.samples[2 * i], int16_t(i)) << i;
}

TEST_F(AudioQueueTest, AWavFileThatCannotBeMadeRefusesTheQueue) {
    configureOutput({OutputSink::Wav, "/nonexistent-folder/out.wav"});
    Client client;
    EXPECT_EQ(client.open(), kAudioErrDeviceUnavailable);
    EXPECT_EQ(client.queue, nullptr);
}

std::vector<uint32_t> heard;
void listen(void* data, uint32_t state) {
    EXPECT_EQ(data, &heard);
    heard.push_back(state);
}

TEST_F(AudioQueueTest, HooksStandInForTheDevice) {
    ASSERT_EQ(AudioSessionInitialize(nullptr, nullptr, listen, &heard), 0);
    EXPECT_EQ(AudioSessionInitialize(nullptr, nullptr, nullptr, nullptr), kAudioSessionErrAlreadyInitialized);
    ASSERT_EQ(AudioSessionSetActive(true), 0);
    Client client;
    failNextNewOutput();
    EXPECT_EQ(client.open(), kAudioErrDeviceUnavailable);
    ASSERT_EQ(client.open(), 0);
    failNextStart();
    EXPECT_EQ(client.startAndPrime(), kAudioErrCannotStart);
    ASSERT_EQ(client.startAndPrime(), 0);

    uint32_t running = 0, size = sizeof running;
    ASSERT_EQ(AudioQueueGetProperty(client.queue, kAudioQueueProperty_IsRunning, &running, &size), 0);
    EXPECT_EQ(running, 1u);
    reportNotRunning(true);
    ASSERT_EQ(AudioQueueGetProperty(client.queue, kAudioQueueProperty_IsRunning, &running, &size), 0);
    EXPECT_EQ(running, 0u);
    reportNotRunning(false);

    // An interruption pauses the queue until it is started again.
    at(client.queue, 1024.0 / 44100);
    ASSERT_EQ(client.callbacks.load(), 1);
    beginInterruption();
    EXPECT_FALSE(AudioSessionIsActive());
    at(client.queue, 1.0);
    EXPECT_EQ(client.callbacks.load(), 1);
    endInterruption();
    EXPECT_EQ(heard, (std::vector<uint32_t>{kAudioSessionBeginInterruption, kAudioSessionEndInterruption}));
    ASSERT_EQ(AudioQueueStart(client.queue, nullptr), 0);
    at(client.queue, 1.0 + 1024.0 / 44100);
    EXPECT_EQ(client.callbacks.load(), 2);
    ASSERT_EQ(AudioQueueStop(client.queue, true), 0);
    ASSERT_TRUE(finishOutput());
    // The time of the interruption is not in the file.
    EXPECT_EQ(readWav(path_).samples.size(), 2u * 1024 * 2);
}

} // namespace
} // namespace hostaudio
