// The legacy script machine of a player: the legacy state (LegacyPlayer's
// argument stack, name table, globals and flags) and what the machine asks
// of the player that owns it: the current contexts and the content
// versions, the call frames of legacy code, the legacy calls and the action
// step, the names and objects made under the root's rules, the global
// object with its capabilities, and the hosts of the display view, the
// text focus, the bound fields, bitmaps, input methods, intervals and the
// security class. It also keeps what the player does with the machine: the
// call frames with their register and argument stacks, the player's legacy
// calls (broadcasts, pending calls, call depths), and the legacy display
// properties and target paths.
//
// The part owns the collector's owner slot, so LegacyPlayer::of answers
// the part; playerOf gives the player behind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "player/core/PendingLegacyCall.h"
#include "player/core/PlayerPart.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/QuillonStack.h"

namespace player {

class ActionContext;
class DisplayList;
class DisplayTimeline;
class SObject;
class QueuedAction;
class ScriptPlayer;

class PlayerLegacy final : public PlayerPart, public LegacyPlayer {
public:
    // Becomes the owner of gc (which must outlive the player).
    PlayerLegacy(CorePlayer& player, HXgc::GC* gc);

    // The player whose legacy machine this is; null for a legacy player
    // that is no player's part (or for null).
    static CorePlayer* playerOf(LegacyPlayer* legacy);
    static CorePlayer* playerOf(const void* managedObject) {
        return playerOf(LegacyPlayer::of(managedObject));
    }

    // The player interns the machine's names once the root version can be
    // asked, and declares that code scripts every object of its own
    // context (the security part's current context).
    using LegacyPlayer::internCommonNames;
    using LegacyPlayer::setSameContextAccess;

    // ---- Contexts and versions: the security model's current contexts,
    // the root file's version and the player's access rules

    const SecurityContext* currentSecurityContext() const override;
    // A call on an object's behalf (its release routine, a prototype's
    // properties, its class lookup) runs under the object's context, which
    // also picks the domain's global object.
    const SecurityContext* exchangeSecurityContext(const SecurityContext* context) override;
    const SecurityContext* currentLegacySecurityContext() const override;
    int32_t rootContentVersion() const override;
    // The file version of the content a context belongs to; the root's
    // without a context or for one that has no version yet.
    int32_t contentVersionOf(const SecurityContext* context) const override;
    bool isPrivilegedContext(const SecurityContext* context) const override;
    // Final: the legacy objects answer the first rule (an object of the
    // current context) themselves (mayScript).
    bool canScriptAccess(const ScriptObject* object) const final { return canScriptAccess(object, 1); }
    // Mode 2 always allows; mode 0 allows content root objects; mode 1
    // reports refusals (ScriptAccess.cpp).
    bool canScriptAccess(const ScriptObject* object, int32_t mode) const final;

    // ---- Call frames: the player's current action context

    ActionContext* currentActionContext() const { return currentFrame_; }
    // Makes the frame current (the part owns it from now on).
    void pushActionContext(ActionContext* frame);
    // Makes the outer frame current, gives back the frame's argument and
    // register slots and deletes it; with no frame left the collector's
    // zero-count objects are reaped.
    void popActionContext();
    // What runs the body of a bytecode call while its frame is bound: the
    // frame (executing, its version set) and the body queued for it; the
    // answer is the call's result. None is installed here, so bodies are
    // discarded and calls answer undefined.
    using BytecodeRunner = std::function<ScriptAtom(ActionContext& frame, const QueuedAction& body)>;
    void setBytecodeRunner(BytecodeRunner runner) { bytecodeRunner_ = std::move(runner); }
    // The timelines of the legacy global scopes, one per global object
    // built, in the order made.
    std::vector<ScriptThread*> globalTimelines() const {
        std::vector<ScriptThread*> timelines;
        for (const GlobalTimeline& scope : globalTimelines_) timelines.push_back(scope.timeline);
        return timelines;
    }
    // Whether the timeline is that of a legacy global scope.
    bool isGlobalTimeline(const ScriptThread* timeline) const {
        for (const GlobalTimeline& scope : globalTimelines_)
            if (scope.timeline == timeline) return true;
        return false;
    }
    QuillonStack& registerStack() { return registers_; }
    QuillonStack& argumentCopyStack() { return argumentCopies_; }

    bool hasActionContext() const override;
    bool actionContextExecuting() const override;
    int32_t actionContextVersion() const override;
    ScopeChainLink* actionContextScopeLinks() const override;
    // The accessors of a frame's "arguments" (ActionContext.cpp).
    NativeBlock::NativeFunction argumentsHook() override;

    // ---- The player's legacy calls (CoreLegacyCalls.cpp)

