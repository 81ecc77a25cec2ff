// The controller of a stream on a streaming connection, over the recording
// core connection: "play2" rewritten by its transition, the smart pause
// with its delayed "pause" and the server notices it swallows, a seek
// served from the buffer, the close; and the played history of the
// receive lanes: trimming to the back-buffer time, a seek inside it with
// the codec configuration and the metadata put back, steps in
// presentation order, the back-buffer length and a server restart.
#include "player/net/peer/PeerStreamRecord.h"
#include "player/net/rtmp/PeerFlowLink.h"
#include "player/stream/StreamMessageTests.h"
#include "player/stream/tests/NetStreamCoreFixture.h"

namespace player::testing {
namespace {

class RtmpStreamControllerTest : public NetStreamCoreTest {
protected:
    ScriptAtom yes(bool b) { return ScriptAtom::fromBool(b); }
    // A stream with id 1 and the buffer time, playing "rec"; recorded
    // streams as the server's event tells.
    NetStreamCore* playing(ScriptObject* nc, double bufferSeconds, bool recorded) {
        NetStreamCore* s = stream(nc, text("connectToVMS"));
        request(s, NetStreamCore::kStreamIdAssigned, {num(1)});
        request(s, NetStreamCore::kSetBufferTime, {num(bufferSeconds)});
        request(s, NetStreamCore::kCall, {text("play"), ScriptAtom::null(), text("rec")});
        s->setRecorded(recorded);
        queued(s, 2);
        return s;
    }
    static StreamMessage* message(uint8_t type, uint32_t ts, std::vector<uint8_t> payload) {
        auto* m = new StreamMessage(uint32_t(payload.size()));
        m->setType(type);
        if (!payload.empty()) m->appendPayload(payload.data(), uint32_t(payload.size()));
        m->setPayloadLength(uint32_t(payload.size()));
        m->setStreamId(1);
        m->setTimestamp(ts);
        return m;
    }
    // Audio received at these times.
    void hold(NetStreamCore* s, std::initializer_list<uint32_t> times) {
        for (uint32_t t : times) s->buffer().push(message(8, t, {0x22, 1}), false);
    }
    ScriptAtom options(std::vector<std::pair<const char*, ScriptAtom>> values) {
        ScriptObject* object = player()->legacy().createScriptObject(4);
        for (auto& [name, value] : values) object->setVariableByName(name, value);
        return ScriptAtom::fromObjectPointer(object);
    }
    double offsetOf(ScriptAtom object) {
        ScriptVariable* slot = object.asObject()->findVariableNamed("offset");
        return slot ? player()->legacy().atomToNumber(slot->value, false) : -999;
    }
    std::vector<Values> firstTwo(std::vector<Values> all) {
        for (Values& v : all) v.resize(std::min<size_t>(v.size(), 2));
        return all;
    }
    void serverStatus(NetStreamCore* s, const char* code) {
        const std::vector<std::pair<std::string, std::string>> info = {{"code", code}, {"level", "status"}};
        receiveOn(s, command("onStatus", 0, &info));
    }
};

TEST_F(RtmpStreamControllerTest, Play2BecomesPlayOrGoesToTheServerByItsTransition) {
    inPlayer([&] {
        ScriptObject* nc = connectionObject(content());
        RecordingConnection* c = connect(nc);
        NetStreamCore* s = playing(nc, 1, false);
        const auto play2 = [&](ScriptAtom o) {
            request(s, NetStreamCore::kCall, {text("play2"), ScriptAtom::null(), o});
        };
        // "stop" plays false; "append" gives start and length in ms (or
        // -2 and -1) and no reset.
        play2(options({{"streamName", text("a")}, {"transition", text("stop")}}));
        play2(options({{"streamName", text("a")},
                       {"start", num(2)},
                       {"len", num(3.5)},
                       {"transition", text("append")}}));
        play2(options({{"streamName", text("b")}, {"transition", text("append")}}));
        // Without a transition the start and the length that are numbers go.
        play2(options({{"streamName", text("c")}, {"len", num(1)}}));
        play2(options({{"streamName", text("d")}, {"start", num(4)}}));
        EXPECT_EQ(queued(s, 2),
                  (std::vector<Values>{{"20", "\"play\"", "0", "null", "false"},
                                       {"20", "\"play\"", "0", "null", "\"a\"", "2000", "3500", "false"},
                                       {"20", "\"play\"", "0", "null", "\"b\"", "-2", "-1", "false"},
                                       {"20", "\"play\"", "0", "null", "\"c\"", "-2", "1000"},
                                       {"20", "\"play\"", "0", "null", "\"d\"", "4000"}}));

        // "switch" with a negative offset: the newest received time (20 s)
        // or the stream time (18.5 s), whichever is later, plus at most 3
        // for what is buffered (5 s here); the server's bit 0x80 keeps it
        // as the switch point.
        c->setServerCapabilities(0x80);
        hold(s, {15000, 20000});
        s->setTimeSeconds(18.5);
        ScriptAtom o =
            options({{"streamName", text("e")}, {"transition", text("switch")}, {"offset", num(-1)}});
        play2(o);
        EXPECT_EQ(offsetOf(o), 23);
        EXPECT_EQ(s->switchPointMs(), 23000u);
        EXPECT_TRUE(s->buffer().switchPending);
        EXPECT_EQ(firstTwo(queued(s, 2)), (std::vector<Values>{{"20", "\"play2\""}}));
        // An offset not later than the stream time fails and sends nothing.
        s->setTimeSeconds(12);
        play2(options({{"streamName", text("e")}, {"transition", text("switch")}, {"offset", num(10)}}));
        EXPECT_TRUE(queued(s, 2).empty());
        EXPECT_EQ(streamLog().back(), "status NetStream.Play.Failed error");
        EXPECT_EQ(recording(s)->descriptions.back(), "Switch offset is earlier than current stream time");
        // "resume" with data held asks the server to go on from the last
        // received time; other names go as they are.
        o = options({{"streamName", text("e")}, {"transition", text("resume")}});
        play2(o);
        EXPECT_EQ(offsetOf(o), 20);
        play2(options({{"streamName", text("e")}, {"transition", text("swap")}}));
        EXPECT_EQ(firstTwo(queued(s, 2)), (std::vector<Values>{{"20", "\"play2\""}, {"20", "\"play2\""}}));

        // "resume" on a new stream (nothing held, time 0) is a plain play.
        NetStreamCore* fresh = stream(nc, text("connectToVMS"));
        request(fresh, NetStreamCore::kStreamIdAssigned, {num(2)});
        request(fresh, NetStreamCore::kCall,
                {text("play2"), ScriptAtom::null(),
                 options({{"streamName", text("r")}, {"transition", text("resume")}})});
        EXPECT_EQ(queued(fresh, 2), (std::vector<Values>{{"20", "\"play\"", "0", "null", "\"r\""}}));
        releaseHeld();
    });
}

TEST_F(RtmpStreamControllerTest, TheSmartPauseSendsPauseRawThenTheRealPauseOnceEnoughIsHeld) {
    inPlayer([&] {
        ScriptObject* nc = connectionObject(content());
        RecordingConnection* c = connect(nc);
        const auto pause = [&](NetStreamCore* s, bool on) {
            request(s, NetStreamCore::kCall, {text("pause"), ScriptAtom::null(), yes(on), num(0)});
        };
        // 30 s held with a buffer time of 10 s: "pauseRaw" with the time
        // in whole seconds; the server keeps sending.
        NetStreamCore* s = playing(nc, 10, true);
        hold(s, {1, 30001});
        s->setTimeSeconds(2.7);
        pause(s, true);
        EXPECT_EQ(queued(s, 2), (std::vector<Values>{{"20", "\"pauseRaw\"", "0", "null", "true", "2000"}}));
        EXPECT_TRUE(s->controller()->asRtmp()->smartPausePending);
        // The delayed "pause" once the smaller of maxPauseBufferTime and
        // 60 s is held, with the last received time; its notice is
        // swallowed, the one after is posted.
        request(s, NetStreamCore::kSetMaxPauseBufferTime, {num(40)});
        hold(s, {39999});
        s->controller()->tick();
        EXPECT_TRUE(queued(s, 2).empty());
        hold(s, {40001});
        s->controller()->tick();
        EXPECT_EQ(queued(s, 2), (std::vector<Values>{{"20", "\"pause\"", "0", "null", "true", "40001"}}));
        EXPECT_FALSE(s->controller()->asRtmp()->smartPausePending);
        serverStatus(s, "NetStream.Pause.Notify");
        serverStatus(s, "NetStream.Pause.Notify");
        c->dispatchCommand();
        EXPECT_EQ(streamLog(), (Values{"status NetStream.Pause.Notify status"}));
        // Resuming a stream paused for real asks the server to go on.
        pause(s, false);
        EXPECT_EQ(queued(s, 2), (std::vector<Values>{{"20", "\"pause\"", "0", "null", "false", "40001"}}));

        // A buffer time of 50 s with the default maximum: at 100 s.
        NetStreamCore* wide = playing(nc, 50, true);
        hold(wide, {1, 30001});
        pause(wide, true);
        EXPECT_EQ(firstTwo(queued(wide, 2)), (std::vector<Values>{{"20", "\"pauseRaw\""}}));
        hold(wide, {99999});
        wide->controller()->tick();
        EXPECT_TRUE(queued(wide, 2).empty());
        hold(wide, {100001});
        wide->controller()->tick();
        EXPECT_EQ(firstTwo(queued(wide, 2)), (std::vector<Values>{{"20", "\"pause\""}}));
        // A smart pause ended before the limit: "pauseRaw" false.
        NetStreamCore* brief = playing(nc, 10, true);
        hold(brief, {1, 5001});
        pause(brief, true);
        pause(brief, false);
        EXPECT_EQ(firstTwo(queued(brief, 2)),
                  (std::vector<Values>{{"20", "\"pauseRaw\""}, {"20", "\"pauseRaw\""}}));

        // 700 s held: the script's "pause" goes at once, what was held is
        // dropped and the server's notice is not posted.
        streamLog().clear();
        NetStreamCore* full = playing(nc, 10, true);
        hold(full, {1, 700001});
        pause(full, true);
        EXPECT_EQ(queued(full, 2), (std::vector<Values>{{"20", "\"pause\"", "0", "null", "true", "0"}}));
        EXPECT_EQ(full->buffer().lengthMs(false), 0u);
        serverStatus(full, "NetStream.Pause.Notify");
        c->dispatchCommand();
        EXPECT_TRUE(streamLog().empty());
        releaseHeld();
    });
}

TEST_F(RtmpStreamControllerTest, ASeekInsideTheBufferIsServedLocallyWhenTheServerAllowsIt) {
    inPlayer([&] {
        ScriptObject* nc = connectionObject(content());
        RecordingConnection* c = connect(nc);
        const auto seek = [&](NetStreamCore* s, double ms) {
            request(s, NetStreamCore::kCall, {text("seek"), ScriptAtom::null(), num(ms)});
        };
        const auto video = [&](NetStreamCore* s) {
            for (uint32_t t = 0; t <= 4000; t += 200) s->buffer().push(message(9, t, {0x12, 0, 0}), false);
        };
        // Without the server's bit 0x40 every seek goes to the server.
        NetStreamCore* plain = playing(nc, 2, true);
        request(plain, NetStreamCore::kSetInBufferSeek, {yes(true)});
        video(plain);
        seek(plain, 0);
        EXPECT_EQ(queued(plain, 2), (std::vector<Values>{{"20", "\"seek\"", "0", "null", "0"}}));

        c->setServerCapabilities(0x40);
        NetStreamCore* s = playing(nc, 2, true);
        request(s, NetStreamCore::kSetInBufferSeek, {yes(true)});
        video(s);
        // The current time, then a time ahead inside what is held: "seekRaw".
        seek(s, 0);
        seek(s, 2000);
        EXPECT_EQ(queued(s, 2), (std::vector<Values>{{"20", "\"seekRaw\"", "0", "null", "0"},
                                                     {"20", "\"seekRaw\"", "0", "null", "2000"}}));
        EXPECT_EQ(s->timeSeconds(), 2);
        EXPECT_EQ(s->buffer().head(1)->timestamp(), 2000u);
        // Past what is held: the server's seek, the lanes dropped.
        seek(s, 50000);
        EXPECT_EQ(queued(s, 2), (std::vector<Values>{{"20", "\"seek\"", "0", "null", "50000"}}));
        EXPECT_EQ(s->buffer().lengthMs(false), 0u);
        EXPECT_EQ(s->buffer().lastReceivedMs, 50000);
        releaseHeld();
    });
}

TEST_F(RtmpStreamControllerTest, AFinalCloseSendsCloseStreamThenDeleteStreamButADirectPublisherNeither) {
    inPlayer([&] {
        ScriptObject* nc = connectionObject(content());
        RecordingConnection* c = connect(nc);
        NetStreamCore* s = stream(nc, text("connectToVMS"));
        request(s, NetStreamCore::kStreamIdAssigned, {num(3)});
        sent(c);
        s->close(true);
        EXPECT_EQ(queued(s, 2), (std::vector<Values>{{"20", "\"closeStream\"", "0", "null"}}));
        EXPECT_EQ(sent(c), (std::vector<Values>{{"20", "\"deleteStream\"", "0", "null", "3"}}));
        NetStreamCore* direct = stream(nc, text("directConnections"));
        direct->close(true);
        EXPECT_TRUE(queued(direct, 2).empty());
        EXPECT_TRUE(sent(c).empty());
        // setTransmit: the stream's pause flag and the last received time.
        NetStreamCore* t = playing(nc, 1, true);
        hold(t, {500});
        t->controller()->setTransmit(false);
        EXPECT_EQ(queued(t, 2),
                  (std::vector<Values>{{"20", "\"stopTransmit\"", "0", "null", "false", "500"}}));
        EXPECT_TRUE(t->controller()->asRtmp()->transmitStopped);
        releaseHeld();
    });
}

// ---- The played history

class StreamHistoryTest : public RtmpStreamControllerTest {
protected:
    // A recorded stream that may seek in its buffer, 3 s of back buffer.
    NetStreamCore* seekable(ScriptObject* nc, RecordingConnection* c) {
        c->setServerCapabilities(0x40);
        NetStreamCore* s = playing(nc, 2, true);
        request(s, NetStreamCore::kSetInBufferSeek, {yes(true)});
        s->setBackBufferTimeMs(3000);
        return s;
    }
    // AVC video: the sequence header, key frames and inter frames with a
    // composition offset.
    static StreamMessage* avc(uint32_t ts, bool key, int32_t offset = 0, bool header = false) {
        const uint32_t o = uint32_t(offset) & 0xFFFFFF;
        return message(9, ts,
                       {uint8_t(key ? 0x17 : 0x27), uint8_t(header ? 0 : 1), uint8_t(o >> 16),
                        uint8_t(o >> 8), uint8_t(o), 0x65});
    }
    static StreamMessage* metaData(uint32_t ts) {
        std::vector<uint8_t> out;
        qmf::str(out, "onMetaData");
        qmf::num(out, 1);
        return message(18, ts, out);
    }
    // Plays a message: the stream time reaches it and the decoder got it.
    static void played(NetStreamCore* s, StreamMessage* m) {
        s->setTimeSeconds(m->timestamp() / 1000.0);
        s->buffer().rememberPlayed(m);
        delete m;
    }
    static std::vector<uint32_t> times(const MessageLane& lane) {
        std::vector<uint32_t> out;
        for (const StreamMessage* m = lane.head; m; m = m->next) out.push_back(m->timestamp());
        return out;
    }
};

TEST_F(StreamHistoryTest, HistoryKeepsTheBackBufferFromAKeyFrameAndASeekRestartsThere) {
    inPlayer([&] {
        ScriptObject* nc = connectionObject(content());
        RecordingConnection* c = connect(nc);
        NetStreamCore* s = seekable(nc, c);
        s->decoding().setResyncTime(-1);
        played(s, avc(0, true, 0, true));
        played(s, metaData(0));
        // Key frames every 2 s, inter frames every 500 ms, up to 8 s.
        for (uint32_t t = 0; t <= 8000; t += 500) played(s, avc(t, t % 2000 == 0));
        StreamBuffer& b = s->buffer();
        // At 8 s the newest key frame older than 3 s is the one at 4 s;
        // the header and the metadata before it are set aside.
        EXPECT_EQ(times(b.historyLane(1)).front(), 4000u);
        EXPECT_EQ(times(b.historyLane(1)).back(), 8000u);
        ASSERT_NE(nullptr, b.savedAvcConfig());
        EXPECT_EQ(b.savedAvcConfig()->timestamp(), 0u);
        ASSERT_NE(nullptr, b.savedMetaData());
        EXPECT_TRUE(b.historyLane(2).empty());
        EXPECT_EQ(b.backBufferLength(), 4000);
        EXPECT_EQ(s->backBufferLengthMs(), 4000);
        EXPECT_EQ(b.historyHead()->timestamp(), 4000u);

        // Live frames after it; a seek outside video and audio answers
        // false and changes nothing.
        for (uint32_t t = 8500; t <= 9500; t += 500) b.push(avc(t, t == 8500), false);
        EXPECT_FALSE(b.seekInBuffer(3000));
        EXPECT_FALSE(b.seekInBuffer(12000));
        EXPECT_EQ(times(b.liveLane(1)), (std::vector<uint32_t>{8500, 9000, 9500}));
        EXPECT_EQ(b.historyLane(1).head->timestamp(), 4000u);

        // A seek to 5 s restarts at the key frame of 4 s, the saved header
        // stamped 4 s right before it; the metadata comes back at 5 s.
        EXPECT_TRUE(b.seekInBuffer(5000));
        EXPECT_EQ(s->timeSeconds(), 5);
        const MessageLane& live = b.liveLane(1);
        ASSERT_NE(nullptr, live.head);
        EXPECT_TRUE(isAvcSequenceHeader(live.head));
        EXPECT_EQ(live.head->timestamp(), 4000u);
        EXPECT_TRUE(isKeyFrame(live.head->next) && !isAvcSequenceHeader(live.head->next));
        EXPECT_EQ(live.head->next->timestamp(), 4000u);
        EXPECT_TRUE(b.historyLane(1).empty());
        ASSERT_NE(nullptr, b.liveLane(2).head);
        EXPECT_EQ(b.liveLane(2).head->timestamp(), 5000u);
        EXPECT_TRUE(StreamBuffer::isOnMetaData(b.liveLane(2).head));
        // Played again, the re-stamped copies are not kept twice.
        StreamMessage* copy = b.pop(2);
        b.rememberPlayed(copy);
        delete copy;
        EXPECT_TRUE(b.historyLane(2).empty());
        releaseHeld();
    });
}

TEST_F(StreamHistoryTest, StepsCountFramesInPresentationOrder) {
    inPlayer([&] {
        ScriptObject* nc = connectionObject(content());
        RecordingConnection* c = connect(nc);
        NetStreamCore* s = seekable(nc, c);
        s->setBackBufferTimeMs(60000);
        s->decoding().setResyncTime(-1);
        // Frames every 40 ms, each group of three sent P B B: decode time
        // 40 i, presentation times 120 k, 120 k + 40, 120 k + 80 shuffled.
        const int32_t offsets[3] = {80, -40, -40};
        for (uint32_t i = 0; i < 60; ++i) {
            StreamMessage* m = avc(40 * i, i % 3 == 0, offsets[i % 3] + 40);
            s->buffer().rememberPlayed(m);
            delete m;
        }
        s->setTimeSeconds(1.0);
        StreamBuffer& b = s->buffer();
        // The next in decode order shows at 1080; the next shown is 1040.
        EXPECT_EQ(b.stepTargetMs(1), 1040);
        EXPECT_EQ(b.stepTargetMs(-2), 920);
        EXPECT_EQ(b.stepTargetMs(3), 1120);
        // More than is held: none.
        EXPECT_EQ(b.stepTargetMs(100), -1);
        EXPECT_EQ(b.longestHistoryLane(), 60);
        releaseHeld();
    });
}

TEST_F(StreamHistoryTest, PlainFramesStepAndOneHeldTimeIsALengthOfOne) {
    inPlayer([&] {
        ScriptObject* nc = connectionObject(content());
        RecordingConnection* c = connect(nc);
        NetStreamCore* s = seekable(nc, c);
        s->decoding().setResyncTime(-1);
        played(s, avc(1000, true));
        EXPECT_EQ(s->buffer().backBufferLength(), 1);
        for (uint32_t t = 1040; t <= 1400; t += 40) s->buffer().push(avc(t, true), false);
        s->setTimeSeconds(1.0);
        EXPECT_EQ(s->buffer().stepTargetMs(1), 1040);
        EXPECT_EQ(s->buffer().stepTargetMs(-2), -1);
        releaseHeld();
    });
}

TEST_F(StreamHistoryTest, AStepMovesAPausedStreamToTheCountedFrameInsideWhatItHolds) {
    inPlayer([&] {
        ScriptObject* nc = connectionObject(content());
        RecordingConnection* c = connect(nc);
        // Played key frames every 40 ms up to 1 s, held ones to 1.4 s,
        // paused at 1 s.
        const auto paused = [&] {
            NetStreamCore* s = seekable(nc, c);
            s->setBackBufferTimeMs(60000);
            s->decoding().setResyncTime(-1);
            for (uint32_t t = 0; t <= 1000; t += 40) played(s, avc(t, true));
            for (uint32_t t = 1040; t <= 1400; t += 40) s->buffer().push(avc(t, true), false);
            s->setPaused(true);
            queued(s, 2);
            streamLog().clear();
            return s;
        };
        const auto step = [&](NetStreamCore* s, double frames) {
            request(s, NetStreamCore::kStep,
                    {ScriptAtom::fromObjectPointer(s->legacyObject()), text("step"), ScriptAtom::null(),
                     num(frames)});
        };
        struct Case {
            double frames;
            const char* sent;
            int32_t target; // -1: the step goes nowhere
        };
        for (const Case& k : {Case{1, "1", 1040}, Case{-2, "-2", 920}, Case{3, "3", 1120}, Case{0, "", -1},
                              Case{-100, "", -1}, Case{40, "", -1}}) {
            SCOPED_TRACE(k.frames);
            NetStreamCore* s = paused();
            step(s, k.frames);
            if (k.target < 0) {
                EXPECT_TRUE(queued(s, 2).empty());
                EXPECT_EQ(s->buffer().head(1)->timestamp(), 1040u);
                continue;
            }
            // Served from the buffer: "seekRaw" with the call's frames, the
            // target frame next, the time kept until it is shown.
            const std::vector<Values> sent = queued(s, 2);
            ASSERT_FALSE(sent.empty());
            EXPECT_EQ(sent.front(), (Values{"20", "\"seekRaw\"", "0", "null", k.sent}));
            EXPECT_EQ(s->buffer().head(1)->timestamp(), uint32_t(k.target));
            EXPECT_EQ(s->decoding().pendingTimeMs(), k.target);
            EXPECT_EQ(s->timeSeconds(), 1);
            // The stream tells a step, not a seek.
            s->postLatchedStreamStatus();
            ASSERT_GE(streamLog().size(), 2u);
            EXPECT_EQ(streamLog()[0], "status NetStream.Step.Notify status");
            EXPECT_EQ(streamLog()[1], "status NetStream.Play.Start status");
            for (const std::string& line : streamLog()) EXPECT_EQ(line.find("Seek"), std::string::npos);
            // A second step waits for the first to be shown.
            step(s, 1);
            EXPECT_TRUE(queued(s, 2).empty());
            EXPECT_EQ(s->buffer().head(1)->timestamp(), uint32_t(k.target));
        }
        // Without inBufferSeek nothing moves.
        NetStreamCore* off = paused();
        request(off, NetStreamCore::kSetInBufferSeek, {yes(false)});
        step(off, 1);
        EXPECT_TRUE(queued(off, 2).empty());
        EXPECT_EQ(off->buffer().head(1)->timestamp(), 1040u);
        releaseHeld();
    });
}

TEST_F(StreamHistoryTest, TheServersRestartDropsFromItsTimeWithTheEndOfSequenceFor44) {
    inPlayer([&] {
        ScriptObject* nc = connectionObject(content());
        RecordingConnection* c = connect(nc);
        NetStreamCore* s = seekable(nc, c);
        StreamBuffer& b = s->buffer();
        for (uint32_t t = 0; t <= 2000; t += 500) b.push(avc(t, t == 0), false);
        hold(s, {0, 1000, 2000});
        // Event 44 as the connection hands it on: the drop, the seek point,
        // the end of the wait.
        s->setAwaitingRestart(true);
        RtmpStreamSink* sink = &s->sink();
        sink->onValueNotice(1000, 1);
        sink->storeQueueValue(1000);
        sink->clearNoticeByte();
        EXPECT_EQ(times(b.liveLane(1)), (std::vector<uint32_t>{0, 500, 1000}));
        EXPECT_TRUE(isAvcPacketType(b.liveLane(1).tail, 2));
        EXPECT_EQ(b.liveLane(1).tail->payloadLength(), 6u);
        EXPECT_EQ(times(b.liveLane(0)), (std::vector<uint32_t>{0}));
        EXPECT_EQ(b.seekPoint, 1000u);
        EXPECT_FALSE(s->awaitingRestart());
        EXPECT_EQ(b.lastVideoReceivedMs, -1);
        // Event 43 drops without one.
        sink->onValueNotice(500, 0);
        EXPECT_EQ(times(b.liveLane(1)), (std::vector<uint32_t>{0}));
        releaseHeld();
    });
}

// ---- Direct publishing, with subscriber streams standing in for the
// remote peers

// A peer flow whose room the test decides.
struct TestFlow : PeerFlowLink {
    bool ready = true;
    bool isReady() override { return ready; }
    RtmpStreamSink* stream() override { return nullptr; }
};

void refuseEveryPeer(LegacyPlayer&, LegacyNativeCall& call) {
    call.result = ScriptAtom::fromBool(false);
}

class DirectPublishingTest : public RtmpStreamControllerTest {
protected:
    NetStreamCore* publisher(ScriptObject* nc) { return stream(nc, text("directConnections")); }
    // The stream that carries everything for one remote peer, its data on
    // a flow of the peer session.
    NetStreamCore* subscriber(ScriptObject* nc) {
        NetStreamCore* w = stream(nc, text("gx0100"));
        w->channel(2)->setFlow(&dataFlow);
        return w;
    }
    TestFlow dataFlow;
    void publish(NetStreamCore* p, ScriptAtom name) {
        request(p, NetStreamCore::kCall, {text("publish"), ScriptAtom::null(), name});
    }
    // A command the remote peer sent its subscriber stream.
    void fromPeer(RecordingConnection* c, NetStreamCore* w, const std::string& name,
                  std::vector<std::function<void(std::vector<uint8_t>&)>> values = {}) {
        std::vector<uint8_t> body = command(name, 0);
        for (auto& v : values) v(body);
        receiveOn(w, body);
        c->dispatchCommand();
    }
    // What went to the peer: commands and data decoded, stream begin as
    // "begin ID"; statuses as "code description".
    std::vector<std::string> toPeer(NetStreamCore* w) {
        std::vector<std::string> out;
        for (int kind : {0, 1, 2}) {
            int32_t id = 0, ts = 0;
            while (StreamMessage* m = MessageChannel::nextToSend(w->channel(kind), 0, &id, &ts)) {
                if (m->type() == 4) {
                    const uint8_t* p = m->payload();
                    out.push_back("begin " + std::to_string(uint32_t(p[2]) << 24 | uint32_t(p[3]) << 16 |
                                                            uint32_t(p[4]) << 8 | p[5]));
                } else if (m->type() == 8 || m->type() == 9) {
                    out.push_back(std::string(m->type() == 8 ? "audio " : "video ") +
                                  std::to_string(m->payloadLength() ? m->payload()[0] : -1));
                } else {
                    Values v = qmf::decode(m->payload(), m->payloadLength());
                    std::string line;
                    for (const std::string& x : v) line += (line.empty() ? "" : " ") + x;
                    out.push_back(line);
                }
                delete m;
            }
        }
        return out;
    }
    static std::function<void(std::vector<uint8_t>&)> str(const std::string& t) {
        return [t](std::vector<uint8_t>& b) { qmf::str(b, t); };
    }
    static std::function<void(std::vector<uint8_t>&)> number(double d) {
        return [d](std::vector<uint8_t>& b) { qmf::num(b, d); };
    }
};

// What the publisher grants script of its sound and pictures reaches each
// subscriber's peer as it attaches, the flags as they are at that time.
TEST_F(DirectPublishingTest, SubscribersSendThePublishersSampleAccess) {
    inPlayer([&] {
        ScriptObject* nc = connectionObject(content());
        RecordingConnection* c = connect(nc);
        NetStreamCore* p = publisher(nc);
        p->directPublishing().setPublishVideoSampleAccess(true);
        publish(p, text("x"));
        NetStreamCore* w = subscriber(nc);
        fromPeer(c, w, "play", {str("x"), number(-1), number(-1)});
        std::vector<std::string> sent = toPeer(w);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.front(), "\"|RtmpSampleAccess\" false true");
        p->directPublishing().setPublishAudioSampleAccess(true);
        p->directPublishing().setPublishVideoSampleAccess(false);
        NetStreamCore* second = subscriber(nc);
        fromPeer(c, second, "play", {str("x"), number(-1), number(-1)});
        sent = toPeer(second);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.front(), "\"|RtmpSampleAccess\" true false");
        EXPECT_EQ(p->directPublishing().subscriberCount(), 2);
    });
}

