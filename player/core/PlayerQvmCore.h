// The player's VM core: one per player that runs script of this machine.
// It binds the builtin block and then the player class library, makes one
// toplevel per security domain (and the main stage with the first), routes
// the VM console to the player's trace output, keeps the player's constant
// strings, answers the VM's questions about compatibility switches, error
// texts and the language of messages, and reports errors no script caught.
//
// The player word that holds the core doubles as the test whether the
// player runs script: code that may run without script tests it first.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gc/GCMember.h"
#include "gc/GCRoot.h"
#include "player/core/PlayerHooks.h"
#include "player/core/PlayerLibrary.h"
#include "player/core/SamplerMarkerScope.h"
#include "player/display/FrameBroadcastList.h"
#include "player/foundation/HiddenPointer.h"
#include "player/foundation/PlatformCriticalSection.h"
#include "player/foundation/TSafeThread.h"
#include "player/foundation/WaitEvent.h"
#include "vm/boot/CoreStartup.h"
#include "vm/core/GCList.h"
#include "vm/core/HeapHashtable.h"
#include "vm/core/QvmCore.h"
#include "vm/core/RCList.h"

namespace qvmplus {
class ClassClosure;
class ClassManifestBase;
class CodeContext;
class Domain;
class DomainEnv;
class EventDispatcherObject;
class ScriptEnv;
class ScriptException;
class ScriptObject;
class Toplevel;
} // namespace qvmplus

namespace player {

class ConsoleStream;
class CorePlayer;
class DisplayList;
class SObject;
class SandboxDomain;
class PlayerCodeContext;
class ScriptPlayer;
class SecurityContext;
class StringRep16;
struct CharacterRecord;
class TelemetrySampler;
class UncaughtErrorRoute;

// What a legacy-content movie wrapper links into its core's list at its
// construction. The links are hidden from the conservative scan, so the
// list never keeps a wrapper alive: before a sweep, every wrapper the
// collector did not mark lets go of its display node and leaves the list.
class LegacyMovieLink {
public:
    virtual ~LegacyMovieLink() = default;
    // The managed wrapper whose mark decides.
    virtual const void* wrapper() const = 0;
    virtual void detachFromNode() = 0;
    // The core is being destroyed.
    virtual void coreGone() = 0;

    HiddenPointer<LegacyMovieLink> next;
};

class PlayerQvmCore : public qvmplus::QvmCore {
public:
    static constexpr int32_t kConstantCount = 515;
    static constexpr int32_t kRetainedLoadersCapacity = 128;
    // Player errors the core raises itself.
    static constexpr int32_t kErrorUnhandled = 2044;
    static constexpr int32_t kErrorExitDisabled = 2018;
    // The environment variable that lets a script end the process.
    static constexpr const char* kExitVariable = "VANTEL_ENABLE_EXIT";

    // The calling thread must have entered gc. library may be null (a
    // player without its class library: the builtin block alone).
    PlayerQvmCore(CorePlayer* player, HXgc::GC* gc, bool createDebugger, const PlayerLibrary* library,
                  PlayerToplevelFactory* factory);
    ~PlayerQvmCore() override;

    // ---- The VM core's virtual operations

    qvmplus::Toplevel* createToplevel(qvmplus::QbcEnv* env) override;
    // The player's API level, passed to the bytecode reader and read by
    // natives whose behaviour depends on it: the library's own level until
    // the player lowers it for older content.
    int32_t apiVersion() override;
    void setApiVersion(int32_t level) { apiVersion_ = level; }
    void interrupt(qvmplus::Toplevel* toplevel, int32_t code) override;
    void stackOverflow(qvmplus::Toplevel* toplevel) override;
    void onFirstTryFrame() override;
    void onCatch(int32_t kind, uintptr_t frameAt) override;
    uintptr_t stackBase() override { return nativeStackBase(); }
    qvmplus::Debugger* createDebugger(int32_t level) override;
    qvmplus::CompatibilityFlags* makeCompatibilityFlags(int32_t level) override;
    qvmplus::String* errorMessageFor(int32_t number) override;
    int32_t messageLanguage() override;
    void purgeUnmarkedInterned() override;

    // ---- The script deadline (PlayerQvmCoreDeadline.cpp)
    //
    // A run of script gets the player's time limit: the "ScriptTimeout"
    // watchdog thread posts interrupt code 1 once the deadline has passed,
    // which the running script takes at its next check (compiled code polls
    // at method entries and loop back-edges). The first time-out raises a
    // catchable ScriptTimeoutError 1502 and grants one more limit; the next
    // ends the script with an uncatchable 1503. Waits for the user pause
    // the deadline.

