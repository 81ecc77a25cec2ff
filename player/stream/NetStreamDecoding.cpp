#include "player/stream/NetStreamDecoding.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "player/core/CorePlayer.h"
#include "player/display/SObject.h"
#include "player/foundation/ContentVersions.h"
#include "player/media/MixerHost.h"
#include "player/media/StreamMessage.h"
#include "player/media/StreamSoundPlayer.h"
#include "player/stream/DecodePipeline.h"
#include "player/stream/DecoderSetup.h"
#include "player/stream/NetStreamCore.h"
#include "player/stream/StreamController.h"

namespace player {

using VantelVideo::ComponentOpenInfo;
using VantelVideo::DecodePipeline;
using VantelVideo::DecoderConfig;
using VantelVideo::MediaCapabilities;
using VantelVideo::PipelineHost;

namespace {
constexpr int32_t kFeedWaitMs = 15;
constexpr int32_t kStopLimitMs = 100000;

bool isPlainKeyFrame(const StreamMessage* m) {
    return m && m->payloadLength() > 0 && (m->payload()[0] >> 4) == 1;
}
bool isAacHeader(const StreamMessage* m) {
    return m && m->payloadLength() >= 2 && (m->payload()[0] >> 4) == 10 && m->payload()[1] == 0;
}
bool isEndMarker(const StreamMessage* m, int byte) {
    return decodersetup::isCommandFrame(m) && m->payload()[1] == byte;
}
} // namespace

NetStreamDecoding::NetStreamDecoding(NetStreamCore& stream)
    : NetStreamPart(stream), feeder_(NetStreamCore::kFeederPriority), feederWake_(&stream) {}

NetStreamDecoding::~NetStreamDecoding() = default;

int32_t NetStreamDecoding::feederEntry(void* argument) {
    feederBody(argument);
    return 0;
}

void NetStreamDecoding::startFeeder() {
    if (feederRunning_) return;
    feederRunning_ = true;
    CorePlayer* player = stream_.player_;
    feederRunning_ =
        feeder_.start(&NetStreamDecoding::feederEntry, this, TSafeThread::kModeStream, "NetStreamDataFeeder",
                      player ? &player->scriptClock().threadList() : nullptr);
}

void NetStreamDecoding::stopFeeder() {
    feederRunning_ = false;
    feederWake_.signal();
    feeder_.stop(NetStreamCore::kFeederStopLimitMs);
}

void NetStreamDecoding::resetDecodeTiming() {
    CriticalSectionGuard guard(decodeLock_);
    pendingTimeMs_ = -1;
    holdTimeMs_ = -1;
    stopped_ = false;
}

StreamMessage* NetStreamDecoding::laneHead(int lane) {
    return stream_.directInput_ ? stream_.directQueue_.head(lane) : stream_.buffer_.head(lane);
}

StreamMessage* NetStreamDecoding::dequeue(int lane) {
    return stream_.directInput_ ? stream_.directQueue_.takeHead(lane) : stream_.buffer_.pop(lane);
}

bool NetStreamDecoding::streamingSource() const {
    return !stream_.dataGenerationMode_ && stream_.controller_ && stream_.controller_->asRtmp();
}

bool NetStreamDecoding::dataHasEnded() {
    if (streamingSource()) return stream_.playStopped_;
    CriticalSectionGuard guard(stream_.buffer_.lock());
    return stream_.buffer_.dataEnded;
}

void NetStreamDecoding::replaceUnit(DecodeUnit*& slot, DecodeUnit* unit) {
    if (unit) unit->addRef();
    if (slot) slot->release();
    slot = unit;
}

void NetStreamDecoding::clearPendingUnits() {
    for (DecodeUnit* u : pendingUnits_) u->release();
    pendingUnits_.clear();
}

// ---- Readiness

int32_t NetStreamDecoding::bufferedSpanMs() {
    {
        CriticalSectionGuard input(stream_.inputLock_);
        if (stream_.directInput_)
            return int32_t(std::max(stream_.directQueue_.laneSpan(0), stream_.directQueue_.laneSpan(1)));
    }
    CriticalSectionGuard guard(stream_.buffer_.lock());
    return int32_t(std::max(stream_.buffer_.laneSpanMs(0), stream_.buffer_.laneSpanMs(1)));
}

bool NetStreamDecoding::readyToDecode() {
    if (streamingSource() && !stream_.playStarted_) return false;
    const bool direct = stream_.directInput();
    if (!stream_.buffer_.bufferTime() && !direct) return false;
    const int32_t s = bufferedSpanMs();
    const bool ended = dataHasEnded();
    CriticalSectionGuard input(stream_.inputLock_);
    CriticalSectionGuard guard(stream_.buffer_.lock());
    if (s > 0) {
        const int32_t b = std::max<int32_t>(s, int32_t(stream_.buffer_.lengthMs(true)));
        const bool both = laneHead(0) && laneHead(1);
        if (b >= 2000 || !stream_.buffer_.bufferTime() || ended || both || !stream_.buffer_.buffering)
            return b >= 50 || !direct || both || stream_.directQueue_.count() >= 250;
        return false;
    }
    if (stream_.buffer_.bufferTime() && !stream_.buffer_.buffering && stream_.buffer_.clockBase == -1) {
        if (StreamMessage* d = stream_.buffer_.head(2)) {
            stream_.buffer_.startClock(int32_t(d->timestamp()));
            timeResync_ = false;
        }
    }
    return false;
}

// ---- Configuration

bool NetStreamDecoding::prepareCodecs() {
    if (StreamMessage* v = laneHead(1)) {
        if (v->payloadLength() > 0) configuredVideoCodec_ = v->payload()[0] & 0x0F;
        if (configuredVideoCodec_ == 0) configuredVideoCodec_ = NetStreamCore::kNoCodec;
    }
    const decodersetup::AudioChoice choice = decodersetup::detectAudioFormat(laneHead(0), laneHead(1));
    if (choice.gapUnitTimeMs >= 0) queueGapUnit(choice.gapUnitTimeMs);
    configuredAudioFormat_ = choice.format;
    decoderConfig_ = DecoderConfig();
    decoderConfig_.audioFormat =
        choice.format == NetStreamCore::kNoCodec ? NetStreamCore::kNoCodec : (choice.format & 0xF0);
    if (choice.format != NetStreamCore::kNoCodec)
        decodersetup::describeAudioFormat(choice.format, audioFormat_);
    if (configuredVideoCodec_ != NetStreamCore::kNoCodec) decoderConfig_.videoCodec = configuredVideoCodec_;
    decoderConfig_.queueLimitMs = decodersetup::lookaheadForBufferTime(int32_t(stream_.buffer_.bufferTime()));
    decoderConfig_.listener = &stream_.decoderEvents_;
    return true;
}

bool NetStreamDecoding::configurePipeline() {
    bool ok = false;
    {
        std::optional<CriticalSectionGuard> decode(std::in_place, decodeLock_);
        std::optional<CriticalSectionGuard> input(std::in_place, stream_.inputLock_);
        std::optional<CriticalSectionGuard> guard(std::in_place, stream_.buffer_.lock());
        reconfigurePending_ = false;
        audioFormat_ = ComponentOpenInfo();
        if (!prepareCodecs()) {
            reconfigurePending_ = true;
            return false;
        }
        if (decoderConfig_.videoCodec == NetStreamCore::kNoCodec &&
            decoderConfig_.audioFormat == NetStreamCore::kNoCodec) {
            stopped_ = true;
            // The handler runs with no lock of the stream held: what it
            // does may wait for the connection's thread, which takes the
            // decode lock at a stream begin.
            guard.reset();
            input.reset();
            decode.reset();
            stream_.postStatus("NetStream.Play.Stop", "status", nullptr, nullptr, nullptr, nullptr, nullptr,
                               false);
            return false;
        }
        releasePipelineLocked();
        // A plane of a GPU context may decode through the platform's
        // decoder: the pipeline is not held to its software lists there.
        VideoDisplayContext* planeContext =
            stream_.videoOutput_.planeVideoContext(stream_.videoOutput_.attachedDisplay());
        stream_.videoOutput_.setAcceleratedDisplay(planeContext != nullptr);
        if (!pipelineHost_) pipelineHost_ = std::make_unique<PipelineHost>(&stream_, false, nullptr);
        pipelineHost_->setAccelerated(stream_.videoOutput_.acceleratedDisplay());
        pipelineHost_->setDisplay(planeContext);
        decoderConfig_.host = pipelineHost_.get();
        decoderConfig_.outputMode = DecoderConfig::kDecodeToFrames;
        VantelVideo::MediaComponent* decoder = nullptr;
        auto* pipeline =
            new DecodePipeline(stream_.player_ ? stream_.player_->sounds().mixerPlayer() : nullptr);
        int32_t videoList[16], audioList[16];
        MediaCapabilities lists;
        lists.videoCodecs = videoList;
        lists.videoCapacity = 16;
        lists.audioFormats = audioList;
        lists.audioCapacity = 16;
        pipeline->queryCapabilities(0, lists);
        bool separate = false;
        // An audio-only or video-only stream names the absent side by the
        // no-codec id, which the lists do not carry: only the present
        // sides are matched.
        const int32_t videoId =
            decoderConfig_.videoCodec == NetStreamCore::kNoCodec ? videoList[0] : decoderConfig_.videoCodec;
        const int32_t audioId =
            decoderConfig_.audioFormat == NetStreamCore::kNoCodec ? audioList[0] : decoderConfig_.audioFormat;
        const bool covered = decodersetup::matchCodecLists(lists, videoId, audioId, &separate) && !separate;
        if (covered || (stream_.videoOutput_.acceleratedDisplay() && !separate)) {
            pipeline_ = pipeline;
            decoder = pipeline;
        } else {
            pipeline->release();
            decoder = new VantelVideo::PlaceholderDecoder();
        }
        stream_.decoderEvents_.clear();
        ok = decoder->configure(decoderConfig_, audioFormat_);
        if (!pipeline_) decoder->release();
        decodeFlags_.store(ok ? uint32_t(audioFormat_.flags) : 0, std::memory_order_relaxed);
        if (ok) {
            stream_.videoCodecId_ = configuredVideoCodec_;
            stream_.audioCodecId_ = configuredAudioFormat_;
            timeResync_ = true;
            pendingTimeMs_ = -1;
            endOfStreamSent_ = false;
            endReached_ = completeHandled_ = false;
            stopped_ = false;
            if (decoderConfig_.audioFormat != NetStreamCore::kNoCodec) resendAacConfig(-1);
            if (decoderConfig_.videoCodec != NetStreamCore::kNoCodec) {
                resendKeyframe();
                firstFramePending_ = true;
            }
        }
    }
    if (!ok) {
        failPlayback();
        return false;
    }
    return true;
}

void NetStreamDecoding::releasePipelineLocked() {
    if (!pipeline_) return;
    stream_.videoOutput_.releaseCurrentFrame();
    pipeline_->release();
    pipeline_ = nullptr;
}

void NetStreamDecoding::failPlayback() {
    stopFeeder();
    stream_.buffer_.stopAudio();
    {
        CriticalSectionGuard decode(decodeLock_);
        releasePipelineLocked();
        clearPendingUnits();
    }
    stream_.close(false);
    stream_.postStatus("NetStream.Play.Failed", "status", nullptr, nullptr, nullptr, nullptr, nullptr, false);
    stream_.postStatus("NetStream.Play.Stop", "status", nullptr, nullptr, nullptr, nullptr, nullptr, false);
}

void NetStreamDecoding::closePipeline() {
    stopFeeder();
    stream_.buffer_.stopAudio();
    CriticalSectionGuard decode(decodeLock_);
    releasePipelineLocked();
    updateKeepAwake();
    clearPendingUnits();
    backBuffer_.clear();
    replaceUnit(aacConfigUnit_, nullptr);
    replaceUnit(avcConfigDecodeUnit_, nullptr);
    replaceUnit(keyframeUnit_, nullptr);
}

void NetStreamDecoding::resetPipeline() {
    closePipeline();
    reconfigurePending_ = true;
    CriticalSectionGuard input(stream_.inputLock_);
    CriticalSectionGuard guard(stream_.buffer_.lock());
    if (!(playbackOptions_ & 0x80)) {
        for (StreamMessage* v = laneHead(1); v && !isPlainKeyFrame(v); v = laneHead(1)) delete dequeue(1);
    }
    StreamMessage* v = laneHead(1);
    StreamMessage* a = laneHead(0);
    if (v && a && configuredAudioFormat_ != NetStreamCore::kNoCodec) v->setTimestamp(a->timestamp());
}

void NetStreamDecoding::refreshPipeline() {
    const bool software = pipeline_ && stream_.hardwareDecodeKind_ != 1;
    const bool holds = pipelineHost_ && pipelineHost_->holdsResources();
    if (!software && !holds) return;
    resetPipeline();
    if (pipelineHost_) pipelineHost_->reset();
}

void NetStreamDecoding::restartAtSeek(int32_t targetMs, bool completes) {
    stopFeeder();
    stream_.buffer_.stopAudio();
    {
        CriticalSectionGuard decode(decodeLock_);
        clearPendingUnits();
        heldPlayComplete_.reset();
        stepTargetMs_ = completes ? targetMs : -1;
        stepPending_ = completes;
        stepIsFrameStep_ = completionPending_ = false;
        // The decoder drops what it decoded before the new start.
        flushOnStart_ = pipeline_ != nullptr;
        firstFramePending_ = true;
        timeResync_ = true;
        pendingTimeMs_ = -1;
        holdTimeMs_ = -1;
        endReached_ = completeHandled_ = false;
        audioAbsent_ = false;
        // A decoder told the end (or that played it out) takes data again
        // after the flush at the new start; it keeps its configuration,
        // which a file's audio does not send again.
        endOfStreamSent_ = false;
        stream_.decoderEvents_.decodeFinished = false;
        stopped_ = false;
        // An AAC header not yet handed on is kept for the new start: a
        // file's audio does not send it again.
        CriticalSectionGuard input(stream_.inputLock_);
        CriticalSectionGuard guard(stream_.buffer_.lock());
        for (StreamMessage* m = stream_.buffer_.head(0); m; m = m->next) {
            if (!isAacHeader(m)) continue;
            DecodeUnit* unit = decodersetup::makeUnit(m);
            replaceUnit(aacConfigUnit_, unit);
            unit->release();
            break;
        }
    }
    stream_.publish_.reset();
    stream_.buffer_.reset(0, false);
    stream_.directQueue_.clear();
}

void NetStreamDecoding::pausePlaybackLocally() {
    if (stream_.paused_) {
        stream_.buffer_.stopAudio();
    } else if (SObject* display = stream_.videoOutput_.attachedDisplay()) {
        display->invalidate(kNodeChanged);
    }
    CriticalSectionGuard decode(decodeLock_);
    if (!timeResync_) {
        pendingTimeMs_ = int32_t(stream_.timeSeconds() * 1000);
        timeResync_ = true;
    }
}

void NetStreamDecoding::setContentVisible(bool visible) {
    if (contentHidden_ == !visible) return;
    contentHidden_ = !visible;
    // Only playback decodes; a stream that starts playing while hidden
    // waits in decodeStep.
    if (stream_.mode_ != NetStreamCore::kPlaying) return;
    if (contentHidden_) {
        stopFeeder();
        stream_.buffer_.stopAudio();
    } else {
        if (pipeline()) startFeeder();
        if (SObject* display = stream_.videoOutput_.attachedDisplay()) display->invalidate(kNodeChanged);
    }
    // The clock starts again from the time the stream stood at.
    CriticalSectionGuard decode(decodeLock_);
    if (!timeResync_) {
        pendingTimeMs_ = int32_t(stream_.timeSeconds() * 1000);
        timeResync_ = true;
    }
}

void NetStreamDecoding::appendBytes(const uint8_t* bytes, size_t n) {
    {
        CriticalSectionGuard decode(decodeLock_);
        CriticalSectionGuard guard(stream_.buffer_.lock());
        stream_.buffer_.dataEnded = false;
        // New data after the decoder was told the end: the decode side starts over.
        if (endOfStreamSent_) codecChangePending_ = true;
    }
    stream_.appendInput_.append(bytes, n, [this](StreamMessage* m) { stream_.buffer_.push(m, false); });
}

void NetStreamDecoding::appendBytesAction(bool reset, bool begin) {
    const AppendInput::Sink sink = [this](StreamMessage* m) { stream_.buffer_.push(m, false); };
    if (reset) {
        stream_.appendInput_.resetAction(begin, sink, stream_.streamId_);
        return;
    }
    if (stream_.appendInput_.ended()) return;
    stream_.appendInput_.endSequence(sink, stream_.streamId_);
    stream_.buffer_.latchFlush();
}

void NetStreamDecoding::applyLookahead() {
    CriticalSectionGuard decode(decodeLock_);
    decoderConfig_.queueLimitMs = decodersetup::lookaheadForBufferTime(int32_t(stream_.buffer_.bufferTime()));
    if (pipeline_) pipeline_->setLookahead(decoderConfig_.queueLimitMs);
}

// ---- Units

void NetStreamDecoding::queueGapUnit(int32_t timeMs) {
    DecodeUnit* gap = DecodeUnit::copyOf(DecodeUnit::kAudioGap, timeMs, nullptr, 0);
    pendingUnits_.push_back(gap);
}

void NetStreamDecoding::resendAacConfig(int32_t timeMs) {
    if (decoderConfig_.audioFormat != 0xA0 || !aacConfigUnit_) return;
    StreamMessage* head = laneHead(0);
    if (isAacHeader(head) || (!head && timeMs == -1)) return;
    aacConfigUnit_->addRef();
    aacConfigUnit_->timeMs = timeMs == -1 ? int32_t(head->timestamp()) : timeMs;
    pendingUnits_.push_back(aacConfigUnit_);
}

void NetStreamDecoding::resendKeyframe() {
    StreamMessage* head = laneHead(1);
    const int32_t now = int32_t(stream_.timeSeconds() * 1000);
    if (decoderConfig_.videoCodec == 7 && avcConfigDecodeUnit_ && !decodersetup::isAvcSequenceHeader(head)) {
        avcConfigDecodeUnit_->addRef();
        avcConfigDecodeUnit_->timeMs = head ? int32_t(head->timestamp()) : now;
        pendingUnits_.push_back(avcConfigDecodeUnit_);
    }
    if (isPlainKeyFrame(head) || !keyframeUnit_) return;
    keyframeUnit_->addRef();
    keyframeUnit_->timeMs = now;
    pendingUnits_.push_back(keyframeUnit_);
    if (decoderConfig_.videoCodec == 7) {
        // The AVC end of sequence makes the decoder show the re-sent picture.
        auto* end = new StreamMessage(6);
        static const uint8_t bytes[6] = {0x17, 0x02, 0, 0, 0, 0};
        end->setType(9);
        end->appendPayload(bytes, 6);
        end->setTimestamp(uint32_t(now));
        if (stream_.buffer_.bufferTime())
            stream_.buffer_.push(end, true);
        else
            stream_.directQueue_.push(end);
    }
}

bool NetStreamDecoding::pushUnit(DecodeUnit* unit, bool allowReorder) {
    unit->addRef();
    if (pipeline_->push(unit, allowReorder)) return true;
    unit->release();
    return false;
}

bool NetStreamDecoding::submitUnit(StreamMessage* m, bool allowReorder, int lane) {
    // What waits from earlier first: everything but video, then the video.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < pendingUnits_.size();) {
            DecodeUnit* u = pendingUnits_[i];
            if ((u->kind == DecodeUnit::kVideo || u->kind == DecodeUnit::kVideoFormat) != (pass == 1)) {
                ++i;
                continue;
            }
            if (!pushUnit(u, true)) break;
            if (pass == 1 && u->kind == DecodeUnit::kVideo && u->data && u->size >= 2 &&
                (u->data[0] & 0x0F) == 7 && u->data[1] == 0 && (u->data[0] >> 4) != 5)
                replaceUnit(avcConfigDecodeUnit_, u);
            u->release();
            pendingUnits_.erase(pendingUnits_.begin() + long(i));
        }
    }
    if (!pendingUnits_.empty() || !m) return false;

    if (lane == 1 && m->payloadLength() >= 2 && (m->payload()[0] >> 4) == 5) {
        // A command frame never reaches the decoder.
        const int32_t command = m->payload()[1];
        const uint32_t ts = m->timestamp();
        if (command == 0 || command == 2) {
            StreamMessage* next = m->next;
            if (!next) return false; // the sequence's first frame is not here yet
            if (!stepPending_ && !isEndMarker(next, 1) && !isEndMarker(next, 3) && firstFramePending_) {
                pipeline_->flushTo(int32_t(ts + 1));
                resendKeyframe();
                resendAacConfig(-1);
                if (!laneHead(0) && decoderConfig_.audioFormat != NetStreamCore::kNoCodec)
                    queueGapUnit(int32_t(ts + 1));
            }
            clientSeekSequence_ = true;
        } else if (command == 1 || command == 3) {
            clientSeekSequence_ = false;
        }
        delete dequeue(lane);
        return true;
    }

    DecodeUnit* unit = decodersetup::makeUnit(m);
    if (lane == 0) audioAbsent_ = m->payloadLength() == 0;
    if (lane == 1 && clientSeekSequence_) {
        StreamMessage* next = m->next;
        if (!next) {
            unit->release();
            return false;
        }
        unit->timeMs = int32_t(m->timestamp()) + (decodersetup::isCommandFrame(next) ? 1 : -1);
    }
    if (!pushUnit(unit, allowReorder)) {
        unit->release();
        return false;
    }
    if (playbackOptions_ & 0x80) backBuffer_.add(unit);
    if (lane == 0 && isAacHeader(m)) {
        replaceUnit(aacConfigUnit_, unit);
    } else if (lane == 1 && decodersetup::isAvcSequenceHeader(m)) {
        replaceUnit(avcConfigDecodeUnit_, unit);
    } else if (lane == 1 && !(playbackOptions_ & 0x80) && unit->frameClass == DecodeUnit::kKeyFrame) {
        replaceUnit(keyframeUnit_, unit);
    }
    stream_.statistics_.recordDecoded(lane, uint32_t(unit->timeMs), m->payloadLength());
    unit->release();
    if (stream_.buffer_.inBufferSeekAllowed()) stream_.buffer_.rememberPlayed(m);
    delete dequeue(lane);
    return true;
}

