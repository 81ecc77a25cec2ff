#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "player/net/rtmp/MessageChannel.h"
#include "player/net/rtmp/NetConnectionIO.h"
#include "player/net/rtmp/NetEventQueue.h"
#include "player/net/rtmp/PeerFlowLink.h"
#include "player/net/rtmp/RtmpStreamSink.h"
#include "player/net/rtmp/tests/RtmpTestWire.h"

namespace player {
namespace {

using namespace rtmptest;

// A stream core that records what reaches it.
struct RecordingStream : RtmpStreamSink {
    uint32_t id = 0;
    bool closed = false, discard = false, peerStream = false, queueModeOn = false, bufferFlagOn = false;
    int32_t bufferValueNow = 0;
    MessageChannel channels[4];
    std::vector<std::string> log;
    std::vector<std::unique_ptr<StreamMessage>> taken;

    explicit RecordingStream(RtmpConnectionLink* owner, uint32_t streamId = 0) : id(streamId) {
        for (int k = 0; k < 4; ++k) {
            channels[k].setOwner(owner);
            channels[k].setStream(this, k);
        }
    }
    void take(const char* what, StreamMessage* m) {
        log.push_back(std::string(what) + " " + std::to_string(m->type()));
        taken.emplace_back(m);
    }
    uint32_t streamId() override { return id; }
    bool isClosed() override { return closed; }
    bool discardFlag() override { return discard; }
    bool peerStreamFlag() override { return peerStream; }
    MessageChannel* channel(int kind) override { return &channels[kind]; }
    void countMessage(uint32_t length, uint8_t type) override {
        log.push_back("count " + std::to_string(type) + " " + std::to_string(length));
    }
    void notePeerTiming(uint8_t, int32_t value) override { log.push_back("timing " + std::to_string(value)); }
    bool queueMode() override { return queueModeOn; }
    void pushToQueue(StreamMessage* m) override { take("queue", m); }
    void receiveAudio(StreamMessage* m) override { take("audio", m); }
    void receiveVideo(StreamMessage* m) override { take("video", m); }
    void receiveData(StreamMessage* m) override { take("data", m); }
    void onStreamBegin(bool begin) override { log.push_back(begin ? "begin 1" : "begin 0"); }
    void markQueueEnded() override { log.push_back("ended"); }
    void setRecorded(bool r) override { log.push_back(r ? "recorded 1" : "recorded 0"); }
    int32_t bufferValue() override { return bufferValueNow; }
    bool bufferFlag() override { return bufferFlagOn; }
    void applyStoredBufferSetting() override { log.push_back("apply buffer"); }
    void onBufferEvent(int32_t type) override { log.push_back("buffer event " + std::to_string(type)); }
    void onValueNotice(uint32_t v, int32_t flag) override {
        log.push_back("notice " + std::to_string(v) + " " + std::to_string(flag));
    }
    void clearNoticeByte() override { log.push_back("clear notice"); }
    void storeQueueValue(uint32_t v) override { log.push_back("store " + std::to_string(v)); }
    void setValueSlot(int32_t v) override { log.push_back("slot " + std::to_string(v)); }
};

struct RecordingSession : PeerSessionLink {
    bool realTimeOn = false;
    int wakes = 0;
    std::vector<RtmpStreamSink*> handedOver;
    int32_t timingValue() override { return 77; }
    bool realTime() override { return realTimeOn; }
    void setRealTime(bool on) override { realTimeOn = on; }
    void takeOverStream(RtmpStreamSink* s) override { handedOver.push_back(s); }
    void wakeNetworkLoop() override { ++wakes; }
};

// A connection with its command channel, its streams, a pending connect
// command and one transport.
struct TestConnection : RtmpConnectionLink {
    ManualClock clock;
    PlatformCriticalSection streamLock;
    MessageChannel command;
    std::vector<RecordingStream*> streams;
    StreamMessage* pendingConnect = nullptr;
    bool connectTaken = false;
    bool kept = false;
    RecordingSession* session = nullptr;
    std::unique_ptr<NetConnectionIO> io;

