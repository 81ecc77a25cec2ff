// The application runtime: one per process, made and registered by the
// platform, started once with the application folder and the initial
// content. Starting builds what the runtime's own code runs in before any
// application content exists: a content file of its own (bound as its own
// root), the player's VM core, the runtime's security context (sandbox
// "runtime", privileged, everything allowed), its toplevel and code
// context, and the RuntimeServices the core asks about the application.
// It also holds the launch functions the platform's launch code calls and
// the content-version limit for content loaded from an app: URL.
//
// Platforms derive from it: start makes the platform player's holder and
// calls startCommon; startPlatform runs inside the start; setExitCode ends
// the application with a code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "vm/core/Atom.h"

namespace HXgc {
class GC;
class GCRoot;
} // namespace HXgc

namespace qvmplus {
class ClassClosure;
class CodeContext;
class Domain;
class DomainEnv;
class ScriptObject;
class String;
class Toplevel;
} // namespace qvmplus

namespace player {

class CorePlayer;
class PlayerLibrary;
class PlayerQvmCore;
class PlayerToplevelFactory;
class QVFPlayer;
class RuntimeServices;
class ScriptPlayer;
class SecurityContext;
class VantelFileString;

// Who the debugger connects to, from the player's settings and the
// application descriptor.
struct DebuggerConnection {
    CorePlayer* player = nullptr;
    bool localhost = true;
    std::string machine;
    bool dontShow = true;
    bool listen = false;
    int32_t port = 0;
};

class NimbraRuntime {
public:
    static constexpr int32_t kMaxContentVersion = 22;
    static constexpr int32_t kRuntimeContentVersion = 13;
    // The version of the runtime's security context.
    static constexpr int32_t kRuntimeContextVersion = 11;
    static constexpr const char* kRuntimeVersion = "3.9.0.1380";
    static constexpr int32_t kRuntimePatchLevel = 1380;
    // The runtime's own namespace: a reserved host no content can load from.
    static constexpr const char* kRuntimeNamespaceUri = "https://runtime.nimbra.invalid/runtime";

    // The runtime the platform registered, or null.
    static NimbraRuntime* instance();
    static void setInstance(NimbraRuntime* runtime);
    // Set at the end of a start, cleared by reset.
    static bool isStarted();
    // The initial content's path, made by the first start (null before).
    static VantelFileString* initialContentPath();

    explicit NimbraRuntime(HXgc::GC* gc);
    virtual ~NimbraRuntime();
    NimbraRuntime(const NimbraRuntime&) = delete;
    NimbraRuntime& operator=(const NimbraRuntime&) = delete;

    // debugHost null: none.
    virtual void start(const std::u16string& applicationDirectory, const std::u16string& contentPath,
                       bool debuggerMode, bool debugBuiltin, const std::u16string* debugHost) = 0;
    virtual void startPlatform(bool debuggerMode, bool debugBuiltin) = 0;
    void requestExit(int32_t code) { setExitCode(code); }
    void exitApplication(int32_t code) { setExitCode(code); }
    virtual void setExitCode(int32_t code) = 0;

    // ---- Launch functions (called with the runtime's toplevel)

    // A NativeWindow made from the launch options, titled; null when the
    // player library has no window classes.
    qvmplus::ScriptObject* createInitialWindow(qvmplus::ScriptObject* options, qvmplus::String* title);
    // Constructs the one NativeApplication in the runtime's toplevel and
    // hands it to the core with the runtime version; null without the class.
    qvmplus::ScriptObject* createNativeApplication();
    // The current directory the player's file manager reports.
    qvmplus::String* currentDirectoryPath(PlayerQvmCore* core);
    // A File of the path (constructed as script code would); null without
    // the class.
    qvmplus::ScriptObject* newFile(qvmplus::String* path);
    // An InvokeEvent of these six arguments; null without the class.
    qvmplus::ScriptObject* newInvokeEvent(qvmplus::String* type, bool bubbles, bool cancelable,
                                          qvmplus::Atom currentDirectory, qvmplus::Atom arguments,
                                          qvmplus::String* reason);
    // The ids into the core, then the runtime version, patch level and
    // flag, then the toplevel's code context.
    void setApplicationIdentity(qvmplus::Toplevel* toplevel, qvmplus::String* applicationId,
                                qvmplus::String* publisherId);
    // False when content at the URL is newer than the runtime allows (and
    // newer content is not allowed); else lowers *requested and the player's
    // API level to the content's API level.
    bool limitApiVersionForContent(const std::string& url, int32_t* requested);
    // The API level of a content version.
    static int32_t apiLevelForContentVersion(int32_t version);
    // The API level a root content of this version (none: unreadable header,
    // taken as the maximum) runs at when `requested` is asked for; none when
    // it is newer than the maximum and newer content is not allowed.
    static std::optional<int32_t> rootContentApiLevel(std::optional<int32_t> version, int32_t maxVersion,
                                                      bool allowNewer, int32_t requested);
    // The content version in the header of the file an app: URL names;
    // none when it is no app: URL, the file is short or no content file.
    std::optional<int32_t> contentVersionOfAppUrl(const std::string& url);

