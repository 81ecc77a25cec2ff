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
    HXgc::GCMember<ScriptObject> credentials_;
};

} // namespace qvmplus
