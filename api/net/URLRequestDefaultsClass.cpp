#include "api/net/URLRequestDefaultsClass.h"

#include <vector>

#include "player/core/PlayerQvmCore.h"
#include "player/security/UrlResolution.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/ObjectClass.h"
#include "vm/core/QvmCore.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

constexpr const char* kUserAgentFormat =
    "Mozilla/5.0 (iOS; U; %s) AppleWebKit/533.19.4 (KHTML, like Gecko) CorvaneNimbra/3.9";

} // namespace

URLRequestDefaultsClass::URLRequestDefaultsClass(VTable* cvtable) : ClassClosure(cvtable) {}

bool URLRequestDefaultsClass::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ClassClosure::gcTrace(gc, cursor);
    if (cursor == 0) {
        credentials_.trace(gc);
        userAgent_.trace(gc);
        builtInUserAgent_.trace(gc);
    }
    return more;
}

void URLRequestDefaultsClass::_publish(bool followRedirects, bool manageCookies, bool authenticate,
                                       bool useCache, bool cacheResponse, double idleTimeout,
                                       String* userAgent) {
    settings_ =
        RequestSettings{followRedirects, manageCookies, authenticate, useCache, cacheResponse, idleTimeout};
    userAgent_ = userAgent;
}

String* URLRequestDefaultsClass::builtInUserAgent() {
    if (!builtInUserAgent_) builtInUserAgent_ = initUA();
    return builtInUserAgent_;
}

String* URLRequestDefaultsClass::userAgentForRequest() {
    return userAgent_ ? userAgent_.get() : builtInUserAgent();
}

ScriptObject* URLRequestDefaultsClass::initLoginCredentials() {
    if (!credentials_) credentials_ = static_cast<ObjectClass*>(toplevel()->objectClass())->newObject();
    return credentials_.get();
}

String* URLRequestDefaultsClass::initUA() {
    // The first of the system's languages names the locale.
    std::string language = "en";
    Toplevel* t = toplevel();
    auto* core = dynamic_cast<player::PlayerQvmCore*>(this->core());
    if (ClassClosure* capabilities = core ? core->playerClass(t, "vantel.system:Capabilities") : nullptr) {
        TryFrame frame(this->core());
        try {
            const Atom list =
                t->getPublicProperty(capabilities->atom(), this->core()->internStaticLatin1("languages"));
            if (auto* array = dynamic_cast<ArrayObject*>(QvmCore::atomToScriptObject(list)))
                if (array->getLength() > 0 && atomIsString(array->getPropertyByIndex(0)))
                    language =
                        UTF8StringCopy(this->core()->atomToString(array->getPropertyByIndex(0))).c_str();
            frame.leave();
        } catch (const ScriptThrow&) {
            frame.resumeAfterThrow();
        }
    }
    std::string text = kUserAgentFormat;
    text.replace(text.find("%s"), 2, language);
    return this->core()->internFromUTF8(text.c_str(), -1);
}

std::vector<std::string> URLRequestDefaultsClass::credentialKeys(const player::UrlResolution& url) {
    std::vector<std::string> keys;
    const std::string& host = url.host();
    if (host.empty()) return keys;
    int port = url.port();
    if (port <= 0) port = url.schemePort();
    if (port > 0) keys.push_back(host + ":" + std::to_string(port));
    // A bare host names the secure site only.
    if (url.scheme() == "https" && port == 443) keys.push_back(host);
    return keys;
}

URLRequestDefaultsClass::Credentials
URLRequestDefaultsClass::credentialsFor(const player::UrlResolution& url) {
    Credentials found;
    ScriptObject* table = credentials_.get();
    if (!table) return found;
    Toplevel* t = toplevel();
    QvmCore* c = core();
    TryFrame frame(c);
    try {
        for (const std::string& key : credentialKeys(url)) {
            ScriptObject* entry = QvmCore::atomToScriptObject(
                t->getPublicProperty(table->atom(), c->internFromUTF8(key.c_str(), -1)));
            if (!entry) continue;
            found.found = true;
            const Atom user = t->getPublicProperty(entry->atom(), c->internStaticLatin1("user"));
            const Atom pw = t->getPublicProperty(entry->atom(), c->internStaticLatin1("pw"));
            if (atomIsString(user)) found.user = UTF8StringCopy(c->atomToString(user)).c_str();
            if (atomIsString(pw)) found.password = UTF8StringCopy(c->atomToString(pw)).c_str();
            break;
        }
        frame.leave();
    } catch (const ScriptThrow&) {
        frame.resumeAfterThrow();
    }
    return found;
}

} // namespace qvmplus
