// The loaded form of one QBC block: its constant pools, its method, class
// and script tables, its metadata positions and its own named types. The
// block's bytes are kept and decoded on demand: a string the first time it is
// asked for (then interned and kept), a multiname from its offset each time
// (or from the table built on first request), a type by name through the
// domain. A pool is a managed object, alive while its methods, types or
// environments are in use; the core lists the pools that read completely
// without keeping them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gc/ExactStructContainer.h"
#include "gc/GCFinalizedObject.h"
#include "gc/GCMember.h"
#include "vm/bytecode/CallSiteCache.h"
#include "vm/bytecode/Domain.h"
#include "vm/core/Atom.h"
#include "vm/core/MemberList.h"
#include "vm/core/Multiname.h"
#include "vm/core/TraceFields.h"
#include "vm/core/VerifyError.h"

namespace qvmplus {

class MethodInfo;
class NamespaceSet;
class PoolObject;
class QvmCore;
class Traits;
struct AotBlockInfo;

// The bytes of a block: owned, or compiled in and referred to in place.
struct ScriptBuffer {
    const uint8_t* data = nullptr;
    size_t size = 0;
    std::shared_ptr<const void> owner;

    static ScriptBuffer copyOf(const uint8_t* bytes, size_t size);
    static ScriptBuffer inPlace(const uint8_t* bytes, size_t size) {
        return ScriptBuffer{bytes, size, nullptr};
    }
};

// The string table of a pool: max(count, 1) words. Entry 0 is the empty
// string; every other entry is the address of the string's length field in
// the block (inside the text range: not decoded yet), the decoded String,
// or 0 after a failed read of the string pool. Traced in slices of 500.
class ConstantStringContainer : public HXgc::GCTraceableBase {
public:
    static constexpr uint32_t kSlice = 500;

    static ConstantStringContainer* create(HXgc::GC* gc, PoolObject* pool, uint32_t count, String* empty);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    uint32_t count() const { return count_; }
    uintptr_t entry(uint32_t i) const { return entries()[i]; }
    bool isPosition(uintptr_t word) const { return word >= textStart_ && word < textEnd_; }
    void setPosition(uint32_t i, const uint8_t* lengthField) {
        entries()[i] = reinterpret_cast<uintptr_t>(lengthField);
    }
    // The byte range the positions lie in: from the first string's length
    // field to the end of the last string.
    void setTextRange(const uint8_t* start, const uint8_t* end) {
        textStart_ = reinterpret_cast<uintptr_t>(start);
        textEnd_ = reinterpret_cast<uintptr_t>(end);
    }
    void setString(uint32_t i, String* s);
    // Every entry but the first becomes 0.
    void clear();

private:
    ConstantStringContainer(PoolObject* pool, uint32_t count) : pool_(pool), count_(count) {}
    uintptr_t* entries() const {
        return reinterpret_cast<uintptr_t*>(const_cast<ConstantStringContainer*>(this) + 1);
    }

    PoolObject* pool_;
    uint32_t count_;
    uintptr_t textStart_ = 0;
    uintptr_t textEnd_ = 0;
};

// A multiname kept in managed memory (the precomputed table of a pool).
// Its name is a pool string and its namespace one of the pool's, which the
// pool holds; the record reports them to the collector as well.
struct HeapMultiname : Multiname {
    void gcTrace(HXgc::GC* gc) const { traceFields(gc, static_cast<const Multiname&>(*this)); }
};

class PoolObject : public HXgc::GCFinalizedObject {
public:
    using MultinameTable = HXgc::ExactStructContainer<HeapMultiname>;

    // Answered by type lookups whose namespace set matches two definitions.
    static Traits* const kAmbiguous;

    // A new pool on the core's collector; the string table has its one entry.
    static PoolObject* create(QvmCore* core, ScriptBuffer buffer, int32_t apiVersion);
    ~PoolObject() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    QvmCore* core() const { return core_; }
    const ScriptBuffer& buffer() const { return buffer_; }
    const uint8_t* base() const { return buffer_.data + 4; }
    uint32_t version() const { return version_; }
    int32_t apiVersion() const { return apiVersion_; }

    // Constants, as read; entry 0 is the implicit one (the null namespace
    // and set, added by the constructor). The pool holds a count on each
    // namespace of its table.
    std::vector<int32_t> ints{0};
    std::vector<uint32_t> uints{0};
    std::vector<double> doubles;
    RCMemberList<Namespace> namespaces;
    MemberList<NamespaceSet> namespaceSets;
    // Per multiname, the offset of its kind byte from base().
    std::vector<uint32_t> multinameOffsets{0};
    // Per metadata record, the position of its name field.
    std::vector<uint32_t> metadataPositions;
    MemberList<MethodInfo> methods;
    MemberList<Traits> classes;
    MemberList<Traits> scripts;
    // Only when the core keeps method names: a string index, or a negated multiname index.
    std::vector<int32_t> methodNames;
    // The multiname indices of the names compiled code looks up as
    // definitions through the block environment's definition cache (entry i
    // names cache slot i); the compiled block's list, empty for other blocks.
    std::vector<uint32_t> definitionNameIndices;

    HXgc::GCMember<Domain> domain;
    // The pool's own named types and private script definitions.
    DefinitionTable named;
    // Answers of lookups made from this pool, in front of the domain chain.
    DefinitionTable lookups;
    // Definitions that go into the domain once the block has read completely.
    DefinitionTable pendingDomain;

    int32_t methodIdBase = -1;
    uint32_t verboseFlags = 0;
    bool isBuiltin = false;
    const AotBlockInfo* aotInfo = nullptr;
    // The compiled block's static name records in this core, kept here on
    // first use so that compiled code does not look them up by block each
    // call (the records belong to the core's AotBlockSlots and live as long
    // as the core).
    const Multiname* aotStaticNames = nullptr;

