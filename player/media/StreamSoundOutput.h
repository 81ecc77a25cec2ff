// The output of one stream-sound player: an output queue of the audio
// stand-in in the stream's own format (its output rate, 8 or 16 bits, one or
// two channels), bypassing the mixer. Two queue buffers of a tenth of a
// second (40 ms for G.711 and Speex) circulate; each callback packs whole
// queued blocks into the freed buffer and hands them back as played. While
// held it plays silence and refuses blocks.
//
// Given a mixer route, the output plays through a channel of the player's
// mixer instead (what the mixer renders is what the player's own output,
// a WAV file among them, receives): the mixer's thread pulls the queued
// blocks through the channel and takes no lock but the output's, and the
// blocks it finished go back to the owner from settle(), on the main thread.
// The mixer plays 5,512 to 44,100 Hz only: a format of another rate (a
// voice codec the owner did not transcode) stays unheard on that route.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

#include "host/audiotoolbox/AudioQueue.h"
#include "player/foundation/PlatformCriticalSection.h"
#include "player/media/SoundDesc.h"

namespace player {

class MixerChannel;
class MixerPlayer;
class SoundMix;

// Where a routed output plays: the mixer, the player its channel belongs
// to, and the channel's security context and content version.
struct StreamMixerRoute {
    SoundMix* mix = nullptr;
    MixerPlayer* player = nullptr;
    const void* securityContext = nullptr;
    int contentVersion = 0;
};

// Decoded PCM of one message block.
struct StreamBlock {
    std::vector<uint8_t> data; // its size is the capacity
    int length = 0;            // bytes of PCM
    int32_t timestamp = 0;     // ms
    int duration = 0;          // ms
    bool free = true;
};

// The player behind the output.
class StreamBlockOwner {
public:
    virtual ~StreamBlockOwner() = default;
    // A block has been played (or handed back by a stop): on the queue's
    // thread, or on the thread that stopped the output.
    virtual void blockPlayed(StreamBlock* block) = 0;
    // On every callback (routed: every settle) with the blocks still
    // queued: voice mode makes blocks while fewer than 5 are queued.
    virtual void refill(int queued) { (void)queued; }
};

class StreamSoundOutput {
public:
    // Plays through `route` when one is given (see above).
    StreamSoundOutput(StreamBlockOwner* owner, int format, const StreamMixerRoute* route = nullptr);
    virtual ~StreamSoundOutput();
    StreamSoundOutput(const StreamSoundOutput&) = delete;
    StreamSoundOutput& operator=(const StreamSoundOutput&) = delete;

    // Registers the interruption listener once; unless held, makes and
    // starts the queue (routed: the mixer's channel). Always 1 (a queue that
    // cannot start leaves the output closed; blocks are then handed back by
    // stop).
    int open();
    // Stops and disposes of the queue; every queued block is handed back.
    void stop();
    // Unregisters the listener, then stops.
    void shutdown();
    void hold();
    // Ends the hold, queues `first` (blocks kept during the hold) and opens
    // the output, so that they are the first heard.
    void release(const std::vector<StreamBlock*>& first = {});
    bool isHeld() const { return held_.load(std::memory_order_acquire); }
    // Appends a block to play; false (refused) while held.
    bool queueBlock(StreamBlock* block);

    // From the main thread once per tick: keeps a paced sink of the audio
    // stand-in in step with the player (see AudioQueueSettle). Routed: hands
    // the played blocks back, asks the owner for more, and makes the
    // channel again when a stop of the mixer's sounds ended it.
    void settle();
    bool isRouted() const { return routed_; }

    int queuedBlocks();
    // What the queued blocks still hold to play, in ms (the one partly
    // pulled counted from where the pull stopped).
    int queuedMs();
    // How far the owner's clock can run, given where the last block handed
    // back ended: to the furthest of the own ends (timestamps) of the blocks
    // handed back next, never before `handedBackEnd`. While blocks
    // taken for a hand-back have not all been acknowledged, those (routed:
    // the first of them); else the first block the mixer has not handed
    // back (routed), or the blocks the next buffer takes. The owner asks
    // under its own lock, the one it acknowledges under.
    int64_t nextHandBackEnd(int32_t handedBackEnd);
    // From the owner's blockPlayed, under its lock: the block is back, and
    // no longer counts for nextHandBackEnd.
    void acknowledge(const StreamBlock* block);
    bool isRunning() const { return running_.load(std::memory_order_acquire); }
    int bufferBytes() const { return bufferBytes_; }
    int rate() const { return int(description_.sampleRate); }

private:
    class RoutedSource;
    // The mixer route's open (under channelLock_) and stop.
    void openChannel();
    void closeChannel();
    // Routed: the blocks the mixer finished, handed back.
    void handBackPlayed();

    static void queueCallback(void* self, hostaudio::AudioQueueRef queue,
                              hostaudio::AudioQueueBufferRef buffer);
    static void interruptionListener(void* self, uint32_t state);
    void fill(hostaudio::AudioQueueBufferRef buffer);
    // Under lock_: how many of the first queued blocks one buffer of
    // `capacity` bytes takes whole.
    size_t packedBlocks(uint32_t capacity) const;
    // Under lock_: `blocks` were taken off the queue (or the mixer's played
    // list) to be handed back outside the lock; gives the hand-back's id.
    uint64_t takeForHandBack(const std::vector<StreamBlock*>& blocks);
    // Hands back what takeForHandBack took (as hand-back `id`), outside lock_.
    void handBack(const std::vector<StreamBlock*>& blocks, uint64_t id);
    void silence(hostaudio::AudioQueueBufferRef buffer, uint32_t bytes);

    StreamBlockOwner* owner_;
    hostaudio::AudioStreamBasicDescription description_;
    int bufferBytes_ = 0;
    hostaudio::AudioQueueRef queue_ = nullptr;
    hostaudio::AudioQueueBufferRef buffers_[2] = {nullptr, nullptr};
    PlatformCriticalSection lock_;
    std::deque<StreamBlock*> queued_;
    std::atomic<bool> held_{false};
    std::atomic<bool> running_{false};
    bool listenerRegistered_ = false;

    // The mixer route. The mixer's channel list belongs to the player's
    // thread, which walks it without the lock: the channel is linked there
    // (addChannelSoon), and a stop on another thread only marks it for the
    // mix to skip, leaving the unlinking to that thread.
    bool routed_ = false;
    StreamMixerRoute route_;
    SoundDesc routeDesc_;
    PlatformCriticalSection channelLock_;
    MixerChannel* channel_ = nullptr;
    // Guarded by lock_: bytes of the first queued block already pulled, and
    // the blocks pulled whole that the owner has not had back.
    int frontOffset_ = 0;
    std::vector<StreamBlock*> played_;
    // Guarded by lock_: the blocks taken for a hand-back that the owner has
    // not acknowledged yet, with the end each sets the owner's clock to.
    struct InTransit {
        const StreamBlock* block;
        int32_t end;
        uint64_t handBack;
    };
    std::vector<InTransit> inTransit_;
    uint64_t handBacks_ = 0;
};

} // namespace player
