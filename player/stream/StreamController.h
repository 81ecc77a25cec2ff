// The transport side of a stream: what turns the script's play, seek,
// pause and publish requests into protocol actions. A stream on a null
// (progressive) connection talks through the progressive controller, one
// on a streaming connection through the RTMP controller; the core picks
// the matching one before every request. Operations 2 to 6 take the call
// record of a `call` request and answer 1 when they handled it, 0 when the
// core is to send the command to the server itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/legacy/ScriptAtom.h"
#include "player/stream/StageVideoView.h"

namespace player {

class CorePlayer;
class MessageChannel;
class NetStreamCore;
class ProgressiveSource;
class SecurityContext;
class ProgressiveStreamController;
class RtmpStreamController;
class StageVideoPlane;
class View;
class UrlResolution;
struct NativeCallInfo;

class StreamController {
public:
    StreamController(NetStreamCore* core, CorePlayer* player) : core_(core), player_(player) {}
    virtual ~StreamController() = default;
    StreamController(const StreamController&) = delete;
    StreamController& operator=(const StreamController&) = delete;

    virtual int32_t play2(NativeCallInfo& call) = 0;
    virtual int32_t play(NativeCallInfo& call) = 0;
    virtual int32_t seek(NativeCallInfo& call) = 0;
    virtual int32_t pause(NativeCallInfo& call) = 0;
    virtual int32_t publish(NativeCallInfo& call) = 0;
    virtual int32_t close(bool) { return 0; }
    virtual void reset(bool) {}
    virtual RtmpStreamController* asRtmp() { return nullptr; }
    virtual ProgressiveStreamController* asProgressive() { return nullptr; }
    virtual void tick() {}
    virtual void setTransmit(bool) {}

protected:
    // "NetStream.SeekStart.Notify" from version 12 on.
    void notifySeekStart(int32_t targetMs);
    // The call goes through the handler again as "play" with these
    // arguments after the command name's slot.
    void replay(NativeCallInfo& call, const ScriptAtom* values, int32_t count);
    // A property of an options object, undefined when absent.
    static ScriptAtom optionOf(ScriptObject* object, const char* name);

    NetStreamCore* core_;
    CorePlayer* player_;
};

// A stream of a streaming connection (RTMP, tunnelled or secure, or a
// peer-to-peer stream). It rewrites "play2" options into "play", serves
// seeks from what is buffered when the server allows it, runs the smart
// pause ("pauseRaw" first, the real "pause" once enough is buffered),
// publishes for direct peer connections and sends the stream's own
// commands ("closeStream", "deleteStream", "startTransmit",
// "stopTransmit", "seekRaw", "pauseRaw" and the delayed "pause").
class RtmpStreamController : public StreamController {
public:
    using StreamController::StreamController;
    int32_t play2(NativeCallInfo& call) override;
    int32_t play(NativeCallInfo& call) override;
    int32_t seek(NativeCallInfo& call) override;
    int32_t pause(NativeCallInfo& call) override;
    int32_t publish(NativeCallInfo& call) override;
    int32_t close(bool final) override;
    void reset(bool dropSmartPause) override {
        pauseFlushed = keepBufferedData = transmitStopped = false;
        if (dropSmartPause) smartPausePending = false;
    }
    RtmpStreamController* asRtmp() override { return this; }
    void tick() override;
    void setTransmit(bool on) override;

    // The delayed "pause" of a smart pause (always when forced).
    void sendPauseRequest(bool force);
    void sendPauseRaw(NativeCallInfo* call, bool paused);
    // "seekRaw" (raw) or "seek" with the call's arguments from its fourth on.
    void sendSeek(NativeCallInfo& call, bool raw);
    // A seek served from the buffer: true when the buffer could move to
    // targetMs ("seekRaw" is then sent).
    bool seekInBuffer(int32_t targetMs, NativeCallInfo& call, bool forward, bool keepTime);

