// The call sites of a compiled block, one record each: the receiver's method
// table a site last called through, the method environment that table holds
// at the site's dispatch id and that method's machine entry. A call whose
// receiver has the recorded table goes straight to the recorded entry; any
// other receiver takes the full lookup, which records what it found. A
// call site whose receivers come with a second table gets a few more
// entries (CallSitePolyEntries, made then), so that a list of objects of a
// few classes calls each through its own entry; once those are full, each
// further table replaces one, up to kMaxChanges times: a site whose
// receivers keep changing among more tables than it holds stops recording,
// and the lookup alone is cheaper than a lookup and a record per call.
//
// A late-bound property site's record keeps its binding cache instead
// (AotBindingCache below): one per site for the pool's life, so each call of
// the method starts from what the last one found.
//
// Kept by the block's pool (one per VM core), made on the first record;
// its records are traced, so a recorded table or type cannot be freed and
// its address reused by another while the record names it.
#pragma once

#include <cstdint>

#include "gc/ExactStructContainer.h"
#include "gc/GC.h"
#include "gc/GCMember.h"
#include "vm/core/Atom.h"

namespace qvmplus {

class MethodEnv;
class Traits;
class VTable;

// One late-bound site's memory: the binding (Toplevel::lookupBinding) of the
// site's name in the type last seen there. A type's bindings never change,
// and whoever holds the cache keeps the type alive while it names it (a
// local by the collector's stack scan, a site record by its trace), so a
// hit needs no lookup.
// For a plain Object receiver the site also keeps its name as a table key
// and the table slot it last found it in: objects of one layout keep the
// name at the same slot, so a hit there skips the hash lookup.
struct AotBindingCache {
    Traits* traits = nullptr;
    // The site's name as a table key, which the site's static name keeps
    // alive. 0: not made yet; 1: no dynamic name.
    Atom key = 0;
    uint32_t binding = 0;
    uint32_t tableSlot = 0;
    // The least size word (InlineHashtable::sizeWord) of a table holding
    // tableSlot's pair, set with it.
    uint32_t tableSizeAtLeast = ~0u;
    // The offset of the inline table of the plain Object type in traits
    // once the site found its name there (0: no such hit yet), so the next
    // read or write of that name on an object of the same type is a few
    // loads (aotPlainTableHit). A type whose table lies further in has no
    // such hits.
    uint16_t plainTableOffset = 0;
    bool filled = false;
};

// One more method table a call site has seen, with what it called for it.
struct CallSitePolyEntry {
    HXgc::GCMember<VTable> vtable;
    HXgc::GCMember<MethodEnv> callee;
    const void* code = nullptr;
    void gcTrace(HXgc::GC* gc) const {
        vtable.trace(gc);
        callee.trace(gc);
    }
};

// The further entries of a call site that saw more than one table.
using CallSitePolyEntries = HXgc::ExactStructContainer<CallSitePolyEntry>;

struct CallSiteRecord {
    HXgc::GCMember<VTable> vtable;
    HXgc::GCMember<MethodEnv> callee;
    const void* code = nullptr;
    // How often an entry of the site was replaced by another table's.
    uint32_t changes = 0;
    // A slot-offset site's record keeps only this: the offset of its slot
    // in objects of its type (0 until first looked up).
    uint32_t slotOffset = 0;
    // A property site's record keeps only this; its type is stored with
    // the collector's barrier (aotFillBindingCache).
    AotBindingCache binding;
    // A call site's entries past the first, made when a second table comes.
    HXgc::GCMember<CallSitePolyEntries> more;
    static constexpr uint32_t kMaxChanges = 8;
    // Entries in `more`: with the record's own, four tables a site.
    static constexpr uint32_t kMoreEntries = 3;
    void gcTrace(HXgc::GC* gc) const {
        vtable.trace(gc);
        callee.trace(gc);
        more.trace(gc);
        gc->tracePointer(binding.traits);
    }
};
static_assert(sizeof(CallSiteRecord) <= 72, "a call-site record stays as small as before");

using CallSiteCache = HXgc::ExactStructContainer<CallSiteRecord>;

// One site's memory of the own dynamic properties of plain Objects it read
// or wrote by a name known only at run time (o[k], k in o): for a few
// names, the table slot where objects of the same table layout keep it.
// Plain Objects share one type, so the layout is the table's: a hit is
// proved by the key found at the remembered slot of the receiver's own
// table, which deletes, rehashes and growth change, and by the table's size
// word, which growth changes. A key is only compared, never followed: an
// entry naming a string freed since cannot match a live key at its slot
// unless that key is the same live string.
struct AotNameCacheEntry {
    // The interned name's string atom (0: empty).
    Atom key = 0;
    uint32_t tableSlot = 0;
    // The least size word (InlineHashtable::sizeWord) of a table holding
    // tableSlot's pair.
    uint32_t tableSizeAtLeast = ~0u;
};

struct AotNameCache {
    // Eight sets of four entries: a key is kept in one entry of the set
    // its hash picks, so that a site sees a few tens of names (the keys of
    // a dictionary a for-in visits) without losing one it still uses.
    static constexpr uint32_t kWays = 4;
    static constexpr uint32_t kSets = 16;
    // The plain Object type of the core, set with the first entry; traced
    // (a site record's type stays alive while it names it).
    Traits* traits = nullptr;
    // The offset of that type's inline table in its objects.
    uint32_t tableOffset = 0;
    // Per set, the way the next new key takes when all four are used.
    uint8_t nextWay[kSets] = {};
    // Set with traits when that type binds no public name: a public name
    // then needs no binding lookup to be known as a dynamic property's.
    bool bindsNoPublicName = false;
    AotNameCacheEntry entries[kSets * kWays];
    // The first entry of a key's set.
    static uint32_t setOf(Atom key) {
        return uint32_t((uint64_t(key) * 0x9E3779B97F4A7C15ull) >> 60) * kWays;
    }
    void gcTrace(HXgc::GC* gc) const { gc->tracePointer(traits); }
};

using NameSiteCache = HXgc::ExactStructContainer<AotNameCache>;

} // namespace qvmplus