    TestConnection() {
        command.setOwner(this);
        io = std::make_unique<NetConnectionIO>(this);
    }
    ~TestConnection() override {
        io.reset();
        delete pendingConnect;
    }
    int32_t playerClockMs() override { return clock.now; }
    StreamMessage* takePendingConnect(bool* held) override {
        StreamMessage* c = pendingConnect;
        pendingConnect = nullptr;
        if (c) connectTaken = true;
        *held = connectTaken && !c;
        return c;
    }
    bool isKeptForStreams() override { return kept; }
    PlatformCriticalSection* streamListLock() override { return &streamLock; }
    RtmpStreamSink* findStream(uint32_t id, bool openOnly) override {
        EXPECT_TRUE(streamLock.isHeldByCurrentThread());
        for (RecordingStream* s : streams)
            if (s->id == id && !(openOnly && s->closed)) return s;
        return nullptr;
    }
    MessageChannel* commandChannel() override { return &command; }
    NetConnectionIO* transport() override { return io.get(); }
    PeerSessionLink* peerSession() override { return session; }

    // Feeds the transport's reader: a server handshake, then the bytes.
    ByteSource wire;
    void feed(const std::vector<uint8_t>& bytes) {
        if (wire.bytes.empty()) {
            wire.append(serverHandshake());
            io->reader().setInput(&ByteSource::input, &wire);
        }
        wire.append(bytes);
        io->processReceived(0, nullptr, nullptr, nullptr);
    }
};

StreamMessage* newMessage(uint8_t type, std::vector<uint8_t> payload, uint32_t streamId = 0,
                          uint32_t ts = 0) {
    auto* m = new StreamMessage(uint32_t(payload.size()));
    m->setType(type);
    m->setPayloadLength(uint32_t(payload.size()));
    m->setStreamId(streamId);
    m->setTimestamp(ts);
    std::copy(payload.begin(), payload.end(), m->payload());
    return m;
}

// What the chunk stream hands out next through a channel's record.
StreamMessage* pull(MessageChannel& c) {
    int32_t id = 0, ts = 0;
    return MessageChannel::nextToSend(&c, 2, &id, &ts);
}

TEST(MessageChannelTest, ALimitOfThreeDropsTheOldest) {
    TestConnection c;
    c.command.setLimit(3, 1);
    for (uint32_t ts = 1; ts <= 4; ++ts) c.command.send(20, nullptr, 0, ts);
    EXPECT_EQ(c.command.outgoingCount(), 3u);
    for (uint32_t ts = 2; ts <= 4; ++ts) {
        std::unique_ptr<StreamMessage> m(pull(c.command));
        ASSERT_TRUE(m);
        EXPECT_EQ(m->timestamp(), ts);
    }
    EXPECT_EQ(pull(c.command), nullptr);
}

TEST(MessageChannelTest, TakeIncomingPairsTheTwoEncodings) {
    struct Case {
        int32_t wanted;
        std::vector<uint8_t> arrived;
        int32_t expected; // -1: none
    };
    const Case cases[] = {
        {18, {15, 18}, 15}, {19, {16}, 16},   {20, {17, 20}, 17},
        {20, {18, 15}, -1}, {-1, {9, 20}, 9}, {15, {18}, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.wanted);
        MessageChannel channel;
        EXPECT_EQ(channel.takeIncoming(k.wanted), nullptr);
        for (uint8_t t : k.arrived) channel.deliver(newMessage(t, {}));
        std::unique_ptr<StreamMessage> m(channel.takeIncoming(k.wanted));
        EXPECT_EQ(m ? int32_t(m->type()) : -1, k.expected);
        EXPECT_EQ(channel.incomingCount(), k.arrived.size() - (m ? 1 : 0));
    }
}

TEST(MessageChannelTest, MediaOnStreamZeroIsReleasedButStillWakes) {
    TestConnection c;
    c.io->wakeEvent().reset();
    for (uint8_t type : {8, 9, 40, 41}) c.command.send(type, nullptr, 0, 0);
    EXPECT_EQ(c.command.outgoingCount(), 0u);
    EXPECT_EQ(c.io->wakeEvent().wait(0), 0);
    c.command.send(20, nullptr, 0, 0);
    EXPECT_EQ(c.command.outgoingCount(), 1u);
}

TEST(MessageChannelTest, StreamMessagesWaitForTheConnectAnswer) {
    TestConnection c;
    RecordingStream stream(&c, 1);
    c.streams.push_back(&stream);
    c.pendingConnect = newMessage(20, {1}, 0, 0);
    c.command.send(20, nullptr, 0, 0);
    stream.channels[1].send(9, (const uint8_t*)"\x17\x01", 2, 5);

    // Over the wire: the connect command first, then nothing while the
    // mark is held, whatever the channels hold.
    RtmpChunkStream& cs = c.io->chunkStream();
    ASSERT_TRUE(cs.addChannel(c.command.chunkRecord(), 10, 2));
    ASSERT_TRUE(cs.addChannel(stream.channels[1].chunkRecord(), 1, 0));
    ByteSink sink;
    cs.setOutput(&ByteSink::output, &sink);
    bool wrote = false;
    cs.send(&wrote);
    uint8_t s1[kRtmpHandshakeBytes] = {};
    cs.makeC2(s1, 0);
    cs.send(&wrote);
    std::vector<std::unique_ptr<StreamMessage>> out;
    for (int i = 0; i < 10; ++i)
        if (StreamMessage* m = cs.send(&wrote)) out.emplace_back(m);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->payload()[0], 1);
    EXPECT_EQ(c.command.outgoingCount(), 1u);
    EXPECT_EQ(stream.channels[1].outgoingCount(), 1u);

