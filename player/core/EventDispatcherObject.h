// The native half of vantel.events:EventDispatcher: the listener registry of
// one object (records sorted by phase, priority and type), the registry
// natives of the script class and the capture, target and bubble dispatch
// of an event over the propagation path of the object's display node.
//
// A dispatcher is a display object when it owns a display node
// (bindDisplayNode, called by the display-object natives); its path is that
// node and its ancestors, each standing for the script object it links.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "gc/GCMember.h"
#include "player/foundation/HashTable.h"
#include "player/geometry/SRECT.h"
#include "vm/classes/TypedMethodCall.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace player {
class DisplayList;
class PlayerQvmCore;
class SObject;
class ScriptPlayer;
class SecurityContext;
} // namespace player

namespace qvmplus {

class CodeContext;
class EventObject;
class FunctionObject;
class StackTrace;
class String;
class Toplevel;

// One registration: the listener as a tagged word (tag 1 a function held
// strongly, tag 2 a method closure, in its weak form for a weak
// registration, tag 7 the weak reference of a plain function), with the
// security context and content file of the code that registered it.
struct EventListenerRecord {
    static constexpr uintptr_t kStrong = 1;
    static constexpr uintptr_t kClosure = 2;
    static constexpr uintptr_t kWeak = 7;
    static constexpr uintptr_t kTagMask = 7;

    uintptr_t word = 0;
    player::SecurityContext* context = nullptr;
    player::ScriptPlayer* file = nullptr;

    static EventListenerRecord make(FunctionObject* listener, bool weak, player::SecurityContext* context,
                                    player::ScriptPlayer* file);
    uintptr_t tag() const { return word & kTagMask; }
    void* pointer() const { return reinterpret_cast<void*>(word & ~kTagMask); }
    // The function to call; null once a weak listener was collected.
    FunctionObject* listenerFunction() const;
    bool matches(FunctionObject* listener) const;
    // Two words naming the same listener, weak or strong.
    static bool sameListener(uintptr_t a, uintptr_t b);
    // The listener's function address >> 3, a closure's own hash.
    static uintptr_t hashOf(uintptr_t word);
    // The count of what the word holds strongly.
    void retain() const;
    void release() const;
    void trace(HXgc::GC* gc) const;
};

// The duplicate test's index of a long list: record words, compared like
// EventListenerRecord::matches.
class ListenerIndex : public player::HashTable {
public:
    ListenerIndex() : HashTable(kDefaultBuckets) {}
    ~ListenerIndex() override { release(); }

protected:
    uintptr_t hash(uintptr_t key) const override { return EventListenerRecord::hashOf(key); }
    bool equal(uintptr_t a, uintptr_t b) const override { return EventListenerRecord::sameListener(a, b); }
};

// The records of one type at one priority of one phase, in registration
// order.
class ListenerList {
public:
    // A list of this many records gets its lookup index.
    static constexpr size_t kIndexThreshold = 50;

    ListenerList(uint32_t generation, String* type, bool capture)
        : type_(type), purgeGeneration_(generation), capture_(capture) {}
    ~ListenerList();
    ListenerList(const ListenerList&) = delete;
    ListenerList& operator=(const ListenerList&) = delete;

    size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    const EventListenerRecord& at(size_t i) const { return records_[i]; }
    const std::vector<EventListenerRecord>& records() const { return records_; }
    // The interned type and the phase the list belongs to.
    String* type() const { return type_; }
    bool capture() const { return capture_; }

    // Position of the first record of listener, or -1 (through the index
    // when there is one).
    int32_t find(FunctionObject* listener) const;
    bool contains(const EventListenerRecord& record) const;
    // Appends (the list takes the record's counts); the list gets its index
    // when it reaches kIndexThreshold records.
    void append(const EventListenerRecord& record);
    void removeAt(size_t i);
    // Removes the records of one content file; their count.
    size_t removeOfContent(player::ScriptPlayer* file);
    // When generation differs from the last purge's, removes the records
    // whose weak listener was collected.
    void purge(uint32_t generation) {
        if (generation != purgeGeneration_) purgeCollected(generation);
    }
    void trace(HXgc::GC* gc) const;

