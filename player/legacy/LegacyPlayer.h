// The legacy script machine's player: what legacy objects, values and
// natives need of the player that owns them. The player core derives from
// it. It holds the legacy state (the argument stack, the shared default
// native block, the placeholder object, the common names and the legacy
// flag bytes) and declares as virtual operations what the player core
// answers: the legacy call, the scripting access test, the running code's
// context, object creation, content versions, text fields bound to
// variables and the debugger hooks (empty here).
//
// A player owns its collector: every legacy object finds its player through
// the collector of its memory block (LegacyPlayer::of), one player per
// collector.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/legacy/QuillonStack.h"
#include "player/legacy/ScriptAtom.h"

namespace HXgc {
class GC;
class GCRoot;
} // namespace HXgc

namespace player {

class BoundValueBox;
class NativeBlock;
class ScriptObject;
class ScriptThread;
class ScriptVariable;
class SecurityContext;
class StringRep16;

class LegacyPlayer {
public:
    // Handler numbers of the event-handler bits (the names in handlerName).
    static constexpr int32_t kHandlerCount = 26;

    // Becomes gc's owner (a later player on gc replaces it); the collector
    // must outlive the player.
    explicit LegacyPlayer(HXgc::GC* gc);
    virtual ~LegacyPlayer();
    LegacyPlayer(const LegacyPlayer&) = delete;
    LegacyPlayer& operator=(const LegacyPlayer&) = delete;

    // The player that owns the collector of a managed object; null when
    // its collector has none (or the player is gone).
    static LegacyPlayer* of(const void* managedObject);
    static LegacyPlayer* ofCollector(const HXgc::GC* gc);

    HXgc::GC* collector() const { return gc_; }
    virtual QuillonStack& operandStack() { return argumentStack_; }
    // The player's shared default native block (read-only).
    NativeBlock* sharedNativeBlock() const { return sharedBlock_; }
    // An object that stands for "no object" where a legacy call needs one.
    ScriptObject* placeholderObject();

    // ---- Timelines and access

    // The dotted target path of the timeline the object belongs to; false
    // when it belongs to none.
    virtual bool targetPathOf(const ScriptObject* object, std::string& path) const;
    // The legacy object a target path names from the root movie's root
    // object, or null.
    virtual ScriptObject* findTargetObject(const char* path);
    // Whether the running code may script the object.
    virtual bool canScriptAccess(const ScriptObject* object) const;

    // ---- Content versions and contexts

    // The content version of the running code (the current call context's
    // override, else the root file's).
    virtual int32_t rootContentVersion() const = 0;
    // The root content's case-sensitive-names flag: names compare
    // case-sensitively for content above version 6.
    virtual bool rootCaseSensitive() const { return rootContentVersion() > 6; }
    virtual const SecurityContext* currentSecurityContext() const { return nullptr; }
    // The second current context (that of the content the legacy code
    // runs for).
    virtual const SecurityContext* currentLegacySecurityContext() const { return currentSecurityContext(); }
    // The content version of the content a context belongs to.
    virtual int32_t contentVersionOf(const SecurityContext* context) const {
        (void)context;
        return rootContentVersion();
    }
    // Makes context current and answers the one it replaces (the scope of
    // a call made on an object's behalf).
    virtual const SecurityContext* exchangeSecurityContext(const SecurityContext* context) {
        (void)context;
        return nullptr;
    }

    // The current action context: whether there is one, its executing
    // content version, its compatibility-mode byte and its scope links
    // (opaque until legacy code runs).
    virtual bool hasActionContext() const { return false; }
    virtual int32_t actionContextVersion() const { return rootContentVersion(); }
    virtual uint8_t actionContextCompatibilityMode() const { return 0; }
    virtual void* actionContextScopeLinks() const { return nullptr; }

    // ---- Legacy calls

    // Calls a legacy function with argumentCount arguments on the operand
    // stack (the first on top): the method name of thisObject, or
    // thisObject itself when the name is empty (undefined). Leaves one
    // result on the stack; 1 when it queued a bytecode body, which
    // runPendingActions then runs. Without a running machine the
    // arguments are dropped and undefined is the result.
    virtual int32_t callLegacyFunction(ScriptObject* thisObject, ScriptThread* caller, ScriptAtom name,
                                       int32_t argumentCount, bool construct, ScriptObject* function,
                                       int32_t lookupFlags, int32_t mode);

    // ---- Objects, names and conversions

    // A new plain legacy object with the player's current contexts.
    virtual ScriptObject* createScriptObject(uint32_t capacity);
    // A new legacy Array: kind 7, "length" 0 (hidden and permanent), the
    // Array prototype when there is one.
    virtual ScriptObject* createArray(uint32_t capacity);
    virtual ScriptObject* arrayPrototype() { return nullptr; }