    // The watchdog's wait between looks at the deadline.
    static constexpr uint32_t kWatchdogIntervalMs = 1000;
    // How long the destructor waits for the watchdog to end.
    static constexpr uint32_t kWatchdogStopMs = 2000;
    static constexpr int32_t kWatchdogThreadKind = 117;
    // The clock the deadline counts in milliseconds: the machine's own
    // (null), or one a test steps.
    using DeadlineClock = uint32_t (*)();
    static void setDeadlineClock(DeadlineClock clock);

    // Arms the deadline for a script that starts now; false when timing is
    // suspended or the deadline is armed already.
    bool armScriptDeadline();
    void disarmScriptDeadline();
    // The armed flag as this core's own thread sees it, without the lock
    // (only that thread writes it): a scope nested in an armed run asks
    // this first.
    bool scriptDeadlineArmedHere() const { return deadlineArmed_; }
    // The timer call-backs of one interval pass are one run of script under
    // one limit, counted from the first call-back that runs: inside a pass
    // the first arms the deadline (unless a run further out holds it) and
    // the end of the pass disarms it, so a pass that fires nothing reads no
    // clock. Outside a pass a call-back arms nothing.
    void beginIntervalPass() { inIntervalPass_ = true; }
    void armIntervalPassDeadline() {
        if (inIntervalPass_ && !deadlineArmed_) intervalPassArmed_ = armScriptDeadline();
    }
    void endIntervalPass();
    // A second pause keeps the first start; a resume moves the deadline by
    // the time spent paused.
    void pauseScriptDeadline();
    void resumeScriptDeadline();
    // True while a debugger holds the script (the player's script-timing
    // hold) or a sampler is attached: no time-out is raised then.
    bool isScriptTimingSuspended();
    // With a collector that collects on every allocation (a diagnostic
    // mode), moves the deadline by the time the collector spent since the
    // last call: those collections are the mode's, not the script's, and
    // would otherwise stop any script that allocates. Main thread only.
    void creditForcedCollections();
    // The body of the watchdog thread, and its look at the deadline: posts
    // interrupt code 1 when the armed, running deadline has passed (true).
    void scriptTimeoutWatchdog();
    bool checkScriptDeadline();
    // The VM core's interrupt: code 1 a time-out, code 2 a termination.
    void handleInterrupt(qvmplus::Toplevel* toplevel, int32_t code);
    // Ends the running script with the uncatchable 1503; never returns.
    [[noreturn]] void raiseScriptTermination(qvmplus::Toplevel* toplevel);
    bool deadlineArmed();
    bool deadlinePaused();
    uint32_t deadline();
    bool timeoutRaised() const { return timeoutRaised_; }
    bool watchdogRunning() const { return watchdog_.isRunning(); }
    // Wakes the watchdog, which then ends (the destructor's stop).
    void stopWatchdog();

    // ---- The native stack window (PlayerQvmCoreDeadline.cpp)
    //
    // Script may use the stack down to nativeStackLimit, kStackReserve above
    // the window's base; stack-overflow errors are built in that reserve.
    // The sizes are for 64-bit frames: making the error object takes about
    // 17 KB of stack here (several times that under the sanitizers), and a
    // handler that overflows again must still have room to make the next.

#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer's red zones around the locals make the
    // translated methods' frames larger still: the game's start-up needs
    // more than three times the optimized window there.
    static constexpr uintptr_t kStackScale = 8;
#elif defined(__SANITIZE_THREAD__) || !defined(__OPTIMIZE__)
    static constexpr uintptr_t kStackScale = 3;
#else
    static constexpr uintptr_t kStackScale = 1;
#endif
    // Below the entry point: 2 MB, room for the player's 256 nested event
    // dispatches (a dispatch and its listener take 2 to 5 KB of 64-bit
    // frames), so that the nesting limit, not the stack, ends a runaway
    // dispatch.
    static constexpr uintptr_t kStackWindow = 0x200000 * kStackScale;
    static constexpr uintptr_t kStackReserve = 0x10000 * kStackScale;
    // The limit while the error is built, and while its handler runs,
    // relative to nativeStackLimit.
    static constexpr uintptr_t kOverflowBuildRoom = 40 * 1024 * kStackScale;
    static constexpr uintptr_t kOverflowHandlerRoom = 16 * 1024 * kStackScale;
    // The window's base never comes closer than this to the end of the
    // thread's stack.
    static constexpr uintptr_t kStackEndGap = 16 * 1024;
    // From this overflow on (before the stack unwinds) the error is
    // uncatchable.
    static constexpr int32_t kUncatchableOverflow = 4;