    // The typed call of the first record's listener when that is a strong
    // method closure (whose method and receiver never change while the
    // record holds it), or empty: filled after its first call by
    // prepareFirstCall, emptied by every change of the records.
    const TypedMethodCall& firstCall() const { return firstCall_; }
    Atom firstReceiver() const { return firstReceiver_; }
    // Fills the first call when word is still the first record's.
    void prepareFirstCall(uintptr_t word);

private:
    void buildIndex();
    void purgeCollected(uint32_t generation);
    void forgetFirstCall() { firstCall_ = TypedMethodCall(); }

    std::vector<EventListenerRecord> records_;
    std::unique_ptr<ListenerIndex> index_;
    String* type_;
    uint32_t purgeGeneration_;
    bool capture_;
    TypedMethodCall firstCall_;
    Atom firstReceiver_ = 0;
};

// The lists of every type at one priority.
struct PriorityBucket {
    int32_t priority = 0;
    // Interned type strings to their lists; a list, once made, lives as
    // long as its bucket.
    std::unordered_map<String*, std::unique_ptr<ListenerList>> types;

    // The list of type, or null. One dispatch asks for the same type
    // several times (the pre-test, then each phase): the last list found
    // answers without the hash.
    ListenerList* listFor(String* type) {
        if (type == lastType_ && type) return lastList_;
        auto it = types.find(type);
        if (it == types.end()) return nullptr;
        lastType_ = type;
        lastList_ = it->second.get();
        return lastList_;
    }

private:
    String* lastType_ = nullptr;
    ListenerList* lastList_ = nullptr;
};

// The buckets of one phase in ascending priority, priorities unique.
class ListenerMap {
public:
    size_t bucketCount() const { return buckets_.size(); }
    PriorityBucket& bucket(size_t i) { return *buckets_[i]; }
    // The bucket of priority, made and inserted in order with create.
    PriorityBucket* find(int32_t priority, bool create);
    size_t memorySize() const;
    void trace(HXgc::GC* gc) const;

private:
    std::vector<std::unique_ptr<PriorityBucket>> buckets_;
};

// The registry of one dispatcher, made on its first addEventListener.
struct ListenerTable {
    enum Counter : int32_t {
        kTouch,
        kGesture,
        kEnterFrame,
        kFrameConstructed,
        kExitFrame,
        kActivate,
        kDeactivate,
        kThrottle,
        kFrameLabel,
        kRender,
        kCounterCount,
    };
    std::unique_ptr<ListenerMap> capture;
    std::unique_ptr<ListenerMap> bubble;
    // Lists made in both maps (none is removed before the table goes).
    uint32_t listCount = 0;
    int32_t counts[kCounterCount] = {};
    // Security contexts of code that added "render" listeners while the
    // object was on no display list.
    std::vector<player::SecurityContext*> pendingRender;
};

// Where an event goes: display nodes from the target's upward.
class PropagationPath;

class EventDispatcherObject : public ScriptObject {
public:
    EventDispatcherObject(VTable* ivtable, ScriptObject* delegate);
    ~EventDispatcherObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    // The dispatcher part of object, null when it has none (or object is
    // null): what dynamic_cast answers, remembered per dynamic type, since
    // the input paths ask for every node they pass.
    static EventDispatcherObject* of(ScriptObject* object);
    // The same for a display node's untyped script object.
    static EventDispatcherObject* ofNodeObject(void* object) {
        return of(static_cast<ScriptObject*>(object));
    }
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;
    uint64_t memorySize() override;

    // ---- Natives of EventDispatcher

    void ctor(ScriptObject* target);
    void addEventListener(String* type, ScriptObject* listener, bool useCapture, int32_t priority,
                          bool useWeakReference);
    void removeEventListener(String* type, ScriptObject* listener, bool useCapture);
    bool hasEventListener(String* type);
    bool willTrigger(String* type);
    bool dispatchEventFunction(EventObject* event);

