// The words a compiled-in block's code reaches without an environment in
// hand: the block's global environment and its static multiname records.
// One table per VM core (QvmCore::aotBlockSlots), so that several cores in
// one process keep their own: the first environment a core makes for a
// block claims that core's slot, and later ones leave it alone.
//
// A managed, finalized, exactly traced object kept alive by its core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "gc/GC.h"
#include "gc/GCFinalizedObject.h"

namespace qvmplus {

class QbcEnv;
struct AotBlockInfo;

class AotBlockSlots : public HXgc::GCFinalizedObject {
public:
    static constexpr uint32_t kAllocFlags =
        HXgc::GC::kZero | HXgc::GC::kContainsPointers | HXgc::GC::kFinalize | HXgc::GC::kExact;

    static AotBlockSlots* create(HXgc::GC* gc);
    ~AotBlockSlots() override = default;

    // The block's global environment in this core, or null.
    QbcEnv* globalEnv(const AotBlockInfo* block) const;
    // Makes env the block's global environment when the slot is empty;
    // answers whether it did.
    bool claim(const AotBlockInfo* block, QbcEnv* env);

    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

private:
    AotBlockSlots() = default;

    struct Slot {
        QbcEnv* env = nullptr;
    };
    // Reached only through this object, which traces the environments.
    std::unordered_map<const AotBlockInfo*, Slot> slots_;
};

} // namespace qvmplus
