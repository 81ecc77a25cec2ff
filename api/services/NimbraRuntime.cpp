#include "api/services/NimbraRuntime.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "api/services/AppUrlResolver.h"
#include "api/services/Deleteable.h"
#include "api/services/QVFPlayer.h"
#include "api/services/RuntimeServices.h"
#include "bytes/AsciiCase.h"
#include "gc/GC.h"
#include "gc/GCAutoEnter.h"
#include "gc/GCRoot.h"
#include "gc/HeapEnterFrame.h"
#include "gc/RCObject.h"
#include "host/foundation/FileManager.h"
#include "host/security/HostSecCrypto.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerHooks.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/SettingsManager.h"
#include "player/core/WindowInitOptions.h"
#include "player/foundation/CTFileManager.h"
#include "player/foundation/RandomBytes.h"
#include "player/foundation/VantelFileString.h"
#include "player/security/SandboxDomain.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/UrlResolution.h"
#include "vm/bytecode/DomainEnv.h"
#include "vm/core/CodeContext.h"
#include "vm/core/CodeContextFrame.h"
#include "vm/core/ScriptException.h"
#include "vm/core/StackTrace.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace player {

using qvmplus::Atom;
using qvmplus::String;

// The runtime's managed members, scanned as a root of its collector. The
// counted ones hold a reference.
class NimbraRuntime::Members : public HXgc::GCRoot {
public:
    explicit Members(HXgc::GC* gc) : GCRoot(gc) {}
    ~Members() override { releaseCounted(); }

    void releaseCounted() {
        store(serviceClass, nullptr);
        store(applicationDirectory, nullptr);
        store(applicationVersion, nullptr);
    }
    template <class T>
    static void store(T*& field, std::type_identity_t<T>* value) {
        if (value) HXgc::RCObject::incrementRef(value);
        if (field) HXgc::RCObject::decrementRef(field);
        field = value;
    }

    qvmplus::ClassClosure* serviceClass = nullptr;
    qvmplus::Toplevel* toplevel = nullptr;
    qvmplus::Toplevel* runtimeToplevel = nullptr;
    String* applicationDirectory = nullptr;
    String* applicationVersion = nullptr;
    qvmplus::Domain* domain = nullptr;
    qvmplus::DomainEnv* domainEnv = nullptr;
    qvmplus::CodeContext* codeContext = nullptr;
};

namespace {

std::atomic<NimbraRuntime*> registeredRuntime{nullptr};
std::atomic<bool> runtimeStarted{false};
runtime::DeleteableHolder<VantelFileString>* initialContent = nullptr;

// The registry entry of the initial-content path: the slot is cleared with
// the object.
class InitialContentPath : public runtime::DeleteableHolder<VantelFileString> {
public:
    using DeleteableHolder::DeleteableHolder;
    ~InitialContentPath() override {
        if (initialContent == this) initialContent = nullptr;
    }
};

std::string utf8OfUtf16(const std::u16string& text) {
    VantelFileString path;
    path.assignUtf16(text.c_str());
    return path.utf8();
}

// The SHA-256 of the file's bytes in lower-case hex; empty when it cannot
// be read whole.
std::string digestOfFile(const std::string& path) {
    std::FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (!file) return std::string();
    hostsec::Sha256Context hash;
    unsigned char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) hash.update(buffer, n);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return std::string();
    uint8_t digest[hostsec::Sha256Context::kDigestLength];
    hash.finish(digest);
    return hexEncode(digest, sizeof digest);
}

// Work in a heap frame of its own with the collector entered, outside the
// player (the teardown's).
template <class Body>
void inRuntimeCollector(HXgc::GC* gc, Body&& body) {
    HXgc::HeapEnterFrame frame;
    frame.run([&] {
        HXgc::GCAutoEnter scope(gc);
        body();
    });
}

} // namespace

NimbraRuntime* NimbraRuntime::instance() {
    return registeredRuntime.load();
}

void NimbraRuntime::setInstance(NimbraRuntime* runtime) {
    registeredRuntime.store(runtime);
}

bool NimbraRuntime::isStarted() {
    return runtimeStarted.load();
}

VantelFileString* NimbraRuntime::initialContentPath() {
    return initialContent ? &initialContent->value() : nullptr;
}

NimbraRuntime::NimbraRuntime(HXgc::GC* gc) : gc_(gc), members_(nullptr) {}

