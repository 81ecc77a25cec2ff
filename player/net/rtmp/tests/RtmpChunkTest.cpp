#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "bytes/ByteOrder.h"
#include "player/net/rtmp/tests/RtmpTestWire.h"

namespace player {
namespace {

using namespace rtmptest;

// The reader's events as a transport would see them: recorded, and those
// for the send side passed to a chunk stream when one is given.
struct EventLog {
    struct Entry {
        int32_t event;
        uint32_t value;
        int32_t arg;
        bool accepted;
    };
    std::vector<Entry> entries;
    RtmpChunkStream* stream = nullptr;
    static bool on(void* user, int32_t event, void* object, int32_t value) {
        auto* self = static_cast<EventLog*>(user);
        uint32_t v = 0;
        if (event == kChunkEventVersion || event == kChunkEventWindowAckSize) v = chunkEventValueOf(object);
        if (event == kChunkEventSendAck) v = bytes::loadBe32(static_cast<StreamMessage*>(object)->payload());
        bool accepted = false;
        if (self->stream && event != kChunkEventUserControl) {
            accepted = self->stream->handleEvent(event, object, value);
        } else if (event == kChunkEventSendAck) {
            delete static_cast<StreamMessage*>(object);
        }
        self->entries.push_back({event, v, value, accepted});
        return accepted;
    }
    int count(int32_t event) const {
        int n = 0;
        for (const Entry& e : entries) n += e.event == event;
        return n;
    }
};

// A client chunk stream past its handshake; its bytes so far (C0, C1, C2)
// are what a reader takes for S0, S1 and S2.
struct Sender {
    ManualClock clock;
    RtmpChunkStream stream{&clock};
    ByteSink sink;
    std::vector<StreamMessage*> sent;
    Sender() {
        stream.setOutput(&ByteSink::output, &sink);
        bool wrote = false;
        stream.send(&wrote);
        uint8_t s1[kRtmpHandshakeBytes] = {};
        stream.makeC2(s1, 0);
        stream.send(&wrote);
    }
    ~Sender() {
        for (StreamMessage* m : sent) delete m;
    }
    // Sends until nothing more goes out; answers the chunk stream ids of
    // the chunks in order (from the ring's growth).
    void drain() {
        bool wrote = true;
        while (wrote) {
            StreamMessage* m = stream.send(&wrote);
            if (m) sent.push_back(m);
        }
    }
};

struct Receiver {
    ManualClock clock;
    RtmpChunkReader reader{&clock};
    ByteSource source;
    EventLog events;
    std::vector<std::unique_ptr<StreamMessage>> messages;
    Receiver() {
        reader.setInput(&ByteSource::input, &source);
        reader.setEventHandler(&EventLog::on, &events);
    }
    void pump() {
        bool more = true;
        while (more) {
            StreamMessage* m = reader.receive(&more);
            if (m)
                messages.emplace_back(m);
            else if (!more || reader.failed())
                break;
        }
    }
};

TEST(RtmpChunkHeaders, ChunkStreamIdsTakeOneTwoOrThreeBytesAndDecodeBack) {
    struct Case {
        int32_t id;
        int32_t bytes;
    };
    for (Case c : {Case{2, 1}, {63, 1}, {64, 2}, {319, 2}, {320, 3}, {65599, 3}}) {
        SCOPED_TRACE(c.id);
        uint8_t header[3] = {};
        ASSERT_EQ(RtmpChunkStream::encodeBasicHeader(0, c.id, header), c.bytes);
        Receiver r;
        r.source.append(serverHandshake());
        r.source.bytes.insert(r.source.bytes.end(), header, header + c.bytes);
        // On chunk stream 2 a Set Chunk Size, elsewhere a command.
        bool control = c.id == kRtmpControlChunkStream;
        std::vector<uint8_t> rest = fmt0Chunk(0, control ? kRtmpSetChunkSize : 20, 4, 0, 0, u32(4000));
        r.source.bytes.insert(r.source.bytes.end(), rest.begin() + 1, rest.end());
        r.pump();
        EXPECT_FALSE(r.reader.failed());
        EXPECT_EQ(r.reader.chunkStreamCount(), 1u);
        if (control) {
            EXPECT_EQ(r.reader.chunkSize(), 4000);
        } else {
            ASSERT_EQ(r.messages.size(), 1u);
            EXPECT_EQ(r.messages[0]->type(), 20);
        }
    }
}

TEST(RtmpChunkHeaders, ThreeHundredBytesGoAsChunksOf128128And44) {
    Sender s;
    QueueSource q;
    ASSERT_TRUE(s.stream.addChannel(q.state, 10, 2));
    EXPECT_EQ(q.state->chunkStreamId, 3);
    q.push(20, 300, 0, 0);
    size_t start = s.sink.bytes.size();
    s.drain();
    std::vector<uint8_t> wire(s.sink.bytes.begin() + long(start), s.sink.bytes.end());
    ASSERT_EQ(wire.size(), 1u + 11 + 128 + 1 + 128 + 1 + 44);
    EXPECT_EQ(wire[0], 0x03);
    EXPECT_EQ(wire[1 + 11 + 128], 0xC3);
    EXPECT_EQ(wire[1 + 11 + 128 + 1 + 128], 0xC3);
    ASSERT_EQ(s.sent.size(), 1u);

    Receiver r;
    r.source.bytes = s.sink.bytes;
    r.source.piece = 7; // the bytes arrive in small reads
    r.pump();
    ASSERT_EQ(r.messages.size(), 1u);
    ASSERT_EQ(r.messages[0]->payloadLength(), 300u);
    for (uint32_t k = 0; k < 300; ++k) ASSERT_EQ(r.messages[0]->payload()[k], uint8_t(k)) << k;
}

TEST(RtmpChunkHeaders, LargeTimestampsAreExtendedInEveryChunk) {
    for (int32_t ts : {0xFFFFFF, 0x1000000, 0x7FFFFFF0}) {
        SCOPED_TRACE(ts);
        Sender s;
        QueueSource q;
        s.stream.addChannel(q.state, 10, 2);
        q.push(18, 300, 1, ts);
        size_t start = s.sink.bytes.size();
        s.drain();
        std::vector<uint8_t> wire(s.sink.bytes.begin() + long(start), s.sink.bytes.end());
        ASSERT_EQ(wire.size(), 1u + 11 + 4 + 128 + 1 + 4 + 128 + 1 + 4 + 44);
        EXPECT_EQ(wire[1], 0xFF);
        EXPECT_EQ(wire[2], 0xFF);
        EXPECT_EQ(wire[3], 0xFF);
        std::vector<uint8_t> ext = u32(uint32_t(ts));
        for (size_t at : {size_t(12), size_t(12 + 4 + 128 + 1), size_t(12 + 4 + 128 + 1 + 4 + 128 + 1)})
            EXPECT_EQ(std::vector<uint8_t>(wire.begin() + long(at), wire.begin() + long(at) + 4), ext) << at;
        Receiver r;
        r.source.bytes = s.sink.bytes;
        r.pump();
        ASSERT_EQ(r.messages.size(), 1u);
        EXPECT_EQ(r.messages[0]->timestamp(), uint32_t(ts));
        EXPECT_EQ(r.messages[0]->payloadLength(), 300u);
    }
}

TEST(RtmpChunkHeaders, HeaderFormatsFollowWhatChangedSinceTheLastMessage) {
    struct Case {
        uint8_t type;
        uint32_t length;
        int32_t streamId;
        int32_t timestamp;
        int fmt;
    };
    const Case cases[] = {
        {9, 40, 1, 100, 0},                     // the last timestamp is 0
        {9, 40, 1, 200, 3},                     // the delta (100) equals the field
        {9, 40, 1, 300, 3}, {9, 40, 1, 350, 2}, // only the delta changed
        {9, 50, 1, 400, 1},                     // another length
        {8, 50, 1, 450, 1},                     // another type
        {8, 50, 1, 440, 0},                     // the timestamp went back
        {8, 50, 2, 500, 0},                     // another stream id
    };
    Sender s;
    QueueSource q;
    s.stream.addChannel(q.state, 10, 2);
    std::vector<int> formats;
    for (const Case& c : cases) {
        q.push(c.type, c.length, c.streamId, c.timestamp);
        size_t start = s.sink.bytes.size();
        s.drain();
        formats.push_back(s.sink.bytes[start] >> 6);
    }
    std::vector<int> expected;
    for (const Case& c : cases) expected.push_back(c.fmt);
    EXPECT_EQ(formats, expected);

    Receiver r;
    r.source.bytes = s.sink.bytes;
    r.pump();
    ASSERT_EQ(r.messages.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.messages[i]->type(), cases[i].type);
        EXPECT_EQ(r.messages[i]->payloadLength(), cases[i].length);
        EXPECT_EQ(r.messages[i]->streamId(), uint32_t(cases[i].streamId));
        EXPECT_EQ(r.messages[i]->timestamp(), uint32_t(cases[i].timestamp));
    }
}

TEST(RtmpHandshake, C1CarriesTheClockAndItsSequenceAndNoMemory) {
    ManualClock clock;
    clock.now = 0x12345678;
    auto c1Of = [&clock](std::vector<uint8_t>* out) {
        RtmpChunkStream cs(&clock);
        ByteSink sink;
        cs.setOutput(&ByteSink::output, &sink);
        bool wrote = false;
        EXPECT_EQ(cs.send(&wrote), nullptr);
        EXPECT_TRUE(wrote);
        EXPECT_EQ(cs.handshakeState(), 2);
        ASSERT_EQ(sink.bytes.size(), 1u + kRtmpHandshakeBytes);
        EXPECT_EQ(sink.bytes[0], 3);
        *out = std::vector<uint8_t>(sink.bytes.begin() + 1, sink.bytes.end());
    };
    std::vector<uint8_t> a, b;
    c1Of(&a);
    c1Of(&b);
    EXPECT_EQ(std::vector<uint8_t>(a.begin(), a.begin() + 8),
              (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0}));
    uint8_t x = 0x78;
    for (int at = 8; at < kRtmpHandshakeBytes; at += 2) {
        x = uint8_t(117 * x + 1);
        ASSERT_EQ(a[at], x) << at;
    }
    // The odd bytes are random: two handshakes share few of them.
    int same = 0;
    for (int at = 9; at < kRtmpHandshakeBytes; at += 2) same += a[at] == b[at];
    EXPECT_LT(same, 40);
}

