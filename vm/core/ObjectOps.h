// What the core asks of a script object without knowing the object model
// that defines objects: their primitive values, descriptions and types. The
// object model installs its table once per process when it is linked in, so
// it is in place before any object exists; the table holds code only, so
// every core shares it.
#pragma once

#include <atomic>
#include <cstdint>

#include "vm/core/Atom.h"

namespace qvmplus {

class PrintWriter;
class String;
class Traits;

struct ObjectOps {
    Atom (*toPrimitiveNumberHint)(Atom object);
    String* (*toPrimitiveStringHint)(Atom object);
    PrintWriter& (*describe)(const void* object, PrintWriter& writer);
    uint32_t (*builtinTypeCode)(Atom object);
    bool (*isSubtypeOf)(Atom object, const Traits* type);
    const void* (*xmlNode)(Atom object);

    // The installed table; an object atom can only exist once it is.
    static const ObjectOps& get() { return *installed_.load(std::memory_order_acquire); }
    static void install(const ObjectOps* ops) { installed_.store(ops, std::memory_order_release); }

private:
    static inline std::atomic<const ObjectOps*> installed_{nullptr};
};

} // namespace qvmplus
