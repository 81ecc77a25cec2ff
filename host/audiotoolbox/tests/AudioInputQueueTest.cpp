// The input queue stand-in: record permission, capture of the source in the
// queue's format, unpaced and paced on the virtual clock, and its WAV
// source.
#include "host/audiotoolbox/AudioInputQueue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/audiotoolbox/WavFile.h"
#include "host/foundation/HostClock.h"

namespace hostaudio {
namespace {

AudioStreamBasicDescription mono16(double rate) {
    AudioStreamBasicDescription f;
    f.sampleRate = rate;
    f.formatID = kAudioFormatLinearPCM;
    f.formatFlags = kLinearPCMFormatFlagIsSignedInteger | kLinearPCMFormatFlagIsPacked;
    f.channelsPerFrame = 1;
    f.bitsPerChannel = 16;
    f.framesPerPacket = 1;
    f.bytesPerFrame = f.bytesPerPacket = 2;
    return f;
}

// Collects what the queue captures and gives each buffer back.
struct Recorder {
    std::mutex lock;
    std::condition_variable more;
    std::vector<int16_t> samples;
    int buffers = 0;
    bool requeue = true;

    static void callback(void* self, AudioInputQueueRef q, AudioQueueBufferRef b, const AudioTimeStamp*,
                         uint32_t packets, const void*) {
        auto* r = static_cast<Recorder*>(self);
        {
            std::lock_guard<std::mutex> hold(r->lock);
            EXPECT_EQ(packets * 2, b->byteSize);
            auto* s = static_cast<const int16_t*>(b->audioData);
            r->samples.insert(r->samples.end(), s, s + b->byteSize / 2);
            ++r->buffers;
        }
        r->more.notify_all();
        if (r->requeue) AudioQueueEnqueueBuffer(q, b, 0, nullptr);
    }
    bool waitFor(size_t n) {
        std::unique_lock<std::mutex> hold(lock);
        return more.wait_for(hold, std::chrono::seconds(10), [&] { return samples.size() >= n; });
    }
};

class AudioInputQueueTest : public ::testing::Test {
public:
    void SetUp() override {
        setRecordPermission(true);
        configureInput({"", false, {}});
    }
    void TearDown() override {
        if (queue) AudioQueueDispose(queue, true);
        setRecordPermission(false);
        configureInput({});
        hostfoundation::HostClock::useReal();
    }
    void open(double rate, uint32_t bufferBytes) {
        AudioStreamBasicDescription f = mono16(rate);
        ASSERT_EQ(AudioQueueNewInput(&f, &Recorder::callback, &rec, nullptr, nullptr, 0, &queue),
                  kAudioNoError);
        for (int i = 0; i < 2; ++i) {
            AudioQueueBufferRef b;
            ASSERT_EQ(AudioQueueAllocateBuffer(queue, bufferBytes, &b), kAudioNoError);
            ASSERT_EQ(AudioQueueEnqueueBuffer(queue, b, 0, nullptr), kAudioNoError);
        }
        ASSERT_EQ(AudioQueueStart(queue, nullptr), kAudioNoError);
    }

    Recorder rec;
    AudioInputQueueRef queue = nullptr;
};

TEST_F(AudioInputQueueTest, RefusedWithoutRecordPermissionAndBadFormats) {
    setRecordPermission(false);
    AudioStreamBasicDescription f = mono16(8000);
    AudioInputQueueRef q = nullptr;
    EXPECT_EQ(AudioQueueNewInput(&f, &Recorder::callback, &rec, nullptr, nullptr, 0, &q),
              kAudioErrPermissionDenied);
    EXPECT_EQ(q, nullptr);
    setRecordPermission(true);
    f.bitsPerChannel = 8;
    EXPECT_EQ(AudioQueueNewInput(&f, &Recorder::callback, &rec, nullptr, nullptr, 0, &q),
              kAudioErrUnsupportedFormat);
    f = mono16(0);
    EXPECT_EQ(AudioQueueNewInput(&f, &Recorder::callback, &rec, nullptr, nullptr, 0, &q),
              kAudioErrUnsupportedFormat);
    EXPECT_EQ(AudioQueueStart(q, nullptr), kAudioErrInvalidQueue);
}

TEST_F(AudioInputQueueTest, UnpacedCapturesTheSourceExactlyInWholeBuffers) {
    std::vector<int16_t> ramp(1000);
    for (int i = 0; i < 1000; ++i) ramp[size_t(i)] = int16_t(i * 7 - 3000);
    appendInputSamples(ramp.data(), ramp.size(), 8000);
    open(8000, 512);
    ASSERT_TRUE(rec.waitFor(768));
    uint32_t running = 0, size = sizeof running;
    ASSERT_EQ(AudioQueueGetProperty(queue, kAudioQueueProperty_IsRunning, &running, &size), kAudioNoError);
    EXPECT_EQ(running, 1u);
    EXPECT_EQ(runningInputQueues(), 1);
    // Three 256-sample buffers; the 232 left wait for more.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    {
        std::lock_guard<std::mutex> hold(rec.lock);
        ASSERT_EQ(rec.samples.size(), 768u);
        for (size_t i = 0; i < 768; ++i) ASSERT_EQ(rec.samples[i], ramp[i]) << i;
    }
    EXPECT_EQ(inputSamplesLeft(), 232u);
    appendInputSamples(ramp.data(), 24, 8000);
    ASSERT_TRUE(rec.waitFor(1024));
    ASSERT_EQ(AudioQueueStop(queue, true), kAudioNoError);
    EXPECT_EQ(runningInputQueues(), 0);
}

// A callback that waits to be let go, noting whether Stop had already
// returned when it ends.
struct HeldCallback {
    std::mutex lock;
    std::condition_variable changed;
    int calls = 0;
    bool letGo = false;
    std::atomic<bool> stopReturned{false};
    bool endedAfterStop = false;
    bool startedAfterStop = false;