bool NetStreamDecoding::checkCodecChange(int lane, StreamMessage* m) {
    if (!m || m->payloadLength() == 0) return false;
    if (lane == 1) {
        const int32_t codec = m->payload()[0] & 0x0F;
        if ((m->payload()[0] >> 4) == 5) return false;
        if (codec == configuredVideoCodec_ &&
            (!decodersetup::isAvcSequenceHeader(m) || decodersetup::sameBytes(m, avcConfigDecodeUnit_)))
            return false;
        DecoderConfig candidate = decoderConfig_;
        candidate.videoCodec = codec;
        ComponentOpenInfo info = audioFormat_;
        bool rebuild =
            configuredVideoCodec_ == NetStreamCore::kNoCodec || !pipeline_->canSwitchTo(candidate, info);
        if (!rebuild) {
            DecodeUnit* change = DecodeUnit::copyOf(DecodeUnit::kVideoFormat, int32_t(m->timestamp()),
                                                    nullptr, 0, DecodeUnit::kNeedsNoKey);
            change->codecClass = codec;
            if (!pushUnit(change, true)) {
                change->release();
                return true;
            }
            change->release();
            decoderConfig_ = candidate;
            configuredVideoCodec_ = codec;
            return false;
        }
        StreamMessage* a = laneHead(0);
        if (a &&
            (a->timestamp() < m->timestamp() || (a->timestamp() == m->timestamp() && a->payloadLength() &&
                                                 a->payload()[0] == configuredAudioFormat_)))
            return true;
        if (decodersetup::isAvcSequenceHeader(m)) replaceUnit(avcConfigDecodeUnit_, nullptr);
        codecChangePending_ = true;
        return true;
    }
    const int32_t byte = m->payload()[0];
    if (byte == configuredAudioFormat_) return false;
    DecoderConfig candidate = decoderConfig_;
    candidate.audioFormat = byte & 0xF0;
    ComponentOpenInfo info = audioFormat_;
    decodersetup::describeAudioFormat(byte, info);
    const bool rebuild =
        !pipeline_->canSwitchTo(candidate, info) || configuredAudioFormat_ == NetStreamCore::kNoCodec;
    if (!rebuild) {
        DecodeUnit* change =
            DecodeUnit::copyOf(DecodeUnit::kAudioFormat, int32_t(m->timestamp()), nullptr, 0);
        change->codecClass = candidate.audioFormat;
        info.outputFormat(change->outFormat);
        if (!pushUnit(change, true)) {
            change->release();
            return true;
        }
        change->release();
        decoderConfig_ = candidate;
        audioFormat_ = info;
        configuredAudioFormat_ = byte;
        return false;
    }
    StreamMessage* v = laneHead(1);
    if (v && (v->timestamp() < m->timestamp() ||
              (v->timestamp() == m->timestamp() && v->payloadLength() &&
               (v->payload()[0] & 0x0F) == configuredVideoCodec_ && !decodersetup::isAvcSequenceHeader(v))))
        return true;
    codecChangePending_ = true;
    return true;
}

