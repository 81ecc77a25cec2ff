// One instance of the script virtual machine. A core binds one collector and
// owns what the rest of the VM reaches through it: the intern tables of
// strings and namespaces, the constant strings read by slot, the builtin-type
// slots, the public namespace of every API version, the bounded caches of
// rebuildable type data, the heads of the frame lists and the console.
//
// The core is abstract: an embedder derives from it and supplies the four
// operations without a body (createToplevel, apiVersion, interrupt and
// stackOverflow). It is allocated with new (from the fixed-size heap) and its
// whole extent is a root of its collector, so managed pointers in its fields
// stay alive; counted references in them are still counted.
//
// A core is used by the one thread that has entered its collector.
#pragma once

#include <cstdint>
#include <vector>

#include "gc/GC.h"
#include "gc/GCCallback.h"
#include "gc/GCRoot.h"
#include "vm/core/Atom.h"
#include "vm/core/BuiltinType.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/QvmCoreState.h"
#include "vm/core/StringCore.h"

namespace qvmplus {

class CodeContext;
class CompatibilityFlags;
class Debugger;
class Domain;
class DomainEnv;
class PoolObject;
struct AotBlockInfo;
class HeapHashtable;
class Namespace;
class NamespaceSet;
class QbcEnv;
class QCache;
class Sampler;
class ScriptException;
class ScriptObject;
class String;
class Toplevel;
class Traits;
class VTable;
struct ScriptCallFrame;

// ECMA-262 ToInt32.
int32_t doubleToInt32(double d);

// The API versions of ApiVersions.def by name; QvmCore names them as its own
// (QvmCore::kApi_<name>).
enum ApiVersionNumber : int32_t {
#define API_VERSION(number, name, mask, series0, series1) kApi_##name = number,
#include "vm/core/ApiVersions.def"
#undef API_VERSION
    kApiVersionEnd // the table numbers its rows 0, 1, 2, ... (checked where it is read)
};

class QvmCore : public QvmCoreState, public HXgc::GCRoot {
public:
    // ---- API versions

    using enum ApiVersionNumber;
    static constexpr int32_t kApiVersionCount = kApiVersionEnd;
    static constexpr int32_t kApiAllVersions = kApi_VM_ALLVERSIONS;
    static constexpr int32_t kApiVmInternal = kApi_VM_INTERNAL;
    // The version marks a namespace URI may end in: U+E294 + version.
    static constexpr char16_t kMinVersionMark = 0xE294;
    static constexpr char16_t kMaxVersionMark = 0xE2B6;
    // Series masks of the version table.
    static constexpr uint32_t kSeriesNimbra = 1;
    static constexpr uint32_t kSeriesVp = 2;

    static const char* apiVersionName(int32_t version);
    static uint32_t apiVersionSeriesMask(int32_t version);
    // The version a namespace of version number v carries in a series.
    static int32_t apiVersionFor(int32_t v, int32_t series);
    // The number and series of a version name; false when no name matches.
    static bool apiVersionFromName(const char* name, int32_t* version, int32_t* series);

    // ---- Builtin type slots

    using BuiltinTraitsSlot = qvmplus::BuiltinTraitsSlot;
    using enum qvmplus::BuiltinTraitsSlot;

    // ---- Construction

    // apiSeries: 0 the Nimbra application runtime, 1 the VP player. The
    // calling thread must have entered gc.
    QvmCore(HXgc::GC* gc, int32_t apiSeries);
    ~QvmCore() override;
    QvmCore(const QvmCore&) = delete;
    QvmCore& operator=(const QvmCore&) = delete;
    // GCRoot's allocation (the fixed-size heap) for the core and its subclasses.
    using HXgc::GCRoot::operator new;
    using HXgc::GCRoot::operator delete;

    // The core of the collector the calling thread has entered.
    static QvmCore* currentCore();

    // Points the console at an unmanaged or a managed stream (clearing the
    // other one); the console's core stays this core. The stream is not
    // owned and must outlive its use.
    void setConsoleStream(NonGCOutputStream* s);
    void setConsoleStream(GCOutputStream* s);

    // ---- The operations an embedder supplies or may replace

    virtual Toplevel* createToplevel(QbcEnv* env) = 0;
    // The API version number content blocks are read under, and that the
    // running code has when no frame decides.
    virtual int32_t apiVersion() = 0;
    // Turns interrupt code (1 timeout, 2 worker abort) into a script error
    // or an abort.
    void interrupt(Toplevel* toplevel, int32_t code) override = 0;
    void stackOverflow(Toplevel* toplevel) override = 0;