TEST(RtmpHandshake, S1MakesC2WithTheTimeSpentReadingIt) {
    ManualClock clock;
    RtmpChunkStream cs(&clock);
    ByteSink sink;
    cs.setOutput(&ByteSink::output, &sink);
    bool wrote = false;
    cs.send(&wrote);
    size_t afterC1 = sink.bytes.size();
    cs.send(&wrote); // no C2 before S1
    EXPECT_FALSE(wrote);

    RtmpChunkReader reader(&clock);
    ByteSource source;
    source.bytes = serverHandshake();
    reader.setInput(&ByteSource::input, &source);
    EventLog events;
    events.stream = &cs;
    reader.setEventHandler(&EventLog::on, &events);
    clock.now = 1000;
    source.piece = 1 + 700; // S0 and part of S1
    bool more = false;
    EXPECT_EQ(reader.receive(&more), nullptr);
    clock.now = 1040;
    source.piece = 0;
    EXPECT_EQ(reader.receive(&more), nullptr);
    ASSERT_EQ(events.count(kChunkEventS1), 1);
    ASSERT_EQ(events.count(kChunkEventS2), 1);
    EXPECT_EQ(events.entries[0].event, kChunkEventVersion);
    EXPECT_TRUE(events.entries[0].accepted);

    cs.send(&wrote);
    EXPECT_EQ(cs.handshakeState(), 3);
    std::vector<uint8_t> c2(sink.bytes.begin() + long(afterC1), sink.bytes.end());
    ASSERT_EQ(c2.size(), size_t(kRtmpHandshakeBytes));
    std::vector<uint8_t> expected(source.bytes.begin() + 1, source.bytes.begin() + 1 + kRtmpHandshakeBytes);
    std::vector<uint8_t> took = u32(40);
    std::copy(took.begin(), took.end(), expected.begin() + 4);
    EXPECT_EQ(c2, expected);
    EXPECT_EQ(reader.bytesReceived(), uint32_t(1 + 2 * kRtmpHandshakeBytes));
}

