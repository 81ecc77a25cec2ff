// The stream core through its handler in a headless player, over a
// recording core connection (an RTMP connection whose transport never
// connects, with its user control events and object encoding in the
// test's hands): stream ids and peer records, set-buffer-length, calls and
// their transaction ids, the channels' limits, the microphone's end of
// audio, a close asked for inside a status callback, and the commands a
// stream receives through the connection's command step.
#include "player/stream/tests/NetStreamCoreFixture.h"

#include <cstdio>
#include <thread>

#include "host/avfoundation/CaptureDevice.h"
#include "host/avfoundation/CaptureSession.h"
#include "player/media/CoreCamera.h"
#include "player/media/ObjectWeakCell.h"
#include "player/media/PlatformCameraManager.h"
#include "player/media/legacy/LegacyCamera.h"
#include "player/media/legacy/LegacyCameraHost.h"
#include "player/media/legacy/LegacyCameraList.h"
#include "player/net/peer/PeerStreamRecord.h"
#include "player/stream/StreamCameraFeed.h"

namespace player::testing {
namespace {

TEST_F(NetStreamCoreTest, TheConstructorsPeerTextDecidesTheStreamsKindAndId) {
    inPlayer([&] {
        ScriptObject* nc = connectionObject(content());
        RecordingConnection* c = connect(nc);
        ASSERT_NE(nullptr, c);
        struct Case {
            const char* peer;
            uint32_t id;
            bool direct, peerStream, group;
        };
        // Peer streams take the connection's next peer stream id: 1, 2, 3.
        const Case cases[] = {
            {"directConnections", 1, true, false, false},
            {"connectToVMS", 0, false, false, false},
            {"LocalPublisher", 0, false, false, false},
            {"g:0100", 1, false, false, true},
            {"G:", 2, false, false, true},
            {"g", 3, false, true, false},
            {"gx0100", 4, false, true, false},
        };
        for (const Case& k : cases) {
            NetStreamCore* s = stream(nc, text(k.peer));
            ASSERT_NE(nullptr, s) << k.peer;
            EXPECT_EQ(s->streamId(), k.id) << k.peer;
            EXPECT_EQ(s->directPublisher(), k.direct) << k.peer;
            EXPECT_EQ(s->peerStreamFlag(), k.peerStream) << k.peer;
            EXPECT_EQ(s->isGroupStream(), k.group) << k.peer;
            EXPECT_EQ(s->legacyObject()->kind(), NetStreamCore::kObjectKind);
            EXPECT_TRUE(c->hasStream(&s->sink()));
            // What the connection lists, and what its channels name, answers
            // as the stream, and leads back to it.
            RtmpStreamSink& sink = s->sink();
            EXPECT_EQ(NetStreamRtmpSink::streamOf(&sink), s) << k.peer;
            EXPECT_EQ(sink.streamId(), k.id) << k.peer;
            EXPECT_EQ(sink.peerStreamFlag(), k.peerStream) << k.peer;
            EXPECT_EQ(sink.channel(1)->stream(), &sink) << k.peer;
            ASSERT_NE(sink.peerSettings(), nullptr) << k.peer;
            EXPECT_EQ(&sink.peerSettings()->peerTarget(), &s->peerTarget()) << k.peer;
        }
        // "directConnections" holds its video channel; a plain stream does not.
        EXPECT_TRUE(stream(nc, text("directConnections"))->videoHeld());
        EXPECT_FALSE(stream(nc, text("connectToVMS"))->videoHeld());
        // The server's id arrives through 201.
        NetStreamCore* server = stream(nc, text("connectToVMS"));
        request(server, NetStreamCore::kStreamIdAssigned, {num(7)});
        EXPECT_EQ(server->streamId(), 7u);
        // Each group stream that got no group is reported on the connection.
        c->processEvents();
        EXPECT_EQ(heard(),
                  (Values{"object NetStream.Connect.Failed error", "object NetStream.Connect.Failed error"}));
        // With peer-to-peer disabled by the administrator, a peer id makes a
        // plain stream.
        player()->globals()->settings.rtmfpP2PDisable = 1;
        NetStreamCore* plain = stream(nc, text("gx0100"));
        EXPECT_EQ(plain->streamId(), 0u);
        EXPECT_FALSE(plain->peerStreamFlag());
        player()->globals()->settings.rtmfpP2PDisable = 0;
        // Construction with anything but a connection makes no core.
        EXPECT_EQ(nullptr, stream(player()->legacy().createScriptObject(4), text("connectToVMS")));
        releaseHeld();
    });
}

TEST_F(NetStreamCoreTest, TheStreamIdSendsSetBufferLengthAndCallsCountTransactions) {
    inPlayer([&] {
        ScriptObject* nc = connectionObject(content());
        RecordingConnection* c = connect(nc);
        NetStreamCore* s = stream(nc, text("connectToVMS"));
        // No id yet: the buffer time waits.
        request(s, NetStreamCore::kSetBufferTime, {num(2)});
        EXPECT_TRUE(c->events.empty());
        request(s, NetStreamCore::kStreamIdAssigned, {num(5)});
        ASSERT_EQ(c->events.size(), 1u);
        EXPECT_EQ(c->events[0], (std::vector<uint8_t>{0x00, 0x03, 0, 0, 0, 5, 0, 0, 0x07, 0xD0}));
        // The same buffer time again sends nothing; a new one sends it.
        request(s, NetStreamCore::kSetBufferTime, {num(2)});
        request(s, NetStreamCore::kSetBufferTime, {num(0.5)});
        ASSERT_EQ(c->events.size(), 2u);
        EXPECT_EQ(c->events[1], (std::vector<uint8_t>{0x00, 0x03, 0, 0, 0, 5, 0, 0, 0x01, 0xF4}));

        // With the counter at 5, a call with a responder goes as 5 and
        // leaves 6; one without a responder goes as 0.
        while (c->nextTransactionId() < 5) c->takeTransactionId();
        ScriptObject* responder = player()->legacy().createScriptObject(4);
        request(s, NetStreamCore::kCall, {text("ask"), ScriptAtom::fromObjectPointer(responder), text("x")});
        request(s, NetStreamCore::kCall, {text("tell"), ScriptAtom::null(), num(3)});
        EXPECT_EQ(c->nextTransactionId(), 6u);
        EXPECT_EQ(c->responders().find(5), responder);
        EXPECT_EQ(queued(s, 2), (std::vector<Values>{{"20", "\"ask\"", "5", "null", "\"x\""},
                                                     {"20", "\"tell\"", "0", "null", "3"}}));
        // Object encoding 3: a script stream's commands are type 17 after a
        // 0 byte; a legacy stream's stay type 20.
        c->encoding = 3;
        NetStreamCore* legacy = stream(nc, text("connectToVMS"), false);
        request(legacy, NetStreamCore::kStreamIdAssigned, {num(6)});
        request(s, NetStreamCore::kCall, {text("ask"), ScriptAtom::null()});
        request(legacy, NetStreamCore::kCall, {text("ask"), ScriptAtom::null()});
        EXPECT_EQ(queued(s, 2), (std::vector<Values>{{"17", "byte 0", "\"ask\"", "0", "null"}}));
        EXPECT_EQ(queued(legacy, 2), (std::vector<Values>{{"20", "\"ask\"", "0", "null"}}));
        // A command name that is no string sends nothing.
        request(s, NetStreamCore::kCall, {num(1), ScriptAtom::null()});
        EXPECT_TRUE(queued(s, 2).empty());
        releaseHeld();
    });
}

TEST_F(NetStreamCoreTest, SettersOfFiguresAndTheMulticastReadChangeNothing) {
    inPlayer([&] {
        ScriptObject* nc = connectionObject(content());
        connect(nc);
        NetStreamCore* s = stream(nc, text("connectToVMS"));
        const auto figures = [&] {
            Values out;
            for (uint32_t index : {NetStreamCore::kGetTotalFrames, NetStreamCore::kGetVideoCodecID,
                                   NetStreamCore::kGetAudioCodecID, NetStreamCore::kGetTime})
                out.push_back(player()->legacy().atomToText(request(s, index)));
            return out;
        };
        const Values before = figures();
        // No media yet: no video codec (2048), no sound format (128).
        EXPECT_EQ(before, (Values{"0", "2048", "128", "0"}));
        for (uint32_t index : {NetStreamCore::kSetTotalFrames, NetStreamCore::kSetVideoCodecID,
                               NetStreamCore::kSetAudioCodecID, NetStreamCore::kGetMulticastInfo})
            EXPECT_TRUE(request(s, index, {num(99)}).isUndefined()) << index;
        EXPECT_EQ(figures(), before);
        EXPECT_TRUE(queued(s, 2).empty());
        releaseHeld();
    });
}

TEST_F(NetStreamCoreTest, TheAudioChannelDropsItsOldestHalfAndTheOthersNeverDrop) {
    inPlayer([&] {
        ScriptObject* nc = connectionObject(content());
        connect(nc);
        NetStreamCore* s = stream(nc, text("connectToVMS"));
        request(s, NetStreamCore::kStreamIdAssigned, {num(3)});
        for (int i = 0; i < 1000; ++i) s->routeMessage(media(8, 3), 0, false);
        EXPECT_EQ(s->channel(0)->outgoingCount(), 1000u);
        s->routeMessage(media(8, 3), 0, false);
        EXPECT_EQ(s->channel(0)->outgoingCount(), 501u);
        for (int i = 0; i < 1500; ++i) {
            s->routeMessage(media(9, 3), 1, false);
            s->routeMessage(media(18, 3), 2, false);
        }
        EXPECT_EQ(s->channel(1)->outgoingCount(), 1500u);
        EXPECT_EQ(s->channel(2)->outgoingCount(), 1500u);
        // A null message is ignored.
        s->routeMessage(nullptr, 0, true);
        EXPECT_EQ(s->channel(0)->outgoingCount(), 501u);
        releaseHeld();
    });
}

// A device whose input never opens: attaching it captures nothing.
class ClosedManager : public MicrophoneManager {
public:
    int defaultIndex() override { return 0; }
    std::string name(int) override { return "closed"; }
    int count() override { return 1; }
    PlatformMicrophone* createInput(CoreMicrophone*) override { return nullptr; }
};

class QuietHost : public MicrophoneHost {
public:
    explicit QuietHost(ASyncManager& manager) : player(manager), manager_(manager) {}
    ASyncManager& microphoneAsyncManager() override { return manager_; }
    ASyncPlayer* microphoneAsyncPlayer() override { return &player; }
    bool microphoneMuted(const MicrophoneInstance&) override { return true; }
    bool hasMicrophoneScriptObject(const MicrophoneInstance&) override { return false; }
    bool hasSampleDataListener(const MicrophoneInstance&) override { return false; }
    void dispatchActivity(MicrophoneInstance&, bool) override {}
    void dispatchSampleData(MicrophoneInstance&, int, const std::vector<float>&) override {}
    bool mayAccessMicrophone(const MicrophoneInstance&) override { return true; }
    ASyncPlayer player;

private:
    ASyncManager& manager_;
};

TEST_F(NetStreamCoreTest, AMicrophoneSwitchAndADetachEachSendOneEmptyAudioMessage) {
    ASyncManager async;
    QuietHost host(async);
    ClosedManager manager;
    CoreMicrophone first(0, 50, true, &manager), second(0, 50, true, &manager);
    auto one = std::make_unique<MicrophoneInstance>(&host, &first, true);
    auto two = std::make_unique<MicrophoneInstance>(&host, &second, true);
    inPlayer([&] {
        ScriptObject* nc = connectionObject(content());
        connect(nc);
        NetStreamCore* s = stream(nc, text("connectToVMS"));
        request(s, NetStreamCore::kStreamIdAssigned, {num(4)});
        const auto emptyAudio = [&] {
            size_t n = 0;
            for (const Values& m : queued(s, 0)) n += m == Values{"8"};
            return n;
        };
        s->attachMicrophone(one.get());
        EXPECT_EQ(emptyAudio(), 0u);
        s->attachMicrophone(one.get());
        EXPECT_EQ(emptyAudio(), 0u);
        s->attachMicrophone(two.get());
        EXPECT_EQ(s->microphone(), two.get());
        EXPECT_EQ(emptyAudio(), 1u);
        s->attachMicrophone(nullptr);
        EXPECT_EQ(s->microphone(), nullptr);
        EXPECT_EQ(emptyAudio(), 1u);

        // On a null connection the switch sends nothing.
        ScriptObject* local = connectionObject(content());
        connect(local, true);
        NetStreamCore* progressive = stream(local, ScriptAtom::null());
        progressive->attachMicrophone(one.get());
        progressive->attachMicrophone(two.get());
        progressive->attachMicrophone(nullptr);
        EXPECT_EQ(progressive->channel(0)->outgoingCount(), 0u);
        releaseHeld();
    });
}

// The player's cameras over the capture stand-in, for index 2.
class StreamCameras : public LegacyCameraHost {
public:
    explicit StreamCameras(LegacyPlayer& player) : cameras(&source), list(player, *this) {}
    ~StreamCameras() override { list.destroyAll(); }
    PlatformCameraManager* cameraManager() override { return &cameras; }
    LegacyCameraList* legacyCameraList() override { return &list; }
    bool captureMuted(const SecurityContext*) override { return false; }
    std::string defaultCameraSetting() override { return ""; }
    void setDefaultCameraSetting(const std::string&) override {}
    double playerTimeMs() override { return clock; }
    // One frame of every running capture session, then every camera's pump.
    bool frame() {
        clock += 100;
        for (hostav::CaptureSession* s : hostav::CaptureSession::running()) {
            if (!s->captureFrame()) return false;
            s->outputs().front()->queue()->drain();
        }
        return list.pumpAll();
    }
    HostVideoCaptureDevices source;
    PlatformCameraManager cameras;
    LegacyCameraList list;
    double clock = 1000;
};

// What a stream's video channel queued: "frame byte@stamp on id" each.
std::vector<std::string> videoSent(NetStreamCore* s) {
    std::vector<std::string> out;
    int32_t id = 0, ts = 0;
    while (StreamMessage* m = MessageChannel::nextToSend(s->channel(1), 0, &id, &ts)) {
        char line[64];
        std::snprintf(line, sizeof line, "%u %02x %s@%u on %u", m->type(),
                      m->payloadLength() ? m->payload()[0] : 0, m->payloadLength() > 1 ? "picture" : "alone",
                      m->timestamp(), m->streamId());
        out.push_back(line);
        delete m;
    }
    return out;
}

TEST_F(NetStreamCoreTest, AnAttachedCameraSendsSparkFramesWhilePublishingAndASnapshotLetsItGo) {
    hostav::setCameraPermission(true);
    hostcg::BitmapContext pixels(160, 120);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) pixels.setPixel(x, y, 0xFF000000u | uint32_t(x * 1500 + y * 3));
    hostav::DeviceConfig device;
    device.uniqueId = device.localizedName = "Cam";
    device.position = hostav::DevicePosition::Back;
    device.presets = {hostav::SessionPreset::Low};
    device.frames = {hostcg::Image(std::move(pixels))};
    hostav::CaptureDevice::configureDevices({device});
    inPlayer([&] {
        LegacyCameraHost* before = legacyCameraHostOf(&player()->legacy());
        {
            StreamCameras host(player()->legacy());
            setLegacyCameraHost(&player()->legacy(), &host);
            LegacyCamera* camera = host.list.getCamera(nullptr, nullptr);
            ASSERT_NE(camera, nullptr);
            camera->camera().setClock([&] { return host.clock; });
            camera->camera().setKeyFrameInterval(2);
            const ScriptAtom cameraAtom = ScriptAtom::fromObjectPointer(camera->object());
            ScriptObject* nc = connectionObject(content());
            RecordingConnection* c = connect(nc);
            NetStreamCore* s = stream(nc, text("connectToVMS"));
            request(s, NetStreamCore::kStreamIdAssigned, {num(4)});
            // Not a listed camera: nothing is attached.
            request(s, NetStreamCore::kAttachVideo, {ScriptAtom::fromObjectPointer(nc)});
            EXPECT_EQ(s->camera(), nullptr);
            request(s, NetStreamCore::kAttachVideo, {cameraAtom, num(-1)});
            EXPECT_EQ(s->camera(), camera);
            EXPECT_FALSE(s->snapshotRequested());

            // Attached but not publishing: nothing goes out.
            host.frame();
            host.frame();
            EXPECT_TRUE(videoSent(s).empty());
            // Publishing: a key frame, then inter frames, on the stream's id
            // and clock (never earlier than the last stamp).
            s->setMode(NetStreamCore::kPublishing);
            std::vector<std::string> frames;
            uint32_t last = 0;
            for (int i = 0; i < 3; ++i) {
                ASSERT_TRUE(host.frame());
                for (const std::string& f : videoSent(s)) {
                    frames.push_back(f.substr(0, 12) + f.substr(f.find(" on")));
                    const uint32_t stamp = uint32_t(std::stoul(f.substr(13)));
                    EXPECT_GE(stamp, last);
                    last = stamp;
                }
            }
            EXPECT_EQ(frames, (std::vector<std::string>{"9 12 picture on 4", "9 22 picture on 4",
                                                        "9 12 picture on 4"}));
            EXPECT_EQ(s->droppedFrames(), 0);
            // A connection that cannot send: each frame is counted dropped.
            c->setConnected(false);
            host.frame();
            EXPECT_TRUE(videoSent(s).empty());
            EXPECT_EQ(s->droppedFrames(), 1);
            c->setConnected(true);

            // A single snapshot of 40 ms: one picture, the codec id 40 ms
            // after it, and the camera lets the stream go.
            NetStreamCore* snap = stream(nc, text("connectToVMS"));
            request(snap, NetStreamCore::kStreamIdAssigned, {num(5)});
            snap->setMode(NetStreamCore::kPublishing);
            request(snap, NetStreamCore::kAttachVideo, {cameraAtom, num(40)});
            EXPECT_TRUE(snap->snapshotRequested());
            videoSent(s);
            ASSERT_TRUE(host.frame());
            const std::vector<std::string> snapshot = videoSent(snap);
            ASSERT_EQ(snapshot.size(), 2u);
            EXPECT_EQ(snapshot[0].substr(0, 13), "9 12 picture@");
            const uint32_t at = uint32_t(std::stoul(snapshot[0].substr(13)));
            EXPECT_EQ(snapshot[1], "9 02 alone@" + std::to_string(at + 40) + " on 5");
            EXPECT_EQ(snap->camera(), nullptr);
            host.frame();
            EXPECT_TRUE(videoSent(snap).empty());

            // No camera argument detaches it: no more frames.
            request(s, NetStreamCore::kAttachVideo, {ScriptAtom::null()});
            EXPECT_EQ(s->camera(), nullptr);
            videoSent(s);
            host.frame();
            EXPECT_TRUE(videoSent(s).empty());
            // A publishing stream deleted while attached (as its object's
            // finalizer does) leaves the camera, which nothing else uses now:
            // its pump stops capture rather than reach the stream.
            NetStreamCore* gone = stream(nc, text("connectToVMS"));
            request(gone, NetStreamCore::kStreamIdAssigned, {num(6)});
            gone->setMode(NetStreamCore::kPublishing);
            request(gone, NetStreamCore::kAttachVideo, {cameraAtom});
            EXPECT_EQ(gone->camera(), camera);
            delete gone;
            EXPECT_FALSE(host.frame());
            EXPECT_FALSE(camera->capturing());
            // The camera going first lets its streams go.
            request(s, NetStreamCore::kAttachVideo, {cameraAtom});
            EXPECT_EQ(s->camera(), camera);
            host.list.destroyAll();
            EXPECT_EQ(s->camera(), nullptr);
            request(s, NetStreamCore::kAttachVideo, {ScriptAtom::null()});
            setLegacyCameraHost(&player()->legacy(), before);
            releaseHeld();
        }
    });
    hostav::setCameraPermission(false);
    hostav::CaptureDevice::configureDevices({});
}

TEST_F(NetStreamCoreTest, ACloseInsideTheStreamsStatusCallbackHappensAtTheNextPlay) {
    inPlayer([&] {
        ScriptObject* nc = connectionObject(content());
        RecordingConnection* c = connect(nc);
        NetStreamCore* s = stream(nc, text("connectToVMS"));
        request(s, NetStreamCore::kStreamIdAssigned, {num(2)});
        request(s, NetStreamCore::kCall, {text("play"), ScriptAtom::null(), text("movie")});
        EXPECT_EQ(s->mode(), NetStreamCore::kPlaying);
        EXPECT_EQ(s->streamName(), "movie");
        recording(s)->onStatus = [&] { request(s, NetStreamCore::kClose); };
        const std::vector<std::pair<std::string, std::string>> start = {{"code", "NetStream.Play.Start"},
                                                                        {"level", "status"}};
        receiveOn(s, command("onStatus", 0, &start));
        c->dispatchCommand();
        EXPECT_EQ(streamLog(), (Values{"status NetStream.Play.Start status"}));
        EXPECT_TRUE(s->closePending());
        EXPECT_EQ(s->mode(), NetStreamCore::kPlaying);
        EXPECT_EQ(queued(s, 2), (std::vector<Values>{{"20", "\"play\"", "0", "null", "\"movie\""}}));
        // The next play closes first ("closeStream"), then plays.
        recording(s)->onStatus = nullptr;
        request(s, NetStreamCore::kCall, {text("play"), ScriptAtom::null(), text("next")});
        EXPECT_FALSE(s->closePending());
        EXPECT_EQ(s->mode(), NetStreamCore::kPlaying);
        EXPECT_EQ(queued(s, 2), (std::vector<Values>{{"20", "\"closeStream\"", "0", "null"},
                                                     {"20", "\"play\"", "0", "null", "\"next\""}}));
        // Outside a callback the close is at once.
        request(s, NetStreamCore::kClose);
        EXPECT_EQ(s->mode(), NetStreamCore::kIdle);
        releaseHeld();
    });
}

TEST_F(NetStreamCoreTest, AnswersToTheStreamsCallsAreMatchedByTransactionId) {
    inPlayer([&] {
        ScriptObject* nc = connectionObject(content());
        RecordingConnection* c = connect(nc);
        NetStreamCore* s = stream(nc, text("connectToVMS"));
        request(s, NetStreamCore::kStreamIdAssigned, {num(1)});
        ScriptObject* responder = player()->legacy().createScriptObject(4);
        const uint32_t first = c->nextTransactionId();
        request(s, NetStreamCore::kCall, {text("a"), ScriptAtom::fromObjectPointer(responder)});
        request(s, NetStreamCore::kCall, {text("b"), ScriptAtom::fromObjectPointer(responder)});
        std::vector<uint8_t> answer = command("_result", first);
        qmf::str(answer, "one");
        receiveOn(s, command("_result", 99));
        receiveOn(s, answer);
        receiveOn(s, answer); // answered: the record is gone
        // An "_error" nobody handles is posted as the stream's status.
        recording(s)->answersHandled = false;
        const std::vector<std::pair<std::string, std::string>> failed = {{"code", "NetStream.Failed"},
                                                                         {"level", "error"}};
        std::vector<uint8_t> error = command("_error", first + 1);
        qmf::object(error, failed);
        receiveOn(s, error);
        c->dispatchCommand();
        EXPECT_EQ(streamLog(),
                  (Values{"result one", "status NetStream.Failed", "status NetStream.Failed error"}));
        EXPECT_EQ(c->responders().size(), 0u);
        releaseHeld();
    });
}

TEST_F(NetStreamCoreTest, TheServersStatusRecordsDriveTheStreamsBookkeeping) {
    inPlayer([&] {
        ScriptObject* nc = connectionObject(content());
        RecordingConnection* c = connect(nc);
        NetStreamCore* s = stream(nc, text("connectToVMS"));
        request(s, NetStreamCore::kStreamIdAssigned, {num(1)});
        request(s, NetStreamCore::kSetBufferTime, {num(1)});
        request(s, NetStreamCore::kCall, {text("play"), ScriptAtom::null(), text("recorded")});
        queued(s, 2);
        using Info = std::vector<std::pair<std::string, std::string>>;
        const auto status = [&](const Info& info) { receiveOn(s, command("onStatus", 0, &info)); };
        // Two pauses the stream sent itself: their notifications are
        // swallowed, the third is posted.
        s->setRecorded(true);
        s->buffer().pendingPauseNotifies = 2;
        for (int i = 0; i < 3; ++i) status({{"code", "NetStream.Pause.Notify"}, {"level", "status"}});
        // "details" of Play.Start names the stream; one without leaves it.
        status({{"code", "NetStream.Play.Start"}, {"level", "status"}, {"details", "renamed"}});
        c->dispatchCommand();
        EXPECT_EQ(s->streamName(), "renamed");
        status({{"code", "NetStream.Play.Start"}, {"level", "status"}});
        c->dispatchCommand();
        EXPECT_EQ(s->streamName(), "renamed");
        EXPECT_TRUE(s->playStarted());
        // The server's stream begin comes on the connection's thread: what
        // it releases goes on the player's thread, at its next look at the
        // stream, and before the new play's records are handled.
        std::thread network([&] { s->onStreamBegin(true); });
        network.join();
        EXPECT_EQ(s->streamName(), "renamed");
        s->statistics();
        EXPECT_EQ(s->streamName(), "");
        status({{"code", "NetStream.Play.Start"}, {"level", "status"}, {"details", "renamed"}});
        c->dispatchCommand();
        network = std::thread([&] { s->onStreamBegin(true); });
        network.join();
        status({{"code", "NetStream.Play.Start"}, {"level", "status"}, {"details", "again"}});
        c->dispatchCommand();
        EXPECT_EQ(s->streamName(), "again");
        // A record without an object, and one of two values only, are dropped.
        receiveOn(s, command("onStatus", 0));
        std::vector<uint8_t> two;
        qmf::str(two, "onStatus");
        qmf::num(two, 0);
        receiveOn(s, two);
        // A bad name is posted, then the stream closes.
        status({{"code", "NetStream.Publish.BadName"}, {"level", "error"}});
        c->dispatchCommand();
        EXPECT_EQ(
            streamLog(),
            (Values{"status NetStream.Pause.Notify status", "status NetStream.Play.Start status renamed",
                    "status NetStream.Play.Start status", "status NetStream.Play.Start status renamed",
                    "status NetStream.Play.Start status again", "status NetStream.Publish.BadName error"}));
        EXPECT_EQ(s->mode(), NetStreamCore::kIdle);
        EXPECT_EQ(queued(s, 2), (std::vector<Values>{{"20", "\"closeStream\"", "0", "null"}}));
        releaseHeld();
    });
}

void legacyStreamRecorder(LegacyPlayer& legacy, LegacyNativeCall& call) {
    recordStatusCall(legacy, call, "stream");
    if (onHeard()) onHeard()();
}

TEST_F(NetStreamCoreTest, ALegacyStreamsStatusesGoToItsOnStatusAndAnErrorItDoesNotHearToTheConnection) {
    inPlayer([&] {
        ScriptObject* nc = connectionObject(content());
        RecordingConnection* c = connect(nc);
        NetStreamCore* s = stream(nc, text("connectToVMS"), false);
        request(s, NetStreamCore::kStreamIdAssigned, {num(1)});
        using Info = std::vector<std::pair<std::string, std::string>>;
        const auto status = [&](const Info& info) {
            receiveOn(s, command("onStatus", 0, &info));
            c->dispatchCommand();
        };
        const Info missing = {{"code", "NetStream.Play.StreamNotFound"}, {"level", "error"}};
        const Info reset = {{"code", "NetStream.Play.Reset"}, {"level", "status"}};
        // Without a handler of its own the error is the connection's; a
        // status record goes nowhere.
        status(missing);
        status(reset);
        EXPECT_EQ(heard(), (Values{"object NetStream.Play.StreamNotFound error"}));
        heard().clear();
        // With one the stream hears both, marked as inside its callback
        // meanwhile, and the connection nothing.
        s->legacyObject()->setVariable(player()->legacy().nameToAtom("onStatus"),
                                       ScriptAtom::fromObjectPointer(function(legacyStreamRecorder)), 0);
        std::vector<bool> marked;
        onHeard() = [&] { marked.push_back(s->inStatusCallback()); };
        status(missing);
        status(reset);
        // A record the core makes: code, level, description.
        EXPECT_FALSE(s->postStatus("NetStream.Buffer.Empty", "status", "drained", nullptr, nullptr, nullptr,
                                   nullptr, true));
        EXPECT_EQ(heard(),
                  (Values{"stream NetStream.Play.StreamNotFound error", "stream NetStream.Play.Reset status",
                          "stream NetStream.Buffer.Empty status drained"}));
        EXPECT_EQ(marked, (std::vector<bool>{true, true, true}));
        EXPECT_FALSE(s->inStatusCallback());
        // A close asked for inside the handler waits for the next play.
        onHeard() = [&] { request(s, NetStreamCore::kClose); };
        request(s, NetStreamCore::kCall, {text("play"), ScriptAtom::null(), text("x")});
        queued(s, 2);
        status(reset);
        EXPECT_TRUE(queued(s, 2).empty());
        onHeard() = nullptr;
        request(s, NetStreamCore::kCall, {text("play"), ScriptAtom::null(), text("y")});
        const std::vector<Values> sent = queued(s, 2);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.front(), (Values{"20", "\"closeStream\"", "0", "null"}));
        releaseHeld();
    });
}

