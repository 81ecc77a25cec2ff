// The engine object behind one network stream: the native data of a legacy
// NetStream object (class 2101, kind 16), reached from script only through
// netStreamNativeHandler with a method index. It holds the stream's place
// on its core connection (id, the four outgoing channels, the controller
// that speaks the connection's protocol), the receive and publish buffers,
// the stream clock, names, flags and the data feeder thread. A script
// NetStream's core is the script-facing variant of the network API, which
// overrides the status delivery, the script object, the responder answers
// and the client dispatch.
//
// Everything here runs on the main thread except the channels (pulled by
// the connection's sender) and the receive intakes (the connection's
// receive thread, under the connection's stream-list lock).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/core/StageVideoPlanes.h"
#include "player/display/VideoSlot.h"
#include "player/foundation/PlatformCriticalSection.h"
#include "player/foundation/StreamMemory.h"
#include "player/foundation/TSafeThread.h"
#include "player/foundation/WaitEvent.h"
#include "player/legacy/ScriptAtom.h"
#include "player/media/SoundXform.h"
#include "player/media/StreamList.h"
#include "player/media/YuvFrameBuffer.h"
#include "player/net/peer/PeerStreamRecord.h"
#include "player/net/rtmp/MessageChannel.h"
#include "player/net/rtmp/NetEventQueue.h"
#include "player/stream/AppendInput.h"
#include "player/stream/DecoderBackBuffer.h"
#include "player/stream/DirectTagQueue.h"
#include "player/stream/MediaComponent.h"
#include "player/stream/NetStreamDecoderEvents.h"
#include "player/stream/NetStreamDecoderRefresh.h"
#include "player/stream/NetStreamDecoding.h"
#include "player/stream/NetStreamDirectPublishing.h"
#include "player/stream/NetStreamGroupStatus.h"
#include "player/stream/NetStreamMicrophoneLink.h"
#include "player/stream/NetStreamNatives.h"
#include "player/stream/NetStreamPeerSettings.h"
#include "player/stream/NetStreamRestartGate.h"
#include "player/stream/NetStreamRtmpSink.h"
#include "player/stream/NetStreamStageReports.h"
#include "player/stream/NetStreamStatistics.h"
#include "player/stream/NetStreamTimelineSound.h"
#include "player/stream/NetStreamVideoLink.h"
#include "player/stream/NetStreamVideoOutput.h"
#include "player/stream/PublishBuffer.h"
#include "player/stream/StreamBuffer.h"
#include "player/stream/StreamClock.h"
#include "player/stream/StreamController.h"
#include "player/stream/StreamVideoWatcher.h"

namespace player {

class StageVideoView;

class CorePlayer;
class LegacyCamera;
class MicrophoneInstance;
class MixerChannel;
class StreamCameraFeed;
class NetConnection;
class ProgressiveSource;
class QvmBridgeObject;
class SObject;
class ScriptObject;
class SecurityContext;
class StreamMessage;
class StreamSoundPlayer;
class UrlResolution;
class VideoDisplayContext;
namespace VantelVideo {
class DecodePipeline;
class PipelineHost;
} // namespace VantelVideo

class NetStreamCore : public NetStreamMethods {
public:
    static constexpr uint32_t kClassId = 2101;
    static constexpr uint8_t kObjectKind = 16;
    enum Mode : int32_t { kIdle = 0, kPublishing = 1, kPlaying = 2 };
    static constexpr int32_t kAudioQueueLimit = 1000;
    static constexpr int32_t kAudioQueueDrop = 500;
    static constexpr uint32_t kDefaultMaxPauseBufferMs = 600000;
    static constexpr int32_t kFeederPriority = 129;
    static constexpr uint32_t kFeederStopLimitMs = 100000;
    static constexpr int32_t kNoCodec = NetStreamDecoding::kNoCodec;
    // How long a step on a clock that only the platform moves waits for the
    // stream's threads (the file's reader, the feeder and the decoders).
    static constexpr int32_t kVirtualSettleLimitMs = 2000;

    NetStreamCore(CorePlayer* player, NetConnection* connection, SecurityContext* context);
    virtual ~NetStreamCore();
    NetStreamCore(const NetStreamCore&) = delete;
    NetStreamCore& operator=(const NetStreamCore&) = delete;

