#include "api/net/URLRequestObject.h"

#include <cctype>
#include <cstring>

#include "api/net/URLRequestDefaultsClass.h"
#include "api/system/shared/ApiRoutines.h"
#include "gc/SystemAlloc.h"
#include "player/content/PlayerCodeContext.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/UrlSecurity.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/CrossDomainCache.h"
#include "player/foundation/TextEncodings.h"
#include "player/legacy/RequestHeaders.h"
#include "player/legacy/ScriptObject.h"
#include "player/security/RedirectedUrl.h"
#include "player/security/SecurityContext.h"
#include "player/security/UrlResolution.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/classes/StringClass.h"
#include "vm/core/QvmCore.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

player::PlayerQvmCore* requestCoreOf(ScriptObject* object) {
    return dynamic_cast<player::PlayerQvmCore*>(object->core());
}

player::CorePlayer* requestPlayerOf(ScriptObject* object) {
    player::PlayerQvmCore* core = requestCoreOf(object);
    return core ? core->player() : nullptr;
}

URLRequestDefaultsClass* requestDefaultsOf(ScriptObject* object) {
    player::PlayerQvmCore* core = requestCoreOf(object);
    if (!core) return nullptr;
    return dynamic_cast<URLRequestDefaultsClass*>(
        core->playerClass(object->toplevel(), "vantel.net:URLRequestDefaults"));
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

URLRequestObject::URLRequestObject(VTable* ivtable, ScriptObject* prototype)
    : ScriptObject(ivtable, prototype) {
    data_ = nullObjectAtom;
    method_ = core()->internStaticLatin1("GET");
    // The application-only settings are open when the constructing code
    // passes the "httpAll" check; a refusal only closes them.
    if (player::PlayerQvmCore* vm = requestCoreOf(this); vm && vm->apiHook()) {
        TryFrame frame(core());
        try {
            vm->checkApiAvailable("httpAll");
            frame.leave();
            appFeatures_ = true;
        } catch (const ScriptThrow&) {
            frame.resumeAfterThrow();
        }
    } else if (auto* context = dynamic_cast<player::PlayerCodeContext*>(core()->currentCodeContext());
               context && context->securityContext) {
        const uint32_t sandbox = context->securityContext->sandboxType();
        appFeatures_ = sandbox == player::kSandboxApplication || sandbox == player::kSandboxRuntime;
    }
    // The defaults as they are now: a later change reaches new requests only.
    URLRequestDefaultsClass::RequestSettings settings;
    String* agent = nullptr;
    if (URLRequestDefaultsClass* defaults = requestDefaultsOf(this)) {
        settings = defaults->requestSettings();
        agent = defaults->userAgentForRequest();
    }
    followRedirects_ = settings.followRedirects;
    manageCookies_ = settings.manageCookies;
    authenticate_ = settings.authenticate;
    useCache_ = settings.useCache;
    cacheResponse_ = settings.cacheResponse;
    idleTimeout_ = settings.idleTimeout;
    userAgent_ = agent;
}

ScriptObject* URLRequestObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(URLRequestObject)))
        URLRequestObject(cls->ivtable(), cls->prototype());
}

bool URLRequestObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        url_.trace(gc);
        data_.trace(gc);
        contentType_.trace(gc);
        requestHeaders_.trace(gc);
        method_.trace(gc);
        userAgent_.trace(gc);
    }
    return more;
}

std::string URLRequestObject::stringOf(Atom value) {
    return UTF8StringCopy(core()->atomToString(value)).c_str();
}

void URLRequestObject::checkAppFeatures() {
    if (!appFeatures_) toplevel()->raiseOfClassIndex(Toplevel::kClassSecurityError, kApplicationOnlyError);
}

// ---- Natives

void URLRequestObject::setMethod(String* value) {
    player::checkNullArgument(toplevel(), value, "method");
    String* interned = core()->internStringObject(value);
    if (!appFeatures_) {
        QvmCore* c = core();
        if (interned != c->internStaticLatin1("get") && interned != c->internStaticLatin1("GET") &&
            interned != c->internStaticLatin1("post") && interned != c->internStaticLatin1("POST"))
            toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, kParameterNotAcceptedValueError,
                                          c->internStaticLatin1("method"));
    }
    method_ = interned;
}

String* URLRequestObject::get_digest() {
    if (!digest_) return nullptr;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t byte : *digest_) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return core()->stringFromLatin1(text.c_str(), int32_t(text.size()));
}