    // ---- State

    HXgc::GC* gc() const { return gc_; }
    CorePlayer* player() const { return player_; }
    PlayerQvmCore* core() const { return core_; }
    ScriptPlayer* scriptPlayer() const { return scriptPlayer_; }
    qvmplus::Toplevel* toplevel() const;
    qvmplus::Toplevel* runtimeToplevel() const;
    qvmplus::CodeContext* codeContext() const;
    qvmplus::DomainEnv* domainEnv() const;
    qvmplus::Domain* domain() const;
    qvmplus::String* applicationDirectory() const;
    SecurityContext* runtimeContext() const { return runtimeContext_; }
    SecurityContext* contentContext() const { return contentContext_; }
    void setContentContext(SecurityContext* context) { contentContext_ = context; }
    RuntimeServices* services() const { return services_; }
    QVFPlayer* platformPlayer() const { return platformPlayer_; }
    qvmplus::ClassClosure* serviceClass() const;
    int32_t maxContentVersion() const { return maxContentVersion_; }
    bool allowNewerContent() const { return allowNewerContent_; }
    void setAllowNewerContent(bool on) { allowNewerContent_ = on; }
    bool debuggerMode() const { return debuggerMode_; }
    const std::optional<DebuggerConnection>& debuggerConnection() const { return debuggerConnection_; }
    // The launch's application version and the storage folder of
    // app-storage: URLs (by default the support folder's "Local Store").
    qvmplus::String* applicationVersion() const;
    void setApplicationVersion(const std::string& version);
    const std::string& applicationDirectoryPath() const { return applicationDirectoryPath_; }
    const std::string& storageDirectory() const { return storageDirectory_; }
    void setStorageDirectory(std::string path) {
        storageDirectory_ = std::move(path);
        storageDirectoryDefaulted_ = false;
    }
    // The application's digest: the SHA-256 of its root content file as
    // the start read it, in lower-case hex; empty when the file could not
    // be read.
    const std::string& applicationHash() const { return applicationHash_; }
    // The application-support folder's "ID[.PUBLISHER]/Local Store" (the
    // folder's "Local Store" before the ids are known); empty when the file
    // manager has no such folder.
    static std::string defaultStorageDirectory(const std::string& applicationId,
                                               const std::string& publisherId);

protected:
    // The common start: the player given is the platform player's. library
    // and factory make the core's toplevels.
    void startCommon(const std::u16string& applicationDirectory, const std::u16string& contentPath,
                     bool debuggerMode, bool debugBuiltin, const std::u16string* debugHost,
                     CorePlayer* player, const PlayerLibrary* library, PlayerToplevelFactory* factory);
    void setPlatformPlayer(QVFPlayer* holder) { platformPlayer_ = holder; }
    // Clears the started flag and what the start made (the core stays with
    // the player that owns it).
    void reset();
    // The runtime's part of the teardown, inside no entry: the player shut
    // down, reset, the root deleted, every Deleteable deleted, the platform
    // player's holder deleted. The platform then deletes the collector and
    // tears the heap down. Its steps, for platforms that put steps of their
    // own between them:
    void teardown();
    // The player shut down (the runtime's content leaves its context first).
    void teardownPlayer();
    // reset, the runtime's content file and its managed members deleted.
    void teardownBase();
    void teardownDeleteables();
    // The holder (with the player and its VM core), then the services.
    void teardownHolder();
    void setCollector(HXgc::GC* gc) { gc_ = gc; }
    // What the application descriptor says about the debugger port (-1:
    // none).
    virtual int32_t incomingDebugPort() { return -1; }
    // The player's debugger start; this system has no debugger, so the
    // record is only kept.
    virtual void startDebugger(const DebuggerConnection& connection) { debuggerConnection_ = connection; }

private:
    class Members;

    void startInPlayer(const std::u16string& applicationDirectory, const std::u16string& contentPath,
                       bool debugBuiltin, const std::u16string* debugHost, const PlayerLibrary* library,
                       PlayerToplevelFactory* factory);
    void runPlatformStart(bool debugBuiltin, const std::u16string* debugHost);

    HXgc::GC* gc_;
    Members* members_;
    bool debuggerMode_ = false;
    bool allowNewerContent_ = false;
    int32_t maxContentVersion_ = 0;
    CorePlayer* player_ = nullptr;
    PlayerQvmCore* core_ = nullptr;
    ScriptPlayer* scriptPlayer_ = nullptr;
    SecurityContext* runtimeContext_ = nullptr;
    SecurityContext* contentContext_ = nullptr;
    RuntimeServices* services_ = nullptr;
    QVFPlayer* platformPlayer_ = nullptr;
    PlayerToplevelFactory* factory_ = nullptr;
    bool launchFlag_ = false;
    std::optional<DebuggerConnection> debuggerConnection_;
    std::string applicationDirectoryPath_;
    std::string storageDirectory_;
    bool storageDirectoryDefaulted_ = false;
    std::string applicationHash_;
};

} // namespace player