    // ---- Operations the dispatch and the rest of the player use

    // The override, or this object.
    ScriptObject* effectiveTarget() { return targetOverride_ ? targetOverride_.get() : this; }
    EventDispatcherObject* effectiveDispatcher();
    // The display node this object owns (null: not a display object).
    player::SObject* displayNode() const { return node_.get(); }
    // context: the security context the display object records (its
    // content's); the path's access checks use it.
    void bindDisplayNode(player::SObject* node, player::SecurityContext* context) {
        node_ = node;
        displayContext_ = context;
    }
    // The recorded context of a display object, else the creation one.
    player::SecurityContext* displaySecurityContext() const {
        return displayContext_ ? displayContext_ : securityContextOf();
    }
    bool isDisplayObject() {
        // Without an override this object is the effective dispatcher.
        if (!targetOverride_) return displayNode() != nullptr;
        EventDispatcherObject* dispatcher = effectiveDispatcher();
        return dispatcher && dispatcher->displayNode();
    }
    // The mouse settings of a display object (mouseEnabled 0x1,
    // mouseChildren 0x2, buttonMode 0x4, doubleClickEnabled 0x40); other
    // dispatchers take the mouse as new display objects do.
    virtual uint32_t interactionFlags() const { return 0x3; }
    // What the pointer's hit test and the button trackers ask of a display
    // object: the node of a Sprite's hitArea and of a SimpleButton's
    // hitTestState (null when unset or for other objects), whether the
    // object is a SimpleButton, whether it keeps its button flags itself
    // (a SimpleButton, a MovieClip), one of those flags (1 enabled, 2
    // trackAsMenu; fallback for other objects), and the state (1 up, 2 and
    // 4 over, 3 down) a SimpleButton shows.
    virtual player::SObject* hitAreaNode() const { return nullptr; }
    virtual player::SObject* hitTestStateNode() const { return nullptr; }
    virtual bool isSimpleButton() const { return false; }
    virtual bool keepsButtonFlags() const { return isSimpleButton(); }
    virtual bool simpleButtonFlag(int32_t bit, bool fallback) const {
        (void)bit;
        return fallback;
    }
    virtual void showButtonState(int32_t state) { (void)state; }
    // What a loader shows, as a draw into a bitmap checks it: 1 loaded
    // content (of context), 2 only a URL that may not be read (url), 3
    // nothing, from a source that may not be read; 0 for anything else,
    // whose own context is checked.
    virtual int32_t loadedContent(player::SecurityContext** context, std::string* url) const {
        (void)context;
        (void)url;
        return 0;
    }
    // The tab settings of a display object: its explicit tabEnabled (-1
    // never set) and its tabChildren.
    virtual int32_t tabEnabledSetting() const { return -1; }
    virtual bool tabChildrenSetting() const { return true; }
    // The area an interactive object keeps clear of the soft keyboard, in
    // its own space (twips); false when it names none.
    // Whether this object is the hidden host of a native view (a stage
    // text's proxy), and whether that view is shown now.
    virtual bool isNativeViewHost() const { return false; }
    virtual bool nativeViewShown() const { return false; }
    // A native-view host places its view again after the display resized.
    virtual void updateNativeView() {}
    // A native-view host takes its view off the stage as the player shuts
    // down, while script still runs.
    virtual void leaveStageForShutdown() {}
    virtual bool softKeyboardInputArea(player::SRECT& twips) {
        (void)twips;
        return false;
    }
    // The input-method composition handed to the focus object: committed,
    // or still being composed. Only interactive objects take it.
    virtual void takeComposition(const std::u16string& text, bool commit) {
        (void)text;
        (void)commit;
    }
    // The player frees the node this object stands for (the stage's root,
    // and with it the stage's display list, at teardown) while the object
    // may live on: it lets go of both, so that neither its trace nor its
    // destructor reaches them.
    virtual void forgetDisplayNode() { bindDisplayNode(nullptr, nullptr); }
    // Joins (or leaves) the broadcast list of a broadcast counter: the
    // display list's for "enterFrame", "frameConstructed", "exitFrame" and
    // "frameLabel" (a label's by its clip), the player's for "activate",
    // "deactivate" and "throttle"; others are ignored.
    void joinFrameBroadcast(int32_t counter, bool join);
    // Joins the frame broadcasts it has listeners for (an object that became
    // a display object after they were added).
    void rejoinFrameBroadcasts();