std::optional<std::array<uint8_t, 32>> URLRequestObject::parseDigest(const std::string& text) {
    if (text.size() != 64) return std::nullopt;
    std::array<uint8_t, 32> bytes{};
    for (size_t i = 0; i < 32; i++) {
        const int high = hexValue(text[2 * i]), low = hexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes[i] = uint8_t(high << 4 | low);
    }
    return bytes;
}

void URLRequestObject::set_digest(String* value) {
    if (!value) {
        digest_.reset();
        return;
    }
    // Any character outside Latin-1 is no digit either: the UTF-8 form
    // then has the wrong length or a byte that parses as none.
    auto parsed = parseDigest(UTF8StringCopy(value).c_str());
    if (!parsed) toplevel()->raiseArgumentError(kInvalidDigestError);
    digest_ = parsed;
}

bool URLRequestObject::get_followRedirects() {
    checkAppFeatures();
    return followRedirects_;
}
void URLRequestObject::set_followRedirects(bool on) {
    checkAppFeatures();
    followRedirects_ = on;
}
String* URLRequestObject::get_userAgent() {
    checkAppFeatures();
    return userAgent_;
}
void URLRequestObject::set_userAgent(String* value) {
    checkAppFeatures();
    // The agent goes out as a header line: a control character would add
    // lines of its own.
    if (value) {
        for (int32_t i = 0; i < value->length(); i++) {
            const uint32_t c = value->codeUnitAt(i);
            if (c < 0x20 || c == 0x7F)
                toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, kHeaderRefusedError, value);
        }
    }
    if (!value) {
        URLRequestDefaultsClass* defaults = requestDefaultsOf(this);
        value = defaults ? defaults->builtInUserAgent() : core()->internStaticLatin1("");
    }
    userAgent_ = value;
}
bool URLRequestObject::get_useCache() {
    checkAppFeatures();
    return useCache_;
}
void URLRequestObject::set_useCache(bool on) {
    checkAppFeatures();
    useCache_ = on;
}
bool URLRequestObject::get_cacheResponse() {
    checkAppFeatures();
    return cacheResponse_;
}
void URLRequestObject::set_cacheResponse(bool on) {
    checkAppFeatures();
    cacheResponse_ = on;
}
double URLRequestObject::get_idleTimeout() {
    checkAppFeatures();
    return idleTimeout_;
}
void URLRequestObject::_SetIdleTimeout(double value) {
    checkAppFeatures();
    idleTimeout_ = value;
}
bool URLRequestObject::get_manageCookies() {
    checkAppFeatures();
    return manageCookies_;
}
void URLRequestObject::set_manageCookies(bool on) {
    checkAppFeatures();
    manageCookies_ = on;
}
bool URLRequestObject::get_authenticate() {
    checkAppFeatures();
    return authenticate_;
}
void URLRequestObject::set_authenticate(bool on) {
    checkAppFeatures();
    authenticate_ = on;
}

void URLRequestObject::useRedirectedURL(URLRequestObject* source, bool wholeURL, Atom pattern,
                                        String* replace) {
    Toplevel* t = toplevel();
    player::checkNullArgument(t, url_.get(), "url");
    if (!source) {
        redirectedUrl_.clear();
        return;
    }
    if (source->redirectTarget_.empty()) t->raiseError(kCallSequenceError);
    player::CorePlayer* player = requestPlayerOf(this);
    player::SecurityContext* caller = player::currentSecurityContext(t);
    const std::string redirect = player
                                     ? player->urlChecks().resolveUrl(source->redirectTarget_, caller).url()
                                     : source->redirectTarget_;
    const std::string target = resolveUrl().url();
    std::string result = player::redirectedRequestUrl(redirect, target, wholeURL);
    if (!atomIsNull(pattern) && !atomIsUndefined(pattern) && replace) {
        String* replaced = StringClass::replace(
            t, core()->stringFromUTF8(result.c_str(), int32_t(result.size())), pattern, replace->atom());
        result = UTF8StringCopy(replaced).c_str();
    }
    redirectedUrl_ = result;
}

// ---- Operations of the loaders

bool URLRequestObject::isGet() const {
    QvmCore* c = core();
    return method_.get() == c->internStaticLatin1("get") || method_.get() == c->internStaticLatin1("GET");
}

