// The player: one object per running content window, completed by a
// platform player (the headless player here, the shell's in the
// application). It owns the legacy script machine (its part PlayerLegacy,
// with the call frames, the legacy calls and the display properties), the
// message queue background threads post to (its part PlayerAsync), the
// queue of URL requests (its part PlayerUrlRequests), the URL checks (its
// part PlayerUrlChecks), the root movie, the
// lists the frame tick walks, the gradient ramps and the player's managers.
// The content files' host (PlayerContentHost), the display nodes' host, the
// security model's player (with the security-context table and the
// settings manager the player owns) and the other host interfaces are parts
// the player owns (PlayerContentHost, PlayerDisplayHost, PlayerSecurity,
// ...), each reaching the player through its owner.
//
// Every call from the platform runs inside the player-entry protocol
// (enterPlayer, PlayerEntry.h).
//
// Construction runs in two halves: the members first, then, inside the
// entry protocol, what needs the collector (the root movie, the names, the
// tables). A heap that refuses entry leaves only the first half.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "player/core/CoreIntervals.h"
#include "player/core/CoreLists.h"
#include "player/core/DisplayListManager.h"
#include "player/core/FrameTick.h"
#include "player/core/GpuResourceList.h"
#include "player/core/HostContainer.h"
#include "player/core/MouseInput.h"
#include "player/core/NavigationCheck.h"
#include "player/core/PendingLegacyCall.h"
#include "player/core/PlatformViewHost.h"
#include "player/core/PlayerApplication.h"
#include "player/core/PlayerAsync.h"
#include "player/core/PlayerBoundFields.h"
#include "player/core/PlayerCapabilities.h"
#include "player/core/PlayerContentHost.h"
#include "player/core/PlayerContexts3D.h"
#include "player/core/PlayerCoordinates.h"
#include "player/core/PlayerDevice.h"
#include "player/core/PlayerDisplayHost.h"
#include "player/core/PlayerDisplayLists.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerFileReferences.h"
#include "player/core/PlayerFrameTick.h"
#include "player/core/PlayerGpuEvents.h"
#include "player/core/PlayerInputMethods.h"
#include "player/core/PlayerKeyboard.h"
#include "player/core/PlayerLegacy.h"
#include "player/core/PlayerLegacyBitmaps.h"
#include "player/core/PlayerLifecycle.h"
#include "player/core/PlayerLoading.h"
#include "player/core/PlayerMemoryStatus.h"
#include "player/core/PlayerMouseInput.h"
#include "player/core/PlayerQuality.h"
#include "player/core/PlayerQuitting.h"
#include "player/core/PlayerScriptClock.h"
#include "player/core/PlayerScriptPolicy.h"
#include "player/core/PlayerSecurity.h"
#include "player/core/PlayerService.h"
#include "player/core/PlayerSettings.h"
#include "player/core/PlayerSounds.h"
#include "player/core/PlayerStageInterface.h"
#include "player/core/PlayerTextFields.h"
#include "player/core/PlayerTouchInput.h"
#include "player/core/PlayerTracing.h"
#include "player/core/PlayerUrlChecks.h"
#include "player/core/PlayerUrlRequests.h"
#include "player/core/PlayerViews.h"
#include "player/core/ScriptThreadList.h"
#include "player/core/StageContentList.h"
#include "player/core/SurfaceMemory.h"
#include "player/core/TouchInput.h"
#include "player/core/WorkerProviders.h"
#include "player/display/ActionList.h"
#include "player/display/DisplayHost.h"
#include "player/foundation/VantelKey.h"
#include "player/geometry/MATRIX.h"
#include "player/geometry/SRECT.h"
#include "player/media/SoundXform.h"
#include "player/security/SandboxPolicy.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/SecurityPlayer.h"
#include "player/security/SecuritySettings.h"

namespace HXgc {
class GCCallback;
class GCRoot;
} // namespace HXgc

namespace qvmplus {
class QvmCore;
class ScriptObject;
} // namespace qvmplus