// ---- The feeder

void NetStreamDecoding::feedPass() {
    CriticalSectionGuard decode(decodeLock_);
    CriticalSectionGuard input(stream_.inputLock_);
    CriticalSectionGuard guard(stream_.buffer_.lock());
    if (!pipeline_) return;
    const bool streaming = streamingSource();
    const bool direct = stream_.directInput_;
    const bool feed = !codecChangePending_ && (!direct || !stream_.paused_);
    const bool ended = stream_.playStopped_ || (!streaming && stream_.buffer_.dataEnded);

    // The start time, from the lane heads.
    if (timeResync_ && pendingTimeMs_ == -1) {
        StreamMessage* A = laneHead(0);
        StreamMessage* V = laneHead(1);
        StreamMessage* D = laneHead(2);
        const bool wait = !direct && (!stream_.buffer_.bufferTime() || (stream_.buffer_.buffering && !ended));
        if (decoderConfig_.audioFormat == NetStreamCore::kNoCodec) {
            if (!V && !wait) V = A ? A : D;
            if (V)
                pendingTimeMs_ = streaming && stepTargetMs_ >= 0 ? stepTargetMs_ : int32_t(V->timestamp());
            else if (endOfStreamSent_)
                pendingTimeMs_ = lastFrameTimeMs_;
        } else {
            bool chosen = true;
            int32_t start = 0;
            if (A) {
                start = int32_t(A->timestamp());
            } else if (!endOfStreamSent_) {
                StreamMessage* from = V ? V : D;
                if (!wait && from) {
                    start = int32_t(from->timestamp());
                    queueGapUnit(start);
                    audioAbsent_ = true;
                } else {
                    chosen = false;
                }
            } else {
                start = audioClockMs_.load();
            }
            if (chosen) {
                pendingTimeMs_ = std::max(start, 0);
                if (V && int32_t(V->timestamp()) < pendingTimeMs_ &&
                    int32_t(V->timestamp()) >= stepTargetMs_) {
                    const int32_t gap = std::max(pendingTimeMs_ - 500, int32_t(V->timestamp()));
                    queueGapUnit(gap);
                    pendingTimeMs_ = gap;
                    audioAbsent_ = true;
                }
            }
        }
        if (pendingTimeMs_ >= 0 && flushOnStart_) {
            flushOnStart_ = false;
            pipeline_->flushTo(pendingTimeMs_);
            resendAacConfig(pendingTimeMs_);
        }
        if (pendingTimeMs_ == -1) return;
        submitUnit(nullptr, true, 0);
    }
    if (!feed) return;

    bool blocked[2] = {false, false};
    uint32_t limit = 0xFFFFFFFFu;
    while (feederRunning_) {
        StreamMessage* a = laneHead(0);
        StreamMessage* v = laneHead(1);
        const int lane = decodersetup::chooseLane(a, v, blocked[0], blocked[1]);
        const bool allowReorder = !blocked[0] && !blocked[1];
        StreamMessage* m = lane == 0 ? a : v;
        StreamMessage* other = lane == 0 ? v : a;
        if (!m) {
            const bool endedData = other ? !streaming && stream_.buffer_.dataEnded
                                         : stream_.playStopped_ || (!streaming && stream_.buffer_.dataEnded);
            if (endedData && !stream_.paused_) {
                if (a || v) break;
                if (!endOfStreamSent_) {
                    endOfStreamSent_ = true;
                    pipeline_->endOfStream();
                }
            }
            if (stream_.buffer_.bufferTime() && stream_.buffer_.lengthMs(true) <= 79 && !laneHead(2) &&
                !stream_.buffer_.dataEnded && !audioAbsent_)
                stream_.buffer_.enterBuffering();
            break;
        }
        if (direct && lane == 0) {
            // Without a buffer time the sound player plays the audio as it
            // comes; the pipeline decodes the pictures only. The audio
            // waits until the main thread made the player.
            if (!stream_.soundPlayer_) {
                if (blocked[0]) break;
                blocked[0] = true;
                continue;
            }
            if (m->timestamp() > limit) break;
            lastAudioTimeMs_ = int32_t(m->timestamp());
            playDirectAudio(dequeue(0));
            continue;
        }
        if (checkCodecChange(lane, m)) {
            if (blocked[lane]) break;
            blocked[lane] = true;
            limit = m->timestamp();
            continue;
        }
        if (lane == 0)
            lastAudioTimeMs_ = int32_t(m->timestamp());
        else
            lastVideoTimeMs_ = int32_t(m->timestamp());
        if (m->timestamp() > limit) break;
        if (submitUnit(m, allowReorder, lane)) continue;
        blocked[lane] = true;
        const int otherLane = 1 - lane;
        if (blocked[otherLane] || !laneHead(otherLane)) {
            const int32_t now = int32_t(stream_.timeSeconds() * 1000);
            // The audio handed on must have played out first: audio that
            // merely ends a little before the pictures is not cut off.
            if (!laneHead(0) && decoderConfig_.audioFormat != NetStreamCore::kNoCodec && lane == 1 &&
                !blocked[0] && lastAudioTimeMs_ < int32_t(m->timestamp()) && lastAudioTimeMs_ < now + 100 &&
                !audioAbsent_ && audioClockMs_.load() >= lastAudioTimeMs_ &&
                pipeline_->bufferedAudioBytes() == 0) {
                // The audio stopped while the video goes on: video only from here.
                pendingTimeMs_ = now;
                decoderConfig_.audioFormat = NetStreamCore::kNoCodec;
                configuredAudioFormat_ = NetStreamCore::kNoCodec;
                timeResync_ = true;
            }
            break;
        }
    }
}