TEST(RtmpHandshake, S0DecidesBetweenGoingOnFailingAndStopping) {
    struct Case {
        uint8_t s0;
        bool failed;
        bool accepted; // the chunk stream accepts the version event (above 2)
        bool oldVersion;
    };
    for (Case c : {Case{3, false, true, false},
                   {6, true, false, false},
                   {127, true, false, false},
                   {2, false, false, true},
                   {0, false, false, true},
                   {200, false, true, true}}) {
        SCOPED_TRACE(int(c.s0));
        RtmpChunkStream cs;
        Receiver r;
        r.events.stream = &cs;
        r.source.bytes = {c.s0};
        r.pump();
        EXPECT_EQ(r.reader.failed(), c.failed);
        EXPECT_EQ(r.events.count(kChunkEventOldVersion), c.oldVersion ? 1 : 0);
        if (!c.failed) {
            ASSERT_FALSE(r.events.entries.empty());
            EXPECT_EQ(r.events.entries[0].event, kChunkEventVersion);
            EXPECT_EQ(r.events.entries[0].value, c.s0);
            EXPECT_EQ(r.events.entries[0].accepted, c.accepted);
        }
        EXPECT_EQ(r.reader.ackEnabled(), !c.oldVersion);
    }
}

TEST(RtmpChunkReaderTest, TimestampsWrapAroundAt2Pow32) {
    Receiver r;
    r.source.append(serverHandshake());
    // fmt 0 at 0xF0000000 (extended), then a new message with fmt 3 adds
    // the same again.
    std::vector<uint8_t> first = {4, 0xFF, 0xFF, 0xFF, 0, 0, 1, 9, 1, 0, 0, 0, 0xF0, 0, 0, 0, 0x12};
    std::vector<uint8_t> second = {0xC4, 0xF0, 0, 0, 0, 0x12};
    r.source.append(first);
    r.source.append(second);
    r.pump();
    ASSERT_EQ(r.messages.size(), 2u);
    EXPECT_EQ(r.messages[0]->timestamp(), 0xF0000000u);
    EXPECT_EQ(r.messages[1]->timestamp(), 0xE0000000u);
}

