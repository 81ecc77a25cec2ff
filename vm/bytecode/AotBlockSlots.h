// The words a compiled-in block's code reaches without an environment in
// hand: the block's global environment, its static multiname records and
// the types of its specialised-vector table.
// One table per VM core (AotBlockSlots::of), so that several cores in
// one process keep their own: the first environment a core makes for a
// block claims that core's slot, and later ones leave it alone.
//
// A managed, finalized, exactly traced object kept alive by its core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "gc/ExactStructContainer.h"
#include "gc/GC.h"
#include "gc/GCFinalizedObject.h"
#include "vm/bytecode/PoolObject.h"

namespace qvmplus {

class QbcEnv;
class QvmCore;
class Traits;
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
    // Makes env the block's global environment when the slot is empty, with
    // room for the block's static name records, each decoded from env's pool
    // when first asked for; answers whether it did (a later environment
    // changes nothing).
    bool claim(const AotBlockInfo* block, QbcEnv* env);
    // The block's static name records in this core (null before its first
    // environment, or without names); as many as the descriptor lists. A
    // record not yet decoded has no flags (every decoded one has some).
    const Multiname* staticMultinames(const AotBlockInfo* block) const;
    // Record k of them, decoded (null where staticMultinames is null).
    const Multiname* staticMultiname(const AotBlockInfo* block, uint32_t k);
    // The instance Traits of entry k of the block's specialised-vector table
    // in this core (null while not known), and its recording: only an empty
    // entry takes a type. unfilledVectorTypes: how many are still empty.
    Traits* vectorType(const AotBlockInfo* block, uint32_t k) const;
    void recordVectorType(const AotBlockInfo* block, uint32_t k, Traits* itraits);
    uint32_t unfilledVectorTypes(const AotBlockInfo* block) const;

    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

private:
    AotBlockSlots() = default;

    using NameRecords = HXgc::ExactStructContainer<HeapMultiname>;
    struct Slot {
        QbcEnv* env = nullptr;
        NameRecords* names = nullptr;
        // Per entry of the specialised-vector table, sized on first use.
        std::vector<Traits*> vectorTypes;
        uint32_t filledVectorTypes = 0;
    };
    // Reached only through this object, which traces the environments.
    std::unordered_map<const AotBlockInfo*, Slot> slots_;
};

} // namespace qvmplus
