// The played history of a stream buffer: what already went to the decoder,
// kept within the back-buffer time so that seeks and steps inside it need
// no server; the seek that moves history back into the live lanes, the
// step target, the drops of a server restart and the back-buffer length.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bytes/ByteOrder.h"
#include "player/core/CorePlayer.h"
#include "player/media/StreamMessage.h"
#include "player/stream/DecodePipeline.h"
#include "player/stream/NetStreamCore.h"
#include "player/stream/StreamBuffer.h"
#include "player/stream/StreamController.h"
#include "player/stream/StreamMessageTests.h"

namespace player {

namespace {

using Messages = std::vector<StreamMessage*>;

bool historyAacHeader(const StreamMessage* m) {
    return m->payloadLength() >= 2 && (m->payload()[0] & 0xF0) == 0xA0 && m->payload()[1] == 0;
}

bool historyAacAudio(const StreamMessage* m) {
    return m->payloadLength() >= 1 && (m->payload()[0] >> 4) == 10;
}

bool historySame(const StreamMessage* a, const StreamMessage* b) {
    return a->timestamp() == b->timestamp() && a->payloadLength() == b->payloadLength() &&
           (a->payloadLength() == 0 || std::memcmp(a->payload(), b->payload(), a->payloadLength()) == 0);
}

// A command frame whose second byte is `command`.
bool historyCommand(const StreamMessage* m, int command) {
    return m && isVideoCommandFrame(m) && m->payload()[1] == command;
}

bool historyDisplayable(const StreamMessage* m) {
    return !isAvcSequenceHeader(m) && !isAvcPacketType(m, 2) && !isVideoCommandFrame(m);
}

bool historyHoldsMetaData(const StreamMessage* m) {
    return findInBuffer(m->payload(), int32_t(m->payloadLength()), "onMetaData");
}

// A copy of the message as history keeps it: same type, length, stream
// id, payload and flag bits; no unshifted time of its own.
StreamMessage* historyCopy(const StreamMessage* m) {
    auto* copy = new StreamMessage(m->payloadLength());
    copy->setType(m->type());
    if (m->payloadLength()) copy->appendPayload(m->payload(), m->payloadLength());
    copy->setPayloadLength(m->payloadLength());
    copy->setStreamId(m->streamId());
    copy->setTimestamp(m->timestamp());
    copy->flags = m->flags & 3;
    copy->mark1 = -1;
    return copy;
}

void laneDetachAll(MessageLane& lane, Messages& into) {
    for (StreamMessage* m = lane.head; m;) {
        StreamMessage* next = m->next;
        m->next = m->next2 = nullptr;
        into.push_back(m);
        m = next;
    }
    lane.head = lane.tail = nullptr;
    lane.payloadBytes = 0;
}

void lanePrepend(MessageLane& lane, StreamMessage* m) {
    m->next2 = nullptr;
    m->next = lane.head;
    if (lane.head)
        lane.head->next2 = m;
    else
        lane.tail = m;
    lane.head = m;
    lane.payloadBytes += m->payloadLength();
}

} // namespace

int64_t StreamBuffer::historyNowMs() const {
    if (!owner_) return -1;
    if (owner_->decoding_.timeResync_) return owner_->decoding_.pendingTimeMs_;
    return int64_t(owner_->timeSeconds() * 1000);
}

// ---- Remembering

void StreamBuffer::rememberPlayed(const StreamMessage* m) {
    if (!m || !owner_) return;
    CriticalSectionGuard guard(lock_);
    const int kind = m->mediaKind();
    const uint32_t ts = m->timestamp();
    if (historyCommand(m, 2) || historyCommand(m, 3)) return;
    const bool shifted = m->mark1 != -1 && uint32_t(m->mark1) != ts;
    if (shifted && (isAvcSequenceHeader(m) || kind == 2)) return;
    if (kind == 0 && m->payloadLength() == 0 && m->mark1 != -1) return;
    if (owner_->decoding_.stepPending_ && seekPoint && seekPoint == ts && !historyCommand(m, 1) &&
        !historyCommand(m->next, 1))
        return;
    StreamMessage* copy = historyCopy(m);
    if (m->mark1 != -1) copy->setTimestamp(uint32_t(m->mark1));
    MessageLane& lane = history_[kind];
    if (lane.tail && (copy->timestamp() < lane.tail->timestamp() || historySame(copy, lane.tail))) {
        delete copy;
        return;
    }
    const uint32_t window = owner_->backBufferTimeMs_;
    const bool gap = history_[1].tail && copy->timestamp() > uint64_t(history_[1].tail->timestamp()) + window;
    lane.append(copy);
    trimHistory(copy, gap);
}

void StreamBuffer::trimHistory(const StreamMessage* played, bool gap) {
    const int kind = played->mediaKind();
    const int64_t window = owner_->backBufferTimeMs_;
    const int64_t now = historyNowMs();
    const int64_t ts = played->timestamp();
    const int64_t edge = now >= 0 ? std::min(now, ts) : ts;
    MessageLane& video = history_[1];
    MessageLane& audio = history_[0];
    MessageLane& data = history_[2];

    std::unique_ptr<StreamMessage> aacAside;
    const auto takeAudio = [&] {
        StreamMessage* m = audio.pop();
        if (historyAacHeader(m))
            aacAside.reset(m);
        else
            delete m;
    };
    const auto putAacBack = [&] {
        if (aacAside && audio.head && historyAacAudio(audio.head)) {
            aacAside->setTimestamp(audio.head->timestamp());
            lanePrepend(audio, aacAside.release());
        }
        aacAside.reset();
    };
    const auto takeData = [&] {
        StreamMessage* m = data.pop();
        if (historyHoldsMetaData(m))
            savedMetaData_.reset(m);
        else
            delete m;
    };

    if (kind == 1 || gap) {
        if (kind == 1 && !gap && !isKeyFrame(played)) return;
        StreamMessage* q = nullptr;
        if (!gap)
            for (StreamMessage* m = video.head; m; m = m->next)
                if (isKeyFrame(m) && !isAvcSequenceHeader(m) && edge - int64_t(m->timestamp()) > window)
                    q = m;
        if (!gap && (!q || q == video.head)) return;
        // After a gap everything held before the new message goes.
        const StreamMessage* stop = gap ? (kind == 1 ? played : nullptr) : q;
        while (video.head && video.head != stop) {
            StreamMessage* m = video.pop();
            if (isAvcSequenceHeader(m))
                savedAvcConfig_.reset(m);
            else
                delete m;
        }
        if (!q) return;
        const uint32_t qts = q->timestamp();
        while (audio.head && audio.head->timestamp() < qts) takeAudio();
        putAacBack();
        while (data.head && data.head->timestamp() < qts) takeData();
        return;
    }
    if (kind == 0 && !video.head) {
        while (audio.head && audio.head->next && edge - int64_t(audio.head->next->timestamp()) > window)
            takeAudio();
        putAacBack();
        while (data.head && data.head->next && ts - int64_t(data.head->next->timestamp()) > window)
            takeData();
    }
}

// ---- Seeking inside the buffer

bool StreamBuffer::seekInBuffer(uint32_t t) {
    if (!owner_) return false;
    CriticalSectionGuard guard(lock_);
    const auto covers = [&](int k) {
        const StreamMessage* first = history_[k].head ? history_[k].head : lanes_[k].head;
        const StreamMessage* last = lanes_[k].tail ? lanes_[k].tail : history_[k].tail;
        return first && last && t >= first->timestamp() && t <= last->timestamp();
    };
    if (!covers(1) && !covers(0)) return false;
    // The lane put back together (history in front), then cut at `at`:
    // what is before becomes history again.
    const auto joined = [&](int k) {
        Messages all;
        laneDetachAll(history_[k], all);
        laneDetachAll(lanes_[k], all);
        return all;
    };
    const auto split = [&](int k, const Messages& all, size_t at) {
        for (size_t i = 0; i < all.size(); ++i) (i < at ? history_[k] : lanes_[k]).append(all[i]);
    };

    // Video: from the last key frame at or before t, its configuration
    // right before it.
    Messages video = joined(1);
    size_t i = 0;
    long key = -1, config = -1;
    while (i < video.size() && presentationTime(video[i]) <= int64_t(t)) {
        if (isVideoCommandFrame(video[i])) {
            delete video[i];
            video.erase(video.begin() + long(i));
            continue;
        }
        if (isAvcSequenceHeader(video[i]))
            config = long(i);
        else if (isKeyFrame(video[i]) && !isAvcPacketType(video[i], 2))
            key = long(i);
        ++i;
    }
    if (key < 0 && i < video.size()) key = long(i);
    size_t cut = video.size();
    if (key >= 0) {
        cut = size_t(key);
        if (config >= 0 && config == key - 1) {
            cut = size_t(config);
        } else if (config >= 0 || savedAvcConfig_) {
            const StreamMessage* source = config >= 0 ? video[size_t(config)] : savedAvcConfig_.get();
            StreamMessage* copy = historyCopy(source);
            copy->mark1 = int32_t(source->timestamp());
            if (copy->payloadLength() >= 5) std::memset(copy->payload() + 2, 0, 3);
            copy->setTimestamp(video[size_t(key)]->timestamp());
            video.insert(video.begin() + key, copy);
        }
    }
    split(1, video, cut);

    owner_->setTimeSeconds(t / 1000.0);

    // Audio: from t, its AAC configuration stamped t before it.
    Messages audio = joined(0);
    const uint32_t firstAudioId = audio.empty() ? 0 : audio.front()->streamId();
    i = 0;
    const StreamMessage* aac = nullptr;
    while (i < audio.size() && audio[i]->timestamp() < t) {
        if (historyAacHeader(audio[i])) aac = audio[i];
        ++i;
    }
    if (aac) {
        StreamMessage* copy = historyCopy(aac);
        copy->mark1 = aac->mark1 != -1 ? aac->mark1 : int32_t(aac->timestamp());
        copy->setTimestamp(t);
        audio.insert(audio.begin() + long(i), copy);
    }
    split(0, audio, i);
    if (owner_->decoding_.configuredAudioFormat_ != NetStreamCore::kNoCodec) {
        // An empty message restarts the sound at t; it is never kept.
        auto* restart = new StreamMessage(0);
        restart->setType(8);
        restart->setTimestamp(t);
        restart->setStreamId(firstAudioId);
        restart->mark1 = 0;
        lanePrepend(lanes_[0], restart);
    }

    // Data: the metadata in force at t, stamped t.
    Messages data = joined(2);
    i = 0;
    const StreamMessage* meta = nullptr;
    while (i < data.size() && data[i]->timestamp() < t) {
        if (isOnMetaData(data[i])) meta = data[i];
        ++i;
    }
    if (!meta) meta = savedMetaData_.get();
    if (meta) {
        StreamMessage* copy = historyCopy(meta);
        copy->mark1 = meta->mark1 != -1 ? meta->mark1 : int32_t(meta->timestamp());
        copy->setTimestamp(t);
        data.insert(data.begin() + long(i), copy);
    }
    split(2, data, i);
    return true;
}

StreamMessage* StreamBuffer::historyHead() {
    CriticalSectionGuard guard(lock_);
    return history_[1].head ? history_[1].head : history_[0].head;
}

// ---- Stepping

int32_t StreamBuffer::stepTargetMs(int32_t frames) {
    if (!owner_) return -1;
    CriticalSectionGuard guard(lock_);
    int64_t b = owner_->decoding_.lastFrameTimeMs_;
    if (b == -1) b = int64_t(owner_->timeSeconds() * 1000);
    const int k =
        owner_->decoding_.configuredVideoCodec_ != NetStreamCore::kNoCodec || history_[1].head ? 1 : 0;
    Messages all;
    size_t held = 0;
    for (StreamMessage* m = history_[k].head; m; m = m->next, ++held) all.push_back(m);
    for (StreamMessage* m = lanes_[k].head; m; m = m->next) all.push_back(m);
    long at = -1;
    for (long j = long(held) - 1; j >= 0; --j)
        if (presentationTime(all[size_t(j)]) <= b) {
            at = j;
            break;
        }
    if (at < 0) return -1;
    const int dir = frames > 0 ? 1 : -1;
    // Frames reordered around b are looked at too.
    at = std::clamp(at - 5 * dir, 0L, long(all.size()) - 1);
    int64_t d = std::llabs(int64_t(frames));
    const auto beyond = [&](const StreamMessage* m) {
        return dir > 0 ? presentationTime(m) > b : presentationTime(m) < b;
    };
    const auto inside = [&](long j) { return j >= 0 && j < long(all.size()); };
    long j = at;
    for (; d > 5 && inside(j); j += dir)
        if (historyDisplayable(all[size_t(j)]) && beyond(all[size_t(j)])) --d;
    std::vector<int64_t> times;
    for (; inside(j) && times.size() < 10; j += dir)
        if (historyDisplayable(all[size_t(j)]) && beyond(all[size_t(j)]))
            times.push_back(presentationTime(all[size_t(j)]));
    if (dir > 0)
        std::sort(times.begin(), times.end());
    else
        std::sort(times.begin(), times.end(), std::greater<int64_t>());
    if (d < 1 || size_t(d) > times.size()) return -1;
    return int32_t(times[size_t(d - 1)]);
}

int32_t StreamBuffer::longestHistoryLane() {
    CriticalSectionGuard guard(lock_);
    int32_t longest = 0;
    for (const MessageLane& lane : history_) {
        int32_t n = 0;
        for (const StreamMessage* m = lane.head; m; m = m->next) ++n;
        longest = std::max(longest, n);
    }
    return longest;
}

// ---- A server restart

void StreamBuffer::dropFrom(uint32_t t, bool addEndOfSequence) {
    CriticalSectionGuard guard(lock_);
    trimming = true;
    for (MessageLane& lane : lanes_) {
        Messages all;
        laneDetachAll(lane, all);
        for (StreamMessage* m : all) {
            if (m->timestamp() >= t)
                delete m;
            else
                lane.append(m);
        }
    }
    if (addEndOfSequence && lanes_[1].tail && isAvc(lanes_[1].tail)) {
        static const uint8_t kEnd[6] = {0x17, 0x02, 0, 0, 0, 0};
        auto* end = new StreamMessage(6);
        end->setType(9);
        end->appendPayload(kEnd, 6);
        end->setPayloadLength(6);
        end->setStreamId(lanes_[1].tail->streamId());
        end->setTimestamp(t);
        end->flags |= 2;
        lanes_[1].append(end);
        lastVideoReceivedMs = -1;
    }
}

double StreamBuffer::backBufferLength() {
    CriticalSectionGuard guard(lock_);
    bool any = false;
    int64_t a = 0, b = 0;
    for (int k = 0; k < 2; ++k) {
        if (!history_[k].head) continue;
        const int64_t head = history_[k].head->timestamp(), tail = history_[k].tail->timestamp();
        a = any ? std::min(a, head) : head;
        b = any ? std::max(b, tail) : tail;
        any = true;
    }
    if (!any) return 0;
    const int64_t c = historyNowMs();
    const int64_t d = c < 0 || c < a ? b : c;
    return a == d ? 1 : double(d - a);
}

bool StreamBuffer::isOnMetaData(const StreamMessage* m) {
    if (!m || m->mediaKind() != 2) return false;
    const uint8_t* p = m->payload();
    uint32_t n = m->payloadLength();
    if (m->type() == 15 && n) {
        ++p;
        --n;
    }
    static const char kName[] = "onMetaData";
    const uint32_t want = sizeof(kName) - 1;
    if (n >= 3 && p[0] == 0x02) {
        const uint32_t length = bytes::loadBe16(p + 1);
        return length == want && n >= 3 + want && std::memcmp(p + 3, kName, want) == 0;
    }
    if (n >= 5 && p[0] == 0x0C) {
        const uint32_t length = bytes::loadBe32(p + 1);
        return length == want && n >= 5 + want && std::memcmp(p + 5, kName, want) == 0;
    }
    return false;
}

// ---- The core's side

bool NetStreamCore::inBufferSeekAllowed() {
    return buffer_.inBufferSeekAllowed();
}

double NetStreamCore::backBufferLengthMs() {
    return inBufferSeekAllowed() ? buffer_.backBufferLength() : 0;
}

void NetStreamCore::step(int32_t frames, NativeCallInfo& call) {
    RtmpStreamController* rtmp = controller_ ? controller_->asRtmp() : nullptr;
    bool pending;
    {
        CriticalSectionGuard decode(decoding_.decodeLock_);
        pending = decoding_.stepPending_;
    }
    if (!rtmp || !inBufferSeekAllowed() || pending) {
        if (frames != 0 && !pending)
            logIgnoredOnce(kIgnoredStep,
                           "NetStream.step(" + std::to_string(frames) + ") does nothing: " +
                               (!rtmp ? "a stream without a server holds no frames to step through"
                                      : "stepping needs inBufferSeek and a server that seeks in "
                                        "the client's buffer"));
        decoding_.startFeeder();
        return;
    }
    decoding_.stopFeeder();
    // Going back needs at least as many played messages as frames.
    const bool enough = frames > 0 || (frames < 0 && buffer_.longestHistoryLane() >= -int64_t(frames));
    const int32_t t = enough ? buffer_.stepTargetMs(frames) : -1;
    if (t >= 0) {
        {
            CriticalSectionGuard decode(decoding_.decodeLock_);
            decoding_.stepTargetMs_ = t;
        }
        if (rtmp->seekInBuffer(t, call, frames > 0, true)) {
            if (decoding_.pipeline_) decoding_.pipeline_->flushTo(t);
            decoding_.resetDecodeTiming();
            {
                CriticalSectionGuard decode(decoding_.decodeLock_);
                decoding_.timeResync_ = true;
                decoding_.pendingTimeMs_ = t;
                decoding_.stepPending_ = decoding_.stepIsFrameStep_ = true;
            }
            buffer_.latchStep();
        }
    }
    decoding_.startFeeder();
}

void NetStreamCore::logIgnoredOnce(IgnoredRequest kind, const std::string& text) {
    if ((ignoredLogged_ & kind) || !player_) return;
    ignoredLogged_ |= kind;
    player_->logLine(text + "\n");
}

void NetStreamCore::dropBufferedFrom(uint32_t timeMs, bool addEndOfSequence) {
    if (buffer_.bufferTime()) buffer_.dropFrom(timeMs, addEndOfSequence);
    switchPointMs_ = 0xFFFFFFFFu;
}

void NetStreamCore::storeQueueValue(uint32_t timeMs) {
    CriticalSectionGuard guard(buffer_.lock());
    buffer_.seekPoint = timeMs;
}

} // namespace player
