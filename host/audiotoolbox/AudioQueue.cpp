#include "host/audiotoolbox/AudioQueue.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/audiotoolbox/AudioInternal.h"
#include "host/audiotoolbox/AudioOutput.h"
#include "host/audiotoolbox/WavFile.h"
#include "host/foundation/HostClock.h"
#include "host/foundation/RunLoop.h"
#include "host/mach/HostKernel.h"

using hostfoundation::HostClock;
using hostfoundation::RunLoop;

namespace hostaudio {

struct AudioQueue {
    struct Block {
        AudioQueueBuffer header;
        std::unique_ptr<uint8_t[]> data;
    };
    struct Pending {
        AudioQueueBuffer* buffer;
        uint32_t bytes;
        uint32_t offset;
    };

    AudioStreamBasicDescription format;
    AudioQueueOutputCallback callback = nullptr;
    void* userData = nullptr;
    OutputSink sink = OutputSink::Null;
    uint32_t bytesPerFrame = 0;
    int64_t rate = 0;
    bool writesWav = false;

    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::unique_ptr<Block>> buffers;
    std::deque<Pending> queued;
    bool started = false;
    bool paused = false;
    bool stopping = false;
    float volume = 1.0f;
    // Frames played since the queue was made.
    int64_t position = 0;
    std::vector<uint8_t> scaled;

    // The thread that runs the callbacks (and, on a paced sink, plays).
    std::thread thread;
    std::thread::id threadId;

    // ---- Paced sinks: the frame due at host time t is segmentBase plus the
    // frames of the rate between segmentStart and t, rounded to the nearest.
    RunLoop* loop = nullptr;
    int64_t segmentStart = 0;
    int64_t segmentBase = 0;
    // The frame reached when the queue paused or was told to stop.
    int64_t frozen = 0;
    // The clock reading up to which the thread last played everything due.
    int64_t settledAt = INT64_MIN;

