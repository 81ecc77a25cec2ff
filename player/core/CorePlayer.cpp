#include "player/core/CorePlayer.h"
#include "player/core/PlayerBitmapHost.h"
#include "player/core/SharedObjectService.h"
#include "player/core/StageSoundRoute.h"
#include "player/core/TextRendererSettings.h"

#include <algorithm>

#include "gc/GC.h"
#include "gc/GCAutoEnter.h"
#include "gc/GCCallback.h"
#include "gc/GCHeap.h"
#include "gc/GCRoot.h"
#include "gc/HeapEnterFrame.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/ActionContext.h"
#include "player/core/CoreLegacyView.h"
#include "player/core/LiveRegistry.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/PlayerTelemetry.h"
#include "player/core/PlayerVideoHost.h"
#include "player/core/SettingsManager.h"
#include "player/fonts/glyphs/TextEngineContext.h"
#include "player/foundation/ASyncManager.h"
#include "player/foundation/BackgroundWorkManager.h"
#include "player/foundation/CTFileManager.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/NetworkASync.h"
#include "player/foundation/PlayerClock.h"
#include "player/foundation/PlayerRegistry.h"
#include "player/legacy/LegacyNameTable.h"
#include "player/media/StreamSoundOutput.h"
#include "player/render/soft/fills/GradRampHashTable.h"
#include "player/security/SecurityContext.h"
#include "player/telemetry/Telemetry.h"
#include "player/text/device/PlatformEDevice.h"
#include "vm/core/QvmCore.h"