TEST(RtmpChunkReaderTest, ControlTypesOnChunkStream2AndCommandsElsewhere) {
    Receiver r;
    r.source.append(serverHandshake());
    r.source.append(fmt0Chunk(3, 20, 2, 0, 0, {5, 6}));
    r.pump();
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0]->type(), 20);
    EXPECT_FALSE(r.reader.failed());

    r.source.append(fmt0Chunk(2, 7, 4, 0, 0, {0, 0, 0, 1}));
    r.source.append(fmt0Chunk(3, 20, 2, 0, 0, {5, 6}));
    r.pump();
    EXPECT_TRUE(r.reader.failed());
    EXPECT_EQ(r.messages.size(), 1u); // nothing after the failure
    bool more = false;
    EXPECT_EQ(r.reader.receive(&more), nullptr);
}

TEST(RtmpChunkReaderTest, ControlMessagesTakeEffect) {
    RtmpChunkStream cs;
    Receiver r;
    r.events.stream = &cs;
    r.source.append(serverHandshake());
    r.source.append(fmt0Chunk(2, kRtmpSetChunkSize, 4, 0, 0, u32(4096)));
    r.source.append(fmt0Chunk(2, kRtmpWindowAckSize, 4, 0, 0, u32(5000000)));
    std::vector<uint8_t> bw = u32(3000000);
    bw.push_back(0);
    r.source.append(fmt0Chunk(2, kRtmpSetPeerBandwidth, 5, 0, 0, bw));
    std::vector<uint8_t> big(3000, 0x5A);
    r.source.append(fmt0Chunk(3, 9, 3000, 1, 0, big)); // one chunk at 4,096
    r.pump();
    ASSERT_FALSE(r.reader.failed()) << r.reader.failureReason();
    EXPECT_EQ(r.reader.chunkSize(), 4096);
    EXPECT_EQ(r.reader.windowAckSize(), 5000000u);
    EXPECT_EQ(cs.peerWindowAckSize(), 5000000u);
    EXPECT_EQ(cs.bandwidth(), 3000000u);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0]->payloadLength(), 3000u);
}

