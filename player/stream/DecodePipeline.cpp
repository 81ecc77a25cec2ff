#include "player/stream/DecodePipeline.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "player/media/AudioDecompressor.h"
#include "player/media/PlatformVideoSession.h"
#include "player/media/StreamMessage.h"
#include "player/stream/PlatformVideoDecoder.h"
#include "player/stream/SoftwareDecoders.h"

namespace player {

// ---- DecodeUnit ----

DecodeUnit::~DecodeUnit() = default;

void DecodeUnit::release() {
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if (message)
        delete message;
    else if (ownsBuffer)
        delete[] data;
    delete this;
}

DecodeUnit* DecodeUnit::copyOf(int32_t kind, int32_t timeMs, const uint8_t* bytes, int32_t size,
                               int32_t frameClass) {
    auto* unit = new DecodeUnit();
    unit->kind = kind;
    unit->timeMs = timeMs;
    unit->frameClass = frameClass;
    unit->headerLength = 1;
    if (bytes && size > 0) {
        auto* copy = new uint8_t[size_t(size)];
        std::memcpy(copy, bytes, size_t(size));
        unit->data = copy;
        unit->size = size;
        unit->ownsBuffer = true;
    }
    return unit;
}

namespace VantelVideo {

void MediaCapabilities::setVideo(const int32_t* list, int32_t n) {
    for (int32_t i = 0; i < n && i < videoCapacity && videoCodecs; ++i) videoCodecs[i] = list[i];
    videoCount = n;
}

void MediaCapabilities::setAudio(const int32_t* list, int32_t n) {
    for (int32_t i = 0; i < n && i < audioCapacity && audioFormats; ++i) audioFormats[i] = list[i];
    audioCount = n;
}

// ---- PipelineHost ----

PipelineHost::PipelineHost(void* core, bool accelerated, VideoDisplayContext* display,
                           PlatformCriticalSection* frameSinkLock)
    : accelerated_(accelerated), core_(core), display_(display),
      lock_(frameSinkLock ? frameSinkLock : &ownLock_) {
    pool_.setCount(8);
    pool_.setCount(0);
}

PipelineHost::~PipelineHost() {
    reset();
}

YuvFrameBuffer* PipelineHost::acquireFrameObject() {
    {
        CriticalSectionGuard guard(*lock_);
        while (pool_.count()) {
            DecodedFrame* record = pool_.removeLast();
            YuvFrameBuffer* frame = record->buffer;
            record->buffer = nullptr;
            if (!frame) {
                disposeFrameRecord(*record);
                delete record;
                continue;
            }
            delete record;
            return frame;
        }
    }
    return new YuvFrameBuffer();
}

YuvFrameBuffer* PipelineHost::frameBuffer(int32_t width, int32_t height, int32_t format) {
    (void)width;
    (void)height;
    (void)format;
    return acquireFrameObject();
}

VideoTexture* PipelineHost::textureFor(int32_t width, int32_t height) {
    if (!accelerated_ || !display_ || width <= 0 || height <= 0) return nullptr;
    CriticalSectionGuard guard(*lock_);
    for (LentTexture& t : textures_) {
        if (t.lent || t.display != display_ || t.texture->references() != 1) continue;
        if ((t.texture->width() != width || t.texture->height() != height) &&
            !t.texture->resize(width, height))
            continue;
        t.lent = true;
        ++texturedFrames_;
        return t.texture;
    }
    // Free textures of another display go first; past the limit frames go
    // through frame buffers.
    textures_.erase(std::remove_if(textures_.begin(), textures_.end(),
                                   [this](const LentTexture& t) {
                                       if (t.lent || t.display == display_ || t.texture->references() != 1)
                                           return false;
                                       t.texture->dropRef();
                                       return true;
                                   }),
                    textures_.end());
    if (int32_t(textures_.size()) >= kMaxTextures) return nullptr;
    VideoTexture* texture = display_->createYuvTexture();
    if (!texture) return nullptr;
    if (!texture->resize(width, height)) {
        texture->dropRef();
        return nullptr;
    }
    textures_.push_back({texture, display_, true});
    holdsResources_ = true;
    ++texturedFrames_;
    return texture;
}

void PipelineHost::setDisplay(VideoDisplayContext* display) {
    CriticalSectionGuard guard(*lock_);
    display_ = display;
}

VideoTexture* PipelineHost::currentRenderObject() {
    if (!accelerated_ || !display_) return nullptr;
    CriticalSectionGuard guard(*lock_);
    if (!renderObject_) renderObject_ = display_->createYuvTexture();
    if (renderObject_) holdsResources_ = true;
    return renderObject_;
}

VideoTexture* PipelineHost::renderFrame() {
    return currentRenderObject();
}

VideoTexture* PipelineHost::createTexture(int32_t format) {
    (void)format;
    if (!display_ || !accelerated_) return nullptr;
    VideoTexture* texture = display_->createYuvTexture();
    if (texture) holdsResources_ = true;
    return texture;
}

MediaComponent* PipelineHost::platformDecoder(int32_t codec, int32_t audioCodec) {
    if (codec != PlatformVideoSession::kCodec || audioCodec != kNoCodec || !display_) return nullptr;
    std::unique_ptr<HardwareVideoDecoder> found(display_->hardwareDecoder(codec, accelerated_ ? 1 : 0));
    // Only a decoder that decodes the stream's units can be a component.
    auto* session = dynamic_cast<PlatformVideoSession*>(found.get());
    if (!session) return nullptr;
    found.release();
    return new PlatformVideoDecoder(std::unique_ptr<PlatformVideoSession>(session));
}

void PipelineHost::recycleFrameObject(YuvFrameBuffer* frame) {
    if (!frame) return;
    auto* record = new DecodedFrame();
    record->buffer = frame;
    CriticalSectionGuard guard(*lock_);
    pool_.append(record);
}

PixelSurface* PipelineHost::createSurface(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || width > 32766 || height > 32766) return nullptr;
    auto* surface = new PixelSurface();
    surface->width = width;
    surface->height = height;
    surface->pixels.assign(size_t(width) * size_t(height), 0xFF000000u);
    return surface;
}

void PipelineHost::textureUnused(VideoTexture* texture) {
    if (!texture) return;
    CriticalSectionGuard guard(*lock_);
    for (LentTexture& t : textures_)
        if (t.texture == texture) t.lent = false;
}

void PipelineHost::returnFrame(DecodedFrame& frame) {
    recycleFrameObject(frame.buffer);
    textureUnused(frame.texture);
    delete static_cast<PixelSurface*>(frame.surface);
    frame = DecodedFrame();
}

void PipelineHost::disposeFrameRecord(DecodedFrame& frame) {
    delete frame.buffer;
    delete static_cast<PixelSurface*>(frame.surface);
    frame = DecodedFrame();
}

void PipelineHost::releaseResources() {
    CriticalSectionGuard guard(*lock_);
    while (pool_.count()) {
        DecodedFrame* record = pool_.removeLast();
        disposeFrameRecord(*record);
        delete record;
    }
}

void PipelineHost::reset() {
    releaseResources();
    CriticalSectionGuard guard(*lock_);
    delete renderObject_;
    renderObject_ = nullptr;
    // A plane showing one keeps it until it shows another.
    for (LentTexture& t : textures_) t.texture->dropRef();
    textures_.clear();
    holdsResources_ = false;
}

// ---- the decoder table ----

namespace {

MediaComponent* hostPlatformDecoder(PipelineHost* host) {
    return host ? host->platformDecoder(7, kNoCodec) : nullptr;
}

} // namespace

const DecoderRow decoderTable[6] = {
    {nullptr, hostPlatformDecoder, 7, true},       {createVp6Decoder, nullptr, 4, false},
    {createVp6Decoder, nullptr, 5, false},         {createSparkDecoder, nullptr, 2, false},
    {createScreenVideoDecoder, nullptr, 3, false}, {createScreenVideoDecoder, nullptr, 6, false},
};

// ---- the listener proxy ----

void PipelineListenerProxy::decodeKindChanged(int32_t a, int32_t kind) {
    pipeline_->storeKindPair(a, kind);
    if (target)
        target->decodeKindChanged(pipeline_->outFormat().kindValue, pipeline_->outFormat().decodeKind);
}

void PipelineListenerProxy::finished(int32_t kind) {
    if (pipeline_->endOfStreamSeen() && target) target->finished(kind);
}

void PipelineListenerProxy::videoSizeChanged(int32_t width, int32_t height) {
    if (target) target->videoSizeChanged(width, height);
}

void PipelineListenerProxy::reinitRequired(int32_t kind, int32_t code) {
    if (kind == kAudioKind)
        audioError = code;
    else
        videoError = code;
}

void PipelineListenerProxy::feedStateChanged() {
    if (target) target->feedStateChanged();
}

void PipelineListenerProxy::report() {
    if (target) target->report();
}

void PipelineListenerProxy::releaseFrame() {
    pipeline_->resetFramePool();
    if (target) target->releaseFrame();
}

void PipelineListenerProxy::claimDecoder() {
    if (target) target->claimDecoder();
}

void PipelineListenerProxy::setAudioReady() {
    if (target) target->setAudioReady();
}

// ---- the pipeline ----

const int32_t DecodePipeline::kVideoCodecs[6] = {4, 5, 2, kNoCodec, 3, 6};
const int32_t DecodePipeline::kAudioFormats[13] = {0x20, 0xE0, 0xA0, 0x60, 0x50, 0x40,    0xB0,
                                                   0x10, 0x70, 0x80, 0x00, 0x30, kNoCodec};

DecodePipeline::DecodePipeline(DecoderHost* player) : player_(player) {}

DecodePipeline::~DecodePipeline() {
    closeDown(false);
    delete framePool_;
}

void DecodePipeline::setOutFlags(int32_t flags) {
    outFormat_.flags = flags;
    framesOnDemand_.store((flags & ComponentOpenInfo::kFramesOnDemand) != 0, std::memory_order_release);
}

void DecodePipeline::storeKindPair(int32_t a, int32_t kind) {
    if (a) outFormat_.kindValue = a;
    if (kind) outFormat_.decodeKind = kind;
}

void DecodePipeline::resetFramePool() {
    if (framePool_) framePool_->reset();
}

bool DecodePipeline::queryCapabilities(int32_t reserved, MediaCapabilities& caps) {
    (void)reserved;
    caps.setVideo(kVideoCodecs, 6);
    caps.setAudio(kAudioFormats, 13);
    caps.kind = 2;
    return true;
}

void DecodePipeline::stopThreads() {
    running_ = false;
    videoRunning_ = false;
    wakeEvent_.signal();
    audioThread_.stop(kStopLimitMs);
    videoThread_.stop(kStopLimitMs);
}

void DecodePipeline::releaseVideoDecoderLocked() {
    if (videoDecoder_) videoDecoder_->release();
    videoDecoder_ = nullptr;
}

void DecodePipeline::closeDown(bool keepVideo) {
    stopThreads();
    delete pcmRing_;
    pcmRing_ = nullptr;
    if (audioDecoder_) audioDecoder_->release();
    audioDecoder_ = nullptr;
    if (savedAvcConfig_) savedAvcConfig_->release();
    savedAvcConfig_ = nullptr;
    if (pendingAudio_) pendingAudio_->release();
    pendingAudio_ = nullptr;
    if (!keepVideo) {
        if (pendingVideo_) pendingVideo_->release();
        pendingVideo_ = nullptr;
        if (framePool_) framePool_->reset();
        audioQueue_.flush(false);
        videoQueue_.flush(false);
        CriticalSectionGuard guard(componentLock_);
        releaseVideoDecoderLocked();
    }
}

bool DecodePipeline::startAudio() {
    running_ = true;
    return audioThread_.start(&DecodePipeline::audioEntry, this, TSafeThread::kModeStream,
                              "DecodePipelineAudio", nullptr);
}

bool DecodePipeline::startVideo() {
    videoRunning_ = true;
    return videoThread_.start(&DecodePipeline::videoEntry, this, TSafeThread::kModeStream,
                              "DecodePipelineVideo", nullptr);
}

bool DecodePipeline::selectVideoDecoder(int32_t firstRow) {
    if (format_.videoCodec == kNoCodec) return true;
    DecoderConfig copy = format_;
    copy.audioFormat = kNoCodec;
    copy.listener = &proxy_;
    for (int32_t r = firstRow; r <= 5; ++r) {
        const DecoderRow& row = decoderTable[r];
        if (row.codec != format_.videoCodec) continue;
        if (row.hardware && format_.softwareOnly) continue;
        MediaComponent* decoder;
        {
            CriticalSectionGuard guard(componentLock_);
            decoder = row.createWithHost ? row.createWithHost(format_.host) : row.createWithPlayer(player_);
            videoDecoder_ = decoder;
        }
        if (!decoder) continue;
        ComponentOpenInfo info;
        MediaCapabilities caps;
        decoder->queryCapabilities(0, caps);
        info.clearName();
        bool accepted = decoder->configure(copy, info);
        if (accepted && (format_.flags & DecoderConfig::kRefuseVendorFlag)) {
            info.name[ComponentOpenInfo::kNameLength - 1] = 0;
            if (std::strstr(info.name, DecoderConfig::kRefusedVendor)) accepted = false;
        }
        if (!accepted) {
            CriticalSectionGuard guard(componentLock_);
            releaseVideoDecoderLocked();
            continue;
        }
        decoderRow_ = r;
        outFormat_.decodeKind = info.decodeKind;
        setOutFlags(info.flags);
        proxy_.videoError = 0;
        if (hasRestartTime_) decoder->flushTo(restartTimeMs_);
        return true;
    }
    return false;
}

void DecodePipeline::onVideoError(int32_t kind, int32_t code) {
    if (kind == DecoderEvents::kVideoKind && code == 3 && videoDecoder()) {
        {
            CriticalSectionGuard guard(componentLock_);
            releaseVideoDecoderLocked();
        }
        if (selectVideoDecoder(decoderRow_ + 1)) {
            if (savedAvcConfig_) {
                savedAvcConfig_->addRef();
                MediaComponent* decoder = videoDecoder();
                if (!decoder || !decoder->push(savedAvcConfig_, 0)) savedAvcConfig_->release();
            }
            decoderChangedMark_ = true;
            if (DecoderEvents* listener = proxy_.target) {
                listener->decodeKindChanged(outFormat_.kindValue, outFormat_.decodeKind);
                listener->backBufferSeek();
            }
            return;
        }
    }
    if (DecoderEvents* listener = proxy_.target) listener->reinitRequired(kind, code);
}

bool DecodePipeline::configure(const DecoderConfig& format, ComponentOpenInfo& info) {
    if (format.outputMode == DecoderConfig::kPresentsItself) return false;
    closeDown(false);
    currentTimeMs_ = 0;
    restartTimeMs_ = 0;
    hasRestartTime_ = false;
    droppedBeforeDecode_ = 0;
    lookaheadMs_ = format.queueLimitMs;
    awaitingFirstFrame_ = true;
    endOfStreamSeen_ = false;
    audioDrained_ = videoDrained_ = false;
    audioPlayedOut_ = false;
    decoderChangedMark_ = false;
    proxy_.target = format.listener;
    format_ = format;
    outFormat_ = info;
    setOutFlags(info.flags);
    if (!selectVideoDecoder(0)) return false;
    if (!framePool_) framePool_ = new FramePool(this, 1, 1);
    audioDecoder_ = new AudioDecoder(player_);
    proxy_.audioError = 0;
    if (format.audioFormat != kNoCodec) {
        DecoderConfig audio = format;
        audio.videoCodec = kNoCodec;
        audio.outputMode = DecoderConfig::kDecodeToFrames;
        audio.listener = &proxy_;
        ComponentOpenInfo audioInfo = outFormat_;
        if (!audioDecoder_->configure(audio, audioInfo)) return false;
        const int32_t decodeKind = outFormat_.decodeKind, flags = outFormat_.flags;
        outFormat_ = audioInfo;
        outFormat_.decodeKind = decodeKind;
        outFormat_.flags = flags;
    }
    info = outFormat_;
    pcmRing_ = new PcmRing(this, 4096, 10);
    if (outFormat_.sampleRate > 0 && outFormat_.bytesPerFrame() > 0)
        pcmRing_->setBytesPerSecond(outFormat_.sampleRate * outFormat_.bytesPerFrame());
    startAudio();
    if (videoDecoder()) startVideo();
    return true;
}

void DecodePipeline::resync(int32_t timeMs, const uint32_t format[2]) {
    if (DecoderEvents* listener = format_.listener) listener->resync(timeMs, format);
}

bool DecodePipeline::push(DecodeUnit* unit, int32_t allowReorder) {
    (void)allowReorder;
    if (!unit) return true;
    const int32_t limit = lookaheadMs_.load();
    switch (unit->kind) {
    case DecodeUnit::kAudio:
    case DecodeUnit::kAudioGap:
    case DecodeUnit::kAudioFormat:
        if (limit != 0 && audioQueue_.span() >= limit) return false;
        audioQueue_.push(unit);
        return true;
    case DecodeUnit::kVideo:
    case DecodeUnit::kVideoFormat:
        if (limit != 0 && videoQueue_.span() >= limit && unit->timeMs > currentTimeMs_.load()) return false;
        videoQueue_.push(unit);
        if (videoQueue_.span() == 0) wakeEvent_.signal();
        return true;
    default:
        unit->release();
        return true;
    }
}

void DecodePipeline::getStats(StreamDecodeStats& stats) {
    {
        CriticalSectionGuard guard(componentLock_);
        if (videoDecoder_) videoDecoder_->getStats(stats);
    }
    stats.audioQueueBytes = audioQueue_.bytes();
    stats.videoQueueBytes = videoQueue_.bytes();
    stats.droppedFrames += droppedBeforeDecode_.load() + (framePool_ ? framePool_->dropped() : 0);
    stats.last = 0;
}

void DecodePipeline::endOfStream() {
    CriticalSectionGuard guard(componentLock_);
    endOfStreamSeen_ = true;
    audioDrained_ = videoDrained_ = false;
    audioPlayedOut_ = false;
}

void DecodePipeline::setLookahead(int32_t ms) {
    if (lookaheadMs_.load() == 0 && ms != 0 && format_.audioFormat != kNoCodec && audioDecoder_) {
        if (!running_.load() || !audioThread_.isRunning()) {
            if (audioThread_.isRunning()) audioThread_.stop(kStopLimitMs);
            startAudio();
        }
    }
    lookaheadMs_ = ms;
}

bool DecodePipeline::canSwitchTo(const DecoderConfig& format, ComponentOpenInfo& info) {
    (void)info;
    if (format.audioFormat == soundformat::kAac) return false;
    if (videoDecoder() || format.videoCodec == kNoCodec) return true;
    CriticalSectionGuard guard(controlLock_);
    videoRunning_ = false;
    wakeEvent_.signal();
    if (videoThread_.isRunning()) videoThread_.stop(kStopLimitMs);
    format_ = format;
    proxy_.target = format.listener ? format.listener : proxy_.target;
    selectVideoDecoder(0);
    if (videoDecoder()) startVideo();
    return true;
}

bool DecodePipeline::setDeblocking(int32_t value) {
    CriticalSectionGuard guard(componentLock_);
    format_.deblocking = value;
    return videoDecoder_ ? videoDecoder_->setDeblocking(value) : false;
}

void DecodePipeline::flushTo(int32_t ms) {
    CriticalSectionGuard control(controlLock_);
    stopThreads();
    if (pendingAudio_) {
        if (pendingAudio_->isFormatChange())
            audioQueue_.push(pendingAudio_);
        else
            pendingAudio_->release();
        pendingAudio_ = nullptr;
    }
    if (pendingVideo_) {
        if (pendingVideo_->isFormatChange())
            videoQueue_.push(pendingVideo_);
        else
            pendingVideo_->release();
        pendingVideo_ = nullptr;
    }
    audioQueue_.flush(true);
    videoQueue_.flush(true);
    if (pcmRing_) pcmRing_->reset();
    if (framePool_) framePool_->reset();
    if (audioDecoder_) audioDecoder_->flushTo(ms);
    {
        CriticalSectionGuard guard(componentLock_);
        if (videoDecoder_) videoDecoder_->flushTo(ms);
        endOfStreamSeen_ = false;
        audioDrained_ = videoDrained_ = false;
        audioPlayedOut_ = false;
    }
    awaitingFirstFrame_ = true;
    currentTimeMs_ = ms;
    restartTimeMs_ = ms;
    hasRestartTime_ = true;
    if (audioDecoder_) startAudio();
    if (videoDecoder()) startVideo();
}

bool DecodePipeline::stop(bool keep) {
    if (!keep) closeDown(true);
    CriticalSectionGuard guard(componentLock_);
    return videoDecoder_ ? videoDecoder_->stop(keep) : true;
}

bool DecodePipeline::getFrame(int32_t ms, DecodedFrame& frame, bool force) {
    if (ms != 0x7FFFFFFF) currentTimeMs_ = ms;
    if (decodeAhead()) {
        if (!framePool_ || !framePool_->take(ms, &frame, force)) return false;
        // The pool has room: the video thread decodes the next frame now,
        // not when the display gives this one back.
        wakeEvent_.signal();
        return true;
    }
    CriticalSectionGuard guard(componentLock_);
    if (!videoDecoder_ || !videoDecoder_->getFrame(ms, frame, force)) return false;
    frame.owner = videoDecoder_;
    videoDecoder_->addRef();
    awaitingFirstFrame_ = false;
    return true;
}

void DecodePipeline::releaseFrame(DecodedFrame& frame) {
    if (!frame.owner) return;
    auto* decoder = static_cast<MediaComponent*>(frame.owner);
    {
        CriticalSectionGuard guard(componentLock_);
        frame.owner = nullptr;
        decoder->releaseFrame(frame);
        decoder->release();
    }
    wakeEvent_.signal();
}

bool DecodePipeline::pullAudio(AudioReadRequest& request) {
    request.bytesRead = 0;
    if (!pcmRing_ || !request.buffer || request.size <= 0) return false;
    int32_t time = 0;
    request.bytesRead = pcmRing_->read(request.buffer, request.size, &time);
    request.timeMs = time;
    return request.bytesRead > 0;
}

void DecodePipeline::videoSize(int32_t* width, int32_t* height) {
    CriticalSectionGuard guard(componentLock_);
    if (videoDecoder_) videoDecoder_->videoSize(width, height);
}

bool DecodePipeline::describe(std::string& out) {
    CriticalSectionGuard guard(componentLock_);
    return videoDecoder_ ? videoDecoder_->describe(out) : false;
}

int32_t DecodePipeline::audioEntry(void* self) {
    static_cast<DecodePipeline*>(self)->audioLoop();
    return 0;
}

int32_t DecodePipeline::videoEntry(void* self) {
    static_cast<DecodePipeline*>(self)->videoLoop();
    return 0;
}

bool DecodePipeline::settle(int32_t limitMs) {
    const uint64_t target = workEpoch_.fetch_add(1) + 1;
    wakeEvent_.signal();
    for (int32_t waited = 0;; ++waited) {
        const bool audio =
            !audioThread_.isRunning() || !running_.load() || audioSettledEpoch_.load() >= target;
        const bool video =
            !videoThread_.isRunning() || !videoRunning_.load() || videoSettledEpoch_.load() >= target;
        if (audio && video) return true;
        if (waited >= limitMs * 4) return false;
        usleep(250);
    }
}

void DecodePipeline::audioLoop() {
    while (running_.load() && audioDecoder_ && !audioThread_.isStopRequested()) {
        const uint64_t epoch = workEpoch_.load();
        bool busy = false;
        bool ringFull = false;
        // Decode into the ring while it has room.
        while (running_.load()) {
            uint8_t* chunk = nullptr;
            const int32_t room = pcmRing_->beginWrite(&chunk);
            if (room <= 0) {
                ringFull = true;
                break;
            }
            AudioReadRequest request{chunk, room, 0, 0};
            if (!audioDecoder_->pullAudio(request) || request.bytesRead <= 0) {
                pcmRing_->commitWrite(0, 0);
                break;
            }
            pcmRing_->commitWrite(request.timeMs, request.bytesRead);
            busy = true;
        }
        if (!(busy && ringFull)) {
            // Feed the decoder its next sample.
            DecodeUnit* unit = pendingAudio_ ? pendingAudio_ : audioQueue_.popFront();
            pendingAudio_ = nullptr;
            if (unit) {
                if (unit->kind == DecodeUnit::kAudio) {
                    const bool taken = audioDecoder_->push(unit, 0);
                    // A sound decoder whose set-up failed has no other to
                    // fall back on: the stream hears of it.
                    if (const int32_t code = proxy_.audioError.exchange(0))
                        if (DecoderEvents* listener = proxy_.target)
                            listener->reinitRequired(DecoderEvents::kAudioKind, code);
                    if (taken) continue;
                    pendingAudio_ = unit;
                } else {
                    uint8_t* chunk = nullptr;
                    if (pcmRing_->beginWrite(&chunk) <= 0) {
                        // Nothing more can be done until the ring is read:
                        // as settled as the thread gets.
                        pendingAudio_ = unit;
                        audioSettledEpoch_ = epoch;
                        if (!busy && workEpoch_.load() == epoch) usleep(20000);
                        continue;
                    }
                    if (unit->kind == DecodeUnit::kAudioFormat) {
                        format_.audioFormat = unit->codecClass;
                        outFormat_.sampleRate = int32_t(unit->outFormat[0]);
                        outFormat_.channels = uint8_t(unit->outFormat[1] >> 8);
                        outFormat_.bytesPerSample = uint8_t(unit->outFormat[1]);
                        if (format_.audioFormat != kNoCodec) {
                            DecoderConfig audio = format_;
                            audio.videoCodec = kNoCodec;
                            audio.listener = &proxy_;
                            ComponentOpenInfo info = outFormat_;
                            audioDecoder_->canSwitchTo(audio, info);
                        }
                        if (!audioDecoder_->push(unit, 0)) {
                            pcmRing_->commitWrite(0, 0);
                            pendingAudio_ = unit;
                        } else {
                            pcmRing_->markFormat(unit->timeMs, unit->outFormat);
                            if (proxy_.target)
                                proxy_.target->decodeKindChanged(outFormat_.kindValue, outFormat_.decodeKind);
                            continue;
                        }
                    } else {
                        pcmRing_->markGap(unit->timeMs);
                        unit->release();
                        continue;
                    }
                }
            }
        }
        if (!busy) {
            // A whole pass after the end found nothing more: every sample
            // the decoder had is in the ring.
            if (audioDrained_.load() && !pendingAudio_ && audioQueue_.empty()) audioPlayedOut_ = true;
            if (endOfStreamSeen_.load() && !audioDrained_.load() && !pendingAudio_ && audioQueue_.empty() &&
                format_.audioFormat != kNoCodec) {
                audioDecoder_->endOfStream();
                audioDrained_ = true;
            }
            audioSettledEpoch_ = epoch;
            // Asked to settle: another pass at once.
            if (workEpoch_.load() == epoch) usleep(20000);
        }
    }
    if (pendingAudio_ && !pendingAudio_->isFormatChange()) {
        pendingAudio_->release();
        pendingAudio_ = nullptr;
    }
    running_ = false;
}

void DecodePipeline::videoLoop() {
    while (videoRunning_.load() && !videoThread_.isStopRequested()) {
        const uint64_t epoch = workEpoch_.load();
        if (!videoDecoder()) break;
        while (framePool_->readyCount() < 1 && videoRunning_.load()) {
            if (decodeAhead()) {
                while (framePool_->readyCount() < 1) {
                    DecodedFrame frame;
                    CriticalSectionGuard guard(componentLock_);
                    if (!videoDecoder_ || !videoDecoder_->getFrame(currentTimeMs_.load(), frame, false))
                        break;
                    frame.owner = videoDecoder_;
                    videoDecoder_->addRef();
                    if (!framePool_->put(frame, currentTimeMs_.load())) {
                        frame.owner = nullptr;
                        videoDecoder_->releaseFrame(frame);
                        videoDecoder_->release();
                        break;
                    }
                    awaitingFirstFrame_ = false;
                }
                if (framePool_->readyCount() >= 1) break;
            }
            DecodeUnit* unit = pendingVideo_;
            pendingVideo_ = nullptr;
            if (!unit) {
                int32_t dropped = 0;
                unit = videoQueue_.popForDecode(currentTimeMs_.load(), &dropped);
                droppedBeforeDecode_ += dropped;
            }
            if (!unit) break;
            if (unit->kind == DecodeUnit::kVideoFormat) {
                if (unit->codecClass == format_.videoCodec &&
                    !(outFormat_.decodeKind == 1 && decoderChangedMark_)) {
                    if (videoDecoder()->push(unit, 0)) continue;
                    pendingVideo_ = unit;
                    break;
                }
                // Another codec (or, after a fall back, row 0 once more).
                decoderChangedMark_ = false;
                format_.videoCodec = unit->codecClass;
                if (MediaComponent* old = videoDecoder()) old->endOfStream();
                {
                    CriticalSectionGuard guard(componentLock_);
                    releaseVideoDecoderLocked();
                    decoderRow_ = 0;
                }
                selectVideoDecoder(0);
                if (proxy_.target)
                    proxy_.target->decodeKindChanged(outFormat_.kindValue, outFormat_.decodeKind);
                pendingVideo_ = unit;
                if (!videoDecoder()) break;
                continue;
            }
            // An AVC decoder configuration record is kept for a fall back.
            if (format_.videoCodec == 7 && unit->size >= 2 && unit->data && unit->data[1] == 0) {
                unit->addRef();
                if (savedAvcConfig_) savedAvcConfig_->release();
                savedAvcConfig_ = unit;
            }
            if (videoDecoder()->push(unit, 0)) continue;
            pendingVideo_ = unit;
            if (const int32_t code = proxy_.videoError.load()) onVideoError(DecoderEvents::kVideoKind, code);
            break;
        }
        MediaComponent* decoder = videoDecoder();
        if (endOfStreamSeen_.load() && !videoDrained_.load() && !pendingVideo_ && videoQueue_.empty() &&
            format_.videoCodec != kNoCodec && decoder) {
            decoder->endOfStream();
            videoDrained_ = true;
        }
        if (!decoder) break;
        videoSettledEpoch_ = epoch;
        if (workEpoch_.load() != epoch) continue;
        wakeEvent_.wait(pendingVideo_ && framePool_->readyCount() < 1 ? 5 : 1000);
    }
    // A pending format change is kept for the next start.
    if (pendingVideo_ && !pendingVideo_->isFormatChange()) {
        pendingVideo_->release();
        pendingVideo_ = nullptr;
    }
    videoRunning_ = false;
}

} // namespace VantelVideo
} // namespace player