    // Pushes an argument: objects the running code may not script, and
    // handles of vanished objects, go as null.
    void pushArgument(ScriptAtom value);
    // Sends "broadcastMessage" with the message and the arguments (the
    // first given first); true only when it answers the boolean true.
    bool broadcastMessage(ScriptObject* object, ScriptAtom message, const ScriptAtom* arguments,
                          int32_t argumentCount, bool restricted);
    // broadcastMessage with the message named by text, interned for the
    // root content's version.
    bool broadcastMessageNamed(ScriptObject* object, const char* message, const ScriptAtom* arguments,
                               int32_t argumentCount, bool restricted);
    // broadcastMessage to what the dotted path names in the "_global" of
    // every domain; with sameView only content on the given list takes
    // part. True when any broadcast answered true.
    bool broadcastToGlobal(const char* path, ScriptAtom eventName, const ScriptAtom* arguments,
                           int32_t argumentCount, bool restricted, bool sameView, DisplayList* view);
    static constexpr size_t kMaxPendingCalls = 2048;
    void addPendingCall(std::unique_ptr<PendingLegacyCall> call);
    void cancelPendingTimerCalls(const void* timer);
    size_t pendingCallCount() const { return pendingCalls_.size(); }
    const PendingLegacyCall* pendingCall(size_t i) const { return pendingCalls_[i].get(); }
    // The actions manager's busy byte: while set (and once the player has
    // its settings), legacy calls wait in the pending list.
    void setActionsManagerBusy(bool busy) { actionsBusy_ = busy ? 1 : 0; }
    bool defersLegacyCalls() const;
    bool scriptAborted() const { return scriptAborted_ != 0; }
    // The natives the player's legacy calls are running (the machine's
    // own dispatch counts its depth apart, nativeCallDepth).
    uint16_t nativeDepth() const { return nativeDepth_; }
    // The frames of bytecode calls (none run in this system).
    uint16_t frameDepth() const { return frameDepth_; }
    void setFrameDepth(uint16_t depth) { frameDepth_ = depth; }
    int32_t legacyCallDepth() const { return int32_t(nativeDepth_) + int32_t(frameDepth_); }

    // ---- Display properties and target paths (CoreDisplayProperties.cpp)

    // A legacy display property by index (0 ... 18; read-only indexes and
    // the ones above are ignored).
    void setDisplayProperty(SObject* node, int32_t index, double value);
    // A legacy display property by index as a number: positions, sizes and
    // mouse points in pixels, scales and alpha in percent, the rotation in
    // degrees (-180 to 180), 1 or 0 for the visibility; 0 for indexes 22 to
    // 25 and without a node, 1 for the other indexes. Scales and the
    // rotation read while legacy code runs are computed from the matrix,
    // which takes the form that code edits in.
    double displayProperty(SObject* node, int32_t index);
    // The legacy target path of a timeline with "." or "/" as separator;
    // mode 1 leaves out lock-root clips. False for an empty text.
    bool targetPathOf(std::string& out, DisplayTimeline* timeline, char separator, int32_t mode);
    using LegacyPlayer::targetPathOf;
    // The root node the context sees (the given one, else the current, else
    // the root content's); mode 1 falls back to level 0's root node.
    SObject* rootNodeFor(int32_t mode, const SecurityContext* context);
    // That root node and its parent, or the list's root for either missing.
    void rootAndParentFor(DisplayList* list, SObject*& root, SObject*& parent, const SecurityContext* context,
                          int32_t mode);
    // Names the node "instance" and the next instance number.
    void assignInstanceName(SObject* node);

    // ---- Legacy calls and the action step

    // Calls a legacy function with argumentCount arguments on the operand
    // stack (the first on top) and leaves exactly one result there (none
    // when the script-abort flag was already set). Natives run at once;
    // there is no runner of bytecode bodies, so a function object without
    // a native yields undefined (CoreLegacyCalls.cpp).
    int32_t callLegacyFunction(ScriptObject* thisObject, ScriptThread* caller, ScriptAtom name,
                               int32_t argumentCount, bool construct, ScriptObject* function,
                               int32_t lookupFlags, int32_t mode) override;
    // The action step: deferred records join the main queue, the queues
    // are emptied, and every display list destroys the clips it kept for
    // unload handlers (CoreStage.cpp).
    void runPendingActions() override;
    // A clip stayed for its unload handlers since the last action step
    // (the display list tells it through its host).
    bool unloadPending() const { return unloadPending_ != 0; }
    void setUnloadPending() { unloadPending_ = 1; }
    // Runs the action step once when a clip stayed since the last one
    // (after URL processing).
    void runPendingUnloads();
    void constructPlacedClip(ScriptThread* timeline) override;

    // ---- Names and objects under the root's rules (CorePlayerNames.cpp)

