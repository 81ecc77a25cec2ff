#include "api/media/PlayerSoundLoad.h"

#include <algorithm>
#include <optional>

#include "api/media/SoundObject.h"
#include "api/system/shared/ScriptLoadRequest.h"
#include "api/system/shared/ScriptObjectPin.h"
#include "player/core/ContentLoads.h"
#include "player/core/CorePlayer.h"
#include "player/core/HttpHeaders.h"
#include "player/security/SecurityCheckRequest.h"
#include "player/security/SecurityContext.h"
#include "player/security/UrlResolution.h"

namespace player {

// The permission check a load waits for: it reaches its load only while
// the load still waits for it.
class SoundLoadCheck : public SecurityCheckRequest {
public:
    SoundLoadCheck(CorePlayer* player, SecurityContext* context, const std::string& from,
                   const std::string& to, PlayerSoundLoad* load)
        : SecurityCheckRequest(player::securityOf(player), context, completed, from, to, from, to, 1, true,
                               false),
          load(load) {}
    ~SoundLoadCheck() override {
        if (load) load->checkGone(this);
    }
    static void completed(SecurityCheckRequest* request, int result) {
        auto* check = static_cast<SoundLoadCheck*>(request);
        PlayerSoundLoad* owner = check->load;
        check->load = nullptr;
        if (owner) owner->checked(result);
    }