TEST(RtmpChunkReaderTest, ChunkSizesOutsideOneTo2Pow31FailTheReader) {
    for (uint32_t size : {0u, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(size);
        Receiver r;
        r.source.append(serverHandshake());
        r.source.append(fmt0Chunk(2, kRtmpSetChunkSize, 4, 0, 0, u32(size)));
        r.source.append(fmt0Chunk(3, 20, 2, 0, 0, {1, 2}));
        r.pump();
        EXPECT_TRUE(r.reader.failed());
        EXPECT_TRUE(r.messages.empty());
    }
}

TEST(RtmpChunkReaderTest, AbortDropsThePartialMessage) {
    Receiver r;
    r.source.append(serverHandshake());
    std::vector<uint8_t> first(128, 1);
    r.source.append(fmt0Chunk(4, 9, 300, 1, 0, first)); // 172 bytes still to come
    r.source.append(fmt0Chunk(2, kRtmpAbort, 4, 0, 0, u32(4)));
    r.source.append(fmt0Chunk(4, 9, 3, 1, 0, {7, 8, 9}));
    r.pump();
    ASSERT_FALSE(r.reader.failed());
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0]->payloadLength(), 3u);
    EXPECT_EQ(r.reader.partialBytes(), 0u);
}

TEST(RtmpChunkReaderTest, LengthPastTenMegabytesFailsBeforeAnyPayload) {
    for (uint32_t length : {0xA00000u, 0xA00001u}) {
        SCOPED_TRACE(length);
        Receiver r;
        r.source.append(serverHandshake());
        r.source.append(fmt0Chunk(3, 9, length, 1, 0, std::vector<uint8_t>(128, 0)));
        size_t headerEnd = r.source.bytes.size() - 128;
        r.pump();
        EXPECT_EQ(r.reader.failed(), length > 0xA00000u);
        EXPECT_EQ(r.source.at, length > 0xA00000u ? headerEnd : r.source.bytes.size());
    }
}

// A reader that is past its handshake and a Set Chunk Size of 2^31 - 1, in
// the middle of a message long enough to take any filler.
struct LongMessage : Receiver {
    LongMessage() {
        source.append(serverHandshake());
        source.append(fmt0Chunk(2, kRtmpSetChunkSize, 4, 0, 0, u32(0x7FFFFFFF)));
        source.append(fmt0Chunk(3, 9, 0xA00000, 1, 0, {}));
    }
    void feed(size_t n) {
        source.bytes.resize(source.bytes.size() + n, 0x11);
        pump();
    }
};