    bool pauseFlushed = false;
    bool smartPausePending = false;
    bool keepBufferedData = false;
    bool transmitStopped = false;

private:
    // One of the stream's own commands: name, transaction id (the call's
    // responder's, else 0), null, the values; on the data channel unless
    // another is given.
    void sendCommand(const char* name, NativeCallInfo* call, const ScriptAtom* values, int32_t count,
                     MessageChannel* channel = nullptr);
    ScriptAtom number(double value) const;
    void resumeFeeder();
    // The group stream's play through the connection's peer manager.
    int32_t playGroup(NativeCallInfo& call);
    int32_t publishGroup(NativeCallInfo& call);
};

// A stream of a null connection: files, HTTP and bytes appended by script.
// A play of null enters the appended-bytes mode; a play of a local file
// reads it through a progressive source. Every other request is taken here
// (nothing goes to a server).
class ProgressiveStreamController : public StreamController {
public:
    using StreamController::StreamController;
    ~ProgressiveStreamController() override;
    // An options object naming a stream plays it (its start in seconds);
    // the transition options do not apply to files.
    int32_t play2(NativeCallInfo& call) override;
    int32_t play(NativeCallInfo& call) override;
    int32_t seek(NativeCallInfo& call) override;
    int32_t pause(NativeCallInfo& call) override;
    int32_t publish(NativeCallInfo&) override { return 0; }
    int32_t close(bool final) override;
    ProgressiveStreamController* asProgressive() override { return this; }
    void tick() override;

    ProgressiveSource* source() const { return source_; }
    // The URL a play gives plays on the platform's video path (a ".m3u8"
    // playlist or a movie file), judged without its query.
    static bool isStageVideoUrl(const std::string& url);

    bool metadataPending = false;
    bool divorEviviActive = false;
    uint32_t tickWord = 0;
    int32_t seekCount = 0;

    // Cancels the download and lets the source go.
    void dropSource();
    // Holds the download back (the player is paused) or lets it go on.
    void holdDownload(bool held);

    // ---- The platform's player behind a stage-video plane
    // Installed by the platform player; a process without one plays every
    // URL through the engine.
    static void setStageVideoViewFactory(StageVideoViewFactory factory);
    static bool hasStageVideoViewFactory();
    // Plays url on the stage view of the plane that shows the stream's
    // video (made on first use); false without such a plane or when the
    // view cannot be made.
    bool playOnDivorEvivi(const std::string& url, bool cancel);
    // Stops the stage view (and with destroy lets it go).
    void releaseDivorEvivi(bool destroy);
    // The client's "onMetaData" with the stage view's duration and size.
    void postDivorEviviMetaData();
    StageVideoView* stageView() const { return stageView_.get(); }
    // The answer to the policy-file check of a network play on the stage
    // view (result 1: the host allows the content's domain): allowed, the
    // URL plays on the stage view, or through the engine when the stream's
    // video is no longer shown by a plane; refused, nothing is loaded and
    // the stream reports that it found no stream.
    void playSecurityCheckDone(const std::string& url, int result, bool fromZero);

private:
    class PlayCheck;
    class SampleCheck;
    // Forgets the policy-file check under way: its answer then does nothing.
    void dropPlayCheck();
    // Loads a network URL for the engine's progressive source.
    bool startDownload(const UrlResolution& url, bool fromZero);
    // The security context of a media URL the stream plays.
    SecurityContext* mediaContext(const UrlResolution& url);
    PlayCheck* playCheck_ = nullptr;
    // The policy check of a network file the content asked to check: until
    // it grants, script may not read the file's samples.
    SampleCheck* sampleCheck_ = nullptr;
    void startSampleCheck(const UrlResolution& url);
    void dropSampleCheck();
    // The stage-video plane that shows the stream's video node, or null.
    StageVideoPlane* divorEviviPlane(View** view) const;
    std::unique_ptr<StageVideoView> stageView_;
    class Download;
    ProgressiveSource* source_ = nullptr;
    // The download of a network URL, which hands its chunks to the source.
    std::unique_ptr<Download> download_;
};

} // namespace player