    c.connectTaken = false; // the server answered
    for (int i = 0; i < 10; ++i)
        if (StreamMessage* m = cs.send(&wrote)) out.emplace_back(m);
    EXPECT_EQ(out.size(), 3u);
    EXPECT_EQ(stream.log.front(), "count 9 2");
}

TEST(MessageChannelTest, AStreamsMessagesWaitForItsIdAndDiscardReleases) {
    TestConnection c;
    RecordingStream stream(&c, 0);
    MessageChannel& video = stream.channels[1];
    // Media made before the id is released at once; a command waits.
    video.send(9, (const uint8_t*)"\x12\x00", 2, 1);
    EXPECT_EQ(video.outgoingCount(), 0u);
    video.send(20, (const uint8_t*)"\x02", 1, 1);
    EXPECT_EQ(pull(video), nullptr);
    // A message for stream 5 arrived before the stream knew its id.
    c.feed(fmt0Chunk(4, 20, 1, 5, 0, {0x33}));
    EXPECT_EQ(c.io->pendingCount(), 1u);
    stream.id = 5;
    video.adoptStreamId();
    EXPECT_EQ(c.io->pendingCount(), 0u);
    std::unique_ptr<StreamMessage> in(video.takeIncoming(20));
    ASSERT_TRUE(in);
    EXPECT_EQ(in->payload()[0], 0x33);
    std::unique_ptr<StreamMessage> m(pull(video));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->streamId(), 5u);

    stream.discard = true;
    video.send(9, (const uint8_t*)"\x12\x00", 2, 2);
    EXPECT_EQ(pull(video), nullptr);
    EXPECT_EQ(video.outgoingCount(), 0u);
}

TEST(MessageChannelTest, APeerStreamsDataChannelIsHandedToTheSession) {
    // The session outlives the connection, whose I/O wakes it as it goes.
    RecordingSession session;
    TestConnection c;
    c.session = &session;
    RecordingStream stream(&c, 1);
    stream.peerStream = true;
    stream.channels[2].send(18, (const uint8_t*)"\x02", 1, 0);
    EXPECT_EQ(pull(stream.channels[2]), nullptr);
    ASSERT_EQ(session.handedOver.size(), 1u);
    EXPECT_EQ(session.handedOver[0], &stream);
    // Other kinds go as they are on a peer stream.
    stream.channels[1].send(9, (const uint8_t*)"\x12", 1, 0);
    std::unique_ptr<StreamMessage> m(pull(stream.channels[1]));
    EXPECT_TRUE(m);
}