NimbraRuntime::~NimbraRuntime() {
    // A platform's destructor runs teardown first; what is left here goes
    // without a player.
    if (members_ && gc_)
        inRuntimeCollector(gc_, [&] {
            delete members_;
            members_ = nullptr;
        });
    if (registeredRuntime.load() == this) registeredRuntime.store(nullptr);
}

qvmplus::Toplevel* NimbraRuntime::toplevel() const {
    return members_ ? members_->toplevel : nullptr;
}
qvmplus::Toplevel* NimbraRuntime::runtimeToplevel() const {
    return members_ ? members_->runtimeToplevel : nullptr;
}
qvmplus::CodeContext* NimbraRuntime::codeContext() const {
    return members_ ? members_->codeContext : nullptr;
}
qvmplus::DomainEnv* NimbraRuntime::domainEnv() const {
    return members_ ? members_->domainEnv : nullptr;
}
qvmplus::Domain* NimbraRuntime::domain() const {
    return members_ ? members_->domain : nullptr;
}
String* NimbraRuntime::applicationDirectory() const {
    return members_ ? members_->applicationDirectory : nullptr;
}
qvmplus::ClassClosure* NimbraRuntime::serviceClass() const {
    return members_ ? members_->serviceClass : nullptr;
}
String* NimbraRuntime::applicationVersion() const {
    return members_ ? members_->applicationVersion : nullptr;
}
void NimbraRuntime::setApplicationVersion(const std::string& version) {
    if (members_ && core_)
        Members::store(members_->applicationVersion,
                       core_->stringFromUTF8(version.c_str(), int32_t(version.size())));
}

// ---- Start

void NimbraRuntime::startCommon(const std::u16string& applicationDirectory, const std::u16string& contentPath,
                                bool debuggerMode, bool debugBuiltin, const std::u16string* debugHost,
                                CorePlayer* player, const PlayerLibrary* library,
                                PlayerToplevelFactory* factory) {
    debuggerMode_ = debuggerMode;
    player_ = player;
    if (!player) return;
    if (player->isClosePending()) {
        player->closeNow();
        return;
    }
    // An out-of-memory abort in any step ends the start at the entry frame.
    (void)enterPlayer(*player, [&] {
        startInPlayer(applicationDirectory, contentPath, debugBuiltin, debugHost, library, factory);
    });
}

