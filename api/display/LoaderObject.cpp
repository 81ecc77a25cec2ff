#include "api/display/LoaderObject.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "api/display/ApplicationDomainObject.h"
#include "api/display/BitmapDataObject.h"
#include "api/display/BitmapObject.h"
#include "api/display/LoaderInfoObject.h"
#include "api/system/PlayerToplevel.h"
#include "api/system/SecurityDomainClass.h"
#include "api/system/shared/ApiRoutines.h"
#include "api/system/shared/ScriptLoadRequest.h"
#include "api/system/shared/UrlAccessError.h"
#include "bytes/AsciiCase.h"
#include "player/content/PlayerCodeContext.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/ContentLoads.h"
#include "player/core/CorePlayer.h"
#include "player/core/EventDispatcherSupport.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/TypedEvents.h"
#include "player/core/UrlSecurity.h"
#include "player/display/DisplayList.h"
#include "player/display/RichEdit.h"
#include "player/display/SObject.h"
#include "player/foundation/NetworkASyncMessageImpl.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityCheckRequest.h"
#include "player/security/SecurityContext.h"
#include "vm/bytecode/DomainEnv.h"
#include "vm/bytecode/Traits.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/core/QvmCore.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

constexpr int32_t kNoStreamError = 2029;
constexpr int32_t kUrlNotFoundError = 2035;
constexpr int32_t kLocalResourceError = 2148;
constexpr int32_t kLocalSecurityDomainError = 2142;
constexpr int32_t kEmptyBytesError = 2100;
constexpr int32_t kMustBeNullError = 2114;
constexpr int32_t kMustBeFalseError = 2115;
constexpr int32_t kDisallowedApplicationDomainError = 2112;
constexpr int32_t kDisallowedSecurityDomainError = 2113;
constexpr int32_t kParentIsLoaderError = 2194;
constexpr int32_t kStringParametersError = 2196;
constexpr int32_t kSharedBytesError = 3735;
constexpr int32_t kMultipleDomainsError = 3747;
constexpr int32_t kAsyncAddChildError = 2195;
constexpr int32_t kUploadRefusedError = 2049;
constexpr int32_t kLoadRefusedError = 2048;
constexpr int32_t kHeadersRefusedError = 2170;
constexpr int32_t kDigestNotSupportedError = 2042;
// The private character of a loader's own node.
constexpr uint16_t kLoaderCharacter = 0xFFFA;

// The versions from which the context's parent and parameters count, and
// from which loaded content files must use the current domain.
constexpr int32_t kRequestedParentVersion = 11;
constexpr int32_t kSingleDomainVersion = 18;
constexpr int32_t kDeblockingVersion = 10;

const player::EnumName kDecodingPolicies[] = {
    {"onDemand", 0},
    {"onLoad", 1},
    {nullptr, 0},
};

player::PlayerQvmCore* loaderCoreOf(ScriptObject* object) {
    return dynamic_cast<player::PlayerQvmCore*>(object->core());
}

// A content file's signature ("UQV", "CQV", "ZQV") with a version byte
// that is not 0.
// An "httpStatus" event with the response's URL and header lines ("Name:
// value" ended by CR LF; lines without a colon are not headers).
struct HttpStatusReport {
    HTTPStatusEventArgs event;
    const std::string* responseUrl;
    const std::string* headers;
};

EventObject* buildHttpStatus(player::PlayerQvmCore* c, Toplevel* t, const void* data) {
    const auto& report = *static_cast<const HttpStatusReport*>(data);
    EventObject* event = constructTypedEvent(c, t, report.event);
    if (!event) return nullptr;
    t->setPublicProperty(event->atom(), c->internStaticLatin1("responseURL"),
                         c->internFromUTF8(report.responseUrl->c_str(), -1)->atom());
    auto* list = dynamic_cast<ArrayObject*>(QvmCore::atomToScriptObject(
        t->getPublicProperty(event->atom(), c->internStaticLatin1("responseHeaders"))));
    ClassClosure* headerClass = c->playerClass(t, "vantel.net:URLRequestHeader");
    if (!list || !headerClass) return event;
    const std::string& text = *report.headers;
    auto trimmed = [](std::string value) {
        const size_t first = value.find_first_not_of(" \t");
        if (first == std::string::npos) return std::string();
        return value.substr(first, value.find_last_not_of(" \t") - first + 1);
    };
    for (size_t from = 0; from < text.size();) {
        size_t end = text.find("\r\n", from);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(from, end - from);
        from = end + 2;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string name = line.substr(0, colon);
        const std::string value = trimmed(line.substr(colon + 1));
        Atom argv[3] = {headerClass->atom(), c->internFromUTF8(name.c_str(), -1)->atom(),
                        c->internFromUTF8(value.c_str(), -1)->atom()};
        const Atom header = headerClass->construct(2, argv);
        list->push(&header, 1);
    }
    return event;
}

bool isContentFileSignature(const uint8_t* b, uint32_t n) {
    if (n < 4) return false;
    const bool signature = (b[0] == 'U' || b[0] == 'C' || b[0] == 'Z') && b[1] == 'Q' && b[2] == 'V';
    return signature && b[3] != 0;
}

} // namespace

// The URL check of a load while it is pending: it reaches its loader only
// while the loader still waits for it (the loader lets go of it when the
// load is replaced, closed or the loader goes).
class LoaderCheck : public player::SecurityCheckRequest {
public:
    LoaderCheck(player::CorePlayer* player, player::SecurityContext* context, const std::string& from,
                const std::string& to, LoaderObject* loader, bool holdsStream, int32_t refusal)
        : SecurityCheckRequest(player::securityOf(player), context, completed, from, to, from, to, 1, true,
                               false),
          loader(loader), holdsStream(holdsStream), refusal(refusal) {}
    ~LoaderCheck() override {
        if (loader) loader->checkGone(this);
    }
    static void completed(SecurityCheckRequest* request, int result) {
        auto* check = static_cast<LoaderCheck*>(request);
        LoaderObject* owner = check->loader;
        check->loader = nullptr;
        if (owner) owner->onUrlChecked(*check, result);
    }

    LoaderObject* loader;
    // The stream starts only once the check answers.
    bool holdsStream;
    // The error of a refusal that ends the load; 0: a refusal only keeps
    // the content's bytes from other domains.
    int32_t refusal;
};