namespace player {

// The player's hooks into its collector's cycle: the weak tables are swept
// when a sweep starts, the collections are counted, and shared-object
// entries go with the objects they name.
class CorePlayer::CollectionHook : public HXgc::GCCallback {
public:
    explicit CollectionHook(CorePlayer* player)
        : HXgc::GCCallback(player->legacy().collector()), player_(player) {}
    void presweep() override { player_->sweepWeakTables(); }
    void postsweep() override { ++player_->collections_; }
    void prereap(void* object) override {
        if (player_->sharedObjects_.head()) player_->sharedObjects_.forgetObject(object);
    }
    // The list is nearly always empty: then a reap needs no call per object.
    bool wantsObjectReaps() const override { return player_->sharedObjects_.head() != nullptr; }

private:
    CorePlayer* player_;
};

// The names' strings, held while the player lives (the name table itself
// is weak once the collection hook sweeps it).
struct CorePlayer::Names : HXgc::GCRoot {
    Names(HXgc::GC* gc, CorePlayer* player) : HXgc::GCRoot(gc, true), player(player) {}
    bool gcTrace(HXgc::GC* gc, size_t) override {
        auto trace = [gc](ScriptAtom atom) {
            if (atom.tag() == ScriptAtom::kNameTag && atom.word() > 7) gc->tracePointer(atom.pointerValue());
        };
        for (ScriptAtom a : player->names_) trace(a);
        for (ScriptAtom a : player->booleans_) trace(a);
        for (ScriptAtom a : player->events_) trace(a);
        return false;
    }
    CorePlayer* player;
};

ASyncManager& CorePlayer::preparedManager(CTGlobals* globals) {
    globals->prepareForPlayer();
    return *globals->asyncManager;
}

CorePlayer::CorePlayer(CTGlobals* globals, HXgc::GC* gc)
    : legacy_(*this, gc), async_(*this, preparedManager(globals)), globals_(globals) {
    // Keeps the TextRenderer handler (installed at start-up) in the program.
    static const bool textRendererNatives = TextRendererSettings::registerLegacyNatives();
    (void)textRendererNatives;
    // The text engine reads the device's fonts through the device font set.
    static const bool deviceFontSet = [] {
        setTextEngineFontSetFactory(richtext::makeDeviceFontSet);
        return true;
    }();
    (void)deviceFontSet;
    LiveRegistry<CorePlayer>::add(this);
    settings_.makeSecurityTable(&security_);
    security_.setSecurityTable(settings_.securityContexts());
    // Code may always script the objects of its own context
    // (canScriptAccess's first rule), answered without a call.
    legacy_.setSameContextAccess(security_.currentContextSlot());
    // The aborted heap stays while the player may still enter it.
    if (HXgc::GCHeap* heap = HXgc::GCHeap::instance()) {
        heap->addDestroyHold();
        heapHeld_ = 1;
    }
    enterHeap([&] { constructSecondHalf(); });
}

void CorePlayer::constructSecondHalf() {
    HXgc::GCHeap::instance()->registerOOMCallback(&memoryStatus_);
    oomRegistered_ = 1;
    touchPoints_ = std::make_unique<HeapSortedMap>(legacy().collector(), 64, 64);
    // The first reaches every path (content beside the content file, the
    // configuration); the second, for script files, SQL and the encrypted
    // store, only the sandbox and the bundle.
    fileManagers_[0] = std::make_unique<CTFileManager>(CTFileManager::kEverywhere);
    fileManagers_[1] = std::make_unique<CTFileManager>(CTFileManager::kSandbox);
    fileManagers_[1]->configure(CTFileManager::kConfigureWord);
    collectionHook_ = std::make_unique<CollectionHook>(this);
    rootMovie_ = new ScriptPlayer(&contentHost_);
    legacy_.setExecutingMovie(rootMovie_);
    createStage();
    gradientRamps_ = std::make_unique<GradRampHashTable>();
    settings_.makeManager();
    rootedNames_ = std::make_unique<Names>(legacy().collector(), this);
    // The legacy machine's names (the display properties 1 to 22 in their
    // map among them), then the player's own.
    legacy_.internCommonNames();
    internPlayerNames();
    legacy().nameTable().setWeak(true);
    recursionLimit_ = kRecursionLimit;
    if (globals_->registry) registered_ = globals_->registry->add(this) ? 1 : 0;
    tracing_.startTelemetry();
    fullyConstructed_ = 1;
}

bool PlayerContentHost::telemetryActive() {
    return player_.tracing_.telemetryActive();
}

bool PlayerContentHost::telemetryPasswordDigest(uint8_t digest[32]) {
    if (!player_.tracing_.playerTelemetry()) return false;
    player_.tracing_.playerTelemetry()->passwordDigest(digest);
    return true;
}

void PlayerContentHost::enableDetailedMetrics() {
    if (player_.tracing_.playerTelemetry()) player_.tracing_.playerTelemetry()->startDetailedMetrics();
}

void CorePlayer::internPlayerNames() {
    static const char* const kTexts[kPlayerNameCount] = {
#define CORE_PLAYER_NAME(id, text) text,
#include "player/core/PlayerNames.def"
#undef CORE_PLAYER_NAME
    };
    for (int32_t i = 0; i < kPlayerNameCount; ++i) names_[i] = legacy().nameToAtom(kTexts[i]);
    booleans_[0] = names_[kFalseName];
    booleans_[1] = names_[kTrueName];
    for (int32_t i = 0; i < kEventNameCount; ++i)
        events_[i] = legacy().nameToAtom(LegacyPlayer::handlerName(i));
}

richtext::DeviceFontHost* CorePlayer::deviceFontHost() {
    if (!deviceFonts_) deviceFonts_ = std::make_unique<richtext::DeviceFontHost>();
    return deviceFonts_.get();
}

CorePlayer::~CorePlayer() {
    // Teardown runs once: after a platform shutdown it has run already.
    shutdown();
    if (ownedVmCore_) {
        HXgc::GCAutoEnter collectorScope(legacy().collector());
        delete ownedVmCore_;
        ownedVmCore_ = nullptr;
        // Display nodes that script objects held ask the player when they
        // are finalized: with the core's objects gone they are collected
        // now, while it is here.
        HXgc::GCHeap* heap = HXgc::GCHeap::instance();
        if (heap && heap->status() != HXgc::kMemAbort) legacy().collector()->collect(true, true);
    }
    if (loading_.keepsScriptLoaded()) {
        HXgc::GCAutoEnter collectorScope(legacy().collector());
        loading_.deleteScriptLoaded();
        // A loaded file held its root, whose parent is the loader that made
        // it: the loaders' nodes, which ask the player too when they are
        // finalized, are collected now, while it is still here.
        HXgc::GCHeap* heap = HXgc::GCHeap::instance();
        if (heap && heap->status() != HXgc::kMemAbort) legacy().collector()->collect(true, true);
    }
    if (oomRegistered_) {
        if (HXgc::GCHeap* heap = HXgc::GCHeap::instance()) heap->unregisterOOMCallback(&memoryStatus_);
        oomRegistered_ = 0;
    }
    globals_->releaseForPlayer();
    if (heapHeld_)
        if (HXgc::GCHeap* heap = HXgc::GCHeap::instance()) heap->removeDestroyHold();
    // Bitmaps released from here on charge nothing to the collector.
    endBitmapHost(this);
    LiveRegistry<CorePlayer>::remove(this);
}

// ---- Closing

bool CorePlayer::isClosePending() const {
    if (closed_) return false;
    HXgc::GCHeap* heap = HXgc::GCHeap::instance();
    return heap && heap->status() == HXgc::kMemAbort && !HXgc::GCHeap::currentFrame();
}

void CorePlayer::closeNow() {
    HXgc::GCSpinLock& enterLock = HXgc::GCHeap::instanceEnterLock();
    enterLock.acquire();
    HXgc::HeapEnterFrame frame;
    enterLock.release();
    frame.run([&] {
        HXgc::GCAutoEnter collectorScope(legacy().collector());
        closed_ = 1;
        destroy(); // a platform player deletes it once its call returned
    });
}

void CorePlayer::destroy() {
    delete this;
}

void CorePlayer::deleteInHeapFrame(CorePlayer* player) {
    HXgc::GC* gc = player->legacy().collector();
    HXgc::GCSpinLock& enterLock = HXgc::GCHeap::instanceEnterLock();
    enterLock.acquire();
    HXgc::HeapEnterFrame frame;
    enterLock.release();
    frame.run([&] {
        HXgc::GCAutoEnter collectorScope(gc);
        delete player;
    });
}

FileDialogHost& fileDialogsOf(CorePlayer& player) {
    return player.fileReferences().fileDialogs();
}

PlayerApplication& applicationOf(CorePlayer& player) {
    return player.application();
}

PlayerFileReferences& fileReferencesOf(CorePlayer& player) {
    return player.fileReferences();
}

PlayerScriptClock& scriptClockOf(CorePlayer& player) {
    return player.scriptClock();
}

PlayerContexts3D& contexts3DOf(CorePlayer& player) {
    return player.contexts3D();
}

PlatformDeviceHost& platformDeviceOf(CorePlayer& player) {
    return player.device().platformDevice();
}

PlayerUrlRequests& urlRequestsOf(CorePlayer& player) {
    return player.urlRequests();
}

PlayerViews& viewsOf(CorePlayer& player) {
    return player.views();
}

PlayerMouseInput& mouseInputOf(CorePlayer& player) {
    return player.mouseInput();
}

PlayerQuitting& quittingOf(CorePlayer& player) {
    return player.quitting();
}

PlayerLifecycle& lifecycleOf(CorePlayer& player) {
    return player.lifecycle();
}

PlayerStageInterface& stageInterfaceOf(CorePlayer& player) {
    return player.stageInterface();
}

DisplayListManager& displayListsOf(CorePlayer& player) {
    return player.displayLists();
}

PlayerSounds& soundsOf(CorePlayer& player) {
    return player.sounds();
}

PlayerServices& servicesOf(CorePlayer& player) {
    return player.services();
}

PlayerSettings& settingsOf(CorePlayer& player) {
    return player.settings();
}

PlayerFrameTick& frameTickOf(CorePlayer& player) {
    return player.frameTick();
}

PlayerService* PlayerFileReferences::ensureFileReferenceManager() {
    PlayerServices& services = player_.services();
    if (PlayerService* made = services.get(PlayerServiceSlot::fileReferences)) return made;
    if (player_.closing()) return nullptr;
    std::unique_ptr<PlayerService> made = player_.makeFileReferenceManager();
    PlayerService* result = made.get();
    if (made) services.set(PlayerServiceSlot::fileReferences, std::move(made));
    return result;
}

void CorePlayer::shutdown() {
    if (shutDown_ == 2) return;
    shutDown_ = 2;
    if (registered_ && globals_->registry) globals_->registry->remove(this);
    registered_ = 0;
    async_.setWorker(nullptr); // cancelled with the player's other asynchronous objects below
    // The session's last flush goes out while its socket is still there.
    tracing_.stopTelemetry();
    {
        HXgc::GCAutoEnter collectorScope(legacy().collector());
        while (legacy_.currentActionContext()) legacy_.popActionContext();
        legacy_.pendingCalls_.clear();
        // Native views leave their stages first, as script takes them off.
        takeNativeViewsOffStages();
        // Queued URL requests are released unrun.
        urlRequests_.processUrlRequests(true);
        if (intervals_) intervals_->intervalMgr().clear();
        // No legacy call runs on after this (a player may be closed from
        // inside a native): buffers retired from here on go at once.
        legacy_.nativeDepth_ = 0;
        legacy_.frameDepth_ = 0;
        releaseRetiredBuffers();
        // The shared objects are flushed while their data and the file
        // managers are still there (not after an out-of-memory abort).
        if (PlayerService* store = services_.get(PlayerServiceSlot::sharedObjectManager))
            if (auto* objects = dynamic_cast<SharedObjectService*>(store)) {
                if (!globals_->outOfMemory.load()) objects->service(true);
                objects->deleteAll();
            }
        services_.shutdownAll();
        stageInterface_.dropDragManager();
        settings_.dropManager();
        // The nodes queued for script objects are dropped with the stage.
        if (auto* core = dynamic_cast<PlayerQvmCore*>(vmCore_)) core->dropQueuedNodes();
        vmCore_ = nullptr;
        // The loads cancel their streams while the manager still holds them.
        // The files script loaders made go once the nodes showing them did.
        loading_.dropLoads();
        async_.asyncManager().cancelForPlayer(&async_);
        legacy_.setExecutingMovie(nullptr);
        legacy_.setActionMovie(nullptr);
        // The timelines' legacy objects go while the timelines are there.
        initObjects_.reset();
        application_.dropRuntimeVersionQuery();
        legacy_.releaseGlobalTimelines();
        legacyView_.reset();
        destroyStage();
        delete rootMovie_;
        rootMovie_ = nullptr;
        gradientRamps_.reset();
        touchPoints_.reset();
        touchInput_.dropTargets();
        // Without the sweep the table holds its names again.
        collectionHook_.reset();
        legacy().nameTable().setWeak(false);
        rootedNames_.reset();
        displayLists_.destroyIterators();
        security_.setCurrentContext(nullptr);
        security_.setCurrentLegacyContext(nullptr);
    }
    security_.setSecurityTable(nullptr);
    settings_.dropSecurityTable();
    fileManagers_[0].reset();
    fileManagers_[1].reset();
}

void PlayerMemoryStatus::memoryStatusChange(int32_t from, int32_t to) {
    (void)from;
    player_.quitting().memoryStatusChanged(to);
}

PlayerSettings::PlayerSettings(CorePlayer& player) : PlayerPart(player) {}

PlayerSettings::~PlayerSettings() = default;

void PlayerSettings::makeSecurityTable(SecurityPlayer* security) {
    applicationHost_ = makeApplicationHost(player_);
    table_ = std::make_unique<SecurityContextTable>(security, &securitySettings_, &localEnforcement_,
                                                    applicationHost_.get());
}

void PlayerSettings::makeManager() {
    manager_ = std::make_unique<SettingsManager>(&player_);
}

void PlayerSettings::dropManager() {
    if (manager_) manager_->playerShuttingDown();
    manager_.reset();
}

void PlayerQuitting::memoryStatusChanged(int32_t state) {
    if (player_.closing()) return;
    if (state == HXgc::kMemReleaseRequest) {
        // Playing content gives memory back at the next pause or stop.
        PlayerLifecycle& lifecycle = player_.lifecycle();
        if (lifecycle.isPlaying() && !lifecycle.isPaused()) lifecycle.requestMemoryRelease();
    } else if (state == HXgc::kMemAbort) {
        player_.globals()->setOutOfMemory();
        flagContentError();
    }
}

void PlayerQuitting::flagContentError() {
    player_.legacy().setContentError(true);
}

bool PlayerQuitting::contentError() const {
    return player_.legacy().contentError();
}

bool PlayerQuitting::isQuitRequested() {
    if (timerDispatch_ || !contentError()) return false;
    if (!quitIssued_ && !player_.legacy().runningCode()) {
        quitIssued_ = 1;
        player_.sendPlatformCommand("ZSCommand:quit");
        player_.loading().resetContent(true);
    }
    return true;
}

void PlayerQuitting::requestExit(int32_t status) {
    exitStatus_ = status;
    exitRequested_ = 1;
    player_.sendPlatformCommand("ZSCommand:quit");
}

void PlayerSettings::resetManagers() {
    player_.services().resetAll();
    if (manager_) manager_->clearStore();
}

// ---- Members

BackgroundWorkManager* CorePlayer::backgroundWorker() {
    if (async_.worker() || closing()) return async_.worker();
    auto* made = new BackgroundWorkManager(&async_);
    if (!made->start()) {
        made->cancel(); // the reaper deletes a worker that never ran
        return nullptr;
    }
    async_.setWorker(made);
    return made;
}

void PlayerDisplayLists::setStageDisplayList(DisplayList* stage) {
    if (player_.stage_ == stage) return;
    if (player_.stage_) removeDisplayList(player_.stage_);
    player_.stage_ = stage;
    if (stage) player_.displayLists_.add(stage);
}

double PlayerContentHost::timeMs() {
    return double(player_.clockMs());
}

bool PlayerDisplayHost::usesFloatMatrices() const {
    const ActionContext* frame = player_.legacy_.currentActionContext();
    if (frame && frame->contentVersion >= contentversion::kFloatMatrices) return true;
    return player_.rootMovie_ && player_.rootMovie_->hasVersion8Ancestry();
}

int32_t CorePlayer::rootContentVersion() const {
    if (!rootMovie_) return 22;
    // The header's version once it has arrived (every name lookup asks).
    const int32_t version = rootMovie_->rawContentVersion();
    return version ? version : rootMovie_->contentVersion();
}

} // namespace player

namespace player {

int32_t PlayerDevice::remoteNotificationMask(const std::vector<std::string>* styles) {
    if (!styles || styles->empty()) return 7;
    int32_t mask = 0;
    for (const std::string& style : *styles) {
        if (style == "badge")
            mask |= 1;
        else if (style == "sound")
            mask |= 2;
        else if (style == "alert")
            mask |= 4;
        else
            return -1;
    }
    return mask;
}

bool stageSoundRoute(CorePlayer* player, StreamMixerRoute* route) {
    SoundMix* mix = player ? player->sounds().soundMix() : nullptr;
    if (!mix || !player->sounds().mixerPlayer()) return false;
    route->mix = mix;
    route->player = player->sounds().mixerPlayer();
    ScriptPlayer* root = player->rootPlayer();
    route->securityContext = root ? root->securityContext() : nullptr;
    route->contentVersion = player->rootContentVersion();
    return true;
}

} // namespace player
