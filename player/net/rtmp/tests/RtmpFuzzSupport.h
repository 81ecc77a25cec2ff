// What the fuzz targets over a connection's transport share: a recording
// stream of id 1 with its channels, the connection around it, and the feed
// that hands the input to the reader in pieces of a chosen size.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "player/media/StreamMessage.h"
#include "player/net/rtmp/MessageChannel.h"
#include "player/net/rtmp/NetConnectionIO.h"
#include "player/net/rtmp/RtmpConnectionLink.h"
#include "player/net/rtmp/RtmpStreamSink.h"

namespace player::rtmpfuzz {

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
    // The command channel and the stream's channels owned by this
    // connection, each holding at most what bounds allows.
    void ownChannels(const MessageListBounds& bounds) {
        command.setOwner(this);
        command.setIncomingBounds(bounds);
        for (MessageChannel& ch : stream.channels) {
            ch.setOwner(this);
            ch.setIncomingBounds(bounds);
        }
    }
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

inline void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace player::rtmpfuzz