namespace player {

namespace richtext {
class RichEdit;
}

class CTFileManager;
class QueuedAction;
class ScriptFunction;
class CTGlobals;
class GradRampHashTable;
class ActionContext;
class CoreLegacyView;
class ScriptPlayer;
class Cinnabar;
class SecurityCheckRequest;
class PolicyFileProvider;
class URLRequest;
struct LoadTarget;
class SettingsManager;
class Window;
class WindowFactory;
class WindowInitOptions;
class View;
class StageVideoPlane;
class PlayerVideoHost;
class VideoCodecHost;
class StreamDecoderList;
class RenderHost;
class BitmapSurface;
class BitmapDataCore;

// The name atoms the player interns at construction, in their order
// (CorePlayer::kVersionName, ...).
struct PlayerNameIds {
    enum PlayerName : int32_t {
#define CORE_PLAYER_NAME(id, text) id,
#include "player/core/PlayerNames.def"
#undef CORE_PLAYER_NAME
        kPlayerNameCount
    };
};

class CorePlayer {
public:
    using PlayerName = PlayerNameIds::PlayerName;
    using enum PlayerNameIds::PlayerName;
    static constexpr int32_t kEventNameCount = 26;
    static constexpr uint16_t kRecursionLimit = 256;
    // The legacy "$version" of the root movie.
    static constexpr const char* kVersionText = "IOS 11,9,900,169";

    // gc must outlive the player. Called outside any heap frame: the second
    // half enters by the protocol.
    CorePlayer(CTGlobals* globals, HXgc::GC* gc);
    virtual ~CorePlayer();
    // A platform player's last release: deleted in a heap frame of its own
    // with its collector entered (the heap may have aborted: the frame is
    // built regardless).
    static void deleteInHeapFrame(CorePlayer* player);

    CTGlobals* globals() const { return globals_; }
    // Whether the second half of construction ran.
    bool isFullyConstructed() const { return fullyConstructed_; }

    // ---- The player-entry protocol's state (PlayerEntry.h enters)

    // Not yet closed, the heap aborted, and this thread outside any heap
    // frame: the next entry closes the player.
    bool isClosePending() const;
    // Marks the player closed and releases it through destroy.
    void closeNow();
    bool isClosed() const { return closed_ != 0; }
    // Closed or shut down.
    bool closing() const { return closed_ != 0 || shutDown_ != 0; }
    // Tears the player down, once (the destructor runs it when nothing
    // did).
    virtual void shutdown();
    bool isShutDown() const { return shutDown_ != 0; }
    // Releases the player; the core deletes it at once, a platform player
    // once its call has returned.
    virtual void destroy();
    // How many times the protocol ran a platform call's work (diagnostics).
    uint32_t entries() const { return entries_; }

    // ---- Modal waits, frame timers, the script time limit, the player's
    // threads (its part PlayerScriptClock)

    PlayerScriptClock& scriptClock() { return scriptClock_; }
    const PlayerScriptClock& scriptClock() const { return scriptClock_; }
    // The platform frame timer (the part counts its starts and stops).
    virtual void startFrameTimer() {}
    virtual void stopFrameTimer() {}
    // The VM core's script deadline, paused around modal waits.
    virtual void pauseScriptDeadline();
    virtual void resumeScriptDeadline();
    // The platform's script time limit, before content sets one.
    virtual int32_t defaultScriptTimeLimit() const { return PlayerScriptClock::kDefaultScriptTimeLimitMs; }

    // ---- 3D contexts and web views (its part PlayerContexts3D)

    PlayerContexts3D& contexts3D() { return contexts3D_; }
    const PlayerContexts3D& contexts3D() const { return contexts3D_; }

    // ---- File references and their dialogs (its part PlayerFileReferences)

    PlayerFileReferences& fileReferences() { return fileReferences_; }
    const PlayerFileReferences& fileReferences() const { return fileReferences_; }
    // The platform's file-reference manager; none in the core.
    virtual std::unique_ptr<PlayerService> makeFileReferenceManager() { return nullptr; }

    // The depth limit of script calls (the content's script-limits tag sets
    // it).
    uint16_t recursionLimit() const { return recursionLimit_; }

    // ---- Content error and quitting (its part PlayerQuitting), the
    // platform's commands

    PlayerQuitting& quitting() { return quitting_; }
    const PlayerQuitting& quitting() const { return quitting_; }
    virtual void sendPlatformCommand(const char* command) { (void)command; }
    // A content command ("ZSCommand:" and its name) with its argument text
    // (null: none), handed to the platform instead of being queued. The
    // platform never runs "exec" or an unknown command as a program or opens
    // it as a URL; the core passes the command on without its argument.
    virtual void sendContentCommand(const char* command, const char* argument) {
        (void)argument;
        sendPlatformCommand(command);
    }

    // ---- Message delivery: the queue background threads post to, its
    // pump and the job worker (PlayerAsync)