    // The plain core (no script owner) or, when the network API installed
    // its factory and a script owner is given, the script-facing variant.
    using Factory = NetStreamCore* (*)(CorePlayer* player, NetConnection* connection, QvmBridgeObject* owner,
                                       SecurityContext* context);
    static void setScriptStreamFactory(Factory factory);
    static NetStreamCore* create(CorePlayer* player, NetConnection* connection, QvmBridgeObject* owner,
                                 SecurityContext* context);
    // The core of a legacy stream object, or null.
    static NetStreamCore* ofObject(ScriptObject* object);

    // The timelines that play the stream's sound (NetStreamTimelineSound).
    NetStreamTimelineSound& timelineSound() { return timelineSound_; }

    // ---- Virtual operations
    // Delivers a status record to the script side; true when a handler
    // reported it handled. keyNames is null-terminated.
    virtual bool postStatus(const char* code, const char* level, const char* description, const char* details,
                            ScriptObject* info, const char* const* keyNames, const ScriptAtom* keyValues,
                            bool wantResult);
    virtual QvmBridgeObject* scriptObject() { return nullptr; }
    // An answer to one of the stream's calls; true when a handler ran.
    virtual bool deliverResponderResult(bool isResult, ScriptObject* responder, ScriptAtom value);
    // Calls a client method by name with the received values; the result
    // when it ran. The plain core calls the legacy object's function.
    virtual bool callClientMethod(const char* name, const ScriptAtom* arguments, int32_t count,
                                  RCScriptAtom* result);
    // The script object's cached metadata is gone (the variant clears it).
    virtual void metadataReleased() {}
    // Whether the stream keeps its script object alive: from construction
    // and from each play or publish until the script closes the stream or
    // its connection, so that a stream nothing refers to still plays.
    virtual void holdScriptObject(bool) {}

    // ---- Requests
    void close(bool final);
    // The script dispose: the playback reset, then close.
    void stop();
    void resetPlayback(bool forget, bool destroyController);
    void applyBufferTime(uint32_t bufferMs, bool flush);
    void detach();
    void releaseMetadata();
    // A release asked for on the connection's thread (a server's stream
    // begin), done here on the player's thread before anything reads or
    // stores the metadata again: the stored bytes and the script object's
    // copies belong to this thread.
    void releasePendingMetadata() {
        if (metadataReleasePending_.load(std::memory_order_acquire)) releaseMetadata();
    }
    void routeMessage(StreamMessage* message, int kind, bool localSource);
    void registerChannels();
    void rebindChannels();
    void unregisterChannels();
    // First in a derived stream's destructor: the connection's send thread
    // pulls from the stream's channels no more (each pull calls into the
    // stream), so none runs while its destruction changes its type.
    void stopChannelPulls();
    void updatePublishTime(bool countFrame);
    // The stream's tick: the latched statuses and the publish buffer's.
    void postLatchedStreamStatus();
    // Received: with a buffer time into the buffer; without one video and
    // data wait in the direct queue, and audio goes to the linked
    // timelines' sound or the direct queue.
    void receiveDirect(StreamMessage* message);
    void receiveAudioDirect(StreamMessage* message);
    // 5,000 the first time, 10,000 after: the buffer time an underrun
    // raises to.
    double nextMinimumBufferMs();
    DirectTagQueue& directQueue() { return directQueue_; }
    // The figures of the stream's info record.
    StreamStatistics statistics();
    // The direct queue drops pushes while a restart is awaited and play has
    // not started (NetStreamRestartGate).
    bool dropsPushes() const { return awaitingRestart_ && !playStarted_; }
    // The publish time counts from the stream clock now.
    void setPublishTimeBase();
    void updateSoundPlayer();

    // ---- Video output (NetStreamVideoOutput)
    NetStreamVideoOutput& videoOutput() { return videoOutput_; }
    // How a display object holds the stream for its node (NetStreamVideoLink).
    NetStreamVideoLink& videoLink() { return videoLink_; }
    // The client's "onPlayStatus" for the end of a play.
    void postPlayStatusComplete();
    // The platform's player of the current play, or null.
    StageVideoView* activeStageView() const;
    // What that player tells the stream (NetStreamStageReports).
    NetStreamStageReports& stageReports() { return stageReports_; }