TEST(MessageChannelTest, WholeMessagesComeWithTheirChannel) {
    // Transports that send whole messages take them with their channel;
    // control messages leave the owner as the caller set it.
    TestConnection c;
    RtmpChunkStream& cs = c.io->chunkStream();
    cs.addChannel(c.command.chunkRecord(), 10, 2);
    c.command.send(20, (const uint8_t*)"\x02", 1, 0);
    MessageChannel* owner = nullptr;
    std::unique_ptr<StreamMessage> m(cs.takeNextMessage(&owner));
    ASSERT_TRUE(m);
    EXPECT_EQ(owner, &c.command);
    cs.queueUserControl((const uint8_t*)"\x00\x07\x00\x00\x00\x01", 6);
    owner = nullptr;
    std::unique_ptr<StreamMessage> control(cs.takeNextMessage(&owner));
    ASSERT_TRUE(control);
    EXPECT_EQ(control->type(), kRtmpUserControl);
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(cs.takeNextMessage(&owner), nullptr);
}

TEST(MessageRouting, MessagesGoToTheirIntakes) {
    struct Case {
        uint8_t type;
        uint32_t streamId;
        std::vector<uint8_t> payload;
        bool queueMode;
        std::string expected; // last log line of stream 1, or where it went
    };
    const Case cases[] = {
        {8, 1, {0xB2, 0, 0, 0, 0, 0}, false, "audio 8"},
        {9, 1, {0x12, 0}, false, "video 9"},
        {41, 1, {0x12, 0}, false, "video 41"},
        {18, 1, {2, 0}, false, "data 18"},
        {15, 1, {0}, false, "data 15"},
        {50, 1, {0}, false, "data 50"},
        {20, 1, {2, 0}, false, "channel 2"},
        {9, 1, {0x12, 0}, true, "queue 9"},
        {18, 1, {2}, true, "queue 18"},
        {8, 1, {0x0F, 1, 2}, true, "dropped"},
        {8, 1, {0x0F, 1, 2, 3, 4, 5, 6, 7, 8, 9}, true, "queue 8"},
        {20, 1, {2}, true, "channel 2"},
        {20, 0, {2}, false, "connection"},
        {19, 0, {2}, false, "connection"},
        // Stream 0 carries commands and shared-object messages only.
        {18, 0, {2, 0}, false, "dropped"},
        {9, 0, {0x12, 0}, false, "dropped"},
        {8, 9, {0xB2, 0}, false, "dropped"},
        {9, 9, {0x12, 0}, false, "pending"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.expected + " " + std::to_string(k.type));
        TestConnection c;
        RecordingStream stream(&c, 1);
        stream.queueModeOn = k.queueMode;
        c.streams.push_back(&stream);
        c.feed(fmt0Chunk(4, k.type, uint32_t(k.payload.size()), k.streamId, 0, k.payload));
        std::string where = "dropped";
        if (std::unique_ptr<StreamMessage> m{c.command.takeIncoming(-1)})
            where = "connection";
        else if (c.io->pendingCount())
            where = "pending";
        else if (std::unique_ptr<StreamMessage> m2{stream.channels[2].takeIncoming(-1)})
            where = "channel 2";
        else if (!stream.taken.empty())
            where = stream.log.back();
        EXPECT_EQ(where, k.expected);
        if (k.streamId == 1) {
            EXPECT_EQ(stream.log.front(),
                      "count " + std::to_string(k.type) + " " + std::to_string(k.payload.size()));
        }
    }
}

