#include "player/media/StreamSoundOutput.h"

#include <algorithm>
#include <cstring>

#include "host/audiotoolbox/AudioSession.h"
#include "player/foundation/HeapEntry.h"
#include "player/media/AudioSessionService.h"
#include "player/media/MixerChannel.h"
#include "player/media/SoundDesc.h"
#include "player/media/SoundMix.h"
#include "player/media/StreamSoundFormat.h"

namespace player {

using namespace hostaudio;

namespace {
// The routed channel pulls for as long as it lives: the owner feeds it.
constexpr int32_t kRoutedSamplesPreset = 0x100000;
int keepRoutedChannel(MixerChannel* channel) {
    if (channel) channel->samplesLeft.store(kRoutedSamplesPreset, std::memory_order_relaxed);
    return 1;
}
} // namespace

// The routed channel's decoder: the queued blocks' bytes in order, on the
// mixer's thread under the output's lock alone. It holds the channel's
// format, which lives as long as the channel (a stopped channel may stay
// linked until the player's thread unlinks it, after the output went).
class StreamSoundOutput::RoutedSource : public AudioDecompressor {
public:
    RoutedSource(StreamSoundOutput* output, const SoundDesc& desc) : desc(desc), output_(output) {}
    SoundDesc desc;
    int decode(void* out, int frames, int) override {
        StreamSoundOutput& o = *output_;
        if (frames <= 0 || o.isHeld()) return 0;
        const int bpf = int(o.description_.bytesPerFrame);
        const int want = frames * bpf;

        int done = 0;
        CriticalSectionGuard hold(o.lock_);
        while (done < want && !o.queued_.empty()) {
            StreamBlock* b = o.queued_.front();
            const int n = std::min(want - done, b->length - o.frontOffset_);
            if (out && n > 0)
                std::memcpy(static_cast<uint8_t*>(out) + done, b->data.data() + o.frontOffset_, size_t(n));
            done += std::max(n, 0);
            o.frontOffset_ += std::max(n, 0);
            if (o.frontOffset_ >= b->length) {
                o.queued_.pop_front();
                o.played_.push_back(b);
                o.frontOffset_ = 0;
            }
        }
        return done / bpf;
    }
    int availableFrames() override {
        StreamSoundOutput& o = *output_;
        CriticalSectionGuard hold(o.lock_);
        int bytes = -o.frontOffset_;
        for (const StreamBlock* b : o.queued_) bytes += b->length;
        return std::max(bytes, 0) / int(o.description_.bytesPerFrame);
    }

private:
    StreamSoundOutput* output_;
};

StreamSoundOutput::StreamSoundOutput(StreamBlockOwner* owner, int format, const StreamMixerRoute* route)
    : owner_(owner) {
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
    if (route && route->mix && route->player) {
        routed_ = true;
        route_ = *route;
        // The mixer's little-endian PCM in the stream's rate, width and
        // channels.
        routeDesc_.reset(soundformat::kPcmLittleEndian | (format & 0x0F));
        played_.reserve(64);
    }
}

StreamSoundOutput::~StreamSoundOutput() {
    shutdown();
}

int StreamSoundOutput::open() {
    if (routed_) {
        // The mixer's output keeps the audio session.
        CriticalSectionGuard hold(channelLock_);
        openChannel();
        return 1;
    }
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

void StreamSoundOutput::openChannel() {
    if (isHeld() || channel_) return;
    // Voice codecs that were not transcoded play at rates the mixer lacks.
    if (int(description_.sampleRate) != soundformat::rate(routeDesc_.format)) return;
    auto* c = new MixerChannel(route_.player, route_.securityContext);
    c->addRef();
    auto source = std::make_unique<RoutedSource>(this, routeDesc_);
    c->desc = &source->desc;
    c->decoder = std::move(source);
    c->owner = this;
    c->runDry = &keepRoutedChannel;
    c->samplesLeft = kRoutedSamplesPreset;
    // This may be the feeder's thread: the player's thread links it, at its
    // next service of the mixer's channels. Refused there (too many sounds),
    // it is made again at a settle.
    route_.mix->addChannelSoon(c, route_.contentVersion);
    channel_ = c;
    running_.store(true, std::memory_order_release);
}

void StreamSoundOutput::closeChannel() {
    running_.store(false, std::memory_order_release);
    CriticalSectionGuard hold(channelLock_);
    if (!channel_) return;
    if (CriticalSection* mixLock = route_.mix->lock()) {
        // Marked under the mixer's lock: no pull is under way after it and
        // the mix skips the channel; the player's thread unlinks it.
        CriticalSectionGuard mixHold(mixLock);
        channel_->stopFlag.store(true, std::memory_order_release);
    } else {
        channel_->stop();
    }
    channel_->release();
    channel_ = nullptr;
}

void StreamSoundOutput::handBackPlayed() {
    std::vector<StreamBlock*> back;
    uint64_t handBackId;
    {
        CriticalSectionGuard hold(lock_);
        if (played_.empty()) return;
        back.assign(played_.begin(), played_.end());
        played_.clear();
        handBackId = takeForHandBack(back);
    }
    handBack(back, handBackId);
}

uint64_t StreamSoundOutput::takeForHandBack(const std::vector<StreamBlock*>& blocks) {
    const uint64_t id = ++handBacks_;
    for (const StreamBlock* b : blocks) inTransit_.push_back({b, b->timestamp, id});
    return id;
}

void StreamSoundOutput::handBack(const std::vector<StreamBlock*>& blocks, uint64_t id) {
    // Handed back without the output's lock: the owner takes its own.
    for (StreamBlock* b : blocks) owner_->blockPlayed(b);
    // An owner that does not acknowledge leaves nothing of this hand-back in
    // transit; a block it freed may already be in another one's.
    CriticalSectionGuard hold(lock_);
    std::erase_if(inTransit_, [id](const InTransit& t) { return t.handBack == id; });
}

void StreamSoundOutput::acknowledge(const StreamBlock* block) {
    CriticalSectionGuard hold(lock_);
    // The block is not free before it is acknowledged, so it is in one
    // hand-back only: the oldest entry is its own.
    const auto it = std::find_if(inTransit_.begin(), inTransit_.end(),
                                 [block](const InTransit& t) { return t.block == block; });
    if (it != inTransit_.end()) inTransit_.erase(it);
}

void StreamSoundOutput::settle() {
    if (!routed_) {
        if (queue_ && isRunning()) AudioQueueSettle(queue_);
        return;
    }
    handBackPlayed();
    {
        CriticalSectionGuard hold(channelLock_);
        if (channel_ && route_.mix->lock()) {
            bool linked;
            {
                CriticalSectionGuard mixHold(route_.mix->lock());
                linked = channel_->mixer != nullptr;
            }
            if (!linked) {
                // A stop of every sound took the channel: it plays on in a new one.
                channel_->release();
                channel_ = nullptr;
                running_.store(false, std::memory_order_release);
                openChannel();
            }
        }
    }
    if (!isHeld()) owner_->refill(queuedBlocks());
}

void StreamSoundOutput::stop() {
    if (routed_) {
        closeChannel();
        std::deque<StreamBlock*> back;
        {
            CriticalSectionGuard hold(lock_);
            back.swap(queued_);
            back.insert(back.begin(), played_.begin(), played_.end());
            played_.clear();
            frontOffset_ = 0;
        }
        for (StreamBlock* b : back) owner_->blockPlayed(b);
        return;
    }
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

int StreamSoundOutput::queuedMs() {
    CriticalSectionGuard hold(lock_);
    int64_t bytes = -frontOffset_;
    for (const StreamBlock* b : queued_) bytes += b->length;
    const int64_t perSecond = int64_t(description_.sampleRate) * description_.bytesPerFrame;
    return perSecond > 0 && bytes > 0 ? int(bytes * 1000 / perSecond) : 0;
}

size_t StreamSoundOutput::packedBlocks(uint32_t capacity) const {
    size_t n = 0;
    uint64_t used = 0;
    for (const StreamBlock* b : queued_) {
        if (used + uint64_t(b->length) > capacity) break;
        used += uint64_t(b->length);
        ++n;
    }
    return n;
}

int64_t StreamSoundOutput::nextHandBackEnd(int32_t handedBackEnd) {
    CriticalSectionGuard hold(lock_);
    // Each block sets the clock to its own end as it comes back, in whatever
    // order, so the bound is the furthest of those ends, the same whether the
    // blocks are still queued or already taken: a sum of durations from the
    // last end overshoots a block that ends past the next one's start (the
    // speed filter's held frames) or timestamps set back.
    int64_t end = handedBackEnd;
    if (!inTransit_.empty()) {
        if (routed_) return std::max<int64_t>(end, inTransit_.front().end);
        for (const InTransit& t : inTransit_) end = std::max<int64_t>(end, t.end);
        return end;
    }
    if (routed_) {
        const StreamBlock* next = !played_.empty()   ? played_.front()
                                  : !queued_.empty() ? queued_.front()
                                                     : nullptr;
        return next ? std::max<int64_t>(end, next->timestamp) : end;
    }
    // The blocks fill() packs into the next buffer.
    const size_t n = packedBlocks(uint32_t(bufferBytes_));
    for (size_t i = 0; i < n; ++i) end = std::max<int64_t>(end, queued_[i]->timestamp);
    return end;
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
        uint64_t handBackId;
        {
            CriticalSectionGuard hold(lock_);
            for (size_t n = packedBlocks(buffer->capacity); n > 0; --n) {
                StreamBlock* b = queued_.front();
                std::memcpy(static_cast<uint8_t*>(buffer->audioData) + used, b->data.data(),
                            size_t(b->length));
                used += uint32_t(b->length);
                queued_.pop_front();
                played.push_back(b);
            }
            handBackId = takeForHandBack(played);
            left = int(queued_.size());
        }
        handBack(played, handBackId);
        if (used == 0)
            silence(buffer, buffer->capacity / 2 - buffer->capacity / 2 % description_.bytesPerFrame);
        else
            buffer->byteSize = used;
        owner_->refill(left);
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
