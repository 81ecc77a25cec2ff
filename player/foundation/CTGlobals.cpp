#include "player/foundation/CTGlobals.h"

#include <cstring>

#include "gc/GCHeap.h"
#include "player/foundation/ASyncManager.h"
#include "player/foundation/BackgroundThreadManager.h"
#include "player/foundation/CStringUtils.h"
#include "player/foundation/CTFileManager.h"
#include "player/foundation/CharacterSetHandler.h"
#include "player/foundation/ConfigReader.h"
#include "player/foundation/CriticalSection.h"
#include "player/foundation/HashTable.h"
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

std::atomic<CTGlobals*> recordedGlobals{nullptr};
std::atomic<SoundMixFactory> soundMixFactory{nullptr};
std::atomic<ClipboardFactory> clipboardFactory{nullptr};
std::atomic<PlayerActivityQuery> activityQuery{nullptr};

} // namespace

void OOMListener::memoryStatusChanged(int32_t, int32_t newStatus) {
    if (newStatus == HXgc::kMemSoftLimit) releaseMemoryIfOverSoftLimit();
    if (newStatus == HXgc::kMemAbort) globals_->setOutOfMemory();
}

void releaseMemoryIfOverSoftLimit() {
    HXgc::GCHeap* heap = HXgc::GCHeap::instance();
    if (heap && heap->status() == HXgc::kMemSoftLimit) heap->decommitFreePages();
}

CTGlobals::CTGlobals() : creationLock(&sections_[0]), messageLock(&sections_[1]) {}

CTGlobals::~CTGlobals() {
    while (preparedPlayers_ > 0) releaseForPlayer();
    releaseCinnabar();
    releaseTextEngineContext();
    // Made outside any preparation.
    PlatformEClipboard::destroy(clipboard);
    delete secondExtensionTable_;
    delete shaderCacheHelper;
    delete charsetHandler;
    delete notifierRegistry_;
}

void CTGlobals::releaseCinnabar() {
    if (creationLock) creationLock->lock();
    void* renderer = glyphRenderer.exchange(nullptr, std::memory_order_acq_rel);
    if (renderer && glyphRendererRelease) glyphRendererRelease(renderer);
    if (creationLock) creationLock->unlock();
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

SoundMix* CTGlobals::soundMix() {
    CriticalSectionGuard guard(creationLock);
    if (!soundMixer) {
        if (SoundMixFactory factory = soundMixFactory.load(std::memory_order_acquire))
            soundMixer = factory(this);
    }
    return soundMixer;
}

void CTGlobals::setSoundMixFactory(SoundMixFactory factory) {
    soundMixFactory.store(factory, std::memory_order_release);
}

CharacterSetHandler* CTGlobals::characterSetHandler() {
    if (!charsetHandler) charsetHandler = CharacterSetHandler::create();
    return charsetHandler;
}

ShaderCacheHelper* CTGlobals::shaderCache() {
    CriticalSectionGuard guard(creationLock);
    if (!shaderCacheHelper) shaderCacheHelper = new ShaderCacheHelper;
    return shaderCacheHelper;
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

// ---- Start-up

void initPlatformSettings(CTGlobals* globals, VirtualGlobals* platform, const char* configFolder) {
    recordedGlobals.store(globals, std::memory_order_release);
    globals->virtualGlobals = platform ? platform : new VirtualGlobals(globals);
    setClockBaseMicros(mediaTimeMicros());
    if (HXgc::GCHeap* heap = HXgc::GCHeap::instance()) {
        globals->settings.heapSoftLimitPages = heap->config().softLimitPages;
        globals->settings.heapHardLimitPages = heap->config().hardLimitPages;
    }
    CTFileManager* files = new CTFileManager();
    VantelFileString folder;
    if (configFolder)
        folder.assignUtf8(configFolder);
    else if (!files->configFolder(&folder))
        folder.setEmpty();
    ConfigTarget target{&globals->settings, nullptr, globals->virtualGlobals};
    readAllConfig(target, files, folder);
    delete files;
    globals->screenDpi = globals->settings.screenDPI;
}

void shutdownSettings(CTGlobals* globals) {
    CTGlobals* expected = globals;
    recordedGlobals.compare_exchange_strong(expected, nullptr);
    delete globals->virtualGlobals;
    globals->virtualGlobals = nullptr;
}

CTGlobals* platformGlobals() {
    return recordedGlobals.load(std::memory_order_acquire);
}

// ---- Queries

namespace {

bool listHasHost(const DomainList& list, const char* host) {
    if (!host) return false;
    for (const DomainListNode* node = list.head(); node; node = node->next)
        if (compareNoCase(node->text.c_str(), host) == 0) return true;
    return false;
}

} // namespace

bool isFileUploadDomainEnabled(const CTGlobals* globals, const char* host) {
    return listHasHost(globals->settings.fileUploadEnabledDomains, host);
}

bool isFileDownloadDomainEnabled(const CTGlobals* globals, const char* host) {
    return listHasHost(globals->settings.fileDownloadEnabledDomains, host);
}

int32_t pathListMatch(int32_t, const char* path, const DomainList& list) {
    if (!path) return 0;
    size_t n = std::strlen(path);
    for (const DomainListNode* node = list.head(); node; node = node->next) {
        const char* entry = node->text.c_str();
        size_t e = std::strlen(entry);
        if (e == n && std::strcmp(entry, path) == 0) return 3;
        if (e > 0 && e < n && std::strncmp(entry, path, e) == 0 && path[e] == '/') return 3;
    }
    return 0;
}

} // namespace player
