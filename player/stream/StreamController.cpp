#include "player/stream/StreamController.h"

#include "gc/GC.h"
#include "gc/GCRoot.h"
#include "player/content/ContentMediaStream.h"
#include "player/core/CorePlayer.h"
#include "player/core/StageVideoPlanes.h"
#include "player/core/URLRequest.h"
#include "player/core/View.h"
#include "player/foundation/CTFileManager.h"
#include "player/foundation/ContentVersions.h"
#include "player/legacy/Qmf0Stream.h"
#include "player/media/MixerChannel.h"
#include "player/net/rtmp/NetConnection.h"
#include "player/net/rtmp/NetConnectionSupport.h"
#include "player/security/SecurityCheckRequest.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextScope.h"
#include "player/security/UrlResolution.h"
#include "player/stream/NetStreamCore.h"
#include "player/stream/ProgressiveSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace player {

namespace {

// What every play does before the transport's own work: a direct
// publisher cannot play, a publishing stream and a pending close end
// first, the pause and reset arguments, the mode and the buffer time.
// Answers false when the play is refused.
bool preparePlay(NetStreamCore& core, NativeCallInfo& call) {
    if (core.directPublisher()) {
        core.postStatus("NetStream.Play.Failed", "error", nullptr, nullptr, nullptr, nullptr, nullptr, false);
        return false;
    }
    if (core.mode() == NetStreamCore::kPublishing) core.close(false);
    if (core.closePending()) {
        core.setClosePending(false);
        core.close(false);
    }
    const bool wasPlaying = core.playing();
    bool reset = !wasPlaying;
    if (call.argc >= 4) {
        const ScriptAtom flag = call.arg(3);
        if (flag.kind() == ScriptAtom::kBoolean) {
            core.setPaused(false);
            if (!flag.booleanValue()) core.setTimeSeconds(0);
        }
        if (call.arg(6).kind() == ScriptAtom::kBoolean && call.arg(6).booleanValue()) reset = true;
    }
    if (reset) {
        core.setTimeSeconds(0);
        core.resetPlayback(false, false);
    }
    if (!core.paused()) core.setMode(NetStreamCore::kPlaying);
    core.applyBufferTime(core.bufferTimeRequestedMs(), reset);
    return true;
}

} // namespace

// The download of a network file: a request of the media-stream kind on
// the player's URL request queue, whose content file feeds the source
// through this stream (its chunks, its size once known, its end; a
// download that fails before any data ends it, which the source reports as
// a stream not found). Its target is a carrier of its own, so what a
// cancelled download still brings reaches no later play's source.
class ProgressiveStreamController::Download : public ContentMediaStream {
public:
    Download(ProgressiveSource* source, CorePlayer& player) : source_(source), player_(player) {
        source_->retain();
    }
    ~Download() override {
        // A stream finalized while its collector goes has nothing left to
        // cancel: the carrier and the player's loads go with the collector.
        if (carrier_ && !gc_->destroying) {
            releaseCarrier(carrier_);
            player_.loading().cancelMediaLoads(carrier_);
            ScriptAtom::release(ScriptAtom::fromObjectPointer(carrier_));
        }
        carrierRoot_.reset();
        source_->release();
    }
    Download(const Download&) = delete;
    Download& operator=(const Download&) = delete;

    // Queues the request (run at the player's next tick); false when it
    // cannot be made.
    bool start(const UrlResolution& url, SecurityContext* context, uint32_t flags) {
        url_ = url.url();
        {
            SecurityContextScope scope(&player_.security(), context);
            carrier_ = newCarrier(player_.legacy(), this);
        }
        if (!carrier_) return false;
        gc_ = HXgc::GC::collectorOf(carrier_);
        ScriptAtom::retain(ScriptAtom::fromObjectPointer(carrier_));
        carrierRoot_ = std::make_unique<HXgc::GCRoot>(gc_, &carrier_, sizeof carrier_);
        auto* request = new URLRequest(&player_, url_);
        request->flags = flags;
        request->securityContext = context;
        request->setTargetObject(carrier_);
        return player_.urlRequests().queueUrlRequest(request) != 0;
    }
    void hold(bool held) {
        held_ = held;
        player_.loading().holdMediaLoads(carrier_, held);
    }