TEST(RtmpChunkReaderTest, OneAcknowledgementPerMoreThanHalfAWindow) {
    LongMessage r;
    r.feed(125001 - r.source.bytes.size());
    ASSERT_EQ(r.reader.bytesReceived(), 125001u);
    r.reader.acknowledgeIfDue(1);
    r.reader.acknowledgeIfDue(1);
    ASSERT_EQ(r.events.count(kChunkEventSendAck), 1);
    EXPECT_EQ(r.events.entries.back().value, 125001u);
    r.feed(125000);
    r.reader.acknowledgeIfDue(1);
    EXPECT_EQ(r.events.count(kChunkEventSendAck), 1); // exactly half: not yet
    r.feed(1);
    r.reader.acknowledgeIfDue(1);
    ASSERT_EQ(r.events.count(kChunkEventSendAck), 2);
    EXPECT_EQ(r.events.entries.back().value, 250002u);
    EXPECT_FALSE(r.reader.failed());
}

TEST(RtmpChunkReaderTest, TheAcknowledgedCountRestartsNearItsEnd) {
    Receiver r;
    r.reader.setByteCounts(0xF0000000u + 200000, 0xF0000000u);
    r.reader.acknowledgeIfDue(1);
    ASSERT_EQ(r.events.count(kChunkEventSendAck), 1);
    EXPECT_EQ(r.events.entries.back().value, 200000u);
    EXPECT_EQ(r.reader.bytesReceived(), 200000u);
    EXPECT_EQ(r.reader.lastAck(), 200000u);
}

TEST(RtmpChunkReaderTest, StatesAndPartialBytesAreBounded) {
    {
        Receiver r;
        r.reader.setLimits({8, uint64_t(64) << 20});
        r.source.append(serverHandshake());
        for (uint8_t id = 3; id < 3 + 9; ++id) r.source.append(fmt0Chunk(id, 20, 1, 0, 0, {1}));
        r.pump();
        EXPECT_TRUE(r.reader.failed());
        EXPECT_EQ(r.messages.size(), 8u);
    }
    {
        // One message that grows by doubling past a limit of 1 MiB.
        LongMessage r;
        r.reader.setLimits({1024, uint64_t(1) << 20});
        r.feed(900000);
        EXPECT_FALSE(r.reader.failed());
        r.feed(300000);
        EXPECT_TRUE(r.reader.failed());
        EXPECT_LE(r.reader.partialBytes(), uint64_t(1) << 20);
    }
}

TEST(RtmpChunkReaderTest, PartialMessagesOnManyChunkStreamsHitTheByteLimit) {
    Receiver r;
    r.reader.setLimits({1024, 200000});
    r.source.append(serverHandshake());
    // Each announces 10 MiB and sends one chunk of 128: 64 KiB each held.
    for (uint8_t id = 3; id < 3 + 4; ++id)
        r.source.append(fmt0Chunk(id, 9, 0xA00000, 1, 0, std::vector<uint8_t>(128)));
    r.pump();
    EXPECT_TRUE(r.reader.failed());
    EXPECT_LE(r.reader.partialBytes(), 200000u);
    r.reader.reset();
    EXPECT_EQ(r.reader.partialBytes(), 0u);
    EXPECT_EQ(r.reader.chunkStreamCount(), 0u);
}

TEST(RtmpChunkScheduler, TheRingFillsWithTheControlChannelFirst) {
    Sender s;
    QueueSource q;
    s.stream.addChannel(q.state, 10, 2);
    for (int i = 0; i < 4; ++i) s.stream.queueControl(new StreamMessage(0));
    for (int i = 0; i < 4; ++i) q.push(20, 10, 0, 0);
    s.drain();
    // The command channel's first chunk goes once the control channel has
    // one in the ring; then control messages until their queue is empty.
    EXPECT_EQ(s.stream.recentIds(), (std::vector<int32_t>{2, 3, 2, 2, 2, 3, 3, 3}));
    EXPECT_EQ(s.sent.size(), 4u);
}