void NetStreamDecoding::playDirectAudio(StreamMessage* m) {
    if (!m) return;
    if (m->payloadLength() == 0) {
        // The sender's audio ended.
        stream_.audioCodecId_ = configuredAudioFormat_ = NetStreamCore::kNoCodec;
    } else if (isAacHeader(m)) {
        if (decoderConfig_.audioFormat == 0xA0) {
            DecodeUnit* unit = decodersetup::makeUnit(m);
            replaceUnit(aacConfigUnit_, unit);
            unit->release();
        }
        // The sound player's AAC decoder is set up on it.
        stream_.soundPlayer_->setCodecConfiguration(m->payload(), int(m->payloadLength()));
    }
    // The stream's own transform, set on the player, applies over an
    // identity display transform.
    const SoundXform shown;
    stream_.soundPlayer_->push(*m, &shown);
    audioClockMs_ = int32_t(m->timestamp());
    audioClockAt_ = stream_.playerClockMs();
    delete m;
}

void NetStreamDecoding::feederBody(void* argument) {
    auto* core = static_cast<NetStreamDecoding*>(argument);
    while (!core->feeder_.isStopRequested() && core->feederRunning_) {
        core->feedPass();
        core->feederWake_.wait(kFeedWaitMs);
        core->feeder_.suspendPoint();
    }
}