    // Called when an exception frame is linked into an empty frame list.
    void onFirstTryFrame() override {}
    virtual uintptr_t stackBase() { return 0; }
    // Called after a frame of the given kind caught an exception.
    void onCatch(int32_t, uintptr_t) override {}
    // Before each sweep: drops interned strings and namespaces the
    // collector did not mark.
    virtual void purgeUnmarkedInterned();
    // The attached sampler (none unless the embedder gives one); the core
    // owns it and deletes it with itself or when another is set.
    Sampler* sampler() const { return sampler_; }
    void setSampler(Sampler* sampler);
    // The name a pseudo frame ("[verify]", "XML", ...) is pushed under: the
    // sampler's interned name, null without a sampler (the frame then costs
    // nothing).
    String* pseudoFrameName(const char* name);
    void takeDueSamples() override;
    // The embedder's second sampler (the player's telemetry): not owned. Its
    // pending flag is looked at in the same places as the VM sampler's, but
    // method entries and exits stop for it only while it asks for them
    // (setTelemetrySampling), so that an idle one costs the calls nothing.
    void setTelemetrySampler(HXgc::GCSampler* sampler);
    void setTelemetrySampling(bool on);
    virtual void notify(uintptr_t) {}
    // A new record with the switches of content version v; from the core's
    // collector.
    virtual CompatibilityFlags* makeCompatibilityFlags(int32_t version);
    // Makes the default record (level 13) again through the subclass's
    // makeCompatibilityFlags: the base constructor's call cannot reach it.
    void remakeDefaultCompatibilityFlags() { defaultCompatibilityFlags_ = makeCompatibilityFlags(13); }
    // The language index of error texts; an unset (negative) index becomes 0.
    int32_t messageLanguage() override;
    virtual int32_t integerQuery() { return -1; }

    // ---- The debugger

    // The embedder's debugger for the given level of its debugger setting
    // (a managed Debugger subclass), or null when debugging is off; the base
    // core makes none.
    virtual Debugger* createDebugger(int32_t level) {
        (void)level;
        return nullptr;
    }
    // Fills the debugger slot from createDebugger; start-up calls it once.
    // With a debugger, error texts are given in full and thrown exceptions
    // are offered to it.
    void initDebugger(int32_t level);
    // Gives the core its debugger (null: none) directly.
    void setDebugger(Debugger* debugger);
    Debugger* debugger() const { return debugger_; }
    bool debuggerException(ScriptException* e, bool willBeCaught) override;

    // ---- Tagged values: boxing

    Atom intToAtom(int32_t v);
    Atom uintToAtom(uint32_t v);
    Atom doubleToAtom(double d);
    // The VM's NaN.
    static constexpr uint64_t kVmNaNBits = 0x7FFFFFFFE0000000ull;
    static double vmNaN();
    // A Number atom of kind kDoubleType (never an int atom): the double in
    // the word where it fits, else a new box.
    Atom allocDouble(double d);
    // The Number value of a as an int or Number atom.
    Atom numberAtom(Atom a);

    // ---- Tagged values: conversions

    static bool atomToBool(Atom a);
    static Atom atomToBooleanAtom(Atom a) { return booleanAtom(atomToBool(a)); }
    double atomToNumber(Atom a);
    int32_t atomToInt32(Atom a);
    uint32_t atomToUint32(Atom a) { return uint32_t(atomToInt32(a)); }
    // Never null.
    String* atomToString(Atom a);
    // Null for null and undefined, else atomToString.
    String* coerceToString(Atom a);
    String* atomToInternedString(Atom a);
    // One of the core's typeof strings.
    String* typeOf(Atom a);
    // For an object, its default value with number hint; other atoms as they are.
    Atom toPrimitive(Atom a);
    // The String's numeric value (0 for the empty string).
    static double stringToNumber(const String* s);

    // ---- XML text (the value's text through XmlText)

    // Whether the value's text is an XML name without a colon; false for
    // null and undefined.
    bool isValidXmlName(Atom a);
    String* escapeElementValue(String* s, bool trim);
    String* escapeAttributeValue(Atom a);
    // The text of a value for XML element content: null, undefined, Booleans
    // and numbers as their text; Strings, namespaces (their URI) and objects
    // (their string-hint text) escaped for element content and trimmed.
    String* atomToStringXmlAware(Atom a);