    // The window below the calling thread's stack pointer, bounded by the
    // thread's own stack so that it never reaches past its end.
    void initNativeStackWindow();
    void setNativeStackBase(uintptr_t base);
    uintptr_t nativeStackBase() const {
        return nativeStackBase_;
    }
    [[noreturn]] void handleStackOverflow(qvmplus::Toplevel* toplevel);
    // After a catch by the exception frame at frameAt (in the stack frame of
    // the code that caught).
    void afterCatch(int32_t frameKind, uintptr_t frameAt);
    int32_t overflowCount() const {
        return overflowCount_;
    }
    // The base initNativeStackWindow picks for a stack pointer sp of a
    // thread whose stack ends (lowest address) at stackEnd.
    static uintptr_t boundedStackBase(uintptr_t sp, uintptr_t stackEnd);

    // ---- Constants, strings, toplevels

    CorePlayer* player() const {
        return player_;
    }
    // The input-method bridge's guards: while an insertion or a confirmation
    // dispatches its "textInput", its listeners cannot start another.
    bool imeInsertionInProgress = false;
    bool imeConfirmationInProgress = false;
    qvmplus::String* constant(int32_t index) const {
        return strings_[index];
    }
    qvmplus::PoolObject* playerPool() const {
        return playerPool_;
    }
    qvmplus::Domain* playerDomain() const {
        return playerDomain_;
    }
    // The environment of the player library's definitions for a toplevel
    // this core made (its builtin environment without the library); content
    // of the toplevel's domain runs over it.
    qvmplus::DomainEnv* playerDomainEnv(qvmplus::Toplevel* toplevel) const;
    const PlayerLibrary* library() const {
        return library_;
    }
    // The player library's class of that qualified name in a toplevel this
    // core made, made on first request; null when the manifest lacks it or
    // the toplevel is not one of this core's.
    qvmplus::ClassClosure* playerClass(qvmplus::Toplevel* toplevel, const char* qualifiedName);
    // The same by the class's index in the library's manifest (-1: none).
    qvmplus::ClassClosure* playerClassAt(qvmplus::Toplevel* toplevel, int32_t id);

    // The toplevel of the content file's security domain, made on the
    // domain's first file (the first also gets the main stage).
    // The root file's toplevel is seeded with randomSeed (when not 0) the
    // first time it is asked for, before any of its code runs.
    qvmplus::Toplevel* toplevelForPlayer(ScriptPlayer* file);
    uint32_t randomSeed = 0;
    size_t toplevelCount() const {
        return toplevels_.size();
    }
    // Constructs a stage over the file's display root; the first stage
    // constructed becomes the first stage.
    qvmplus::ScriptObject* createStage(qvmplus::Toplevel* toplevel, ScriptPlayer* file);
    // A new script Stage of the toplevel over the root node of list; null
    // without the list, its root or the class.
    qvmplus::ScriptObject* constructStageOver(qvmplus::Toplevel* toplevel, DisplayList* list);
    // The first stage while it lives; null means no stage yet.
    qvmplus::ScriptObject* firstStage() const {
        return firstStage_.get();
    }
    void noteStageConstructed(qvmplus::ScriptObject* stage);
    // The next stage constructed becomes the first (content loaded before
    // the root content, such as extension libraries, made this one).
    void forgetFirstStage() {
        firstStage_ = nullptr;
    }
    // The application's initial window: the first NativeWindow made, while
    // no stage exists yet (kept weakly; null once it is gone).
    qvmplus::ScriptObject* firstWindow() const {
        return firstWindow_.get();
    }
    void noteFirstWindow(qvmplus::ScriptObject* window) {
        if (!firstWindow_.get()) firstWindow_ = window;
    }
    // A sampler pseudo-frame a content file opens around one of its steps
    // (the decode of its bytecode blocks), until the matching leave;
    // nested ones close innermost first.
    void enterContentMarker(const char* name) {
        contentMarkers_.push_back(std::make_unique<SamplerMarkerScope>(this, name));
    }
    void leaveContentMarker() {
        if (!contentMarkers_.empty()) contentMarkers_.pop_back();
    }
    // The node a display-object constructor adopts (set just before it runs).
    void* nodeForConstruction() const {
        return nodeForConstruction_;
    }
    void setNodeForConstruction(void* node) {
        nodeForConstruction_ = node;
    }

    // ---- Content blocks and symbol classes (PlayerQvmCoreContent.cpp)