    PlayerAsync& async() { return async_; }
    const PlayerAsync& async() const { return async_; }
    // The player clock in milliseconds, unwrapped, and whether only the
    // platform moves it (a headless run on virtual time).
    virtual uint64_t clockMs() const { return async_.systemClockMs(); }
    virtual bool clockIsVirtual() const { return false; }

    // ---- Security and settings (its part PlayerSettings)

    PlayerSettings& settings() { return settings_; }
    const PlayerSettings& settings() const { return settings_; }
    // A content file its loader gave no context gets one of its own from
    // its URL once its header is read, unless the domains (or the separation
    // of the two local sandboxes) keep it out of the content that asked
    // for it: the load is then refused.
    virtual bool movieSecurityStep(ScriptPlayer* file, bool* stop);

    // ---- The player's sounds (its part PlayerSounds), whether frames run

    PlayerSounds& sounds() { return sounds_; }
    const PlayerSounds& sounds() const { return sounds_; }
    // Whether frames run (loading enables them).
    bool framesEnabled() const { return framesEnabled_.load(std::memory_order_relaxed) != 0; }
    void setFramesEnabled(bool on) { framesEnabled_.store(on ? 1 : 0, std::memory_order_relaxed); }

    // ---- Script policy: policy files and legacy content (its part
    // PlayerScriptPolicy)

    PlayerScriptPolicy& scriptPolicy() { return scriptPolicy_; }

    // ---- Members

    // What the content files ask of the player.
    PlayerContentHost& contentHost() { return contentHost_; }
    ScriptPlayer* rootPlayer() { return rootMovie_; }
    // The legacy script machine.
    PlayerLegacy& legacy() { return legacy_; }
    const PlayerLegacy& legacy() const { return legacy_; }
    void applyInitialValues(ScriptThread* timeline);
    // Delivers a clip event (a mouse or key bit; the key code of a key
    // press) to every timeline; when one handled it and runNow is set, the
    // pending actions run and one frame step follows. True when handled.
    bool broadcastClipEvent(uint32_t eventType, bool runNow, int32_t keyCode = 0);
    // The player as the security model sees it: its current contexts and
    // flags.
    PlayerSecurity& security() { return security_; }
    const PlayerSecurity& security() const { return security_; }
    // A load's legacy objects live on the player's collector, with or
    // without a VM core.
    HXgc::GC* legacyCollector() { return legacy_.collector(); }
    size_t retiredFileBufferCount() const { return retiredBuffers_.size(); }
    qvmplus::QvmCore* vmCore() { return vmCore_; }
    // The player's VM core, made by the VM-core floor when first needed.
    void setVmCore(qvmplus::QvmCore* core) { vmCore_ = core; }
    // The same, owned: the core is deleted with the player, after its
    // shutdown, outside every entry (where no scope of the core is open).
    void adoptVmCore(qvmplus::QvmCore* core) {
        vmCore_ = core;
        ownedVmCore_ = core;
    }
    PlayerServices& services() { return services_; }
    // The job worker, made and started on first use; null once the player
    // is closing or when its thread cannot start.
    BackgroundWorkManager* backgroundWorker();
    DisplayListManager& displayLists() { return displayLists_; }
    ScriptThreadList& soundStreamTimelines() { return soundStreams_; }
    SharedObjectList& sharedObjects() { return sharedObjects_; }
    HeapSortedMap* touchPoints() { return touchPoints_.get(); }
    GradRampHashTable* gradientRamps() { return gradientRamps_.get(); }
    CTFileManager* fileManager() { return fileManagers_[0].get(); }
    // The second manager: script files and streams, SQL, the encrypted local
    // store; confined to the sandbox.
    CTFileManager* scriptFileManager() { return fileManagers_[1].get(); }
    // The stage display list: the display floor's list, held here.
    DisplayList* stageDisplayList() const { return stage_; }
    // The lists the player makes (its part PlayerDisplayLists).
    PlayerDisplayLists& madeLists() { return madeLists_; }
    Window* currentWindow() const { return currentWindow_; }
    uint32_t collectionCount() const { return collections_; }

    // ---- Names and conversions of the legacy machine

    // The root file's version (22 before it has a header).
    virtual int32_t rootContentVersion() const;
    ScriptAtom nameAtom(PlayerName name) const { return names_[name]; }
    // The clip-event names 0 ... 25 (17 is the empty name).
    ScriptAtom eventName(int32_t index) const { return events_[index]; }
    ScriptAtom falseAtom() const { return booleans_[0]; }
    ScriptAtom trueAtom() const { return booleans_[1]; }