    // ---- Comparison and types

    Atom strictEquals(Atom a, Atom b);
    // The script == operator: trueAtom or falseAtom. Objects meeting Strings
    // or numbers are converted by their number-hint default value, which may
    // run script code and throw.
    Atom equals(Atom a, Atom b);
    // trueAtom, falseAtom, or undefinedAtom when either side is NaN.
    Atom lessThan(Atom a, Atom b);

    // The script + operator. Two int atoms add on their tagged words (a
    // double only when the sum leaves the int-atom range); two numbers add
    // as Numbers; two XML values make an XMLList (through the XML classes'
    // hook); otherwise objects become primitives (number hint) and the
    // result is their numeric sum, or the concatenation of their Strings
    // when either is a non-null String or an operand is a Date.
    Atom addAtoms(Atom left, Atom right);
    // The same results for an operand in native form.
    Atom addNumberAtom(double left, Atom right);
    Atom addAtomNumber(Atom left, double right);
    Atom addIntAtom(int32_t left, Atom right);
    Atom addAtomInt(Atom left, int32_t right);
    // addAtoms without the int fast path.
    Atom addAtomsSlow(Atom left, Atom right);
    // What the XML classes install to add two XML or XMLList values (a new
    // XMLList of both); without it such operands add as other objects.
    using XmlAddHook = Atom (*)(QvmCore* core, Atom left, Atom right);
    static void setXmlAddHook(XmlAddHook hook);
    // What the XML classes install for the rest of their values' rules:
    // equals gives the E4X result of a == b when either operand is an XML,
    // XMLList or QName object, undefinedAtom when no XML rule applies (the
    // ordinary rules then decide); markup gives the XML text of an XML or
    // XMLList object, null for any other value.
    struct XmlValueHooks {
        Atom (*equals)(QvmCore* core, Atom a, Atom b);
        String* (*markup)(QvmCore* core, Atom a);
    };
    static void setXmlValueHooks(const XmlValueHooks* hooks);
    static const XmlValueHooks* xmlValueHooks();
    // Whether a belongs to the builtin type code of a type (the primitive
    // kinds' fixed memberships and the numeric range tests; objects answer
    // for their own type).
    bool isAtomOfBuiltinType(Atom a, uint32_t code);
    // Whether an object atom's type is t or a subtype; t null (the type *)
    // accepts everything, other atoms go by t's builtin type code.
    bool isObjectAtomOfType(Atom a, const Traits* t);

    // Whether every atom of a's kind belongs to the builtin type code (the
    // kinds' fixed memberships alone: null to null, a String to String and
    // Object, a number to Number and Object, ...); false for codes of 32 or
    // more.
    static bool atomKindHasBuiltinType(Atom a, uint32_t code);
    static bool atomHasBuiltinType(Atom a, uint32_t code);
    static bool atomHasBuiltinTypeIn(Atom a, uint32_t mask);
    static ScriptObject* atomToScriptObject(Atom a) {
        return atomIsObject(a) ? static_cast<ScriptObject*>(atomPtr(a)) : nullptr;
    }

    // ---- Text and String wrappers

    String* textOfNumber(double d);
    String* textOfInt(int32_t v);
    String* textOfUint(uint32_t v);
    // A null operand stands as "null".
    String* joinStrings(String* a, String* b);
    String* stringFromUTF8(const char* bytes, int32_t length, bool strict = false);
    // The empty string for null.
    String* stringFromCString(const char* cstr);
    String* stringFromUTF16(const char16_t* units, int32_t length, bool strict = false);
    // Big-endian units (littleEndian false) are byte-swapped first.
    String* stringFromUTF16ByteOrder(bool littleEndian, const char16_t* units, int32_t length,
                                     bool strict = false);
    String* stringFromLatin1(const char* bytes, int32_t length);
    String* stringFromStaticLatin1(const char* cstr);

    // ---- Interning

    String* internStringObject(String* s);
    String* internStringAtom(Atom a);
    // Null when strict and the bytes are malformed.
    String* internFromUTF8(const char* bytes, int32_t length, bool isStatic = false, bool strict = false);
    String* internFromUTF16(const char16_t* units, int32_t length);
    String* internFromLatin1(const char* bytes, int32_t length);
    String* internStaticLatin1(const char* cstr);
    String* internSubstring(String* s, int32_t start, int32_t end);
    String* internStringCopy(String* s);
    String* internIntText(int32_t v);
    String* internUintText(uint32_t v);
    String* internNumberText(double d);
    // Lookups that never create a String.
    String* findInternedUTF8(const char* bytes, int32_t length);
    bool findInternedUint(uint32_t v, String** out);

