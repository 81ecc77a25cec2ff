#include "player/media/IOSMicrophone.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "host/audiotoolbox/AudioSession.h"
#include "player/media/AudioSessionService.h"
#include "player/media/CoreMicrophone.h"

namespace player {

using namespace hostaudio;

IOSMicrophone::IOSMicrophone(CoreMicrophone* owner) : PlatformMicrophone(owner) {
    AudioSessionService::current().initAudioSession();
}

IOSMicrophone::~IOSMicrophone() {
    close();
}

IOSMicrophone::Block* IOSMicrophone::newBlock() {
    Block* b = freeList_;
    if (b) {
        freeList_ = b->next;
    } else {
        b = new Block;
        b->data = static_cast<uint8_t*>(std::calloc(size_t(blockBytes_), 1));
        b->capacity = blockBytes_;
    }
    b->fill = 0;
    b->next = nullptr;
    return b;
}

int IOSMicrophone::open(int blockBytes) {
    AudioSessionService& session = AudioSessionService::current();
    if (!listenerRegistered_) {
        session.addInterruptionListener(&IOSMicrophone::interruptionListener, this);
        listenerRegistered_ = true;
    }
    session.listenForRouteChanges();
    if (blockBytes <= 0) return 0;
    // Already open and running: the queue's callback cuts blocks of the size
    // it was opened with.
    if (!running_) blockBytes_ = blockBytes;
    status_ = startQueue();
    if (status_ != kAudioNoError) return 0;
    if (!counted_) {
        AudioSessionService::addActiveMicrophones(1);
        counted_ = true;
    }
    session.updateSpeakerRoute();
    return 1;
}

int32_t IOSMicrophone::startQueue() {
    if (running_) return kAudioNoError;
    OSStatus status = AudioSessionSetActive(true);
    if (status != kAudioNoError) {
        close();
        return status;
    }
    sessionActivated_ = true;
    AudioSessionService::current().setAudioCategory(kAudioSessionCategory_PlayAndRecord);

    const CoreMicrophone::Format f = owner_->format();
    AudioStreamBasicDescription d;
    d.formatID = kAudioFormatLinearPCM;
    d.formatFlags = kLinearPCMFormatFlagIsSignedInteger | kLinearPCMFormatFlagIsPacked;
    d.sampleRate = CoreMicrophone::sampleRateOf(f.code, owner_->rate());
    d.channelsPerFrame = (f.code & 1) ? 2 : 1;
    d.bitsPerChannel = (f.code & 2) ? 16 : 8;
    d.framesPerPacket = 1;
    d.bytesPerFrame = d.bytesPerPacket = d.channelsPerFrame * d.bitsPerChannel / 8;
    if (!queueCreated_) {
        status = AudioQueueNewInput(&d, &IOSMicrophone::inputCallback, this, nullptr, nullptr, 0, &queue_);
        if (status != kAudioNoError) {
            queue_ = nullptr;
            close();
            return status;
        }
        queueCreated_ = true;
        AudioQueueGetStreamDescription(queue_, &format_);
        for (auto& b : buffers_) {
            status = AudioQueueAllocateBuffer(queue_, uint32_t(blockBytes_), &b);
            if (status == kAudioNoError) status = AudioQueueEnqueueBuffer(queue_, b, 0, nullptr);
            if (status != kAudioNoError) {
                close();
                return status;
            }
        }
    }
    status = AudioQueueStart(queue_, nullptr);
    if (status != kAudioNoError) {
        close();
        return status;
    }
    running_ = true;
    return kAudioNoError;
}

void IOSMicrophone::acceptInput(const void* bytes, uint32_t n) {
    CriticalSectionGuard hold(lock_);
    const auto* in = static_cast<const uint8_t*>(bytes);
    while (n > 0 && blockBytes_ > 0) {
        Block* b = filling_.load();
        if (!b) {
            b = newBlock();
            filling_.store(b);
        }
        uint32_t room = uint32_t(b->capacity - b->fill);
        uint32_t take = n < room ? n : room;
        std::memcpy(b->data + b->fill, in, take);
        b->fill += int(take);
        in += take;
        n -= take;
        if (b->fill == b->capacity) {
            if (readyTail_)
                readyTail_->next = b;
            else
                readyHead_ = b;
            readyTail_ = b;
            filling_.store(nullptr);
            if (owner_) owner_->noteBlockReady();
        }
    }
}

void IOSMicrophone::inputCallback(void* self, AudioInputQueueRef queue, AudioQueueBufferRef buffer,
                                  const AudioTimeStamp*, uint32_t packets, const void*) {
    auto* mic = static_cast<IOSMicrophone*>(self);
    if (packets > 0) mic->acceptInput(buffer->audioData, buffer->byteSize);
    // The queue cannot be closed from its own thread: the capture thread then
    // reads nothing until it is stopped, and its close stops and disposes.
    if (mic->running_ && AudioQueueEnqueueBuffer(queue, buffer, 0, nullptr) != kAudioNoError)
        mic->running_ = false;
}

int IOSMicrophone::read(void* dest, bool* gotData) {
    *gotData = false;
    const bool stop = owner_ && owner_->stopRequested();
    if (restartPending_.exchange(false)) restartAfterInterruption();
    Block* b;
    {
        CriticalSectionGuard hold(lock_);
        b = readyHead_;
        if (b) {
            std::memcpy(dest, b->data, size_t(b->capacity));
            readyHead_ = b->next;
            if (!readyHead_) readyTail_ = nullptr;
            b->next = freeList_;
            freeList_ = b;
            *gotData = true;
        }
    }
    if (!b) usleep(1000);
    return stop ? 0 : 1;
}

void IOSMicrophone::interruptionListener(void* self, uint32_t state) {
    // On the session's thread, while the capture thread may be opening or
    // closing the queue: the end is only noted, and the next read acts on it.
    if (state == kAudioSessionEndInterruption) static_cast<IOSMicrophone*>(self)->restartPending_ = true;
}

void IOSMicrophone::restartAfterInterruption() {
    if (!queue_) return;
    uint32_t running = 1, size = sizeof running;
    if (AudioQueueGetProperty(queue_, kAudioQueueProperty_IsRunning, &running, &size) != kAudioNoError)
        running = 1;
    if (!running) return;
    AudioSessionSetActive(true);
    if (AudioQueueStart(queue_, nullptr) != kAudioNoError) close();
}

void IOSMicrophone::close() {
    AudioSessionService& session = AudioSessionService::current();
    if (listenerRegistered_) {
        session.removeInterruptionListener(&IOSMicrophone::interruptionListener, this);
        listenerRegistered_ = false;
    }
    restartPending_ = false;
    if (queue_) {
        if (running_) {
            running_ = false;
            AudioQueueFlush(queue_);
            AudioQueueStop(queue_, true);
        }
        // Also stops a queue whose callback gave up on a buffer.
        AudioQueueDispose(queue_, true);
        queue_ = nullptr;
    }
    if (counted_) {
        counted_ = false;
        AudioSessionService::addActiveMicrophones(-1);
        if (AudioSessionService::activeMicrophones() < 1) {
            // Voice mode keeps play-and-record.
            int mode = session.audioPlaybackMode();
            if (mode == 0) session.setAudioCategory(kAudioSessionCategory_MediaPlayback);
            if (mode == 2) session.setAudioCategory(kAudioSessionCategory_AmbientSound);
        }
    }
    queueCreated_ = false;
    buffers_[0] = buffers_[1] = nullptr;
    if (sessionActivated_) {
        AudioSessionSetActive(false);
        sessionActivated_ = false;
    }
    freeBlocks();
}

void IOSMicrophone::freeBlocks() {
    CriticalSectionGuard hold(lock_);
    auto drop = [](Block* b) {
        while (b) {
            Block* next = b->next;
            std::free(b->data);
            delete b;
            b = next;
        }
    };
    drop(readyHead_);
    drop(freeList_);
    drop(filling_.exchange(nullptr));
    readyHead_ = readyTail_ = freeList_ = nullptr;
}

int IOSMicrophone::pendingBytes() {
    CriticalSectionGuard hold(lock_);
    Block* b = filling_.load();
    return b ? b->fill : 0;
}

int IOSMicrophone::readyBlocks() {
    CriticalSectionGuard hold(lock_);
    int n = 0;
    for (Block* b = readyHead_; b; b = b->next) ++n;
    return n;
}

} // namespace player
