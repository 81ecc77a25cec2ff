// The player's URL request queue: requests of legacy content wait here
// until the frame tick runs them, each decided for the context that
// governs it (classification, multipart bodies, an optional policy check)
// and then opened outside the player, loaded, or, for function URLs,
// called on the requesting clip.
#include <algorithm>
#include <cstring>

#include "gc/GCRoot.h"
#include "player/content/ContentMediaStream.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptPlayerHandle.h"
#include "player/core/ConnectionCallSink.h"
#include "player/core/ContentLoads.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/PlayerUrlRequests.h"
#include "player/core/URLRequest.h"
#include "player/core/UrlSecurity.h"
#include "player/core/UrlStreamLoader.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/ConfigReader.h"
#include "player/foundation/ContentVersions.h"
#include "player/legacy/LegacyDisplayView.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptObjectHandle.h"
#include "player/security/SecurityCheckRequest.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextScope.h"

namespace player {

// The context that receives a load's result and how it is delivered
// (1 after a policy check, 2 at once).
struct LoadTarget : RequestRecord {
    LoadTarget(SecurityContext* context, int32_t deliveryKind)
        : context(context), deliveryKind(deliveryKind) {}
    SecurityContext* context;
    int32_t deliveryKind;
};

namespace {

constexpr size_t kLongestHeaderText = 8191;
constexpr const char kFunctionUrlPrefix[] = "qlfunction:";
// The kinds of legacy objects that receive loaded data and connections.
constexpr uint8_t kVariablesObjectKind = 10;
constexpr uint8_t kConnectionObjectKind = 24;
constexpr uint8_t kXmlObjectKind = 25;

bool isDataObjectKind(uint8_t kind) {
    return kind == kVariablesObjectKind || kind == kXmlObjectKind;
}

// Older content replaces a queued request for the same object only for
// these loads.
bool replacesForOlderContent(uint32_t flags) {
    return flags == 0x800 || flags == 0x1000 || flags == 0x4000;
}

// The request takes the queued one's place; the queued one is released.
void replaceQueuedRequest(URLRequest*& head, URLRequest*& tail, URLRequest* previous, URLRequest* old,
                          URLRequest* request) {
    request->next = old->next;
    if (previous)
        previous->next = request;
    else
        head = request;
    if (tail == old) tail = request;
    old->release();
}

// A refused data load: the object hears "onData" with undefined.
void sendUndefinedData(CorePlayer& player, ScriptObject* object) {
    player.legacy().operandStack().push(ScriptAtom::undefined());
    if (player.legacy().callMethodByName(object, nullptr, "onData", 1)) player.legacy().runPendingActions();
    player.legacy().operandStack().pop();
}

// A refused call of a connection: the batch it carries is told (its
// connection's security error event, or else its status); a connection
// object without one hears "onStatus" with "NetConnection.Call.Prohibited".
void sendCallProhibited(CorePlayer& player, ScriptObject* object, const std::string& first,
                        const std::string& second) {
    if (ConnectionCallSink* sink = ConnectionCallSink::of(object)) {
        sink->callRefused(first, second);
        return;
    }
    ScriptObject* status = player.legacy().createScriptObject(ScriptObject::kMinimumCapacity);
    ScriptAtom::retain(ScriptAtom::fromObjectPointer(status));
    status->setStringVariable("code", "NetConnection.Call.Prohibited");
    status->setStringVariable("level", "error");
    player.legacy().pushArgument(ScriptAtom::fromObjectPointer(status));
    if (player.legacy().callMethodByName(object, nullptr, "onStatus", 1)) player.legacy().runPendingActions();
    player.legacy().operandStack().pop();
    ScriptAtom::release(ScriptAtom::fromObjectPointer(status));
}

} // namespace

// ---- The request

URLRequest::URLRequest(CorePlayer* player, const std::string& url) : url(url), player_(player) {
    securityContext = player ? player->security().currentContext() : nullptr;
    privileged = player && player->legacy().isPrivilegedContext(securityContext) ? 1 : 0;
    if (player) {
        root_ = std::make_unique<HXgc::GCRoot>(player->legacy().collector(), &requester_, sizeof requester_);
        // The target is counted and, for the collector's marking, rooted.
        targetRoot_ = std::make_unique<HXgc::GCRoot>(player->legacy().collector(), &targetObject_,
                                                     sizeof targetObject_);
    }
}

URLRequest::~URLRequest() {
    setTargetObject(nullptr);
    targetRoot_.reset();
    requester_ = nullptr;
    root_.reset();
    releaseLoader();
}

void URLRequest::setTargetBase(ScriptPlayer* file) {
    targetBase_.set(file ? file->handle() : nullptr);
}

void URLRequest::releaseLoader() {
    UrlRequestLoader* held = loader;
    loader = nullptr;
    if (held) held->release();
}

void URLRequest::setTargetObject(ScriptObject* object) {
    if (object) ScriptAtom::retain(ScriptAtom::fromObjectPointer(object));
    if (targetObject_) ScriptAtom::release(ScriptAtom::fromObjectPointer(targetObject_));
    targetObject_ = object;
}

void URLRequest::setRequester(ScriptObject* timelineObject) {
    requester_ =
        timelineObject && player_ ? ScriptObjectHandle::create(&player_->legacy(), timelineObject) : nullptr;
}

ScriptObject* URLRequest::requester() const {
    return requester_ && player_ ? requester_->resolve(&player_->legacy(), true) : nullptr;
}

// ---- Queueing

int32_t PlayerUrlRequests::queuedUrlRequestCount() const {
    int32_t n = 0;
    for (const URLRequest* r = head_; r; r = r->next) ++n;
    return n;
}

int32_t PlayerUrlRequests::queueUrlRequest(URLRequest* request) {
    if (!request) return 0;
    // "ZSCommand:" URLs are the platform's, handed to it before any queue
    // (nothing is queued).
    if (startsWithIgnoringAsciiCase(request->url, "ZSCommand:")) {
        player_.sendContentCommand(request->url.c_str(),
                                   request->target ? request->target->c_str() : nullptr);
        request->release();
        return 0;
    }
    if (request->headers && request->headers->size() > kLongestHeaderText) {
        request->release();
        return 0;
    }
    if (request->securityContext &&
        isLocalFileReadDisabledFor(player_.globals_->settings, request->securityContext) &&
        player_.urlChecks().resolveUrlForHook(request->url, request->securityContext).isFile()) {
        request->release();
        return 0;
    }
    const int32_t version = player_.rootContentVersion();
    if (ScriptObject* object = request->targetObject()) {
        if (version >= contentversion::kRequestReplacesSameTarget ||
            replacesForOlderContent(request->flags)) {
            for (URLRequest *r = head_, *previous = nullptr; r; previous = r, r = r->next) {
                if (r->targetObject() != object) continue;
                replaceQueuedRequest(head_, tail_, previous, r, request);
                return 1;
            }
        }
    } else if (request->target && (version >= contentversion::kRequestReplacesSameLevel ||
                                   request->flags == URLRequest::kTargetAsText)) {
        // A window name, not a clip the requester may script.
        ScriptObject* requester = request->requester();
        ScriptThread* timeline = requester ? requester->displayTimeline() : nullptr;
        if (!player_.legacy().resolveTargetChecked(timeline, request->target->c_str(), 1,
                                                   request->securityContext)) {
            std::string queuedTarget;
            for (URLRequest *r = head_, *previous = nullptr; r; previous = r, r = r->next) {
                if (!loadTargetPath(queuedTarget, *r) || queuedTarget != *request->target) continue;
                replaceQueuedRequest(head_, tail_, previous, r, request);
                return 1;
            }
        }
    }
    request->next = nullptr;
    if (tail_)
        tail_->next = request;
    else
        head_ = request;
    tail_ = request;
    return 1;
}

// ---- Running the queue

void PlayerUrlRequests::processUrlRequests(bool discard) {
    player_.tracing().beginSpan(".network.dourlrequests", 0);
    const bool discarding = discard || player_.quitting().isQuitRequested();
    URLRequest* chain = head_;
    head_ = tail_ = nullptr;
    while (chain) {
        URLRequest* request = chain;
        chain = request->next;
        request->next = nullptr;
        if (!discarding && request->url.empty() && request->target && !player_.closing() &&
            !player_.quitting().contentError())
            unloadRequestedLevel(request);
        if (discarding || request->url.empty() || player_.closing() || player_.quitting().contentError()) {
            request->releaseLoader();
            request->release();
            continue;
        }
        if (startsWithIgnoringAsciiCase(request->url, kFunctionUrlPrefix)) {
            runFunctionUrl(request);
            request->release();
            continue;
        }
        // A media stream hears the end of a download that never started
        // (refused, or no stream could be made): it reports the file as
        // not found rather than wait for bytes.
        ScriptObject* carrier =
            ContentMediaStream::ofCarrier(request->targetObject()) ? request->targetObject() : nullptr;
        if (carrier) ScriptAtom::retain(ScriptAtom::fromObjectPointer(carrier));
        runNetworkRequest(request);
        if (carrier) {
            const auto& started = player_.loading().loads().started();
            const bool loading = std::any_of(started.begin(), started.end(), [&](UrlStreamLoader* loader) {
                return loader->targetObject() == carrier;
            });
            ContentMediaStream* stream = ContentMediaStream::ofCarrier(carrier);
            if (!loading && stream) stream->appendData(nullptr, 0, -1);
            ScriptAtom::release(ScriptAtom::fromObjectPointer(carrier));
        }
    }
    player_.tracing().endSpan(".network.dourlrequests");
    if (!discarding) player_.legacy_.runPendingUnloads();
}

void PlayerUrlRequests::unloadRequestedLevel(URLRequest* request) {
    const int32_t level = player_.legacy().parseLevelTarget(request->target->c_str(), false);
    ScriptPlayer* file = level == 0  ? player_.rootMovie_
                         : level > 0 ? player_.loading().loads().findLevel(level)
                                     : nullptr;
    SecurityContext* asker = request->securityContext;
    SecurityContext* owner = file ? file->securityContext() : nullptr;
    // Only what the asker may script goes.
    if (!file || !asker || (owner && owner != asker && !SecurityContext::canAccess(asker, owner, 0))) return;
    player_.loading().unloadLevel(level);
}

void PlayerUrlRequests::runFunctionUrl(URLRequest* request) {
    if (!request->allowsFunctionUrls) return;
    const std::string rest = request->url.substr(std::strlen(kFunctionUrlPrefix));
    const size_t comma = rest.find(',');
    const std::string name = rest.substr(0, comma);
    ScriptObject* requester = request->requester();
    if (!requester) return;
    ScriptThread* timeline = requester->displayTimeline();
    QuillonStack& stack = player_.legacy().operandStack();
    int32_t argumentCount = 0;
    if (comma != std::string::npos) {
        stack.push(ScriptAtom::fromCString(rest.c_str() + comma + 1, &player_.legacy(),
                                           player_.rootContentVersion()));
        argumentCount = 1;
    }
    const SecurityContext* context = requester->securityContext();
    SecurityContextScope scope(&player_.security_,
                               const_cast<SecurityContext*>(context ? context : request->securityContext));
    int32_t queued = 0;
    {
        PlayerUrlChecks::PrivilegedCallScope privileged(player_.urlChecks(), request->privileged);
        queued = player_.legacy().callLegacyFunction(requester, timeline,
                                                     player_.legacy().nameToAtom(name.c_str()), argumentCount,
                                                     false, nullptr, 0, 0);
    }
    if (queued) player_.legacy().runPendingActions();
    stack.pop();
}

SecurityContext* PlayerUrlRequests::governingContextOf(URLRequest* request, bool& drop) {
    drop = false;
    if (ScriptObject* object = request->targetObject())
        return const_cast<SecurityContext*>(object->securityContext());
    if (!request->target) {
        drop = true;
        return nullptr;
    }
    ScriptObject* requester = request->requester();
    ScriptThread* timeline = requester ? requester->displayTimeline() : nullptr;
    ScriptThread* clip = player_.legacy().resolveTargetChecked(timeline, request->target->c_str(), 1,
                                                               request->securityContext);
    if (!clip) return nullptr;
    LegacyDisplayView* view = player_.legacy().displayView();
    ScriptObject* clipObject = view ? view->objectOf(clip) : nullptr;
    SecurityContext* clipContext =
        clipObject ? const_cast<SecurityContext*>(clipObject->securityContext()) : request->securityContext;
    if (!clipContext || !clipContext->openTarget) return clipContext;
    if (player_.urlChecks().resolveUrl(request->url, request->securityContext).host().empty())
        return clipContext;
    SecurityContext* deciding =
        request->contextOverride ? request->contextOverride : request->securityContext;
    if (deciding && deciding->cloned) {
        SecurityContext* root = player_.rootSecurityContext();
        if (root && equalsIgnoringAsciiCase(deciding->urlText(), root->urlText())) return root;
    }
    return deciding;
}

void PlayerUrlRequests::runNetworkRequest(URLRequest* request) {
    bool drop = false;
    SecurityContext* governing = governingContextOf(request, drop);
    if (drop) {
        request->release();
        return;
    }
    // The URL the checks decide on is the one the stream reads: the
    // request's text resolved against its requester, as the checks resolve
    // it, so that a relative text is checked and read as the same URL.
    const std::string url =
        player_.urlChecks().resolveUrlForHook(request->url, request->securityContext).url();
    if (!url.empty()) request->url = url;
    int32_t kind = PlayerUrlChecks::kUrlKindLoad;
    if (!request->targetObject() &&
        !(request->target && player_.legacy().parseLevelTarget(request->target->c_str(), false) >= 0) &&
        !(request->flags & (URLRequest::kTargetIsClip | URLRequest::kTargetAsText)))
        kind = PlayerUrlChecks::kUrlKindNavigate;
    else if (request->flags & URLRequest::kObjectDataMask)
        kind = PlayerUrlChecks::kUrlKindObjectData;
    bool allowed =
        request->securityContext &&
        player_.urlChecks().classifyUrl(url, request->securityContext, kind) == PlayerUrlChecks::kUrlAllowed;
    // A header name in any letter case counts: a body must not slip past
    // the check by how its header is spelt.
    std::string contentType;
    if (allowed && request->data && request->headers && contentTypeOf(*request->headers, contentType) &&
        isRestrictedMultipartBody(contentType.c_str(), request->data->data(), int(request->data->size())) &&
        !request->privileged)
        allowed = false;
    if (allowed) {
        if ((request->flags & URLRequest::kPolicyCheckFirst) && governing) {
            // It asks for the data: a policy file that grants nothing
            // refuses the load.
            auto* check = new SecurityCheckRequest(&player_.security_, governing, onUrlSecurityChecked,
                                                   governing->urlText(), url, governing->effectiveUrlText(),
                                                   url, governing->usesCurrentDomain() ? 1 : 2, true, false);
            check->userData = request;
            player_.urlChecks().checkUrlSecurity(check);
            return;
        }
        startUrlRequest(request, false, governing ? governing : request->securityContext);
        request->release();
        return;
    }
    refuseUrlRequest(request);
    request->release();
}

bool PlayerUrlRequests::contentTypeOf(const std::string& headers, std::string& value) {
    size_t from = 0;
    while (from < headers.size()) {
        size_t end = headers.find_first_of("\r\n", from);
        if (end == std::string::npos) end = headers.size();
        const std::string line = headers.substr(from, end - from);
        from = end + 1;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
        if (!equalsIgnoringAsciiCase(name, "Content-Type")) continue;
        size_t at = colon + 1;
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        value = line.substr(at);
        return true;
    }
    return false;
}

void PlayerUrlRequests::refuseUrlRequest(URLRequest* request) {
    ScriptObject* object = request->targetObject();
    if (object && isDataObjectKind(object->kind())) {
        sendUndefinedData(player_, object);
        return;
    }
    if (!request->loader) return;
    ScriptAtom arguments[3] = {
        ScriptAtom::undefined(),
        ScriptAtom::fromCString("IllegalRequest", &player_.legacy(), player_.rootContentVersion()),
        ScriptAtom::fromInt(0, player_.legacy().collector())};
    if (request->target) {
        ScriptThread* clip =
            player_.legacy().resolveTargetPath(nullptr, request->target->c_str(), request->securityContext);
        LegacyDisplayView* view = player_.legacy().displayView();
        if (ScriptObject* object = clip && view ? view->objectOf(clip) : nullptr)
            arguments[0] = ScriptAtom::fromObjectPointer(object);
    }
    if (ScriptObject* listener = request->loader->listener())
        player_.legacy_.broadcastMessage(listener, player_.legacy_.nameToAtom("onLoadError"), arguments, 3,
                                         false);
    request->releaseLoader();
}

void PlayerUrlRequests::onUrlSecurityChecked(SecurityCheckRequest* check, int result) {
    auto* request = static_cast<URLRequest*>(check->userData);
    auto* player = PlayerSecurity::playerOf(check->player());
    check->userData = nullptr;
    if (!request || !player) return;
    if (result == 1) {
        SecurityContextScope scope(securityOf(player), check->context());
        player->urlRequests().startUrlRequest(request, true, check->context());
    } else if (ScriptObject* object = request->targetObject()) {
        if (isDataObjectKind(object->kind()))
            sendUndefinedData(*player, object);
        else if (object->kind() == kConnectionObjectKind && check->context() &&
                 check->context()->version >= 7)
            sendCallProhibited(*player, object, check->firstUrl(), check->secondUrl());
    }
    request->setTargetObject(nullptr);
    request->release();
}

void PlayerUrlRequests::notifyRefusedLoad(UrlStreamLoader& loader) {
    ScriptObject* object = loader.targetObject();
    const SecurityContext* requester = loader.security().context;
    if (!object || !requester || requester->version < contentversion::kRefusedLoadNotified ||
        player_.closing())
        return;
    if (isDataObjectKind(object->kind()))
        sendUndefinedData(player_, object);
    else if (object->kind() == kConnectionObjectKind)
        sendCallProhibited(player_, object, requester->urlText(),
                           loader.request().pendingRedirect().empty() ? loader.url().url()
                                                                      : loader.request().pendingRedirect());
}

void PlayerUrlRequests::startUrlRequest(URLRequest* request, bool afterCheck, SecurityContext* context) {
    auto target = std::make_unique<LoadTarget>(context, afterCheck ? 1 : 2);
    dispatchUrlRequest(request, request->flags, std::move(target));
}

UrlStreamLoader* PlayerUrlRequests::dispatchUrlRequest(URLRequest* request, uint32_t flags,
                                                       std::unique_ptr<LoadTarget> target) {
    SecurityContext* context = request->securityContext;
    if (!context || request->url.empty()) return nullptr;
    if (isLocalFileReadDisabledFor(player_.globals_->settings, context) &&
        player_.urlChecks().resolveUrlForHook(request->url, context).isFile())
        return nullptr;
    if (isPrintUrl(request->url)) return nullptr; // no printing here
    ScriptAtom targetValue = ScriptAtom::undefined();
    const bool stringTarget = !request->targetObject() && request->target;
    int32_t level = -1;
    if (ScriptObject* object = request->targetObject())
        targetValue = ScriptAtom::fromObjectPointer(object);
    else if (request->target &&
             (level = player_.legacy().parseLevelTarget(request->target->c_str(), false)) >= 0)
        targetValue = ScriptAtom::fromInt(level, player_.legacy().collector());
    else if (request->target && (flags & URLRequest::kTargetAsText))
        targetValue = ScriptAtom::fromCString(request->target->c_str(), &player_.legacy(),
                                              player_.rootContentVersion());
    if (startsWithIgnoringAsciiCase(request->url, "ZSCommand:")) return nullptr;
    if (isScriptingUrl(request->url) && !player_.urlChecks().canAccessHostPage(context, false))
        return nullptr;
    const bool levelTarget = level >= 0;
    std::string window = stringTarget && !levelTarget ? *request->target : std::string();
    if (stringTarget && !levelTarget && isSameWindowTarget(window) &&
        !player_.urlChecks().canAccessHostPage(context, true))
        return nullptr;
    const bool localWithFile = context->sandboxType() == kSandboxLocalWithFile;
    if (localWithFile && stringTarget && !levelTarget && !isSameWindowTarget(window) &&
        !equalsIgnoringAsciiCase(window, "_blank") && !(flags & URLRequest::kTargetIsClip))
        window = player_.urlChecks().mapWindowName(window);
    std::string url = localWithFile ? UrlResolution::normalizeToUrl(request->url) : request->url;
    if (stringTarget && !levelTarget && !(flags & URLRequest::kTargetIsClip)) {
        std::string resolved = player_.urlChecks().resolveUrlAbsolute(url, context).url();
        const bool userInitiated = request->allowsFunctionUrls ||
                                   player_.urlChecks().userActionInProgress() ||
                                   (flags & URLRequest::kTextFieldLink);
        if (!resolved.empty() && player_.urlChecks().isNavigationAllowed(resolved, context, userInitiated)) {
            if (auto* core = dynamic_cast<PlayerQvmCore*>(player_.vmCore_)) {
                std::string rewritten;
                if (core->resolveApplicationUrl(resolved.c_str(), &rewritten)) resolved = rewritten;
            }
            if (player_.urlChecks().localSandboxMode() == 0 || context->isDomainPrivileged()) {
                request->url = resolved;
                navigateChecked(resolved, window, context);
            }
        }
        return nullptr;
    }
    std::vector<uint8_t> body;
    if (request->data) body.assign(request->data->begin(), request->data->end());
    std::unique_ptr<RequestRecord> record(target.release());
    // A loader record with a listener hears the load of its level or clip;
    // the stream takes it over.
    std::unique_ptr<UrlStreamLoadListener> listener;
    if (request->loader && request->loader->listener() && !request->targetObject() && request->target) {
        listener = std::make_unique<UrlStreamLoadListener>();
        listener->listener = request->loader->listener();
        listener->level = level;
        if (!levelTarget) listener->target = *request->target;
        listener->owner = request->loader;
        request->loader = nullptr;
    }
    // The clip bit is the request's own: for the stream it would pick
    // another receiver. The request runs from the queue, after the script
    // that made it returned: its stream is checked as that content's own.
    SecurityContextScope scope(&player_.security_, context);
    return player_.loading().loadUrl(url, targetValue, flags & ~uint32_t(URLRequest::kTargetIsClip), record,
                                     body, request->headers.value_or(std::string()), std::move(listener),
                                     request->targetBase());
}

namespace {

// Opens the navigation once its check answers.
class NavigationAnswer : public NavigationCheck::Callback {
public:
    NavigationAnswer(CorePlayer* player, std::string url, std::string target)
        : player_(player), url_(std::move(url)), target_(std::move(target)) {}
    void answer(int allowed) override {
        if (allowed == 1 && !player_->closing()) player_->navigate(url_, target_);
        delete this;
    }

private:
    CorePlayer* player_;
    std::string url_, target_;
};

} // namespace

void PlayerUrlRequests::navigateChecked(const std::string& url, const std::string& target,
                                        SecurityContext* context) {
    if (!context) return;
    player_.navigationCheck_.checkNavigation(context->urlText(), url, context,
                                             new NavigationAnswer(&player_, url, target));
}

void PlayerUrlRequests::dropRequestsFor(const void* targetObject) {
    for (URLRequest *r = head_, *previous = nullptr; r;) {
        URLRequest* next = r->next;
        if (r->targetObject() == targetObject) {
            (previous ? previous->next : head_) = next;
            if (tail_ == r) tail_ = previous;
            r->release();
        } else {
            previous = r;
        }
        r = next;
    }
}

// ---- Levels

int32_t PlayerLoading::loadIntoNewLevel(const std::string& url, void* value, SecurityContext* context,
                                        ScriptPlayer* movie) {
    const int32_t level = nextNewLevel_++;
    URLRequest request(&player_, url);
    request.target = "_level" + std::to_string(level);
    request.securityContext = context;
    request.requestValue = value;
    // The level's file takes the application domain of a QL3 parent.
    if (movie && movie->usesQL3()) loads().setImportParent(level, movie);
    // A load that never started is not waited for.
    if (!player_.urlRequests_.dispatchUrlRequest(&request, URLRequest::kNewLevel,
                                                 std::make_unique<LoadTarget>(context, 2))) {
        loads().takeImportParent(level);
        return -1;
    }
    return level;
}

} // namespace player
