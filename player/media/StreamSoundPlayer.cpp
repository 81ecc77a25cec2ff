#include "player/media/StreamSoundPlayer.h"

#include <speex/speex_jitter.h>

#include <algorithm>
#include <cstring>

#include "player/foundation/CTGlobals.h"
#include "player/foundation/PlatformSettings.h"
#include "player/foundation/PlayerClock.h"
#include "player/media/StreamMessage.h"
#include "player/media/StreamSoundFormat.h"

namespace player {

namespace {

constexpr int kBlockSlack = 2960;
// A block handed back that ends this much before the clock's last end is
// the start of timestamps set back, not one that came back out of order.
constexpr int32_t kTimestampsSetBackMs = 1000;

bool isVoiceCodecFormat(int format) {
    int codec = soundformat::codec(format);
    return codec == soundformat::kG711ALaw || codec == soundformat::kG711MuLaw ||
           codec == soundformat::kSpeex;
}

int to44k(int samples, int rate) {
    return rate > 0 ? int(int64_t(samples) * 44100 / rate) : samples;
}

} // namespace

StreamSoundPlayer::StreamSoundPlayer(SpeakerManager* speakers, DecoderHost* decoders)
    : speakers_(speakers), decoders_(decoders ? decoders : &builtInDecoders_) {
    if (CTGlobals* globals = platformGlobals()) transcodeOff_ = globals->streamTranscodeOff != 0;
    output_ = std::make_unique<StreamSoundOutput>(this, formatByte_);
    makeJitterBuffer(20);
    if (speakers_) speakers_->add(this);
}

StreamSoundPlayer::~StreamSoundPlayer() {
    if (speakers_) speakers_->remove(this);
    flush(true);
    output_.reset();
    CriticalSectionGuard hold(jitterLock_);
    if (jitter_) jitter_buffer_destroy(jitter_);
    jitter_ = nullptr;
}

int64_t StreamSoundPlayer::nowMs() {
    return int64_t(mediaTimeMicros() / 1000);
}

void StreamSoundPlayer::makeJitterBuffer(int stepMs) {
    CriticalSectionGuard hold(jitterLock_);
    if (jitter_) jitter_buffer_destroy(jitter_);
    jitter_ = jitter_buffer_init(stepMs);
    packetRead_ = packetFrames_ = 0;
    concealRun_ = 0;
}

bool StreamSoundPlayer::isVoiceCodec() const {
    return isVoiceCodecFormat(formatByte_);
}

bool StreamSoundPlayer::voiceMode() {
    CriticalSectionGuard hold(lock_);
    return isVoiceCodec() || useJitterBuffer_;
}

void StreamSoundPlayer::setUseJitterBuffer(bool on) {
    CriticalSectionGuard hold(lock_);
    useJitterBuffer_ = on;
}

void StreamSoundPlayer::playThroughMixer(const StreamMixerRoute& route) {
    flush(true);
    auto output = std::make_unique<StreamSoundOutput>(this, formatByte_, &route);
    {
        CriticalSectionGuard hold(lock_);
        route_ = route;
        transcodeOff_ = false;
        output_.swap(output);
    }
}

void StreamSoundPlayer::setTranscodeOff(bool off) {
    CriticalSectionGuard hold(lock_);
    transcodeOff_ = off;
}

bool StreamSoundPlayer::transcodeOff() {
    CriticalSectionGuard hold(lock_);
    return transcodeOff_;
}

void StreamSoundPlayer::setCodecConfiguration(const uint8_t* bytes, int length) {
    CriticalSectionGuard hold(lock_);
    if (bytes && length > 0)
        codecConfig_.assign(bytes, bytes + length);
    else
        codecConfig_.clear();
}

bool StreamSoundPlayer::transcode(int fmt, const uint8_t* data, int length) {
    const int to = streamsound::transcodedFormat(fmt);
    const int codec = soundformat::codec(fmt);
    if (to < 0 || length <= 0) return false;
    if (!transcoder_ || transcoderCodec_ != codec) {
        transcoder_ = decoders_->createDecoder(codec);
        transcoderCodec_ = codec;
    }
    if (!transcoder_) return false;
    transcodeDesc_.reset(fmt);
    transcodeDesc_.data = data;
    transcodeDesc_.dataLength = length;
    transcodeDesc_.dataOwner = this;
    // Speex packets may hold any number of frames: decode until they end.
    int want = codec == soundformat::kSpeex ? 320 * 64 : streamsound::samplesPerBlock(fmt, length, 0);
    if (codec == soundformat::kG711ALaw || codec == soundformat::kG711MuLaw) want = length;
    transcodeDesc_.sampleCount = want;
    transcoder_->setup(&transcodeDesc_, 1, 0);
    transcodePcm_.resize(size_t(std::max(want, 1)));
    int n = std::max(0, transcoder_->decode(transcodePcm_.data(), want, 0));
    if (n <= 0) return false;
    const int m = streamsound::transcodedSamples(fmt, length, n);
    if (m <= 0) return false;
    transcodeOut_.resize(size_t(m));
    streamsound::stretchLinear(transcodePcm_.data(), n, transcodeOut_.data(), m);
    transcoded_.resize(1 + size_t(m) * sizeof(int16_t));
    transcoded_[0] = uint8_t(to);
    std::memcpy(transcoded_.data() + 1, transcodeOut_.data(), size_t(m) * sizeof(int16_t));
    return true;
}

bool StreamSoundPlayer::idle() {
    CriticalSectionGuard hold(lock_);
    return idle_;
}

bool StreamSoundPlayer::hasData() {
    CriticalSectionGuard hold(lock_);
    return !idle_ && buffered_ > 0;
}

int StreamSoundPlayer::bufferedMs() {
    CriticalSectionGuard hold(lock_);
    return buffered_;
}

bool StreamSoundPlayer::isBuffering() {
    CriticalSectionGuard hold(lock_);
    return buffering_;
}

int StreamSoundPlayer::skipMs() {
    CriticalSectionGuard hold(lock_);
    return skip_;
}

int StreamSoundPlayer::targetMs() {
    CriticalSectionGuard hold(lock_);
    return estimator_.targetMs();
}

int StreamSoundPlayer::format() {
    CriticalSectionGuard hold(lock_);
    return formatByte_;
}

int StreamSoundPlayer::concealedFrames() {
    CriticalSectionGuard hold(jitterLock_);
    return concealedFrames_;
}

int StreamSoundPlayer::longestConcealedRun() {
    CriticalSectionGuard hold(jitterLock_);
    return longestConcealRun_;
}

int32_t StreamSoundPlayer::clock() {
    CriticalSectionGuard hold(lock_);
    if (idle_ || buffered_ <= 0 || output_->isHeld() || clockUpdated_ < 0) return clockReported_;
    // Between hand-backs the clock runs with the host clock, but no further
    // than the blocks handed back next end: the output hands them back by
    // its own clock (routed: on a tick, which a busy machine makes late), and
    // each sets the clock to where it ends. What it read before holds while
    // that end is ahead of it: a block handed back that ends before a read
    // which ran on (the first of a buffer's, or of a late tick's) never sets
    // it back.
    const int64_t ran = clockStamp_ + (nowMs() - clockUpdated_);
    const int64_t bound = output_->nextHandBackEnd(clockStamp_);
    clockReported_ = int32_t(std::min(std::max<int64_t>(clockReported_, ran), bound));
    return clockReported_;
}

StreamBlock* StreamSoundPlayer::takeBlock(int capacity) {
    CriticalSectionGuard hold(lock_);
    StreamBlock* found = nullptr;
    for (auto it = blocks_.begin(); it != blocks_.end();) {
        StreamBlock* b = it->get();
        if (b->free && !found && int(b->data.size()) == capacity) {
            found = b;
        } else if (b->free && int(b->data.size()) != capacity) {
            it = blocks_.erase(it);
            continue;
        }
        ++it;
    }
    if (!found) {
        blocks_.push_back(std::make_unique<StreamBlock>());
        found = blocks_.back().get();
        found->data.assign(size_t(capacity), 0);
    }
    found->free = false;
    found->length = found->duration = 0;
    found->timestamp = 0;
    return found;
}

void StreamSoundPlayer::freeBlock(StreamBlock* block) {
    CriticalSectionGuard hold(lock_);
    block->free = true;
}

void StreamSoundPlayer::queueOrKeep(StreamBlock* block) {
    CriticalSectionGuard hold(lock_);
    if (!output_->queueBlock(block)) kept_.push_back(block);
}

void StreamSoundPlayer::releaseOutput() {
    // Blocks decoded during the hold play first, in their order.
    std::vector<StreamBlock*> kept;
    {
        CriticalSectionGuard hold(lock_);
        kept.swap(kept_);
        output_->release(kept);
    }
}

void StreamSoundPlayer::blockPlayed(StreamBlock* block) {
    CriticalSectionGuard hold(lock_);
    output_->acknowledge(block);
    if (block->free) return;
    block->free = true;
    buffered_ = std::max(0, buffered_ - block->duration);
    if (block->timestamp < clockStamp_ - kTimestampsSetBackMs) {
        // Timestamps set back (a seek the player was not flushed for): the
        // clock follows them.
        clockStamp_ = clockReported_ = block->timestamp;
    } else {
        // A block of one hand-back after a later one, or the speed filter's
        // held-back tail (which ends up to a filter block before the block
        // played ahead of it), never sets the clock back.
        clockStamp_ = std::max(clockStamp_, block->timestamp);
    }
    clockUpdated_ = nowMs();
    // Played dry while catching up (the stream ended, or its data is late):
    // what the speed filter holds back plays next.
    if (buffered_ < 1 && scaler_ && output_->isRunning()) drainScaler();
    if (buffered_ < 1 && !isVoiceCodec() && !useJitterBuffer_) {
        buffering_ = true;
        // Played dry: the clock holds where the last block ended until a
        // block of the data that comes again has played (counted from 0 it
        // went back to the start for the length of a block).
        clockReported_ = std::max(clockReported_, clockStamp_);
        clockUpdated_ = -1;
    }
}

void StreamSoundPlayer::flush(bool releaseBlocks) {
    // The output hands its queued blocks back first.
    output_->stop();
    {
        CriticalSectionGuard hold(lock_);
        for (StreamBlock* b : kept_) b->free = true;
        kept_.clear();
        if (releaseBlocks) blocks_.clear();
        decoder_.reset();
        scaler_.reset();
        buffering_ = idle_ = true;
        buffered_ = 0;
        skip_ = 0;
        clockStamp_ = clockReported_ = 0;
        clockUpdated_ = -1;
    }
    CriticalSectionGuard hold(jitterLock_);
    if (jitter_) jitter_buffer_reset(jitter_);
    voiceDecoder_.reset();
    packetRead_ = packetFrames_ = 0;
    concealRun_ = 0;
}

void StreamSoundPlayer::changeFormat(int formatByte) {
    int oldCodec = soundformat::codec(formatByte_);
    int newCodec = soundformat::codec(formatByte);
    flush(true);
    bool oldSpeex = oldCodec == soundformat::kSpeex, newSpeex = newCodec == soundformat::kSpeex;
    if (isVoiceCodecFormat(formatByte_) && isVoiceCodecFormat(formatByte) && oldSpeex != newSpeex)
        makeJitterBuffer(newSpeex ? 10 : 20);
    // The output plays in the stream's own format. The old one (stopped by
    // the flush) goes away outside the lock its callback takes.
    auto output = std::make_unique<StreamSoundOutput>(this, formatByte, route_ ? &*route_ : nullptr);
    {
        CriticalSectionGuard hold(lock_);
        formatByte_ = formatByte;
        desc_.reset(formatByte);
        estimator_.restart();
        scaler_.reset();
        output_.swap(output);
    }
}

int StreamSoundPlayer::push(StreamMessage& message, const SoundXform* displayXform) {
    SoundXform trailer;
    bool hasTrailer = streamsound::takeTransformTrailer(message, &trailer);
    const uint8_t* bytes = message.payload();
    int length = int(message.payloadLength());
    const uint32_t t = message.timestamp();
    int target;
    bool voice;
    {
        CriticalSectionGuard hold(lock_);
        idle_ = length == 0;
        target = estimator_.targetMs();
        voice = isVoiceCodec() || useJitterBuffer_;
    }

    if (length == 0) {
        bool release = false;
        {
            CriticalSectionGuard hold(lock_);
            skip_ = 0;
            estimator_.pause();
            // The data ends here: what the speed filter holds back is its
            // last part.
            if (scaler_) drainScaler();
            if (buffering_ && buffered_ > 0) {
                buffering_ = false;
                release = true;
            }
            scaler_.reset();
        }
        if (release) releaseOutput();
        return 0;
    }

    int fmt = bytes[0];
    int current;
    {
        CriticalSectionGuard hold(lock_);
        current = fmt == formatByte_ ? desc_.sampleCount : 0;
    }
    int rate = streamsound::outputRate(fmt);
    int samples = streamsound::samplesPerBlock(fmt, length - 1, current, bytes + 1);
    int duration = streamsound::durationMs(samples, rate);
    {
        CriticalSectionGuard hold(lock_);
        if (skip_ > 0) {
            skip_ = std::max(0, skip_ - duration);
            return 0;
        }
        if (buffered_ >= DelayEstimator::kMaxMs && !voice) {
            // Everything until the buffer is back at the target is dropped.
            skip_ = std::max(0, DelayEstimator::kMaxMs - target - duration);
            return 0;
        }
    }

    bool transcodeOff;
    {
        CriticalSectionGuard hold(lock_);
        transcodeOff = transcodeOff_;
    }
    if (!transcodeOff && transcode(fmt, bytes + 1, length - 1)) {
        // From here on the message is the PCM one.
        bytes = transcoded_.data();
        length = int(transcoded_.size());
        fmt = bytes[0];
        {
            CriticalSectionGuard hold(lock_);
            current = fmt == formatByte_ ? desc_.sampleCount : 0;
        }
        rate = streamsound::outputRate(fmt);
        samples = streamsound::samplesPerBlock(fmt, length - 1, current, bytes + 1);
        duration = streamsound::durationMs(samples, rate);
    }

    if (fmt != format()) {
        // Configuration messages of five bytes do not switch the stream.
        if (length == 5 && (fmt == 11 || fmt == 15)) return 0;
        changeFormat(fmt);
        CriticalSectionGuard hold(lock_);
        // The flush marked the player idle; this message has data.
        idle_ = false;
    }

    std::optional<SoundXform> xform;
    {
        CriticalSectionGuard hold(lock_);
        desc_.sampleCount = samples;
        voice = isVoiceCodec() || useJitterBuffer_;
        // The output of a new format is made here: the hold comes after it.
        if (buffering_ && !voice && !output_->isHeld()) output_->hold();
        estimator_.add(t, duration, nowMs());
        // Transforms apply only when the timeline shows something.
        if (displayXform) {
            SoundXform x;
            if (streamXform_)
                SoundXform::concat(&x, x, *streamXform_);
            else if (hasTrailer)
                SoundXform::concat(&x, x, trailer);
            else
                SoundXform::concat(&x, x, *displayXform);
            SoundXform::concat(&x, x, globalXform_);
            xform = x;
        }
        payload_.assign(bytes + 1, bytes + length);
        desc_.data = payload_.data();
        desc_.dataLength = length - 1;
        desc_.dataOwner = this;
        if (!decoder_ && !voice) {
            decoder_ = decoders_->createDecoder(soundformat::codec(fmt));
            // AAC needs the stream's configuration before its first frame.
            if (decoder_ && soundformat::codec(fmt) == soundformat::kAac && codecConfig_.size() > 1) {
                codecConfigDesc_.reset(codecConfig_[0]);
                codecConfigDesc_.data = codecConfig_.data() + 1;
                codecConfigDesc_.dataLength = int(codecConfig_.size() - 1);
                codecConfigDesc_.dataOwner = this;
                decoder_->setup(&codecConfigDesc_, 1, 0);
            }
        }
    }
    // Outside the player's lock: starting the queue fills its buffers, and
    // in voice mode that takes the jitter buffer's lock before the player's.
    output_->open();

    if (voice) {
        {
            CriticalSectionGuard hold(jitterLock_);
            JitterBufferPacket p{};
            p.data = reinterpret_cast<char*>(payload_.data());
            p.len = spx_uint32_t(length - 1);
            p.timestamp = t;
            if (duration > 0) jitterSpan_ = duration;
            p.span = spx_uint32_t(jitterSpan_);
            voiceXform_ = xform;
            if (jitter_) jitter_buffer_put(jitter_, &p);
        }
        bool held = output_->isHeld();
        {
            CriticalSectionGuard hold(lock_);
            buffering_ = false;
        }
        if (held) releaseOutput();
        return to44k(samples, rate);
    }

    if (!decoder_) return to44k(samples, rate);
    const bool mp3 = soundformat::codec(fmt) == soundformat::kMp3;
    // The frame decoders keep their state (and AAC its configuration).
    const bool keepState = mp3 || soundformat::codec(fmt) == soundformat::kAac;
    if (mp3) {
        // A message is one piece of a longer sound: the decoder carries its
        // bit reservoir and a split frame on to the next message, and counts
        // the message's samples from its frame headers.
        desc_.complete = false;
        desc_.packet = true;
    }
    decoder_->setup(&desc_, keepState ? 0 : 1, mp3 ? 1 : 0);
    int decoded = 0;
    // MP3 messages may hold several blocks.
    for (int rounds = 0; rounds < 64; ++rounds) {
        int n = 0;
        decodeBlock(t, xform ? &*xform : nullptr, &n);
        decoded += n;
        if (!mp3 || n <= 0) break;
    }
    return decoded > 0 ? to44k(decoded, rate) : to44k(samples, rate);
}

void StreamSoundPlayer::decodeBlock(uint32_t t, const SoundXform* xform, int* decodedOut) {
    *decodedOut = 0;
    int fmt, samples;
    {
        CriticalSectionGuard hold(lock_);
        fmt = formatByte_;
        samples = desc_.sampleCount;
    }
    if (samples <= 0) return;
    const int bpf = soundformat::bytesPerFrame(fmt);
    const int rate = streamsound::outputRate(fmt);
    const int capacity = samples * bpf + kBlockSlack;
    StreamBlock* b = takeBlock(capacity);
    int n = decoder_->decode(b->data.data(), samples, 0);
    if (n <= 0) {
        freeBlock(b);
        return;
    }
    *decodedOut = n;
    const int decodedFrames = n;
    const bool sixteen = soundformat::is16Bit(fmt);
    auto* pcm = reinterpret_cast<int16_t*>(b->data.data());
    if (xform && sixteen) applySoundXform(pcm, n, fmt, *xform);

    bool release = false;
    {
        CriticalSectionGuard hold(lock_);
        // A target shorter than one block could never be met: a stream of
        // long blocks (ADPCM's 4,096 frames) with one block waiting ahead
        // is not behind.
        const int target = estimator_.targetMs();
        const int catchUpTarget = std::max(target, streamsound::durationMs(n, rate));
        int speed = sixteen ? streamsound::catchUpSpeed(buffered_, catchUpTarget) : 0;
        // The pitch-keeping filter takes at most 4,096 frames: a longer
        // block plays unchanged rather than being lost.
        if (!soundformat::isStereo(fmt) && n > TimeScaleFilter::kMaxFrames) speed = -1;
        if (speed > 0) {
            if (!scaler_) {
                if (soundformat::isStereo(fmt))
                    scaler_ = std::make_unique<FrameDropFilter>();
                else
                    scaler_ = std::make_unique<TimeScaleFilter>();
            }
            n = scaler_->process(pcm, n, speed, capacity, &desc_);
        } else if (speed == 0 && scaler_ && sixteen) {
            // What the scaler still holds comes out with this block.
            n = scaler_->process(pcm, n, 0, capacity, &desc_);
        }
        b->length = n * bpf;
        b->duration = streamsound::durationMs(n, rate);
        b->timestamp = int32_t(t + uint32_t(b->duration));
        // Held back by the speed filter, the input's last frames end here.
        inputEnd_ = int32_t(t + uint32_t(streamsound::durationMs(decodedFrames, rate)));
        buffered_ += b->duration;
        if (b->duration > 0)
            queueOrKeep(b);
        else
            b->free = true;
        if (buffering_ && buffered_ >= target) {
            buffering_ = false;
            release = true;
        }
    }
    if (release) releaseOutput();
}

void StreamSoundPlayer::drainScaler() {
    CriticalSectionGuard hold(lock_);
    if (!scaler_) return;
    const int fmt = formatByte_;
    const int bpf = soundformat::bytesPerFrame(fmt);
    const int rate = streamsound::outputRate(fmt);
    const int capacity = TimeScaleFilter::kMaxFrames * bpf + kBlockSlack;
    // Nothing held back (the steady state, asked on every callback): the
    // filter's drain is done without a block of its own.
    if (scaler_->heldFrames() == 0) {
        int16_t none[2];
        scaler_->drain(none, 0);
        return;
    }
    StreamBlock* b = takeBlock(capacity);
    const int n = scaler_->drain(reinterpret_cast<int16_t*>(b->data.data()), capacity / bpf);
    if (n <= 0) {
        freeBlock(b);
        return;
    }
    b->length = n * bpf;
    b->duration = streamsound::durationMs(n, rate);
    b->timestamp = inputEnd_;
    buffered_ += b->duration;
    if (b->duration > 0)
        queueOrKeep(b);
    else
        b->free = true;
}

int StreamSoundPlayer::voiceFrame(int16_t* out, int room) {
    if (packetRead_ >= packetFrames_) {
        if (!jitter_) return 0;
        const int fmt = formatByte_;
        const int codec = soundformat::codec(fmt);
        if (!voiceDecoder_) voiceDecoder_ = decoders_->createDecoder(codec);
        if (!voiceDecoder_) return 0;
        packetBytes_.resize(4096);
        JitterBufferPacket p{};
        p.data = reinterpret_cast<char*>(packetBytes_.data());
        p.len = spx_uint32_t(packetBytes_.size());
        spx_int32_t offset = 0;
        int r = jitter_buffer_get(jitter_, &p, jitterSpan_, &offset);
        const int rate = streamsound::outputRate(fmt);
        packetRead_ = packetFrames_ = 0;
        if (r == JITTER_BUFFER_OK) {
            voiceDesc_.reset(fmt);
            voiceDesc_.data = packetBytes_.data();
            voiceDesc_.dataLength = int(p.len);
            voiceDesc_.sampleCount = streamsound::samplesPerBlock(fmt, int(p.len), 0);
            voiceDecoder_->setup(&voiceDesc_, 1, 0);
            packetPcm_.resize(size_t(std::max(voiceDesc_.sampleCount, 1)));
            packetFrames_ = std::max(0, voiceDecoder_->decode(packetPcm_.data(), voiceDesc_.sampleCount, 0));
            voiceStamp_ = int32_t(p.timestamp);
            concealRun_ = 0;
        } else if (concealRun_ < kMaxConcealed) {
            // A missing packet, or one to insert: its span is made up from
            // what came before.
            int span = p.span > 0 ? int(p.span) : jitterSpan_;
            int want = int(int64_t(span) * rate / 1000);
            packetPcm_.resize(size_t(std::max(want, 1)));
            while (packetFrames_ < want) {
                int n = voiceDecoder_->conceal(packetPcm_.data() + packetFrames_, want - packetFrames_);
                if (n <= 0) break;
                packetFrames_ += n;
            }
            if (packetFrames_ > 0) {
                ++concealRun_;
                ++concealedFrames_;
                longestConcealRun_ = std::max(longestConcealRun_, concealRun_);
            }
            voiceStamp_ = int32_t(p.timestamp);
        } else {
            voiceStamp_ = int32_t(p.timestamp);
        }
        // Quiet speech lets the delay follow the network; the library
        // stops adjusting by itself once this is called.
        if (voiceDecoder_->activity() < 30) jitter_buffer_update_delay(jitter_, &p, &offset);
        jitter_buffer_tick(jitter_);
        if (packetFrames_ <= 0) return 0;
    }
    int n = std::min(room, packetFrames_ - packetRead_);
    std::memcpy(out, packetPcm_.data() + packetRead_, size_t(n) * sizeof(int16_t));
    packetRead_ += n;
    return n;
}

void StreamSoundPlayer::refill(int queued) {
    {
        CriticalSectionGuard hold(lock_);
        if (!isVoiceCodec() && !useJitterBuffer_) {
            // With no more than the next block would play at normal speed
            // behind left to play, what the speed filter holds back goes
            // out now, after the blocks still queued: left until the output
            // has run dry, it would be heard after a gap (a mixer fills the
            // rest of its buffer with silence, and the blocks it pulled come
            // back only on the tick). What is left is the output's own
            // count: a long block partly played still counts whole in the
            // buffer until it comes back.
            if (scaler_ && output_->isRunning() &&
                streamsound::catchUpSpeed(output_->queuedMs(), estimator_.targetMs()) == 0)
                drainScaler();
            return;
        }
    }
    // Voice blocks are made only while fewer than five are queued.
    if (queued >= 5) return;
    CriticalSectionGuard hold(jitterLock_);
    int fmt, samples;
    {
        CriticalSectionGuard guard(lock_);
        fmt = formatByte_;
        samples = desc_.sampleCount > 0 ? desc_.sampleCount : streamsound::samplesPerBlock(fmt, 0, 0);
    }
    const int bpf = soundformat::bytesPerFrame(fmt);
    const int rate = streamsound::outputRate(fmt);
    for (int made = 0; made < 2 && queued + made < 5; ++made) {
        StreamBlock* b = takeBlock(samples * bpf + kBlockSlack);
        auto* pcm = reinterpret_cast<int16_t*>(b->data.data());
        int32_t start = 0;
        int filled = 0;
        while (filled < samples) {
            int n = voiceFrame(pcm + filled, samples - filled);
            if (n <= 0) break;
            if (filled == 0) start = voiceStamp_ + int32_t(int64_t(packetRead_ - n) * 1000 / rate);
            filled += n;
        }
        if (filled == 0) {
            freeBlock(b);
            break;
        }
        if (voiceXform_) applySoundXform(pcm, filled, fmt, *voiceXform_);
        CriticalSectionGuard guard(lock_);
        b->length = filled * bpf;
        b->duration = streamsound::durationMs(filled, rate);
        b->timestamp = start + b->duration;
        buffered_ += b->duration;
        if (!output_->queueBlock(b)) {
            buffered_ -= b->duration;
            b->free = true;
        }
    }
}

} // namespace player