    // The legacy name of a C text under the root content's version.
    ScriptAtom nameToAtom(const char* text) override;
    ScriptAtom intToNameAtom(int32_t index) override;
    int32_t atomToInt32(ScriptAtom value) override;
    ScriptObject* createScriptObject(uint32_t capacity) override;
    // The name of a text under a version's rules (UTF-8 above 5).
    ScriptAtom textToNameAtom(const char* text, int32_t version);
    ScriptAtom stringToNameAtom(StringRep16* string);
    ScriptAtom numberToNameAtom(double value);
    ScriptAtom atomToNameAtom(ScriptAtom value);
    ScriptAtom atomToStringAtom(ScriptAtom value);
    // An integer atom for a 29-bit integer, else a boxed double.
    ScriptAtom numberToAtom(double value);
    // Objects as they are, other values wrapped; false when there is no
    // object (undefined, null).
    bool toObjectAtom(ScriptAtom value, ScriptAtom* out);
    // Equal atoms, or with exact false the same case-folded twin.
    bool namesEqual(ScriptAtom a, ScriptAtom b, bool exact);
    // The clip-event number of a name, 0 ... 25, or -1.
    int32_t clipEventIndex(ScriptAtom name);
    // Rebuilds the name table (2^30 slots or more: the limit abort).
    void rehashNames(uint32_t size);
    // A legacy Array with room for the elements.
    ScriptObject* createArrayObject(uint32_t elements);
    // The global object of the current domain, with its "System" object and
    // that object's "capabilities" (CoreCapabilities.cpp).
    ScriptObject* buildLegacyGlobalObject() override;
    // The prototype of the current global "Array" (null before it exists).
    ScriptObject* arrayPrototype() override;
    // Whole seconds of sound the mixer buffers.
    double soundBufferTime() const override;

    // ---- The movies legacy code runs for (StrictModeManager sets them)

    ScriptPlayer* executingMovie() const { return executingMovie_; }
    ScriptPlayer* actionMovie() const { return actionMovie_; }
    void setExecutingMovie(ScriptPlayer* movie) { executingMovie_ = movie; }
    void setActionMovie(ScriptPlayer* movie) { actionMovie_ = movie; }
    int32_t actionMovieState() const { return actionMovieState_; }
    void setActionMovieState(int32_t state) { actionMovieState_ = state; }

    // ---- The player's hosts

    // The legacy layer's view of the display lists (made on first use).
    LegacyDisplayView* displayView() override;
    // The legacy focus moves the text focus of the node's display list.
    LegacyTextFocus& textFocus() override;
    LegacyBoundFieldHost* boundFieldHost() override;
    LegacyBitmapHost* legacyBitmapHost() override;
    // The focus change's input-method calls go to the stage's view.
    LegacyInputMethodHost* inputMethodHost() override;
    LegacyIntervalHost* legacyIntervalHost() override;
    // The legacy security class's calls (allowDomain, loadPolicyFile, the
    // settings and the sandbox type) ask the player's own security model.
    SecurityPlayer* securityPlayer() override;

private:
    friend class CorePlayer;
    friend class PlayerSettings;

    // A new timeline for a legacy global scope: the root of a content file
    // of its own, bound to the stage list at level 15999, with no node; it
    // stays until the player goes.
    ScriptThread* makeGlobalTimeline();
    void releaseGlobalTimelines();
    // Raises or lowers the native call depth; a depth that would reach the
    // recursion limit sets the script-abort flag instead.
    void setNativeCallDepth(int32_t depth);
    bool resolveFunction(ScriptObject* thisObject, ScriptThread* caller, ScriptAtom name,
                         ScriptObject* function, int32_t lookupFlags, bool construct,
                         ScriptAtom& functionAtom, ScriptAtom& thisAtom, ScriptObject** holder);

    QuillonStack registers_;
    QuillonStack argumentCopies_;
    ActionContext* currentFrame_ = nullptr;
    BytecodeRunner bytecodeRunner_;
    struct GlobalTimeline {
        ScriptPlayer* file;
        ScriptThread* timeline;
    };
    std::vector<GlobalTimeline> globalTimelines_;
    std::vector<std::unique_ptr<PendingLegacyCall>> pendingCalls_;
    uint8_t actionsBusy_ = 0;
    uint8_t unloadPending_ = 0;
    uint8_t scriptAborted_ = 0;
    uint16_t nativeDepth_ = 0;
    uint16_t frameDepth_ = 0;
    ScriptPlayer* executingMovie_ = nullptr;
    ScriptPlayer* actionMovie_ = nullptr;
    int32_t actionMovieState_ = -1;
};

// The legacy machine of a player: for code that holds the player but needs
// only its legacy machine, without the player's own header.
PlayerLegacy& legacyOf(CorePlayer& player);

} // namespace player