TEST_F(DirectPublishingTest, PublishingANameAttachesTheSubscribersThatWaitForIt) {
    inPlayer([&] {
        ScriptObject* nc = connectionObject(content());
        RecordingConnection* c = connect(nc);
        NetStreamCore* p = publisher(nc);
        NetStreamCore* w = subscriber(nc);
        // A peer asking for a name nobody publishes yet waits for it.
        fromPeer(c, w, "play", {str("x"), number(-1), number(-1)});
        EXPECT_EQ(w->directPublishing().playedName(), "/x");
        EXPECT_EQ(p->directPublishing().subscriberCount(), 0);
        EXPECT_TRUE(toPeer(w).empty());
        // "/x" is the name "x".
        publish(p, text("/x"));
        EXPECT_EQ(p->directPublishing().subscriberCount(), 1);
        const std::string id = std::to_string(w->streamId());
        const std::string published = "{level:\"status\",code:\"NetStream.Play.PublishNotify\","
                                      "description:\"x is now published.\"}";
        EXPECT_EQ(toPeer(w), (std::vector<std::string>{"\"|RtmpSampleAccess\" false false", "begin " + id,
                                                       "\"onStatus\" 0 null " + published,
                                                       "\"onStatus\" 0 null " + published}));
        EXPECT_EQ(streamLog().back(), "status NetStream.Publish.Start status");
        EXPECT_EQ(recording(p)->descriptions.back(), "x is now published.");
        // The publisher's media reach the subscriber; its first video
        // message releases the hold on its video channel.
        EXPECT_TRUE(p->videoHeld());
        p->routeMessage(message(9, 40, {0x12, 1}), 1, true);
        EXPECT_FALSE(p->videoHeld());
        p->routeMessage(message(18, 40, {0x05}), 2, true);
        EXPECT_EQ(toPeer(w), (std::vector<std::string>{"video 18", "null"}));

        // A second publisher of the name takes it over: the first posts
        // Unpublish.Success and closes, its subscriber leaves it.
        streamLog().clear();
        NetStreamCore* second = publisher(nc);
        publish(second, text("x"));
        EXPECT_EQ(streamLog().front(), "status NetStream.Unpublish.Success status");
        EXPECT_EQ(recording(p)->descriptions.back(), "x is now unpublished.");
        EXPECT_EQ(p->mode(), NetStreamCore::kIdle);
        EXPECT_EQ(p->directPublishing().subscriberCount(), 0);
        EXPECT_EQ(second->directPublishing().subscriberCount(), 1);
        // Unpublishing lets the subscriber go with UnpublishNotify.
        toPeer(w);
        request(second, NetStreamCore::kCall,
                {text("publish"), ScriptAtom::null(), ScriptAtom::fromBool(false)});
        EXPECT_EQ(second->directPublishing().subscriberCount(), 0);
        EXPECT_EQ(toPeer(w),
                  (std::vector<std::string>{"\"onStatus\" 0 null {level:\"status\",code:\"NetStream.Play."
                                            "UnpublishNotify\",description:\"x is now unpublished.\"}"}));
        EXPECT_EQ(streamLog().back(), "status NetStream.Unpublish.Success status");
        // An empty name is refused.
        publish(second, text(""));
        EXPECT_EQ(streamLog().back(), "status NetStream.Publish.BadName error");
        releaseHeld();
    });
}

