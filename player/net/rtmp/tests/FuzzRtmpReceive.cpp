// Any bytes as what a server sends: through the reader (handshake
// included) into the routing, with a recording stream of id 1 and the
// connection's channel. The first byte picks the size of the reads. The
// reader's states and partial bytes, the pending list and the incoming
// lists stay within their bounds, and every message is released at the end.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "player/media/StreamMessage.h"
#include "player/net/rtmp/MessageChannel.h"
#include "player/net/rtmp/NetConnectionIO.h"
#include "player/net/rtmp/RtmpConnectionLink.h"
#include "player/net/rtmp/RtmpStreamSink.h"

namespace {

using namespace player;

const RtmpReaderLimits kLimits{64, uint64_t(4) << 20};
const MessageListBounds kBounds{16, uint64_t(2) << 20};

struct FuzzStream : RtmpStreamSink {
    MessageChannel channels[4];
    uint32_t taken = 0;
    bool queueModeOn = false;
    uint32_t streamId() override { return 1; }
    bool isClosed() override { return false; }
    bool discardFlag() override { return false; }
    bool peerStreamFlag() override { return false; }
    MessageChannel* channel(int kind) override { return &channels[kind & 3]; }
    void countMessage(uint32_t, uint8_t) override {}
    void notePeerTiming(uint8_t, int32_t) override {}
    bool queueMode() override { return queueModeOn; }
    void take(StreamMessage* m) {
        ++taken;
        delete m;
    }
    void pushToQueue(StreamMessage* m) override { take(m); }
    void receiveAudio(StreamMessage* m) override { take(m); }
    void receiveVideo(StreamMessage* m) override { take(m); }
    void receiveData(StreamMessage* m) override { take(m); }
    void onStreamBegin(bool) override {}
    void markQueueEnded() override {}
    void setRecorded(bool) override {}
    int32_t bufferValue() override { return 0; }
    bool bufferFlag() override { return false; }
    void applyStoredBufferSetting() override {}
    void onBufferEvent(int32_t) override {}
    void onValueNotice(uint32_t, int32_t) override {}
    void clearNoticeByte() override {}
    void storeQueueValue(uint32_t) override {}
    void setValueSlot(int32_t) override {}
};

struct FuzzConnection : RtmpConnectionLink {
    PlatformCriticalSection lock;
    MessageChannel command;
    FuzzStream stream;
    NetConnectionIO* io = nullptr;
    int32_t playerClockMs() override { return 0; }
    PlatformCriticalSection* streamListLock() override { return &lock; }
    RtmpStreamSink* findStream(uint32_t id, bool) override { return id == 1 ? &stream : nullptr; }
    MessageChannel* commandChannel() override { return &command; }
    NetConnectionIO* transport() override { return io; }
    bool isKeptForStreams() override { return true; }
};

struct Feed {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    int32_t piece;
    static int32_t input(void* user, uint8_t* d, int32_t n, bool* more) {
        auto* f = static_cast<Feed*>(user);
        size_t take = f->size - f->at;
        if (take > size_t(n)) take = size_t(n);
        if (take > size_t(f->piece)) take = size_t(f->piece);
        for (size_t i = 0; i < take; ++i) d[i] = f->data[f->at + i];
        f->at += take;
        *more = f->at < f->size;
        return int32_t(take);
    }
};

int32_t discard(void*, const uint8_t*, int32_t n) {
    return n;
}

void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint64_t before = StreamMessage::payloadBytes();
    {
        FuzzConnection c;
        c.command.setOwner(&c);
        c.command.setIncomingBounds(kBounds);
        for (MessageChannel& ch : c.stream.channels) {
            ch.setOwner(&c);
            ch.setIncomingBounds(kBounds);
        }
        c.stream.queueModeOn = data[0] & 0x80;
        NetConnectionIO io(&c);
        c.io = &io;
        io.reader().setLimits(kLimits);
        io.setPendingBounds(kBounds);
        Feed feed{data + 1, size - 1, 0, int32_t(data[0] & 0x7F) + 1};
        io.reader().setInput(&Feed::input, &feed);
        io.chunkStream().setOutput(&discard, nullptr);
        for (int rounds = 0; feed.at < feed.size && rounds < 100000 && !io.reader().failed(); ++rounds) {
            io.processReceived(0, nullptr, nullptr, nullptr);
            check(io.reader().chunkStreamCount() <= kLimits.maxChunkStreams);
            check(io.reader().partialBytes() <= kLimits.maxPartialBytes);
            check(io.pendingCount() <= kBounds.maxMessages);
            check(c.command.incomingCount() <= kBounds.maxMessages);
            // What the send side made of the events goes out somewhere.
            bool wrote = true;
            for (int i = 0; wrote && i < 64; ++i) delete io.chunkStream().send(&wrote);
        }
        // Commands are taken by their owner now and then.
        while (StreamMessage* m = c.command.takeIncoming(-1)) delete m;
        c.io = nullptr;
    }
    check(StreamMessage::payloadBytes() == before);
    return 0;
}
