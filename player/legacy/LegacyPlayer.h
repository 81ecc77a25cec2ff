// The legacy script machine's player: what legacy objects, values and
// natives need of the player that owns them. The player core's legacy
// part (PlayerLegacy) derives from it. It holds the legacy state (the argument stack, the shared default
// native block, the placeholder object, the common names and the legacy
// flag bytes) and declares as virtual operations what the player core
// answers: the legacy call, the scripting access test, the running code's
// context, object creation, content versions, text fields bound to
// variables and the debugger hooks (empty here).
//
// The player owns the name table (LegacyNameTable) every legacy name comes
// from, with the names it uses interned at start, and answers the reads and
// writes of variables through scopes and paths; what those need of
// timelines and display nodes it asks through its display view.
//
// A player owns its collector: every legacy object finds its player through
// the collector of its memory block (LegacyPlayer::of), one player per
// collector.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/foundation/ContentVersions.h"
#include "player/foundation/TRandomFast.h"
#include "player/legacy/AtomMap.h"
#include "player/legacy/EditTextTable.h"
#include "player/legacy/LegacyBoundFieldHost.h"
#include "player/legacy/NativeBlock.h"
#include "player/legacy/QuillonStack.h"
#include "player/legacy/ScriptAtom.h"
#include "player/legacy/ScriptObject.h"

namespace HXgc {
class GC;
class GCRoot;
} // namespace HXgc

namespace player {

class BoundValueBox;
class DisplayList;
class HashTable;
class EditText;
class LegacyDisplayView;
class LegacyBitmapHost;
class LegacyInputMethodHost;
class LegacyIntervalHost;
class LegacyTextFocus;
class LegacyNameTable;
class PlayerStrings;
class SObject;
class ScopeChainLink;
class VantelString;
class ScriptObject;
class ScriptThread;
class ScriptVariable;
class SecurityContext;
class SecurityPlayer;
struct LegacyNativeCall;
class StringRep16;

class LegacyPlayer {
public:
    // Handler numbers of the event-handler bits (the names in handlerName).
    static constexpr int32_t kHandlerCount = 26;
    static constexpr int32_t kDisplayPropertyCount = 22;
    // The level number of the global pseudo-level.
    static constexpr int32_t kGlobalLevel = 15999;
    // Deepest prototype walk of a scoped read.
    static constexpr int32_t kMaxScopeLevels = 257;
    // Entries of a scope chain: 16 links and the terminating null.
    static constexpr int32_t kMaxScopeChain = 17;
    // Options of the scoped reads.
    enum ScopedReadOptions : uint32_t {
        kAllowResolve = 1, // "__resolve" answers an absent name
        kReportHolder = 2, // the holding object is reported
    };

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
    // The same with an access mode (1 reports refusals).
    virtual bool canScriptAccess(const ScriptObject* object, int32_t mode) const {
        (void)mode;
        return canScriptAccess(object);
    }
    // canScriptAccess(object) without the virtual call for an object of the
    // context whose code runs now, when the player's rule lets that code
    // script every object of its own context (setSameContextAccess); every
    // other object is asked of canScriptAccess. The context is read where
    // the player keeps it, so a change of context is seen at once.
    bool mayScript(const ScriptObject* object) const;

    // ---- Content versions and contexts

    // The content version of the running code (the current call context's
    // override, else the root file's).
    virtual int32_t rootContentVersion() const = 0;
    // The root content's case-sensitive-names flag: names compare
    // case-sensitively for content above version 6. Fixed by the version,
    // so a caller holding the version asks caseSensitiveFor instead of
    // asking for the version again.
    bool rootCaseSensitive() const { return caseSensitiveFor(rootContentVersion()); }
    static bool caseSensitiveFor(int32_t version) { return version >= contentversion::kScopeRules; }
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