    // The domain environment of the file's blocks in its toplevel: a domain
    // of the file's own over the player library's, made on first use.
    qvmplus::DomainEnv* contentDomainEnv(ScriptPlayer* file);
    // Reads a block of the file's bytecode tag into the file's domain: the
    // 24-byte reference of a block compiled into the executable (an empty
    // block or an unknown digest is reported as an uncaught VerifyError and
    // nothing of it runs). runEntry queues its entry script.
    void loadContentBlock(ScriptPlayer* file, const uint8_t* data, int32_t length, bool runEntry);
    // The code context the file's objects are made under when no script of
    // it is running (the newest of its blocks', or one of its own), carrying
    // the file's current security context; null when out of memory.
    PlayerCodeContext* fileCodeContext(ScriptPlayer* file);
    // The file is given new content: its contexts so far are never found
    // for it again, and live on (with their flags) for the code they ran.
    void retireCodeContexts(ScriptPlayer* file);
    // Links the class of that qualified name in the file's domain to the
    // character (null: the file's root, whose class must extend Sprite);
    // errors 2136 and 2023 set the content error. False when it failed (the
    // error is reported as uncaught).
    bool bindSymbolClass(ScriptPlayer* file, CharacterRecord* character, const std::string& className);
    // The character that file's symbol classes bind the class of that name
    // to; null when the name names no class or no symbol of the file.
    CharacterRecord* characterForClass(ScriptPlayer* file, const std::string& className);
    // The object a placement's trailing bytes hold, read as one QMF3 value
    // by the toplevel's reader; null when they hold no object or do not
    // read (the error is reported as uncaught).
    qvmplus::ScriptObject* readPlacementMetadata(qvmplus::Toplevel* toplevel, const uint8_t* data,
                                                 int32_t length);
    // Runs the queued entry scripts in the order their blocks were read;
    // entries queued meanwhile wait for the next call.
    void runPendingEntryScripts();
    size_t pendingEntryCount() const {
        return pendingEntries_ ? pendingEntries_->length() : 0;
    }

    // ---- Frame events and queued actions (PlayerQvmCoreFrames.cpp)

    // The frame broadcasts of a display list: every object registered for
    // the event gets it at the target phase, in registration order, from a
    // copy taken first (listeners added meanwhile hear the next frame).
    void enterFrameEvent(DisplayList* list);
    void frameConstructedEvent(DisplayList* list);
    void exitFrameEvent(DisplayList* list);
    // The render pass of a display list: once the stage was invalidated,
    // every object on the stage registered for "render" whose registering
    // code and some invalidating code may access each other gets one
    // "render" event; then the invalidations are forgotten. A pass started
    // from inside a render listener does nothing.
    void renderEvent(DisplayList* list);
    // A plain Event of that type (no bubbling, not cancelable) to the
    // object's own listeners at the target phase, its target the given one
    // (the object itself by default); a listener's throw is reported as
    // uncaught. False when nothing was delivered.
    bool dispatchToTarget(qvmplus::ScriptObject* object, qvmplus::String* type,
                          qvmplus::ScriptObject* target = nullptr);
    // A ThrottleEvent of "throttle" with the state and frame rate, the same
    // way.
    bool dispatchThrottleToTarget(qvmplus::ScriptObject* object, qvmplus::String* state, double frameRate);
    // "allComplete": only while a debugger is attached or the running
    // code's compatibility record has bit 38. A listener of localTrusted
    // code joins the weak list of objects that hear it; the completion of
    // a content load sends it to each of them, the loader info its target.
    bool allCompleteEnabled();
    void addAllCompleteListener(qvmplus::ScriptObject* object);
    // The network monitors: a NetMonitor joins the weak list when made and
    // leaves it when collected. A stream made afterwards is announced
    // ("netStreamCreate") to each monitor whose context may access the
    // stream's.
    void addNetMonitor(qvmplus::EventDispatcherObject* monitor);
    void netStreamCreated(qvmplus::EventDispatcherObject* stream);
    void allCompleteEvent(qvmplus::ScriptObject* loaderInfo);
    // "activate" (active) or "deactivate" to every object with a listener
    // of the type, in registration order, from a copy taken first.
    void activateEvent(bool active);
    // The player's state changes ("throttle", "pause" or "resume", with the
    // frame rate it runs at) as ThrottleEvents of "throttle" to every object
    // listening for them, from a copy taken first. Every "throttle" and
    // "pause" is delivered; a "resume" only when another state was
    // delivered since the last one (and the first time).
    void throttleEvent(const char* state, double frameRate);
    // The frame labels of each display list whose clip has just reached
    // the label's frame get "frameLabel" (a label whose clip went gets
    // nothing).
    void frameLabelEvent(DisplayList* list);
    // The player's registries: an object joins with its first listener of
    // "activate", "deactivate" or "throttle" and leaves with its last one;
    // held weakly.
    enum PlayerRegistry : int { kActivateRegistry, kDeactivateRegistry, kThrottleRegistry, kRegistryCount };
    void joinActivation(qvmplus::ScriptObject* object, int registry, bool join);
    // Removes the listeners the file's code registered on every dispatcher
    // the player reaches: the stage of each display list, the objects of
    // its frame broadcasts, the objects that hear activation and the
    // native application.
    void removeListenersOfContent(ScriptPlayer* file);
    // The object frame events and display-object construction hold for the
    // time they run (CurrentTargetScope); null outside them.
    qvmplus::ScriptObject* currentTarget() const;
    class CurrentTargetScope {
    public:
        CurrentTargetScope(PlayerQvmCore* core, qvmplus::ScriptObject* object);
        ~CurrentTargetScope();
        CurrentTargetScope(const CurrentTargetScope&) = delete;
        CurrentTargetScope& operator=(const CurrentTargetScope&) = delete;