    // ---- The player's description of itself (CoreCapabilities.cpp)

    PlayerCapabilities& capabilities() { return capabilities_; }
    const PlayerCapabilities& capabilities() const { return capabilities_; }

    // ---- Local storage by content of other sites (CoreSharedObjectAccess.cpp)

    // The platform's decision when the configuration leaves it open (the
    // core allows; the headless player, as this platform's, denies).
    virtual bool platformAllowsForeignSharedObjects(const SecurityContext* context) const {
        (void)context;
        return true;
    }

    // ---- Quality and system text encodings (its part PlayerQuality)

    PlayerQuality& quality() { return quality_; }
    const PlayerQuality& quality() const { return quality_; }
    // The platform's system text encoding (0, single-byte, unless the
    // platform says otherwise); the quality part reads it once and keeps it.
    virtual int32_t systemTextEncoding() const { return 0; }
    // Runs the legacy action blocks of one frame (0-based) of timeline:
    // they are queued on the main list from the timeline's first tag, then
    // the pending actions run. False, with nothing run, for a negative
    // index, no timeline or a frame the data does not reach.
    bool runFrameActions(ScriptThread* timeline, int32_t frame);
    // A platform window onto list: the factory (the player's default one
    // when null) makes the list's view and then the window, which takes the
    // script window object. A script object's own player makes them. Null
    // when no factory, view or window can be had.
    Window* createWindowForDisplayList(WindowFactory* factory, qvmplus::ScriptObject* windowObject,
                                       const WindowInitOptions* options, DisplayList* list,
                                       CorePlayer* player);
    // A field with the soft keyboard's focus is to stay visible above the
    // keyboard: its stage bounds (pixels from content version 8 on, else
    // twips) and its caret's or area's rectangle in the view. The core does
    // nothing with it.
    virtual int32_t keepAboveSoftKeyboard(const SRECT& bounds, const SRECT& area) {
        (void)bounds;
        (void)area;
        return 0;
    }
    // Set when script asked to close the soft keyboard: the next mouse
    // release closes it.
    bool softKeyboardCloseRequested() const { return softKeyboardClose_ != 0; }
    void setSoftKeyboardCloseRequested(bool on) { softKeyboardClose_ = on ? 1 : 0; }
    // The platform's factory of views and windows; none in the core.
    virtual WindowFactory* defaultWindowFactory() { return nullptr; }

    // Set by updateAfterEvent of an input or timer event and by the legacy
    // native (one flag, the legacy floor's). It starts no drawing itself:
    // finishUpdateAfterEvent, when the dispatch of the event ends, asks
    // every stage with a view for a display update and clears it.
    bool updateAfterEventRequest() const { return legacy().updateAfterEventRequested(); }
    void finishUpdateAfterEvent();
    // Every stage with a view is asked for a display update.
    void requestDisplayUpdates();

    // ---- Coordinate mapping (its part PlayerCoordinates)

    PlayerCoordinates& coordinates() { return coordinates_; }
    const PlayerCoordinates& coordinates() const { return coordinates_; }
    // Fits the stage to the list's view again (after a quality change, a
    // resize, a new display context): the stage size recomputed, the list
    // takes the player's quality and the stage matrix is computed again;
    // mode 1 then shows a frame, mode 2 asks for a repaint.
    virtual void updateViewSize(DisplayList* list, int32_t mode);
    // The root movie stands on its first frame: the frames are enabled and
    // the frame clock anchored, then the pending legacy actions and the VM
    // core's queued actions run (the document class and frame 0's scripts).
    virtual void startPlayer(ScriptPlayer* file);

    void setRecursionLimit(uint16_t limit) { recursionLimit_ = limit; }

    bool hasExternalData() const { return externalData_ != 0; }

    // ---- The display nodes' host (the part displayHost() answers them)