void NimbraRuntime::startInPlayer(const std::u16string& applicationDirectory,
                                  const std::u16string& contentPath, bool debugBuiltin,
                                  const std::u16string* debugHost, const PlayerLibrary* library,
                                  PlayerToplevelFactory* factory) {
    HXgc::GC* gc = player_->legacyCollector();
    if (!members_) members_ = new Members(gc);
    factory_ = factory;

    // The runtime's own content file, its own root.
    maxContentVersion_ = kMaxContentVersion;
    scriptPlayer_ = new ScriptPlayer(&player_->contentHost());
    scriptPlayer_->initRoot();
    scriptPlayer_->setRuntime(true);
    player_->application().setRuntime(this);
    scriptPlayer_->setContentVersion(kRuntimeContentVersion);

    core_ = new PlayerQvmCore(player_, gc, debuggerMode_, library, factory);
    player_->adoptVmCore(core_);
    if (ScriptPlayer* root = player_->rootPlayer()) root->setContentVersion(kRuntimeContentVersion);

    // The runtime sandbox: type runtime, privileged, everything allowed.
    SecurityContext* context = player_->settings().securityContexts()->contextForUrl(
        UrlResolution(kRuntimeNamespaceUri), kRuntimeContextVersion, false, 1, nullptr, 0, nullptr, true);
    if (context) {
        if (SandboxDomain* domain = context->domain()) {
            domain->makeRuntime(nullptr);
            domain->privileged = true;
        }
    }
    runtimeContext_ = context;
    scriptPlayer_->setSecurityContext(context);

    qvmplus::Toplevel* toplevel = core_->toplevelForPlayer(scriptPlayer_);
    members_->toplevel = toplevel;
    members_->runtimeToplevel = toplevel;
    members_->codeContext = factory && toplevel ? factory->codeContextOf(toplevel) : nullptr;
    members_->domainEnv = members_->codeContext ? members_->codeContext->domainEnv : nullptr;
    members_->domain = members_->domainEnv ? members_->domainEnv->domain() : nullptr;
    if (members_->domainEnv) scriptPlayer_->setContentDomainEnv(members_->domainEnv);

    Members::store(
        members_->applicationDirectory,
        core_->stringFromUTF16(applicationDirectory.c_str(), int32_t(applicationDirectory.size())));
    applicationDirectoryPath_ = utf8OfUtf16(applicationDirectory);
    if (storageDirectory_.empty()) {
        storageDirectory_ = defaultStorageDirectory(std::string(), std::string());
        storageDirectoryDefaulted_ = true;
    }
    applicationHash_ = digestOfFile(utf8OfUtf16(contentPath));
    if (!initialContent) {
        VantelFileString path;
        path.assignUtf16(contentPath.c_str());
        initialContent = new InitialContentPath(path);
    }

    services_ = new RuntimeServices(core_, this);
    core_->setApiHook(services_);

    {
        qvmplus::TryFrame frame(core_);
        try {
            runPlatformStart(debugBuiltin, debugHost);
        } catch (const qvmplus::ScriptThrow& e) {
            frame.resumeAfterThrow();
            qvmplus::ScriptException* error = e.exception;
            // The error on the console, then its stack trace when kept.
            qvmplus::TryFrame printFrame(core_);
            printFrame.setKind(qvmplus::TryFrame::kCatchAllToo);
            try {
                if (error && !(error->flags & qvmplus::ScriptException::kSeenByDebugger)) {
                    core_->console.writeCString(
                        qvmplus::UTF8StringCopy(core_->atomToString(error->atom())).c_str());
                    core_->console.writeCString("\n");
                }
                String* trace = error && error->stackTrace() && core_->stackTracesFromCallFrames()
                                    ? error->stackTrace()->renderText(core_)
                                    : nullptr;
                if (trace && trace->length() > 0) {
                    core_->console.writeCString(qvmplus::UTF8StringCopy(trace).c_str());
                    core_->console.writeCString("\n");
                }
            } catch (const qvmplus::ScriptThrow&) {
                printFrame.resumeAfterThrow();
            }
        }
    }
    runtimeStarted.store(true);
}

void NimbraRuntime::runPlatformStart(bool debugBuiltin, const std::u16string* debugHost) {
    startPlatform(debuggerMode_, debugBuiltin);
    if (!debuggerMode_) return;
    DebuggerConnection connection;
    connection.player = player_;
    if (SettingsManager* settings = player_->settings().manager()) {
        connection.localhost = settings->getBoolSetting("debuggerLocalhost");
        connection.machine = settings->getStringSetting("debuggerMachine");
        connection.dontShow = settings->getBoolSetting("debuggerDontShow");
        connection.listen = settings->getBoolSetting("debuggerListenForConnection");
        connection.port = settings->getIntSetting("debuggerPort");
    }
    // The application descriptor decides whether to listen.
    connection.port = incomingDebugPort();
    connection.listen = connection.port != -1;
    if (debugHost) {
        connection.localhost = false;
        connection.dontShow = false;
        connection.machine = utf8OfUtf16(*debugHost);
    } else {
        connection.dontShow = true;
    }
    startDebugger(connection);
}

// ---- Reset and teardown

void NimbraRuntime::reset() {
    runtimeStarted.store(false);
    if (members_) {
        members_->toplevel = nullptr;
        members_->runtimeToplevel = nullptr;
        members_->domain = nullptr;
        members_->domainEnv = nullptr;
        members_->codeContext = nullptr;
        members_->releaseCounted();
    }
    runtimeContext_ = nullptr;
    contentContext_ = nullptr;
    // The player may outlive the runtime (a player it does not own): it
    // keeps no pointer to it. Every teardown resets while the player is
    // still there.
    if (player_ && player_->application().runtime() == this) player_->application().setRuntime(nullptr);
    player_ = nullptr;
    core_ = nullptr;
    scriptPlayer_ = nullptr;
}

void NimbraRuntime::teardown() {
    teardownPlayer();
    teardownBase();
    teardownDeleteables();
    teardownHolder();
}

void NimbraRuntime::teardownPlayer() {
    CorePlayer* player = platformPlayer_ ? platformPlayer_->player() : player_;
    if (player && scriptPlayer_)
        (void)enterPlayer(*player, [&] { scriptPlayer_->setSecurityContext(nullptr); });
    if (player) player->shutdown();
}