    // The current action context: whether there is one, whether it is
    // executing (its executing byte is set: a frame pushed for a bytecode
    // call is current but never runs here), its executing content version,
    // its compatibility-mode byte and its scope links.
    virtual bool hasActionContext() const { return false; }
    virtual bool actionContextExecuting() const { return hasActionContext(); }
    virtual int32_t actionContextVersion() const { return rootContentVersion(); }
    virtual uint8_t actionContextCompatibilityMode() const { return 0; }
    virtual ScopeChainLink* actionContextScopeLinks() const { return nullptr; }
    // Legacy code is running: a current context that executes.
    bool runningCode() const { return hasActionContext() && actionContextExecuting(); }
    // The executing version for the visibility rules; with no code running
    // every version test passes.
    int32_t executingVersion() const { return runningCode() ? actionContextVersion() : 0x7FFFFFFF; }
    bool compatibilityMode() const { return runningCode() && actionContextCompatibilityMode() != 0; }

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

    // Runs a native function object's routine with the call record (the
    // player, the function and its method index filled in), the native
    // call depth counted around it; false when the function has no routine
    // or the depth is at its 16-bit limit.
    bool callNative(ScriptObject* function, LegacyNativeCall& call);
    uint16_t nativeCallDepth() const { return nativeCallDepth_; }
    // Class id to row of the native table (-1 for a missing class id).
    HashTable& legacyNativeCache();
    // Scans of the native table made for the cache.
    void noteNativeTableScan() { ++nativeTableScans_; }
    uint32_t nativeTableScans() const { return nativeTableScans_; }
    // The mode byte of the current legacy call context: 0 none, 1 a plain
    // call, 2 a construction.
    virtual int32_t callContextMode() const { return 0; }
    // The screen is updated once the current event is handled.
    virtual void setUpdateAfterEvent() { updateAfterEvent_ = 1; }
    bool updateAfterEventRequested() const { return updateAfterEvent_ != 0; }
    void clearUpdateAfterEvent() { updateAfterEvent_ = 0; }
    // The player's fast random generator; seeded from the clock on first
    // use unless seeded here.
    TRandomFast& randomGenerator() { return random_; }
    void seedRandom(uint32_t seed);
    // The security model's view of the player (the security class's
    // handler); null without one.
    virtual SecurityPlayer* securityPlayer() { return nullptr; }
    // Registers a class under a linkage name in the current context's
    // sandbox domain (null removes it; names compare by the root's case
    // rule); false without a current context.
    virtual bool registerClass(const char* name, ScriptObject* klass);
    // The class registered under the name in the current domain, or null.
    ScriptObject* registeredClass(const char* name);
    // A newly placed clip gets its class: the class registered for its
    // symbol's linkage name gives the clip's object its prototype and is
    // run once as its constructor; without one the object inherits from
    // the global "MovieClip". A named button, text field or video gets the
    // global "Button", "TextField" or "Video" the same way, when that is a
    // function; unnamed ones get nothing.
    void initPlacedObject(ScriptThread* timeline);
    // A placed clip without a registered class: its construct event, then
    // the initialisation values kept for it. Nothing in the base.
    virtual void constructPlacedClip(ScriptThread* timeline) { (void)timeline; }
    // A collector block of count atoms, each undefined (traced as atoms by
    // the one who holds it); a count above 0x3FFFFFFF is the collector's
    // object-too-large abort.
    ScriptAtom* newAtomArray(uint32_t count);
    // Whether escape and unescape, loaded text and 8-bit text in general go
    // through the platform code page (the script system's useCodePage).
    virtual bool codePageFlag() const { return codePage_ != 0; }
    void setCodePageFlag(bool on) { codePage_ = on ? 1 : 0; }

    // callLegacyFunction, then the pending actions when it queued a body.
    int32_t callLegacyFunctionAndRun(ScriptObject* thisObject, ScriptThread* caller, ScriptAtom name,
                                     int32_t argumentCount, bool construct, ScriptObject* function,
                                     int32_t lookupFlags, int32_t mode);
    // Calls a method by its C-string name with argumentCount arguments
    // already on the stack; answers what callLegacyFunction answers.
    int32_t callMethodByName(ScriptObject* object, ScriptThread* timeline, const char* name,
                             int32_t argumentCount);
    // Runs the bytecode bodies queued by legacy calls (none without a
    // machine).
    virtual void runPendingActions() {}
    // The routine behind the "arguments" accessors of activation objects
    // (the player core's); null without one.
    virtual NativeBlock::NativeFunction argumentsHook() { return nullptr; }
    // The two native accessor objects of "arguments" (native data 0 the
    // getter, 1 the setter), made on first use; null without a hook.
    ScriptObject* argumentsAccessor(int32_t which);

