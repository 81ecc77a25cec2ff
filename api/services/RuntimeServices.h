// What the application runtime answers the player's VM core: the
// permission check behind every runtime-only API, the application's id,
// version and resource folder, the program-store name, the runtime's
// support folder, the resolution of "app:" and "app-storage:" URLs and the
// publisher queries of the runtime's service class. Installed in the core
// as its API hook; it lives as long as the core.
//
// A root of the collector (made with new), so that the app-URL pattern it
// keeps stays alive. Operations that run script code do so in a TryFrame
// of their own, as runtime code (a code-context frame of the runtime
// toplevel on the core's stack), and turn a script error into their
// neutral answer: null, false or the empty string; checkPermission alone
// answers the error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "gc/GCRoot.h"
#include "player/core/PlayerHooks.h"

namespace qvmplus {
class RegExpObject;
class ScriptException;
class ScriptObject;
class String;
class Toplevel;
} // namespace qvmplus

namespace player {

class NimbraRuntime;
class PlayerQvmCore;
class SandboxDomain;

class RuntimeServices : public HXgc::GCRoot, public ApiHook {
public:
    using String = qvmplus::String;

    // The permissions application-sandbox code has.
    static constexpr const char* kApplicationPermissions[] = {
        "file",     "fileRead", "fileWrite", "fileAppstore", "filePathAccess",
        "fileTemp", "httpAll",  "html",      "window",       "screen"};
    static constexpr int32_t kMissingAppIdError = 2044;

    // Inside the core's collector.
    RuntimeServices(PlayerQvmCore* core, NimbraRuntime* runtime);
    ~RuntimeServices() override;

    // Null when code of the domain may use the permission; else the
    // SecurityError (its message the permission name) for the caller to throw.
    virtual qvmplus::ScriptException* checkPermission(String* name, const SandboxDomain* domain);
    // Error 2044 "missing appId" when the launch gave none.
    virtual String* applicationId();
    virtual String* applicationVersion();
    // Error 2007 without a resource folder, IllegalOperationError 2037 when
    // it has no path.
    virtual String* resourceDirectoryPath();
    // Null: the ids are invalid or this platform derives no name.
    virtual String* programStoreName();
    // The user's application-support folder with "Corvane/Nimbra", canonical.
    virtual String* runtimeSupportDirectory();
    // The file URL of an app: or app-storage: URL; null for any other URL.
    virtual String* appUrlToFileUrl(String* url);
    // A relative URL (no ":") against an app: or app-storage: base; null
    // when either does not qualify or the result would leave the folder.
    virtual String* resolveAppRelativeUrl(String* url, String* base);
    virtual bool isPublisherIdDeprecated();
    virtual String* publisherId();
    virtual String* verifiedPublisherId(int32_t kind);
    virtual String* verifiedAndDeprecatedPublisherId(int32_t kind);
    virtual String* applicationHash();
    virtual void setOwnerDomainTrusted(bool on) { ownerDomainTrusted_ = on ? 1 : 0; }
    virtual bool ownerDomainTrusted() { return ownerDomainTrusted_ != 0; }

    // Whether the URL starts with "app:/" or "app-storage:/" (case ignored),
    // by a RegExp pattern made for the test.
    bool matchesAppUrlPattern(String* url);
    bool patternCompiled() const { return patternCompiled_; }
    PlayerQvmCore* core() const { return core_; }

    // ---- The core's API hook
    qvmplus::ScriptException* isApiAvailable(String* apiName, qvmplus::ScriptObject* domain) override;
    String* resolveUrl(String* url) override { return appUrlToFileUrl(url); }
    String* resolveRelativeUrl(String* base, String* relative) override {
        return resolveAppRelativeUrl(relative, base);
    }

private:
    qvmplus::Toplevel* runtimeToplevel() const;
    // Calls the service class's function of that name (kind < 0: no
    // argument); undefined without one or when it throws.
    qvmplus::Atom callServiceFunction(const char* name, int32_t kind);
    String* serviceString(const char* name, int32_t kind);
    String* newString(const std::string& text);

    PlayerQvmCore* core_;
    NimbraRuntime* runtime_;
    bool patternCompiled_ = false;
    uint8_t ownerDomainTrusted_ = 0;
};

// The runtime's support folder under an application-support folder: the
// components "Corvane" and "Nimbra" appended, a "/" between components
// unless one is there, symbolic links resolved in at most 30 rounds (the
// path as joined when they cannot be).
std::string runtimeSupportPathUnder(const std::string& applicationSupport);

} // namespace player