    private:
        PlayerQvmCore* core_;
    };

    // A node whose script object is due (queued once), and a timeline node
    // whose frame script is due; both run at the next queued-actions pass.
    void queueNodeForConstruction(SObject* node);
    void queueTimelineForFrameScripts(SObject* node);
    // A node a timeline placed: queued when its parent's object has built
    // its timeline children already.
    void queuePlacedNode(SObject* node);
    // The nodes waiting (a pass leaves cleared slots behind).
    size_t pendingConstructionCount() const;
    // Whether either queue holds a node (constructions or frame scripts).
    bool holdsQueuedNodes() const;
    // Takes node and every node below it out of both queues.
    void clearQueuedSubtree(SObject* node);
    // Forgets the queued nodes (the player shuts down).
    void dropQueuedNodes();
    // The queued-actions pass: the script objects of the queued nodes in
    // display-tree order, "frameConstructed", the due frame scripts,
    // "exitFrame"; re-entrant. False when it was skipped (after a
    // VerifyError, or paused under a debugger).
    bool executeQueuedActions();
    // The script object of a node: its symbol's class, the root's document
    // class, or the default class of its kind; null when it has none or its
    // construction failed (reported).
    qvmplus::ScriptObject* createDisplayObjectForNode(SObject* node, bool dispatchAdded);
    // The QVM1Movie wrapper of the root node of a legacy movie: made under
    // the code context of the node's content file, in the toplevel of the
    // nearest timeline's file. Null without either, or when the
    // construction failed (reported as uncaught).
    qvmplus::ScriptObject* createLegacyMovieObject(SObject* node);
    // Stops the node's own timeline when the node is a sprite whose object
    // is no movie clip.
    void stopUnlessMovieClip(SObject* node, qvmplus::ScriptObject* object, qvmplus::Toplevel* toplevel);

    // ---- Nodes for objects script constructs (PlayerQvmCoreFrames.cpp)

    // The display node behind a display object script constructs: of the
    // symbol's character, or (character null) of the running file's empty
    // sprite, made once per file. A movie-root character is shown through a
    // private copy the node owns. A sprite's timeline is sought to its first
    // frame and skips its next advance; a sprite whose object is no movie
    // clip is stopped there. A sprite the timeline factory makes no timeline
    // for marks the content broken (the node is still returned). The
    // toplevel defaults to the object's. Null without a player or a file.
    SObject* createNodeForDisplayObject(qvmplus::ScriptObject* object, CharacterRecord* character,
                                        SObject* parent, qvmplus::Toplevel* toplevel);
    // The id of the empty sprite a file's script-made sprites share.
    static constexpr uint16_t kScriptSpriteCharacter = 0xFFFA;

    // ---- Errors (PlayerQvmCoreErrors.cpp)