    // ---- Objects, names and conversions

    // A new plain legacy object with the player's current contexts.
    virtual ScriptObject* createScriptObject(uint32_t capacity);
    // A new legacy Array: kind 7, "length" 0 (hidden and permanent), the
    // Array prototype when there is one.
    virtual ScriptObject* createArray(uint32_t capacity);
    virtual ScriptObject* arrayPrototype() { return nullptr; }

    // The player's shared empty string (the empty name).
    virtual StringRep16* emptyString();
    // The interned name of a text (UTF-8 above version 5, else 8-bit); the
    // name table answers.
    virtual ScriptAtom nameToAtom(const char* text);
    // The interned name of UTF-16 units, under the current 8-bit rule.
    ScriptAtom internName16(const char16_t* units, int32_t length);
    // The interned name of an integer index.
    virtual ScriptAtom intToNameAtom(int32_t index);
    LegacyNameTable& nameTable() { return *names_; }
    PlayerStrings& strings() { return *strings_; }
    // The "_global" object of the current context's sandbox domain, made
    // on first use; the player's own without a current context.
    ScriptObject* globalObject();
    // The current context's global object, built first when create is set
    // and there is none; null without a current context.
    ScriptObject* globalObject(bool create);
    // Stores the global object of a domain (null removes it).
    void setLegacyGlobal(const void* domain, ScriptObject* global);
    // The global objects of every domain that has one, in the order made.
    std::vector<ScriptObject*> legacyGlobals() const {
        std::vector<ScriptObject*> globals;
        for (void* object : globalObjects_) globals.push_back(static_cast<ScriptObject*>(object));
        return globals;
    }
    // The domain a context's global object belongs to (its effective
    // sandbox domain by default).
    virtual const void* globalDomainOf(const SecurityContext* context) const;
    // Makes a new global object for the current context (the host fills
    // it with the legacy classes; a plain object here).
    virtual ScriptObject* buildLegacyGlobalObject();
    // The object gets the prototype and constructor of the global class
    // named by the atom (a function object with a "prototype"); the
    // prototype link is hidden (flag 128) with hiddenProto.
    void setClassPrototypeByAtom(ScriptObject* object, ScriptAtom className, bool hiddenProto);
    void setClassPrototype(ScriptObject* object, const char* className, bool hiddenProto);

    // ---- Value conversions (the rules of the root version and of the
    // running code's context)

    // The text of a value: UTF-8, or 8-bit text for roots below version 6.
    std::string atomToText(ScriptAtom value);
    void atomToVantelString(ScriptAtom value, VantelString& out);
    StringRep16* atomToStringRep(ScriptAtom value);
    double convertToNumber(ScriptAtom value, bool strict);
    // Integers and numbers directly, everything else converted.
    double atomToNumber(ScriptAtom value, bool strict) {
        const uint32_t kind = value.kind();
        return kind == ScriptAtom::kInteger || kind == ScriptAtom::kNumber ? value.toNumberFast()
                                                                           : convertToNumber(value, strict);
    }
    bool atomToBoolean(ScriptAtom value);
    // The object a value stands for, primitives boxed; null for undefined
    // and null.
    ScriptObject* atomToObject(ScriptAtom value);
    // Hints: 0 default, 1 number, 2 text. True when out is a primitive.
    bool toPrimitive(ScriptAtom value, ScriptAtom* out, int32_t hint);
    // A primitive boxed by the global "Number", "String" or "Boolean";
    // true when out is an object.
    bool boxPrimitive(ScriptAtom slot, ScriptAtom* out);
    // Integers directly, numbers truncated towards zero into 32 bits, every
    // other kind 0 (the full conversion belongs to the legacy machine).
    virtual int32_t atomToInt32(ScriptAtom value);
    // The handler number of a name ("onLoad" 0 ... "onLoadInit" 25) by the
    // root's case rule; -1 for other names.
    int32_t handlerNumber(ScriptAtom name) const;
    // The same with the case rule given.
    int32_t handlerNumber(ScriptAtom name, bool caseSensitive) const;
    // False when key (a name, or its folded twin for the case-insensitive
    // rule) is surely no handler name: its first bucket in the handler
    // table is empty, as it is for most names. Lets a set skip the lookup.
    // Whether a name is for good none of the names a set looks at
    // (__proto__, __resolve, a handler name) under either case rule: false
    // for a name whose folded twin is not fixed yet, and before the common
    // names are interned.
    bool isPlainName(StringRep16* name) const;
    bool mayBeHandlerKey(const StringRep16* key, bool caseSensitive) const {
        return handlerKeys_[caseSensitive ? 0 : 1][handlerBucket(key)] != nullptr;
    }
    // The first bucket of a key in the handler table.
    static uint32_t handlerBucket(const StringRep16* key) {
        const uintptr_t k = reinterpret_cast<uintptr_t>(key) >> 4;
        return uint32_t((k ^ (k >> 8)) & (kHandlerBuckets - 1));
    }
    static const char* handlerName(int32_t number);

