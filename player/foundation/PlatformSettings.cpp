#include "player/foundation/PlatformSettings.h"

#include <atomic>
#include <cstring>

#include "gc/GCHeap.h"
#include "player/foundation/CStringUtils.h"
#include "player/foundation/CTFileManager.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/ConfigReader.h"
#include "player/foundation/PlayerClock.h"
#include "player/foundation/VirtualGlobals.h"

namespace player {

namespace {

std::atomic<CTGlobals*> recordedGlobals{nullptr};

} // namespace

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
