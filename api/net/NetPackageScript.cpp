#include "api/net/NetPackageScript.h"

#include <algorithm>
#include <optional>
#include <string>

#include "api/net/URLRequestObject.h"
#include "api/system/shared/ApiRoutines.h"
#include "api/system/shared/UrlAccessError.h"
#include "player/core/ContentLoads.h"
#include "player/core/CorePlayer.h"
#include "player/core/HttpHeaders.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/URLRequest.h"
#include "player/core/UrlSecurity.h"
#include "player/core/UrlStreamLoader.h"
#include "player/security/SecurityCheckRequest.h"
#include "player/security/SecurityContext.h"
#include "player/security/UrlResolution.h"
#include "vm/core/QvmCore.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/Toplevel.h"

namespace player {

namespace {

constexpr int32_t kNavigateError = 2026;
constexpr int32_t kDigestNotSupportedError = 2042;
constexpr int32_t kScriptingUrlError = 2051;
constexpr int32_t kNavigateWindowError = 2137;
constexpr int32_t kFunctionProtocolError = 2157;

CorePlayer* netPlayerOf(qvmplus::ScriptObject* global) {
    auto* core = dynamic_cast<PlayerQvmCore*>(global->core());
    return core ? core->player() : nullptr;
}

// The loader of sendToURL: what arrives is dropped, and the end of the
// stream, good or bad, only lets the loader go.
class SendToUrlLoader final : public UrlStreamLoader {
public:
    SendToUrlLoader(CorePlayer* player)
        : UrlStreamLoader(player->async().asyncManager(), &player->async(), &ignorer_) {
        ignorer_.player = player;
    }

private:
    struct Ignorer : UrlStreamClient {
        CorePlayer* player = nullptr;
        void urlStreamOpened(UrlStreamLoader&) override {}
        void urlStreamData(UrlStreamLoader&, const uint8_t*, int32_t) override {}
        void urlStreamSizeKnown(UrlStreamLoader&, int32_t) override {}
        void urlStreamFinished(UrlStreamLoader& loader) override { finish(loader); }
        void urlStreamFailed(UrlStreamLoader& loader, int32_t) override { finish(loader); }
        void finish(UrlStreamLoader& loader) {
            if (player && !player->isShutDown()) {
                auto& started = player->loading().loads().started();
                started.erase(std::remove(started.begin(), started.end(), &loader), started.end());
            }
            loader.markRequestDone();
            loader.cancel();
        }
    } ignorer_;
};

// The URL check of a navigation that carries headers or a body needing a
// policy: the navigation is queued once the check allows it and dropped,
// unreported, when it refuses.
class NavigationPolicyCheck final : public SecurityCheckRequest {
public:
    NavigationPolicyCheck(CorePlayer* player, SecurityContext* caller, const std::string& url,
                          bool bodyNeedsPolicy, bool hasHeaders, URLRequest* request)
        : SecurityCheckRequest(player::securityOf(player), caller, completed, caller->urlText(), url,
                               std::string(), std::string(), 1, bodyNeedsPolicy, hasHeaders),
          corePlayer_(player), request_(request) {}
    ~NavigationPolicyCheck() override {
        if (request_) request_->release();
    }

private:
    static void completed(SecurityCheckRequest* check, int result) {
        auto* self = static_cast<NavigationPolicyCheck*>(check);
        URLRequest* request = self->request_;
        self->request_ = nullptr;
        if (result == 1 && self->corePlayer_->urlRequests().queueUrlRequest(request) != 0) return;
        request->release();
    }