    ScriptAtom lengthAtom() const { return commonNames_[kLengthName]; }
    ScriptAtom protoAtom() const { return commonNames_[kProtoName]; }
    ScriptAtom resolveAtom() const { return commonNames_[kResolveName]; }
    ScriptAtom emptyNameAtom() const { return commonNames_[kEmptyName]; }
    ScriptAtom globalAtom() const { return commonNames_[kGlobalName]; }
    ScriptAtom parentAtom() const { return commonNames_[kParentName]; }
    ScriptAtom rootAtom() const { return commonNames_[kRootName]; }
    ScriptAtom scrollAtom() const { return commonNames_[kScrollName]; }
    ScriptAtom maxscrollAtom() const { return commonNames_[kMaxscrollName]; }
    ScriptAtom prototypeAtom() const { return commonNames_[kPrototypeName]; }
    ScriptAtom constructorAtom() const { return commonNames_[kConstructorName]; }
    ScriptAtom argumentsAtom() const { return commonNames_[kArgumentsName]; }
    ScriptAtom movieClipAtom() const { return commonNames_[kMovieClipName]; }

    // ---- Variables through scopes and paths

    // A scoped read by the rules of roots below version 7: 1 when found,
    // value (and with kReportHolder the holding object) set.
    int32_t getScopedVariable(ScriptObject* object, ScriptAtom name, ScriptAtom* value, uint32_t options,
                              ScriptObject** holder);
    // The same by the rules of roots of version 7 and up.
    int32_t getScopedVariable7(ScriptObject* object, ScriptAtom name, ScriptAtom* value, uint32_t options,
                               ScriptObject** holder);
    int32_t getScopedVariableNamed(ScriptObject* object, const char* name, ScriptAtom* value,
                                   uint32_t options, ScriptObject** holder);
    // The objects a name is looked up in from a timeline (null: the root
    // timeline), the list ended by null; placeholders stand for vanished
    // scope objects.
    void buildScopeChain(ScriptThread* timeline, std::vector<ScriptObject*>& chain);
    // The index of the unit that separates path and variable name, or -1.
    int32_t pathSeparator(const char* text);
    int32_t pathSeparator16(ScriptAtom name);
    bool getVariableByPath(ScriptThread* timeline, ScriptAtom name, ScriptAtom* value, ScriptAtom* holder,
                           uint32_t options);
    // The text of the variable's value; false when there is none.
    bool getVariableText(ScriptThread* timeline, ScriptAtom name, std::string& text);
    bool getVariableTextNamed(ScriptThread* timeline, const char* name, std::string& text);
    void setVariableByPath(ScriptThread* timeline, ScriptAtom name, ScriptAtom value);
    void setVariableTextNamed(ScriptThread* timeline, const char* name, const char* value);
    // "_parent", "_root" and "_level" with a number.
    int32_t parentObjectAtom(ScriptThread* timeline, bool access, SObject* rootNode, ScriptAtom* value);
    void rootObjectAtom(ScriptThread* timeline, SObject* rootNode, bool ignoreLock, ScriptAtom* value);
    // 1 found, 0 not (or not to be addressed), 2 not a level name.
    int32_t levelObjectAtom(ScriptAtom name, ScriptAtom* value);
    // Whether the running code may address levels above 2130706428, and
    // any level at all.
    virtual bool privilegedContext() const;
    bool levelsHidden() const { return levelsHidden(nullptr); }
    // The level-hiding flag of a context (null: the current one, else the
    // root content's).
    virtual bool levelsHidden(const SecurityContext* context) const {
        (void)context;
        return false;
    }
    // Whether code of the accessor context may access the target's content
    // (the security model's check).
    virtual bool contextMayAccess(const SecurityContext* accessor, const SecurityContext* target) const;
    // Whether a context is privileged (a privileged object's clip is not
    // changed from another context).
    virtual bool isPrivilegedContext(const SecurityContext* context) const;

