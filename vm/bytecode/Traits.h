// The reader's part of a type: where its traits lie in the block, its base,
// name, namespace, kind and flags, its initializer and its methods. Bindings,
// slot layout and subtyping belong to the object model.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vm/bytecode/QbcName.h"

namespace qvmplus {

class MethodInfo;
class PoolObject;

class Traits {
public:
    enum PositionKind : uint8_t {
        kInstance = 0,
        kClass = 1,
        kScript = 2,
        kActivation = 4,
        kInterface = 7,
    };
    // Builtin-type code of a type that is no builtin.
    static constexpr uint8_t kBuiltinNone = 26;

    enum Flags : uint32_t {
        kFinal = 0x01,
        kDynamic = 0x02,
        kRestrictedInheritance = 0x80,
        kAbstractBase = 0x100,
    };

    static Traits* make(PoolObject* pool, Traits* base, uint32_t nativeSize, uint32_t nativeSlotOffset,
                        uint32_t position, PositionKind kind);

    PoolObject* pool() const { return pool_; }
    Traits* base() const { return base_; }
    uint32_t nativeSize() const { return nativeSize_; }
    uint32_t nativeSlotOffset() const { return nativeSlotOffset_; }
    uint32_t position() const { return position_; }
    PositionKind positionKind() const { return kind_; }
    bool isInterface() const { return kind_ == kInterface; }

    const QbcNamespace* ns = nullptr;
    std::string name;
    const QbcNamespace* protectedNamespace = nullptr;
    uint32_t flags = 0;
    uint8_t builtinType = kBuiltinNone;  // builtin-type code
    MethodInfo* init = nullptr;
    Traits* itraits = nullptr;          // a class type's instance type
    std::vector<Traits*> interfaces;    // declared interfaces of an instance type
    std::vector<MethodInfo*> methods;   // method, getter and setter traits in order
    uint32_t metadataPosition = 0;      // position of a class trait's metadata count

    bool isFinal() const { return flags & kFinal; }
    // "(null)" without a name; URI "." name in a non-empty namespace.
    std::string displayName() const;

private:
    Traits(PoolObject* pool, Traits* base, uint32_t nativeSize, uint32_t nativeSlotOffset, uint32_t position,
           PositionKind kind)
        : pool_(pool), base_(base), nativeSize_(nativeSize), nativeSlotOffset_(nativeSlotOffset),
          position_(position), kind_(kind) {}

    PoolObject* pool_;
    Traits* base_;
    uint32_t nativeSize_;
    uint32_t nativeSlotOffset_;
    uint32_t position_;
    PositionKind kind_;
};

}  // namespace qvmplus