TEST_F(DirectPublishingTest, APeersPlayIsCheckedAskedAboutAndServed) {
    inPlayer([&] {
        ScriptObject* nc = connectionObject(content());
        RecordingConnection* c = connect(nc);
        NetStreamCore* p = publisher(nc);
        publish(p, text("live"));
        NetStreamCore* w = subscriber(nc);
        const std::string bad = "\"onStatus\" 0 null {level:\"error\",code:\"NetConnection.Call.BadValue\"}";
        // A publisher serves live streams only: start 0 and a length of 5
        // are bad values; so is a play with too many values.
        fromPeer(c, w, "play", {str("live"), number(0)});
        fromPeer(c, w, "play", {str("live"), number(-2), number(5)});
        fromPeer(c, w, "play", {str("live"), number(-1), number(-1), number(1), number(1)});
        EXPECT_EQ(toPeer(w), (std::vector<std::string>{bad, bad, bad}));
        EXPECT_EQ(p->directPublishing().subscriberCount(), 0);
        // -1 and -1: served, with Reset and Start to the peer and posted by
        // the publisher.
        streamLog().clear();
        fromPeer(c, w, "play", {str("live"), number(-1), number(-1)});
        EXPECT_EQ(p->directPublishing().subscriberCount(), 1);
        std::vector<std::string> sent = toPeer(w);
        ASSERT_EQ(sent.size(), 4u);
        EXPECT_EQ(sent[2], "\"onStatus\" 0 null {level:\"status\",code:\"NetStream.Play.Reset\","
                           "description:\"Playing and resetting live\"}");
        EXPECT_EQ(sent[3], "\"onStatus\" 0 null {level:\"status\",code:\"NetStream.Play.Start\","
                           "description:\"Started playing live\"}");
        EXPECT_EQ(streamLog(),
                  (Values{"status NetStream.Play.Reset status", "status NetStream.Play.Start status"}));

        // Two pauses without a flag: paused, then resumed with Unpause and
        // Start; a paused peer gets no media.
        fromPeer(c, w, "pause");
        EXPECT_TRUE(w->directPublishing().pausedByPeer());
        p->routeMessage(message(8, 10, {0x22}), 0, true);
        fromPeer(c, w, "pause");
        EXPECT_FALSE(w->directPublishing().pausedByPeer());
        EXPECT_EQ(
            toPeer(w),
            (std::vector<std::string>{
                "\"onStatus\" 0 null {level:\"status\",code:\"NetStream.Pause.Notify\",description:\"Pausing "
                "live\"}",
                "\"onStatus\" 0 null "
                "{level:\"status\",code:\"NetStream.Unpause.Notify\",description:\"Unpausing "
                "live\"}",
                "\"onStatus\" 0 null {level:\"status\",code:\"NetStream.Play.Start\",description:\"Started "
                "playing live\"}"}));
        // No more audio: the peer's sound ends with an empty message, and
        // audio stops.
        fromPeer(c, w, "receiveAudio", {[](std::vector<uint8_t>& b) { b.push_back(1), b.push_back(0); }});
        p->routeMessage(message(8, 20, {0x22}), 0, true);
        EXPECT_EQ(toPeer(w), (std::vector<std::string>{"audio -1"}));
        // "closeStream" lets the subscriber go.
        fromPeer(c, w, "closeStream");
        EXPECT_EQ(p->directPublishing().subscriberCount(), 0);
        EXPECT_EQ(w->directPublishing().playedName(), "");

        // A client whose onPeerConnect answers false: Play.Failed to the
        // peer, nothing attached.
        NetStreamCore* guarded = publisher(nc);
        guarded->legacyObject()->setVariable(player()->legacy().nameToAtom("onPeerConnect"),
                                             ScriptAtom::fromObjectPointer(function(refuseEveryPeer)), 0);
        publish(guarded, text("closed"));
        NetStreamCore* refused = subscriber(nc);
        fromPeer(c, refused, "play", {str("closed")});
        EXPECT_EQ(guarded->directPublishing().subscriberCount(), 0);
        EXPECT_EQ(toPeer(refused),
                  (std::vector<std::string>{"\"onStatus\" 0 null {level:\"error\",code:\"NetStream."
                                            "Play.Failed\"}"}));
        releaseHeld();
    });
}