    // ---- Decoding (NetStreamDecoding)
    NetStreamDecoding& decoding() { return decoding_; }
    // What the player's decoder list holds of the stream.
    StreamDecoderRefresh& decoderRefresh() { return decoderRefresh_; }
    // A seek point of the appended bytes: the client's "onSeekPoint" gets
    // the time in seconds and the byte position.
    void onSeekPoint(int32_t timeMs, uint64_t position);
    void cancelLoads();
    // The index-1 attach with a microphone found (null detaches); the
    // empty audio message that ends the old one's audio goes out.
    void attachMicrophone(MicrophoneInstance* microphone);
    // The index-2 attach with a listed camera (null detaches and clears
    // the snapshot); snapshotMs at or above 0 asks for a single snapshot
    // lasting that long.
    void attachCamera(LegacyCamera* camera, int32_t snapshotMs);
    // The attached camera, null once it let the stream go.
    LegacyCamera* camera() const;
    void countDroppedFrame() { statistics_.countDroppedFrame(); }
    void setBufferTimeRequest(uint32_t ms);
    // The player clock (the virtual clock under qlplay); tests pin it.
    int32_t playerClockMs();
    void setClockForTests(int32_t (*clock)(void*), void* argument) {
        testClock_ = clock;
        testClockArgument_ = argument;
    }

    // ---- Received commands (main thread)
    // A command message taken from the stream's data channel (takes it).
    void handleCommandMessage(StreamMessage* message);
    // A script-data message of the stream (onMetaData, onTextData, ...)
    // as a call of the client's method; the tick hands over those due.
    void deliverDataMessage(StreamMessage* message);
    void deliverDueData();
    // "onMetaData"'s object: the size while none is known, the frame rate.
    void scanMetaData(ScriptAtom info);
    // A data message the client heard, as the script stream's
    // "mediaTypeData" event (the variant posts it).
    // A frame was shown: the script stream's "render" event, when heard
    // (the variant posts it).
    virtual void postRenderEvent() {}
    virtual void postDataEvent(double timeSeconds, const char* name, const ScriptAtom* values,
                               int32_t count) {
        (void)timeSeconds, (void)name, (void)values, (void)count;
    }
    // Sends "onStatus" to the other end of the stream.
    void emitStreamStatus(const char* level, const char* code, const char* description);

    // ---- What the connection's routing and channels ask (NetStreamRtmpSink)
    // The stream as its connection lists it.
    RtmpStreamSink& sink() { return rtmpSink_; }
    uint32_t streamId() const { return streamId_; }
    bool isClosed() const { return connection_ == nullptr; }
    // The send thread asks while the main thread names the stream's peer.
    bool peerStreamFlag() const { return peerStreamFlag_.load(std::memory_order_acquire); }
    MessageChannel* channel(int mediaKind) {
        return mediaKind >= 0 && mediaKind < 4 ? &channels_[mediaKind] : nullptr;
    }
    // Byte accounting per type of a message sent or received.
    void countMessage(uint32_t length, uint8_t type) { statistics_.countMessage(length, type); }
    // Intakes of received messages; each takes the message.
    void pushToQueue(StreamMessage* message);
    void receiveAudio(StreamMessage* message);
    void receiveVideo(StreamMessage* message);
    void receiveData(StreamMessage* message);
    void onStreamBegin(bool begin);
    void markQueueEnded();
    void setRecorded(bool recorded);
    void applyStoredBufferSetting();
    // The server's buffer-empty (31) and buffer-ready (32) events and the
    // loss rates reported while the stream has no peer flow of its own.
    void markReceivePause(int32_t marker) { statistics_.markReceivePause(marker); }
    void setLossRateDefault(int type, double value) { statistics_.setLossRateDefault(type, value); }
    // The value a kept connection stores on the media queue.
    void storeQueueValue(uint32_t timeMs);
    // The connection is going: the stream lets go of it.
    void connectionGone();
    // The controller's step, then the latched statuses.
    void tick();
    // A download the stream plays is held back while the player is paused.
    void setPlayerPaused(bool paused);

    // ---- What a published microphone asks (NetStreamMicrophoneLink)
    bool isPublishing() { return mode_ == kPublishing; }
    // Takes the message: queued for sending, the stream's counters updated.
    void sendAudio(StreamMessage* message, int32_t time);