    const std::string& url() const override { return url_; }
    // The URL the data comes from once the request was sent on.
    void setUrl(const std::string& url) override { url_ = url; }
    // The place the data comes from (the redirect's, when redirected).
    void setSecurityContext(SecurityContext* context) override {
        if (context) source_->setSecurityContext(context);
    }
    void appendData(const uint8_t* data, size_t n, int64_t total) override {
        if (!data) {
            source_->receiveData(nullptr, 0, -1);
        } else if (n > 0) {
            source_->receiveData(data, n, total);
        }
    }
    bool downloadHeld() const override { return held_; }

private:
    ProgressiveSource* source_;
    CorePlayer& player_;
    ScriptObject* carrier_ = nullptr;
    HXgc::GC* gc_ = nullptr;
    std::unique_ptr<HXgc::GCRoot> carrierRoot_;
    std::string url_;
    bool held_ = false;
};

// The policy-file check of a network play on the stage view (of the data,
// as a load of the file checks it). The
// controller forgets it when another play, a close or its end comes first;
// the check then answers nobody.
class ProgressiveStreamController::PlayCheck : public SecurityCheckRequest {
public:
    PlayCheck(CorePlayer* player, SecurityContext* context, const std::string& url,
              ProgressiveStreamController* owner, bool fromZero)
        : SecurityCheckRequest(securityOf(player), context, completed, context->urlText(), url,
                               context->effectiveUrlText(), url, context->usesCurrentDomain() ? 1 : 2, true,
                               false),
          owner(owner), fromZero(fromZero) {}
    ~PlayCheck() override {
        if (owner && owner->playCheck_ == this) owner->playCheck_ = nullptr;
    }
    static void completed(SecurityCheckRequest* request, int result) {
        auto* check = static_cast<PlayCheck*>(request);
        ProgressiveStreamController* target = check->owner;
        check->owner = nullptr;
        if (!target) return;
        target->playCheck_ = nullptr;
        target->playSecurityCheckDone(check->secondUrl(), result, check->fromZero);
    }

    ProgressiveStreamController* owner;
    bool fromZero;
};

ProgressiveStreamController::~ProgressiveStreamController() {
    dropPlayCheck();
    dropSource();
    if (stageView_) {
        if (StageVideoPlane* plane = divorEviviPlane(nullptr))
            if (StagePlaneClient* client = plane->client()) client->setPlatformPlane(nullptr);
        stageView_.reset();
    }
}

void ProgressiveStreamController::dropSource() {
    dropSampleCheck();
    download_.reset();
    if (!source_) return;
    ProgressiveSource* source = source_;
    source_ = nullptr;
    source->orphan();
    source->release();
}

bool ProgressiveStreamController::isStageVideoUrl(const std::string& text) {
    const std::string url = asciiLower(text.substr(0, text.find('?')));
    const auto endsWith = [&](const char* suffix, size_t atLeast) {
        const size_t n = std::strlen(suffix);
        return url.size() >= atLeast && url.compare(url.size() - n, n, suffix) == 0;
    };
    if (endsWith(".m3u8", 6)) return true;
    for (const char* extension : {".mov", ".m4v", ".mp4", ".q4v", ".3gp", ".3g2", ".m4a"})
        if (endsWith(extension, 5)) return true;
    return false;
}