TEST(RtmpChunkScheduler, ChannelIdsStartAt3AndFillGaps) {
    RtmpChunkStream cs;
    std::shared_ptr<ChunkStreamState> a = std::make_shared<ChunkStreamState>(),
                                      b = std::make_shared<ChunkStreamState>(),
                                      c = std::make_shared<ChunkStreamState>();
    cs.addChannel(a, 10, 2);
    cs.addChannel(b, 1, 0);
    EXPECT_EQ(cs.channelIds(), (std::vector<int32_t>{2, 3, 4}));
    cs.closeChannel(a.get());
    bool wrote = false;
    cs.send(&wrote); // handshake step; the close takes effect at a pick
    MessageChannel* owner = nullptr;
    EXPECT_EQ(cs.takeNextMessage(&owner), nullptr);
    EXPECT_EQ(cs.channelIds(), (std::vector<int32_t>{2, 4}));
    cs.addChannel(c, 1, 0);
    EXPECT_EQ(c->chunkStreamId, 3);
    EXPECT_EQ(cs.channelIds(), (std::vector<int32_t>{2, 3, 4}));
}

TEST(RtmpChunkScheduler, AClosingChannelWithAMessageSendsAnAbort) {
    Sender s;
    QueueSource q;
    s.stream.addChannel(q.state, 10, 2);
    q.push(9, 300, 1, 0);
    bool wrote = false;
    s.stream.send(&wrote); // the first 128 bytes
    s.stream.closeChannel(q.state.get());
    s.drain();
    EXPECT_TRUE(s.sent.empty());
    Receiver r;
    r.source.bytes = s.sink.bytes;
    r.pump();
    EXPECT_FALSE(r.reader.failed());
    EXPECT_EQ(r.reader.partialBytes(), 0u); // the abort dropped the 128 bytes
    EXPECT_EQ(s.stream.channelIds(), (std::vector<int32_t>{2}));
}

TEST(RtmpChunkScheduler, AudioInSeveralChunksRaisesTheChunkSize) {
    Sender s;
    QueueSource q;
    s.stream.addChannel(q.state, 10, 2);
    q.push(8, 3000, 1, 5);
    q.push(8, 3000, 1, 10);
    s.drain();
    EXPECT_EQ(s.stream.chunkSize(), 1024);
    ASSERT_EQ(s.sent.size(), 2u);
    Receiver r;
    r.source.bytes = s.sink.bytes;
    r.pump();
    ASSERT_FALSE(r.reader.failed());
    EXPECT_EQ(r.reader.chunkSize(), 1024);
    ASSERT_EQ(r.messages.size(), 2u);
    for (auto& m : r.messages) {
        ASSERT_EQ(m->payloadLength(), 3000u);
        for (uint32_t k = 0; k < 3000; ++k) ASSERT_EQ(m->payload()[k], uint8_t(k));
    }
}