    // The message with its argument places filled (args may hold nulls).
    qvmplus::String* formatErrorMessage(int32_t number, qvmplus::String* const* args, int32_t argc);
    // Constructs errorClass (message, number) and throws it; never returns.
    [[noreturn]] void raiseErrorWithArgs(qvmplus::ClassClosure* errorClass, int32_t number,
                                         qvmplus::String* const* args, int32_t argc);
    // An error event nobody handled: the text as one error report (the
    // platform's error display), apart from the trace lines.
    void reportUnhandledText(qvmplus::String* text);
    // What becomes of an exception no script caught.
    void deliverUncaughtError(qvmplus::ScriptException* e, SecurityContext* context,
                              qvmplus::Toplevel* toplevel, ScriptPlayer* file);
    void reportUncaughtError(qvmplus::ScriptException* e, SecurityContext* context,
                             qvmplus::Toplevel* toplevel);
    void reportUncaughtErrorFor(qvmplus::ScriptException* e, qvmplus::ScriptObject* target);
    bool verifyErrorSeen() const {
        return verifyErrorSeen_;
    }
    bool terminated() const {
        return terminated_;
    }
    int32_t uncaughtDepth() const {
        return uncaughtDepth_;
    }
    int32_t uncaughtErrorListeners = 0;
    // The touch and gesture listeners of all dispatchers: the touch and
    // gesture input is handled only while there are some.
    int32_t touchListeners = 0;
    int32_t gestureListeners = 0;
    // Where uncaught-error events go (set by the display API); null: nowhere.
    UncaughtErrorRoute* uncaughtErrorRoute = nullptr;

    // ---- Application objects and host hooks (PlayerQvmCoreApplication.cpp)

    void setApiHook(ApiHook* hook) {
        apiHook_ = hook;
    }
    ApiHook* apiHook() const {
        return apiHook_;
    }
    // Throws what the hook answers for the API in the running code's domain.
    void checkApiAvailable(const char* apiName);
    // The native application made by the launch (through construct) with its
    // runtime version, patch level and launch flag.
    void createNativeApplication(qvmplus::ScriptObject* application, qvmplus::String* runtimeVersion,
                                 int32_t patchLevel, bool launchFlag);
    qvmplus::ScriptObject* nativeApplication() const {
        return nativeApplication_;
    }
    // The Vector of the notification styles the device offers, made once
    // per player by the first one who asks (null until then).
    qvmplus::ScriptObject* notificationStyles() const {
        return cached_ ? cached_->notificationStyles.get() : nullptr;
    }
    void setNotificationStyles(qvmplus::ScriptObject* styles);
    // What the application runtime hands over at launch: its version, patch
    // level and launch flag, then the code context its own code runs under.
    void setRuntimeVersion(qvmplus::String* runtimeVersion, int32_t patchLevel, bool launchFlag);
    void setRuntimeCodeContext(qvmplus::CodeContext* context) {
        runtimeCodeContext_ = context;
    }
    qvmplus::CodeContext* runtimeCodeContext() const {
        return runtimeCodeContext_;
    }
    qvmplus::String* runtimeVersion() const {
        return runtimeVersion_;
    }
    int32_t runtimePatchLevel() const {
        return patchLevel_;
    }
    // The login-credential store: a plain object of toplevel, kept in memory
    // only (never written out, traced or logged).
    qvmplus::ScriptObject* createLoginCredentialsStore(qvmplus::Toplevel* toplevel);
    qvmplus::ScriptObject* loginCredentials() const {
        return loginCredentials_;
    }
    void setApplicationId(qvmplus::String* id) {
        storeCountedString(applicationId_, id);
    }
    void setPublisherId(qvmplus::String* id) {
        storeCountedString(publisherId_, id);
    }
    qvmplus::String* applicationId() const {
        return applicationId_;
    }
    qvmplus::String* publisherId() const {
        return publisherId_;
    }
    // Set when the application's publisher identity was migrated: a
    // publisher id passed in then conflicts with the verified one.
    bool publisherMigrated() const {
        return publisherMigrated_;
    }
    // The hook's answer for a URL (true: *result is set, absolute).
    bool resolveApplicationUrl(const char* url, std::string* result);
    bool resolveRelativeApplicationUrl(const char* base, const char* url, std::string* result);
    // The script system's exit: error 2018 unless VANTEL_ENABLE_EXIT is set;
    // with it, an orderly quit with the status (the process ends once the
    // player is shut down).
    void exitProcess(qvmplus::Toplevel* toplevel, int32_t status);
    void pausePlayer();
    void resumePlayer();

    // ---- Small state