    // ---- Fields the natives read and write
    CorePlayer* player() const { return player_; }
    NetConnection* connection() const { return connection_; }
    ScriptObject* legacyObject() const { return legacyObject_; }
    // The legacy object takes the core as its native data (kind 16).
    void bindLegacyObject(ScriptObject* object);
    SecurityContext* securityContext() const { return securityContext_; }
    StreamController* controller() const { return controller_.get(); }
    StreamBuffer& buffer() { return buffer_; }
    PublishBuffer& publishBuffer() { return publish_; }
    AppendInput& appendInput() { return appendInput_; }
    StreamClock& clock() { return clock_; }
    int32_t mode() const { return mode_; }
    void setMode(int32_t mode) { mode_ = mode; }
    bool paused() const { return paused_; }
    void setPaused(bool paused) { paused_ = paused; }
    bool dataGenerationMode() const { return dataGenerationMode_; }
    void setDataGenerationMode(bool on) { dataGenerationMode_ = on; }
    // The stream preloads a file's embedded data (script's
    // preloadEmbeddedData): its data messages are dispatched as they come,
    // nothing plays, and the end of the data gives the client's
    // "onPlayStatus" with "NetStream.Play.Complete" and ends the mode.
    bool preloading() const { return preloading_; }
    void setPreloading(bool on) { preloading_ = on; }
    // One preloaded data message dispatched; false when none was due.
    bool dispatchPreloadedData();
    bool checkPolicyFile() const { return checkPolicyFile_; }
    void setCheckPolicyFile(bool on) { checkPolicyFile_ = on; }
    bool inStatusCallback() const { return inStatusCallback_; }
    void setInStatusCallback(bool on) { inStatusCallback_ = on; }
    bool closePending() const { return closePending_; }
    // Performs a close a status handler asked for during the tick, for a
    // stream of a file.
    void closeWhenAsked();
    void setClosePending(bool on) { closePending_ = on; }
    bool directPublisher() const { return directPublisher_; }
    bool isPeerStream() const { return isPeerStream_; }
    bool isGroupStream() const { return !peerText_.empty() && !isPeerStream_; }
    // The stream goes straight between peers: a direct publisher, a stream
    // played from a peer, or one made for a peer's request.
    bool betweenPeers() const { return directPublisher_ || isPeerStream_; }
    // ---- A stream on a group
    // Joins the group its specifier names; false when none was joined.
    bool joinGroup();
    bool groupJoined() const { return groupJoined_; }
    void leaveGroup();
    // The group's play was taken: playback starts over, keeping what is
    // buffered or not.
    void restartGroupPlay(bool keepLanes);
    // ---- The connection's records of a group stream (NetStreamGroupStatus)
    bool hasScriptObject() const { return legacyObject_ != nullptr; }
    void dispatchStreamStatus(const char* code, const char* level);
    // The multicast state goes back to its start.
    void resetMulticast();
    bool directInput() {
        CriticalSectionGuard guard(inputLock_);
        return directInput_;
    }
    uint32_t bufferTimeRequestedMs() const { return bufferTimeRequestedMs_; }
    uint32_t minProgressiveBufferMs() const { return minProgressiveBufferMs_; }
    uint32_t maxPauseBufferTimeMs() const { return maxPauseBufferTimeMs_; }
    void setBufferTimeMaxMs(uint32_t ms) { bufferTimeMaxMs_ = ms; }
    void setBackBufferTimeMs(uint32_t ms) { backBufferTimeMs_ = ms; }
    bool inBufferSeek() const { return inBufferSeek_; }
    double timeSeconds() {
        CriticalSectionGuard guard(timeLock_);
        return timeSeconds_;
    }
    void setTimeSeconds(double t) {
        CriticalSectionGuard guard(timeLock_);
        timeSeconds_ = t;
    }
    double currentFps() const { return statistics_.currentFps(); }
    // What is buffered ahead, in milliseconds: a publishing stream's
    // unsent span; a playing one's buffer length from the play position
    // with a buffer time, else the direct queue's span.
    double bufferLengthMs();
    // A shown (or, publishing, sent) frame when counted; else a tick
    // without one (NetStreamStatistics).
    void countRenderedFrame(bool counted) { statistics_.countRenderedFrame(playerClockMs(), counted); }
    // The line a closing stream writes to trace category 1, while that
    // category is on and a rendering rate was sampled (logStatistics).
    std::string statisticsLine();
    void logStatistics();
    double droppedFrames() const { return statistics_.droppedFrames(); }
    int32_t videoCodecId() const { return videoCodecId_; }
    const SoundXform* soundTransform() const { return soundTransform_.get(); }
    void setSoundTransform(const SoundXform& x);
    const std::string& streamName() const { return streamName_; }
    void setStreamName(const std::string& name) { streamName_ = name; }
    const std::string& nearNonce() const { return nearNonce_; }
    const std::string& farNonce() const { return farNonce_; }
    bool awaitingRestart() const { return awaitingRestart_; }
    void setAwaitingRestart(bool on) { awaitingRestart_ = on; }
    int32_t rebufferCount() const { return rebufferCount_; }
    bool videoHeld() const { return videoHeld_; }
    bool playStarted() const { return playStarted_; }
    bool playStopped() const { return playStopped_; }
    MicrophoneInstance* microphone() const { return static_cast<MicrophoneInstance*>(microphoneSlot_); }
    bool snapshotRequested() const { return snapshotRequested_; }
    int32_t snapshotMilliseconds() const { return snapshotMilliseconds_; }
    void setSnapshot(bool requested, int32_t ms) {
        snapshotRequested_ = requested;
        snapshotMilliseconds_ = ms;
    }
    StreamSoundPlayer* soundPlayer() const { return soundPlayer_.get(); }
    const std::vector<uint8_t>& metaData() const { return metaDataPayload_; }
    // The argument of the last "onMetaData" (or "onXMPData") data message
    // delivered, read again from its bytes into *out; false when none is
    // kept (none came, or the metadata was released since).
    bool storedDataArgument(bool xmp, RCScriptAtom* out);
    // Reliability flags of peer-to-peer publishing; setting one marks it
    // as set by script.
    bool audioReliable() const { return audioReliable_ != 0; }
    bool videoReliable() const { return videoReliable_; }
    bool dataReliable() const { return dataReliable_; }
    void setReliable(int kind, bool on);
    bool audioSampleAccess() const { return audioSampleAccess_; }
    // Gives the stream's audio channel the place its sound comes from and
    // what that place lets script read of it (main thread).
    void applySampleAccess(MixerChannel* channel);
    // The playing channel's mode follows a new grant (main thread).
    void refreshSampleAccess();
    int sampleAccessMode();
    // The security context of a place the stream's media comes from, at
    // the stream's own version (null without a player).
    SecurityContext* contextOfPlace(const UrlResolution& url);
    bool videoSampleAccess() const { return videoSampleAccess_; }
    bool useHardwareDecoder() const { return hardwareDecodeKind_ == 2 || hardwareDecodeKind_ == 3; }
    bool hardwareChoiceOpen() const { return hardwareChoiceOpen_; }
    void setUseHardwareDecoder(bool on) { hardwareDecodeKind_ = on ? 2 : 0; }