TEST(RtmpBandwidth, PeerBandwidthSoftHardAndDynamic) {
    struct Step {
        uint32_t window;
        uint32_t type;
        uint32_t bandwidth; // after the step
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"soft above does nothing", {{500000, 1, 250000}}},
        {"soft below lowers", {{100000, 1, 100000}}},
        {"hard sets", {{500000, 0, 500000}, {300000, 0, 300000}}},
        {"dynamic after hard is hard", {{400000, 0, 400000}, {600000, 2, 600000}}},
        {"dynamic after soft is ignored", {{100000, 1, 100000}, {600000, 2, 100000}}},
        {"small windows count as 1,000", {{10, 0, 1000}}},
        {"a window of 0 is ignored", {{0, 0, 250000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RtmpChunkStream cs;
        size_t queued = 0;
        uint32_t before = cs.bandwidth();
        for (const Step& st : c.steps) {
            cs.onSetPeerBandwidth(st.window, st.type);
            EXPECT_EQ(cs.bandwidth(), st.bandwidth);
            if (st.bandwidth != before) ++queued; // a Window Acknowledgement Size answers a change
            before = st.bandwidth;
        }
        EXPECT_EQ(cs.queuedControlCount(), queued);
    }
}

// What a peer makes the send side queue, while nothing is sent: past its
// bound each kind is refused (the transport then stops) and the queues
// stay at their bounds.
TEST(RtmpControlQueues, PeerDrivenControlMessagesStopAtTheirBounds) {
    const RtmpControlLimits limits{8, 4};
    struct Case {
        const char* name;
        // Offers one more message; false when the stream refused it.
        std::function<bool(RtmpChunkStream&, int)> offer;
        size_t bound;
    };
    auto ack = [](RtmpChunkStream& cs, int i) {
        auto* m = new StreamMessage(4);
        m->setPayloadLength(4);
        rtmpWriteU32(m->payload(), uint32_t(i));
        return cs.handleEvent(kChunkEventSendAck, m, 0);
    };
    auto peerBandwidth = [](RtmpChunkStream& cs, int i) {
        // Hard limits of two alternating windows: each changes the
        // bandwidth and asks a Window Acknowledgement Size.
        StreamMessage m(5);
        m.setPayloadLength(5);
        rtmpWriteU32(m.payload(), i % 2 ? 2000 : 3000);
        m.payload()[4] = 0;
        return cs.handleEvent(kChunkEventPeerBandwidth, &m, 0);
    };
    auto ping = [](RtmpChunkStream& cs, int i) {
        const uint8_t answer[6] = {0, 7, 0, 0, 0, uint8_t(i)};
        return cs.queueUserControl(answer, 6);
    };
    const Case cases[] = {
        {"acknowledgements", ack, 8},
        {"window sizes from Set Peer Bandwidth", peerBandwidth, 8},
        {"ping answers", ping, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t before = StreamMessage::payloadBytes();
        {
            RtmpChunkStream cs;
            cs.setLimits(limits);
            int accepted = 0;
            while (accepted < 100 && c.offer(cs, accepted)) ++accepted;
            EXPECT_EQ(size_t(accepted), c.bound);
            EXPECT_EQ(cs.queuedControlCount(), c.bound);
            // Refused again: nothing grows.
            EXPECT_FALSE(c.offer(cs, 200));
            EXPECT_EQ(cs.queuedControlCount(), c.bound);
        }
        EXPECT_EQ(StreamMessage::payloadBytes(), before);
    }
    // A Set Peer Bandwidth that changes nothing asks no answer, so a full
    // queue does not refuse it.
    RtmpChunkStream cs;
    cs.setLimits({1, 1});
    EXPECT_TRUE(cs.onSetPeerBandwidth(500000, 0));
    EXPECT_FALSE(cs.onSetPeerBandwidth(600000, 0));
    EXPECT_EQ(cs.bandwidth(), 500000u);
    EXPECT_TRUE(cs.onSetPeerBandwidth(500000, 0));
}

TEST(RtmpBandwidth, SendingWaitsForTheAcknowledgementPastTheLimit) {
    Sender s;
    QueueSource q;
    s.stream.addChannel(q.state, 10, 2);
    for (int i = 0; i < 30; ++i) q.push(9, 100000, 1, i + 1);
    s.drain();
    uint32_t stopped = s.stream.bytesSent();
    EXPECT_GT(stopped, 250000u + 10 * 250000u);
    EXPECT_LT(stopped, 250000u + 10 * 250000u + 200);
    EXPECT_FALSE(q.items.empty());
    // The peer acknowledges everything a second later. What went out since
    // the last acknowledgement passed a second's allowance many times, so
    // the budget is the floor the margin gives: half the bandwidth and one.
    s.clock.now += 1000;
    s.stream.onAcknowledgement(stopped);
    EXPECT_EQ(s.stream.sendLimit(), stopped + 125001u);
    s.drain();
    EXPECT_GT(s.stream.bytesSent(), stopped);
}

} // namespace
} // namespace player