    DisplayHost& displayHost() { return displayHost_; }
    const DisplayHost& displayHost() const { return displayHost_; }
    // A legacy timeline whose node goes: out of the action queues, for its
    // creator to free (the platform player, whose factory made it).
    virtual void deleteTimeline(DisplayTimeline* timeline);
    // The render mode new views take (0 auto, 1 cpu, 2 gpu, 3 direct); the
    // platform player may keep its own.
    virtual int32_t renderMode() const;
    // The timelines of placed nodes; null when the platform player makes
    // none.
    virtual TimelineFactory* timelineFactory() const { return nullptr; }
    // The four action queues (init, construct, main, deferred); null before
    // the second half of construction.
    ActionQueues* actionQueues() const { return actionQueues_.get(); }
    NewScriptThreadList& timelineRegistry() { return timelineRegistry_; }
    // Listeners of those four types on display objects (the display API
    // counts them); none means the events have nobody to reach.
    int32_t displayEventListeners = 0;
    // ---- Text fields (its part PlayerTextFields)
    PlayerTextFields& textFields() { return textFields_; }
    // The device-font side of text fields; the platform player gives one.
    virtual richtext::DeviceFontHost* deviceFontHost();
    // What the player's video codecs are given of it (made when first asked).
    VideoCodecHost* videoCodecHost();
    StageVideoPlane* stagePlaneOfNode(const SObject* node) const;
    // The depth of the next plane video node on the stage: a running
    // count below every depth content or script gives.
    int32_t nextStageVideoDepth() { return ++stageVideoDepth_; }
    // The process's glyph renderer (made on first use; never null) and
    // whether it exists yet.
    Cinnabar* getCinnabar() const;
    bool hasCinnabar() const;

    // ---- The frame tick (its part PlayerFrameTick)

    PlayerFrameTick& frameTick() { return frameTick_; }
    const PlayerFrameTick& frameTick() const { return frameTick_; }
    // The performance line; the core writes it for reason 1 only.
    virtual void writePerformanceLog(int32_t reason);
    IntervalMgr& intervals();
    IntervalHost* intervalHost() {
        intervals();
        return intervals_.get();
    }
    // A display update of the list (the view's redraw request).
    virtual void requestDisplayUpdate(DisplayList* list) { (void)list; }
    // Everything that keeps a content file's script running once it goes:
    // its interval timers and the listeners its code registered on the
    // dispatchers the player reaches.
    void dropContentReferences(ScriptPlayer* file);
    // The page that hosts the player (null: none, as on the device); not
    // owned, and it must outlive the player or be taken out first.
    void setHostContainer(HostContainer* container) { hostContainer_ = container; }
    HostContainer* hostContainer() const { return hostContainer_; }
    // Set while the page evaluates text the content gave it.
    bool callingHost() const { return callingHost_ != 0; }
    void setCallingHost(bool on) { callingHost_ = on ? 1 : 0; }
    // The page calls a function content offered it under that name (inside
    // the player); none without a registry, such a name or a result.
    std::optional<std::string> invokeExternalCallback(const std::string& name, const std::string& request);

    // ---- Views: the render mode, drawing and the view services (its part
    // PlayerViews; View.cpp, CoreViewServices.cpp)

    PlayerViews& views() { return views_; }
    const PlayerViews& views() const { return views_; }
    // The "render" event of the frame (the display API dispatches it).
    virtual void dispatchRenderEvent(DisplayList* list);
    // Stage notifications with the VM core (the display API dispatches
    // them); the orientation one answers whether the default was prevented.
    // "fullScreen" (a FullScreenEvent with the two flags) and the stage
    // orientation events (StageOrientationEvent from before to after) to
    // the list's stage object; nothing without one or without listeners.
    virtual void dispatchFullScreenEvent(DisplayList* list, bool on, bool interactive);
    virtual bool dispatchStageOrientationEvent(DisplayList* list, const char* type, bool cancelable,
                                               const char* before, const char* after);

    // Recomputes the list's stage size; a change (or the first size) is
    // announced to the stage's "resize" listeners and the legacy "Stage"
    // objects' "onResize".
    void onResize(DisplayList* list);

    // ---- Mouse input and targeting (its part PlayerMouseInput)

    PlayerMouseInput& mouseInput() { return mouseInput_; }
    const PlayerMouseInput& mouseInput() const { return mouseInput_; }

    // ---- Keys and keyboard focus (its part PlayerKeyboard)

    PlayerKeyboard& keyboard() { return keyboard_; }

    // ---- Touch input (its part PlayerTouchInput)
    PlayerTouchInput& touchInput() { return touchInput_; }
    const PlayerTouchInput& touchInput() const { return touchInput_; }

    // ---- The device: what the platform tells of it, the remote
    // notifications (its part PlayerDevice)

    PlayerDevice& device() { return device_; }
    const PlayerDevice& device() const { return device_; }

