#include "player/media/PlatformSoundMix.h"

#include <algorithm>
#include <cstring>

#include "host/audiotoolbox/AudioSession.h"
#include "host/mach/HostKernel.h"
#include "player/foundation/HeapEntry.h"
#include "player/foundation/PlatformCriticalSection.h"
#include "player/foundation/PlayerClock.h"
#include "player/media/AudioSessionService.h"

namespace player {

using namespace hostaudio;

namespace {

uint64_t ticksToNanos(uint64_t ticks) {
    static const auto timebase = [] {
        uint32_t numer = 1, denom = 1;
        hostkernel::timebaseInfo(&numer, &denom);
        return std::pair<uint32_t, uint32_t>(numer ? numer : 1, denom ? denom : 1);
    }();
    return uint64_t((unsigned __int128)ticks * timebase.first / timebase.second);
}

// Now on the clock the audio queue stamps its start times by: the media
// clock (the host's monotonic clock, or a test's virtual one).
uint64_t hostNanos() {
    return mediaTimeMicros() * 1000;
}

} // namespace

SoundMix* PlatformSoundMix::create(CTGlobals* globals) {
    auto* mix = new PlatformSoundMix;
    mix->init(globals);
    return mix;
}

PlatformSoundMix::~PlatformSoundMix() {
    deviceTeardown();
}

void PlatformSoundMix::deviceFormat(int* format, int* bufferCount, int* bufferBytes) {
    *format = (*format & ~0xF) | 0xF;
    *bufferCount = 2;
    *bufferBytes = kBufferBytes;
    description_ = AudioStreamBasicDescription{};
    openError_ = 0;
    queue_ = nullptr;
    buffers_[0] = buffers_[1] = nullptr;
    running_.store(false, std::memory_order_release);
    listenerRegistered_ = false;
    delete lock_;
    lock_ = new PlatformCriticalSection;
    volume_ = -1.0f;
}

void PlatformSoundMix::deviceTeardown() {
    deviceClose(0);
    delete lock_;
    lock_ = nullptr;
}

void PlatformSoundMix::setSpeakerphoneForVoice(bool on) {
    SoundMix::setSpeakerphoneForVoice(on);
    AudioSessionService::current().applySpeakerForVoice(on);
}

void PlatformSoundMix::applyAudioPlaybackMode() {
    AudioSessionService::current().applyPlaybackMode(audioPlaybackMode(), speakerphoneForVoice());
}

bool PlatformSoundMix::deviceOpen(int) {
    AudioSessionService& session = AudioSessionService::current();
    session.initAudioSession();
    if (!listenerRegistered_) {
        session.addInterruptionListener(interruptionListener, this);
        listenerRegistered_ = true;
    }
    applyAudioPlaybackMode();
    reserveScratchBuffers();

    description_ = AudioStreamBasicDescription{};
    description_.sampleRate = 44100.0;
    description_.formatID = kAudioFormatLinearPCM;
    description_.formatFlags = kLinearPCMFormatFlagIsSignedInteger | kLinearPCMFormatFlagIsPacked;
    description_.bytesPerPacket = 4;
    description_.framesPerPacket = 1;
    description_.bytesPerFrame = 4;
    description_.channelsPerFrame = 2;
    description_.bitsPerChannel = 16;

    AudioQueueRef queue = nullptr;
    OSStatus error = AudioQueueNewOutput(&description_, queueCallback, this, nullptr, nullptr, 0, &queue);
    if (error == kAudioNoError) {
        error = AudioQueueAllocateBuffer(queue, kBufferBytes, &buffers_[0]);
        if (error == kAudioNoError) error = AudioQueueAllocateBuffer(queue, kBufferBytes, &buffers_[1]);
        if (error == kAudioNoError) {
            buffers_[0]->userData = reinterpret_cast<void*>(kFree);
            buffers_[1]->userData = reinterpret_cast<void*>(kNeverUsed);
            error = AudioQueueStart(queue, nullptr);
        }
        if (error == kAudioNoError) {
            queue_ = queue;
            running_.store(true, std::memory_order_release);
            // The primers: silence in both mixer buffers, rendered here; the
            // queue's first callbacks may already come while they go in.
            {
                CriticalSectionGuard globals(lock());
                fillBuffer(0, 1);
            }
            if (openError_ == 0) {
                CriticalSectionGuard globals(lock());
                fillBuffer(1, 1);
            }
            openError_ = 0;
            if (volume_ < 0.0f) {
                float volume = 0.0f;
                // A volume that cannot be read is taken as full: remembering
                // 0 would mute every later opening.
                volume_ = AudioQueueGetParameter(queue_, kAudioQueueParam_Volume, &volume) == kAudioNoError
                              ? volume
                              : 1.0f;
            } else {
                AudioQueueSetParameter(queue_, kAudioQueueParam_Volume, volume_);
            }
            return true;
        }
        AudioQueueDispose(queue, true);
    }
    queue_ = nullptr;
    buffers_[0] = buffers_[1] = nullptr;
    openError_ = error;
    return false;
}

void PlatformSoundMix::deviceClose(int) {
    if (listenerRegistered_) {
        AudioSessionService::current().removeInterruptionListener(interruptionListener, this);
        listenerRegistered_ = false;
    }
    // On a paced sink of the stand-in the queue first plays what is due, so
    // that what was played does not depend on how far its thread had got.
    if (queue_ && running_.load(std::memory_order_acquire)) AudioQueueSettle(queue_);
    running_.store(false, std::memory_order_release);
    if (queue_) {
        AudioQueueStop(queue_, true);
        AudioQueueDispose(queue_, true);
    }
    queue_ = nullptr;
    buffers_[0] = buffers_[1] = nullptr;
    openError_ = 0;
}

void PlatformSoundMix::submitBuffer(SoundBufferRecord* record) {
    if (!running_.load(std::memory_order_acquire)) return;
    record->taken = 0;
    record->platform[0] = record->platform[1] = 0;
    AudioTimeStamp start;
    OSStatus status;
    {
        CriticalSectionGuard hold(lock_);
        AudioQueueBufferRef buffer = nullptr;
        for (AudioQueueBufferRef b : buffers_) {
            intptr_t owner = reinterpret_cast<intptr_t>(b ? b->userData : nullptr);
            if (b && (owner == kFree || owner == kNeverUsed)) {
                buffer = b;
                break;
            }
        }
        if (!buffer) return;
        int bytes = std::min<int>(record->byteSize, int(buffer->capacity));
        int submitted = reinterpret_cast<intptr_t>(buffer->userData) == kNeverUsed
                            ? std::min(bytes, kFirstUseBytes)
                            : bytes;
        std::memcpy(buffer->audioData, record->data, size_t(submitted));
        buffer->byteSize = uint32_t(submitted);
        buffer->userData = reinterpret_cast<void*>(intptr_t(record->index));
        record->taken = bytes;
        status = AudioQueueEnqueueBufferWithParameters(queue_, buffer, 0, nullptr, 0, 0, 0, nullptr, nullptr,
                                                       &start);
        // A buffer the queue would not take is free again rather than lost.
        if (status != kAudioNoError) buffer->userData = reinterpret_cast<void*>(kFree);
    }
    int delayMs = 0;
    if (status == kAudioNoError && (start.flags & kAudioTimeStampHostTimeValid)) {
        uint64_t startNanos = ticksToNanos(start.hostTime);
        uint64_t now = hostNanos();
        if (startNanos > now) delayMs = int((startNanos - now) / 1000000);
    }
    setBufferPlayTime(record->index, delayMs);
}

void PlatformSoundMix::channelsSilenced() {
    if (queue_ && running_.load(std::memory_order_acquire)) AudioQueueSilenceQueued(queue_);
}

bool PlatformSoundMix::openWav(const std::string& path) {
    CriticalSectionGuard globals(lock());
    return wav_.open(path, 44100, 2, 16);
}

bool PlatformSoundMix::finishWav() {
    CriticalSectionGuard globals(lock());
    return !wav_.isOpen() || wav_.close();
}

void PlatformSoundMix::queueCallback(void* self, AudioQueueRef, AudioQueueBufferRef buffer) {
    auto* mix = static_cast<PlatformSoundMix*>(self);
    // Entered like any platform callback: refused after an out-of-memory
    // abort, and an abort while mixing ends here.
    runAsHostEntry([&] { mix->renderInto(buffer); });
}

void PlatformSoundMix::renderInto(AudioQueueBufferRef buffer) {
    if (!running_.load(std::memory_order_acquire)) return;
    CriticalSectionGuard globals(lock());
    int index;
    {
        CriticalSectionGuard hold(lock_);
        index = int(reinterpret_cast<intptr_t>(buffer->userData));
        buffer->userData = reinterpret_cast<void*>(kFree);
    }
    // What the device took from the queue, silenced where a stop left it so.
    if (wav_.isOpen()) wav_.write(buffer->audioData, buffer->byteSize);
    fillBuffer(index, 0);
}

void PlatformSoundMix::interruptionListener(void* self, uint32_t state) {
    static_cast<PlatformSoundMix*>(self)->interrupted(state);
}

void PlatformSoundMix::interrupted(uint32_t state) {
    if (!queue_ || state != kAudioSessionEndInterruption) return;
    uint32_t running = 1, size = sizeof running;
    if (AudioQueueGetProperty(queue_, kAudioQueueProperty_IsRunning, &running, &size) != kAudioNoError)
        running = 1;
    if (!running) return;
    AudioSessionSetActive(true);
    if (AudioQueueStart(queue_, nullptr) != kAudioNoError) deviceClose(0);
}

void PlatformSoundMix::timerService() {
    uint64_t now = mediaTimeMicros() * 1000;
    uint64_t last = lastServiceNanos_;
    lastServiceNanos_ = now;
    if (queue_ && running_.load(std::memory_order_acquire)) {
        // Keeps a paced sink of the stand-in in step with the player.
        AudioQueueSettle(queue_);
        samplesDue_ = 0;
        return;
    }
    // The queue failed to start: the mixer goes on by the host clock, so
    // that sounds still end and their timelines do not wait for them.
    if (openError_ == 0 || last == 0 || bufferLength() <= 0 || bufferCount() <= 0) {
        samplesDue_ = 0;
        return;
    }
    samplesDue_ += int64_t((unsigned __int128)(now - last) * 44100 / 1000000000);
    // At most a second's worth at once, after a long stall.
    samplesDue_ = std::min<int64_t>(samplesDue_, 44100);
    while (samplesDue_ >= bufferLength()) {
        {
            CriticalSectionGuard globals(lock());
            fillBuffer(nextServiceBuffer_, 0);
        }
        nextServiceBuffer_ = (nextServiceBuffer_ + 1) % bufferCount();
        samplesDue_ -= bufferLength();
    }
}

} // namespace player
