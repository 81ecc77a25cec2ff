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
class MethodSignature;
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

// The proof shared by a run of property sites of known names on one
// receiver (a straight stretch of code with nothing between the sites that
// can run script or change a table): where the names' own dynamic
// properties of a plain Object last were. A receiver of that type whose
// table is at least as large and holds each name's key at its slot has
// every value at the slot after the key, and keeps them there while the run
// goes on, since only an add or a delete moves a key and no site of the run
// adds or deletes; the run's code then reads and writes those slots
// directly. Any other receiver takes each site's own general path.
struct AotLayoutRun {
    static constexpr uint32_t kMaxNames = 8;
    // A run whose names this many plain Objects have lacked stops looking
    // them up (its sites each go their own way).
    static constexpr uint32_t kMaxFailedFills = 64;
    // The method table of the receivers, a plain Object type's (traced,
    // which keeps the type too): one load and compare proves a receiver's
    // type; null until filled.
    VTable* vtable = nullptr;
    // The offset of that type's inline table in its objects.
    uint32_t tableOffset = 0;
    // The least size word (InlineHashtable::sizeWord) of a table holding
    // every slot below.
    uint32_t sizeAtLeast = ~0u;
    uint32_t failedFills = 0;
    // Per name of the run, its key slot and its key (an interned String
    // atom, which the run's static name keeps alive).
    uint32_t slots[kMaxNames] = {};
    Atom keys[kMaxNames] = {};
    void gcTrace(HXgc::GC* gc) const { gc->tracePointer(vtable); }
};

using LayoutRunCache = HXgc::ExactStructContainer<AotLayoutRun>;

// One site's memory of the function value it last called (f(x), a function
// kept in a variable, a closure, a method read as a value): the exact C++
// class of the function object, the method environment it called and how
// the site's arguments went into that method's area. A later call of a
// function of the same class, calling the same environment with as many
// arguments, fills the area and enters the method's typed entry at once,
// as the function's own call would after the same checks; any other takes
// that call and records what it found. The environment (and so its method,
// whose signature never changes once prepared) is held, so that a freed
// environment's address cannot be taken for another's.
struct AotFunctionSite {
    // How the receiver is found: a function's receiver is the call's (the
    // global object of its scope for null or undefined); a method closure's
    // is the object it was read from.
    enum Receiver : uint8_t { kNone = 0, kGiven = 1, kBound = 2 };
    // The function object's C++ virtual table, compared only.
    const void* objectClass = nullptr;
    HXgc::GCMember<MethodEnv> callee;
    HXgc::GCMember<MethodSignature> signature;
    int32_t argc = -1;
    Receiver receiver = kNone;
    // The callee is compiled code taking its extra arguments as rest values.
    bool rest = false;
    // How often a record was replaced by another function's; past
    // kMaxChanges the site stops recording.
    uint8_t changes = 0;
    static constexpr uint8_t kMaxChanges = 8;
    // A late-bound call's site (o.f() with f a dynamic property of o or of
    // its delegate) also keeps where it found the function: the receiver's
    // exact C++ class and type (which binds nothing for the name), the name
    // as a table key (compared only), the table (kOwn: the receiver's own,
    // kDelegate: its delegate's, the receiver's own lacking the name) and
    // the slot there. A hit reads the tables of the objects at hand and
    // proves the key at the slot; anything else takes the full lookup.
    enum Holder : uint8_t { kNoHolder = 0, kOwn = 1, kDelegate = 2 };
    Holder holder = kNoHolder;
    uint32_t slot = 0;
    Atom key = 0;
    const void* holderClass = nullptr;
    HXgc::GCMember<Traits> holderType;
    // A late-bound "call" of a function found here (f.call(...)): the
    // environment of the prototype's call that the site last proved to be
    // the builtin one. A plain function object's environment and its
    // method never change, so a later call finding a plain function of this
    // environment needs no second proof; held like callee.
    HXgc::GCMember<MethodEnv> prototypeCall;
    void gcTrace(HXgc::GC* gc) const {
        callee.trace(gc);
        signature.trace(gc);
        holderType.trace(gc);
        prototypeCall.trace(gc);
    }
};

using FunctionSiteCache = HXgc::ExactStructContainer<AotFunctionSite>;

} // namespace qvmplus