    // ---- Canonical namespaces and the versioned URIs

    Namespace* canonicalNamespace(Namespace* ns);
    Namespace* findCanonicalNamespace(uintptr_t uriWord, int32_t apiVersion);
    // Interns each URI of a null-terminated list of static C strings and
    // enters it in the versioned-URI set.
    void addVersionedUris(const char* const* uris);
    bool isVersionedUri(String* uri);

    // ---- Namespaces and API versions

    // Version kApiVmInternal for a public namespace, else 0.
    Namespace* newNamespace(String* uri, uint32_t kind);
    Namespace* newNamespaceForApi(String* uri, uint32_t kind, int32_t version);
    Namespace* namespaceFromAtom(Atom a, uint32_t kind);
    // Null when an empty URI is given a non-empty prefix.
    Namespace* namespaceFromPrefixAndUri(Atom prefix, Atom uri, uint32_t kind);
    Namespace* copyNamespace(Namespace* ns);
    Namespace* versionedNamespace(Namespace* ns, int32_t version);
    bool stripApiVersionMark(String** uri, int32_t* version);
    // An XML name without a colon (a prefix a namespace may carry).
    static bool isValidXmlName(const String* s);
    int32_t currentApiVersion();
    Namespace* currentPublicNamespace();
    bool isNamespaceVisible(const Namespace* ns);
    Namespace* currentDefaultXmlNamespace();

    // ---- Current code and frames

    CodeContext* currentCodeContext();
    CompatibilityFlags* currentCompatibilityFlags();

    // What the execution runtime installs, once per process, to read a method
    // frame's environment (the word of a frame that is neither a code-context
    // nor a pseudo frame); until then such frames are passed over.
    struct MethodFrameOps {
        // Its default XML namespace (its scope chain's).
        Namespace* (*defaultXmlNamespace)(uintptr_t methodEnv);
        // Its code context: true when the frame decides (its block
        // environment's context, written to *context), false for a method
        // of a builtin block, whose frames leave the choice to those below.
        bool (*codeContext)(uintptr_t methodEnv, CodeContext** context);
        // Its method, for stack traces taken from the call frames.
        MethodInfo* (*method)(uintptr_t methodEnv);
    };
    static void setMethodFrameOps(const MethodFrameOps* ops);
    static const MethodFrameOps* methodFrameOps();

    // ---- Stack traces from the call frames

    // Switch 19 of the running code's compatibility record.
    bool stackTracesFromCallFrames() override;
    MethodInfo* methodOfEnv(void* methodEnv) override;

    // ---- Accessors

    HXgc::GC* gc() const { return StringCore::gc(); }
    int32_t apiSeries() const { return apiSeries_; }
    uint32_t apiSeriesBit() const { return apiSeriesBit_; }
    Namespace* publicNamespace() const { return publicNamespace_; }
    NamespaceSet* publicNamespaces() const { return publicNamespaces_; }
    String* oneCharString(uint32_t code) const { return oneCharStrings_[code]; }
    String* booleanString(bool b) const { return booleanStrings_[b ? 1 : 0]; }
    String* workerStateName(int32_t state) const { return workerStates_[state]; }
    Atom nanAtom() const { return kNaNAtom; }
    Traits* builtinTraits(BuiltinTraitsSlot slot) const { return builtinTraits_[slot]; }
    void setBuiltinTraits(BuiltinTraitsSlot slot, Traits* t) { builtinTraits_[slot] = t; }
    CompatibilityFlags* defaultCompatibilityFlags() const { return defaultCompatibilityFlags_; }
    // New capacities for the bindings, metadata and signature caches, in
    // that order (each cache is emptied; 0 means unbounded).
    void setCacheSize(uint16_t bindings, uint16_t metadata, uint16_t signatures);
    QCache* bindingsCache() const { return bindingsCache_; }
    QCache* metadataCache() const { return metadataCache_; }
    QCache* signatureCache() const { return signatureCache_; }

    // ---- Cache sizes (QvmCoreSettings.cpp)

