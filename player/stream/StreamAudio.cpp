// A playing stream's audio through the sound mixer: the tick moves PCM
// messages of the audio lane into a ring, the mixer's thread pulls the ring
// through the channel's decoder. The mixer renders under its own lock,
// which the buffer's reset takes inside the buffer lock, so nothing on the
// mixer's thread takes the buffer lock: the pull reports through atomics
// and the tick acts on them.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "player/core/CorePlayer.h"
#include "player/foundation/CriticalSection.h"
#include "player/media/AudioDecompressor.h"
#include "player/media/MixerChannel.h"
#include "player/media/SoundMix.h"
#include "player/media/StreamMessage.h"
#include "player/security/SecurityContext.h"
#include "player/security/UrlResolution.h"
#include "player/stream/DecodePipeline.h"
#include "player/stream/DecoderSetup.h"
#include "player/stream/NetStreamCore.h"
#include "player/stream/PcmRing.h"
#include "player/stream/ProgressiveSource.h"
#include "player/stream/StreamBuffer.h"

namespace player {

namespace {
constexpr int32_t kRingChunk = 8192;
constexpr int32_t kRingChunks = 128;
// How far ahead of the mixer the ring is filled.
constexpr int32_t kAheadMs = 300;
constexpr int32_t kSamplesLeftPreset = 0x100000;

bool isPcmAudio(const StreamMessage* m) {
    const int codec = m->payload()[0] >> 4;
    return codec == 0 || codec == 3;
}
int32_t bytesPerSecond(int32_t format) {
    return (5512 << ((format & soundformat::kRateMask) >> 2)) * soundformat::bytesPerFrame(format);
}
} // namespace

// The channel's decoder: PCM bytes from the ring, or from the decode
// pipeline's audio (the source holds its own reference, so the mixer's
// thread never waits for the decode side), in the format the channel was
// made for.
class StreamAudioSource : public AudioDecompressor {
public:
    StreamAudioSource(std::shared_ptr<PcmRing> ring, MixerChannel* channel, StreamBuffer* buffer,
                      int32_t format, VantelVideo::DecodePipeline* pipeline)
        : ring_(std::move(ring)), channel_(channel), buffer_(buffer), pipeline_(pipeline),
          bytesPerFrame_(soundformat::bytesPerFrame(format)), rateFactor_(8 >> ((format >> 2) & 3)) {
        if (pipeline_) pipeline_->addRef();
        aux_.resize(size_t(SoundMix::kAccumulatorSamples) * 4 * 4);
    }
    ~StreamAudioSource() override {
        if (pipeline_) pipeline_->release();
    }
    int decode(void* out, int frames, int) override {
        int32_t time = 0;
        const int32_t want = std::min<int32_t>(frames, out ? frames : int32_t(aux_.size()) / bytesPerFrame_);
        uint8_t* into = out ? static_cast<uint8_t*>(out) : aux_.data();
        int32_t bytes;
        if (pipeline_) {
            VantelVideo::AudioReadRequest request{into, want * bytesPerFrame_, 0, 0};
            pipeline_->pullAudio(request);
            bytes = request.bytesRead;
            if (bytes > 0) {
                buffer_->pulledAudioMs_.store(request.timeMs, std::memory_order_release);
                const int32_t frames = bytes / bytesPerFrame_;
                const int32_t before =
                    buffer_->pulledSamples_.fetch_add(frames * rateFactor_, std::memory_order_relaxed);
                buffer_->lastPull_.store(uint64_t(uint32_t(before)) << 32 | uint32_t(request.timeMs),
                                         std::memory_order_release);
            }
        } else {
            bytes = ring_->read(into, want * bytesPerFrame_, &time);
        }
        const int got = bytes / bytesPerFrame_;
        if (got == 0) {
            if (buffer_->drained_.load(std::memory_order_acquire)) {
                // Played out: the channel's call-back runs at once.
                channel_->samplesLeft.store(0, std::memory_order_relaxed);
                channel_->callbackRequested.store(true, std::memory_order_release);
            } else {
                buffer_->starved_.store(true, std::memory_order_release);
            }
        }
        return got;
    }
    int availableFrames() override {
        return (pipeline_ ? pipeline_->bufferedAudioBytes() : ring_->readableBytes()) / bytesPerFrame_;
    }

private:
    std::shared_ptr<PcmRing> ring_;
    MixerChannel* channel_;
    StreamBuffer* buffer_;
    VantelVideo::DecodePipeline* pipeline_;
    int bytesPerFrame_;
    // 44.1 kHz samples a frame of the format stands for.
    int rateFactor_;
};

int StreamBuffer::streamChannelReset(MixerChannel* channel) {
    if (!channel) return 1;
    channel->silent.store(false, std::memory_order_release);
    channel->samplesLeft.store(kSamplesLeftPreset, std::memory_order_relaxed);
    return 1;
}

int StreamBuffer::channelCatchUp(void* owner) {
    return static_cast<StreamBuffer*>(owner)->catchUpNow_.load(std::memory_order_acquire);
}

void StreamBuffer::prepareChannelTimeScale() {
    if (channel_ && !channel_->hasTimeScale()) channel_->prepareTimeScale();
}

ProgressiveSource* NetStreamCore::progressiveSource() {
    ProgressiveStreamController* progressive = controller_ ? controller_->asProgressive() : nullptr;
    return progressive ? progressive->source() : nullptr;
}

SecurityContext* NetStreamCore::contextOfPlace(const UrlResolution& url) {
    if (!player_) return nullptr;
    const int32_t version = securityContext_ && securityContext_->version ? securityContext_->version
                                                                          : player_->application().apiLevel();
    return player_->settings().contextForUrlOrCreate(url, version);
}

void NetStreamCore::applySampleAccess(MixerChannel* channel) {
    if (!channel) return;
    if (ProgressiveSource* source = progressiveSource()) {
        // A file or download goes by the place it comes from.
        channel->sourceContext = source->securityContext();
    } else if (connectionUrl_.empty() || !player_) {
        // Bytes the content appends are its own.
        channel->sourceContext = nullptr;
    } else {
        // A server's stream is of the connection's place.
        channel->sourceContext = contextOfPlace(UrlResolution(connectionUrl_));
    }
    channel->sampleAccessMode.store(sampleAccessMode(), std::memory_order_relaxed);
}

int NetStreamCore::sampleAccessMode() {
    if (ProgressiveSource* source = progressiveSource()) return source->sampleAccessMode();
    if (connectionUrl_.empty() || !player_) return MixerChannel::kSampleAccessByContext;
    // Only where the server grants it, whatever the domains.
    return audioSampleAccess_ ? MixerChannel::kSampleAccessGranted : MixerChannel::kSampleAccessDenied;
}

void NetStreamCore::refreshSampleAccess() {
    if (MixerChannel* channel = buffer_.channel())
        channel->sampleAccessMode.store(sampleAccessMode(), std::memory_order_relaxed);
}

bool StreamBuffer::startAudio(int32_t format, uint32_t timeMs, VantelVideo::DecodePipeline* pipeline) {
    NetStreamCore& s = *owner_;
    SoundMix* mix = mix_ ? mix_ : (s.player_ ? s.player_->sounds().soundMix() : nullptr);
    MixerPlayer* player =
        mixerPlayer_ ? mixerPlayer_ : (s.player_ ? s.player_->sounds().mixerPlayer() : nullptr);
    if (!mix || !player) return false;
    if (!ring_) ring_ = std::make_shared<PcmRing>(nullptr, kRingChunk, kRingChunks);
    ring_->reset();
    starved_ = false;
    drained_ = false;
    lastPull_ = ~uint64_t(0);
    pulledSamples_ = 0;
    audioFormatCode = format;
    audioDesc_.format = 0x30 | format;
    auto* c = new MixerChannel(player, s.securityContext_);
    c->addRef();
    c->decoder = std::make_unique<StreamAudioSource>(ring_, c, this, format, pipeline);
    c->desc = &audioDesc_;
    c->owner = this;
    c->catchUp = &StreamBuffer::channelCatchUp;
    c->runDry = &StreamBuffer::streamChannelReset;
    c->silent = false;
    c->samplesLeft = kSamplesLeftPreset;
    c->played = 0;
    if (s.soundTransform_) c->setTransform(*s.soundTransform_);
    s.applySampleAccess(c);
    const int version = s.player_ ? s.player_->rootContentVersion() : 0;
    if (mix->addChannel(c, version) != 1) {
        // Too many channels: the stream plays on without sound, its
        // pictures on the buffer's clock from the start time (the audio
        // clock they waited for would never run).
        c->release();
        s.audioOutputFailed_ = true;
        if (pipeline) {
            s.decoding_.decoderConfig_.audioFormat = NetStreamCore::kNoCodec;
            s.decoding_.configuredAudioFormat_ = NetStreamCore::kNoCodec;
        }
        CriticalSectionGuard guard(lock_);
        lanes_[0].clear();
        return false;
    }
    {
        CriticalSectionGuard guard(lock_);
        channel_ = c;
        playedSamples = 0;
        clockOffset = int32_t(timeMs);
        clockBase = s.playerClockMs();
    }
    if (!pipeline) s.decoding_.configuredAudioFormat_ = 3;
    channelPipeline_ = pipeline;
    s.decoding_.timeResync_ = false;
    return true;
}

void StreamBuffer::stopAudio() {
    MixerChannel* c = channel_;
    if (!c) return;
    c->stop();
    {
        CriticalSectionGuard guard(lock_);
        channel_ = nullptr;
    }
    c->release();
}

void StreamBuffer::followAudioClock() {
    MixerChannel* c = channel_;
    if (!c) return;
    const uint64_t pull = lastPull_.exchange(~uint64_t(0), std::memory_order_acq_rel);
    if (pull != ~uint64_t(0)) {
        const int64_t played = int64_t(pull >> 32);
        const int64_t audioMs = int32_t(uint32_t(pull));
        const int64_t drift = clockOffset + played * 10 / 441 - audioMs;
        if (audioMs != 0 && (drift > kDriftLimitMs || drift < -kDriftLimitMs))
            clockOffset = int32_t(clockOffset - drift);
    }
    if (c->played.load(std::memory_order_relaxed) > kHourOfSamples) {
        c->played.fetch_sub(kHourOfSamples, std::memory_order_relaxed);
        pulledSamples_.fetch_sub(kHourOfSamples, std::memory_order_relaxed);
        clockOffset += 3600000;
    }
}

void StreamBuffer::servicePipelineAudio() {
    NetStreamCore& s = *owner_;
    CriticalSectionGuard decode(s.decoding_.decodeLock_);
    const bool hasAudio = s.decoding_.decoderConfig_.audioFormat != NetStreamCore::kNoCodec;
    if (channel_ && (!hasAudio || channelPipeline_ != s.decoding_.pipeline_)) stopAudio();
    if (!hasAudio) return;
    if (channel_ && !s.decoding_.timeResync_) followAudioClock();
    if (channel_) s.setTimeSeconds(streamTimeMs() / 1000.0);
    if (channel_ && starved_.exchange(false)) {
        // The decoder gave nothing: with little buffered and more to come
        // the stream buffers again, its time held.
        bool underrun;
        {
            CriticalSectionGuard guard(lock_);
            underrun = bufferTimeMs_ && !dataEnded && !s.decoding_.audioAbsent_ && lengthLocked(true) <= 199;
        }
        if (underrun) {
            enterBuffering();
            channel_->silent = true;
        }
    }
    if (!channel_ && s.decoding_.timeResync_ && s.decoding_.pendingTimeMs_ >= 0 && !s.paused_ &&
        !s.decoding_.contentHidden_ && !s.audioOutputFailed_) {
        const bool ready = s.decoderEvents_.audioReady.load() ||
                           s.decoding_.pipeline_->bufferedAudioBytes() > 0 ||
                           s.decoderEvents_.decodeFinished.load();
        bool full;
        {
            CriticalSectionGuard guard(lock_);
            full = !buffering || dataEnded;
        }
        if (ready && full) {
            const int32_t start = s.decoding_.pendingTimeMs_;
            s.setTimeSeconds(start / 1000.0);
            if (startAudio(decodersetup::formatBitsOf(s.decoding_.audioFormat_), uint32_t(start),
                           s.decoding_.pipeline_))
                s.decoding_.pendingTimeMs_ = -1;
        }
    }
    if (!channel_) return;
    {
        CriticalSectionGuard guard(lock_);
        drained_ = dataEnded && lanes_[0].empty() && s.decoderEvents_.decodeFinished.load();
        if (!buffering && channel_->silent) channel_->silent = false;
    }
    const int32_t step = catchUpStep();
    catchUpNow_ = step;
    if (step > 0) prepareChannelTimeScale();
    s.setTimeSeconds(streamTimeMs() / 1000.0);
}

void StreamBuffer::serviceAudio() {
    if (!owner_) return;
    NetStreamCore& s = *owner_;
    if (s.decoding_.pipeline_ || s.mode_ == NetStreamCore::kPlaying) {
        // A playing stream's audio is the decode pipeline's.
        // Without a buffer time the sound player plays it.
        if (s.decoding_.pipeline_ && !s.directInput()) servicePipelineAudio();
        return;
    }
    // The position first: what is buffered counts from there.
    if (channel_) s.setTimeSeconds(streamTimeMs() / 1000.0);
    if (channel_ && starved_.exchange(false)) {
        // The mixer found nothing to play: with little buffered and more to
        // come the stream buffers again, silent meanwhile.
        bool underrun;
        {
            CriticalSectionGuard guard(lock_);
            underrun = bufferTimeMs_ && !dataEnded && lengthLocked(true) <= 199;
        }
        if (underrun) {
            enterBuffering();
            channel_->silent = true;
        }
    }
    for (;;) {
        StreamMessage* m;
        {
            CriticalSectionGuard guard(lock_);
            m = lanes_[0].head;
            if (buffering || !m || !isPcmAudio(m) || s.audioOutputFailed_) break;
            const int32_t format = m->payload()[0] & 0x0F;
            const int32_t bytes = int32_t(m->payloadLength()) - 1;
            if (channel_ && format == audioFormatCode &&
                ring_->readableBytes() >= bytesPerSecond(format) * kAheadMs / 1000)
                break;
            if (channel_ && format == audioFormatCode && ring_->freeBytes() < bytes) break;
            m = lanes_[0].pop();
        }
        const int32_t format = m->payload()[0] & 0x0F;
        const int32_t bytes = int32_t(m->payloadLength()) - 1;
        if (!channel_ || format != audioFormatCode) {
            stopAudio();
            if (!startAudio(format, m->timestamp())) {
                delete m;
                break;
            }
        }
        if (bytes > ring_->freeBytes()) {
            // Longer than the whole ring holds: it cannot be played.
            delete m;
            continue;
        }
        const uint8_t* data = m->payload() + 1;
        for (int32_t done = 0; done < bytes;) {
            uint8_t* into = nullptr;
            const int32_t room = ring_->beginWrite(&into);
            if (room <= 0) break;
            const int32_t n = std::min(room, bytes - done);
            std::memcpy(into, data + done, size_t(n));
            ring_->commitWrite(int32_t(m->timestamp()), n);
            done += n;
        }
        s.decoding_.lastAudioTimeMs_ = int32_t(m->timestamp());
        delete m;
    }
    if (!channel_) return;
    {
        CriticalSectionGuard guard(lock_);
        drained_ = dataEnded && lanes_[0].empty();
        if (!buffering && channel_->silent) channel_->silent = false;
    }
    const int32_t step = catchUpStep();
    catchUpNow_ = step;
    if (step > 0) prepareChannelTimeScale();
    s.setTimeSeconds(streamTimeMs() / 1000.0);
}

} // namespace player