    // ---- What an "rtmfp:" connection reads of it (NetStreamPeerSettings)
    PeerStreamSettings& peerSettings() { return peerSettings_; }
    const PeerTarget& peerTarget() const { return peerTarget_; }
    // Messages carry the stream's own clock already.
    uint32_t startTimeMs() const { return 0; }
    PeerReliability reliability();
    // The connection's record of the stream (any thread): kept as its data
    // channel's flow link for as long as the stream lives.
    void adoptPeerRecord(std::shared_ptr<PeerStreamRecord> record);
    std::shared_ptr<PeerStreamRecord> peerRecord();
    // Once each: the script object of a stream between peers whose far end
    // went, or whose flow to its peer opened; else null.
    ScriptObject* takePeerEndReport();
    ScriptObject* takePeerReadyReport();
    // A stream made for a peer that went can play nothing more: its script
    // object is the script's to keep, or goes.
    void peerEndReported() {
        if (madeForPeer_) holdScriptObject(false);
    }
    // A stream made for a peer's request: it takes the id and answers the
    // peer as a server would (direct publishing's subscriber stream).
    void acceptAsPeerStream(uint32_t id, const std::string& peerId);
    // The session nonces of a stream between peers (hexadecimal; empty
    // until its flow opened).
    std::string peerNonce(bool nearEnd);
    // The stream's flows between peers close.
    void leavePeers();

