// In-memory model of one QBC block: the constant pools, method signatures,
// metadata, classes, scripts and method bodies, with every index kept as the
// number the block stores. Pools hold their stored entries only: entry i of a
// pool (i >= 1) is element i - 1 of its vector, and index 0 is the implicit
// entry. BlockWriter turns a Block into bytes, BlockReader bytes into a Block.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vm/qbcformat/QbcFormat.h"

namespace qbc {

struct Namespace {
    uint8_t kind = nskind::Namespace;
    uint32_t name = 0; // string index; 0: see the kind
    bool operator==(const Namespace&) const = default;
};

struct NamespaceSet {
    std::vector<uint32_t> namespaces; // namespace indices
    bool operator==(const NamespaceSet&) const = default;
};

// One multiname entry; which fields are written depends on the kind.
struct Multiname {
    uint8_t kind = mnkind::QName;
    uint32_t ns = 0;              // QName, QNameA: namespace index
    uint32_t name = 0;            // QName*, RTQName, RTQNameA, Multiname, MultinameA: string index
    uint32_t nsSet = 0;           // Multiname*, MultinameL*: namespace-set index
    uint32_t base = 0;            // TypeName: base multiname index
    std::vector<uint32_t> params; // TypeName: parameter multiname indices (exactly one when valid)
    bool operator==(const Multiname&) const = default;
};

struct OptionalValue {
    uint32_t index = 0;
    uint8_t kind = 0;
    bool operator==(const OptionalValue&) const = default;
};

// A method signature. The writer sets HasOptional and HasParamNames when the
// lists are not empty; a set flag with an empty list writes an empty list.
struct MethodInfo {
    uint32_t returnType = 0;          // multiname index, 0: any
    std::vector<uint32_t> paramTypes; // multiname indices
    uint32_t name = 0;                // string index
    uint8_t flags = 0;
    std::vector<OptionalValue> options;
    std::vector<uint32_t> paramNames; // string indices, one per parameter
    bool operator==(const MethodInfo&) const = default;
};

struct MetadataItem {
    uint32_t key = 0; // string index, 0: no key
    uint32_t value = 0;
    bool operator==(const MetadataItem&) const = default;
};

struct Metadata {
    uint32_t name = 0; // string index
    std::vector<MetadataItem> items;
    bool operator==(const Metadata&) const = default;
};

// One trait. Slot and const traits use slotId, typeName, valueIndex and
// valueKind; class traits slotId and index (the class); method, getter,
// setter (and function) traits slotId as the dispatch id and index (the
// method). The writer sets the Metadata attribute when metadata is not empty.
struct Trait {
    uint32_t name = 0; // multiname index
    TraitKind kind = TraitKind::Slot;
    uint8_t attributes = 0; // traitattr bits
    uint32_t slotId = 0;
    uint32_t typeName = 0;
    uint32_t valueIndex = 0;
    uint8_t valueKind = 0; // written only when valueIndex is not 0
    uint32_t index = 0;
    std::vector<uint32_t> metadata; // metadata indices
    bool operator==(const Trait&) const = default;
};

// The writer sets ProtectedNs when protectedNs is not 0.
struct Instance {
    uint32_t name = 0;      // multiname index
    uint32_t superName = 0; // multiname index, 0: no base
    uint8_t flags = 0;
    uint32_t protectedNs = 0;         // namespace index
    std::vector<uint32_t> interfaces; // multiname indices
    uint32_t iinit = 0;               // method index
    std::vector<Trait> traits;
    bool operator==(const Instance&) const = default;
};

struct Class {
    uint32_t cinit = 0;
    std::vector<Trait> traits;
    bool operator==(const Class&) const = default;
};

struct Script {
    uint32_t init = 0;
    std::vector<Trait> traits;
    bool operator==(const Script&) const = default;
};

struct ExceptionInfo {
    uint32_t from = 0, to = 0, target = 0;
    uint32_t type = 0;    // multiname index, 0: any
    uint32_t varName = 0; // multiname index, 0: none
    bool operator==(const ExceptionInfo&) const = default;
};

struct MethodBody {
    uint32_t method = 0;
    uint32_t maxStack = 0;
    uint32_t localCount = 0;
    uint32_t initScopeDepth = 0;
    uint32_t maxScopeDepth = 0;
    std::vector<uint8_t> code;
    std::vector<ExceptionInfo> exceptions;
    std::vector<Trait> traits; // the activation's
    // For deliberately broken blocks: a code_length written in place of
    // code.size().
    std::optional<uint32_t> codeLengthOverride;
    bool operator==(const MethodBody&) const = default;
};

// Counts written in place of the ones the vectors give, for deliberately
// broken blocks. Pool counts include the implicit entry 0.
struct CountOverrides {
    std::optional<uint32_t> ints, uints, doubles, strings, namespaces, namespaceSets, multinames;
    std::optional<uint32_t> methods, metadata, classes, scripts, bodies;
    bool operator==(const CountOverrides&) const = default;
};

struct Block {
    uint32_t version = kVersion46_16;
    std::vector<int32_t> ints;
    std::vector<uint32_t> uints;
    std::vector<double> doubles;
    std::vector<std::string> strings; // raw bytes, normally UTF-8
    std::vector<Namespace> namespaces;
    std::vector<NamespaceSet> namespaceSets;
    std::vector<Multiname> multinames;
    std::vector<MethodInfo> methods;
    std::vector<Metadata> metadata;
    std::vector<Instance> instances;
    std::vector<Class> classes; // one per instance, same order
    std::vector<Script> scripts;
    std::vector<MethodBody> bodies;
    std::vector<uint8_t> trailing; // bytes after the last method body
    CountOverrides overrides;

    // Pool counts as the block stores them (stored entries + 1, or 0 when empty).
    static uint32_t poolCount(size_t entries) { return entries ? uint32_t(entries + 1) : 0; }
    // Entry accessors by pool index (i >= 1).
    const std::string& string(uint32_t i) const { return strings.at(i - 1); }
    const Namespace& ns(uint32_t i) const { return namespaces.at(i - 1); }
    const NamespaceSet& nsSet(uint32_t i) const { return namespaceSets.at(i - 1); }
    const Multiname& multiname(uint32_t i) const { return multinames.at(i - 1); }

    bool operator==(const Block&) const = default;
};

// Number of values a multiname takes from the operand stack at run time
// (runtime namespace and/or runtime name): 0, 1 or 2. For a TypeName the
// base's count; unknown indices count 0.
uint32_t runtimeParts(const Block& block, uint32_t multinameIndex);

} // namespace qbc
