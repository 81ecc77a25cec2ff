// The loaded form of one QBC block: its constant pools, its method, class
// and script tables, its metadata positions and its own named types. The
// block's bytes are kept and decoded on demand: a string the first time it is
// asked for, a multiname from its offset each time (or from the table built
// on first request), a type by name through the domain.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vm/bytecode/Domain.h"
#include "vm/bytecode/QbcName.h"
#include "vm/bytecode/VerifyError.h"

namespace qvmplus {

class LoaderCore;
class MethodInfo;
class Traits;
struct AotBlockInfo;

// The bytes of a block: owned, or compiled in and referred to in place.
struct ScriptBuffer {
    const uint8_t* data = nullptr;
    size_t size = 0;
    std::shared_ptr<const void> owner;

    static ScriptBuffer copyOf(const uint8_t* bytes, size_t size);
    static ScriptBuffer inPlace(const uint8_t* bytes, size_t size) { return ScriptBuffer{bytes, size, nullptr}; }
};

// A constant value: an optional parameter's default or a slot's initializer.
struct QbcValue {
    enum Kind : uint8_t { kUndefined, kNull, kBoolean, kInt, kUint, kDouble, kString, kNamespace };
    Kind kind = kUndefined;
    bool boolean = false;
    int32_t i = 0;
    uint32_t u = 0;
    double d = 0;
    std::string_view string;
    const QbcNamespace* ns = nullptr;
    bool isNullString = false;  // the null string of a String default
};

class PoolObject {
public:
    // Answered by type lookups whose namespace set matches two definitions.
    static Traits* const kAmbiguous;

    PoolObject(LoaderCore* core, ScriptBuffer buffer, int32_t apiVersion);
    ~PoolObject();
    PoolObject(const PoolObject&) = delete;
    PoolObject& operator=(const PoolObject&) = delete;

    LoaderCore* core() const { return core_; }
    const ScriptBuffer& buffer() const { return buffer_; }
    const uint8_t* base() const { return buffer_.data + 4; }
    uint32_t version() const { return version_; }
    int32_t apiVersion() const { return apiVersion_; }

    // Constants, as read; entry 0 is the implicit one.
    std::vector<int32_t> ints{0};
    std::vector<uint32_t> uints{0};
    std::vector<double> doubles;
    std::vector<const QbcNamespace*> namespaces{nullptr};
    std::vector<const QbcNamespaceSet*> namespaceSets{nullptr};
    // Per multiname, the offset of its kind byte from base().
    std::vector<uint32_t> multinameOffsets{0};
    // Per metadata record, the position of its name field.
    std::vector<uint32_t> metadataPositions;
    std::vector<MethodInfo*> methods;
    std::vector<Traits*> classes;
    std::vector<Traits*> scripts;
    // Only when the core keeps method names: a string index, or a negated multiname index.
    std::vector<int32_t> methodNames;

    Domain* domain = nullptr;
    // The pool's own named types and private script definitions.
    DefinitionTable named;
    // Answers of lookups made from this pool, in front of the domain chain.
    DefinitionTable lookups;
    // Definitions that go into the domain once the block has read completely.
    DefinitionTable pendingDomain;

    int32_t methodIdBase = -1;
    uint32_t verboseFlags = 0;
    bool isBuiltin = false;
    AotBlockInfo* aotInfo = nullptr;

    uint32_t multinameCount() const { return uint32_t(multinameOffsets.size()); }
    uint32_t stringCount() const { return uint32_t(strings_.size()); }

    // The string table: max(count, 1) entries, each the position of its
    // length field until first decoded. clearStrings empties every entry.
    void makeStringTable(uint32_t count);
    void setStringPosition(uint32_t i, uint32_t position) { strings_[i].position = position; }
    void clearStrings();
    // The caller checks the index.
    std::string_view stringAt(uint32_t i) const;

    void decodeMultiname(uint32_t offset, QbcMultiname& out) const;
    // With a toplevel, an index out of range raises 1032 and a name unfit
    // for a trait raises 1033; without, an empty record.
    void multinameAt(uint32_t i, QbcMultiname& out, ReaderToplevel* toplevel) const;
    const std::vector<QbcMultiname>& precomputedMultinames() const;

    Traits* resolveTypeByIndex(uint32_t i, ReaderToplevel* toplevel, bool voidAllowed);
    Traits* resolveParameterizedType(ReaderToplevel* toplevel, Traits* base, Traits* param);
    // A type by name through the domain, the pool's own types and the
    // definitions of the block being read; kAmbiguous for an ambiguous set.
    Traits* findType(const QbcMultiname& name) const;

    QbcValue legalDefaultValue(ReaderToplevel* toplevel, uint32_t index, uint8_t kind, Traits* type);
    static bool isLegalDefaultForType(uint8_t builtinType, const QbcValue& v);
    // Whether one of the metadata records listed at position is named name.
    bool hasMetadataNamed(uint32_t position, std::string_view name) const;
    // The display name of method i, when the core keeps method names.
    std::string methodNameAt(uint32_t i) const;

    // Ownership of what the reader makes for this pool.
    Traits* adopt(std::unique_ptr<Traits> t);
    MethodInfo* adopt(std::unique_ptr<MethodInfo> m);
    const QbcNamespace* adopt(std::unique_ptr<QbcNamespace> ns);
    const QbcNamespaceSet* adopt(std::unique_ptr<QbcNamespaceSet> s);

private:
    struct StringEntry {
        uint32_t position = 0;  // 0: the empty string, or a cleared entry
        mutable bool decoded = false;
        mutable std::string_view text;
    };

    LoaderCore* core_;
    ScriptBuffer buffer_;
    uint32_t version_ = 0;
    int32_t apiVersion_;
    std::vector<StringEntry> strings_;
    mutable std::unique_ptr<std::vector<QbcMultiname>> precomputed_;
    std::vector<std::unique_ptr<Traits>> ownedTraits_;
    std::vector<std::unique_ptr<MethodInfo>> ownedMethods_;
    std::vector<std::unique_ptr<QbcNamespace>> ownedNamespaces_;
    std::vector<std::unique_ptr<QbcNamespaceSet>> ownedSets_;
};

}  // namespace qvmplus