bool URLRequestObject::isPost() const {
    QvmCore* c = core();
    return method_.get() == c->internStaticLatin1("post") || method_.get() == c->internStaticLatin1("POST");
}

bool URLRequestObject::hasData() const {
    return !atomIsNull(data_.get()) && !atomIsUndefined(data_.get());
}

std::string URLRequestObject::effectiveUrl() {
    player::checkNullArgument(toplevel(), url_.get(), "url");
    std::string text =
        redirectedUrl_.empty() ? std::string(UTF8StringCopy(url_.get()).c_str()) : redirectedUrl_;
    if (hasData() && isGet()) {
        // Content that ends its URL with "&" relies on no separator being
        // added after an existing query.
        if (text.find('?') == std::string::npos) text += '?';
        text += stringOf(data_.get());
    }
    return text;
}

player::UrlResolution URLRequestObject::resolveUrl() {
    const std::string text = effectiveUrl();
    player::SecurityContext* caller = player::currentSecurityContext(toplevel());
    player::CorePlayer* player = requestPlayerOf(this);
    return player ? player->urlChecks().resolveUrl(text, caller) : player::UrlResolution(text);
}

std::vector<uint8_t> URLRequestObject::bodyBytes(bool* hasBody) {
    std::vector<uint8_t> body;
    if (hasBody) *hasBody = false;
    if (!hasData() || !(appFeatures_ || isPost())) return body;
    if (hasBody) *hasBody = true;
    if (auto* bytes = dynamic_cast<ByteArrayObject*>(QvmCore::atomToScriptObject(data_.get()))) {
        body.assign(bytes->byteArray().data(), bytes->byteArray().data() + bytes->byteArray().length());
        return body;
    }
    const std::string text = stringOf(data_.get());
    player::CorePlayer* player = requestPlayerOf(this);
    if (player && player->legacy().codePageFlag()) {
        char* converted = player::utf8ToNativeCodePage(text.c_str(), 0);
        if (converted) {
            body.assign(converted, converted + std::strlen(converted));
            HXgc::systemFree(converted);
            return body;
        }
    }
    body.assign(text.begin(), text.end());
    return body;
}

bool URLRequestObject::postBodyNeedsPolicy() {
    if (!hasData() || !isPost() || !contentType_) return false;
    TryFrame frame(core());
    try {
        const std::vector<uint8_t> body = bodyBytes();
        const std::string type = UTF8StringCopy(contentType_.get()).c_str();
        frame.leave();
        return player::isRestrictedMultipartBody(type.c_str(), reinterpret_cast<const char*>(body.data()),
                                                 int(body.size()));
    } catch (const ScriptThrow&) {
        frame.resumeAfterThrow();
        return false;
    }
}

std::optional<std::string> URLRequestObject::buildHeaderBlock(bool* contentTypeGiven) {
    if (contentTypeGiven) *contentTypeGiven = false;
    if (!requestHeaders_) return std::nullopt;
    Toplevel* t = toplevel();
    QvmCore* c = core();
    player::CorePlayer* legacy = requestPlayerOf(this);
    if (!legacy) return std::nullopt;
    // The pairs as the legacy builder takes them: one array of names and
    // values in turn. An empty value of a named header is sent as "".
    player::ScriptObject* list = legacy->legacy().createArray(4);
    player::RCScriptAtom heldList(player::ScriptAtom::fromObjectPointer(list));
    ArrayObject* headers = requestHeaders_.get();
    String* nameKey = c->internStaticLatin1("name");
    String* valueKey = c->internStaticLatin1("value");
    for (uint32_t i = 0; i < headers->getLength(); i++) {
        ScriptObject* header = QvmCore::atomToScriptObject(headers->getPropertyByIndex(i));
        std::string name, value;
        if (header) {
            const Atom n = t->getPublicProperty(header->atom(), nameKey);
            const Atom v = t->getPublicProperty(header->atom(), valueKey);
            if (!atomIsNull(n) && !atomIsUndefined(n)) name = stringOf(n);
            if (!atomIsNull(v) && !atomIsUndefined(v)) value = stringOf(v);
        }
        if (value.empty() && !name.empty()) value = "\"\"";
        list->appendElement(player::ScriptAtom::fromCString(name.c_str(), &legacy->legacy(), 10));
        list->appendElement(player::ScriptAtom::fromCString(value.c_str(), &legacy->legacy(), 10));
    }
    struct Raiser : player::HeaderErrorTarget {
        Toplevel* toplevel;
        explicit Raiser(Toplevel* t) : toplevel(t) {}
        void raiseHeaderError(int32_t code, const std::string& text) override {
            toplevel->raiseArgumentErrorNamed(code, text.c_str());
        }
    } raiser(t);
    // Application content decides by its request's shouldFilterHTTPHeader,
    // which the final class answers with false for every name: no name is
    // refused by the list (the character rules still hold).
    struct ApplicationFilter : player::HeaderFilter {
        bool isDenied(const std::string&) const override { return false; }
    } filter;
    int32_t explicitType = 0;
    const std::string type =
        contentType_ ? std::string(UTF8StringCopy(contentType_.get()).c_str()) : std::string();
    std::string block = player::buildRequestHeaders(contentType_ ? type.c_str() : nullptr, list, &raiser,
                                                    appFeatures_ ? &filter : nullptr, &explicitType);
    if (block.size() > kLongestHeaderBlock) t->raiseArgumentError(kHeaderTooLongError);
    if (contentTypeGiven && appFeatures_) *contentTypeGiven = explicitType != 0;
    return block;
}

