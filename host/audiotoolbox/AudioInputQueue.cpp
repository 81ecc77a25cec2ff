#include "host/audiotoolbox/AudioInputQueue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bytes/ByteOrder.h"
#include "host/audiotoolbox/AudioInternal.h"
#include "host/foundation/HostClock.h"

using hostfoundation::HostClock;

namespace hostaudio {

struct AudioInputQueue {
    struct Block {
        AudioQueueBuffer header;
        std::unique_ptr<uint8_t[]> data;
    };

    AudioStreamBasicDescription format;
    AudioQueueInputCallback callback = nullptr;
    void* userData = nullptr;
    bool paced = true;
    std::function<int64_t()> clockNanos;

    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::unique_ptr<Block>> buffers;
    std::deque<AudioQueueBuffer*> enqueued;
    bool started = false;
    // Interrupted: started, but capturing nothing until started again.
    bool paused = false;
    bool stopping = false;
    // The client's callback runs (without the lock); Stop waits for it.
    bool inCallback = false;
    // Frames captured since the start, and when the start was.
    int64_t captured = 0;
    int64_t startedAt = 0;
    std::thread thread;
    std::thread::id threadId;
};

namespace {

// The one source every queue captures from: mono samples at one rate, read
// at a fractional position.
struct InputSource {
    std::mutex lock;
    std::condition_variable grown;
    std::vector<int16_t> samples;
    uint32_t rate = 0;
    double position = 0;
    bool paced = true;
    std::function<int64_t()> clockNanos;
};

InputSource& source() {
    static InputSource s;
    return s;
}

std::atomic<bool> permission{false};
std::atomic<int> runningQueues{0};
std::atomic<OSStatus> enqueueFailure{0};

std::mutex inputRegistryLock;
std::vector<AudioInputQueue*>& inputRegistry() {
    static std::vector<AudioInputQueue*> queues;
    return queues;
}

bool isInputQueue(AudioInputQueue* q) {
    std::lock_guard<std::mutex> hold(inputRegistryLock);
    auto& queues = inputRegistry();
    return q && std::find(queues.begin(), queues.end(), q) != queues.end();
}

// Appends `frames` frames at `rate` to the source, converted to its rate
// (the first samples set it).
void appendConverted(InputSource& s, const int16_t* in, size_t frames, uint32_t rate, uint32_t channels) {
    if (!in || frames == 0 || rate == 0 || channels == 0) return;
    std::vector<int16_t> mono(frames);
    for (size_t i = 0; i < frames; ++i) {
        int sum = 0;
        for (uint32_t c = 0; c < channels; ++c) sum += in[i * channels + c];
        mono[i] = int16_t(sum / int(channels));
    }
    if (s.rate == 0 || s.samples.size() <= size_t(s.position)) {
        // Nothing left to read: the new samples start afresh at their rate.
        s.samples.clear();
        s.position = 0;
        s.rate = rate;
    }
    if (rate == s.rate) {
        s.samples.insert(s.samples.end(), mono.begin(), mono.end());
        return;
    }
    size_t n = size_t(double(frames) * s.rate / rate);
    for (size_t i = 0; i < n; ++i) {
        double pos = double(i) * rate / s.rate;
        size_t k = size_t(pos);
        double f = pos - double(k);
        int a = mono[std::min(k, frames - 1)], b = mono[std::min(k + 1, frames - 1)];
        s.samples.push_back(int16_t(a + (b - a) * f));
    }
}

// Source frames one frame of the queue takes.
double sourceStep(const InputSource& s, const AudioInputQueue* q) {
    return s.rate ? double(s.rate) / q->format.sampleRate : 1.0;
}

// Fills `frames` frames of the queue's format from the source (silence past
// its end).
void capture(AudioInputQueue* q, int16_t* out, uint32_t frames) {
    InputSource& s = source();
    std::lock_guard<std::mutex> hold(s.lock);
    const double step = sourceStep(s, q);
    const uint32_t channels = q->format.channelsPerFrame;
    for (uint32_t i = 0; i < frames; ++i) {
        int16_t v = 0;
        size_t k = size_t(s.position);
        if (k < s.samples.size()) {
            double f = s.position - double(k);
            int a = s.samples[k], b = k + 1 < s.samples.size() ? s.samples[k + 1] : a;
            v = f == 0 ? int16_t(a) : int16_t(a + (b - a) * f);
            s.position += step;
        }
        for (uint32_t c = 0; c < channels; ++c) out[i * channels + c] = v;
    }
}

// Unpaced queues: whether the source holds `frames` more frames.
bool sourceHas(AudioInputQueue* q, uint32_t frames) {
    InputSource& s = source();
    std::lock_guard<std::mutex> hold(s.lock);
    double need = s.position + sourceStep(s, q) * (frames - 1);
    return s.rate != 0 && size_t(need) < s.samples.size();
}

int64_t queueNow(const AudioInputQueue* q) {
    return q->clockNanos ? q->clockNanos() : HostClock::nowNanos();
}

// Whether the queue's next enqueued buffer can be filled now (its lock
// held).
bool nextBufferDue(AudioInputQueue* q) {
    if (!q->started || q->paused || q->enqueued.empty()) return false;
    const uint32_t frames = q->enqueued.front()->capacity / q->format.bytesPerFrame;
    if (!q->paced) return sourceHas(q, frames);
    return queueNow(q) >= q->startedAt + int64_t((q->captured + frames) * 1e9 / q->format.sampleRate);
}

void runInput(AudioInputQueue* q) {
    std::unique_lock<std::mutex> held(q->lock);
    while (!q->stopping) {
        if (!q->started || q->paused || q->enqueued.empty()) {
            q->changed.wait_for(held, std::chrono::milliseconds(5));
            continue;
        }
        // A paced buffer is due once its frames have been heard on the
        // queue's clock.
        if (!nextBufferDue(q)) {
            q->changed.wait_for(held, std::chrono::milliseconds(q->paced ? 1 : 2));
            continue;
        }
        AudioQueueBuffer* b = q->enqueued.front();
        const uint32_t frames = b->capacity / q->format.bytesPerFrame;
        q->enqueued.pop_front();
        capture(q, static_cast<int16_t*>(b->audioData), frames);
        b->byteSize = frames * q->format.bytesPerFrame;
        AudioTimeStamp stamp;
        stamp.sampleTime = double(q->captured);
        stamp.flags = kAudioTimeStampSampleTimeValid;
        q->captured += frames;
        q->inCallback = true;
        held.unlock();
        q->callback(q->userData, q, b, &stamp, frames, nullptr);
        held.lock();
        q->inCallback = false;
        q->changed.notify_all();
    }
}

} // namespace

OSStatus AudioQueueNewInput(const AudioStreamBasicDescription* format, AudioQueueInputCallback callback,
                            void* userData, void*, void*, uint32_t flags, AudioInputQueueRef* outQueue) {
    if (!outQueue) return kAudioErrInvalidParameter;
    *outQueue = nullptr;
    if (!format || !callback || flags != 0) return kAudioErrInvalidParameter;
    if (format->formatID != kAudioFormatLinearPCM || format->bitsPerChannel != 16 ||
        (format->channelsPerFrame != 1 && format->channelsPerFrame != 2) || format->sampleRate < 1 ||
        format->sampleRate > 192000 || format->bytesPerFrame != 2 * format->channelsPerFrame ||
        (format->formatFlags & (kLinearPCMFormatFlagIsFloat | kLinearPCMFormatFlagIsBigEndian)))
        return kAudioErrUnsupportedFormat;
    if (!permission.load()) return kAudioErrPermissionDenied;
    auto q = std::make_unique<AudioInputQueue>();
    q->format = *format;
    q->callback = callback;
    q->userData = userData;
    {
        InputSource& s = source();
        std::lock_guard<std::mutex> hold(s.lock);
        q->paced = s.paced;
        q->clockNanos = s.clockNanos;
    }
    q->thread = std::thread(runInput, q.get());
    q->threadId = q->thread.get_id();
    std::lock_guard<std::mutex> hold(inputRegistryLock);
    inputRegistry().push_back(q.get());
    *outQueue = q.release();
    return kAudioNoError;
}

OSStatus AudioQueueAllocateBuffer(AudioInputQueueRef q, uint32_t capacity, AudioQueueBufferRef* outBuffer) {
    if (!outBuffer) return kAudioErrInvalidParameter;
    *outBuffer = nullptr;
    if (!isInputQueue(q)) return kAudioErrInvalidQueue;
    if (capacity < q->format.bytesPerFrame || capacity > (1u << 24)) return kAudioErrInvalidParameter;
    auto block = std::make_unique<AudioInputQueue::Block>();
    // Whole frames only.
    capacity -= capacity % q->format.bytesPerFrame;
    block->data = std::make_unique<uint8_t[]>(capacity);
    block->header.capacity = capacity;
    block->header.audioData = block->data.get();
    std::lock_guard<std::mutex> hold(q->lock);
    q->buffers.push_back(std::move(block));
    *outBuffer = &q->buffers.back()->header;
    return kAudioNoError;
}

OSStatus AudioQueueEnqueueBuffer(AudioInputQueueRef q, AudioQueueBufferRef buffer, uint32_t, const void*) {
    if (!isInputQueue(q)) return kAudioErrInvalidQueue;
    if (OSStatus failure = enqueueFailure.exchange(0)) return failure;
    std::lock_guard<std::mutex> hold(q->lock);
    bool owned = false;
    for (auto& b : q->buffers) owned = owned || &b->header == buffer;
    if (!owned) return kAudioErrInvalidBuffer;
    if (std::find(q->enqueued.begin(), q->enqueued.end(), buffer) != q->enqueued.end())
        return kAudioErrInvalidBuffer;
    q->enqueued.push_back(buffer);
    q->changed.notify_all();
    return kAudioNoError;
}

OSStatus AudioQueueStart(AudioInputQueueRef q, const AudioTimeStamp*) {
    if (!isInputQueue(q)) return kAudioErrInvalidQueue;
    std::lock_guard<std::mutex> hold(q->lock);
    if (!q->started) {
        q->started = true;
        q->captured = 0;
        q->startedAt = queueNow(q);
        runningQueues.fetch_add(1);
    } else if (q->paused) {
        // Resumed after an interruption: paced from now on.
        q->paused = false;
        q->startedAt = queueNow(q) - int64_t(q->captured * 1e9 / q->format.sampleRate);
    }
    q->changed.notify_all();
    return kAudioNoError;
}

OSStatus AudioQueueStop(AudioInputQueueRef q, bool) {
    if (!isInputQueue(q)) return kAudioErrInvalidQueue;
    if (std::this_thread::get_id() == q->threadId) return kAudioErrInvalidQueue;
    std::unique_lock<std::mutex> held(q->lock);
    if (q->started) {
        q->started = false;
        q->paused = false;
        runningQueues.fetch_sub(1);
    }
    // No callback starts once started is clear; one under way ends first.
    q->changed.wait(held, [q] { return !q->inCallback; });
    return kAudioNoError;
}

OSStatus AudioQueueFlush(AudioInputQueueRef q) {
    if (!isInputQueue(q)) return kAudioErrInvalidQueue;
    std::lock_guard<std::mutex> hold(q->lock);
    q->enqueued.clear();
    return kAudioNoError;
}

OSStatus AudioQueueDispose(AudioInputQueueRef q, bool immediate) {
    if (!isInputQueue(q)) return kAudioErrInvalidQueue;
    if (std::this_thread::get_id() == q->threadId) return kAudioErrInvalidQueue;
    AudioQueueStop(q, immediate);
    {
        std::lock_guard<std::mutex> hold(inputRegistryLock);
        auto& queues = inputRegistry();
        queues.erase(std::remove(queues.begin(), queues.end(), q), queues.end());
    }
    {
        std::lock_guard<std::mutex> hold(q->lock);
        q->stopping = true;
        q->changed.notify_all();
    }
    q->thread.join();
    delete q;
    return kAudioNoError;
}

OSStatus AudioQueueGetProperty(AudioInputQueueRef q, uint32_t property, void* data, uint32_t* dataSize) {
    if (!isInputQueue(q)) return kAudioErrInvalidQueue;
    if (property != kAudioQueueProperty_IsRunning) return kAudioErrInvalidProperty;
    if (!data || !dataSize || *dataSize < sizeof(uint32_t)) return kAudioErrPropertySize;
    std::lock_guard<std::mutex> hold(q->lock);
    *static_cast<uint32_t*>(data) = q->started ? 1 : 0;
    *dataSize = sizeof(uint32_t);
    return kAudioNoError;
}

OSStatus AudioQueueGetStreamDescription(AudioInputQueueRef q, AudioStreamBasicDescription* out) {
    if (!isInputQueue(q)) return kAudioErrInvalidQueue;
    if (!out) return kAudioErrInvalidParameter;
    *out = q->format;
    return kAudioNoError;
}

namespace {

// A RIFF WAVE file of 16-bit PCM: its samples, rate and channels.
bool readWav(const std::string& path, std::vector<int16_t>* samples, uint32_t* rate, uint32_t* channels) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) || std::memcmp(bytes.data() + 8, "WAVE", 4))
        return false;
    bool haveFormat = false;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        uint32_t size = bytes::loadLe32(&bytes[at + 4]);
        const uint8_t* body = &bytes[at + 8];
        size_t room = bytes.size() - at - 8;
        // A data chunk whose size was never written runs to the end.
        if (size > room) size = uint32_t(room);
        if (!std::memcmp(&bytes[at], "fmt ", 4) && size >= 16) {
            uint32_t tag = bytes::loadLe16(body);
            *channels = bytes::loadLe16(body + 2);
            *rate = bytes::loadLe32(body + 4);
            uint32_t bits = bytes::loadLe16(body + 14);
            if ((tag != 1 && tag != 0xFFFE) || bits != 16 || *channels < 1 || *channels > 8 || *rate == 0)
                return false;
            haveFormat = true;
        } else if (!std::memcmp(&bytes[at], "data", 4) && haveFormat) {
            size_t count = size / 2;
            samples->resize(count - count % *channels);
            if (!samples->empty()) std::memcpy(samples->data(), body, samples->size() * 2);
            return true;
        }
        at += 8 + size + (size & 1);
    }
    return false;
}

} // namespace