    struct CacheSizes {
        uint16_t bindings;
        uint16_t metadata;
        uint16_t signatures;
    };
    // Resizes the three caches (dropping their entries; 0 means unbounded),
    // with a traits trace line when verbose.
    void setCacheSize(const CacheSizes& sizes);

    // Handler types match objects by subtype; primitive values match only
    // the type * until types carry their builtin-type codes.
    bool isAtomOfType(Atom a, const Traits* t) override { return isObjectAtomOfType(a, t); }
    // "*" for none, "class " and the instance type for a class object's
    // type, URI "." name in a non-empty namespace, "(null)" without a name.
    String* typeDisplayName(const Traits* t) override;
    String* methodName(const MethodInfo* method) override;
    int32_t methodNumber(const MethodInfo* method) override;

    // Intern table state.
    uint32_t internedCount() const { return internedCount_; }
    uint32_t internedDeleted() const { return internedDeleted_; }
    uint32_t stringTableCapacity() const { return stringTableCapacity_; }
    uint32_t namespaceCount() const { return namespaceCount_; }
    uint32_t namespaceTableCapacity() const { return namespaceTableCapacity_; }
    // Rebuilds the string table at capacity (a power of two).
    void rehashStrings(uint32_t capacity);
    // With mayFail a failed allocation leaves the table as it is.
    void rehashNamespaces(uint32_t capacity, bool mayFail);

    // ---- Objects of the floors above the core that each core owns

    // The execution manager and the compiled-in blocks' slots: each floor
    // makes its own on first use (ExecMgr::of, AotBlockSlots::of) and stores
    // it here, where the core's root keeps it alive. The compiled-pattern
    // cache of the class library is emptied before every sweep through
    // PurgedExtension::purge.
    enum class Extension { kExecMgr, kAotBlockSlots, kRegExpCache, kStartup, kCount };
    class PurgedExtension : public HXgc::GCFinalizedObject {
    public:
        virtual void purge() = 0;
    };
    HXgc::GCTraceableBase* extension(Extension e) const { return extensions_[size_t(e)]; }
    void setExtension(Extension e, HXgc::GCTraceableBase* object) { extensions_[size_t(e)] = object; }

    // ---- Loaded blocks (QvmCoreLoading.cpp)

    // The canonical namespace of these fields (a private kind gets a new,
    // never canonical namespace). The prefix is the empty string for the
    // empty URI, none otherwise.
    Namespace* internNamespace(String* uri, uint32_t kind, int32_t apiVersion);
    // Pools read completely, held weakly: a pool lives while its methods,
    // types or environments are in use, not for the core's life (content
    // that loads and lets go of blocks would otherwise keep them all).
    void addPool(PoolObject* pool);
    // The pools read so far that the collector has not freed, oldest first.
    std::vector<PoolObject*> livePools();
    // The builtin-type slots at once, so that a failed first block can put
    // them back.
    using BuiltinTraitsSnapshot = std::vector<Traits*>;
    BuiltinTraitsSnapshot builtinTraitsSnapshot() const {
        return BuiltinTraitsSnapshot(builtinTraits_, builtinTraits_ + kBuiltinTraitsCount);
    }
    void restoreBuiltinTraits(const BuiltinTraitsSnapshot& saved) {
        for (int32_t i = 0; i < kBuiltinTraitsCount; ++i) builtinTraits_[i] = saved[size_t(i)];
    }
    // The domain environments alive, weakly held (the domain-memory
    // subscribers and tools walk them).
    void addLiveDomainEnv(DomainEnv* env);
    // The environments still alive, dropping the dead entries.
    std::vector<DomainEnv*> liveDomainEnvs();

    // The global objects of scripts. Their untyped slots hold no counts
    // (compiled script-level code stores into them in its loops), so every
    // reap pins what those slots refer to, as it pins what the stack does.
    // Entered when a global is made, with the function that pins its
    // slots' referents; left when it is destroyed outside a collection, or
    // at the sweep's start when the marker did not reach it.
    using PinReferents = void (*)(ScriptObject* global);
    void enterScriptGlobal(ScriptObject* global, PinReferents pin);
    void leaveScriptGlobal(ScriptObject* global);

    // The builtin block read at start-up and the domain of its definitions,
    // root of every other domain (null until start-up binds it).
    PoolObject* builtinPool = nullptr;
    Domain* builtinDomain = nullptr;