    virtual bool hasListenerFor(String* type, bool checkAccess);
    virtual void invokeListeners(EventObject* event, player::PlayerQvmCore* core, bool isStage);
    virtual void dispatchPhases(EventObject* event, PropagationPath& path);
    // Hooks after addEventListener and removeEventListener changed the lists.
    virtual void listenerAdded(String* type) { (void)type; }
    virtual void listenerRemoved(String* type) { (void)type; }
    // The display list the object's node is on; null off any list and for
    // objects that are no display objects.
    virtual player::DisplayList* displayListOf();
    // A frame label's clip node and the label's frame in the clip's
    // timeline, counted from 0; null for other dispatchers and for a label
    // whose clip went.
    virtual player::SObject* frameLabelClip(int32_t& frame) {
        (void)frame;
        return nullptr;
    }
    // The root object of a content file whose first frame was just built:
    // its loader information (the display API's) is told the content is
    // ready. Nothing for other dispatchers.
    virtual void rootContentReady() {}
    // The same object when its content file, loaded without a loader (the
    // root content), has arrived whole (success) or failed.
    virtual void rootContentLoaded(bool success) { (void)success; }
    // Bytes of that root content arrived.
    virtual void rootContentProgress() {}

    // What the queued-actions pass asks of the script object of a timeline
    // node; movie clips answer with their frame scripts, other objects
    // have none.
    virtual bool hasFrameScriptForCurrentFrame() { return false; }
    virtual bool hasFrameScript(int32_t frame) {
        (void)frame;
        return false;
    }
    // Runs the script of frame (0-based); a goto the script made is only
    // recorded until applyPendingGoto.
    virtual void runFrameScript(int32_t frame) { (void)frame; }
    virtual void applyPendingGoto() {}
    // Whether the object's timeline children were given their objects, so
    // that children placed later are built in the queued-actions pass.
    virtual bool timelineChildrenConstructed() { return false; }

    // The list of type at priority of a phase; with copy and more than one
    // record, the caller gets a snapshot through the out parameter instead.
    ListenerList* getListenerList(String* type, bool capture, int32_t priority, bool create);
    // The first list of the phase holding listener, skipping one priority
    // when asked; its index in *position.
    ListenerList* findListener(String* type, bool capture, FunctionObject* listener,
                               const int32_t* skipPriority, size_t* position);
    player::SecurityContext* securityContextOf() const;
    // playerCoreOf(this), read once when the object is made (an object's
    // core never changes).
    player::PlayerQvmCore* playerCore() const { return playerCore_; }
    CodeContext* creationCodeContext() const { return creationContext_; }
    int32_t touchListenerCount() const;
    int32_t gestureListenerCount() const;
    ListenerTable* listenerTable() const { return table_.get(); }
    // Fetches the registry's only list ahead of a dispatch to come.
    void prefetchListeners() const {
        if (soleList_) __builtin_prefetch(soleList_);
    }
    void dropAllListeners();
    // For node's subtree (children first) and this object: the "render"
    // registrations made while off a display list go to the list now.
    void applyPendingRenderRegistrations(player::SObject* node);
    void removeListenersOfContent(player::ScriptPlayer* file);
    void captureStackTrace();
    StackTrace* creationStackTrace() const { return stackTrace_; }

    // ---- The dispatch (EventDispatch.cpp)