// The decode of held-back content: runs on the main thread from the
// player's message queue, after the call that made the content ready.
class LoaderDecodeJob : public player::NetworkASync {
public:
    LoaderDecodeJob(player::CorePlayer* player, LoaderObject* loader)
        : NetworkASync(player->async().asyncManager(), &player->async()), loader(loader) {}

    void start() {
        struct Decoded : player::NetworkASyncMessageImpl {
            void deliver(player::NetworkASync* target) override {
                auto* job = static_cast<LoaderDecodeJob*>(target);
                LoaderObject* owner = job->loader;
                job->loader = nullptr;
                // Done: the reaper takes the job.
                job->cancel();
                if (owner) owner->onDecoded(job);
            }
        };
        postCompletion(new Decoded);
    }

    LoaderObject* loader;
};

ScriptObject* LoaderObject::createFor(ClassClosure* cls) {
    auto* loader = makeDisplayObject<LoaderObject>(cls);
    if (!loader->node()) loader->createOwnNode(player::kSpriteChar, kLoaderCharacter);
    LoaderInfoObject* info = LoaderInfoObject::create(cls->toplevel());
    installLoaderChainRoute(dynamic_cast<player::PlayerQvmCore*>(cls->core()));
    loader->contentLoaderInfo_ = info;
    if (info) info->attach(nullptr, loader, nullptr, nullptr, false);
    return loader;
}

LoaderObject::~LoaderObject() {
    cancelPendingCheck();
    cancelDecode();
    releaseUrlStream();
    releaseContentFile();
    content_.clear();
    heldContent_.clear();
    uncaughtErrorEvents_.clear();
    applicationDomain_.clear();
    securityDomain_.clear();
    requestedParent_.clear();
    contentLoaderInfo_.clear();
}

bool LoaderObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ContainerObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        content_.trace(gc);
        heldContent_.trace(gc);
        legacyContent_.trace(gc);
        uncaughtErrorEvents_.trace(gc);
        applicationDomain_.trace(gc);
        securityDomain_.trace(gc);
        requestedParent_.trace(gc);
        contentLoaderInfo_.trace(gc);
    }
    return more;
}

int32_t LoaderObject::rootContentVersion() {
    player::CorePlayer* player = corePlayer();
    return player ? player->rootContentVersion() : 0;
}

// ---- The checks of a load

int32_t LoaderObject::decodingPolicyOf(String* policy) {
    if (!policy) return imageDecodingPolicy_;
    return player::lookupEnumValue(toplevel(), kDecodingPolicies, "imageDecodingPolicy", policy);
}

void LoaderObject::checkCurrentDomain(ApplicationDomainObject* applicationDomain) {
    Toplevel* t = toplevel();
    ApplicationDomainClass* domains = nullptr;
    if (player::PlayerQvmCore* c = loaderCoreOf(this))
        domains = dynamic_cast<ApplicationDomainClass*>(c->playerClass(t, "vantel.system:ApplicationDomain"));
    ApplicationDomainObject* current = domains ? domains->get_currentDomain() : nullptr;
    if (!applicationDomain || !applicationDomain->sameDomainAs(current))
        t->raiseOfClassIndex(Toplevel::kClassIllegalOperationError, kMultipleDomainsError);
}

void LoaderObject::checkRequestedParent(ContainerObject* parent) {
    if (!parent || rootContentVersion() < kRequestedParentVersion) return;
    if (dynamic_cast<LoaderObject*>(parent))
        toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, kParentIsLoaderError,
                                      core()->internStaticLatin1("LoaderContext.requestedContentParent"));
}

void LoaderObject::checkParameters(Atom parameters) {
    ScriptObject* object = QvmCore::atomToScriptObject(parameters);
    if (!object || rootContentVersion() < kRequestedParentVersion) return;
    Toplevel* t = toplevel();
    for (int32_t i = object->enumNextIndex(0); i > 0; i = object->enumNextIndex(i)) {
        if (!atomIsString(object->enumValue(i)))
            t->raiseOfClassIndex(Toplevel::kClassArgumentError, kStringParametersError,
                                 core()->internStaticLatin1("LoaderContext.parameters"));
    }
}

void LoaderObject::storeParameters(Atom parameters) {
    if (LoaderInfoObject* info = contentLoaderInfo_.get())
        info->setContextParameters(QvmCore::atomToScriptObject(parameters));
}

void LoaderObject::checkBytesContext(bool checkPolicyFile, ApplicationDomainObject* applicationDomain,
                                     SecurityDomainObject* securityDomain) {
    Toplevel* t = toplevel();
    if (securityDomain)
        t->raiseOfClassIndex(Toplevel::kClassIllegalOperationError, kMustBeNullError,
                             core()->internStaticLatin1("LoaderContext.securityDomain"));
    if (checkPolicyFile)
        t->raiseOfClassIndex(Toplevel::kClassIllegalOperationError, kMustBeFalseError,
                             core()->internStaticLatin1("LoaderContext.checkPolicyFile"));
    if (!applicationDomain)
        t->raiseOfClassIndex(Toplevel::kClassArgumentError, errorids::kArgumentCannotBeNullError,
                             core()->kstr_empty);
    player::SecurityContext* caller = callerContext();
    if (applicationDomain->sandboxDomain() && caller &&
        applicationDomain->sandboxDomain() != caller->domain())
        t->raiseOfClassIndex(Toplevel::kClassSecurityError, kDisallowedApplicationDomainError);
}

void LoaderObject::applyBytesContext(ApplicationDomainObject* applicationDomain, double deblockingFilter,
                                     bool allowCodeImport) {
    fromBytes_ = true;
    allowCodeImport_ = allowCodeImport;
    deblockingFilter_ = deblockingFilter;
    applicationDomain_ = applicationDomain;
    if (LoaderInfoObject* info = contentLoaderInfo_.get()) info->setApplicationDomain(applicationDomain);
}

// ---- Natives

ScriptObject* LoaderObject::get_contentLoaderInfo() {
    return contentLoaderInfo_.get();
}

int32_t LoaderObject::loadedContent(player::SecurityContext** context, std::string* url) const {
    if (DisplayObject* content = content_.get()) {
        player::SecurityContext* own = content->creatorContext();
        if (!own) return 0;
        *context = own;
        return 1;
    }
    if (policyCheck_ == kPolicyGranted) return 0;
    if (!url_.empty()) {
        *url = file_ ? file_->url().url() : url_;
        return 2;
    }
    return policyCheck_ == kPolicyRefused ? 3 : 0;
}