    // Methods of every pool read so far; a pool's methods number from the
    // count before it.
    int32_t methodCount = 0;
    // The descriptors of the compiled-in blocks a 24-byte reference may name.
    std::vector<const AotBlockInfo*> aotBlocks;
    // Plain-object sizes for types without native records.
    static constexpr uint32_t kScriptObjectSize = 32;
    static constexpr uint32_t kClassClosureSize = 48;

    // ---- Fields the rest of the VM reads and writes directly

    // The console, the heads of the call frames, call-stack entries and
    // exception frames, the interrupt words and the stack limits are
    // QvmCoreState's.

#define CONSTANT_STRING(field, text) String* field = nullptr;
#include "vm/core/ConstantStrings.def"
#undef CONSTANT_STRING

private:
    // Forwards the collector's sweep events to the core.
    class GCInterface : public HXgc::GCCallback {
    public:
        GCInterface(HXgc::GC* gc, QvmCore* core) : GCCallback(gc), core_(core) {}
        void presweep() override {
            core_->purgeUnmarkedInterned();
            core_->dropUnmarkedScriptGlobals();
            if (HXgc::GCTraceableBase* cache = core_->extension(Extension::kRegExpCache))
                static_cast<PurgedExtension*>(cache)->purge();
        }
        void postsweep() override {}
        void prereap() override { core_->pinScriptGlobalReferents(); }
        bool wantsObjectReaps() const override { return false; }

    private:
        QvmCore* core_;
    };

    static constexpr uintptr_t kDeletedSlot = 1;

    // The string table's probe. Hash and match see the key; answers the slot
    // index of the match, else of the first deleted slot met, else of the
    // empty slot that ended the probe.
    template <class Match>
    uint32_t probeStrings(int32_t hash, Match&& match);
    // Rebuilds the string table first when live plus deleted entries pass
    // 80%.
    void growStringTableIfNeeded();
    // Enters a String at a slot the probe answered; make() creates it.
    template <class Make>
    String* enterString(uint32_t slot, Make&& make);
    uint32_t probeNamespaces(uintptr_t uriWord, int32_t apiVersion) const;
    static uintptr_t* allocTable(uint32_t capacity, bool mayFail);
    static void freeTable(uintptr_t* table);
    Namespace* makeNamespace(Atom prefix, String* uri, uint32_t kind, int32_t version);
    void storeCounted(String*& field, String* value);
    void pinScriptGlobalReferents();
    void dropUnmarkedScriptGlobals();

    int32_t apiSeries_;
    uint32_t apiSeriesBit_;
    int32_t messageLanguage_ = -1;

    uint32_t internedCount_ = 0;
    uint32_t internedDeleted_ = 0;
    uint32_t namespaceCount_ = 0;
    uint32_t stringTableCapacity_ = 0;
    uint32_t namespaceTableCapacity_ = 0;
    // Slots in system memory, count word in front; invisible to marking.
    String** stringTable_ = nullptr;
    Namespace** namespaceTable_ = nullptr;

    GCInterface gcInterface_;
    // Not traced: each is its ScriptEnv's.
    std::vector<ScriptObject*> scriptGlobals_;
    PinReferents pinGlobalReferents_ = nullptr;
    QCache* bindingsCache_ = nullptr;
    QCache* metadataCache_ = nullptr;
    QCache* signatureCache_ = nullptr;
    HeapHashtable* versionedUris_ = nullptr;
    CompatibilityFlags* defaultCompatibilityFlags_ = nullptr;

    String* booleanStrings_[2] = {};
    Traits* builtinTraits_[kBuiltinTraitsCount] = {};
    Namespace* publicNamespace_ = nullptr;
    NamespaceSet* publicNamespaces_ = nullptr;
    Atom kNaNAtom = 0;
    // Kept alive by the core's root.
    Debugger* debugger_ = nullptr;
    Sampler* sampler_ = nullptr;
    HXgc::GCSampler* telemetrySampler_ = nullptr;
    bool telemetrySampling_ = false;
    // Managed lists of weak references (to the pools, to domain
    // environments), made on first use and reached through this root.
    HXgc::GCTraceableBase* pools_ = nullptr;
    HXgc::GCTraceableBase* domainEnvs_ = nullptr;
    String* workerStates_[10] = {};
    String* oneCharStrings_[128] = {};
    // Managed; reached from this root.
    HXgc::GCTraceableBase* extensions_[size_t(Extension::kCount)] = {};
};

} // namespace qvmplus