TEST(MessageRouting, AFiveByteAvcMessageBecomesAnEndOfSequence) {
    for (size_t n : {size_t(5), size_t(6)}) {
        SCOPED_TRACE(n);
        TestConnection c;
        RecordingStream stream(&c, 1);
        c.streams.push_back(&stream);
        std::vector<uint8_t> payload(n, 0);
        payload[0] = 0x17;
        payload[1] = 1;
        c.feed(fmt0Chunk(4, 9, uint32_t(n), 1, 0, payload));
        ASSERT_EQ(stream.taken.size(), 1u);
        EXPECT_EQ(stream.taken[0]->payload()[1], n == 5 ? 2 : 1);
    }
}

TEST(MessageRouting, APeerSessionsRealTimeFlagFollowsTheCodec) {
    struct Case {
        uint8_t type;
        std::vector<uint8_t> payload;
        bool queueMode;
        bool realTime;
    };
    const Case cases[] = {
        {8, {0xB2, 0, 0, 0, 0, 0}, false, true},  // Speex
        {8, {0x72, 0, 0, 0, 0, 0}, false, true},  // G.711
        {8, {0xB2, 0, 0, 0, 0}, false, false},    // too short to tell: unchanged
        {8, {0x22, 0, 0, 0, 0, 0}, false, false}, // MP3
        {9, {0x17, 1}, false, true},              // AVC
        {9, {0x17, 1}, true, false},
        {9, {0x12, 0}, false, false},
    };
    for (const Case& k : cases) {
        RecordingSession session;
        TestConnection c;
        RecordingStream stream(&c, 1);
        stream.queueModeOn = k.queueMode;
        c.streams.push_back(&stream);
        struct Flow : PeerFlowLink {
            RtmpStreamSink* s;
            bool isReady() override { return true; }
            RtmpStreamSink* stream() override { return s; }
        } flow;
        flow.s = &stream;
        c.io->processReceived(1, newMessage(k.type, k.payload, 0x77), &flow, &session);
        EXPECT_EQ(session.realTimeOn, k.realTime) << int(k.type) << " " << int(k.payload[0]);
        EXPECT_EQ(stream.log[1], "timing 77");
    }
}

TEST(MessageRouting, PendingAndIncomingListsAreBoundedOldestFirst) {
    TestConnection c;
    c.io->setPendingBounds({3, uint64_t(64) << 20});
    c.command.setIncomingBounds({2, uint64_t(64) << 20});
    for (uint8_t i = 0; i < 5; ++i) {
        c.feed(fmt0Chunk(4, 9, 2, 8, 0, {0x12, i}));
        c.feed(fmt0Chunk(3, 20, 1, 0, 0, {i}));
    }
    EXPECT_EQ(c.io->pendingCount(), 3u);
    EXPECT_EQ(c.io->droppedPending(), 2u);
    std::unique_ptr<StreamMessage> oldest(c.io->takePending(8));
    EXPECT_EQ(oldest->payload()[1], 2);
    EXPECT_EQ(c.command.incomingCount(), 2u);
    EXPECT_EQ(c.command.droppedIncoming(), 3u);
    std::unique_ptr<StreamMessage> first(c.command.takeIncoming(20));
    EXPECT_EQ(first->payload()[0], 3);
    // The byte bound: one large message pushes the small ones out.
    c.io->setPendingBounds({1024, 100});
    c.feed(fmt0Chunk(4, 9, 100, 8, 0, std::vector<uint8_t>(100, 0x12)));
    EXPECT_EQ(c.io->pendingCount(), 1u);
}