    // ---- The platform's localized texts, the surfaces' memory

    // The platform's localized text of a number (its "%s" directives take
    // the values of a message); empty when it has none.
    virtual std::string localizedText(int32_t number) const {
        (void)number;
        return {};
    }
    SurfaceMemory& surfaceMemory() const { return *surfaceMemory_; }

    // ---- Loading content files, the legacy load listeners, the sounds legacy
    // Sound objects load, what the content files ask as they load (its
    // part PlayerLoading)

    PlayerLoading& loading() { return loading_; }
    const PlayerLoading& loading() const { return loading_; }
    // The player's user agent (PlayerVersions.def).
    virtual std::string userAgent() const;
    // The platform's log of the player.
    virtual void logLine(const std::string& text) { traceOutput(text.c_str()); }

    // ---- The application runtime: the API level, the runtime, the
    // encrypted store, the runtime-version query (its part PlayerApplication)

    PlayerApplication& application() { return application_; }
    const PlayerApplication& application() const { return application_; }

    // ---- Trace output and telemetry (its part PlayerTracing)

    PlayerTracing& tracing() { return tracing_; }
    const PlayerTracing& tracing() const { return tracing_; }
    // The platform player's error display: one report of an error no script
    // caught, kept apart from the trace lines (nothing in the core).
    virtual void showErrorReport(const char* report) { (void)report; }
    // Whether the rendered regions of every frame are outlined in each
    // display list's outline colour.
    bool showRedrawRegions() const { return showRedrawRegions_ != 0; }
    void setShowRedrawRegions(bool on) { showRedrawRegions_ = on ? 1 : 0; }
    // ---- Pause, resume and throttling (the part PlayerLifecycle)
    PlayerLifecycle& lifecycle() { return lifecycle_; }
    const PlayerLifecycle& lifecycle() const { return lifecycle_; }
    // Applies keepsDeviceAwake() to the platform's idle timer (nothing in
    // the core).
    virtual void applySystemIdleMode() {}

    // The platform frame timer: started with an interval in milliseconds
    // and a tolerance; 1 when it runs. The platform of this system drives
    // frames by its display link and accepts both without acting.
    virtual int32_t startPlatformTimer(int32_t interval, int32_t tolerance) {
        (void)interval;
        (void)tolerance;
        startFrameTimer();
        return 1;
    }
    // The throttle event to script: "throttle", "pause" or "resume" with a
    // frame rate, delivered by the VM core to the objects listening.
    virtual void throttleEvent(const char* state, double frameRate);
    // The player's sounds are paused and resumed (the part's pause flag).
    virtual void setSoundsPaused(bool paused);
    // Every sound the player plays stops (the content stopped playing or
    // was reset): the platform player's sound host stops its channels.
    virtual void stopSounds() {}

protected:
    // The platform's shutdown sets the shut-down flag before it resets the
    // content and runs the core's teardown.
    void markShutDown() {
        if (!shutDown_) shutDown_ = 1;
    }
    // The protocol without the close check: the constructor's entry and the
    // platform's shutdown.
    template <class Work>
    bool enterHeap(Work&& work) {
        return PlayerEntry::enterHeap(*this, std::forward<Work>(work));
    }
    // The platform's entry guard, placed after the collector and VM-core
    // scopes and left before them.
    virtual void platformEntered() {}
    virtual void platformLeft() {}
    // The platform player's destructor takes back what it gave (its file
    // dialogs, capabilities, views, 3D contexts, device and debugger): the core's teardown after it meets
    // the defaults, as its virtual calls do.
    void dropPlatformHosts() {
        fileReferences_.setFileDialogs(nullptr);
        capabilities_.setPlatform(nullptr);
        views_.setPlatformViews(nullptr);
        contexts3D_.setPlatform(nullptr);
        device_.setPlatformDevice(nullptr);
        tracing_.setDebugger(nullptr);
    }

private:
    class CollectionHook;
    static ASyncManager& preparedManager(CTGlobals* globals);
    void constructSecondHalf();
    // The stage display list with its queues, and its teardown.
    void createStage();
    void destroyStage();
    // Every native-view host on a stage takes its view off (shutdown).
    void takeNativeViewsOffStages();
    void forgetStageObjects(DisplayList* list, SObject* root);
    // Takes everything off a list the player made and frees it and its root.
    void freeDisplayList(DisplayList* list);
    void internPlayerNames();
    void sweepWeakTables();
    // The global "Array" and "String" classes with their methods.
    void installArrayAndString(ScriptObject* global);
    // The bytecode half of callLegacyFunction: binds a frame for function
    // with n arguments from the operand stack, queues its body and pops the
    // frame again (no body runs here), leaving one result.
    int32_t callBytecodeFunction(ScriptFunction* function, ScriptAtom thisAtom, ScriptObject* holder,
                                 ScriptThread* caller, uint32_t n, bool construct);
    friend class CollectionHook;
    friend class PlayerAsync;
    friend class PlayerContentHost;
    friend class PlayerDisplayHost;
    friend class PlayerDisplayLists;
    friend class PlayerEntry;
    friend class PlayerFrameTick;
    friend class PlayerKeyboard;
    friend class PlayerLegacy;
    friend class PlayerLifecycle;
    friend class PlayerLoading;
    friend class PlayerSecurity;
    friend class PlayerTextFields;
    friend class PlayerTouchInput;
    friend class PlayerUrlChecks;
    friend class PlayerUrlRequests;
    friend class PlayerViews;