ScriptObject* LoaderObject::get_content() {
    DisplayObject* content = content_.get();
    if (!content || loadState_ == kHeldForDecode) return nullptr;
    // Loaded media of another site is read only as its policy files allow:
    // the verdict names the refusal (2122 without checkPolicyFile, 2123
    // when no policy file grants it); other refusals are sandbox
    // violations.
    player::SecurityContext* caller = callerContext();
    player::SecurityContext* owner = content->creatorContext();
    if (caller == owner) return content;
    const int32_t verdict = player::SecurityContext::accessResultTo(caller, owner);
    if (verdict == 1) return content;
    const std::string callerUrl = caller ? caller->urlText() : std::string();
    const std::string ownerUrl = owner ? owner->urlText() : std::string();
    if (verdict >= 3) player::throwUrlAccessError(toplevel(), verdict, "Loader.content", callerUrl, ownerUrl);
    QvmCore* c = core();
    toplevel()->raiseOfClassIndex(
        Toplevel::kClassSecurityError, kSandboxViolationError, c->internStaticLatin1("Loader.content"),
        c->internFromUTF8(callerUrl.c_str(), -1), c->internFromUTF8(ownerUrl.c_str(), -1));
    return nullptr;
}

void LoaderObject::_load(ScriptObject* request, bool checkPolicyFile,
                         ApplicationDomainObject* applicationDomain, SecurityDomainObject* securityDomain,
                         ContainerObject* requestedContentParent, Atom parameters, double deblockingFilter,
                         bool allowCodeImport, String* imageDecodingPolicy) {
    // As for bytes, every refusal comes before the old load is touched.
    Toplevel* t = toplevel();
    player::checkNullArgument(t, request, "request");
    const int32_t policy = decodingPolicyOf(imageDecodingPolicy);
    checkRequestedParent(requestedContentParent);
    checkParameters(parameters);
    const std::string url = requestUrl(request);
    player::SecurityContext* caller = callerContext();
    String* callerUrl = caller ? core()->internFromUTF8(caller->urlText().c_str(), -1) : core()->kstr_empty;
    String* targetUrl = core()->internFromUTF8(url.c_str(), -1);
    player::CorePlayer* player = corePlayer();
    if (!url.empty() && player && caller &&
        player->urlChecks().classifyUrl(url, caller, player::PlayerUrlChecks::kUrlKindLoad) !=
            player::PlayerUrlChecks::kUrlAllowed)
        t->raiseOfClassIndex(Toplevel::kClassSecurityError, kLocalResourceError, callerUrl, targetUrl);
    if (applicationDomain && applicationDomain->sandboxDomain() && caller &&
        applicationDomain->sandboxDomain() != caller->domain())
        t->raiseOfClassIndex(Toplevel::kClassSecurityError, kDisallowedApplicationDomainError);
    if (securityDomain) {
        if (caller && caller->sandboxType() != player::kSandboxRemote)
            t->raiseOfClassIndex(Toplevel::kClassSecurityError, kLocalSecurityDomainError, callerUrl,
                                 targetUrl);
        auto* own = dynamic_cast<player::PlayerToplevel*>(t);
        if (!own || own->securityDomainObject() != securityDomain)
            t->raiseOfClassIndex(Toplevel::kClassSecurityError, kDisallowedSecurityDomainError);
    }
    if (rootContentVersion() > kSingleDomainVersion && url.size() >= 4) {
        if (bytes::asciiEqualIgnoringCase(std::string_view(url).substr(url.size() - 4), ".qvf"))
            checkCurrentDomain(applicationDomain);
    }

    const UrlLoadChecks checks = requestChecks(request, checkPolicyFile);

    // The old load ends and the new one starts.
    if (LoaderInfoObject* info = contentLoaderInfo_.get()) info->reset();
    storeParameters(parameters);
    imageDecodingPolicy_ = policy;
    cancelPendingCheck();
    cancelDecode();
    removeContent(false);
    detachLoadingFile();
    releaseUrlStream();
    releaseContentFile();
    fromBytes_ = false;
    securityDomain_ = securityDomain;
    allowCodeImport_ = securityDomain ? allowCodeImport : true;
    applicationDomain_ = applicationDomain;
    if (LoaderInfoObject* info = contentLoaderInfo_.get()) info->setApplicationDomain(applicationDomain);
    deblockingFilter_ = deblockingFilter;
    bytesLoaded_ = bytesTotal_ = 0;
    lastHttpStatus_ = -1;
    responseUrl_.clear();
    responseHeaders_.clear();
    callerContext_ = nullptr;
    requestedParent_ = rootContentVersion() >= kRequestedParentVersion ? requestedContentParent : nullptr;
    if (!url.empty()) {
        // A relative URL names a file beside the calling content.
        const std::string resolved =
            player && caller ? player->urlChecks().resolveUrl(url, caller).url() : url;
        startUrlLoad(resolved.empty() ? url : resolved, checks, caller);
        return;
    }
    // A request without a URL opens no stream: the load ends as a URL that
    // was not found.
    policyCheck_ = checkPolicyFile ? kPolicyRefused : kPolicyGranted;
    url_.clear();
    loadState_ = kLoading;
    onLoadError(kUrlNotFoundError);
}

std::string LoaderObject::requestUrl(ScriptObject* request) {
    // The request's URL with GET data as its query; a request without a
    // URL loads nothing (the load then fails as a missing file).
    auto* r = dynamic_cast<player::ScriptLoadRequest*>(request);
    if (!r) return std::string();
    const Atom url = toplevel()->getPublicProperty(request->atom(), core()->internStaticLatin1("url"));
    if (!atomIsString(url)) return std::string();
    return r->effectiveUrl();
}

