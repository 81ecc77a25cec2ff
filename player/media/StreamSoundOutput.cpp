#include "player/media/StreamSoundOutput.h"

#include <cstring>

#include "platform/host/audiotoolbox/AudioSession.h"
#include "player/foundation/HeapEntry.h"
#include "player/media/AudioSessionService.h"
#include "player/media/SoundDesc.h"
#include "player/media/StreamSoundFormat.h"

namespace player {

using namespace hostaudio;

StreamSoundOutput::StreamSoundOutput(StreamBlockOwner* owner, int format) : owner_(owner) {
    int channels = soundformat::channels(format);
    int bits = soundformat::is16Bit(format) ? 16 : 8;
    int rate = streamsound::outputRate(format);
    description_.sampleRate = rate;
    description_.formatID = kAudioFormatLinearPCM;
    description_.formatFlags =
        (bits == 16 ? kLinearPCMFormatFlagIsSignedInteger : 0) | kLinearPCMFormatFlagIsPacked;
    description_.bytesPerFrame = uint32_t(channels * bits / 8);
    description_.bytesPerPacket = description_.bytesPerFrame;
    description_.framesPerPacket = 1;
    description_.channelsPerFrame = uint32_t(channels);
    description_.bitsPerChannel = uint32_t(bits);
    int codec = soundformat::codec(format);
    bool voice =
        codec == soundformat::kG711ALaw || codec == soundformat::kG711MuLaw || codec == soundformat::kSpeex;
    int perSecond = channels * rate * bits / 8;
    bufferBytes_ = voice ? perSecond * 4 / 100 : perSecond / 10;
    bufferBytes_ -= bufferBytes_ % int(description_.bytesPerFrame);
}

StreamSoundOutput::~StreamSoundOutput() {
    shutdown();
}

int StreamSoundOutput::open() {
    if (!listenerRegistered_) {
        AudioSessionService& session = AudioSessionService::current();
        session.initAudioSession();
        session.addInterruptionListener(interruptionListener, this);
        session.listenForRouteChanges();
        listenerRegistered_ = true;
    }
    if (isHeld() || queue_) return 1;
    AudioQueueRef queue = nullptr;
    if (AudioQueueNewOutput(&description_, queueCallback, this, nullptr, nullptr, 0, &queue) != kAudioNoError)
        return 1;
    bool ok = true;
    for (AudioQueueBufferRef& b : buffers_)
        ok = ok && AudioQueueAllocateBuffer(queue, uint32_t(bufferBytes_), &b) == kAudioNoError;
    AudioQueueSetParameter(queue, kAudioQueueParam_Volume, 1.0f);
    if (!ok || AudioQueueStart(queue, nullptr) != kAudioNoError) {
        AudioQueueDispose(queue, true);
        buffers_[0] = buffers_[1] = nullptr;
        return 1;
    }
    queue_ = queue;
    running_.store(true, std::memory_order_release);
    // Both buffers start the circulation with what is queued (or silence).
    for (AudioQueueBufferRef b : buffers_) fill(b);
    return 1;
}

void StreamSoundOutput::settle() {
    if (queue_ && isRunning()) AudioQueueSettle(queue_);
}

void StreamSoundOutput::stop() {
    // What is due is played first, as the mixer's output does.
    settle();
    running_.store(false, std::memory_order_release);
    if (queue_) {
        AudioQueueStop(queue_, true);
        AudioQueueDispose(queue_, true);
    }
    queue_ = nullptr;
    buffers_[0] = buffers_[1] = nullptr;
    std::deque<StreamBlock*> back;
    {
        CriticalSectionGuard hold(lock_);
        back.swap(queued_);
    }
    for (StreamBlock* b : back) owner_->blockPlayed(b);
}

void StreamSoundOutput::shutdown() {
    if (listenerRegistered_) {
        AudioSessionService::current().removeInterruptionListener(interruptionListener, this);
        listenerRegistered_ = false;
    }
    stop();
}

void StreamSoundOutput::hold() {
    held_.store(true, std::memory_order_release);
}

void StreamSoundOutput::release(const std::vector<StreamBlock*>& first) {
    held_.store(false, std::memory_order_release);
    for (StreamBlock* b : first) queueBlock(b);
    open();
}

bool StreamSoundOutput::queueBlock(StreamBlock* block) {
    if (isHeld() || !block) return false;
    CriticalSectionGuard hold(lock_);
    queued_.push_back(block);
    return true;
}

int StreamSoundOutput::queuedBlocks() {
    CriticalSectionGuard hold(lock_);
    return int(queued_.size());
}

void StreamSoundOutput::silence(AudioQueueBufferRef buffer, uint32_t bytes) {
    std::memset(buffer->audioData, description_.bitsPerChannel == 8 ? 0x80 : 0, bytes);
    buffer->byteSize = bytes;
}

void StreamSoundOutput::fill(AudioQueueBufferRef buffer) {
    if (isHeld()) {
        silence(buffer, buffer->capacity);
    } else {
        std::vector<StreamBlock*> played;
        uint32_t used = 0;
        int left;
        {
            CriticalSectionGuard hold(lock_);
            while (!queued_.empty() && used + uint32_t(queued_.front()->length) <= buffer->capacity) {
                StreamBlock* b = queued_.front();
                std::memcpy(static_cast<uint8_t*>(buffer->audioData) + used, b->data.data(),
                            size_t(b->length));
                used += uint32_t(b->length);
                queued_.pop_front();
                played.push_back(b);
            }
            left = int(queued_.size());
        }
        // Handed back without the output's lock: the owner takes its own.
        for (StreamBlock* b : played) owner_->blockPlayed(b);
        if (used == 0)
            silence(buffer, buffer->capacity / 2 - buffer->capacity / 2 % description_.bytesPerFrame);
        else
            buffer->byteSize = used;
        if (left < 5) owner_->refill(left);
    }
    if (AudioQueueEnqueueBufferWithParameters(queue_, buffer, 0, nullptr, 0, 0, 0, nullptr, nullptr,
                                              nullptr) != kAudioNoError)
        running_.store(false, std::memory_order_release);
}

void StreamSoundOutput::queueCallback(void* self, AudioQueueRef, AudioQueueBufferRef buffer) {
    auto* out = static_cast<StreamSoundOutput*>(self);
    if (!out->isRunning()) return;
    // Entered as the mixer's callback is.
    runAsHostEntry([&] { out->fill(buffer); });
}

void StreamSoundOutput::interruptionListener(void* self, uint32_t state) {
    auto* out = static_cast<StreamSoundOutput*>(self);
    if (!out->queue_ || state != kAudioSessionEndInterruption) return;
    uint32_t running = 1, size = sizeof running;
    if (AudioQueueGetProperty(out->queue_, kAudioQueueProperty_IsRunning, &running, &size) != kAudioNoError)
        running = 1;
    if (!running) return;
    AudioSessionSetActive(true);
    if (AudioQueueStart(out->queue_, nullptr) != kAudioNoError) out->stop();
}

} // namespace player
