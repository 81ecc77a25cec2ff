#include "shell/player/CTRuntime.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "gc/GC.h"
#include "gc/GCAutoEnter.h"
#include "gc/GCHeap.h"
#include "gc/GCRoot.h"
#include "gc/HeapEnterFrame.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/security/SandboxDomain.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/UrlResolution.h"
#include "shell/player/CTEditStrings.h"
#include "shell/player/CTPlayer.h"
#include "shell/player/CTPlayerHolder.h"
#include "shell/support/CTAppDescriptor.h"

namespace ctshell {

namespace {

std::atomic<CTRuntime*> runtimeInstance{nullptr};
RuntimeExitDelegate* exitDelegate = nullptr;
const player::PlayerLibrary* runtimeLibrary = nullptr;
player::ToplevelHost* toplevelHost = nullptr;

void (*exitCleanup)() = nullptr;
// Set until a function is registered, and after it ran.
bool exitCleanupDone = true;
bool exitHookRegistered = false;

void destroyRuntimeInstance() {
    CTRuntime* runtime = runtimeInstance.exchange(nullptr);
    delete runtime;
}

// Work in a heap frame with the collector entered (none: outside any).
template <class Body>
bool inShellCollector(HXgc::GC* gc, Body&& body) {
    HXgc::GCSpinLock& enterLock = HXgc::GCHeap::instanceEnterLock();
    enterLock.acquire();
    HXgc::HeapEnterFrame frame;
    enterLock.release();
    return frame.run([&] {
        HXgc::GCAutoEnter scope(gc);
        body();
    });
}

} // namespace

void registerExitCleanup(void (*cleanup)()) {
    exitCleanup = cleanup;
    exitCleanupDone = false;
    if (!exitHookRegistered) {
        exitHookRegistered = true;
        std::atexit(runExitCleanup);
    }
}

void runExitCleanup() {
    if (exitCleanupDone) return;
    exitCleanupDone = true;
    if (exitCleanup) exitCleanup();
}

CTRuntime* CTRuntime::instance() {
    if (CTRuntime* runtime = runtimeInstance.load()) return runtime;
    auto* runtime = new CTRuntime();
    runtimeInstance.store(runtime);
    registerExitCleanup(destroyRuntimeInstance);
    return runtime;
}

bool CTRuntime::exists() {
    return runtimeInstance.load() != nullptr;
}

void CTRuntime::setExitDelegate(RuntimeExitDelegate* delegate) {
    exitDelegate = delegate;
}

void CTRuntime::setPlayerLibrary(const player::PlayerLibrary* library) {
    runtimeLibrary = library;
}

void CTRuntime::setToplevelHost(player::ToplevelHost* host) {
    toplevelHost = host;
}

CTRuntime::CTRuntime() : NimbraRuntime(nullptr) {
    HXgc::GCHeap::initEnterLock();
    if (!HXgc::GCHeap::instance()) HXgc::GCHeap::init(HXgc::GCHeapConfig());
    HXgc::GCHeap* heap = HXgc::GCHeap::instance();
    // A heap that refuses entry leaves the runtime without a collector.
    HXgc::GC* gc = nullptr;
    (void)inShellCollector(nullptr, [&] {
        gc = new HXgc::GC(heap, HXgc::GCConfig());
        root_ = new HXgc::GCRoot(gc, this, uint32_t(sizeof(CTRuntime)));
    });
    setCollector(gc);
    setInstance(this);
}

CTRuntime::~CTRuntime() {
    destroyInOrder();
}

void CTRuntime::destroyInOrder() {
    if (destroyed_) return;
    destroyed_ = true;
    shutdownPlayer();
    teardownRuntime();
    deleteRoot();
    collectFinally();
    deleteDeleteables();
    deleteHolder();
    deleteCollector();
    destroyHeap();
    CTRuntime* self = this;
    runtimeInstance.compare_exchange_strong(self, nullptr);
}

void CTRuntime::deleteRoot() {
    if (!root_) return;
    (void)inShellCollector(gc(), [&] { delete root_; });
    root_ = nullptr;
}

void CTRuntime::collectFinally() {
    if (HXgc::GC* collector = gc())
        (void)inShellCollector(collector, [&] { collector->collect(false, true); });
}

void CTRuntime::deleteCollector() {
    HXgc::GC* collector = gc();
    if (!collector) return;
    setCollector(nullptr);
    (void)inShellCollector(nullptr, [&] { delete collector; });
}

void CTRuntime::destroyHeap() {
    if (!HXgc::GCHeap::instance()) return;
    (void)HXgc::GCHeap::destroy();
    HXgc::GCHeap::resetEnterLock();
}

CTPlayerHolder* CTRuntime::holder() const {
    return static_cast<CTPlayerHolder*>(platformPlayer());
}

void CTRuntime::start(const std::u16string& applicationDirectory, const std::u16string& contentPath,
                      bool debuggerMode, bool debugBuiltin, const std::u16string* debugHost) {
    if (!gc()) return;
    CTPlayerHolder* made = CTPlayerHolder::current();
    if (!made) {
        made = new CTPlayerHolder(gc(), debuggerMode);
        setPlatformPlayer(made);
    }
    CTEditStrings::installFor(made->player());
    maker_ = player::PlayerToplevelMaker(toplevelHost);
    startCommon(applicationDirectory, contentPath, debuggerMode, debugBuiltin, debugHost, made->player(),
                runtimeLibrary, &maker_);
}

void CTRuntime::startPlatform(bool debuggerMode, bool debugBuiltin) {
    (void)debuggerMode;
    (void)debugBuiltin;
}

void CTRuntime::setExitCode(int32_t code) {
    if (!exitDelegate) return;
    exitDelegate->setExitCode(code);
    exitDelegate->setInSystemInitiatedExitSequence(false);
}

void CTRuntime::cancelSystemExit() {
    if (exitDelegate) exitDelegate->setInSystemInitiatedExitSequence(false);
}

void CTRuntime::setRootContentUrl(const std::string& url, qvmplus::Toplevel* toplevel) {
    player::CorePlayer* corePlayer = player();
    if (!corePlayer || !corePlayer->settings().securityContexts()) return;
    player::SecurityContext* context = corePlayer->settings().securityContexts()->contextForUrl(
        player::UrlResolution(url), maxContentVersion(), true, 1, nullptr, 0, nullptr, true);
    setContentContext(context);
    if (!context) return;
    if (player::SandboxDomain* domain = context->domain()) domain->codeContextOwner = toplevel;
    if (player::ScriptPlayer* root = corePlayer->rootPlayer()) root->setSecurityContext(context);
}

int32_t CTRuntime::incomingDebugPort() {
    return CTAppDescriptor::activeDescriptor().incomingDebugPort();
}

} // namespace ctshell
