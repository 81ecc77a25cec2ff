#include "shell/player/CTGlobalsSetup.h"

#include <cstdio>

#include "gc/GC.h"
#include "gc/GCAutoEnter.h"
#include "gc/GCHeap.h"
#include "gc/GCHeapConfig.h"
#include "gc/HeapEnterFrame.h"
#include "player/foundation/CTFileManager.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/PlayerClock.h"
#include "player/foundation/TraceFiles.h"
#include "player/foundation/VantelFileString.h"
#include "shell/player/CTAudioSession.h"
#include "shell/player/CTClipboard.h"
#include "shell/player/CTMediaManager.h"
#include "shell/player/CTPlatformMenu.h"
#include "shell/player/CTPlatformServices.h"
#include "shell/player/CTPlayer.h"
#include "shell/player/LoadedExtension.h"
#include "shell/player/PlatformProcess.h"
#include "shell/player/ProgramTaskHandler.h"

namespace ctshell {

void prepareGlobals(player::CTGlobals* globals) {
    HXgc::GCHeap::initEnterLock();
    player::CTGlobals::setClipboardFactory(CTClipboard::create);
    player::PlatformMenuFactory::install(&CTPlatformMenuFactory::instance());
    registerPlatformProcessMaker();
    registerProgramTaskHandler();
    registerExtensionFinder();
    CTAudioSession::shared();
    qvmplus::PlatformMediaManager::setFactory(CTMediaManager::create);
    if (!globals->platformHooks()) globals->setPlatformHooks(&CTPlatformServices::instance());
    globals->createdAt = player::wallClockMs();
    configureOwnedHeap(globals);
}

void configureOwnedHeap(player::CTGlobals* globals) {
    if (!globals->ownsHeap || HXgc::GCHeap::instance()) return;
    HXgc::GCHeapConfig config;
    config.initialPages = kOwnedHeapInitialPages;
    config.oomExitStatus = kOwnedHeapOutOfMemoryStatus;
    HXgc::GCHeap::init(config);
}

CTPlayer* createPlayer(player::CTGlobals* globals, HXgc::GC* gc, int32_t kind) {
    (void)kind;
    HXgc::GCHeap::initEnterLock();
    if (!HXgc::GCHeap::instance()) {
        HXgc::GCSpinLock& enterLock = HXgc::GCHeap::instanceEnterLock();
        enterLock.acquire();
        configureOwnedHeap(globals);
        enterLock.release();
    }
    HXgc::GCHeap* heap = HXgc::GCHeap::instance();
    if (!heap) return nullptr;
    // The player's constructor takes its own set-up of the globals; this
    // one keeps them up while it runs.
    globals->prepareForPlayer();
    if (!gc) {
        HXgc::GCSpinLock& enterLock = HXgc::GCHeap::instanceEnterLock();
        enterLock.acquire();
        HXgc::HeapEnterFrame frame;
        enterLock.release();
        if (!frame.run([&] {
                HXgc::GCAutoEnter outside(nullptr);
                gc = new HXgc::GC(heap, HXgc::GCConfig());
            })) {
            globals->releaseForPlayer();
            return nullptr;
        }
    }
    // Outside any heap frame: the player's second half enters by the
    // player-entry protocol.
    CTPlayer* made = new CTPlayer(globals, gc);
    globals->releaseForPlayer();
    return made;
}

void writeLeakReport(player::CTGlobals* globals) {
    if (!HXgc::GCHeap::instance()) return;
    FILE* report = nullptr;
    if (globals->settings.enableLeakFile) {
        player::CTFileManager files;
        player::VantelFileString path;
        if (files.getLogsFolder(&path)) {
            path.appendPathText("leaks.txt");
            report = std::fopen(path.utf8(), "w");
        }
    }
    if (globals->ownsHeap) {
        const size_t leaked = HXgc::GCHeap::destroy();
        HXgc::GCHeap::resetEnterLock();
        if (report) (void)player::writeLeakReport(report, leaked);
    }
    if (report) std::fclose(report);
}

} // namespace ctshell