int32_t ProgressiveStreamController::play(NativeCallInfo& call) {
    if (call.argc <= 3) return 1;
    const ScriptAtom name = call.arg(3);
    const int32_t version = player_ ? player_->rootContentVersion() : 10;
    if (!name.isStringLike() && !(name.isNull() && version >= contentversion::kNullStreamName)) return 1;
    if (!preparePlay(*core_, call)) return 1;
    dropPlayCheck();
    dropSource();
    // Every play of a null connection buffers at least the progressive
    // minimum: without it a stream at the default buffer time of 0 would
    // wait for input without a buffer, which appended bytes never give.
    if (name.isNull()) {
        const uint32_t bufferMs = std::max(core_->bufferTimeRequestedMs(), core_->minProgressiveBufferMs());
        core_->setBufferTimeRequest(bufferMs);
        core_->applyBufferTime(bufferMs, true);
        // A null name feeds the stream with the bytes script appends.
        if (core_->scriptObject()) {
            core_->setDataGenerationMode(true);
            core_->appendInput().reset(true);
        }
        return 1;
    }
    call.result = ScriptAtom::fromBool(false);
    if (!player_) return 1;
    const std::string text = player_->legacy().atomToText(name);
    // A playlist or a movie file on a stream a stage-video plane shows
    // plays on the platform's own player, where the platform has one.
    if (stageView_) stageView_->stop();
    divorEviviActive = hasStageVideoViewFactory() && divorEviviPlane(nullptr) && isStageVideoUrl(text);
    // The source plays the file; the stream buffers at least the
    // progressive minimum.
    core_->setDataGenerationMode(false);
    core_->setRecorded(true);
    const uint32_t bufferMs = std::max(core_->bufferTimeRequestedMs(), core_->minProgressiveBufferMs());
    core_->setBufferTimeRequest(bufferMs);
    core_->applyBufferTime(bufferMs, true);
    const UrlResolution url = player_->urlChecks().resolveUrl(text, core_->securityContext());
    if (startsWithIgnoringAsciiCase(url.url(), "asfunction:")) return 1;
    if (player_->urlChecks().classifyUrl(url.url(), core_->securityContext(),
                                         PlayerUrlChecks::kUrlKindLoad) != PlayerUrlChecks::kUrlAllowed)
        return 1;
    core_->setStreamName(url.url());
    // A start of exactly 0 loads with the 0x8000 bit as well.
    const ScriptAtom start = call.arg(4);
    const bool fromZero = (start.kind() == ScriptAtom::kInteger || start.kind() == ScriptAtom::kNumber) &&
                          start.toNumberFast() == 0;
    if (divorEviviActive) {
        core_->setPaused(false);
        const UrlSchemeKind kind = url.kind();
        const bool local = kind == UrlSchemeKind::kFile || kind == UrlSchemeKind::kFileNetworkHost ||
                           kind == UrlSchemeKind::kApp || kind == UrlSchemeKind::kAppStorage;
        // A network file the content asks to check first is handed to the
        // platform's player only once its host's policy allows it.
        if (!local && core_->checkPolicyFile()) {
            SecurityContext* context = core_->securityContext();
            if (!context) return 1;
            playCheck_ = new PlayCheck(player_, context, url.url(), this, fromZero);
            call.result = ScriptAtom::fromBool(true);
            // It may answer within the call.
            player_->urlChecks().checkUrlSecurity(playCheck_);
            return 1;
        }
        call.result = ScriptAtom::fromBool(playOnDivorEvivi(url.url(), false));
        return 1;
    }
    std::string path;
    if (url.isFile()) {
        VantelFileString native;
        if (!player_->fileManager() || !player_->fileManager()->urlToPath(url.url().c_str(), &native))
            return 1;
        path = native.utf8();
    }
    source_ = new ProgressiveSource(core_, player_, version);
    source_->setSecurityContext(mediaContext(url));
    source_->open(url.url(), path);
    if (!url.isFile() && !startDownload(url, fromZero)) return 1;
    if (core_->checkPolicyFile()) startSampleCheck(url);
    core_->setPaused(false);
    call.result = ScriptAtom::fromBool(true);
    return 1;
}

bool ProgressiveStreamController::startDownload(const UrlResolution& url, bool fromZero) {
    download_ = std::make_unique<Download>(source_, *player_);
    if (download_->start(url, core_->securityContext(), fromZero ? 0xC000 : 0x4000)) return true;
    dropSource();
    return false;
}

void ProgressiveStreamController::holdDownload(bool held) {
    if (download_) download_->hold(held);
}

SecurityContext* ProgressiveStreamController::mediaContext(const UrlResolution& url) {
    SecurityContext* media = core_->contextOfPlace(url);
    return media ? media : core_->securityContext();
}

// The policy check a network file's samples wait for: granted, script
// reads them as its own; refused, not at all.
class ProgressiveStreamController::SampleCheck : public SecurityCheckRequest {
public:
    SampleCheck(CorePlayer* player, SecurityContext* context, const std::string& url,
                ProgressiveStreamController* owner)
        : SecurityCheckRequest(securityOf(player), context, completed, context->urlText(), url,
                               context->effectiveUrlText(), url, context->usesCurrentDomain() ? 1 : 2, true,
                               false),
          owner(owner) {}
    ~SampleCheck() override {
        if (owner && owner->sampleCheck_ == this) owner->sampleCheck_ = nullptr;
    }
    static void completed(SecurityCheckRequest* request, int result) {
        auto* check = static_cast<SampleCheck*>(request);
        ProgressiveStreamController* target = check->owner;
        check->owner = nullptr;
        if (!target) return;
        target->sampleCheck_ = nullptr;
        if (!target->source_) return;
        target->source_->setSampleAccessMode(result == 1 ? MixerChannel::kSampleAccessGranted
                                                         : MixerChannel::kSampleAccessDenied);
        target->core_->refreshSampleAccess();
    }