    static void callback(void* self, AudioInputQueueRef, AudioQueueBufferRef, const AudioTimeStamp*, uint32_t,
                         const void*) {
        auto* h = static_cast<HeldCallback*>(self);
        std::unique_lock<std::mutex> hold(h->lock);
        if (h->stopReturned.load()) h->startedAfterStop = true;
        ++h->calls;
        h->changed.notify_all();
        h->changed.wait(hold, [h] { return h->letGo; });
        if (h->stopReturned.load()) h->endedAfterStop = true;
    }
};

TEST_F(AudioInputQueueTest, StopWaitsForACallbackUnderWay) {
    std::vector<int16_t> tone(2048, 500);
    appendInputSamples(tone.data(), tone.size(), 8000);
    HeldCallback held;
    AudioStreamBasicDescription f = mono16(8000);
    ASSERT_EQ(AudioQueueNewInput(&f, &HeldCallback::callback, &held, nullptr, nullptr, 0, &queue),
              kAudioNoError);
    for (int i = 0; i < 2; ++i) {
        AudioQueueBufferRef b;
        ASSERT_EQ(AudioQueueAllocateBuffer(queue, 512, &b), kAudioNoError);
        ASSERT_EQ(AudioQueueEnqueueBuffer(queue, b, 0, nullptr), kAudioNoError);
    }
    ASSERT_EQ(AudioQueueStart(queue, nullptr), kAudioNoError);
    {
        std::unique_lock<std::mutex> hold(held.lock);
        ASSERT_TRUE(held.changed.wait_for(hold, std::chrono::seconds(10), [&] { return held.calls == 1; }));
    }
    std::thread stopper([&] {
        EXPECT_EQ(AudioQueueStop(queue, true), kAudioNoError);
        held.stopReturned = true;
    });
    // Give a Stop that does not wait the chance to return, then let the
    // callback end.
    for (int i = 0; i < 50 && !held.stopReturned.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    {
        std::lock_guard<std::mutex> hold(held.lock);
        held.letGo = true;
    }
    held.changed.notify_all();
    stopper.join();
    // The second buffer is still enqueued, with samples to fill it: a
    // stopped queue leaves it there.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::lock_guard<std::mutex> hold(held.lock);
    EXPECT_FALSE(held.endedAfterStop);
    EXPECT_FALSE(held.startedAfterStop);
}

TEST_F(AudioInputQueueTest, AWavSourceIsConvertedToTheQueueRate) {
    // A 16 kHz ramp captured at 8 kHz keeps every other sample.
    std::string path = ::testing::TempDir() + "input-" + std::to_string(getpid()) + ".wav";
    {
        WavFile wav;
        ASSERT_TRUE(wav.open(path, 16000, 1, 16));
        std::vector<int16_t> ramp(2048);
        for (int i = 0; i < 2048; ++i) ramp[size_t(i)] = int16_t(i * 10);
        wav.write(ramp.data(), ramp.size() * 2);
        ASSERT_TRUE(wav.close());
    }
    ASSERT_TRUE(configureInput({path, false, {}}));
    std::remove(path.c_str());
    EXPECT_EQ(inputSamplesLeft(), 2048u);
    open(8000, 512);
    ASSERT_TRUE(rec.waitFor(1024));
    std::lock_guard<std::mutex> hold(rec.lock);
    for (size_t i = 0; i < 1024; ++i) ASSERT_EQ(rec.samples[i], int16_t(i * 20)) << i;
    EXPECT_FALSE(configureInput({"/nonexistent/input.wav", false, {}}));
}

TEST_F(AudioInputQueueTest, PacedFollowsTheVirtualClockThenCapturesSilence) {
    hostfoundation::HostClock::useVirtual();
    configureInput({"", true, {}});
    std::vector<int16_t> tone(300, 1234);
    appendInputSamples(tone.data(), tone.size(), 8000);
    const int64_t start = hostfoundation::HostClock::nowNanos();
    open(8000, 512); // 32 ms per buffer
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    {
        std::lock_guard<std::mutex> hold(rec.lock);
        EXPECT_EQ(rec.buffers, 0); // nothing is due yet
    }
    hostfoundation::HostClock::advanceToNanos(start + 64'000'000);
    ASSERT_TRUE(rec.waitFor(512));
    std::lock_guard<std::mutex> hold(rec.lock);
    EXPECT_EQ(rec.buffers, 2);
    for (size_t i = 0; i < 512; ++i) ASSERT_EQ(rec.samples[i], i < 300 ? 1234 : 0) << i;
}

} // namespace
} // namespace hostaudio