bool configureInput(const InputConfig& config) {
    std::vector<int16_t> samples;
    uint32_t rate = 0, channels = 1;
    if (!config.wavPath.empty() && !readWav(config.wavPath, &samples, &rate, &channels)) return false;
    InputSource& s = source();
    std::lock_guard<std::mutex> hold(s.lock);
    s.samples.clear();
    s.position = 0;
    s.rate = 0;
    s.paced = config.paced;
    s.clockNanos = config.clockNanos;
    appendConverted(s, samples.data(), samples.size() / channels, rate, channels);
    return true;
}

void appendInputSamples(const int16_t* samples, size_t frames, uint32_t rate, uint32_t channels) {
    InputSource& s = source();
    std::lock_guard<std::mutex> hold(s.lock);
    appendConverted(s, samples, frames, rate, channels);
}

size_t inputSamplesLeft() {
    InputSource& s = source();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.samples.size() > size_t(s.position) ? s.samples.size() - size_t(s.position) : 0;
}

void setRecordPermission(bool granted) {
    permission.store(granted);
}

bool recordPermission() {
    return permission.load();
}

void pauseStartedInputQueues() {
    std::lock_guard<std::mutex> hold(inputRegistryLock);
    for (AudioInputQueue* q : inputRegistry()) {
        std::lock_guard<std::mutex> queueHold(q->lock);
        if (q->started) q->paused = true;
    }
}

bool settleInput(int limitMs) {
    const int64_t until = HostClock::realNowNanos() + int64_t(limitMs) * 1000000;
    for (;;) {
        bool pending = false;
        {
            std::lock_guard<std::mutex> hold(inputRegistryLock);
            for (AudioInputQueue* q : inputRegistry()) {
                std::lock_guard<std::mutex> queueHold(q->lock);
                pending = pending || q->inCallback || nextBufferDue(q);
            }
        }
        if (!pending) return true;
        if (HostClock::realNowNanos() >= until) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

int runningInputQueues() {
    return runningQueues.load();
}

void failNextInputEnqueue(OSStatus status) {
    enqueueFailure.store(status);
}

} // namespace hostaudio