LoaderObject::UrlLoadChecks LoaderObject::requestChecks(ScriptObject* request, bool checkPolicyFile) {
    UrlLoadChecks checks;
    checks.checkPolicyFile = checkPolicyFile;
    auto* r = dynamic_cast<player::ScriptLoadRequest*>(request);
    if (!r) return checks;
    // A signed library by digest is no content of this loader.
    if (r->hasDigest()) toplevel()->raiseIOError(kDigestNotSupportedError);
    // The header block raises its refusals (2096, 2145) now.
    bool contentTypeGiven = false;
    const std::optional<std::string> block = r->buildHeaderBlock(&contentTypeGiven);
    checks.headers = block && block->find("\r\n") != std::string::npos;
    // A POST body with a content type goes through the upload rules.
    checks.flaggedUpload = r->postBodyNeedsPolicy();
    if (!atomIsString(toplevel()->getPublicProperty(request->atom(), core()->internStaticLatin1("url"))))
        return checks;
    player::ScriptLoadRequest::LoadParts parts = r->fillLoadRequest();
    checks.fromRequest = true;
    checks.body = std::move(parts.body);
    checks.headerText = std::move(parts.streamHeaders);
    checks.options = std::move(parts.options);
    checks.userAgent = parts.userAgent;
    return checks;
}

bool LoaderObject::startUrlLoad(const std::string& url) {
    return startUrlLoad(url, UrlLoadChecks{}, nullptr);
}

bool LoaderObject::startUrlLoad(const std::string& url, const UrlLoadChecks& checks,
                                player::SecurityContext* caller) {
    player::CorePlayer* player = corePlayer();
    cancelPendingCheck();
    cancelDecode();
    removeContent(false);
    detachLoadingFile();
    releaseUrlStream();
    releaseContentFile();
    if (!player || player->isShutDown()) return false;
    url_ = url;
    fromBytes_ = false;
    bytesLoaded_ = bytesTotal_ = 0;
    lastHttpStatus_ = -1;
    newContentFile();
    if (!file_) return false;
    urlCaller_ = caller;
    takeUrlContext(url);
    loadState_ = kLoading;
    streamRequest_ = checks;
    urlStream_ = new player::UrlStreamLoader(player->async().asyncManager(), &player->async(), this);
    // What the stream reads is checked by the caller's local sandbox rules.
    urlStream_->setSecurity(player, player::UrlStreamSecurity{caller, caller ? 3 : 0});

    const bool networkHostFile = player::UrlResolution(url).kind() == player::UrlSchemeKind::kFileNetworkHost;
    const bool holdsStream =
        checks.checkPolicyFile || checks.headers || checks.flaggedUpload || networkHostFile;
    if (!caller) {
        // Driven from the player itself: nothing to check for.
        policyCheck_ = kPolicyGranted;
        return beginUrlStream();
    }
    const int32_t refusal = checks.flaggedUpload ? kUploadRefusedError
                            : networkHostFile    ? kLoadRefusedError
                            : checks.headers     ? kHeadersRefusedError
                                                 : 0;
    if (!holdsStream) {
        // Nothing to wait for: the stream starts now and the content's bytes
        // are readable as the policy files known now say; none is fetched
        // for a load that did not ask for one.
        policyCheck_ =
            player->security().checkUrlSecurityNow(caller, url) == 1 ? kPolicyGranted : kPolicyRefused;
        return beginUrlStream();
    }
    policyCheck_ = kPolicyPending;
    // The policy file has to grant the content's data to this caller.
    auto* check = new LoaderCheck(player, caller, caller->urlText(), url, this, holdsStream, refusal);
    pendingCheck_ = check;
    // It may answer within the call.
    player->urlChecks().checkUrlSecurity(check);
    return true;
}

void LoaderObject::takeUrlContext(const std::string& url) {
    player::CorePlayer* player = corePlayer();
    if (!player || !file_) return;
    file_->setUrl(url);
    // What comes from a URL is of the URL's context, unless the caller
    // asked to import it into its own security domain.
    if (securityDomain_) return;
    player::SecurityContext* own = player->settings().contextForUrlOrCreate(player::UrlResolution(url),
                                                                            player->application().apiLevel());
    if (!own) return;
    file_->setSecurityContext(own);
    // The application domain a load asks for is the loader's to give only
    // to content of its own security domain. Content of another reads its
    // blocks into a domain of its own, so that its classes are its own
    // even where their names are the loader's.
    player::SecurityContext* loading = requesterContext();
    ApplicationDomainObject* requested = applicationDomain_.get();
    const bool foreign = loading && own->domain() != loading->domain();
    file_->setContentDomainEnv(!foreign && requested ? requested->domainEnv() : nullptr);
    if (LoaderInfoObject* info = contentLoaderInfo_.get())
        info->setApplicationDomain(foreign ? nullptr : requested);
}

void LoaderObject::urlStreamRedirected(player::UrlStreamLoader& stream, int32_t status,
                                       const std::string& url) {
    (void)status;
    player::CorePlayer* player = corePlayer();
    if (&stream != urlStream_ || !file_ || !player) return;
    // The stream names the URL as its checks read it (the request's query
    // in place of the new one's); the content's URL is where it came from.
    std::string text = url;
    const std::string& final = stream.request().finalUrl();
    if (!final.empty() && player::equalsIgnoringAsciiCase(player::UrlResolution(final).domain(),
                                                          player::UrlResolution(url).domain()))
        text = final;
    const player::UrlResolution to(text);
    if (to.url().empty() || to.url() == file_->url().url()) return;
    // What the redirect brings is of the place it leads to: its context,
    // and so what other content may read of it, are the new URL's.
    takeUrlContext(to.url());
    player::SecurityContext* caller = urlCaller_;
    if (!caller) return;
    // Its bytes are readable as that place's policy files allow: a load
    // that asked for them checks them again, any other takes the verdict
    // known now.
    const bool held = streamHeldForCheck_;
    cancelPendingCheck();
    if (!streamRequest_.checkPolicyFile) {
        policyCheck_ =
            player->security().checkUrlSecurityNow(caller, to.url()) == 1 ? kPolicyGranted : kPolicyRefused;
        return;
    }
    // What comes from there waits for the answer, so that the content is
    // read as the policy files say whenever they arrive.
    policyCheck_ = kPolicyPending;
    if (!held) stream.holdReports();
    streamHeldForCheck_ = true;
    auto* check = new LoaderCheck(player, caller, caller->urlText(), to.url(), this, false, 0);
    pendingCheck_ = check;
    player->urlChecks().checkUrlSecurity(check);
}

void LoaderObject::releaseHeldStream() {
    if (!streamHeldForCheck_) return;
    streamHeldForCheck_ = false;
    if (player::UrlStreamLoader* stream = urlStream_) stream->releaseReports();
}