    // The host parts come first, so that they outlive every other member,
    // in the order the interfaces were the player's bases: the message
    // queue, whose undelivered messages are released last, then the content
    // files' host, whose list of loaded movies must outlive the files the
    // other members delete, then the display nodes' host and the security
    // model's player. The legacy machine comes before them all: it was the
    // player's first base, and the collector's owner goes last.
    PlayerLegacy legacy_;
    PlayerAsync async_;
    PlayerContentHost contentHost_{*this};
    PlayerDisplayHost displayHost_{*this};
    PlayerSecurity security_{*this};
    PlayerLegacyBitmaps legacyBitmaps_{*this};
    PlayerBoundFields boundFields_{*this};
    PlayerInputMethods inputMethods_{*this};
    PlayerTextFields textFields_{*this};
    PlayerLifecycle lifecycle_{*this};
    PlayerQuitting quitting_{*this};
    PlayerMemoryStatus memoryStatus_{*this};
    PlayerUrlRequests urlRequests_{*this};
    PlayerUrlChecks urlChecks_{*this};
    CTGlobals* globals_;
    PlayerScriptPolicy scriptPolicy_{*this};
    qvmplus::QvmCore* vmCore_ = nullptr;
    qvmplus::QvmCore* ownedVmCore_ = nullptr;
    PlayerTracing tracing_{*this};
    PlayerSounds sounds_{*this};
    ScriptPlayer* rootMovie_ = nullptr;
    HostContainer* hostContainer_ = nullptr;
    DisplayList* stage_ = nullptr;
    PlayerQuality quality_{*this};
    PlayerCoordinates coordinates_{*this};
    std::unique_ptr<HXgc::GCRoot> stageRoot_;
    std::unique_ptr<ActionQueues> actionQueues_;
    PlayerDisplayLists madeLists_{*this};
    NewScriptThreadList timelineRegistry_;
    std::unique_ptr<StageContentList> stageContent_;
    PlayerFrameTick frameTick_{*this};
    std::unique_ptr<CoreIntervals> intervals_;
    // The bitmap cache's entries of the content files' buffers; declared
    // before the loads, whose files release theirs as they go.
    std::unordered_map<const ScriptPlayer*, std::unique_ptr<BitmapCacheItem>> fileBufferEntries_;
    // The loads (their files release their buffers' entries as they go).
    PlayerLoading loading_{*this};
    Window* currentWindow_ = nullptr;
    uint8_t softKeyboardClose_ = 0;
    DisplayListManager displayLists_;
    ScriptThreadList soundStreams_;
    SharedObjectList sharedObjects_;
    RunningAverage frameTimes_;
    RunningAverage renderTimes_;
    std::unique_ptr<HeapSortedMap> touchPoints_;
    std::unique_ptr<GradRampHashTable> gradientRamps_;
    std::unique_ptr<SurfaceMemory> surfaceMemory_ = std::make_unique<SurfaceMemory>();
    std::unique_ptr<CTFileManager> fileManagers_[2];
    PlayerApplication application_{*this};
    PlayerContexts3D contexts3D_{*this};
    std::unique_ptr<CollectionHook> collectionHook_;
    PlayerServices services_;
    PlayerSettings settings_{*this};
    // The device fonts of the player's text fields, made on first use.
    std::unique_ptr<richtext::DeviceFontHost> deviceFonts_;
    // The player's names, rooted with the player.
    struct Names;
    std::unique_ptr<Names> rootedNames_;
    ScriptAtom names_[kPlayerNameCount];
    ScriptAtom booleans_[2];
    ScriptAtom events_[kEventNameCount];
    uint32_t collections_ = 0;
    uint32_t entries_ = 0;
    int32_t stageVideoDepth_ = -0x20000;
    NavigationCheck navigationCheck_{this};
    PolledServiceList polledServices_;
    // What the video decoders see of the player (made with the first).
    std::unique_ptr<PlayerVideoHost> videoHost_;
    PlayerScriptClock scriptClock_{*this};
    PlayerFileReferences fileReferences_{*this};
    uint16_t recursionLimit_ = 0;
    uint8_t fullyConstructed_ = 0;
    uint8_t oomRegistered_ = 0;
    uint8_t closed_ = 0;
    uint8_t shutDown_ = 0;
    uint8_t externalData_ = 0;
    uint8_t callingHost_ = 0;
    uint8_t registered_ = 0;
    uint8_t heapHeld_ = 0;
    // Read by a pump request from a block's thread (requestAsyncService).
    std::atomic<uint8_t> framesEnabled_{0};
    std::vector<TagBuffer*> retiredBuffers_;
    void releaseRetiredBuffers();
    PlayerDevice device_{*this};
    // The render mode, the drawing state and the mouse's visibility.
    PlayerViews views_{*this};
    // Mouse input, the keys and focus, touch input.
    PlayerMouseInput mouseInput_{*this};
    PlayerKeyboard keyboard_{*this};
    PlayerTouchInput touchInput_{*this};
    uint8_t showRedrawRegions_ = 0;
    PlayerCapabilities capabilities_{*this};
    // The initialisation objects waiting for their timelines' construction
    // (counted, and traced while they wait).
    struct InitObjects;
    struct InitObjectsDeleter {
        void operator()(InitObjects* objects) const;
    };
    std::unique_ptr<InitObjects, InitObjectsDeleter> initObjects_;