URLRequestObject::Credentials URLRequestObject::loginCredentials(const player::UrlResolution& url) {
    Credentials found;
    URLRequestDefaultsClass* defaults = requestDefaultsOf(this);
    if (!defaults) return found;
    const URLRequestDefaultsClass::Credentials entry = defaults->credentialsFor(url);
    if (!entry.found || entry.user.empty()) return found;
    found.found = true;
    found.user = entry.user;
    found.password = entry.password;
    return found;
}

std::string URLRequestObject::streamHeaderText(const std::optional<std::string>& block, bool get,
                                               bool contentTypeGiven) {
    if (!block) return std::string();
    const std::string& text = *block;
    const size_t firstLine = text.find("\r\n");
    std::string headers;
    if (!get || contentTypeGiven) headers += text.substr(0, firstLine);
    headers += "\r\n";
    for (size_t at = firstLine; at != std::string::npos;) {
        const size_t next = text.find("\r\n", at + 2);
        headers +=
            text.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2) + "\r\n";
        at = next;
    }
    if (headers == "\r\n") headers.clear();
    return headers;
}

URLRequestObject::LoadParts URLRequestObject::fillLoadRequest() {
    LoadParts parts;
    parts.hasDigest = digest_.has_value();
    parts.headerBlock = buildHeaderBlock(&parts.contentTypeGiven);
    parts.method = stringOf(method_.get()->atom());
    const player::UrlResolution resolved = resolveUrl();
    parts.url = resolved.url().empty() ? effectiveUrl() : resolved.url();
    parts.body = bodyBytes();
    parts.streamHeaders = streamHeaderText(parts.headerBlock, isGet(), parts.contentTypeGiven);
    parts.userAgent = userAgent_ ? std::string(UTF8StringCopy(userAgent_.get()).c_str()) : std::string();
    player::UrlStreamRequest::Options& options = parts.options;
    options.userAgent = parts.userAgent;
    options.handleCookies = manageCookies_;
    options.followRedirects = followRedirects_;
    options.useCache = useCache_;
    options.cacheResponse = cacheResponse_;
    options.timeoutMs = idleTimeout_;
    options.useCredentials = authenticate_;
    options.method = isGet() ? std::string("GET") : isPost() ? std::string("POST") : parts.method;
    options.alwaysSendContentType = isGet() && parts.contentTypeGiven;
    const Credentials credentials = loginCredentials(player::UrlResolution(parts.url));
    if (credentials.found) {
        options.userName = credentials.user;
        options.password = credentials.password;
    }
    // A signed library already in the cache is read from there; the cache
    // serves only a file whose SHA-256 is the digest (a file that is not is
    // dropped, and the load goes to the network).
    player::CorePlayer* player = requestPlayerOf(this);
    if (digest_ && player && player->globals() && player->fileManager()) {
        player::SecurityContext* caller = player::currentSecurityContext(toplevel());
        player::CrossDomainCache cache(&player->globals()->settings, player->fileManager(), nullptr);
        if (char* path = cache.lookup(digest_->data(), caller->url.host().c_str())) {
            parts.cachedLibrary = path;
            HXgc::systemFree(path);
        }
    }
    return parts;
}

} // namespace qvmplus