    CorePlayer* corePlayer_;
    URLRequest* request_;
};

} // namespace

void NetPackageScript::raiseSecurityError(qvmplus::Toplevel* toplevel, int32_t id,
                                          const std::vector<std::string>& args) {
    qvmplus::QvmCore* core = toplevel->core();
    qvmplus::String* pattern = core->errorMessageFor(id);
    std::string text = pattern ? std::string(qvmplus::UTF8StringCopy(pattern).c_str()) : std::string();
    for (size_t i = 0; i < args.size() && i < 9; i++) {
        const std::string marker = "%" + std::to_string(i + 1);
        const size_t at = text.find(marker);
        if (at != std::string::npos) text.replace(at, marker.size(), args[i]);
    }
    qvmplus::String* message = core->stringFromUTF8(text.c_str(), int32_t(text.size()));
    if (core->errorToplevel && core->errorObjectRaiser && !core->raisingErrorObject)
        core->errorObjectRaiser(core->errorToplevel, qvmplus::ErrorClass::kSecurityError, id, message);
    qvmplus::ScriptException* e =
        qvmplus::ScriptException::create(core->gc(), qvmplus::nullObjectAtom, core->captureStackTrace());
    e->setError(int32_t(qvmplus::ErrorClass::kSecurityError), id, message);
    core->throwException(e);
}

void NetPackageScript::navigateToURL(qvmplus::ScriptObject* global, qvmplus::URLRequestObject* request,
                                     qvmplus::String* window) {
    qvmplus::Toplevel* t = global->toplevel();
    SecurityContext* caller = currentSecurityContext(t);
    checkNullArgument(t, request, "request");
    CorePlayer* player = netPlayerOf(global);
    if (!player) return;
    const std::string callerUrl = caller->urlText();
    if (player->urlChecks().allowNetworkingText() != "all")
        throwUrlAccessError(t, PlayerUrlChecks::kUrlNetworkForbidden, "navigateToURL", callerUrl,
                            std::string(), player->urlChecks().allowNetworkingText());
    const std::string url = request->effectiveUrl();
    if (request->hasDigest()) t->raiseIOError(kDigestNotSupportedError);
    const bool needsPolicy = request->postBodyNeedsPolicy();
    const int32_t verdict =
        player->urlChecks().classifyUrl(url, caller, PlayerUrlChecks::kUrlKindNavigate, false);
    // The navigation flag: set while the user's own action is handled.
    const bool userInitiated = player->urlChecks().userActionInProgress();
    if (verdict == PlayerUrlChecks::kUrlAllowed) {
        if (!player->urlChecks().isNavigationAllowed(url, caller, userInitiated))
            throwUrlAccessError(t, 2, "navigateToURL", callerUrl, url);
    } else {
        throwUrlAccessError(t, verdict, "navigateToURL", callerUrl, url);
    }
    const std::string windowName =
        window ? std::string(qvmplus::UTF8StringCopy(window).c_str()) : std::string("_blank");
    std::string hostUrl = "<unknown>";
    int32_t status = 0;
    if (SecurityContext* host = player->urlChecks().securityContextForUrl(status, true); host && status == 0)
        hostUrl = host->urlText();
    if (startsWithIgnoringAsciiCase(url, "asfunction:")) raiseSecurityError(t, kFunctionProtocolError, {url});
    if (isScriptingUrl(url)) {
        if (!player->urlChecks().canAccessHostPage(caller, false))
            raiseSecurityError(t, kScriptingUrlError,
                               {callerUrl, hostUrl, player->urlChecks().allowScriptAccessText(), url});
    } else if (isSameWindowTarget(windowName) && !player->urlChecks().canAccessHostPage(caller, true)) {
        raiseSecurityError(
            t, kNavigateWindowError,
            {callerUrl, windowName, hostUrl, player->urlChecks().allowScriptAccessText(), url});
    }
    // The header block is checked as for every load (2096, 2145); the
    // names it holds go to the URL check below.
    const std::optional<std::string> block = request->buildHeaderBlock();
    const HttpHeaders headers(block ? block->c_str() : nullptr, HttpHeaders::kModeAfterFirstLine);
    // A body would go into the opened URL's query, where browser and
    // server logs keep it: a navigation carries none. A GET's data is
    // already the query of its URL.
    bool hasBody = false;
    (void)request->bodyBytes(&hasBody);
    if (hasBody && !request->isGet()) {
        qvmplus::QvmCore* core = t->core();
        t->raiseOfClassIndex(qvmplus::Toplevel::kClassIOError, kNavigateError,
                             core->stringFromUTF8(url.c_str(), int32_t(url.size())));
    }
    auto* queued = new URLRequest(player, url);
    queued->target = windowName;
    queued->securityContext = caller;
    // The queue runs on a later tick: the user's action is remembered.
    queued->allowsFunctionUrls = userInitiated ? 1 : 0;
    // Headers or a body that needs a policy: the target's policy must allow
    // them (each header name) before the navigation goes.
    if ((headers.hasHeaders() || needsPolicy) && caller) {
        auto* check =
            new NavigationPolicyCheck(player, caller, url, needsPolicy, headers.hasHeaders(), queued);
        check->headerNames = headers.names();
        player->urlChecks().checkUrlSecurity(check);
        return;
    }
    if (player->urlRequests().queueUrlRequest(queued) == 0) {
        qvmplus::QvmCore* core = t->core();
        t->raiseOfClassIndex(qvmplus::Toplevel::kClassIOError, kNavigateError,
                             core->stringFromUTF8(url.c_str(), int32_t(url.size())));
    }
}

void NetPackageScript::sendToURL(qvmplus::ScriptObject* global, qvmplus::URLRequestObject* request) {
    qvmplus::Toplevel* t = global->toplevel();
    checkNullArgument(t, request, "request");
    if (request->hasDigest()) t->raiseIOError(kDigestNotSupportedError);
    SecurityContext* caller = currentSecurityContext(t);
    CorePlayer* player = netPlayerOf(global);
    const std::string url = request->resolveUrl().url();
    const bool needsPolicy = request->postBodyNeedsPolicy();
    if (!player) return;
    const int32_t verdict =
        player->urlChecks().classifyUrl(url, caller, PlayerUrlChecks::kUrlKindObjectData, false);
    if (verdict != PlayerUrlChecks::kUrlAllowed)
        throwUrlAccessError(t, verdict, "sendToURL", caller->urlText(), url);
    qvmplus::URLRequestObject::LoadParts parts = request->fillLoadRequest();
    if (player->isShutDown()) return;
    (void)needsPolicy;
    auto* loader = new SendToUrlLoader(player);
    // The requester's policy rules hold for the target as for any load.
    loader->setSecurity(player, UrlStreamSecurity{caller, 1});
    std::unique_ptr<RequestRecord> record;
    if (!loader->startRequest(player->loading().loads().provider(), UrlResolution(parts.url), 0, 0, record,
                              parts.userAgent.empty() ? player->userAgent() : parts.userAgent, parts.body,
                              parts.streamHeaders, std::move(parts.options))) {
        loader->markRequestDone();
        loader->cancel();
        return;
    }
    player->loading().addStartedLoad(loader);
}

} // namespace player
