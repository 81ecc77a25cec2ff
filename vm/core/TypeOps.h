// What the core asks of a type and of a method (Traits and MethodInfo,
// defined by the block floor above it): their display names. The block floor installs its table once per
// process when Traits are linked in, before any type exists; the table holds code only.
#pragma once

#include <atomic>

namespace qvmplus {

class QvmCore;
class String;
class MethodInfo;
class Traits;

struct TypeOps {
    // "class " and the instance type for a class type, URI "." name in a
    // non-empty namespace, "(null)" without a name; never called with null.
    String* (*displayName)(QvmCore* core, const Traits* type);
    // The method's display name ("Point/sum", "global/main"), or null.
    String* (*methodName)(QvmCore* core, const MethodInfo* method);
    // The method's id plus its pool's method-id base, or -1 (a method the
    // VM made, with no id of its block).
    int32_t (*methodNumber)(QvmCore* core, const MethodInfo* method);

    // The installed table, or null while no type can exist.
    static const TypeOps* get() { return installed_.load(std::memory_order_acquire); }
    static void install(const TypeOps* ops) { installed_.store(ops, std::memory_order_release); }

private:
    static inline std::atomic<const TypeOps*> installed_{nullptr};
};

} // namespace qvmplus
