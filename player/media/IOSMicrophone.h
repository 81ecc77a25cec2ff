// The microphone input over an input audio queue: the queue's thread cuts
// what arrives into blocks of the packet size and queues them, the device's
// capture thread takes one block per read. The input switches the audio
// session to play-and-record while it records, counts itself among the open
// inputs, restores the category when the last one closes and restarts
// itself when an interruption ends. The queue is only touched by the thread
// that opens, reads and closes the input (the device's capture thread, or
// the one that stops it): the session's listener leaves the restart to the
// next read.
#pragma once

#include <atomic>
#include <cstdint>

#include "host/audiotoolbox/AudioInputQueue.h"
#include "player/foundation/PlatformCriticalSection.h"
#include "player/media/PlatformMicrophone.h"

namespace player {

class IOSMicrophone : public PlatformMicrophone {
public:
    static constexpr int kMaxLevel = 0x4000;

    explicit IOSMicrophone(CoreMicrophone* owner);
    ~IOSMicrophone() override;

    int read(void* dest, bool* gotData) override;
    int open(int blockBytes) override;
    void close() override;
    int maxLevel() override { return kMaxLevel; }
    int32_t status() const override { return status_; }

    // What the queue's callback does with each filled buffer: cuts the bytes
    // into blocks, a partial block waiting for the next buffer.
    void acceptInput(const void* bytes, uint32_t n);
    // The bytes waiting in the block being filled; blocks ready to read.
    int pendingBytes();
    int readyBlocks();
    bool isRunning() const { return running_; }
    // The queue's format as made (valid while open).
    const hostaudio::AudioStreamBasicDescription& streamFormat() const { return format_; }

private:
    struct Block {
        uint8_t* data = nullptr;
        int capacity = 0;
        int fill = 0;
        Block* next = nullptr;
    };

    int32_t startQueue();
    void freeBlocks();
    Block* newBlock();
    static void inputCallback(void* self, hostaudio::AudioInputQueueRef queue,
                              hostaudio::AudioQueueBufferRef buffer, const hostaudio::AudioTimeStamp* start,
                              uint32_t packets, const void* descriptions);
    static void interruptionListener(void* self, uint32_t state);
    void restartAfterInterruption();

    hostaudio::AudioQueueBufferRef buffers_[2] = {nullptr, nullptr};
    bool queueCreated_ = false;
    // Cleared by the callback when it cannot enqueue a buffer again.
    std::atomic<bool> running_{false};
    // Counted among the open inputs (from open to close, running or not).
    bool counted_ = false;
    // An interruption ended: the next read restarts the queue.
    std::atomic<bool> restartPending_{false};
    bool sessionActivated_ = false;
    hostaudio::AudioInputQueueRef queue_ = nullptr;
    hostaudio::AudioStreamBasicDescription format_;
    PlatformCriticalSection lock_;
    Block* readyHead_ = nullptr;
    Block* readyTail_ = nullptr;
    Block* freeList_ = nullptr;
    std::atomic<Block*> filling_{nullptr};
    int blockBytes_ = 0;
    bool listenerRegistered_ = false;
    int32_t status_ = 0;
};

} // namespace player