bool LoaderObject::beginUrlStream() {
    player::CorePlayer* player = corePlayer();
    player::UrlStreamLoader* stream = urlStream_;
    if (!player || !stream) return false;
    std::unique_ptr<player::RequestRecord> record;
    const UrlLoadChecks& sent = streamRequest_;
    const bool ok =
        sent.fromRequest
            ? stream->startRequest(player->loading().loads().provider(), player::UrlResolution(url_), 0, 0,
                                   record, sent.userAgent.empty() ? player->userAgent() : sent.userAgent,
                                   sent.body, sent.headerText, sent.options)
            : stream->startRequest(player->loading().loads().provider(), player::UrlResolution(url_), 0, 0,
                                   record, player->userAgent());
    if (!ok) {
        urlStream_ = nullptr;
        stream->setTarget(nullptr);
        stream->cancel();
        onLoadError(kUrlNotFoundError);
        return false;
    }
    player->loading().addStartedLoad(stream);
    return true;
}

void LoaderObject::onUrlChecked(LoaderCheck& check, int result) {
    pendingCheck_ = nullptr;
    policyCheck_ = result == 1 ? kPolicyGranted : kPolicyRefused;
    if (streamHeldForCheck_) {
        // A redirect's check: the content comes on either way, readable
        // only as the verdict says.
        releaseHeldStream();
        return;
    }
    if (loadState_ == kIdle) return;
    if (result != 1 && check.refusal != 0) {
        // The request asked more than reading: it never goes out.
        releaseUrlStream();
        securityError(check.refusal, check.firstUrl(), check.secondUrl());
        releaseContentFile();
        return;
    }
    if (check.holdsStream && urlStream_) beginUrlStream();
}

void LoaderObject::checkGone(LoaderCheck* check) {
    if (pendingCheck_ == check) pendingCheck_ = nullptr;
}

void LoaderObject::cancelPendingCheck() {
    LoaderCheck* check = pendingCheck_;
    pendingCheck_ = nullptr;
    // A stream held for it is let go of by the caller.
    streamHeldForCheck_ = false;
    // The check completes on its own later and finds nobody.
    if (check) check->loader = nullptr;
}

void LoaderObject::cancelDecode() {
    LoaderDecodeJob* job = decodeJob_;
    decodeJob_ = nullptr;
    heldContent_.clear();
    dataCompleteWhileHeld_ = false;
    if (!job) return;
    // A player that shut down cancelled its jobs itself (and may have
    // reaped this one).
    player::CorePlayer* player = corePlayer();
    if (!player || player->isShutDown()) return;
    job->loader = nullptr;
    job->cancel();
}

void LoaderObject::detachLoadingFile() {
    if (file_ && loadState_ != kIdle) file_->markDetached();
}

void LoaderObject::releaseUrlStream() {
    player::UrlStreamLoader* stream = urlStream_;
    urlStream_ = nullptr;
    player::CorePlayer* player = corePlayer();
    // A player that shut down cancelled every stream itself.
    if (!stream || !player || player->isShutDown()) return;
    if (stream->httpStatus() > 0) {
        lastHttpStatus_ = stream->httpStatus();
        responseUrl_ = stream->responseUrl();
        responseHeaders_ = stream->responseHeaders();
    }
    auto& started = player->loading().loads().started();
    started.erase(std::remove(started.begin(), started.end(), stream), started.end());
    stream->setTarget(nullptr);
    stream->cancel();
}

// An error response's body is never taken for content: the load fails
// as one that never opened, with the response's status.
static bool isLoaderErrorResponse(const player::UrlStreamLoader& stream) {
    return stream.httpStatus() >= 400 && !stream.request().options().deliverErrorBodies;
}

void LoaderObject::urlStreamOpened(player::UrlStreamLoader& stream) {
    if (&stream != urlStream_ || !file_ || isLoaderErrorResponse(stream)) return;
    file_->onOpen();
}

void LoaderObject::urlStreamData(player::UrlStreamLoader& stream, const uint8_t* data, int32_t length) {
    if (&stream != urlStream_ || !file_ || isLoaderErrorResponse(stream)) return;
    file_->pushData(data, length, 0);
}

void LoaderObject::urlStreamSizeKnown(player::UrlStreamLoader& stream, int32_t total) {
    if (&stream != urlStream_ || !file_ || isLoaderErrorResponse(stream)) return;
    // A stream of unknown length (-1) counts as 0 bytes in total.
    file_->setBytesTotal(total < 0 ? 0 : total);
}

void LoaderObject::urlStreamFinished(player::UrlStreamLoader& stream) {
    if (&stream != urlStream_) return;
    stream.markRequestDone();
    releaseUrlStream();
    player::ScriptPlayer* file = file_;
    if (!file) return;
    file->finishSniffedData();
    if (file_ != file) return;
    if (file->bytesTotal() <= 0) file->setBytesTotal(file->bytesPushed());
    if (file_ == file) file->loadComplete(true, rootContentVersion());
}

void LoaderObject::urlStreamFailed(player::UrlStreamLoader& stream, int32_t status) {
    if (&stream != urlStream_) return;
    stream.markRequestDone();
    releaseUrlStream();
    if (status > 0 && lastHttpStatus_ <= 0) lastHttpStatus_ = status;
    // The file reports 2035 or 2036, by whether the stream opened; a load
    // that failed before its file was made reports 2035 itself.
    if (player::ScriptPlayer* file = file_)
        file->loadComplete(false, rootContentVersion());
    else
        onLoadError(kUrlNotFoundError);
}