void NimbraRuntime::teardownBase() {
    ScriptPlayer* own = scriptPlayer_;
    if (gc_ && members_)
        inRuntimeCollector(gc_, [&] { reset(); });
    else
        reset();
    delete own;
    if (gc_ && members_)
        inRuntimeCollector(gc_, [&] {
            delete members_;
            members_ = nullptr;
        });
}

void NimbraRuntime::teardownDeleteables() {
    runtime::deleteAllDeleteables();
}

void NimbraRuntime::teardownHolder() {
    // The holder deletes the player, and the player its VM core, which
    // no longer asks the services.
    delete platformPlayer_;
    platformPlayer_ = nullptr;
    if (services_) {
        if (gc_)
            inRuntimeCollector(gc_, [&] { delete services_; });
        else
            delete services_;
        services_ = nullptr;
    }
}

// ---- Launch functions

qvmplus::ScriptObject* NimbraRuntime::createInitialWindow(qvmplus::ScriptObject* options, String* title) {
    qvmplus::Toplevel* toplevel = runtimeToplevel();
    if (!core_ || !toplevel) return nullptr;
    qvmplus::ClassClosure* optionsClass =
        core_->playerClass(toplevel, "vantel.display:NativeWindowInitOptions");
    qvmplus::ClassClosure* windowClass = core_->playerClass(toplevel, "vantel.display:NativeWindow");
    if (!optionsClass || !windowClass) return nullptr;
    Atom none[1] = {qvmplus::nullObjectAtom};
    Atom initOptions = optionsClass->construct(0, none);
    // The launch record's three choices and four flags, in record order.
    static const char* const kOptionNames[] = {"type",        "systemChrome", "renderMode", "transparent",
                                               "minimizable", "maximizable",  "resizable"};
    // An option the record leaves out keeps its default (undefined would
    // read as null, which the choices refuse with 2004).
    if (options)
        for (const char* name : kOptionNames) {
            String* key = core_->internStaticLatin1(name);
            const Atom value = toplevel->getPublicProperty(options->atom(), key);
            if (!qvmplus::atomIsUndefined(value)) toplevel->setPublicProperty(initOptions, key, value);
        }
    Atom argv[2] = {qvmplus::nullObjectAtom, initOptions};
    Atom window = windowClass->construct(1, argv);
    toplevel->setPublicProperty(window, core_->internStaticLatin1("title"),
                                (title ? title : core_->emptyString())->atom());
    return qvmplus::QvmCore::atomToScriptObject(window);
}

qvmplus::ScriptObject* NimbraRuntime::createNativeApplication() {
    qvmplus::Toplevel* toplevel = runtimeToplevel();
    if (!core_ || !toplevel) return nullptr;
    qvmplus::ClassClosure* applicationClass =
        core_->playerClass(toplevel, "vantel.desktop:NativeApplication");
    if (!applicationClass) return nullptr;
    qvmplus::CodeContextFrame code(core_, codeContext());
    Atom argv[1] = {qvmplus::nullObjectAtom};
    qvmplus::ScriptObject* application =
        qvmplus::QvmCore::atomToScriptObject(applicationClass->construct(0, argv));
    core_->createNativeApplication(application, core_->internStaticLatin1(kRuntimeVersion),
                                   kRuntimePatchLevel, launchFlag_);
    return application;
}

String* NimbraRuntime::currentDirectoryPath(PlayerQvmCore* core) {
    char buffer[4096];
    if (!core || !getcwd(buffer, sizeof buffer)) return core ? core->emptyString() : nullptr;
    return core->stringFromUTF8(buffer, int32_t(std::strlen(buffer)));
}

qvmplus::ScriptObject* NimbraRuntime::newFile(String* path) {
    qvmplus::Toplevel* toplevel = runtimeToplevel();
    if (!core_ || !toplevel) return nullptr;
    qvmplus::ClassClosure* fileClass = core_->playerClass(toplevel, "vantel.filesystem:File");
    if (!fileClass) return nullptr;
    qvmplus::CodeContextFrame code(core_, codeContext());
    Atom argv[2] = {qvmplus::nullObjectAtom, path ? path->atom() : qvmplus::nullStringAtom};
    return qvmplus::QvmCore::atomToScriptObject(fileClass->construct(1, argv));
}