TEST_F(NetStreamCoreTest, EncodingThreeCommandsAndClientCallsFromTheServer) {
    inPlayer([&] {
        ScriptObject* nc = connectionObject(content());
        RecordingConnection* c = connect(nc);
        NetStreamCore* s = stream(nc, text("connectToVMS"));
        request(s, NetStreamCore::kStreamIdAssigned, {num(1)});
        // Encoding 3 on a connection of encoding 0: ignored.
        std::vector<uint8_t> qmf3 = {0};
        const std::vector<std::pair<std::string, std::string>> info = {{"code", "NetStream.Play.Reset"},
                                                                       {"level", "status"}};
        const std::vector<uint8_t> body = command("onStatus", 0, &info);
        qmf3.insert(qmf3.end(), body.begin(), body.end());
        receiveOn(s, qmf3, 17);
        c->dispatchCommand();
        EXPECT_TRUE(streamLog().empty());
        c->encoding = 3;
        receiveOn(s, qmf3, 17);
        c->dispatchCommand();
        EXPECT_EQ(streamLog(), (Values{"status NetStream.Play.Reset status"}));
        c->encoding = 0;

        // A client method the stream lacks: "_error" for id 5, nothing for 0;
        // one it has answers "_result" with its value.
        s->legacyObject()->setVariable(player()->legacy().nameToAtom("present"),
                                       ScriptAtom::fromObjectPointer(function(argumentRecorder)), 0);
        receiveOn(s, command("absent", 5));
        receiveOn(s, command("absent", 0));
        std::vector<uint8_t> present = command("present", 6);
        qmf::num(present, 42);
        receiveOn(s, present);
        c->dispatchCommand();
        EXPECT_EQ(heard(), (Values{"call 42"}));
        EXPECT_EQ(queued(s, 2), (std::vector<Values>{{"20", "\"_error\"", "5",
                                                      "{code:\"NetConnection.Call.Failed\",level:\"error\"}"},
                                                     {"20", "\"_result\"", "6", "null", "\"returned\""}}));
        releaseHeld();
    });
}