    // ---- Target paths and levels

    // Options of findTargetObject.
    enum TargetPathOptions : uint32_t {
        kColonIsNoSeparator = 1,
        kNoVariableComponents = 2,
    };
    // Levels above this one are for privileged contexts only.
    static constexpr int32_t kMaxOpenLevel = 2130706428;
    // The level a "_level" or "_vantel" name stands for, or -1 when it is
    // none; lenient reads the leading digits whatever follows.
    int32_t parseLevelTarget(const char* text, bool lenient) const;
    int32_t parseLevelTarget16(const char16_t* text, int32_t length, bool lenient) const;
    // The object a slash, dotted or mixed path names from a start object,
    // or null (the caller may script what it answers).
    ScriptObject* findTargetObject(ScriptObject* start, const char* path, uint32_t options,
                                   const SecurityContext* context);
    ScriptObject* findTargetObject16(ScriptObject* start, const char16_t* path, int32_t length,
                                     uint32_t options, const SecurityContext* context);
    // The timeline a path names from a node (null: the root content's
    // root); a null path answers the node's own timeline.
    ScriptThread* resolveTargetPath(SObject* node, const char* path, const SecurityContext* context);
    ScriptThread* resolveTargetPath16(SObject* node, const char16_t* path, int32_t length,
                                      const SecurityContext* context);
    // The same from a timeline, answered only when the caller may script
    // the result with the access mode.
    ScriptThread* resolveTargetChecked(ScriptThread* timeline, const char* path, int32_t accessMode,
                                       const SecurityContext* context);
    ScriptThread* resolveTargetChecked16(ScriptThread* timeline, const char16_t* path, int32_t length,
                                         int32_t accessMode, const SecurityContext* context);
    // "_global" for 15999, otherwise "_level" and the number.
    static void appendLevelName(std::string& out, int32_t level);
    // The absolute level path (slash form, the last name after ":") a path
    // names from a timeline.
    std::string normalizeTargetPath(ScriptThread* timeline, const char* path);
    // The target a loading or navigating native uses, given the calling
    // timeline and the call's flags (bit 6 cleared for level targets and
    // the root); false when it names nothing (target then empty). Without
    // flags the target stays as it is.
    bool normalizeLegacyTarget(std::string& target, ScriptThread* timeline, uint32_t* flags);
    // The timeline the path part names (the timeline itself, or the root,
    // when there is none); name points into text after the separator.
    ScriptThread* splitTargetPath(const char* text, ScriptThread* timeline, const char** name);
    // The timeline and zero-based frame of a frame target ("3", "/a:label"),
    // or null.
    ScriptThread* parseFrameTarget(const char* text, ScriptThread* timeline, int32_t* frame);
    void duplicateTimeline(ScriptThread* timeline, ScriptAtom name, int32_t depth, ScriptObject* initObject);
    void removeTimeline(ScriptThread* timeline, int32_t flags, ScriptObject* other);
    bool ignoreLockRoot() const { return ignoreLockRoot_ != 0; }
    void setIgnoreLockRoot(bool on) { ignoreLockRoot_ = on ? 1 : 0; }
    // While set, scoped reads call no getter.
    bool noGetterState() const { return noGetter_ != 0; }