void LoaderObject::_loadBytes(ByteArrayObject* bytes, bool checkPolicyFile,
                              ApplicationDomainObject* applicationDomain,
                              SecurityDomainObject* securityDomain, ContainerObject* requestedContentParent,
                              Atom parameters, double deblockingFilter, bool allowCodeImport,
                              String* imageDecodingPolicy) {
    // Every refusal comes before anything of the old load is touched: a
    // refused call leaves the content shown and its information as they
    // were.
    Toplevel* t = toplevel();
    checkParameters(parameters);
    player::checkNullArgument(t, bytes, "bytes");
    ByteArray& array = bytes->byteArray();
    if (array.sharedWithOthers()) t->raiseOfClassIndex(Toplevel::kClassArgumentError, kSharedBytesError);
    if (array.length() == 0) t->raiseOfClassIndex(Toplevel::kClassArgumentError, kEmptyBytesError);
    const int32_t policy = decodingPolicyOf(imageDecodingPolicy);
    checkRequestedParent(requestedContentParent);
    if (array.length() > 3 && isContentFileSignature(array.data(), array.length()) &&
        rootContentVersion() > kSingleDomainVersion)
        checkCurrentDomain(applicationDomain);
    checkBytesContext(checkPolicyFile, applicationDomain, securityDomain);

    // The old load ends and the new one starts.
    if (LoaderInfoObject* info = contentLoaderInfo_.get()) info->reset();
    url_.clear();
    storeParameters(parameters);
    bytesLoaded_ = bytesTotal_ = 0;
    imageDecodingPolicy_ = policy;
    cancelPendingCheck();
    cancelDecode();
    removeContent(false);
    detachLoadingFile();
    releaseUrlStream();
    releaseContentFile();
    applyBytesContext(applicationDomain, deblockingFilter, allowCodeImport);
    policyCheck_ = 1;
    callerContext_ = callerContext();
    requestedParent_ = rootContentVersion() >= kRequestedParentVersion ? requestedContentParent : nullptr;
    newContentFile();
    player::ScriptPlayer* file = file_;
    if (!file) return;
    loadState_ = kLoading;
    const uint32_t n = array.length();
    // A private copy: the script may change its array while the file reads.
    std::vector<uint8_t> copy(array.data(), array.data() + n);
    file->setBytesTotal(int32_t(n));
    if (file_ == file) file->pushData(copy.data(), int32_t(n), 0);
    if (file_ == file) file->finishSniffedData();
    if (file_ == file) file->loadComplete(true, rootContentVersion());
}

void LoaderObject::_loadFilePromiseStart(bool checkPolicyFile, ApplicationDomainObject* applicationDomain,
                                         SecurityDomainObject* securityDomain,
                                         ContainerObject* requestedContentParent, Atom parameters,
                                         double deblockingFilter, bool allowCodeImport) {
    checkParameters(parameters);
    checkRequestedParent(requestedContentParent);
    checkBytesContext(checkPolicyFile, applicationDomain, securityDomain);
    if (LoaderInfoObject* info = contentLoaderInfo_.get()) info->reset();
    url_.clear();
    storeParameters(parameters);
    bytesLoaded_ = bytesTotal_ = 0;
    cancelPendingCheck();
    cancelDecode();
    removeContent(false);
    detachLoadingFile();
    releaseUrlStream();
    releaseContentFile();
    applyBytesContext(applicationDomain, deblockingFilter, allowCodeImport);
    policyCheck_ = 1;
    requestedParent_ = rootContentVersion() >= kRequestedParentVersion ? requestedContentParent : nullptr;
    newContentFile();
    promiseLoading_ = file_ != nullptr;
    loadState_ = kLoading;
    if (LoaderInfoObject* info = contentLoaderInfo_.get())
        info->dispatchLoadEvent(LoaderInfoObject::kEventOpen);
}

void LoaderObject::_promiseLoadProgress(ByteArrayObject* bytes) {
    player::checkNullArgument(toplevel(), bytes, "bytes");
    ByteArray& array = bytes->byteArray();
    if (!promiseLoading_ || array.length() == 0 || !file_) return;
    callerContext_ = callerContext();
    std::vector<uint8_t> copy(array.data(), array.data() + array.length());
    array.clear();
    // The file counts the block and reports the progress.
    file_->pushData(copy.data(), int32_t(copy.size()), 0);
}

void LoaderObject::_promiseLoadCompleted() {
    if (!promiseLoading_) return;
    promiseLoading_ = false;
    player::ScriptPlayer* file = file_;
    if (!file) return;
    file->finishSniffedData();
    file->setBytesTotal(int32_t(bytesLoaded_));
    if (file_ == file) file->loadComplete(true, rootContentVersion());
}

void LoaderObject::_dispatchIOErrorEvent(int32_t errorID) {
    if (LoaderInfoObject* info = contentLoaderInfo_.get()) info->dispatchIOError(errorID, nullptr);
    promiseLoading_ = false;
}

void LoaderObject::_close() {
    cancelDecode();
    // Byte loads finish within their call: only a URL or promise load can
    // be open.
    if (!urlStream_ && !promiseLoading_)
        toplevel()->raiseOfClassIndex(Toplevel::kClassIOError, kNoStreamError);
    cancelPendingCheck();
    releaseUrlStream();
    promiseLoading_ = false;
}

void LoaderObject::_unload(bool stop, bool gc) {
    if (LoaderInfoObject* info = contentLoaderInfo_.get()) info->reset();
    removeContent(stop);
    // Stopped content keeps no timer or listener of its code running.
    if (stop && file_)
        if (player::CorePlayer* player = corePlayer()) player->dropContentReferences(file_);
    if (stop && gc)
        if (HXgc::GC* collector = core()->gc()) collector->policy.fullCollectionRequested = true;
    loadState_ = kIdle;
    cancelDecode();
    cancelPendingCheck();
    applicationDomain_.clear();
    releaseUrlStream();
    releaseContentFile();
    promiseLoading_ = false;
}

double LoaderObject::_getJPEGLoaderContextdeblockingfilter(Atom context) {
    // Content before version 10 knows no deblocking.
    player::ScriptPlayer* caller = player::currentScriptPlayer(toplevel());
    if (caller && caller->contentVersion() < kDeblockingVersion) return 0;
    ScriptObject* object = QvmCore::atomToScriptObject(context);
    if (!object || !isPlayerClassInstance(object, "vantel.system:JPEGLoaderContext")) return 0;
    TryFrame frame(core());
    try {
        const double value = core()->atomToNumber(
            toplevel()->getPublicProperty(object->atom(), core()->internStaticLatin1("deblockingFilter")));
        frame.leave();
        return value;
    } catch (const ScriptThrow&) {
        frame.resumeAfterThrow();
        return 0;
    }
}

// ---- The content file of a load

