#include "player/stream/PublishBuffer.h"

#include "player/media/StreamMessage.h"
#include "player/net/rtmp/ChunkStreamState.h"
#include "player/net/rtmp/NetConnection.h"
#include "player/net/rtmp/NetConnectionIO.h"
#include "player/stream/NetStreamCore.h"

namespace player {

PublishBuffer::~PublishBuffer() {
    for (auto& s : sources_)
        if (s) s->setSource(nullptr, nullptr);
    reset();
}

void PublishBuffer::attach(NetStreamCore* owner) {
    owner_ = owner;
    lastPost_ = now();
    reset();
}

uint32_t PublishBuffer::now() {
    return owner_ ? uint32_t(owner_->playerClockMs()) : 0;
}

void PublishBuffer::setBufferTime(uint32_t ms) {
    CriticalSectionGuard guard(lock_);
    bufferTimeMs_ = ms == 0 ? 0 : ms < kMinimumBufferMs ? kMinimumBufferMs : ms;
}

void PublishBuffer::setStreamId(uint32_t id) {
    CriticalSectionGuard guard(lock_);
    streamId_ = id;
}

void PublishBuffer::reset() {
    CriticalSectionGuard guard(lock_);
    emptyAt = fullAt = kNotLatched;
    waitKeyframe = true;
    lanes_[0].clear();
    lanes_[1].clear();
}

void PublishBuffer::createSources() {
    for (int lane = 0; lane < 2; ++lane) {
        if (sources_[lane]) sources_[lane]->setSource(nullptr, nullptr);
        sources_[lane] = std::make_shared<ChunkStreamState>();
        sources_[lane]->setSource(lane == 0 ? &PublishBuffer::pullAudio : &PublishBuffer::pullVideo, this);
    }
}

void PublishBuffer::push(StreamMessage* m) {
    if (!m) return;
    {
        CriticalSectionGuard guard(lock_);
        if (!bufferTimeMs_ || !streamId_) {
            delete m;
            return;
        }
        const uint32_t d = spanOfLanes(lanes_, 2);
        bool over = false;
        if (d > 2 * bufferTimeMs_) {
            lanes_[0].clear();
            lanes_[1].clear();
            waitKeyframe = true;
            fullAt = now();
        } else if (d > bufferTimeMs_ + bufferTimeMs_ / 2) {
            lanes_[1].clear();
            waitKeyframe = true;
            fullAt = now();
        } else if (d > bufferTimeMs_) {
            fullAt = now();
            over = true;
        }
        const int kind = m->mediaKind();
        if (kind == 1) {
            const uint8_t f = m->payloadLength() ? m->payload()[0] & 0xF0 : 0;
            if (over && f == 0x30) {
                delete m;
                return;
            }
            if (waitKeyframe) {
                if (f != 0x10) {
                    delete m;
                    return;
                }
                waitKeyframe = false;
            }
        } else if (kind != 0) {
            delete m;
            return;
        }
        lanes_[kind].append(m);
    }
    // The connection's sender pulls it.
    NetConnection* connection = owner_ ? owner_->connection() : nullptr;
    if (NetConnectionIO* io = connection ? connection->transport() : nullptr) io->wake();
}

StreamMessage* PublishBuffer::pull(int lane, int32_t* streamId, int32_t* timestamp) {
    {
        CriticalSectionGuard guard(lock_);
        if (!bufferTimeMs_ || !streamId_) return nullptr;
    }
    CriticalSectionGuard guard(lock_);
    StreamMessage* m = lanes_[lane].pop();
    if (!m) return nullptr;
    m->setStreamId(streamId_);
    *streamId = int32_t(streamId_);
    *timestamp = int32_t(m->timestamp());
    if (spanOfLanes(lanes_, 2) == 0) emptyAt = now();
    return m;
}

StreamMessage* PublishBuffer::pullAudio(void* buffer, int32_t, int32_t* streamId, int32_t* timestamp) {
    return static_cast<PublishBuffer*>(buffer)->pull(0, streamId, timestamp);
}

StreamMessage* PublishBuffer::pullVideo(void* buffer, int32_t, int32_t* streamId, int32_t* timestamp) {
    return static_cast<PublishBuffer*>(buffer)->pull(1, streamId, timestamp);
}

uint32_t PublishBuffer::bufferedSpan() {
    CriticalSectionGuard guard(lock_);
    return spanOfLanes(lanes_, 2);
}

double PublishBuffer::laneBytes(int lane) {
    if (lane < 0 || lane > 1) return 0;
    CriticalSectionGuard guard(lock_);
    return lanes_[lane].bytes();
}

double PublishBuffer::laneSpan(int lane) {
    if (lane < 0 || lane > 1) return 0;
    CriticalSectionGuard guard(lock_);
    return lanes_[lane].span();
}

uint32_t PublishBuffer::laneCount(int lane) {
    CriticalSectionGuard guard(lock_);
    uint32_t n = 0;
    for (StreamMessage* m = lanes_[lane & 1].head; m; m = m->next) ++n;
    return n;
}

void PublishBuffer::postBufferStatus() {
    if (!owner_) return;
    const uint32_t at = now();
    if (at - 1000u < lastPost_) return;
    const char* reports[2] = {nullptr, nullptr};
    {
        CriticalSectionGuard guard(lock_);
        lastPost_ = at;
        int taken = 0;
        const auto takeEmpty = [&] {
            if (emptyAt == kNotLatched) return;
            emptyAt = kNotLatched;
            reports[taken++] = "NetStream.Buffer.Empty";
        };
        const auto takeFull = [&] {
            if (fullAt == kNotLatched) return;
            fullAt = kNotLatched;
            reports[taken++] = "NetStream.Buffer.Full";
        };
        if (emptyAt < fullAt) {
            takeEmpty();
            takeFull();
        } else {
            takeFull();
            takeEmpty();
        }
    }
    // Posted after the lock is released: the connection's sending thread
    // takes it to pull, and a status handler may publish more.
    for (const char* report : reports)
        if (report) owner_->postStatus(report, "status", nullptr, nullptr, nullptr, nullptr, nullptr, false);
}

} // namespace player
