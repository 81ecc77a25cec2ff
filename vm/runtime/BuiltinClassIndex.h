// The class indexes of the builtin block, from its class manifest: native
// code fetches builtin classes by these numbers (Toplevel::kClassTypeError).
#pragma once

#include <cstdint>

namespace qvmplus {

enum BuiltinClassIndex : int32_t {
#define BUILTIN_CLASS_ENTRY(index, Id, name, package, script, ClassType, InstanceType) kClass##Id = index,
#include "vm/qbcformat/BuiltinClasses.def"
    kBuiltinClassCount
};

} // namespace qvmplus