TEST_F(NetStreamCoreTest, TheMetersCountReceivedBytesByKindAndAStreamWithoutBufferTimeReportsItsDirectQueue) {
    inPlayer([&] {
        ScriptObject* nc = connectionObject(content());
        connect(nc);
        NetStreamCore* s = stream(nc, text("connectToVMS"));
        request(s, NetStreamCore::kStreamIdAssigned, {num(2)});
        request(s, NetStreamCore::kCall, {text("play"), ScriptAtom::null(), text("movie")});
        ASSERT_EQ(s->mode(), NetStreamCore::kPlaying);
        static int32_t now = 5000;
        s->setClockForTests([](void*) { return now; }, nullptr);
        const double dataBefore = s->statistics()[StreamStatistics::Figure::kDataByteCount];
        // Audio (8 and 40), video (9 and 41), and everything else as data.
        const std::pair<uint32_t, uint8_t> received[] = {{100, 8},  {10, 40}, {200, 9}, {20, 41},
                                                         {300, 18}, {30, 15}, {40, 20}};
        for (const auto& [bytes, type] : received) s->countMessage(bytes, type);
        const StreamStatistics first = s->statistics();
        const double* f = first.figures;
        EXPECT_EQ(f[1], 700 + dataBefore);
        EXPECT_EQ(f[4], 110);
        EXPECT_EQ(f[6], 220);
        EXPECT_EQ(f[8], 370 + dataBefore);
        // All of it within the last second: the recent rates are the counts
        // a second, the highest rate seen at least the current one; 1.5 s
        // on the older entries count half.
        EXPECT_DOUBLE_EQ(f[0], 700);
        EXPECT_DOUBLE_EQ(f[3], 110);
        EXPECT_DOUBLE_EQ(f[5], 220);
        EXPECT_DOUBLE_EQ(f[7], 370);
        EXPECT_GE(f[2], f[0]);
        now += 1500;
        s->countMessage(50, 9);
        const StreamStatistics aged = s->statistics();
        EXPECT_GT(aged[StreamStatistics::Figure::kVideoBytesPerSecond], 50);
        EXPECT_LT(aged[StreamStatistics::Figure::kVideoBytesPerSecond], 220 + 50);
        EXPECT_EQ(aged[StreamStatistics::Figure::kVideoByteCount], 270);
        // The highest rate is the whole window's: the bytes counted on the
        // clock over the 1.5 s.
        EXPECT_DOUBLE_EQ(aged[StreamStatistics::Figure::kMaxBytesPerSecond], 750.0 * 1000 / 1500);
        // The server's buffer-empty and buffer-ready events mark a pause
        // the whole window's rate leaves out (other events mark nothing).
        now += 500;
        s->sink().onBufferEvent(31);
        now += 1000;
        s->sink().onBufferEvent(32);
        s->sink().onBufferEvent(7);
        now += 500;
        s->countMessage(250, 8);
        const StreamStatistics paused = s->statistics();
        EXPECT_DOUBLE_EQ(paused[StreamStatistics::Figure::kMaxBytesPerSecond], 1000.0 * 1000 / (3500 - 1000));
        EXPECT_EQ(paused[StreamStatistics::Figure::kAudioByteCount], 360);
        // Stored loss rates stand while there is no peer flow.
        s->setLossRateDefault(8, 0.25);
        s->setLossRateDefault(9, 0.5);
        s->setLossRateDefault(18, 0.75);
        EXPECT_EQ(s->statistics()[StreamStatistics::Figure::kAudioLossRate], 0.25);
        EXPECT_EQ(s->statistics()[StreamStatistics::Figure::kVideoLossRate], 0.5);
        // A peer flow on the data channel: the round trip of its session,
        // and the losses of the kinds its flows carried (the stored one for
        // a kind they did not).
        PeerStreamRecord record(2);
        s->channel(2)->setFlow(&record);
        EXPECT_EQ(s->statistics()[StreamStatistics::Figure::kSrtt], 0);
        record.noteFlow(0, 35, 0.75);
        record.noteFlow(2, 40, 1);
        const StreamStatistics flowing = s->statistics();
        EXPECT_EQ(flowing[StreamStatistics::Figure::kSrtt], 40);
        EXPECT_DOUBLE_EQ(flowing[StreamStatistics::Figure::kAudioLossRate], 0.25);
        EXPECT_EQ(flowing[StreamStatistics::Figure::kVideoLossRate], 0.5);
        s->channel(2)->setFlow(nullptr);
        s->setLossRateDefault(8, 0);
        s->setLossRateDefault(9, 0);
        // No peer-to-peer flow: no round trip, and the loss rates stored.
        EXPECT_EQ(f[17], 0);
        EXPECT_EQ(f[18], 0);
        EXPECT_EQ(f[19], 0);

        // A buffer time of 0: the lanes are those of the direct queue.
        s->applyBufferTime(0, false);
        StreamMessage* video = media(9, 2);
        video->setTimestamp(40);
        s->receiveDirect(video);
        StreamMessage* later = media(9, 2);
        later->setTimestamp(240);
        s->receiveDirect(later);
        const StreamStatistics directly = s->statistics();
        const double* d = directly.figures;
        EXPECT_EQ(d[12], 2);
        EXPECT_DOUBLE_EQ(d[15], 0.2);
        EXPECT_EQ(d[11], 0);

        // The legacy info object names the same figures.
        const auto infoOf = [&](ScriptAtom self, RCScriptAtom& held) {
            NativeCallInfo call;
            call.player = player();
            call.thisAtom = self;
            call.methodIndex = NetStreamCore::kGetInfo;
            netStreamNativeHandler(call);
            held.set(call.result);
            ScriptAtom::release(&call.result);
        };
        const auto figure = [&](ScriptAtom info, const char* name) {
            ScriptVariable* slot = info.asObject() ? info.asObject()->findVariableNamed(name) : nullptr;
            return slot ? player()->legacy().atomToNumber(slot->value, false) : -1.0;
        };
        RCScriptAtom info;
        infoOf(ScriptAtom::fromObjectPointer(s->legacyObject()), info);
        EXPECT_EQ(figure(info.get(), "byteCount"), d[1]);
        EXPECT_EQ(figure(info.get(), "videoByteCount"), 270);
        EXPECT_EQ(figure(info.get(), "audioByteCount"), 360);
        EXPECT_DOUBLE_EQ(figure(info.get(), "maxBytesPerSecond"), d[2]);
        EXPECT_EQ(figure(info.get(), "videoBufferByteLength"), 2);
        EXPECT_DOUBLE_EQ(figure(info.get(), "videoBufferLength"), 0.2);
        EXPECT_EQ(figure(info.get(), "droppedFrames"), 0);
        EXPECT_EQ(figure(info.get(), "SRTT"), 0);
        // An object without its core: every name, each 0; the figures 0,
        // the buffer's times undefined.
        RCScriptAtom bare(ScriptAtom::newObject(&player()->legacy()));
        RCScriptAtom empty;
        infoOf(bare.get(), empty);
        for (const char* name : {"currentBytesPerSecond",  "byteCount",
                                 "maxBytesPerSecond",      "audioBytesPerSecond",
                                 "audioByteCount",         "videoBytesPerSecond",
                                 "videoByteCount",         "dataBytesPerSecond",
                                 "dataByteCount",          "droppedFrames",
                                 "playbackBytesPerSecond", "audioBufferByteLength",
                                 "videoBufferByteLength",  "dataBufferByteLength",
                                 "audioBufferLength",      "videoBufferLength",
                                 "dataBufferLength",       "SRTT",
                                 "audioLossRate",          "videoLossRate"})
            EXPECT_EQ(figure(empty.get(), name), 0) << name;
        const auto bareAnswer = [&](uint32_t index) {
            NativeCallInfo call;
            call.player = player();
            call.thisAtom = bare.get();
            call.methodIndex = index;
            netStreamNativeHandler(call);
            return call.result.unboxed();
        };
        for (uint32_t index : {NetStreamCore::kGetTime, NetStreamCore::kGetCurrentFps,
                               NetStreamCore::kGetTotalFrames, NetStreamCore::kGetVideoCodecID,
                               NetStreamCore::kGetAudioCodecID, NetStreamCore::kGetBackBufferLength})
            EXPECT_EQ(player()->legacy().atomToText(bareAnswer(index)), "0") << index;
        EXPECT_EQ(bareAnswer(NetStreamCore::kGetInBufferSeek).kind(), ScriptAtom::kBoolean);
        EXPECT_TRUE(bareAnswer(NetStreamCore::kGetBufferTime).isUndefined());
        EXPECT_TRUE(bareAnswer(NetStreamCore::kGetFarID).isUndefined());
        releaseHeld();
    });
}