    // ---- URL checks, script access between domains (its part
    // PlayerUrlChecks), URL-encoded variables (UrlVariables.cpp)
public:
    PlayerUrlChecks& urlChecks() { return urlChecks_; }
    const PlayerUrlChecks& urlChecks() const { return urlChecks_; }
    // The stage's interface state: the drag manager, the paste event, full
    // screen, the legacy context menu and the cursor (its part
    // PlayerStageInterface).
    PlayerStageInterface& stageInterface() { return stageInterface_; }
    const PlayerStageInterface& stageInterface() const { return stageInterface_; }
    // The hosting page's URL, as the platform knows it: status 0 with the
    // URL, 1 the page is not known (the installed page's, by default).
    virtual int32_t hostPageForScripting(std::string& url);
    virtual int32_t hostPageForNavigation(std::string& url) {
        (void)url;
        return 1;
    }
    SecurityContext* rootSecurityContext() const;
    // Sets every pair of URL-encoded text as a string variable of the
    // target (and, when given, a string property of the script object).
    void setVariablesFromUrlEncoded(ScriptObject* target, const char* text, bool useCodepage, int32_t version,
                                    bool skipCodepageScan, bool codepageRuns,
                                    qvmplus::ScriptObject* scriptObject = nullptr);
    // Every frame listener hears of a "clicktag" variable in the text.
    void notifyClickTag(const char* text);
    // The level a "_level"/"_vantel" string atom names, or -1.
    int32_t levelOfTargetAtom(ScriptAtom atom, bool exact);

    // ---- The URL request queue (its part PlayerUrlRequests)

    PlayerUrlRequests& urlRequests() { return urlRequests_; }
    // The platform opens a URL in a window (nothing in the core).
    virtual void navigate(const std::string& url, const std::string& target) {
        (void)url;
        (void)target;
    }

private:
    std::unique_ptr<CoreLegacyView> legacyView_;
    PlayerStageInterface stageInterface_{*this};

public:
    // ---- Defaults of the platform's operations

#define PLAYER_QUERY_REPLACED(type, name, base, platform)                                                    \
    virtual type name() const {                                                                              \
        return base;                                                                                         \
    }
#define PLAYER_NOTICE(name, parameter)                                                                       \
    virtual void name(parameter) {}
#include "player/core/PlayerVirtuals.def"
#undef PLAYER_QUERY_REPLACED
#undef PLAYER_NOTICE
};

} // namespace player