    ProgressiveStreamController* owner;
};

void ProgressiveStreamController::startSampleCheck(const UrlResolution& url) {
    dropSampleCheck();
    SecurityContext* context = core_->securityContext();
    if (!context || !player_ || !source_) return;
    const UrlSchemeKind kind = url.kind();
    if (kind == UrlSchemeKind::kFile || kind == UrlSchemeKind::kFileNetworkHost ||
        kind == UrlSchemeKind::kApp || kind == UrlSchemeKind::kAppStorage)
        return;
    // Refused while it runs, as a policy file not yet read.
    source_->setSampleAccessMode(MixerChannel::kSampleAccessPending);
    sampleCheck_ = new SampleCheck(player_, context, url.url(), this);
    // It may answer within the call.
    player_->urlChecks().checkUrlSecurity(sampleCheck_);
}

void ProgressiveStreamController::dropSampleCheck() {
    if (!sampleCheck_) return;
    sampleCheck_->owner = nullptr;
    sampleCheck_ = nullptr;
}

void ProgressiveStreamController::dropPlayCheck() {
    if (!playCheck_) return;
    playCheck_->owner = nullptr;
    playCheck_ = nullptr;
}

void ProgressiveStreamController::playSecurityCheckDone(const std::string& url, int result, bool fromZero) {
    if (result != 1) {
        // The host refuses the content's domain (no policy file, or one
        // that leaves the domain out): nothing goes to the platform player.
        divorEviviActive = false;
        core_->postStatus("NetStream.Play.StreamNotFound", "error", nullptr, nullptr, nullptr, nullptr,
                          nullptr, false);
        return;
    }
    if (divorEviviActive && divorEviviPlane(nullptr)) {
        if (!playOnDivorEvivi(url, false))
            core_->postStatus("NetStream.Play.Failed", "error", nullptr, nullptr, nullptr, nullptr, nullptr,
                              false);
        return;
    }
    // The video moved off the plane meanwhile: the engine loads it.
    divorEviviActive = false;
    if (!player_) return;
    source_ = new ProgressiveSource(core_, player_, player_->rootContentVersion());
    const UrlResolution resolved(url);
    source_->setSecurityContext(mediaContext(resolved));
    source_->open(url, std::string());
    if (!startDownload(resolved, fromZero)) {
        core_->postStatus("NetStream.Play.StreamNotFound", "error", nullptr, nullptr, nullptr, nullptr,
                          nullptr, false);
        return;
    }
    // The policy check that led here granted the content this file.
    source_->setSampleAccessMode(MixerChannel::kSampleAccessGranted);
}

ScriptAtom StreamController::optionOf(ScriptObject* object, const char* name) {
    ScriptVariable* slot = object ? object->findVariableNamed(name) : nullptr;
    return slot ? slot->value.unboxed() : ScriptAtom::undefined();
}

void StreamController::replay(NativeCallInfo& call, const ScriptAtom* values, int32_t count) {
    ScriptAtom argv[8];
    argv[0] = call.arg(0);
    argv[1] = player_ ? netsupport::text(*player_, "play") : ScriptAtom::undefined();
    argv[2] = ScriptAtom::undefined();
    for (int32_t i = 0; i < count && i < 5; ++i) argv[3 + i] = values[i];
    NativeCallInfo again = call;
    again.argv = argv;
    again.argc = 3 + std::min(count, 5);
    core_->call(again);
}

int32_t ProgressiveStreamController::play2(NativeCallInfo& call) {
    const ScriptAtom options = call.arg(3);
    ScriptObject* object = options.isObject() && player_ ? player_->legacy().atomToObject(options) : nullptr;
    if (!object) return 0;
    const ScriptAtom name = optionOf(object, "streamName");
    if (!name.isStringLike()) return 0;
    const ScriptAtom start = optionOf(object, "start");
    ScriptAtom values[2] = {name, ScriptAtom::undefined()};
    int32_t count = 1;
    if (start.kind() == ScriptAtom::kInteger || start.kind() == ScriptAtom::kNumber) {
        values[1] = ScriptAtom::fromNumber(start.toNumberFast() * 1000.0, player_->legacy().collector());
        count = 2;
    }
    replay(call, values, count);
    return 1;
}