    // Whether events may go out on this core now.
    static bool canDispatchEvents(player::PlayerQvmCore* core);
    // Fills path for display objects.
    bool willAnyListen(String* type, bool checkAccess, PropagationPath& path);
    bool anyListenerOnPath(String* type, bool checkAccess);
    void buildPropagationPath(PropagationPath& path);
    // Dispatches event over path; *prevented tells whether a listener
    // prevented its default.
    void dispatch(EventObject* event, PropagationPath& path, bool* prevented);
    // What dispatch does for a dispatcher that is no display object: the
    // event at its target only, heard by this object's listeners, with no
    // path to build or walk.
    void dispatchAtTarget(EventObject* event, bool* prevented);
    bool isTargetOnStage();
    // An event the player built, after its dispatch: left to the collector's
    // reap of zero-count objects (entered in its table when it has no
    // counted reference and is not there yet), never freed at once.
    static void releaseTemporaryEvent(player::PlayerQvmCore* core, EventObject* event);
    // An error event nobody listened to, offered to the uncaught-error
    // listeners; true when it should still be reported.
    bool reportUnhandledErrorEvent(EventObject* event);
    // An uncaught error (0: none) of code of context in file, as an
    // UncaughtErrorEvent along the file's loader chain; false when a
    // listener prevented its default.
    static bool dispatchUncaughtErrorEvent(player::PlayerQvmCore* core, Toplevel* toplevel,
                                           player::SecurityContext* context, Atom error,
                                           player::ScriptPlayer* file);
    // The "uncaughtError" listeners of an UncaughtErrorEvents object for the
    // event's phase; their errors are dropped.
    void invokeUncaughtErrorListeners(EventObject* event);

    // A copy of a list that a running dispatch serves (traced through the
    // dispatcher while it runs).
    struct Snapshot;
    static void traceSnapshots(const Snapshot* first, HXgc::GC* gc);

private:
    // Visits the nodes of the propagation path with their dispatchers,
    // target first, until visit answers false.
    template <class Visit>
    void walkPropagationPath(Visit&& visit);
    void noteAdded(String* type);
    void noteRemoved(String* type);
    // A non-empty list of the bubble phase: whether it counts as heard (a
    // LoaderInfo answers only for listeners its caller may reach).
    bool bubbleListenerHeard(const ListenerList& list, bool checkAccess);
    // Calls the listeners of one list in order; true when the dispatch must
    // end (an immediate stop, or the registry went).
    bool invokeList(ListenerList* list, player::PlayerQvmCore* core, EventObject* event, bool isStage);
    // sole: the dispatcher's sole list when record is its only one; its
    // first call serves and is filled. record may be null only when that
    // call is filled and isStage false.
    void invokeOne(player::PlayerQvmCore* core, EventObject* event, const EventListenerRecord* record,
                   bool isStage, ListenerList* sole = nullptr);
    void reportUnhandled(EventObject* event);

    HXgc::GCRCMember<ScriptObject> targetOverride_;
    std::unique_ptr<ListenerTable> table_;
    // The table's only list while it has just one (one type at one priority
    // of one phase, which most dispatchers have): the pre-test and the
    // dispatch read it here instead of through the maps.
    ListenerList* soleList_ = nullptr;
    CodeContext* creationContext_ = nullptr;
    player::PlayerQvmCore* playerCore_ = nullptr;
    uint16_t depth_ = 0;
    bool depthError_ = false;
    // Whether the effective target is a LoaderInfo: -1 not asked yet.
    int8_t loaderInfoTarget_ = -1;
    HXgc::GCMember<StackTrace> stackTrace_;
    HXgc::GCMember<player::SObject> node_;
    player::SecurityContext* displayContext_ = nullptr;
    // Copies of lists that a running dispatch is serving, traced here.
    Snapshot* snapshots_ = nullptr;
};

class EventDispatcherClass : public ClassClosure {
public:
    explicit EventDispatcherClass(VTable* cvtable)
        : ClassClosure(cvtable, EventDispatcherObject::createFor) {}
};

} // namespace qvmplus