    // Cleared (weak references to it read null) once the core is gone.
    void* aliveToken() const {
        return aliveToken_;
    }
    void linkLegacyMovie(LegacyMovieLink* movie);
    void unlinkLegacyMovie(LegacyMovieLink* movie);
    LegacyMovieLink* firstLegacyMovie() const {
        return legacyMovies_.get();
    }
    void releaseLoader(qvmplus::ScriptObject* loader);
    bool destroying() const {
        return destroying_;
    }
    // The core's pair of atom tables, made empty with the core (capacity
    // 2 each); the drag manager's reset empties the second.
    qvmplus::HeapHashtable* pairTable(int32_t index) const {
        return index == 0 || index == 1 ? tablePair_->tables[index].get() : nullptr;
    }
    void emptySecondTable();
    // A sampler that knows the player's pseudo-frame names; the core takes
    // one at construction when the globals allow sampling.
    qvmplus::Sampler* newSampler();
    // The telemetry sampler, made at construction when the player has a
    // telemetry session that configured allocation traces (null otherwise).
    TelemetrySampler* playerTelemetrySampler() const {
        return telemetrySampler_.get();
    }
    // The same, given (a test's); the core owns it.
    void adoptTelemetrySampler(TelemetrySampler* sampler);
    // Set while an IME event, or an IME composition start, built by the
    // typed builders is being dispatched: a nested call answers false. They
    // are the core's, so that players in one process do not block each other.
    uint8_t imeEventDispatching = 0;
    uint8_t imeStartDispatching = 0;

private:
    // The toplevel of the file's security domain, made on first need.
    qvmplus::Toplevel* toplevelOfDomain(ScriptPlayer* file);
    static int32_t watchdogEntry(void* core);
    void loadPlayerPool();
    qvmplus::DomainEnv* bindPlayerPool(qvmplus::Toplevel* toplevel);
    void storeCountedString(qvmplus::String*& field, qvmplus::String* value);
    void storeCountedObject(qvmplus::ScriptObject*& field, qvmplus::ScriptObject* value);
    void detachUnmarkedLegacyMovies();