    // ---- Text fields bound to variable paths

    EditTextTable& editTextTable() { return editTexts_; }
    EditText* editTextFor(const std::u16string& path) const { return editTexts_.editTextFor(path); }
    // The field bound to the path gives its text to the variable when the
    // binding map holds the path.
    void refreshEditTextVariable(const std::u16string& path);

    // The display view over timelines and nodes; null without a display
    // list.
    virtual LegacyDisplayView* displayView() { return nullptr; }

    // ---- Timelines (the content files' own; opaque here)

    // The legacy object of a timeline goes: the timeline drops its pointer.
    virtual void timelineObjectGone(ScriptThread* timeline, ScriptObject* object) {
        (void)timeline;
        (void)object;
    }
    // The display property a name stands for ("_" names of the property
    // map, case-insensitively), or -1.
    int32_t displayPropertyIndex(ScriptAtom name) const;
    // A display property by number: false for numbers above 21 or a
    // timeline without content or node; the geometry ones through the
    // display view's number reading.
    bool getDisplayPropertyByIndex(ScriptThread* timeline, int32_t index, ScriptAtom* value);
    virtual void setDisplayPropertyByIndex(ScriptThread* timeline, int32_t index, ScriptAtom value);
    // NaN changes nothing; other numbers go to the display view.
    void setDisplayPropertyChecked(ScriptThread* timeline, int32_t index, double number);
    // Names outside the quality table change nothing.
    void setQualityByName(const char* name);
    // The quality: its level (0..7) and the automatic, best and linear
    // flags.
    int32_t qualityLevel() const { return quality_ & 7; }
    bool qualityAutomatic() const { return (quality_ & 8) != 0; }
    bool qualityBest() const { return (quality_ & 16) != 0; }
    bool qualityLinear() const { return (quality_ & 32) != 0; }
    // The name "_quality" reads for a level, or null.
    static const char* qualityName(int32_t level, bool best);
    virtual double soundBufferTime() const { return 5; }
    // Running action contexts whose target is the timeline lose it.
    virtual void dropActionTargets(ScriptThread* timeline) { (void)timeline; }
    // After a rename: the variables bound to text-field paths under the
    // node are unbound, then the fields read their bindings again.
    void rebindVariables(SObject* node);
    void refreshBoundTextFields(SObject* node);
    // Whether the executing content keeps float matrices.
    bool usesFloatMatrices();

    // ---- Keyboard focus

    // The list's focus is reset when its focused node is inside node.
    void dropFocusWithin(SObject* node);
    // Moves the list's text focus to node (null: none), with the legacy
    // callbacks when legacy is set; answers whether the change must be
    // reported as refused.
    bool setFocus(DisplayList* list, SObject* node, bool legacy);
    // The focus change with its callbacks ("onKillFocus", "onSetFocus",
    // the "Selection" listeners) and the focusOut and focusIn events.
    void notifyFocusChange(DisplayList* list, SObject* node, int32_t direction);
    // The view's input-method client; null without a view.
    virtual LegacyInputMethodHost* inputMethodHost() { return nullptr; }
    // What the bitmap and filter natives ask of the player; null where the
    // player makes no bitmaps.
    virtual LegacyBitmapHost* legacyBitmapHost() { return nullptr; }
    // The host of the legacy setInterval, setTimeout and clearInterval;
    // null where the player has no timers.
    virtual LegacyIntervalHost* legacyIntervalHost() { return nullptr; }
    // The text fields behind nodes (none until text fields exist).
    virtual LegacyTextFocus& textFocus();

    // ---- Text fields bound to variables (none before text fields exist)