TEST_F(DirectPublishingTest, AStreamMadeForAPeerWaitsUnattachedUntilTakenAndGoesWithItsPeer) {
    inPlayer([&] {
        ScriptObject* nc = connectionObject(content());
        RecordingConnection* c = connect(nc);
        NetStreamCore* p = publisher(nc);
        publish(p, text("x"));
        // The stream a peer's request makes, as the connection makes it.
        NetStreamCore* w = stream(nc, text("LocalPublisher"));
        w->acceptAsPeerStream(7, std::string(64, 'a'));
        auto record = std::make_shared<PeerStreamRecord>(7);
        w->adoptPeerRecord(record);
        using Sinks = std::vector<RtmpStreamSink*>;
        using Cores = std::vector<NetStreamCore*>;
        EXPECT_EQ(c->unattachedPeerStreams(), Sinks{&w->sink()});
        EXPECT_TRUE(recording(w)->holdsScriptObject);
        // A play of the published name attaches it; "closeStream" lets it
        // wait again, and a second play takes it back.
        fromPeer(c, w, "play", {str("x")});
        EXPECT_EQ(p->directPublishing().subscriberList(), Cores{w});
        EXPECT_TRUE(c->unattachedPeerStreams().empty());
        fromPeer(c, w, "closeStream");
        EXPECT_TRUE(p->directPublishing().subscriberList().empty());
        EXPECT_EQ(c->unattachedPeerStreams(), Sinks{&w->sink()});
        fromPeer(c, w, "play", {str("x")});
        EXPECT_EQ(p->directPublishing().subscriberList(), Cores{w});
        // Its peer goes: the stream leaves its publisher, is waiting for
        // nothing, and no longer keeps its script object; an unpublish
        // does not bring it back.
        record->markPeerClosed();
        c->dispatchCommand();
        EXPECT_TRUE(p->directPublishing().subscriberList().empty());
        EXPECT_TRUE(c->unattachedPeerStreams().empty());
        EXPECT_FALSE(recording(w)->holdsScriptObject);
        EXPECT_EQ(w->directPublishing().playedName(), "");
        request(p, NetStreamCore::kCall, {text("publish"), ScriptAtom::null(), ScriptAtom::fromBool(false)});
        EXPECT_TRUE(c->unattachedPeerStreams().empty());
        releaseHeld();
    });
}