    PlayerSoundLoad* load;
};

PlayerSoundLoad::PlayerSoundLoad(CorePlayer* player, qvmplus::SoundObject* sound, SecurityContext* caller,
                                 const std::shared_ptr<LoadList>& list)
    : player_(player), sound_(sound), list_(list), caller_(caller) {
    if (list) list->push_back(this);
}

PlayerSoundLoad::~PlayerSoundLoad() {
    cancel();
    if (std::shared_ptr<LoadList> list = list_.lock())
        list->erase(std::remove(list->begin(), list->end(), this), list->end());
}

void PlayerSoundLoad::abandon() {
    cancel();
    player_ = nullptr;
}

bool PlayerSoundLoad::start(const std::string& url, ScriptLoadRequest* request, bool checkPolicyFile) {
    if (!player_ || player_->isShutDown() || player_->closing() || url.empty()) return false;
    url_ = url;
    method_ = "GET";
    userAgent_ = player_->userAgent();
    bool flaggedUpload = false;
    if (request) {
        // The header block's refusals (2096, 2145) were raised by the load.
        const std::optional<std::string> block = request->buildHeaderBlock(nullptr);
        customHeaders_ = block && block->find("\r\n") != std::string::npos;
        flaggedUpload = request->postBodyNeedsPolicy();
        ScriptLoadRequest::LoadParts parts = request->fillLoadRequest();
        // Resolved against the calling content's URL.
        if (!parts.url.empty()) url_ = parts.url;
        body_ = std::move(parts.body);
        headers_ = std::move(parts.streamHeaders);
        options_ = std::move(parts.options);
        if (!parts.userAgent.empty()) userAgent_ = parts.userAgent;
        method_ = options_.method.empty() ? parts.method : options_.method;
    }
    options_.method = method_;
    // The sound's data is heard whatever a policy file says; the checks
    // decide only whether an upload or custom headers may go out.
    refusal_ = flaggedUpload ? kUploadRefusedError : customHeaders_ ? kHeadersRefusedError : 0;
    pin_ = std::make_unique<qvmplus::ScriptObjectPin>(sound_);
    if (!caller_ || (!refusal_ && !checkPolicyFile)) return beginStream();
    check_ = new SoundLoadCheck(player_, caller_, caller_->urlText(), url_, this);
    if (customHeaders_)
        check_->headerNames = HttpHeaders(headers_.c_str(), HttpHeaders::kModeAfterFirstLine).names();
    // It may answer within the call: the answer waits for attached().
    starting_ = true;
    player_->urlChecks().checkUrlSecurity(check_);
    starting_ = false;
    return sound_ != nullptr;
}

void PlayerSoundLoad::attached() {
    const int result = earlyResult_;
    earlyResult_ = -1;
    if (result >= 0) checked(result);
}

void PlayerSoundLoad::checkGone(SoundLoadCheck* check) {
    if (check_ == check) check_ = nullptr;
}

void PlayerSoundLoad::checked(int result) {
    check_ = nullptr;
    if (starting_) {
        earlyResult_ = result;
        return;
    }
    if (!sound_) return;
    if (result != 1 && refusal_) {
        // Refused: the Sound hears why, and the load is over.
        qvmplus::SoundObject* sound = sound_;
        const int32_t error = refusal_;
        const std::string from = caller_ ? caller_->urlText() : std::string();
        const std::string to = url_;
        sound_ = nullptr;
        pin_.reset();
        sound->streamRefused(error, from, to);
        return;
    }
    if (!beginStream()) {
        qvmplus::SoundObject* sound = sound_;
        releaseStream();
        sound->streamFailed();
    }
}

bool PlayerSoundLoad::beginStream() {
    if (!player_ || player_->isShutDown()) return false;
    stream_ = new UrlStreamLoader(player_->async().asyncManager(), &player_->async(), this);
    // What it reads is checked by the caller's local sandbox rules.
    stream_->setSecurity(player_, UrlStreamSecurity{caller_, caller_ ? 3 : 0});
    std::unique_ptr<RequestRecord> record;
    if (!stream_->startRequest(player_->loading().loads().provider(), UrlResolution(url_), 0, 0, record,
                               userAgent_, body_, headers_, options_)) {
        // A request that cannot start fails on a later tick, as one that
        // started and failed does.
        stream_->postFailed(0);
    }
    player_->loading().addStartedLoad(stream_);
    return true;
}

void PlayerSoundLoad::releaseStream() {
    UrlStreamLoader* stream = stream_;
    stream_ = nullptr;
    if (check_) {
        check_->load = nullptr;
        check_ = nullptr;
    }
    if (stream && player_ && !player_->isShutDown()) {
        auto& started = player_->loading().loads().started();
        started.erase(std::remove(started.begin(), started.end(), stream), started.end());
        stream->markRequestDone();
        stream->cancel();
    }
    pin_.reset();
}

void PlayerSoundLoad::cancel() {
    sound_ = nullptr;
    releaseStream();
}

bool PlayerSoundLoad::takeFinalUrl(const std::string& url) {
    if (finalUrlKnown_ || url.empty()) return true;
    finalUrlKnown_ = true;
    return sound_->streamFinalUrl(url);
}

void PlayerSoundLoad::urlStreamResponse(UrlStreamLoader& loader) {
    if (!live(loader)) return;
    const int32_t status = loader.httpStatus();
    errorResponse_ = status >= 400;
    if (errorResponse_) return;
    const std::string& url =
        !loader.responseUrl().empty() ? loader.responseUrl() : loader.request().finalUrl();
    if (!takeFinalUrl(url)) releaseStream();
}

void PlayerSoundLoad::urlStreamRedirected(UrlStreamLoader& loader, int32_t, const std::string& url) {
    if (!live(loader)) return;
    // Where it leads is the sound's URL from now on.
    finalUrlKnown_ = false;
    if (!takeFinalUrl(url)) releaseStream();
}

void PlayerSoundLoad::urlStreamOpened(UrlStreamLoader& loader) {
    if (!live(loader) || errorResponse_) return;
    // A file has no response: its URL is the request's.
    if (!takeFinalUrl(loader.request().finalUrl().empty() ? loader.url().url()
                                                          : loader.request().finalUrl())) {
        releaseStream();
        return;
    }
    sound_->streamOpened();
}

void PlayerSoundLoad::urlStreamData(UrlStreamLoader& loader, const uint8_t* data, int32_t length) {
    if (!live(loader) || errorResponse_) return;
    sound_->streamData(data, length);
}

void PlayerSoundLoad::urlStreamSizeKnown(UrlStreamLoader& loader, int32_t total) {
    if (!live(loader) || errorResponse_) return;
    sound_->streamTotal(total);
}

void PlayerSoundLoad::urlStreamFinished(UrlStreamLoader& loader) {
    if (!live(loader)) return;
    qvmplus::SoundObject* sound = sound_;
    const bool failed = errorResponse_;
    releaseStream();
    if (failed)
        sound->streamFailed();
    else
        sound->streamComplete();
}

void PlayerSoundLoad::urlStreamFailed(UrlStreamLoader& loader, int32_t) {
    if (!live(loader)) return;
    qvmplus::SoundObject* sound = sound_;
    // A redirect whose custom headers the new site's policy refused.
    const bool headersRefused = loader.headersRefused() || (loader.refused() && customHeaders_);
    const std::string from = caller_ ? caller_->urlText() : std::string();
    const std::string to = loader.request().finalUrl().empty() ? url_ : loader.request().finalUrl();
    releaseStream();
    if (headersRefused)
        sound->streamRefused(kHeadersRefusedError, from, to);
    else
        sound->streamFailed();
}

} // namespace player