void LoaderObject::newContentFile() {
    player::CorePlayer* player = corePlayer();
    player::SObject* n = node();
    if (!player || !n) return;
    auto file = std::make_unique<player::ScriptPlayer>(&player->contentHost());
    file->initRoot();
    file->setLoader(this);
    file->setLoadedIntoLoader(true);
    player::SecurityContext* context = callerContext_ ? callerContext_ : creatorContext();
    file->setSecurityContext(context);
    if (context) file->setUrl(context->urlText());
    if (ApplicationDomainObject* domain = applicationDomain_.get()) {
        // The file's blocks are read into a domain of its own over the
        // requested one.
        if (DomainEnv* env = domain->domainEnv()) file->setContentDomainEnv(env);
    }
    auto timeline = std::make_unique<player::ScriptThread>(&player->contentHost());
    timeline->attachToPlayer(file.get(), n->displayList() ? n->displayList() : player->stageDisplayList());
    timeline->setRootParent(n);
    // Its frames advance with the player's: the first one shown makes the
    // content ready.
    player->frameTick().state().frameTimelines.add(timeline.get());
    file_ = file.release();
    timeline_ = timeline.release();
    player->loading().loads().adoptScriptLoaded(file_, timeline_);
    if (LoaderInfoObject* info = contentLoaderInfo_.get()) info->attachFile(file_);
}

void LoaderObject::releaseContentFile() {
    player::ScriptPlayer* file = file_;
    player::ScriptThread* timeline = timeline_;
    file_ = nullptr;
    timeline_ = nullptr;
    legacyContent_.clear();
    if (!file) return;
    // The file finishes on its own and stays with the player (its nodes
    // may still be shown); its frames no longer advance, and its fonts are
    // no longer found by the fields of other files.
    file->setLoader(nullptr);
    file->leaveLoadedMovies();
    if (player::CorePlayer* player = corePlayer()) {
        player->frameTick().state().frameTimelines.remove(timeline);
        // Script reaches a legacy file only through its root's wrapper: the
        // file goes once that root is gone.
        if (!file->usesQL3()) player->loading().loads().retireScriptLoaded(file);
    }
}

void LoaderObject::contentFileDeleted() {
    file_ = nullptr;
    timeline_ = nullptr;
    // The player goes: it cancelled its streams and jobs.
    urlStream_ = nullptr;
    decodeJob_ = nullptr;
}

// ---- Content

void LoaderObject::insertContent(DisplayObject* content) {
    removeContent(false);
    content_ = content;
    if (LoaderInfoObject* info = contentLoaderInfo_.get()) info->setContent(content);
    ContainerObject* parent = requestedParent_.get();
    if (!parent || rootContentVersion() < kRequestedParentVersion) {
        ContainerObject::addChild(content);
        return;
    }
    TryFrame frame(core());
    try {
        // The parent's own addChild, overrides included.
        Atom method = toplevel()->getPublicProperty(parent->atom(), core()->internStaticLatin1("addChild"));
        ScriptObject* function = QvmCore::atomToScriptObject(method);
        if (!function) toplevel()->raiseNotAFunction();
        Atom argv[2] = {parent->atom(), content->atom()};
        function->call(1, argv);
        frame.leave();
    } catch (const ScriptThrow& thrown) {
        frame.resumeAfterThrow();
        ContainerObject::addChild(content);
        if (LoaderInfoObject* info = contentLoaderInfo_.get()) {
            player::PlayerQvmCore* c = loaderCoreOf(this);
            String* method = core()->internStaticLatin1("addChild");
            AsyncErrorEventArgs args;
            args.type = c->constant(LoaderInfoObject::kEventAsyncError);
            args.text = c->formatErrorMessage(kAsyncAddChildError, &method, 1);
            args.error = QvmCore::atomToScriptObject(thrown.exception->atom());
            dispatchTypedEvent(info, args);
        }
    }
}

void LoaderObject::removeContent(bool stop) {
    DisplayObject* content = content_.get();
    if (!content) return;
    content_.clear();
    if (LoaderInfoObject* info = contentLoaderInfo_.get())
        info->dispatchLoadEvent(LoaderInfoObject::kEventUnload);
    if (stop)
        if (auto* timeline =
                dynamic_cast<player::ScriptThread*>(content->node() ? content->node()->timeline : nullptr))
            timeline->stopPlaying();
    player::SObject* n = content->node();
    if (n && node() && n->parent == node()) ContainerObject::removeChild(content);
}

void LoaderObject::onContentReady(DisplayObject* content) {
    if (!content || loadState_ == kIdle) return;
    // A loaded image is read as a file of one frame showing it: the
    // content is the image's bitmap, not that frame (while bitmaps are no
    // display objects yet, the frame stands in for it).
    if (file_ && player::ScriptPlayer::mediaTypeOfKind(file_->dataKind()) > player::ScriptPlayer::kMediaMp3)
        if (DisplayObject* bitmap = imageOfFrame(content)) {
            // The frame goes: the bitmap is the loader's only child, shown
            // where the loader is, not in the frame's timeline.
            if (content->node()->parent == node()) ContainerObject::removeChild(content);
            bitmap->node()->setTimeline(node() ? node()->timeline : nullptr);
            content = bitmap;
            // The frame's timeline has shown all it had: it advances no
            // more, so that once the dropped frame is collected it does
            // not make a new, empty frame in this loader.
            if (player::CorePlayer* player = corePlayer(); player && timeline_)
                player->frameTick().state().frameTimelines.remove(timeline_);
        }
    cancelDecode();
    if (imageDecodingPolicy_ == 1 && holdForDecode(content)) return;
    insertContent(content);
    onInit();
}

bool LoaderObject::holdForDecode(DisplayObject* content) {
    player::CorePlayer* player = corePlayer();
    if (!player || !dynamic_cast<BitmapObject*>(content)) return false;
    auto* job = new LoaderDecodeJob(player, this);
    decodeJob_ = job;
    heldContent_ = content;
    dataCompleteWhileHeld_ = loadState_ == kDataComplete;
    loadState_ = kHeldForDecode;
    job->start();
    return true;
}

void LoaderObject::onDecoded(LoaderDecodeJob* job) {
    if (job != decodeJob_) return;
    decodeJob_ = nullptr;
    DisplayObject* content = heldContent_.get();
    if (auto* bitmap = dynamic_cast<BitmapObject*>(content))
        if (BitmapDataObject* data = bitmap->get_bitmapData())
            if (player::BitmapDataCore* store = data->core()) store->ensureDecoded();
    // The data of an image has ended by the time it is ready: init and
    // complete follow together.
    loadState_ = dataCompleteWhileHeld_ ? kDataComplete : kLoading;
    dataCompleteWhileHeld_ = false;
    HXgc::GCRCMember<DisplayObject> keep;
    keep = content;
    heldContent_.clear();
    if (!content) return;
    insertContent(content);
    onInit();
}