qvmplus::ScriptObject* NimbraRuntime::newInvokeEvent(String* type, bool bubbles, bool cancelable,
                                                     Atom currentDirectory, Atom arguments, String* reason) {
    qvmplus::Toplevel* toplevel = runtimeToplevel();
    if (!core_ || !toplevel) return nullptr;
    qvmplus::ClassClosure* eventClass = core_->playerClass(toplevel, "vantel.events:InvokeEvent");
    if (!eventClass) return nullptr;
    Atom argv[7] = {qvmplus::nullObjectAtom,
                    type ? type->atom() : qvmplus::nullStringAtom,
                    bubbles ? qvmplus::trueAtom : qvmplus::falseAtom,
                    cancelable ? qvmplus::trueAtom : qvmplus::falseAtom,
                    currentDirectory,
                    arguments,
                    reason ? reason->atom() : qvmplus::nullStringAtom};
    return qvmplus::QvmCore::atomToScriptObject(eventClass->construct(6, argv));
}

void NimbraRuntime::setApplicationIdentity(qvmplus::Toplevel* toplevel, String* applicationId,
                                           String* publisherId) {
    if (!core_) return;
    core_->setApplicationId(applicationId);
    core_->setPublisherId(publisherId);
    // The storage folder is the application's own once it has its ids.
    if (storageDirectoryDefaulted_)
        storageDirectory_ = defaultStorageDirectory(
            applicationId ? std::string(qvmplus::UTF8StringCopy(applicationId).c_str()) : std::string(),
            publisherId ? std::string(qvmplus::UTF8StringCopy(publisherId).c_str()) : std::string());
    core_->setRuntimeVersion(core_->internStaticLatin1(kRuntimeVersion), kRuntimePatchLevel, launchFlag_);
    core_->setRuntimeCodeContext(factory_ && toplevel ? factory_->codeContextOf(toplevel) : nullptr);
}

std::string NimbraRuntime::defaultStorageDirectory(const std::string& applicationId,
                                                   const std::string& publisherId) {
    const auto support = hostfoundation::FileManager::searchPathForDirectories(
        hostfoundation::FileManager::Directory::ApplicationSupport, true);
    if (support.empty()) return std::string();
    std::string folder = support.front();
    if (!applicationId.empty())
        folder += "/" + applicationId + (publisherId.empty() ? "" : "." + publisherId);
    return folder + "/Local Store";
}

int32_t NimbraRuntime::apiLevelForContentVersion(int32_t version) {
    static const int32_t kLevels[] = {1, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31};
    int32_t index = version - 9;
    if (index < 0) index = 0;
    return index > 12 ? 33 : kLevels[index];
}

std::optional<int32_t> NimbraRuntime::contentVersionOfAppUrl(const std::string& url) {
    if (url.size() < 4) return std::nullopt;
    if (!bytes::asciiStartsIgnoringCase(url, "app:")) return std::nullopt;
    const auto path = AppUrlResolver(applicationDirectoryPath_, storageDirectory_).nativePath(url);
    if (!path) return std::nullopt;
    uint8_t header[4] = {0, 0, 0, 0};
    CTFileManager fallback;
    CTFileManager* files = player_ && player_->fileManager() ? player_->fileManager() : &fallback;
    if (!readFileExact(files, path->c_str(), header, 4)) return std::nullopt;
    const bool signature =
        (header[0] == 'U' || header[0] == 'C' || header[0] == 'Z') && header[1] == 'Q' && header[2] == 'V';
    if (!signature || header[3] == 0) return std::nullopt;
    return int32_t(header[3]);
}

std::optional<int32_t> NimbraRuntime::rootContentApiLevel(std::optional<int32_t> version, int32_t maxVersion,
                                                          bool allowNewer, int32_t requested) {
    int32_t used = version.value_or(maxVersion);
    if (used > maxVersion) {
        if (!allowNewer) return std::nullopt;
        used = maxVersion;
    }
    return std::min(requested, apiLevelForContentVersion(used));
}

bool NimbraRuntime::limitApiVersionForContent(const std::string& url, int32_t* requested) {
    const auto level =
        rootContentApiLevel(contentVersionOfAppUrl(url), maxContentVersion_, allowNewerContent_, *requested);
    if (!level) return false;
    *requested = *level;
    if (player_ && player_->application().apiLevel() > *requested)
        player_->application().setApiLevel(*requested);
    return true;
}

} // namespace player