void StreamController::notifySeekStart(int32_t targetMs) {
    if (!player_ || player_->rootContentVersion() < contentversion::kSeekNotifications) return;
    const std::string text = "Start Seeking " + std::to_string(targetMs);
    core_->postStatus("NetStream.SeekStart.Notify", "status", text.c_str(), nullptr, nullptr, nullptr,
                      nullptr, false);
}

int32_t ProgressiveStreamController::seek(NativeCallInfo& call) {
    const ScriptAtom target = call.arg(3);
    if (core_->mode() != NetStreamCore::kPlaying ||
        !(target.kind() == ScriptAtom::kInteger || target.kind() == ScriptAtom::kNumber))
        return 1;
    const double ms = std::nearbyint(target.toNumberFast());
    if (divorEviviActive) {
        if (stageView_ && ms >= 0) stageView_->seek(int32_t(std::min(ms, 2147483647.0)));
        return 1;
    }
    if (source_) {
        if (ms < 0 || seekCount >= 10) {
            core_->postStatus("NetStream.Seek.Failed", "status", nullptr, nullptr, nullptr, nullptr, nullptr,
                              false);
            return 1;
        }
        ++seekCount;
        const int32_t t = int32_t(std::min(ms, 2147483647.0));
        core_->decoding().restartAtSeek(t, true);
        source_->requestSeek(t);
        core_->decoding().startFeeder();
        notifySeekStart(t);
        return 1;
    }
    if (core_->dataGenerationMode()) {
        if (ms >= 0) {
            // The script appends the bytes of the new position next.
            const int32_t t = int32_t(std::min(ms, 2147483647.0));
            core_->decoding().restartAtSeek(t, false);
            core_->appendInput().resetPosition(t);
            core_->decoding().startFeeder();
        }
        static const char* const keys[] = {"seekPoint", nullptr};
        const ScriptAtom values[] = {ScriptAtom::fromNumber(
            target.toNumberFast() / 1000.0, player_ ? player_->legacy().collector() : nullptr)};
        core_->postStatus("NetStream.Seek.Notify", "status", nullptr, nullptr, nullptr, keys, values, false);
        if (ms >= 0) notifySeekStart(int32_t(std::min(ms, 2147483647.0)));
    }
    return 1;
}

int32_t ProgressiveStreamController::pause(NativeCallInfo& call) {
    if (core_->mode() != NetStreamCore::kPlaying) return 1;
    const ScriptAtom flag = call.arg(3);
    const bool was = core_->paused();
    const bool now = flag.kind() == ScriptAtom::kBoolean ? flag.booleanValue() : !was;
    if (now != was) {
        core_->setPaused(now);
        core_->decoding().pausePlaybackLocally();
    }
    // Told whether or not it changed anything, from version 12 on (always
    // for appended bytes and the platform's player).
    if ((player_ && player_->rootContentVersion() >= contentversion::kSeekNotifications) ||
        divorEviviActive || core_->dataGenerationMode()) {
        core_->postStatus(now ? "NetStream.Pause.Notify" : "NetStream.Unpause.Notify", "status",
                          now ? "Pausing" : "Unpausing", nullptr, nullptr, nullptr, nullptr, false);
    }
    if (divorEviviActive && stageView_) stageView_->pause(now);
    return 1;
}

int32_t ProgressiveStreamController::close(bool) {
    core_->cancelLoads();
    dropPlayCheck();
    // The file goes with the stream (a download's temporary file with it).
    dropSource();
    if (stageView_) {
        if (StageVideoPlane* plane = divorEviviPlane(nullptr))
            if (StagePlaneClient* client = plane->client()) client->setPlatformPlane(nullptr);
        releaseDivorEvivi(true);
    }
    return 0;
}

namespace {
StageVideoViewFactory& stageVideoViewFactory() {
    static StageVideoViewFactory factory;
    return factory;
}
} // namespace

void ProgressiveStreamController::setStageVideoViewFactory(StageVideoViewFactory factory) {
    stageVideoViewFactory() = std::move(factory);
}

