#include "player/foundation/CTGlobals.h"

#include <cstring>

#include "gc/GCHeap.h"
#include "player/foundation/ASyncManager.h"
#include "player/foundation/BackgroundThreadManager.h"
#include "player/foundation/CStringUtils.h"
#include "player/foundation/CTFileManager.h"
#include "player/foundation/ConfigReader.h"
#include "player/foundation/CriticalSection.h"
#include "player/foundation/HashTable.h"
#include "player/foundation/MemoryPressure.h"
#include "player/foundation/PlatformGlobalsHooks.h"
#include "player/foundation/PlayerClock.h"
#include "player/foundation/PlayerRegistry.h"
#include "player/foundation/RemoteNotifierRegistry.h"
#include "player/foundation/ShaderCacheHelper.h"
#include "player/foundation/ThreadWaits.h"
#include "player/foundation/TraceFiles.h"
#include "player/foundation/VirtualGlobals.h"

namespace player {

namespace {

std::atomic<ClipboardFactory> clipboardFactory{nullptr};
std::atomic<PlayerActivityQuery> activityQuery{nullptr};

} // namespace

CTGlobals::CTGlobals() : creationLock(&sections_[0]), messageLock(&sections_[1]) {}

CTGlobals::~CTGlobals() {
    while (preparedPlayers_ > 0) releaseForPlayer();
    releaseSoundMix();
    releaseCinnabar();
    releaseTextEngineContext();
    // Made outside any preparation.
    PlatformEClipboard::destroy(clipboard);
    delete secondExtensionTable_;
    delete shaderCacheHelper;
    delete notifierRegistry_;
}

void CTGlobals::releaseCinnabar() {
    if (creationLock) creationLock->lock();
    void* renderer = glyphRenderer.exchange(nullptr, std::memory_order_acq_rel);
    if (renderer && glyphRendererRelease) glyphRendererRelease(renderer);
    if (creationLock) creationLock->unlock();
}

SoundMix* CTGlobals::soundMix() {
    CriticalSectionGuard guard(creationLock);
    if (!soundMixer && soundMixFactory) soundMixer = soundMixFactory(this);
    return soundMixer;
}

void CTGlobals::releaseSoundMix() {
    SoundMix* mix = nullptr;
    {
        CriticalSectionGuard guard(creationLock);
        mix = soundMixer;
        soundMixer = nullptr;
    }
    // Deleted outside the lock: its output thread may be waiting for it.
    if (mix && soundMixRelease) soundMixRelease(mix);
}

void CTGlobals::releaseTextEngineContext() {
    void* context = textEngineContext.exchange(nullptr, std::memory_order_acq_rel);
    if (context && textEngineContextRelease) textEngineContextRelease(context);
}

void CTGlobals::prepareForPlayer() {
    CriticalSectionGuard hold(&setupLock_);
    if (preparedPlayers_++ > 0) return;
    auto create = [&](PlatformGlobalsHooks::Service service) {
        if (platformHooks_) platformHooks_->createService(this, service);
    };
    create(PlatformGlobalsHooks::kClipboard);
    asyncManager = new ASyncManager;
    create(PlatformGlobalsHooks::kPlayerList);
    registry = new PlayerRegistry;
    {
        CriticalSectionGuard guard(&playerRegistryLock());
        setPlayerRegistry(registry);
    }
    oomListener = new OOMListener(this);
    if (HXgc::GCHeap* heap = HXgc::GCHeap::instance()) heap->registerOOMCallback(oomListener);
    backgroundThreads = new BackgroundThreadManager(poolLock, cpuCount());
    if (settings.disableMulticoreRenderer != 255)
        backgroundThreads->setDisabled(settings.disableMulticoreRenderer != 0);
    create(PlatformGlobalsHooks::kMediaManagers);
    create(PlatformGlobalsHooks::kProxyServer);
    create(PlatformGlobalsHooks::kPlayerInstanceManager);
    traceFiles = new CTFileManager();
    setTraceFileService(traceFiles, settings.enableFileLogging);
    create(PlatformGlobalsHooks::kFileService);
}

void CTGlobals::releaseForPlayer() {
    CriticalSectionGuard hold(&setupLock_);
    if (preparedPlayers_ <= 0 || --preparedPlayers_ > 0) return;
    auto destroy = [&](PlatformGlobalsHooks::Service service) {
        if (platformHooks_) platformHooks_->destroyService(this, service);
    };
    destroy(PlatformGlobalsHooks::kMediaManagers);
    destroy(PlatformGlobalsHooks::kProxyServer);
    destroy(PlatformGlobalsHooks::kPlayerInstanceManager);
    if (HXgc::GCHeap* heap = HXgc::GCHeap::instance()) heap->unregisterOOMCallback(oomListener);
    delete oomListener;
    oomListener = nullptr;
    destroy(PlatformGlobalsHooks::kPlayerList);
    {
        CriticalSectionGuard guard(&playerRegistryLock());
        setPlayerRegistry(nullptr);
    }
    delete registry;
    registry = nullptr;
    destroy(PlatformGlobalsHooks::kClipboard);
    {
        CriticalSectionGuard guard(creationLock);
        PlatformEClipboard::destroy(clipboard);
        clipboard = nullptr;
    }
    delete asyncManager;
    asyncManager = nullptr;
    delete backgroundThreads;
    backgroundThreads = nullptr;
    setTraceFileService(nullptr, 0);
    delete traceFiles;
    traceFiles = nullptr;
    destroy(PlatformGlobalsHooks::kFileService);
}

bool CTGlobals::reportLeaks(uint64_t leakedBytes) {
    if (!settings.enableLeakFile) return false;
    CTFileManager files;
    VantelFileString path;
    if (!files.getLogsFolder(&path)) return false;
    path.appendPathText("leaks.txt");
    LeakReportFile report(std::fopen(path.utf8(), "w"));
    return writeLeakReport(report.file(), leakedBytes);
}

PlatformEClipboard* CTGlobals::generalClipboard() {
    CriticalSectionGuard guard(creationLock);
    if (!clipboard) {
        if (ClipboardFactory factory = clipboardFactory.load(std::memory_order_acquire))
            clipboard = factory(nullptr, PlatformEClipboard::kGeneral);
    }
    return clipboard;
}

RemoteNotifierRegistry* CTGlobals::notifierRegistry() {
    CriticalSectionGuard guard(creationLock);
    if (!notifierRegistry_) {
        if (platformHooks_) notifierRegistry_ = platformHooks_->createNotifierRegistry(this);
        if (!notifierRegistry_) notifierRegistry_ = new RemoteNotifierRegistry();
    }
    return notifierRegistry_;
}

PlatformEClipboard* CTGlobals::newClipboard(void* owner, uint8_t kind) {
    ClipboardFactory factory = clipboardFactory.load(std::memory_order_acquire);
    return factory ? factory(owner, kind) : nullptr;
}

void CTGlobals::setClipboardFactory(ClipboardFactory factory) {
    clipboardFactory.store(factory, std::memory_order_release);
}

uint8_t CTGlobals::markConsultedAndGetFlag() {
    CriticalSectionGuard guard(messageLock);
    trustedPathsLoaded = 1;
    return trustedPathPermission;
}

void CTGlobals::createExtensionTables(HashTable** tableVariable, TMutex** lockVariable) {
    if (extensionTableVariable_) return;
    extensionTableVariable_ = tableVariable;
    extensionLockVariable_ = lockVariable;
    *lockVariable = new TMutex;
    *tableVariable = new HashTable(HashTable::kDefaultBuckets);
}

void CTGlobals::setExtensionTable(HashTable* table) {
    if (!secondExtensionTable_) secondExtensionTable_ = table;
}

void CTGlobals::setPlayerActivityQuery(PlayerActivityQuery query) {
    activityQuery.store(query, std::memory_order_release);
}

int32_t CTGlobals::updatePowerState() {
    CriticalSectionGuard guard(creationLock);
    PlayerActivityQuery query = activityQuery.load(std::memory_order_acquire);
    int32_t state = 0;
    CriticalSectionGuard registryGuard(&playerRegistryLock());
    if (query && registry) {
        PlayerRegistry::Iterator it = registry->beginIteration();
        while (CorePlayer* p = registry->next(it)) {
            PlayerActivity activity = query(p);
            if (activity.paused) continue;
            if (activity.videoCount > 0)
                state = 1;
            else if (activity.soundCount > 0 && state == 0)
                state = 2;
        }
        registry->endIteration();
    }
    // The platform's power hook does nothing here.
    return state;
}

} // namespace player