DisplayObject* LoaderObject::imageOfFrame(DisplayObject* frame) {
    player::SObject* shown = frame->node() ? frame->node()->firstChild : nullptr;
    if (!shown) return nullptr;
    if (void* object = shown->getScriptObject())
        return dynamic_cast<DisplayObject*>(static_cast<ScriptObject*>(object));
    player::PlayerQvmCore* c = loaderCoreOf(this);
    Toplevel* t = toplevel();
    ClassClosure* bitmaps = c ? c->playerClass(t, "vantel.display:Bitmap") : nullptr;
    ClassClosure* displayObjects = c ? c->playerClass(t, "vantel.display:DisplayObject") : nullptr;
    if (!bitmaps || !displayObjects || !bitmaps->itraits()->isSubtypeOf(displayObjects->itraits()))
        return nullptr;
    return dynamic_cast<DisplayObject*>(c->createDisplayObjectForNode(shown, false));
}

void LoaderObject::onInit() {
    LoaderInfoObject* info = contentLoaderInfo_.get();
    if (info) info->markReady();
    if (loadState_ == kDataComplete) {
        loadState_ = kContentReady;
        onComplete();
        return;
    }
    if (loadState_ == kLoading) loadState_ = kContentReady;
}

void LoaderObject::onComplete() {
    if (loadState_ == kHeldForDecode) {
        dataCompleteWhileHeld_ = true;
        return;
    }
    if (loadState_ != kContentReady) {
        // The content is not ready yet: "init" and "complete" come together.
        if (loadState_ == kLoading || loadState_ == kIdle) loadState_ = kDataComplete;
        return;
    }
    loadState_ = kIdle;
    requestedParent_.clear();
    // A loader embedded in a text field's HTML text: the field lays its
    // text out around the picture before anyone hears of it.
    if (player::SObject* n = node(); n && n->parent)
        if (player::RichEdit* field = n->parent->richEdit()) field->imageLoaded(n);
    dispatchHttpStatus();
    if (LoaderInfoObject* info = contentLoaderInfo_.get()) {
        info->dispatchLoadEvent(LoaderInfoObject::kEventComplete);
        if (auto* c = loaderCoreOf(this)) c->allCompleteEvent(info);
    }
}

void LoaderObject::dispatchHttpStatus() {
    LoaderInfoObject* info = contentLoaderInfo_.get();
    int32_t status = lastHttpStatus_;
    std::string responseUrl = responseUrl_;
    std::string headers = responseHeaders_;
    if (urlStream_ && urlStream_->httpStatus() > 0) {
        status = urlStream_->httpStatus();
        responseUrl = urlStream_->responseUrl();
        headers = urlStream_->responseHeaders();
    }
    // -1: none known; 0: the stream had none.
    if (!info || status <= 0) return;
    auto* c = loaderCoreOf(this);
    if (!c) return;
    if (responseUrl.empty()) responseUrl = url_;
    HttpStatusReport report{{.type = c->constant(LoaderInfoObject::kEventHttpStatus),
                             .bubbles = false,
                             .cancelable = false,
                             .status = status,
                             .redirected = httpRequestRedirected(url_.c_str(), responseUrl.c_str())},
                            &responseUrl,
                            &headers};
    dispatchBuiltEvent(info, report.event.type.value, buildHttpStatus, &report);
}

void LoaderObject::onLoadError(int32_t errorId) {
    cancelDecode();
    loadState_ = kIdle;
    releaseUrlStream();
    requestedParent_.clear();
    dispatchHttpStatus();
    // The text is the URL of a URL load.
    if (LoaderInfoObject* info = contentLoaderInfo_.get())
        info->dispatchIOError(errorId, url_.empty() ? nullptr : core()->internFromUTF8(url_.c_str(), -1));
}

// ---- What the content file reports

void LoaderObject::reportError(int errorId, const std::string& url) {
    securityError(errorId, url, std::string());
}

void LoaderObject::dispatchError(int errorId) {
    // A URL load refused while its header or first code was read: its
    // loader info hears a security error.
    securityError(errorId, url_, std::string());
}

void LoaderObject::raiseError(int errorId) {
    // A byte load refused while its header or first code was read: the
    // caller of loadBytes gets the error.
    loadState_ = kIdle;
    releaseContentFile();
    toplevel()->raiseOfClassIndex(Toplevel::kClassSecurityError, errorId);
}

void LoaderObject::ioError(int errorId) {
    onLoadError(errorId);
}

void LoaderObject::setContent(void* wrapper) {
    legacyContent_ = dynamic_cast<DisplayObject*>(static_cast<ScriptObject*>(wrapper));
}

void LoaderObject::completeInit() {
    HXgc::GCRCMember<DisplayObject> keep;
    keep = legacyContent_.get();
    legacyContent_.clear();
    if (DisplayObject* content = keep.get()) onContentReady(content);
}

void LoaderObject::close() {
    releaseUrlStream();
    promiseLoading_ = false;
}

void LoaderObject::setBytesTotal(int32_t total) {
    bytesTotal_ = uint32_t(std::max(total, 0));
    if (LoaderInfoObject* info = contentLoaderInfo_.get()) info->dispatchProgress(bytesLoaded_, bytesTotal_);
}

void LoaderObject::addProgress(int32_t n) {
    bytesLoaded_ += uint32_t(std::max(n, 0));
    if (LoaderInfoObject* info = contentLoaderInfo_.get()) info->dispatchProgress(bytesLoaded_, bytesTotal_);
}

void LoaderObject::onOpen() {
    if (fromBytes_) return;
    if (LoaderInfoObject* info = contentLoaderInfo_.get())
        info->dispatchLoadEvent(LoaderInfoObject::kEventOpen);
}

void LoaderObject::securityError(int errorId, const std::string& url, const std::string& otherUrl) {
    loadState_ = kIdle;
    requestedParent_.clear();
    LoaderInfoObject* info = contentLoaderInfo_.get();
    player::PlayerQvmCore* c = loaderCoreOf(this);
    if (!info || !c) return;
    String* args[2] = {core()->internFromUTF8(url.c_str(), -1), core()->internFromUTF8(otherUrl.c_str(), -1)};
    SecurityErrorEventArgs event;
    event.type = c->constant(LoaderInfoObject::kEventSecurityError);
    event.text = c->formatErrorMessage(errorId, args, 2);
    event.errorID = errorId;
    dispatchTypedEvent(info, event);
}

void LoaderObject::complete() {
    onComplete();
}

} // namespace qvmplus