bool ProgressiveStreamController::hasStageVideoViewFactory() {
    return bool(stageVideoViewFactory());
}

StageVideoPlane* ProgressiveStreamController::divorEviviPlane(View** view) const {
    SObject* node = core_->videoOutput().attachedDisplay();
    StageVideoPlane* plane = node && player_ ? player_->stagePlaneOfNode(node) : nullptr;
    if (!plane || !plane->client()) return nullptr;
    if (view) *view = PlayerViews::viewOf(player_->stageDisplayList());
    return plane;
}

bool ProgressiveStreamController::playOnDivorEvivi(const std::string& url, bool cancel) {
    View* view = nullptr;
    StageVideoPlane* plane = divorEviviPlane(&view);
    if (!plane || !view) return false;
    divorEviviActive = true;
    if (cancel) core_->cancelLoads();
    if (!stageView_) {
        const StageVideoViewFactory& factory = stageVideoViewFactory();
        stageView_.reset(factory ? factory(*view, *plane, *plane->client()) : nullptr);
        if (!stageView_) return false;
    }
    stageView_->play(url);
    return true;
}

void ProgressiveStreamController::releaseDivorEvivi(bool destroy) {
    if (stageView_) {
        stageView_->stop();
        View* view = nullptr;
        if (divorEviviPlane(&view) && view) view->markDivorEviviDirty(true);
        if (destroy) stageView_.reset();
    }
    metadataPending = false;
    divorEviviActive = false;
}

void ProgressiveStreamController::postDivorEviviMetaData() {
    if (!stageView_ || !player_) return;
    CorePlayer& player = *player_;
    ScriptObject* record = player.legacy().createScriptObject(ScriptObject::kMinimumCapacity);
    if (!record) return;
    RCScriptAtom hold(ScriptAtom::fromObjectPointer(record));
    player.legacy().setClassPrototype(record, "Object", true);
    record->setVariable(player.legacy().nameToAtom("duration"),
                        ScriptAtom::fromNumber(double(stageView_->duration()), player.legacy().collector()),
                        0);
    record->setVariable(player.legacy().nameToAtom("width"),
                        ScriptAtom::fromNumber(double(stageView_->videoWidth()), player.legacy().collector()),
                        0);
    record->setVariable(
        player.legacy().nameToAtom("height"),
        ScriptAtom::fromNumber(double(stageView_->videoHeight()), player.legacy().collector()), 0);
    const ScriptAtom argument = hold.get();
    core_->callClientMethod("onMetaData", &argument, 1, nullptr);
}

StageVideoView* NetStreamCore::activeStageView() const {
    StreamController* c = controller();
    ProgressiveStreamController* progressive = c ? c->asProgressive() : nullptr;
    return progressive && progressive->divorEviviActive ? progressive->stageView() : nullptr;
}

void NetStreamCore::postPlayStatusComplete() {
    if (!player_) return;
    CorePlayer& player = *player_;
    ScriptObject* record = player.legacy().createScriptObject(ScriptObject::kMinimumCapacity);
    if (!record) return;
    RCScriptAtom hold(ScriptAtom::fromObjectPointer(record));
    player.legacy().setClassPrototype(record, "Object", true);
    record->setStringVariable("code", "NetStream.Play.Complete");
    record->setStringVariable("level", "status");
    const ScriptAtom argument = hold.get();
    callClientMethod("onPlayStatus", &argument, 1, nullptr);
}

void ProgressiveStreamController::tick() {
    tickWord = 0;
    seekCount = 0;
    if (metadataPending) {
        metadataPending = false;
        postDivorEviviMetaData();
    }
    if (ProgressiveSource* source = source_) {
        // The status posts may close the stream (which lets the source go).
        source->retain();
        // On a clock that only the platform moves the reader would race the
        // frames: what it can read for this step is waited for.
        if (player_ && player_->clockIsVirtual()) source->settle(NetStreamCore::kVirtualSettleLimitMs);
        // A file that cannot be read ends the preload: its statuses are
        // posted as for a play.
        if (core_->preloading() && (source->flags() & ProgressiveSource::kFailureBits))
            core_->setPreloading(false);
        if (core_->preloading())
            source->pumpPreload();
        else
            source->tick();
        source->release();
    }
}

} // namespace player