    // ---- The handler's work (NetStreamNatives.cpp)
    void construct(NativeCallInfo& call, const std::string* peerId);
    void handle(NativeCallInfo& call);
    void chooseController();
    // Puts another controller (or none) in place under the decode lock,
    // which the connection's thread holds while it reads the controller at
    // a stream begin; the old one goes after the lock is given up.
    void replaceController(std::unique_ptr<StreamController> next);
    void streamIdAssigned(uint32_t id);
    void call(NativeCallInfo& call);
    void requestClose();
    void attachToConnection(NetConnection* next);
    // The object encoding of the stream's messages: the script stream's
    // connection's, 0 for a legacy stream.
    int32_t objectEncoding();

    // ---- In-buffer seeking
    // No progressive source, a buffer time, the server's capability bit
    // 0x40 and inBufferSeek.
    bool inBufferSeekAllowed();
    // What the played history holds before the play position (ms), 0 when
    // in-buffer seeking is not allowed.
    double backBufferLengthMs();
    // A paused or playing stream moves by a count of shown frames inside
    // what it holds (forwards or backwards); the target's picture follows
    // with "NetStream.Step.Notify" and, once shown, "Step.Complete".
    void step(int32_t frames, NativeCallInfo& call);
    // A request the stream cannot carry out where it is (a step without
    // in-buffer seeking, a send on a stream that is neither published nor
    // a peer's) does nothing; the player's log tells so, once a stream for
    // each kind.
    enum IgnoredRequest : uint8_t { kIgnoredStep = 1, kIgnoredSend = 2 };
    void logIgnoredOnce(IgnoredRequest kind, const std::string& text);
    // The server restarts the stream at a time (user control events 43 to
    // 45): what is buffered from it on goes (with the end of a sequence
    // for 44).
    void dropBufferedFrom(uint32_t timeMs, bool addEndOfSequence);
    // The switch point of a "switch" transition, 0xFFFFFFFF when none.
    uint32_t switchPointMs() const { return switchPointMs_; }

    // ---- Direct peer-to-peer publishing (NetStreamDirectPublishing)
    NetStreamDirectPublishing& directPublishing() { return directPublishing_; }

    // For the controllers.
    bool playing() const { return mode_ == kPlaying; }
    void markPlayStarted(bool started) {
        playStarted_ = started;
        if (started) playStopped_ = false;
    }

private:
    // The parts that answer the interfaces others hold the stream by; first,
    // so that they outlast every other member.
    NetStreamDecoderRefresh decoderRefresh_{*this};
    NetStreamMicrophoneLink microphoneLink_{*this};
    NetStreamRestartGate restartGate_{*this};
    NetStreamGroupStatus groupStatus_{*this};
    NetStreamPeerSettings peerSettings_{*this};
    NetStreamRtmpSink rtmpSink_{*this};
    NetStreamDecoderEvents decoderEvents_{*this};
    NetStreamTimelineSound timelineSound_{*this};
    NetStreamStageReports stageReports_{*this};
    NetStreamVideoLink videoLink_{*this};
    NetStreamDirectPublishing directPublishing_{*this};
    NetStreamVideoOutput videoOutput_{*this};

    friend class StreamBuffer;
    friend class PublishBuffer;
    friend class RtmpStreamController;
    friend class NetStreamDirectPublishing;
    friend class NetStreamVideoOutput;
    friend class NetStreamDecoding;
    // The file or download a progressive stream plays, if any.
    ProgressiveSource* progressiveSource();
    static int32_t clockOf(void* core);
    void sendEndOfAudio();
    void sendSetBufferLength();
    bool handleReceivedCommand(const std::string& name, uint32_t id, ScriptAtom commandObject,
                               const ScriptAtom* arguments, int32_t argumentCount);
    void answerClientCall(uint32_t id, bool ran, ScriptAtom result);

