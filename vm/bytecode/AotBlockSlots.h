// The words a compiled-in block's code reaches without an environment in
// hand: the block's global environment and its static multiname records.
// One table per VM core (AotBlockSlots::of), so that several cores in
// one process keep their own: the first environment a core makes for a
// block claims that core's slot, and later ones leave it alone.
//
// A managed, finalized, exactly traced object kept alive by its core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "gc/ExactStructContainer.h"
#include "gc/GC.h"
#include "gc/GCFinalizedObject.h"
#include "vm/bytecode/PoolObject.h"

namespace qvmplus {

class QbcEnv;
class QvmCore;
struct AotBlockInfo;

class AotBlockSlots : public HXgc::GCFinalizedObject {
public:
    static constexpr uint32_t kAllocFlags =
        HXgc::GC::kZero | HXgc::GC::kContainsPointers | HXgc::GC::kFinalize | HXgc::GC::kExact;

    static AotBlockSlots* create(HXgc::GC* gc);
    // The core's table, made on first use.
    static AotBlockSlots* of(QvmCore* core);
    ~AotBlockSlots() override = default;

    // The block's global environment in this core, or null.
    QbcEnv* globalEnv(const AotBlockInfo* block) const;
    // Makes env the block's global environment when the slot is empty, and
    // decodes the block's static name records from env's pool; answers
    // whether it did (a later environment changes nothing).
    bool claim(const AotBlockInfo* block, QbcEnv* env);
    // The block's static name records in this core (null before its first
    // environment, or without names); as many as the descriptor lists.
    const Multiname* staticMultinames(const AotBlockInfo* block) const;

    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

private:
    AotBlockSlots() = default;

    using NameRecords = HXgc::ExactStructContainer<HeapMultiname>;
    struct Slot {
        QbcEnv* env = nullptr;
        NameRecords* names = nullptr;
    };
    // Reached only through this object, which traces the environments.
    std::unordered_map<const AotBlockInfo*, Slot> slots_;
};

} // namespace qvmplus