// A group's routed messages are records a neighbour can make without end;
// while the main thread has not taken them they wait within a budget of
// records and bytes, and every other record still queues.
TEST(NetEventQueueTest, RoutedMessagesWaitWithinTheBudgetAndOthersAlwaysQueue) {
    NetEventQueue queue;
    auto routed = [](size_t bytes) {
        auto* r = new NetEventRecord;
        r->type = NetEventRecord::kGroupMessage;
        r->data.resize(bytes);
        return r;
    };
    auto drain = [&] {
        size_t n = 0;
        while (NetEventRecord* r = queue.pop()) {
            delete r;
            ++n;
        }
        return n;
    };
    struct Case {
        const char* name;
        size_t records;
        size_t bytes;
        size_t queued;
    } cases[] = {
        {"one-byte messages", NetEventQueue::kMaxDroppableRecords + 100, 1,
         NetEventQueue::kMaxDroppableRecords},
        {"megabyte messages", 40, 1 << 20, size_t(NetEventQueue::kMaxDroppableBytes >> 20)},
    };
    uint64_t dropped = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t accepted = 0;
        for (size_t i = 0; i < c.records; ++i) accepted += queue.pushDroppable(routed(c.bytes));
        EXPECT_EQ(accepted, c.queued);
        dropped += c.records - c.queued;
        EXPECT_EQ(queue.dropped(), dropped);
        auto* status = new NetEventRecord;
        status->type = NetEventRecord::kGroupNeighbor;
        queue.push(status);
        EXPECT_EQ(drain(), c.queued + 1);
        // Taken by the main thread, the budget is whole again.
        EXPECT_TRUE(queue.pushDroppable(routed(c.bytes)));
        queue.clear();
        EXPECT_TRUE(queue.empty());
    }
}

TEST(UserControl, APingIsAnsweredWithItsValue) {
    TestConnection c;
    c.feed(fmt0Chunk(2, kRtmpUserControl, 6, 0, 0, {0, 6, 0xDE, 0xAD, 0xBE, 0xEF}));
    EXPECT_FALSE(c.io->reader().failed());
    RtmpChunkStream& cs = c.io->chunkStream();
    ByteSink sink;
    cs.setOutput(&ByteSink::output, &sink);
    bool wrote = false;
    cs.send(&wrote);
    cs.send(&wrote); // C2 from the S1 the reader saw
    EXPECT_EQ(cs.handshakeState(), 3);
    size_t start = sink.bytes.size();
    while (wrote) cs.send(&wrote);
    std::vector<uint8_t> wire(sink.bytes.begin() + long(start), sink.bytes.end());
    EXPECT_EQ(wire, fmt0Chunk(2, kRtmpUserControl, 6, 0, 0, {0, 7, 0xDE, 0xAD, 0xBE, 0xEF}));
}

TEST(UserControl, StreamEventsReachTheOpenStreamWithTheId) {
    struct Case {
        uint16_t type;
        bool withValue;
        bool kept;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {0, false, false, {"begin 1"}},
        {1, false, false, {"ended"}},
        {2, false, false, {"ended"}},
        {4, false, false, {"begin 0", "recorded 1", "apply buffer"}},
        {5, false, false, {"recorded 0"}},
        {31, false, false, {"buffer event 31"}},
        {32, false, false, {"buffer event 32"}},
        {43, true, false, {"notice 4660 0", "clear notice"}},
        {43, false, false, {"clear notice"}},
        {44, true, false, {}},
        {44, true, true, {"notice 4660 1", "store 4660", "clear notice"}},
        {45, true, false, {"notice 4660 0", "slot -1"}},
        {3, true, false, {}},
        {33, true, false, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.type);
        TestConnection c;
        c.kept = k.kept;
        RecordingStream closed(&c, 9), open(&c, 9);
        closed.closed = true;
        c.streams = {&closed, &open};
        std::vector<uint8_t> body = {uint8_t(k.type >> 8), uint8_t(k.type), 0, 0, 0, 9};
        if (k.withValue) body.insert(body.end(), {0, 0, 0x12, 0x34});
        c.feed(fmt0Chunk(2, kRtmpUserControl, uint32_t(body.size()), 0, 0, body));
        EXPECT_EQ(open.log, k.expected);
        EXPECT_TRUE(closed.log.empty());
    }
}

TEST(UserControl, ARefusedEventStopsTheTransport) {
    TestConnection c;
    c.io->reader().setInput(&ByteSource::input, &c.wire);
    c.wire.bytes = {2};
    c.io->processReceived(0, nullptr, nullptr, nullptr);
    EXPECT_TRUE(c.io->isStopped());
    EXPECT_EQ(c.io->stopReason(), 1);
}

} // namespace
} // namespace player
