#include "player/stream/StreamBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "player/foundation/ContentVersions.h"
#include "player/foundation/CriticalSection.h"
#include "player/media/MixerChannel.h"
#include "player/media/RtmpMessageTypes.h"
#include "player/media/SoundMix.h"
#include "player/media/StreamMessage.h"
#include "player/net/rtmp/NetConnection.h"
#include "player/stream/NetStreamCore.h"
#include "player/stream/PcmRing.h"
#include "player/stream/StreamMessageTests.h"

namespace player {

namespace {

// Sound formats the player decodes: 0 to 8, 10 and 11.
bool decodableSound(const StreamMessage* m) {
    if (!m->payloadLength()) return true;
    const int format = m->payload()[0] >> 4;
    return format <= 8 || format == 10 || format == 11;
}

bool isAacSequenceHeader(const StreamMessage* m) {
    return m->payloadLength() >= 2 && (m->payload()[0] & 0xF0) == 0xA0 && m->payload()[1] == 0;
}

bool sameMessage(const StreamMessage* a, const StreamMessage* b) {
    return a->timestamp() == b->timestamp() && a->payloadLength() == b->payloadLength() &&
           (a->payloadLength() == 0 || std::memcmp(a->payload(), b->payload(), a->payloadLength()) == 0);
}

int laneOf(const StreamMessage* m) {
    return m->mediaKind();
}

} // namespace

StreamBuffer::~StreamBuffer() {
    stopAudio();
    for (MessageLane& l : lanes_) l.clear();
    for (MessageLane& l : history_) l.clear();
}

void StreamBuffer::attach(NetStreamCore* owner) {
    owner_ = owner;
    lastPost_ = uint32_t(owner->playerClockMs());
    reset(1, false);
}

bool StreamBuffer::inBufferSeekAllowed() const {
    if (!owner_ || !bufferTimeMs_ || !owner_->inBufferSeek_ || !owner_->connection_) return false;
    return (owner_->connection_->serverCapabilities() & 0x40) != 0;
}

// ---- Pushing and popping

void StreamBuffer::push(StreamMessage* message, bool force) {
    if (!message) return;
    if (!owner_) {
        delete message;
        return;
    }
    CriticalSectionGuard guard(lock_);
    message->next = message->next2 = nullptr;
    // Whether a stream is encrypted is left open: the flag stays clear.
    bool taken = force || bufferTimeMs_ != 0;
    if (!force && owner_->awaitingRestart_)
        taken = bufferTimeMs_ != 0 && lastVideoReceivedMs != -1 &&
                message->timestamp() == uint32_t(lastVideoReceivedMs);
    if (!taken) {
        delete message;
        return;
    }
    const uint8_t type = message->type();
    if (trimming && type == kRtmpAudio) {
        if (int32_t(message->timestamp()) < owner_->decoding_.lastAudioTimeMs_ &&
            !isAacSequenceHeader(message)) {
            delete message;
            return;
        }
        trimming = false;
    }
    MessageLane& lane = lanes_[laneOf(message)];
    if (inBufferSeekAllowed() && lane.tail &&
        (message->timestamp() < lane.tail->timestamp() || sameMessage(message, lane.tail))) {
        delete message;
        return;
    }
    if (!force) {
        const bool video = isRtmpVideo(type);
        if (video && !isStartMarker(message)) {
            lastReceivedMs = lastVideoReceivedMs = int32_t(message->timestamp());
        } else if (!video && lastVideoReceivedMs == -1) {
            lastReceivedMs = int32_t(message->timestamp());
        }
    }
    if (isRtmpAudio(type)) {
        if (owner_->audioOutputFailed_ || !decodableSound(message)) {
            delete message;
            return;
        }
    } else if (isRtmpVideo(type) && message->payloadLength() && waitKeyframe) {
        if (isKeyFrame(message)) {
            waitKeyframe = false;
        } else if (!isVideoCommandFrame(message)) {
            delete message;
            return;
        }
    }
    lane.append(message);
    uint64_t held = 0;
    for (const MessageLane& l : lanes_) held += l.payloadBytes;
    while (held > kMaxLaneBytes && lane.head != message) {
        StreamMessage* oldest = lane.pop();
        held -= oldest->payloadLength();
        delete oldest;
        ++droppedForRoom;
    }
    checkFull(message);
}

void StreamBuffer::pushData(StreamMessage* message) {
    if (!message) return;
    CriticalSectionGuard guard(lock_);
    lanes_[2].append(message);
}

StreamMessage* StreamBuffer::pop(int lane) {
    if (lane < 0 || lane > 3) return nullptr;
    CriticalSectionGuard guard(lock_);
    return lanes_[lane].pop();
}

StreamMessage* StreamBuffer::popAndNext(int lane) {
    if (lane < 0 || lane > 3) return nullptr;
    CriticalSectionGuard guard(lock_);
    delete lanes_[lane].pop();
    return lanes_[lane].head;
}

// ---- Full and empty

bool StreamBuffer::isFull(const StreamMessage* arriving) {
    CriticalSectionGuard guard(lock_);
    if (!buffering) return false;
    if (dataEnded) return true;
    if (lengthLocked(true) >= bufferTimeMs_) return true;
    const bool emptyAudio =
        arriving && (arriving->type() == 8 || arriving->type() == 40) && arriving->payloadLength() == 0;
    return emptyAudio && lengthLocked(true) >= 40 && !progressivePlay;
}

void StreamBuffer::checkFull(const StreamMessage* arriving) {
    CriticalSectionGuard guard(lock_);
    if (!isFull(arriving)) return;
    buffering = false;
    fullAt = uint32_t(owner_->playerClockMs());
}

void StreamBuffer::enterBuffering() {
    if (!owner_) return;
    // The decode lock first, as everywhere: the growth below reaches the
    // decoder's lookahead, and the start time is the decode side's. Then the
    // input lock, before the buffer's: a new buffer time is applied under it,
    // and the connection's thread holds it while it pushes into the buffer.
    CriticalSectionGuard decode(owner_->decoding_.decodeLock_);
    CriticalSectionGuard input(owner_->inputLock_);
    CriticalSectionGuard guard(lock_);
    if (buffering || owner_->bufferTimeRequestedMs_ == 0) return;
    const uint32_t minimum = uint32_t(owner_->nextMinimumBufferMs());
    const uint32_t wanted = std::max(minimum, owner_->bufferTimeRequestedMs_);
    if (wanted != owner_->bufferTimeRequestedMs_) owner_->setBufferTimeRequest(wanted);
    if (fullSeen) emptyAt = uint32_t(owner_->playerClockMs());
    if (owner_->decoding_.configuredAudioFormat_ == NetStreamCore::kNoCodec) {
        clockBase = -1;
        clockOffset = 0;
        owner_->decoding_.pendingTimeMs_ = int32_t(owner_->timeSeconds() * 1000);
        owner_->decoding_.timeResync_ = true;
    }
    buffering = true;
}

// ---- Measures

uint32_t StreamBuffer::lengthMs(bool withPlayback) {
    CriticalSectionGuard guard(lock_);
    return lengthLocked(withPlayback);
}

uint32_t StreamBuffer::lengthLocked(bool withPlayback) {
    uint32_t max = 0, min = 0xFFFFFFFFu;
    bool any = false;
    for (const MessageLane& l : lanes_) {
        if (l.empty()) continue;
        any = true;
        max = std::max(max, l.tail->timestamp());
        min = std::min(min, l.head->timestamp());
    }
    if (withPlayback && owner_ && !owner_->decoding_.stopped_) {
        const int64_t now = owner_->decoding_.timeResync_ ? int64_t(owner_->decoding_.pendingTimeMs_)
                                                          : int64_t(owner_->timeSeconds() * 1000);
        if (now >= 0 && uint64_t(now) < min) min = uint32_t(now);
        const int64_t played =
            std::max(owner_->decoding_.lastAudioTimeMs_, owner_->decoding_.lastVideoTimeMs_);
        if (played >= 0 && int64_t(max) < played) max = uint32_t(played);
        if (!any && played >= 0 && int64_t(min) >= played) return 0;
    } else if (!any) {
        return 0;
    }
    if (max < min) return 0;
    if (max == min || min == 0xFFFFFFFFu) return 1;
    return max - min;
}

double StreamBuffer::laneSpanMs(int lane) {
    if (lane < 0 || lane > 3) return 0;
    CriticalSectionGuard guard(lock_);
    const MessageLane& l = lanes_[lane];
    if (l.empty()) return 0;
    const StreamMessage* first = l.head;
    if (isStartMarker(first)) {
        first = first->next;
        if (!first) return 1;
    }
    const uint32_t from = first->timestamp(), to = l.tail->timestamp();
    if (from == to || from == 0xFFFFFFFFu) return 1;
    return double(to) - double(from);
}

double StreamBuffer::laneBytes(int lane) {
    if (lane < 0 || lane > 3) return 0;
    CriticalSectionGuard guard(lock_);
    return lanes_[lane].bytes();
}

uint32_t StreamBuffer::newestTimestamp() {
    CriticalSectionGuard guard(lock_);
    const uint32_t audio = lanes_[0].tail ? lanes_[0].tail->timestamp() : 0;
    const uint32_t video = lanes_[1].tail ? lanes_[1].tail->timestamp() : 0;
    return std::max(audio, video);
}

// ---- Reset

void StreamBuffer::reset(int32_t restartMode, bool keepPlayedCount) {
    // The count is read before the channel goes; the channel counts at 44.1 kHz already.
    const int32_t counted = channel_ ? channel_->played.load(std::memory_order_relaxed) : playedSamples;
    SoundMix* mix = channel_ ? channel_->mixer : mix_;
    if (!mix && owner_ && owner_->player_) mix = owner_->player_->sounds().soundMix();
    CriticalSection* mixerLock = mix ? mix->lock() : nullptr;
    stopAudio();
    if (ring_) ring_->reset();
    CriticalSectionGuard guard(lock_);
    // The mixer's thread must not read a half-reset stream.
    std::unique_ptr<CriticalSectionGuard> mixerGuard;
    if (mixerLock) mixerGuard = std::make_unique<CriticalSectionGuard>(mixerLock);
    fullSeen = false;
    latency = 0;
    playedSamples = 0;
    trimming = false;
    clockBase = -1;
    clockOffset = 0;
    if (keepPlayedCount) {
        playedSamples = counted;
        if (restartMode) {
            flushLatch = true;
            return;
        }
        if (!buffering) {
            emptyAt = kNotLatched;
            if (owner_ && !owner_->paused_) fullAt = uint32_t(owner_->playerClockMs());
        }
        if (inBufferSeekAllowed() && owner_ && owner_->paused_) flushLatch = true;
        return;
    }
    lastVideoReceivedMs = -1;
    waitKeyframe = true;
    if (owner_) owner_->awaitingRestart_ = restartMode != 0;
    emptyAt = fullAt = kNotLatched;
    buffering = true;
    dataEnded = false;
    flushLatch = false;
    if (owner_) owner_->decoding_.timeResync_ = true;
    const bool keepsAvcConfig = owner_ && owner_->player_ &&
                                owner_->player_->rootContentVersion() < contentversion::kRenderedFrameCounts;
    for (int i = 0; i < 4; ++i) {
        MessageLane& l = lanes_[i];
        while (StreamMessage* m = l.pop()) {
            if (i == 1 && keepsAvcConfig && isAvcSequenceHeader(m))
                owner_->avcConfigUnit_.reset(m);
            else
                delete m;
        }
        history_[i].clear();
    }
    savedAvcConfig_.reset();
    savedMetaData_.reset();
}

// ---- Latches

void StreamBuffer::latchFlush() {
    CriticalSectionGuard guard(lock_);
    if (!dataEnded) flushLatch = true;
    dataEnded = true;
}

void StreamBuffer::latchPause(bool pause) {
    CriticalSectionGuard guard(lock_);
    (pause ? pauseLatch_ : unpauseLatch_) = true;
}

void StreamBuffer::latchPlay(bool stop) {
    CriticalSectionGuard guard(lock_);
    playLatch_ = true;
    stopFlag = stop;
}

void StreamBuffer::latchSeek(int32_t targetMs) {
    CriticalSectionGuard guard(lock_);
    seekLatch_ = playLatch_ = true;
    seekTime_ = targetMs;
}

void StreamBuffer::latchStep() {
    CriticalSectionGuard guard(lock_);
    stepLatch_ = playLatch_ = true;
}

void StreamBuffer::postLatched(bool soon) {
    if (!owner_ || owner_->bufferTimeRequestedMs_ == 0) return;
    const uint32_t now = uint32_t(owner_->playerClockMs());
    if (!soon && now - 100u < lastPost_) return;
    bool pause, unpause, seek, step, play = false, stop = false, flush = false;
    int32_t seekTime;
    // The buffer reports in the order they were latched: up to two.
    const char* reports[2] = {nullptr, nullptr};
    {
        CriticalSectionGuard guard(lock_);
        lastPost_ = now;
        pause = pauseLatch_;
        unpause = unpauseLatch_;
        seek = seekLatch_;
        step = stepLatch_;
        seekTime = seekTime_;
        pauseLatch_ = unpauseLatch_ = seekLatch_ = stepLatch_ = false;
        if (playLatch_) {
            playLatch_ = false;
            play = true;
            stop = stopFlag;
        }
        int taken = 0;
        const auto takeEmpty = [&] {
            if (emptyAt == kNotLatched) return;
            emptyAt = kNotLatched;
            reports[taken++] = "NetStream.Buffer.Empty";
        };
        const auto takeFull = [&] {
            if (fullAt == kNotLatched) return;
            fullAt = kNotLatched;
            fullSeen = true;
            reports[taken++] = "NetStream.Buffer.Full";
        };
        if (emptyAt < fullAt) {
            takeEmpty();
            takeFull();
        } else {
            takeFull();
            takeEmpty();
        }
        if (flushLatch) {
            flushLatch = false;
            flush = true;
        } else {
            flush = stop;
        }
    }
    NetStreamCore& s = *owner_;
    const auto post = [&](const char* code, const char* description = nullptr) {
        s.postStatus(code, "status", description, nullptr, nullptr, nullptr, nullptr, false);
    };
    if (pause) post("NetStream.Pause.Notify");
    if (unpause) post("NetStream.Unpause.Notify");
    if (seek)
        post("NetStream.Seek.Notify",
             ("Seeking " + std::to_string(seekTime) + ";client-inBufferSeek").c_str());
    if (step) post("NetStream.Step.Notify");
    if (!s.dataGenerationMode_) {
        if (play) s.markPlayStarted(true);
        if (stop) s.playStopped_ = true;
    }
    if (play) post("NetStream.Play.Start");
    if (stop) post("NetStream.Play.Stop");
    for (const char* report : reports)
        if (report) post(report);
    if (flush) post("NetStream.Buffer.Flush");
}

// ---- The clock

int32_t StreamBuffer::clockNowMs() {
    if (clockBase == -1) return clockOffset;
    return clockOffset + std::max(owner_->playerClockMs() - clockBase, 0);
}

void StreamBuffer::startClock(int32_t streamTimeMs) {
    clockOffset = streamTimeMs;
    clockBase = owner_->playerClockMs();
}

int32_t StreamBuffer::streamTimeMs() {
    advanceCatchUpClock();
    NetStreamCore& s = *owner_;
    const bool hasAudio = s.decoding_.configuredAudioFormat_ != NetStreamCore::kNoCodec;
    if (clockBase == -1 || (hasAudio && (s.decoding_.timeResync_ || !channel_)))
        return int32_t(s.timeSeconds() * 1000);
    if (!hasAudio) return clockNowMs();
    // The audio clock: what the channel played (counted at 44.1 kHz) from
    // where it started, and the time since the device last took a buffer.
    MixerChannel* c = channel_;
    const MixerChannel::DevicePosition device = c->devicePosition();
    double t = device.played * 1000.0 / 44100 + clockOffset - latency;
    // Only while the channel is heard: the buffers the device took before
    // its first samples reached one carried none of them. And, while the
    // mixer plays the channel, no further than the buffer the device plays:
    // the sound clock moves with the frames, the device takes buffers by its
    // own clock, and a buffer it takes late is counted in the played samples
    // when it comes back. A channel the mixer swept (a legacy stop of every
    // sound) hands no buffer back again: its clock runs on with the player's.
    if (device.lastOutputMs != 0 && c->player && device.lastHeard > 0) {
        const double elapsed = double(std::max(0, c->player->soundTimeMs() - device.lastOutputMs));
        t += c->mixer ? std::min(elapsed, device.inFlight * 1000.0 / 44100) : elapsed;
    }
    const double now = s.playerClockMs();
    if (dataEnded && c->ranDry.load(std::memory_order_acquire)) {
        CriticalSectionGuard guard(lock_);
        // Draining the end: the clock keeps running.
        if (lanes_[0].empty()) return int32_t(std::lround(std::max(t, lastTime + (now - lastAt))));
    }
    lastTime = t;
    lastAt = now;
    return int32_t(std::lround(t));
}

int32_t StreamBuffer::catchUpStep() {
    NetStreamCore& s = *owner_;
    if (!s.dataGenerationMode_ && progressivePlay) return 0;
    uint32_t m = s.bufferTimeMaxMs_;
    if ((s.decoding_.decodeFlags_.load(std::memory_order_relaxed) & 0x20) && s.bufferTimeRequestedMs_ == 0)
        m = 300;
    if (m == 0) return 0;
    const uint32_t length = lengthMs(true);
    if (length < m) return 0;
    const uint32_t gap = m > bufferTimeMs_ ? m - bufferTimeMs_ : 0;
    const uint32_t excess = length - m;
    if (excess > 2 * gap) return 16;
    if (excess > gap) return 32;
    return 64;
}

void StreamBuffer::advanceCatchUpClock() {
    NetStreamCore& s = *owner_;
    if (s.decoding_.configuredAudioFormat_ != NetStreamCore::kNoCodec || clockBase == -1 ||
        !s.bufferTimeMaxMs_)
        return;
    if (lengthMs(true) <= s.bufferTimeMaxMs_) return;
    const int32_t step = catchUpStep();
    const uint32_t now = uint32_t(s.playerClockMs());
    if (step > 0 && now >= lastCatchUpStep + uint32_t(step)) {
        ++clockOffset;
        lastCatchUpStep = now;
    }
}

} // namespace player