// ---- The main thread's step

void NetStreamDecoding::startPlaybackClock() {
    // Video alone: the buffer's clock runs from the start time.
    CriticalSectionGuard guard(stream_.buffer_.lock());
    stream_.buffer_.startClock(pendingTimeMs_);
    pendingTimeMs_ = -1;
    stream_.buffer_.playedSamples = 0;
    timeResync_ = false;
}

void NetStreamDecoding::updateKeepAwake() {
    // Playing: a decoder, not paused, not closed (a closed stream keeps its
    // decoder for the next play). A closing player hears nothing more.
    const bool playing = pipeline_ && !stream_.paused_ && stream_.mode_ == NetStreamCore::kPlaying;
    if (playing == keepAwakeState_) return;
    keepAwakeState_ = playing;
    if (stream_.player_ && (playing || !stream_.player_->closing()))
        stream_.player_->lifecycle().setVideoPlaying(playing);
}

bool NetStreamDecoding::decodeStep() {
    updateKeepAwake();
    if (contentHidden_) return false;
    if (stream_.decoderEvents_.reinitRequested.exchange(false)) {
        failPlayback();
        return false;
    }
    bool rebuild;
    {
        CriticalSectionGuard decode(decodeLock_);
        rebuild = reconfigurePending_ || codecChangePending_ ||
                  (!pipeline_ && stream_.mode_ == NetStreamCore::kPlaying && !stopped_);
    }
    if (rebuild) {
        stopFeeder();
        if (codecChangePending_ && pipeline_) {
            if (!endOfStreamSent_) {
                endOfStreamSent_ = true;
                pipeline_->endOfStream();
            }
            if (!stream_.decoderEvents_.decodeFinished.load()) return false;
        }
        if (!readyToDecode()) return false;
        if (codecChangePending_) {
            stream_.buffer_.stopAudio();
            {
                CriticalSectionGuard decode(decodeLock_);
                releasePipelineLocked();
            }
            resetDecodeTiming();
            codecChangePending_ = false;
            timeResync_ = true;
        }
        if (!configurePipeline()) return false;
        startFeeder();
    }
    // On a clock that only the platform moves the feeder and the decoder's
    // threads would race it: their work for this step is waited for.
    if (stream_.player_ && stream_.player_->clockIsVirtual() && pipeline()) {
        feedPass();
        if (DecodePipeline* p = pipeline()) p->settle(NetStreamCore::kVirtualSettleLimitMs);
    }
    // The feeder writes what follows; the rest of the step holds the
    // decode lock, released before the statuses reach script.
    std::optional<CriticalSectionGuard> decode;
    decode.emplace(decodeLock_);
    if (stopped_) {
        if (bufferedSpanMs() > 0) {
            codecChangePending_ = true;
            configuredAudioFormat_ = configuredVideoCodec_ = NetStreamCore::kNoCodec;
        }
        if (!firstFramePending_ || configuredVideoCodec_ == NetStreamCore::kNoCodec) {
            // No more pictures: the frame rate falls as for any tick
            // without one.
            if ((stream_.player_ &&
                 stream_.player_->rootContentVersion() >= contentversion::kRenderedFrameCounts) ||
                streamingSource())
                stream_.countRenderedFrame(false);
            return false;
        }
    }
    if (!pipeline_) return false;
    if (stream_.decoderEvents_.resyncRequested.exchange(false)) {
        pendingTimeMs_ = stream_.buffer_.streamTimeMs();
        timeResync_ = true;
    }
    const bool ended = dataHasEnded();
    const bool hasAudio = decoderConfig_.audioFormat != NetStreamCore::kNoCodec;
    const bool hasVideo = decoderConfig_.videoCodec != NetStreamCore::kNoCodec;
    bool buffering;
    {
        CriticalSectionGuard guard(stream_.buffer_.lock());
        buffering = stream_.buffer_.buffering;
    }
    if (stream_.directInput()) {
        // Without a buffer time nothing waits to start: the time is the
        // sound player's clock, or the newest picture's.
        if (timeResync_ && pendingTimeMs_ >= 0 && !stream_.paused_) {
            stream_.updateSoundPlayer();
            stream_.setTimeSeconds(std::max(pendingTimeMs_.load(), holdTimeMs_.load()) / 1000.0);
            pendingTimeMs_ = -1;
            timeResync_ = false;
        }
        int32_t t = lastFrameTimeMs_;
        bool soundClock = !hasAudio;
        if (hasAudio) {
            CriticalSectionGuard input(stream_.inputLock_);
            if (stream_.soundPlayer_) {
                const int32_t c = stream_.soundPlayer_->clock();
                if (c > 0 || stream_.soundPlayer_->hasData()) {
                    t = c;
                    soundClock = true;
                }
            }
        }
        if (!timeResync_ && t >= 0) {
            // After a switch from the buffer the time stands still until
            // the clock that keeps it from now on passes it.
            const int32_t hold = holdTimeMs_;
            if (hold >= 0 && t < hold)
                t = hold;
            else if (hold >= 0 && soundClock)
                holdTimeMs_ = -1;
            stream_.setTimeSeconds(t / 1000.0);
        }
    } else if (timeResync_ && pendingTimeMs_ >= 0 && !hasAudio) {
        if (!hasVideo && stepTargetMs_ >= 0 && pendingTimeMs_ >= stepTargetMs_) {
            completionPending_ = true;
            stepPending_ = false;
        }
        stream_.setTimeSeconds(pendingTimeMs_ / 1000.0);
        if (!stream_.paused_ && (ended || !buffering)) startPlaybackClock();
    } else if (timeResync_ && pendingTimeMs_ >= 0) {
        // Until the sound starts from the start time the pictures wait
        // there too, not at the time before a seek.
        stream_.setTimeSeconds(pendingTimeMs_ / 1000.0);
    }
    if (!hasAudio && !timeResync_) stream_.setTimeSeconds(stream_.buffer_.streamTimeMs() / 1000.0);
    // An underrun: the time holds where it was until the buffer is full.
    if (stream_.buffer_.bufferTime() && buffering && !ended && !timeResync_ && !audioAbsent_) {
        stream_.buffer_.stopAudio();
        pendingTimeMs_ = int32_t(stream_.timeSeconds() * 1000);
        timeResync_ = true;
        if (!hasAudio) {
            CriticalSectionGuard guard(stream_.buffer_.lock());
            stream_.buffer_.clockBase = -1;
            stream_.buffer_.clockOffset = pendingTimeMs_;
        }
    }
    std::unique_ptr<StreamMessage> playComplete;
    if (endReached_ && !completeHandled_) {
        endReached_ = false;
        completeHandled_ = true;
        stopped_ = true;
        playComplete = std::move(heldPlayComplete_);
    }
    // The audio clock: the time of the last audio the mixer took.
    const int32_t decoded = stream_.buffer_.pulledAudioMs();
    if (decoded >= 0 && decoded != audioClockMs_.load()) {
        audioClockMs_ = decoded;
        audioClockAt_ = stream_.playerClockMs();
    }
    VantelVideo::StreamDecodeStats stats;
    pipeline_->getStats(stats);
    stream_.statistics_.setDroppedFrames(stats.droppedFrames);
    if (const int32_t kind = stream_.decoderEvents_.pendingDecodeKind.exchange(0))
        stream_.hardwareDecodeKind_ = kind;
    if (stream_.decoderEvents_.decodeFinished.load()) {
        const double t = stream_.timeSeconds() * 1000;
        const bool fresh = stream_.playerClockMs() - audioClockAt_.load() <= 1000 &&
                           audioClockMs_.load() - lastAudioTimeMs_ <= 1000;
        // The last picture's time ends a stream only once its sound has
        // played out too: sound that outlasts the pictures is not cut.
        const bool soundOut = !hasAudio || pipeline_->audioPlayedOut();
        const bool videoDone = hasVideo && t >= lastVideoTimeMs_ && soundOut;
        const bool audioDone = !fresh && hasAudio && audioClockMs_.load() >= lastAudioTimeMs_;
        if (videoDone || audioDone) {
            const int32_t last = std::max(lastAudioTimeMs_, lastVideoTimeMs_);
            if (t < last) stream_.setTimeSeconds(last / 1000.0);
            if (!completeHandled_ && !endReached_ && ended) {
                endReached_ = true;
                stream_.buffer_.stopAudio();
            }
        }
    }
    if (stream_.decoderEvents_.frameReleaseRequested.exchange(false)) firstFramePending_ = true;
    if (const int32_t w = stream_.decoderEvents_.pendingWidth.exchange(0))
        stream_.videoOutput_.takeDecoderSize(w, stream_.decoderEvents_.pendingHeight.exchange(0));
    bool changed = false;
    if (hasVideo) changed = stream_.videoOutput_.presentFrame(int32_t(stream_.timeSeconds() * 1000));
    stream_.videoOutput_.latchRenderState();
    if (completionPending_) {
        char text[48];
        std::snprintf(text, sizeof text, "%s%d", stepIsFrameStep_ ? "Step Complete" : "Seek Complete ",
                      stepTargetMs_);
        const bool frameStep = stepIsFrameStep_;
        completionPending_ = stepIsFrameStep_ = false;
        stepTargetMs_ = -1;
        decode.reset();
        // A step or seek made since the last tick is told before its end,
        // however soon after the last post it ends.
        stream_.buffer_.postLatched(true);
        stream_.postStatus(frameStep ? "NetStream.Step.Complete" : "NetStream.Seek.Complete", "status", text,
                           nullptr, nullptr, nullptr, nullptr, false);
    }
    if (playComplete) {
        decode.reset();
        stream_.deliverDataMessage(playComplete.release());
    }
    // A shown frame: "render" on the script stream (from version 10).
    if (stream_.videoOutput_.takeRenderEvent()) {
        decode.reset();
        if (stream_.player_ && stream_.player_->rootContentVersion() >= contentversion::kVideoRenderEvents)
            stream_.postRenderEvent();
    }
    return changed;
}

} // namespace player