    AppendInput appendInput_;
    // The player's list of streams to refresh, which this one is on.
    std::shared_ptr<StreamDecoderList> decoderList_;
    bool dataGenerationMode_ = false;
    bool preloading_ = false;
    uint32_t minProgressiveBufferMs_ = 2000;
    int32_t rebufferCount_ = 0;
    NetConnection* connection_ = nullptr;
    // Given on the main thread, read by the receive thread's routing.
    std::atomic<uint32_t> streamId_{0};
    // Set on the main thread, read by a publishing microphone's capture
    // thread, which sends its packets only to streams that publish.
    std::atomic<int32_t> mode_{kIdle};
    bool snapshotRequested_ = false;
    int32_t snapshotMilliseconds_ = 0;
    std::unique_ptr<SoundXform> soundTransform_;
    bool checkPolicyFile_ = false;
    bool closePending_ = false;
    bool paused_ = false;
    MessageChannel channels_[4];
    bool videoHeld_ = false;
    StreamBuffer buffer_;
    PublishBuffer publish_;
    uint32_t backBufferTimeMs_ = 3000;
    bool inBufferSeek_ = false;
    SecurityContext* securityContext_ = nullptr;
    PlatformCriticalSection inputLock_;
    bool directInput_ = false;
    DirectTagQueue directQueue_{inputLock_, &restartGate_, &NetStreamCore::clockOf, this};
    ScriptObject* legacyObject_ = nullptr;
    CorePlayer* player_ = nullptr;
    PlatformCriticalSection timeLock_;
    double timeSeconds_ = 0;
    double publishTimeBase_ = 0;
    bool inStatusCallback_ = false;
    std::unique_ptr<StreamSoundPlayer> soundPlayer_;
    void* microphoneSlot_ = nullptr;
    std::unique_ptr<StreamCameraFeed> cameraFeed_;
    uint32_t bufferTimeRequestedMs_ = 0;
    uint32_t maxPauseBufferTimeMs_ = kDefaultMaxPauseBufferMs;
    StreamClock clock_;
    uint32_t bufferTimeMaxMs_ = 0;
    bool audioSampleAccess_ = false;
    bool videoSampleAccess_ = false;
    NetStreamStatistics statistics_;
    std::string peerText_;
    bool isPeerStream_ = false;
    // isPeerStream_ with a peer named, set with them.
    std::atomic<bool> peerStreamFlag_{false};
    bool directPublisher_ = false;
    uint8_t ignoredLogged_ = 0;
    std::string publishedName_;
    bool groupJoined_ = false;
    std::string nearNonce_;
    std::string farNonce_;
    int32_t audioReliable_ = 2;
    bool videoReliable_ = true;
    bool dataReliable_ = true;
    uint8_t reliabilitySetByScript_ = 0;
    PeerTarget peerTarget_;
    // The connection's record while the stream travels between peers
    // (under the peer lock, directPublishing_.peerLock()).
    std::shared_ptr<PeerStreamRecord> peerRecord_;
    // Made for a peer's request (a subscriber stream of direct publishing).
    bool madeForPeer_ = false;
    // Set on the connection's threads (a stream begin) and read on both.
    std::atomic<bool> awaitingRestart_{false};
    std::atomic<bool> metadataReleasePending_{false};
    bool closing_ = false;
    std::atomic<bool> playStarted_{false};
    // Read by the feeder's pass; set by the player's thread.
    std::atomic<bool> playStopped_{false};
    bool audioOutputFailed_ = false;
    std::unique_ptr<StreamMessage> avcConfigUnit_;
    uint32_t switchPointMs_ = 0xFFFFFFFFu;
    double frameRate_ = 0;
    // The decode side (its lock, the pipeline, the back buffer, the feeder):
    // after the buffers and figures the feeder reads, so that it stops first.
    NetStreamDecoding decoding_{*this};
    // What the buffer and the back buffer hold, in the player's memory
    // figures; declared after both so that it leaves the table first.
    static uint64_t heldBytesOf(void* stream);
    StreamMemoryEntry memoryEntry_{player_, this, &NetStreamCore::heldBytesOf};
    std::unique_ptr<StreamController> controller_;
    int32_t videoCodecId_ = kNoCodec;
    int32_t audioCodecId_ = kNoCodec;
    int32_t hardwareDecodeKind_ = 0;
    bool hardwareChoiceOpen_ = true;
    std::vector<uint8_t> metaDataPayload_;
    std::vector<uint8_t> xmpDataPayload_;
    std::string streamName_;
    std::string connectionUrl_;
    int32_t (*testClock_)(void*) = nullptr;
    void* testClockArgument_ = nullptr;
};

} // namespace player