    // ---- SDL sink
    SDL_AudioDeviceID device = 0;
    // Frames of the device's own buffer: what it has taken from the queue
    // and not played yet, at most.
    int64_t deviceFrames = 0;
    std::deque<AudioQueueBuffer*> played;
    bool inCallback = false;
};

namespace {

std::mutex registryLock;
std::vector<AudioQueue*>& registry() {
    static std::vector<AudioQueue*> queues;
    return queues;
}

std::mutex configLock;
OutputConfig config;

// The one WAV file of the Wav sink; written under its own lock, taken after
// a queue's lock.
std::mutex wavLock;
WavFile& wavFile() {
    static WavFile file;
    return file;
}
// The queue whose output the file holds: one at a time.
AudioQueue* wavWriter = nullptr;

std::atomic<OSStatus> startFailure{0};
std::atomic<OSStatus> newOutputFailure{0};
std::atomic<bool> volumeReadFailure{false};
std::atomic<bool> notRunning{false};
std::atomic<float> initialVolume{1.0f};

bool isRegistered(AudioQueue* q) {
    std::lock_guard<std::mutex> hold(registryLock);
    auto& queues = registry();
    return q && std::find(queues.begin(), queues.end(), q) != queues.end();
}

bool ownsBuffer(AudioQueue* q, AudioQueueBuffer* b) {
    for (auto& block : q->buffers)
        if (&block->header == b) return true;
    return false;
}

bool isPaced(const AudioQueue* q) {
    return q->sink != OutputSink::Sdl;
}

int64_t ticksFromNanos(int64_t nanos) {
    static const auto timebase = [] {
        uint32_t numer = 1, denom = 1;
        hostkernel::timebaseInfo(&numer, &denom);
        return std::pair<uint32_t, uint32_t>(numer ? numer : 1, denom ? denom : 1);
    }();
    return int64_t((__int128)nanos * timebase.second / timebase.first);
}

int64_t framesToNanos(const AudioQueue* q, int64_t frames) {
    return int64_t((__int128)frames * 1000000000 / q->rate);
}

// Paced sinks: the frame due at `now`.
int64_t targetAt(const AudioQueue* q, int64_t now) {
    if (q->paused || q->stopping) return q->frozen;
    if (now <= q->segmentStart) return q->segmentBase;
    return q->segmentBase + int64_t(((__int128)(now - q->segmentStart) * q->rate + 500000000) / 1000000000);
}

// When frame `frame` becomes due (the inverse of targetAt).
int64_t dueAt(const AudioQueue* q, int64_t frame) {
    __int128 scaled = (__int128)(frame - q->segmentBase) * 1000000000 - 500000000;
    if (scaled <= 0) return q->segmentStart;
    return q->segmentStart + int64_t((scaled + q->rate - 1) / q->rate);
}

void wake(AudioQueue* q) {
    if (q->loop) q->loop->post([] {});
    q->changed.notify_all();
}

// The bytes as the sink plays them: the queue's volume applied.
const uint8_t* withVolume(AudioQueue* q, const uint8_t* data, size_t bytes) {
    if (q->volume >= 1.0f) return data;
    q->scaled.resize(bytes);
    if (q->format.bitsPerChannel == 16) {
        for (size_t i = 0; i + 1 < bytes; i += 2) {
            int16_t s;
            std::memcpy(&s, data + i, 2);
            s = int16_t(float(s) * q->volume);
            std::memcpy(&q->scaled[i], &s, 2);
        }
    } else {
        for (size_t i = 0; i < bytes; ++i)
            q->scaled[i] = uint8_t(128 + int(float(int(data[i]) - 128) * q->volume));
    }
    return q->scaled.data();
}

void writeWav(AudioQueue* q, const uint8_t* data, size_t bytes) {
    if (!q->writesWav) return;
    std::lock_guard<std::mutex> hold(wavLock);
    if (wavWriter == q) wavFile().write(data, bytes);
}

void syncWav(AudioQueue* q) {
    if (!q->writesWav) return;
    std::lock_guard<std::mutex> hold(wavLock);
    if (wavWriter == q) wavFile().sync();
}

// Paced sinks: plays the queued frames up to `target` (silence where nothing
// is queued), calling back each finished buffer with the lock released.
void playDue(AudioQueue* q, std::unique_lock<std::mutex>& held, int64_t target, bool callBack) {
    while (q->position < target) {
        if (callBack && q->stopping) return;
        if (q->queued.empty()) {
            writeWav(q, nullptr, size_t(target - q->position) * q->bytesPerFrame);
            q->position = target;
            return;
        }
        AudioQueue::Pending& head = q->queued.front();
        int64_t left = (head.bytes - head.offset) / q->bytesPerFrame;
        int64_t n = std::min(left, target - q->position);
        size_t bytes = size_t(n) * q->bytesPerFrame;
        writeWav(q, withVolume(q, static_cast<const uint8_t*>(head.buffer->audioData) + head.offset, bytes),
                 bytes);
        head.offset += uint32_t(bytes);
        q->position += n;
        if (head.offset < head.bytes) continue;
        AudioQueueBuffer* done = head.buffer;
        q->queued.pop_front();
        if (!callBack) continue;
        held.unlock();
        q->callback(q->userData, q, done);
        held.lock();
    }
}

void pacedThread(AudioQueue* q) {
    RunLoop& loop = RunLoop::current();
    std::unique_lock<std::mutex> held(q->lock);
    q->loop = &loop;
    while (!q->stopping) {
        int64_t now = HostClock::nowNanos();
        playDue(q, held, targetAt(q, now), true);
        if (q->stopping) break;
        q->settledAt = now;
        q->changed.notify_all();
        double wait = 3600.0;
        if (!q->paused && !q->queued.empty()) {
            const AudioQueue::Pending& head = q->queued.front();
            int64_t end = q->position + (head.bytes - head.offset) / q->bytesPerFrame;
            wait = double(std::max<int64_t>(0, dueAt(q, end) - now)) * 1e-9;
        }
        held.unlock();
        loop.runOnce(wait);
        held.lock();
    }
    q->loop = nullptr;
    q->changed.notify_all();
}

// SDL sink: hands the played buffers back to the client.
void callbackThread(AudioQueue* q) {
    std::unique_lock<std::mutex> held(q->lock);
    for (;;) {
        q->changed.wait(held, [q] { return q->stopping || !q->played.empty(); });
        if (q->stopping) break;
        AudioQueueBuffer* done = q->played.front();
        q->played.pop_front();
        q->inCallback = true;
        held.unlock();
        q->callback(q->userData, q, done);
        held.lock();
        q->inCallback = false;
        q->changed.notify_all();
    }
}

// SDL's audio thread: the queued bytes, silence where there are none. When
// the queue has run dry only because the client is still refilling it, it
// waits a little for the refill rather than play a gap.
void sdlFill(void* userData, Uint8* stream, int length) {
    auto* q = static_cast<AudioQueue*>(userData);
    std::unique_lock<std::mutex> held(q->lock);
    int done = 0;
    while (done < length) {
        if (!q->started || q->paused || q->stopping) break;
        if (q->queued.empty()) {
            if (q->played.empty() && !q->inCallback) break;
            if (!q->changed.wait_for(held, std::chrono::milliseconds(100), [q] {
                    return !q->queued.empty() || q->stopping || (q->played.empty() && !q->inCallback);
                }))
                break;
            continue;
        }
        AudioQueue::Pending& head = q->queued.front();
        size_t n = std::min<size_t>(size_t(length - done), head.bytes - head.offset);
        std::memcpy(stream + done,
                    withVolume(q, static_cast<const uint8_t*>(head.buffer->audioData) + head.offset, n), n);
        head.offset += uint32_t(n);
        done += int(n);
        q->position += int64_t(n / q->bytesPerFrame);
        if (head.offset >= head.bytes) {
            q->played.push_back(head.buffer);
            q->queued.pop_front();
            q->changed.notify_all();
        }
    }
    if (done < length)
        std::memset(stream + done, q->format.bitsPerChannel == 8 ? 0x80 : 0, size_t(length - done));
}

bool validFormat(const AudioStreamBasicDescription& f) {
    if (f.formatID != kAudioFormatLinearPCM) return false;
    if (f.formatFlags & (kLinearPCMFormatFlagIsFloat | kLinearPCMFormatFlagIsBigEndian |
                         kLinearPCMFormatFlagIsNonInterleaved))
        return false;
    bool signedFlag = (f.formatFlags & kLinearPCMFormatFlagIsSignedInteger) != 0;
    if (!((f.bitsPerChannel == 16 && signedFlag) || (f.bitsPerChannel == 8 && !signedFlag))) return false;
    if (f.channelsPerFrame < 1 || f.channelsPerFrame > 2) return false;
    if (f.bytesPerFrame != f.channelsPerFrame * f.bitsPerChannel / 8) return false;
    if (f.framesPerPacket != 1 || f.bytesPerPacket != f.bytesPerFrame) return false;
    return f.sampleRate >= 1 && f.sampleRate <= 192000 && f.sampleRate == std::floor(f.sampleRate);
}

bool openSdlDevice(AudioQueue* q) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "audio: no SDL audio: %s\n", SDL_GetError());
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = int(q->rate);
    want.format = q->format.bitsPerChannel == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    want.channels = Uint8(q->format.channelsPerFrame);
    want.samples = 1024;
    want.callback = sdlFill;
    want.userdata = q;
    SDL_AudioSpec have{};
    q->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (q->device == 0) {
        std::fprintf(stderr, "audio: cannot open the SDL audio device: %s\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    q->deviceFrames = have.samples;
    return true;
}

void closeSdlDevice(AudioQueue* q) {
    if (q->device == 0) return;
    SDL_CloseAudioDevice(q->device);
    q->device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

} // namespace

OSStatus AudioQueueNewOutput(const AudioStreamBasicDescription* format, AudioQueueOutputCallback callback,
                             void* userData, void*, void*, uint32_t flags, AudioQueueRef* outQueue) {
    if (!outQueue) return kAudioErrInvalidParameter;
    *outQueue = nullptr;
    if (!format || !callback || flags != 0) return kAudioErrInvalidParameter;
    if (!validFormat(*format)) return kAudioErrUnsupportedFormat;
    if (OSStatus failure = newOutputFailure.exchange(0)) return failure;

    auto q = std::make_unique<AudioQueue>();
    q->format = *format;
    q->callback = callback;
    q->userData = userData;
    q->bytesPerFrame = format->bytesPerFrame;
    q->rate = int64_t(format->sampleRate);
    q->volume = initialVolume.load();
    OutputConfig chosen = outputConfig();
    q->sink = chosen.sink;
    if (q->sink == OutputSink::Wav) {
        std::lock_guard<std::mutex> hold(wavLock);
        WavFile& wav = wavFile();
        if (!wav.isOpen() &&
            !wav.open(chosen.wavPath, uint32_t(q->rate), format->channelsPerFrame, format->bitsPerChannel)) {
            std::fprintf(stderr, "audio: cannot write the WAV file \"%s\"\n", chosen.wavPath.c_str());
            return kAudioErrDeviceUnavailable;
        }
        // One file, one queue: while a queue writes it, or when the format
        // differs, a queue is paced but not written.
        q->writesWav =
            !wavWriter && wav.matches(uint32_t(q->rate), format->channelsPerFrame, format->bitsPerChannel);
        if (q->writesWav) wavWriter = q.get();
    }
    if (q->sink == OutputSink::Sdl && !openSdlDevice(q.get())) return kAudioErrDeviceUnavailable;
    std::lock_guard<std::mutex> hold(registryLock);
    registry().push_back(q.get());
    *outQueue = q.release();
    return kAudioNoError;
}

OSStatus AudioQueueAllocateBuffer(AudioQueueRef q, uint32_t capacity, AudioQueueBufferRef* outBuffer) {
    if (!outBuffer) return kAudioErrInvalidParameter;
    *outBuffer = nullptr;
    if (!isRegistered(q)) return kAudioErrInvalidQueue;
    if (capacity == 0 || capacity > (1u << 24)) return kAudioErrInvalidParameter;
    auto block = std::make_unique<AudioQueue::Block>();
    block->data.reset(new uint8_t[capacity]());
    block->header.capacity = capacity;
    block->header.audioData = block->data.get();
    std::lock_guard<std::mutex> hold(q->lock);
    *outBuffer = &block->header;
    q->buffers.push_back(std::move(block));
    return kAudioNoError;
}

OSStatus AudioQueueStart(AudioQueueRef q, const AudioTimeStamp*) {
    if (!isRegistered(q)) return kAudioErrInvalidQueue;
    if (OSStatus failure = startFailure.exchange(0)) return failure;
    bool resumeSdl = false;
    {
        std::lock_guard<std::mutex> hold(q->lock);
        if (q->started && !q->paused) return kAudioNoError;
        int64_t now = HostClock::nowNanos();
        if (q->started) {
            // Resumes after an interruption.
            q->paused = false;
            q->segmentBase = q->frozen;
            q->segmentStart = now;
            resumeSdl = true;
            wake(q);
        } else {
            q->started = true;
            q->paused = false;
            q->stopping = false;
            q->segmentBase = q->position;
            q->segmentStart = now;
            q->settledAt = INT64_MIN;
            q->thread = std::thread(isPaced(q) ? pacedThread : callbackThread, q);
            q->threadId = q->thread.get_id();
            resumeSdl = true;
        }
    }
    if (resumeSdl && q->device) SDL_PauseAudioDevice(q->device, 0);
    return kAudioNoError;
}

OSStatus AudioQueueStop(AudioQueueRef q, bool) {
    if (!isRegistered(q)) return kAudioErrInvalidQueue;
    {
        std::unique_lock<std::mutex> held(q->lock);
        if (!q->started || q->stopping) return kAudioNoError;
        // A stop from inside the callback cannot wait for its own thread.
        if (std::this_thread::get_id() == q->threadId) return kAudioErrInvalidParameter;
        q->frozen = targetAt(q, HostClock::nowNanos());
        q->stopping = true;
        wake(q);
    }
    // SDL's thread leaves its fill at once on seeing the stop; pausing waits
    // for that.
    if (q->device) SDL_PauseAudioDevice(q->device, 1);
    if (q->thread.joinable()) q->thread.join();
    std::unique_lock<std::mutex> held(q->lock);
    // What was due when the stop came has been played.
    if (isPaced(q)) playDue(q, held, q->frozen, false);
    q->queued.clear();
    q->played.clear();
    q->started = false;
    q->paused = false;
    q->stopping = false;
    q->loop = nullptr;
    syncWav(q);
    q->changed.notify_all();
    return kAudioNoError;
}

OSStatus AudioQueueDispose(AudioQueueRef q, bool immediate) {
    if (!isRegistered(q)) return kAudioErrInvalidQueue;
    AudioQueueStop(q, immediate);
    {
        std::lock_guard<std::mutex> hold(registryLock);
        auto& queues = registry();
        queues.erase(std::remove(queues.begin(), queues.end(), q), queues.end());
    }
    closeSdlDevice(q);
    {
        std::lock_guard<std::mutex> hold(wavLock);
        if (wavWriter == q) wavWriter = nullptr;
    }
    delete q;
    return kAudioNoError;
}

OSStatus AudioQueueEnqueueBufferWithParameters(AudioQueueRef q, AudioQueueBufferRef buffer, uint32_t,
                                               const void*, uint32_t, uint32_t, uint32_t, const void*,
                                               const AudioTimeStamp*, AudioTimeStamp* actualStartTime) {
    if (!isRegistered(q)) return kAudioErrInvalidQueue;
    std::lock_guard<std::mutex> hold(q->lock);
    if (!buffer || !ownsBuffer(q, buffer)) return kAudioErrInvalidBuffer;
    if (buffer->byteSize > buffer->capacity) return kAudioErrInvalidBuffer;
    for (const AudioQueue::Pending& p : q->queued)
        if (p.buffer == buffer) return kAudioErrInvalidBuffer;
    uint32_t bytes = buffer->byteSize - buffer->byteSize % q->bytesPerFrame;
    if (bytes == 0) return kAudioErrBufferEmpty;
    int64_t ahead = 0;
    for (const AudioQueue::Pending& p : q->queued) ahead += (p.bytes - p.offset) / q->bytesPerFrame;
    // A device plays what it took from the queue before anything queued:
    // the buffer starts that much later than the frames ahead say.
    const int64_t taken = q->device ? q->deviceFrames : 0;
    if (actualStartTime) {
        *actualStartTime = AudioTimeStamp{};
        actualStartTime->sampleTime = double(q->position + ahead);
        actualStartTime->flags = kAudioTimeStampSampleTimeValid;
        if (q->started && !q->paused) {
            // On the host clock, the one the queue paces by (virtual in
            // tests), as the mixer reads it.
            actualStartTime->hostTime = uint64_t(ticksFromNanos(HostClock::nowNanos()) +
                                                 ticksFromNanos(framesToNanos(q, ahead + taken)));
            actualStartTime->flags |= kAudioTimeStampHostTimeValid;
        }
    }
    q->queued.push_back({buffer, bytes, 0});
    wake(q);
    return kAudioNoError;
}

OSStatus AudioQueueGetProperty(AudioQueueRef q, uint32_t property, void* data, uint32_t* dataSize) {
    if (!isRegistered(q)) return kAudioErrInvalidQueue;
    if (property != kAudioQueueProperty_IsRunning) return kAudioErrInvalidProperty;
    if (!data || !dataSize || *dataSize < sizeof(uint32_t)) return kAudioErrPropertySize;
    std::lock_guard<std::mutex> hold(q->lock);
    uint32_t running = q->started && !notRunning.load() ? 1 : 0;
    std::memcpy(data, &running, sizeof running);
    *dataSize = sizeof running;
    return kAudioNoError;
}

OSStatus AudioQueueSetParameter(AudioQueueRef q, uint32_t parameter, float value) {
    if (!isRegistered(q)) return kAudioErrInvalidQueue;
    if (parameter != kAudioQueueParam_Volume || !(value >= 0.0f && value <= 1.0f))
        return kAudioErrInvalidParameter;
    std::lock_guard<std::mutex> hold(q->lock);
    q->volume = value;
    return kAudioNoError;
}

OSStatus AudioQueueGetParameter(AudioQueueRef q, uint32_t parameter, float* value) {
    if (!isRegistered(q)) return kAudioErrInvalidQueue;
    if (parameter != kAudioQueueParam_Volume || !value) return kAudioErrInvalidParameter;
    if (volumeReadFailure.exchange(false)) return kAudioErrInvalidParameter;
    std::lock_guard<std::mutex> hold(q->lock);
    *value = q->volume;
    return kAudioNoError;
}

OSStatus AudioQueueSilenceQueued(AudioQueueRef q) {
    if (!isRegistered(q)) return kAudioErrInvalidQueue;
    std::lock_guard<std::mutex> hold(q->lock);
    const int fill = q->format.bitsPerChannel == 8 ? 0x80 : 0;
    for (const AudioQueue::Pending& p : q->queued)
        std::memset(static_cast<uint8_t*>(p.buffer->audioData) + p.offset, fill, p.bytes - p.offset);
    return kAudioNoError;
}

void AudioQueueSettle(AudioQueueRef q) {
    if (!HostClock::isVirtual() || !isRegistered(q) || !isPaced(q)) return;
    if (std::this_thread::get_id() == q->threadId) return;
    std::unique_lock<std::mutex> held(q->lock);
    if (!q->started || q->paused || q->stopping) return;
    int64_t now = HostClock::nowNanos();
    wake(q);
    q->changed.wait(held, [q, now] { return q->settledAt >= now || q->stopping || !q->started; });
}

// ---- Start-up choices

namespace {

// Standard error goes to /dev/null while it lives: the sound libraries SDL
// tries say on it, line by line, why each has no device, which the caller
// says once in its own words.
class QuietStandardError {
public:
    QuietStandardError() {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
    }
    ~QuietStandardError() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved_ = -1;
};

} // namespace

bool probeSdlOutput(std::string* reason) {
    QuietStandardError quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (reason) *reason = SDL_GetError();
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = 1024;
    // Opened with nothing to play and closed at once: it stays paused.
    want.callback = [](void*, Uint8* stream, int length) { std::memset(stream, 0, size_t(length)); };
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device == 0) {
        if (reason) *reason = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return true;
}

void configureOutput(const OutputConfig& chosen) {
    finishOutput();
    std::lock_guard<std::mutex> hold(configLock);
    config = chosen;
}

OutputConfig outputConfig() {
    std::lock_guard<std::mutex> hold(configLock);
    return config;
}

bool finishOutput() {
    std::lock_guard<std::mutex> hold(wavLock);
    // A queue still open writes no further: the next file is another run's.
    wavWriter = nullptr;
    return wavFile().close();
}

uint64_t wavFramesWritten() {
    std::lock_guard<std::mutex> hold(wavLock);
    return wavFile().isOpen() ? wavFile().frames() : 0;
}

// ---- Test hooks

void pauseStartedQueues() {
    std::vector<SDL_AudioDeviceID> devices;
    {
        std::lock_guard<std::mutex> hold(registryLock);
        int64_t now = HostClock::nowNanos();
        for (AudioQueue* q : registry()) {
            std::lock_guard<std::mutex> queueHold(q->lock);
            if (!q->started || q->paused || q->stopping) continue;
            q->frozen = targetAt(q, now);
            q->paused = true;
            if (q->device) devices.push_back(q->device);
            wake(q);
        }
    }
    for (SDL_AudioDeviceID device : devices) SDL_PauseAudioDevice(device, 1);
}

void failNextStart(OSStatus status) {
    startFailure.store(status);
}

void failNextNewOutput(OSStatus status) {
    newOutputFailure.store(status);
}

void failNextVolumeRead() {
    volumeReadFailure.store(true);
}

void setInitialVolume(float volume) {
    initialVolume.store(std::clamp(volume, 0.0f, 1.0f));
}

void reportNotRunning(bool on) {
    notRunning.store(on);
}

void resetTestHooks() {
    startFailure.store(0);
    newOutputFailure.store(0);
    volumeReadFailure.store(false);
    notRunning.store(false);
    initialVolume.store(1.0f);
}

} // namespace hostaudio