    CorePlayer* player_;
    int32_t apiVersion_ = qvmplus::CoreStartup::kLibraryApiVersion;
    const PlayerLibrary* library_;
    // The library's class ids by qualified name: event dispatch asks for a
    // class by name on every listened event.
    std::unordered_map<std::string_view, int32_t> classIds_;
    PlayerToplevelFactory* factory_;
    void* aliveToken_ = nullptr;
    HiddenPointer<LegacyMovieLink> legacyMovies_;
    bool terminated_ = false;
    bool createDebugger_;
    // The configuration's verbose-only rules, which the core's settings
    // point at (empty: every method).
    std::string verboseOnly_;
    bool verifyErrorSeen_ = false;
    bool destroying_ = false;
    bool launchFlag_ = false;
    qvmplus::PoolObject* playerPool_ = nullptr;
    qvmplus::Domain* playerDomain_ = nullptr;
    HXgc::GCWeakMember<qvmplus::ScriptObject> firstStage_;
    HXgc::GCWeakMember<qvmplus::ScriptObject> firstWindow_;
    std::vector<std::unique_ptr<SamplerMarkerScope>> contentMarkers_;
    struct ActivationRegistry : HXgc::GCRoot {
        explicit ActivationRegistry(HXgc::GC* gc) : HXgc::GCRoot(gc, true) {}
        bool gcTrace(HXgc::GC* gc, size_t) override {
            for (const FrameBroadcastList& list : lists) list.trace(gc);
            return false;
        }
        // By PlayerRegistry.
        FrameBroadcastList lists[kRegistryCount];
    };
    struct WeakObjects : HXgc::GCRoot {
        explicit WeakObjects(HXgc::GC* gc) : HXgc::GCRoot(gc, true) {}
        bool gcTrace(HXgc::GC* gc, size_t) override {
            objects.trace(gc);
            return false;
        }
        FrameBroadcastList objects;
    };
    std::unique_ptr<WeakObjects> allComplete_;
    std::unique_ptr<WeakObjects> netMonitors_;
    std::unique_ptr<ActivationRegistry> activation_;
    // Whether the next "resume" state is delivered (see throttleEvent).
    bool throttleDeliveryOpen_ = true;
    struct TablePair : HXgc::GCRoot {
        explicit TablePair(HXgc::GC* gc) : HXgc::GCRoot(gc, true) {}
        bool gcTrace(HXgc::GC* gc, size_t) override {
            for (auto& table : tables) table.trace(gc);
            return false;
        }
        HXgc::GCMember<qvmplus::HeapHashtable> tables[2];
    };
    std::unique_ptr<TablePair> tablePair_;
    struct CachedObjects : HXgc::GCRoot {
        explicit CachedObjects(HXgc::GC* gc) : HXgc::GCRoot(gc, true) {}
        bool gcTrace(HXgc::GC* gc, size_t) override {
            notificationStyles.trace(gc);
            return false;
        }
        HXgc::GCRCMember<qvmplus::ScriptObject> notificationStyles;
    };
    std::unique_ptr<CachedObjects> cached_;
    qvmplus::String* applicationId_ = nullptr;
    qvmplus::String* publisherId_ = nullptr;
    bool publisherMigrated_ = false;
    qvmplus::String* runtimeVersion_ = nullptr;
    int32_t patchLevel_ = 0;
    qvmplus::ScriptObject* nativeApplication_ = nullptr;
    qvmplus::CodeContext* runtimeCodeContext_ = nullptr;
    qvmplus::ScriptObject* loginCredentials_ = nullptr;
    ApiHook* apiHook_ = nullptr;
    std::optional<qvmplus::RCList<qvmplus::ScriptObject>> retainedLoaders_;
    // The deadline fields, under deadlineLock_.
    PlatformCriticalSection deadlineLock_;
    uint32_t deadline_ = 0;
    uint32_t pauseStart_ = 0;
    bool deadlineArmed_ = false;
    bool deadlinePaused_ = false;
    // Main thread only.
    bool timeoutRaised_ = false;
    uint64_t creditedCollectionTicks_ = 0;
    bool inIntervalPass_ = false;
    bool intervalPassArmed_ = false;
    WaitEvent watchdogWake_{this};
    TSafeThread watchdog_{kWatchdogThreadKind};
    uintptr_t nativeStackBase_ = 0;
    int32_t overflowHandling_ = 0;
    int32_t overflowCount_ = 0;
    int32_t uncaughtDepth_ = 0;
    ConsoleStream* consoleStream_ = nullptr;
    void* nodeForConstruction_ = nullptr;
    // One toplevel per security domain: the domain's index into the list,
    // which the core's extent keeps alive (the map's nodes are not scanned).
    std::map<const SandboxDomain*, uint32_t> toplevels_;
    bool rootSeeded_ = false;
    std::optional<qvmplus::GCList<qvmplus::Toplevel>> toplevelList_;
    std::optional<qvmplus::GCList<qvmplus::DomainEnv>> playerEnvs_;
    // The player library's classes of each toplevel (null without a library).
    std::optional<qvmplus::GCList<qvmplus::ClassManifestBase>> playerManifests_;
    qvmplus::String* strings_[kConstantCount] = {};
    // The entry scripts waiting to run, in order; the code contexts of
    // content blocks live as long as the core, and so do the compatibility
    // flags they point at (the file that made them may have dropped its
    // own since).
    std::optional<qvmplus::GCList<qvmplus::ScriptEnv>> pendingEntries_;
    struct ContentContexts : HXgc::GCRoot {
        explicit ContentContexts(HXgc::GC* gc);
        ~ContentContexts() override;
        bool gcTrace(HXgc::GC* gc, size_t) override;
        // The ones fileCodeContext looks in, and those of content replaced.
        std::vector<std::unique_ptr<PlayerCodeContext>> current;
        std::vector<std::unique_ptr<PlayerCodeContext>> retired;
    };
    std::unique_ptr<ContentContexts> contentContexts_;
    // The queued actions' lists, and the stack of current targets (its top
    // is the current one). The targets are counted objects whose last count
    // may go while they are current (a stage freed by one of its own
    // listeners): each entry holds a count, so the reaper leaves it alone.
    std::optional<qvmplus::GCList<SObject>> pendingConstruction_;
    std::optional<qvmplus::GCList<SObject>> pendingFrameScripts_;
    std::optional<qvmplus::HeldObjects<qvmplus::ScriptObject>> currentTargets_;
    // The library's indexes of the classes the construction of display
    // objects tests against, looked up once.
    struct DisplayClassIds {
        bool known = false;
        int32_t displayObject = -1;
        int32_t movieClip = -1;
        int32_t event = -1;
    } displayClassIds_;
    const DisplayClassIds& displayClassIds();

    void frameEvent(DisplayList* list, int kind, int32_t eventName, const char* marker, const char* span);
    // The event the class builds from argv (argc arguments after the
    // receiver slot), at the object's target phase.
    bool deliverAtTarget(qvmplus::ScriptObject* object, qvmplus::String* type,
                         qvmplus::ClassClosure* eventClass, int32_t argc, qvmplus::Atom* argv,
                         qvmplus::ScriptObject* target);
    bool renderRunning_ = false;
    void processNodeList(qvmplus::GCList<SObject>& list, int mode, qvmplus::GCList<SObject>& roots);
    void constructTimelineObject(SObject* node, qvmplus::GCList<SObject>& roots);
    std::unique_ptr<TelemetrySampler> telemetrySampler_;
};

} // namespace player