    // The player's shared empty string.
    virtual StringRep16* emptyString();
    // The interned name of a text (UTF-8 above version 5, else 8-bit); the
    // name table answers.
    virtual ScriptAtom nameToAtom(const char* text) = 0;
    // The interned name of an integer index.
    virtual ScriptAtom intToNameAtom(int32_t index) = 0;
    // Integers directly, numbers truncated towards zero into 32 bits, every
    // other kind 0 (the full conversion belongs to the legacy machine).
    virtual int32_t atomToInt32(ScriptAtom value);
    // The handler number of a name ("onLoad" 0 ... "onLoadInit" 25) by the
    // root's case rule; -1 for other names.
    int32_t handlerNumber(ScriptAtom name) const;
    // The same with the case rule given.
    int32_t handlerNumber(ScriptAtom name, bool caseSensitive) const;
    static const char* handlerName(int32_t number);

    ScriptAtom lengthAtom() const { return commonNames_[kLengthName]; }
    ScriptAtom protoAtom() const { return commonNames_[kProtoName]; }
    ScriptAtom resolveAtom() const { return commonNames_[kResolveName]; }

    // ---- Timelines (the content files' own; opaque here)

    // The legacy object of a timeline goes: the timeline drops its pointer.
    virtual void timelineObjectGone(ScriptThread* timeline, ScriptObject* object) {
        (void)timeline;
        (void)object;
    }
    // The display property a name stands for, or -1.
    virtual int32_t displayPropertyIndex(ScriptAtom name) {
        (void)name;
        return -1;
    }
    virtual void setDisplayPropertyByIndex(ScriptThread* timeline, int32_t index, ScriptAtom value) {
        (void)timeline;
        (void)index;
        (void)value;
    }

    // ---- Text fields bound to variables (none before text fields exist)

    virtual bool hasBoundTextFields() const { return false; }
    // Marks the fields bound to the variable for a re-read.
    virtual void refreshBoundTextFields(ScriptObject* object, ScriptAtom name) {
        (void)object;
        (void)name;
    }
    // The name atom of a field's variable path bound to (object, name), or
    // undefined.
    virtual ScriptAtom boundTextFieldPath(ScriptObject* object, ScriptAtom name) {
        (void)object;
        (void)name;
        return ScriptAtom::undefined();
    }
    virtual void recordBinding(ScriptAtom path, BoundValueBox* box) {
        (void)path;
        (void)box;
    }
    virtual void removeBinding(ScriptAtom path) { (void)path; }
    // Empties the fields bound to a deleted variable.
    virtual void clearBoundTextFields(ScriptObject* object, ScriptAtom name) {
        (void)object;
        (void)name;
    }

    // ---- Debugger hooks (empty in this system)

    virtual void debuggerObjectCreated(ScriptObject* object) { (void)object; }
    virtual void debuggerObjectRemoved(ScriptObject* object) { (void)object; }
    virtual void debuggerVariableChanged(ScriptObject* object, ScriptVariable* slot) {
        (void)object;
        (void)slot;
    }
    virtual void debuggerVariableDeleted(ScriptObject* object, ScriptAtom name) {
        (void)object;
        (void)name;
    }
    virtual bool debuggerWantsPositions() const { return false; }
    virtual void debuggerRecursionError(int32_t code) { (void)code; }

    // ---- Legacy flag bytes

    bool contentError() const { return contentError_ != 0; }
    void setContentError(bool on) { contentError_ = on ? 1 : 0; }
    bool hasHandlerObjects() const { return handlerObjects_ != 0; }
    void setHandlerObjects(bool on) { handlerObjects_ = on ? 1 : 0; }
    bool scriptLimitReached() const { return scriptLimit_ != 0; }
    void setScriptLimitReached(bool on) { scriptLimit_ = on ? 1 : 0; }
    bool buildingGlobalObject() const { return buildingGlobal_ != 0; }
    void setBuildingGlobalObject(bool on) { buildingGlobal_ = on ? 1 : 0; }
    // Per-player counter of the debugger ids of legacy objects.
    uint32_t nextDebuggerId() { return ++debuggerIds_; }

protected:
    // Interns the names the objects use ("length", "__proto__",
    // "__resolve"); the derived player calls it once its name table works.
    void internCommonNames();

private:
    enum CommonName { kLengthName, kProtoName, kResolveName, kCommonNameCount };

    HXgc::GC* gc_;
    QuillonStack argumentStack_;
    NativeBlock* sharedBlock_ = nullptr;
    ScriptObject* placeholder_ = nullptr;
    ScriptAtom commonNames_[kCommonNameCount];
    // The shared block, the placeholder and the common names' strings.
    void* rooted_[2 + kCommonNameCount + kHandlerCount] = {};
    // The handler names by their own pointers and by their folded twins'
    // (open addressing, 0 empty): handler number + 1.
    static constexpr uint32_t kHandlerBuckets = 256;
    StringRep16* handlerKeys_[2][kHandlerBuckets] = {};
    int8_t handlerNumbers_[2][kHandlerBuckets] = {};
    std::unique_ptr<HXgc::GCRoot> root_;
    uint32_t debuggerIds_ = 0;
    uint8_t contentError_ = 0;
    uint8_t handlerObjects_ = 0;
    uint8_t scriptLimit_ = 0;
    uint8_t buildingGlobal_ = 0;
};

} // namespace player
