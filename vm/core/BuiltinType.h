// The builtin-type codes a type carries (a byte of every Traits), read by the
// atom type tests and the fast paths, one per row of BuiltinTypes.def; and
// the core's slots for the builtin types.
#pragma once

#include <cstdint>

namespace qvmplus {

enum BuiltinType : uint32_t {
#define BUILTIN_TYPE(id, code) BUILTIN_##id = code,
#include "vm/qbcformat/BuiltinTypes.def"
    BUILTIN_COUNT,
};
// The codes are dense: the table numbers its rows 0, 1, 2, ...
static_assert(0
#define BUILTIN_TYPE(id, code) +1
#include "vm/qbcformat/BuiltinTypes.def"
              == BUILTIN_COUNT);

// The core's slots for builtin types (QvmCore::builtinTraits): one for each
// type of the table but the marks, then one for the type of the class object
// of some. QvmCore names them as its own (QvmCore::kTraits<Slot>).
enum BuiltinTraitsSlot : int32_t {
#define BUILTIN_MADE(id, code, Slot, name) kTraits##Slot,
#include "vm/qbcformat/BuiltinTypes.def"
#define BUILTIN_CLASS(id, code, Slot, name, uri, classSlot, qlc) CLASS_OBJECT_SLOT_##classSlot(Slot)
#define CLASS_OBJECT_SLOT_Y(Slot) kTraits##Slot##Class,
#define CLASS_OBJECT_SLOT_N(Slot)
#include "vm/qbcformat/BuiltinTypes.def"
#undef CLASS_OBJECT_SLOT_Y
#undef CLASS_OBJECT_SLOT_N
    kBuiltinTraitsCount,
};

} // namespace qvmplus