    // The call-site records of the compiled block's code (as many as its
    // descriptor counts), made when the block is read; null for a block
    // without compiled call sites.
    CallSiteCache* callSites() const { return callSites_; }
    // The records, made now when missing; null for a pool without compiled
    // call sites.
    CallSiteCache* ensureCallSites();
    // The run-time name sites' caches of the compiled block, made on first
    // use; null for a block without such sites.
    NameSiteCache* nameSites() const { return nameSites_; }
    NameSiteCache* ensureNameSites();
    // The layout proofs of the compiled block's runs of property sites,
    // made on first use; null for a block without such runs.
    LayoutRunCache* layoutRuns() const { return layoutRuns_; }
    LayoutRunCache* ensureLayoutRuns();
    // The function-call sites' records of the compiled block, made on first
    // use; null for a block without such sites.
    FunctionSiteCache* functionSites() const { return functionSites_; }
    FunctionSiteCache* ensureFunctionSites();

    void addNamespace(Namespace* ns) { namespaces.push_back(ns); }
    // Keeps a count on a namespace that the bindings of its types use beyond
    // the table (the public one of the pool's version, versioned copies);
    // returns it.
    Namespace* holdNamespace(Namespace* ns);
    void addNamespaceSet(NamespaceSet* set) { namespaceSets.push_back(set); }
    void addMethod(uint32_t i, MethodInfo* m) { methods.set(i, m); }
    void setClass(uint32_t i, Traits* t) { classes.set(i, t); }
    void setScript(uint32_t i, Traits* t) { scripts.set(i, t); }

    uint32_t multinameCount() const { return uint32_t(multinameOffsets.size()); }
    uint32_t stringCount() const { return strings_ ? strings_->count() : 1; }

    // The string table: max(count, 1) entries.
    void makeStringTable(uint32_t count);
    void setStringPosition(uint32_t i, uint32_t position) {
        strings_->setPosition(i, buffer_.data + position);
    }
    void setStringTextRange(uint32_t start, uint32_t end) {
        strings_->setTextRange(buffer_.data + start, buffer_.data + end);
    }
    void clearStrings() { strings_->clear(); }
    ConstantStringContainer* stringTable() const { return strings_; }
    // The interned String of entry i; the caller checks the index. Null
    // only for an entry a failed read cleared.
    String* stringAt(uint32_t i) const;

    // Without withName, a name the entry has is stood in for by the empty
    // string: the record's shape, made without making the name's String.
    void decodeMultiname(uint32_t offset, Multiname& out, bool withName = true) const;
    // With a toplevel, an index out of range raises 1032 and a name unfit
    // for a trait raises 1033; without, an empty record.
    void multinameAt(uint32_t i, Multiname& out, ReaderToplevel* toplevel, bool withName = true) const;
    // One record per multiname, entry 0 empty; made on first call.
    const MultinameTable& precomputedMultinames() const;
    // The definition-name list: record i decodes definitionNameIndices[i]
    // (an index outside the multiname table gives an empty record); made on
    // first call.
    uint32_t definitionNameCount() const { return uint32_t(definitionNameIndices.size()); }
    const MultinameTable& definitionNames() const;

    Traits* resolveTypeByIndex(uint32_t i, ReaderToplevel* toplevel, bool voidAllowed);
    Traits* resolveParameterizedType(ReaderToplevel* toplevel, Traits* base, Traits* param);
    // A type by name through the domain, the pool's own types and the
    // definitions of the block being read; kAmbiguous for an ambiguous set.
    Traits* findType(const Multiname& name) const;

    // The value of an optional parameter or a slot initializer.
    Atom legalDefaultValue(ReaderToplevel* toplevel, uint32_t index, uint8_t kind, Traits* type);
    static bool isLegalDefaultForType(uint8_t builtinType, Atom value);
    // Whether one of the metadata records listed at position is named name.
    bool hasMetadataNamed(uint32_t position, const String* name) const;
    // The display name of method i, when the core keeps method names.
    String* methodNameAt(uint32_t i) const;

    // Keeps a type made for this pool (activation, catch and parameterised
    // types are reached through nothing else while the block reads).
    Traits* adopt(Traits* t) {
        madeTraits_.push_back(t);
        return t;
    }

    // Text of a String as UTF-8 ("" for none), and the display form of a
    // multiname in error messages: "*" without a name; URI "." name for a
    // name in a non-empty namespace.
    static std::string textOf(const String* s);
    static std::string displayName(const Multiname& m);

private:
    PoolObject(QvmCore* core, ScriptBuffer buffer, int32_t apiVersion);
    template <class T, class... Args>
    friend T* makeExact(HXgc::GC* gc, Args&&... args);

    QvmCore* core_;
    ScriptBuffer buffer_;
    uint32_t version_ = 0;
    int32_t apiVersion_;
    HXgc::GCMember<ConstantStringContainer> strings_;
    mutable HXgc::GCMember<MultinameTable> precomputed_;
    mutable HXgc::GCMember<MultinameTable> definitionNames_;
    HXgc::GCMember<CallSiteCache> callSites_;
    HXgc::GCMember<NameSiteCache> nameSites_;
    HXgc::GCMember<LayoutRunCache> layoutRuns_;
    HXgc::GCMember<FunctionSiteCache> functionSites_;
    // Number atoms of int and uint constants that need a box, made on first use.
    AtomMemberList intAtoms_;
    AtomMemberList uintAtoms_;
    MemberList<Traits> madeTraits_;
    RCMemberList<Namespace> heldNamespaces_;
};

} // namespace qvmplus