    // Whether bound text fields or a debugger may want to hear of sets. A
    // player whose hasBoundTextFields can answer true, or whose debugger
    // hooks act, turns this on while they may; with it off, a set of a
    // plain existing variable skips them and the debugger hears of no set.
    bool variableHooks() const { return variableHooks_ != 0; }
    void setVariableHooks(bool on) { variableHooks_ = on ? 1 : 0; }
    // The fields bound to variables; null before text fields exist.
    virtual LegacyBoundFieldHost* boundFieldHost() { return nullptr; }
    // Whether any field is bound.
    bool hasBoundTextFields() {
        LegacyBoundFieldHost* host = boundFieldHost();
        return host && host->hasBoundTextFields();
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
    // Declares the player's access rule to answer true for every object
    // whose context is the one current holds while it is not null (current
    // points at where the player keeps its current context). Only a player
    // whose canScriptAccess answers so, and cannot be overridden to refuse
    // more, may declare it.
    void setSameContextAccess(const SecurityContext* const* current) { sameContextSource_ = current; }
    // Interns the player's names (the common and special names, the
    // handler names, the display-property names with their map); the
    // derived player calls it once the root version can be asked.
    void internCommonNames();

private:
    enum CommonName {
        kLengthName,
        kProtoName,
        kResolveName,
        kEmptyName,
        kGlobalName,
        kParentName,
        kRootName,
        kScrollName,
        kMaxscrollName,
        kPrototypeName,
        kConstructorName,
        kArgumentsName,
        kMovieClipName,
        kCommonNameCount
    };
    template <bool kVersion7>
    int32_t scopedRead(ScriptObject* object, ScriptAtom name, ScriptAtom* value, uint32_t options,
                       ScriptObject** holder);
    void splitPath(ScriptAtom name, std::u16string& path, ScriptAtom& variable, bool& hasPath, bool& bad);

    HXgc::GC* gc_;
    QuillonStack argumentStack_;
    PlayerStrings* strings_ = nullptr;
    std::unique_ptr<LegacyNameTable> names_;
    NativeBlock* sharedBlock_ = nullptr;
    ScriptObject* placeholder_ = nullptr;
    ScriptAtom commonNames_[kCommonNameCount];
    // The shared block, the placeholder, the global object, the two
    // arguments accessors, the common names' strings and the display map.
    struct Rooted {
        void* items[5 + kCommonNameCount + kHandlerCount + kDisplayPropertyCount] = {};
        AtomMap displayProperties;
    } rooted_;
    EditTextTable editTexts_;
    // The handler names by their own pointers and by their folded twins'
    // (open addressing, 0 empty): handler number + 1.
    static constexpr uint32_t kHandlerBuckets = 256;
    StringRep16* handlerKeys_[2][kHandlerBuckets] = {};
    int8_t handlerNumbers_[2][kHandlerBuckets] = {};
    std::unique_ptr<HXgc::GCRoot> root_;
    const SecurityContext* const* sameContextSource_ = nullptr;
    uint32_t debuggerIds_ = 0;
    uint8_t contentError_ = 0;
    uint8_t handlerObjects_ = 0;
    uint8_t scriptLimit_ = 0;
    uint8_t buildingGlobal_ = 0;
    uint8_t variableHooks_ = 0;
    uint8_t codePage_ = 0;
    uint8_t ignoreLockRoot_ = 0;
    uint8_t noGetter_ = 0;
    uint8_t quality_ = 2;
    uint8_t updateAfterEvent_ = 0;
    uint16_t nativeCallDepth_ = 0;
    uint32_t nativeTableScans_ = 0;
    std::unique_ptr<HashTable> nativeCache_;
    TRandomFast random_;
    // Registered classes by domain and name, the classes counted and
    // rooted through registeredRoot_.
    struct RegisteredClass {
        const void* domain;
        std::string name;
    };
    std::vector<RegisteredClass> registered_;
    std::vector<void*> registeredClasses_;
    std::unique_ptr<HXgc::GCRoot> registeredRoot_;
    // The global objects by domain (rooted through globalsRoot_).
    std::vector<const void*> globalDomains_;
    std::vector<void*> globalObjects_;
    std::unique_ptr<HXgc::GCRoot> globalsRoot_;
};

inline bool LegacyPlayer::mayScript(const ScriptObject* object) const {
    if (sameContextSource_) {
        const SecurityContext* current = *sameContextSource_;
        if (current && object->securityContext() == current) return true;
    }
    return canScriptAccess(object);
}

// The last position in text holding a or b, or null.
const char* lastOfTwoChars(char a, char b, const char* text);

} // namespace player