TEST_F(DirectPublishingTest, ACongestedSubscriberGetsNoVideoUntilAKeyFrameFindsRoom) {
    inPlayer([&] {
        ScriptObject* nc = connectionObject(content());
        RecordingConnection* c = connect(nc);
        NetStreamCore* p = publisher(nc);
        publish(p, text("cam"));
        NetStreamCore* w = subscriber(nc);
        fromPeer(c, w, "play", {str("cam")});
        toPeer(w);
        TestFlow flow;
        w->channel(1)->setFlow(&flow);
        flow.ready = false;
        p->routeMessage(message(9, 0, {0x22}), 1, true);
        EXPECT_TRUE(w->directPublishing().waitingForKeyFrame());
        // Room again: inter frames still wait; the key frame goes, and what
        // follows it.
        flow.ready = true;
        p->routeMessage(message(9, 40, {0x22}), 1, true);
        p->routeMessage(message(9, 80, {0x12}), 1, true);
        p->routeMessage(message(9, 120, {0x22}), 1, true);
        EXPECT_FALSE(w->directPublishing().waitingForKeyFrame());
        EXPECT_EQ(toPeer(w), (std::vector<std::string>{"video 18", "video 34"}));
        w->channel(1)->setFlow(nullptr);
        releaseHeld();
    });
}

} // namespace
} // namespace player::testing
