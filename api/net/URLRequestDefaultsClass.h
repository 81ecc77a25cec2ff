// The native half of vantel.net:URLRequestDefaults: the credentials table
// its class keeps (an object whose keys are "host" or "host:port", each
// value an object with "user" and "pw") and the default user agent. The
// table answers a load of a URL: the entry named by the URL's host and
// port, and an entry of the bare host only for https on port 443, so that
// a password set for the secure site never goes to plain http.
#pragma once

#include <string>
#include <vector>

#include "gc/GCMember.h"
#include "vm/runtime/ClassClosure.h"

namespace player {
class UrlResolution;
}

namespace qvmplus {

class URLRequestDefaultsClass : public ClassClosure {
public:
    explicit URLRequestDefaultsClass(VTable* cvtable);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    ScriptObject* initLoginCredentials();
    String* initUA();

    // The transfer settings a new request copies, as the script half last
    // published them (its initial values until then).
    struct RequestSettings {
        bool followRedirects = true;
        bool manageCookies = true;
        bool authenticate = true;
        bool useCache = true;
        bool cacheResponse = true;
        double idleTimeout = 0;
    };
    void _publish(bool followRedirects, bool manageCookies, bool authenticate, bool useCache,
                  bool cacheResponse, double idleTimeout, String* userAgent);
    const RequestSettings& requestSettings() const { return settings_; }
    // The user agent a new request takes: the one set (the empty one
    // included), else the built-in one.
    String* userAgentForRequest();
    String* builtInUserAgent();

    struct Credentials {
        bool found = false;
        std::string user;
        std::string password;
    };
    // The entry for a load of url (main thread; reads script properties).
    Credentials credentialsFor(const player::UrlResolution& url);
    // The key order of the lookup: "host:port", then the bare host where
    // it may answer (https on 443 only). Empty for a URL without a host.
    static std::vector<std::string> credentialKeys(const player::UrlResolution& url);

private:
    HXgc::GCRCMember<ScriptObject> credentials_;
    RequestSettings settings_;
    HXgc::GCRCMember<String> userAgent_;
    HXgc::GCRCMember<String> builtInUserAgent_;
};

} // namespace qvmplus