// A timeline playing a stream's sound: what reached it, and the word in
// which it keeps its source.
class SoundTimeline : public LoopbackTarget {
public:
    ~SoundTimeline() override { ObjectWeakCell::detach(this); }
    ObjectWeakCell** weakCellSlot() override { return &cell_; }
    void playLoopback(StreamMessage* message) override {
        heard.push_back(message->timestamp());
        StreamMessage::destroy(message);
    }
    void dropLoopbackPlayer() override {}
    void* source = nullptr;
    std::vector<uint32_t> heard;

private:
    ObjectWeakCell* cell_ = nullptr;
};

TEST_F(NetStreamCoreTest, TimelinesPlayTheStreamsSoundAndAnExclusiveAttachLetsTheOthersGo) {
    inPlayer([&] {
        ScriptObject* nc = connectionObject(content());
        connect(nc);
        NetStreamCore* s = stream(nc, text("connectToVMS"));
        const auto audio = [&](uint32_t time) {
            StreamMessage* m = media(8, s->streamId());
            m->setTimestamp(time);
            s->receiveAudio(m);
        };
        SoundTimeline a, b, c;
        a.source = b.source = c.source = s;
        EXPECT_EQ(s->timelineSound().outputTimeline(), nullptr)
            << "the root content plays a stream nobody attached";

        // Attached twice, listed once; a shared attach keeps both, the
        // output on the newer, and each timeline hears every message.
        s->timelineSound().add(&a, &a.source, false);
        s->timelineSound().add(&a, &a.source, false);
        EXPECT_EQ(s->timelineSound().count(), 1);
        s->timelineSound().add(&b, &b.source, false);
        EXPECT_EQ(s->timelineSound().count(), 2);
        EXPECT_EQ(s->timelineSound().outputTimeline(), &b);
        audio(10);
        audio(20);
        s->tick();
        EXPECT_EQ(a.heard, (std::vector<uint32_t>{10, 20}));
        EXPECT_EQ(b.heard, (std::vector<uint32_t>{10, 20}));

        // Audio that arrived before a timeline let go never plays there.
        audio(30);
        s->timelineSound().remove(&b);
        EXPECT_EQ(b.source, nullptr);
        EXPECT_EQ(s->timelineSound().outputTimeline(), &a);
        s->tick();
        EXPECT_EQ(a.heard.back(), 30u);
        EXPECT_EQ(b.heard.size(), 2u);
        // Removing a timeline that is not attached changes nothing.
        s->timelineSound().remove(&b);
        EXPECT_EQ(s->timelineSound().count(), 1);
        EXPECT_EQ(s->timelineSound().outputTimeline(), &a);
        // The last one gone: the output is the root content's again.
        s->timelineSound().remove(&a);
        EXPECT_EQ(a.source, nullptr);
        EXPECT_EQ(s->timelineSound().outputTimeline(), nullptr);

        // An exclusive attach clears the others' words; only it hears.
        a.source = b.source = s;
        s->timelineSound().add(&a, &a.source, false);
        s->timelineSound().add(&b, &b.source, true);
        EXPECT_EQ(a.source, nullptr);
        EXPECT_EQ(b.source, s);
        EXPECT_EQ(s->timelineSound().count(), 1);
        audio(40);
        s->tick();
        EXPECT_EQ(a.heard.back(), 30u);
        EXPECT_EQ(b.heard.back(), 40u);
        // A timeline's own attach is exclusive from root version 8 on (the
        // player without a root movie counts as the newest version).
        ASSERT_GT(player()->rootContentVersion(), 7);
        s->timelineSound().attach(&c, &c.source);
        EXPECT_EQ(b.source, nullptr);
        EXPECT_EQ(s->timelineSound().outputTimeline(), &c);

        // A timeline that dies no longer counts; the stream's end clears
        // the words of those still attached, audio still waiting goes too.
        {
            SoundTimeline gone;
            s->timelineSound().add(&gone, &gone.source, false);
            EXPECT_EQ(s->timelineSound().count(), 2);
        }
        EXPECT_EQ(s->timelineSound().count(), 1);
        audio(50);
        s->detach();
        delete s;
        EXPECT_EQ(c.source, nullptr);
        EXPECT_TRUE(c.heard.empty());
        releaseHeld();
    });
}

} // namespace
} // namespace player::testing
