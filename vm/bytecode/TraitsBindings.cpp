#include "vm/bytecode/TraitsBindings.h"

#include <algorithm>
#include <cmath>

#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/Traits.h"
#include "vm/core/PackedInteger.h"
#include "vm/core/QCache.h"
#include "vm/core/QvmCore.h"
#include "vm/core/TraceFields.h"
#include "vm/core/VerifyError.h"
#include "vm/qbcformat/QbcFormat.h"

namespace qvmplus {

using qbc::TraitKind;

namespace {

// By the kind of the base binding, masks over the entry's kind bit
// (method 1, getter 5, setter 6): the legal entries, and those that must
// carry the override attribute.
constexpr uint8_t kLegalOverride[8] = {98, 2, 0, 0, 0, 96, 96, 96};
constexpr uint8_t kOverrideRequired[8] = {0, 2, 0, 0, 0, 32, 64, 96};
// By the kind of an interface's binding, the kinds of class binding that satisfy it.
constexpr uint8_t kInterfaceCompatible[8] = {0, 2, 0, 0, 0, 224, 224, 224};

constexpr uint8_t kTagOverride = qbc::traitTagBit(qbc::traitattr::Override),
                  kTagMetadata = qbc::traitTagBit(qbc::traitattr::Metadata);

// One decoded trait entry (the reader has checked the bytes).
struct TraitEntry {
    uint32_t nameIndex = 0, id = 0, info = 0, valueIndex = 0;
    const uint8_t* metadata = nullptr; // the metadata count, right after the kind data
    uint8_t valueKind = 0, tag = 0;
    TraitKind kind = TraitKind::Slot;

    static uint32_t u30(const uint8_t*& p) { return PackedInteger::readU30(p); }
    void read(const uint8_t*& p) {
        *this = TraitEntry{};
        nameIndex = u30(p);
        tag = *p++;
        kind = qbc::traitKindOf(tag);
        if (kind == TraitKind::Slot || kind == TraitKind::Const) {
            id = u30(p);
            info = u30(p);
            valueIndex = u30(p);
            if (valueIndex) valueKind = *p++;
        } else if (kind >= TraitKind::Method && kind <= TraitKind::Setter) {
            u30(p);
            id = u30(p);
        } else if (kind == TraitKind::Class) {
            id = u30(p);
            info = u30(p);
        }
        metadata = p;
        if (tag & kTagMetadata)
            for (uint32_t n = u30(p); n > 0; n--) u30(p);
    }
};

uint32_t alignUp(uint32_t n, uint32_t a) {
    return (n + a - 1) / a * a;
}

// The namespace an entry is bound under: the first of its namespaces, at
// the lowest API version among them in the core's series (a name visible to
// any of the versions its set names is visible from the lowest). Only a
// public namespace of a versioned URI changes; tables key namespaces by URI
// and kind, so the version only shows in the entry itself.
Namespace* lowestVersionNamespace(PoolObject* pool, const Multiname& mn) {
    Namespace* first = mn.namespaceAt(0);
    QvmCore* core = pool->core();
    const int32_t series = core->apiSeries();
    const int32_t count = mn.namespaceCount() < 2 ? 1 : mn.namespaceCount();
    int32_t v = QvmCore::kApiVmInternal;
    for (int32_t i = 0; i < count; i++)
        v = std::min(v, QvmCore::apiVersionFor(mn.namespaceAt(i)->apiVersion(), series));
    // A pool's namespaces are canonical: at its own version the first is the answer.
    if (v == first->apiVersion()) return first;
    Namespace* ns = core->versionedNamespace(first, v);
    return ns == first ? first : pool->holdNamespace(ns);
}

bool traitsVerbose(QvmCore* core) {
    return (core->settings.verboseFlags & VMSettings::kVerboseTraits) != 0;
}

// A verbose line of the traits category on the core's console.
void traitsLine(QvmCore* core, const std::string& line) {
    if (!(core->settings.verboseFlags & VMSettings::kVerboseTraits)) return;
    core->console.writeCString(line.c_str());
    core->console.writeCString("\n");
}

} // namespace

TraitsBindings* TraitsBindings::create(HXgc::GC* gc, Traits* owner, TraitsBindings* base) {
    TraitsBindings* b = makeExact<TraitsBindings>(gc);
    b->owner = owner;
    b->base = base;
    return b;
}

bool TraitsBindings::gcTrace(HXgc::GC* gc, size_t cursor) {
    QCachedItem::gcTrace(gc, cursor);
    if (cursor != 0) return false;
    traceFields(gc, owner, base);
    for (const auto& [key, e] : table) {
        gc->tracePointer(e.name);
        gc->tracePointer(e.ns);
    }
    for (const Slot& s : slots) gc->tracePointer(s.type);
    for (MethodInfo* m : methods) gc->tracePointer(m);
    return false;
}

TraitsMetadata* TraitsMetadata::create(HXgc::GC* gc) {
    return makeExact<TraitsMetadata>(gc);
}

bool TraitsMetadata::gcTrace(HXgc::GC* gc, size_t cursor) {
    QCachedItem::gcTrace(gc, cursor);
    if (cursor == 0) traceFields(gc, base, residingPool);
    return false;
}

SlotStorage slotStorageTypeOf(uint8_t code) {
    switch (code) {
    case BUILTIN_any:
    case BUILTIN_object:
    case BUILTIN_void:
        return SlotStorage::kAtom;
    case BUILTIN_string:
        return SlotStorage::kString;
    case BUILTIN_namespace:
        return SlotStorage::kNamespace;
    case BUILTIN_int:
        return SlotStorage::kInt;
    case BUILTIN_uint:
        return SlotStorage::kUint;
    case BUILTIN_boolean:
        return SlotStorage::kBoolean;
    case BUILTIN_number:
        return SlotStorage::kDouble;
    default:
        return SlotStorage::kObject;
    }
}

uint32_t slotStorageSize(SlotStorage s) {
    switch (s) {
    case SlotStorage::kInt:
        return sizeof(int32_t);
    case SlotStorage::kUint:
        return sizeof(uint32_t);
    case SlotStorage::kBoolean:
        return sizeof(int32_t);
    case SlotStorage::kDouble:
        return sizeof(double);
    default:
        return sizeof(void*);
    }
}

uint32_t TraitsBindings::lookupThroughBases(const String* name, const Namespace* ns) const {
    for (const TraitsBindings* b = this; b; b = b->base.get())
        if (uint32_t r = b->find(name, ns)) return r;
    return 0;
}

uint32_t TraitsBindings::lookupNameThroughBases(const String* name) const {
    for (const TraitsBindings* b = this; b; b = b->base.get()) {
        // Keys order by name first: the entries of one name are adjacent.
        auto it = b->table.lower_bound(DefinitionTable::Key(name, 0));
        if (it != b->table.end() && it->first.first == name && it->second.binding) return it->second.binding;
    }
    return 0;
}

namespace {

std::string typeText(const Traits* t) {
    return t ? t->displayName() : std::string("*");
}

void diagnostic(QvmCore* core, const std::string& text) {
    core->console.writeCString(text.c_str());
}

} // namespace

bool TraitsBindings::signaturesMatch(MethodInfo* virt, MethodInfo* over) const {
    if (virt == over) return true;
    QvmCore* core = owner->pool()->core();
    Traits* vr = virt->returnType(nullptr);
    Traits* orr = over->returnType(nullptr);
    const std::string vn = virt->displayName(), on = over->displayName();
    if (vr != orr) {
        diagnostic(core, "\nreturn types dont match\n   virt " + typeText(vr) + " " + vn + "\n   over " +
                             typeText(orr) + " " + on + "\n");
        return false;
    }
    const uint32_t n = virt->paramCount();
    if (n != over->paramCount() || virt->optionalCount() != over->optionalCount()) {
        diagnostic(core, "\nparam count mismatch\n   virt params=" + std::to_string(n) +
                             " optional=" + std::to_string(virt->optionalCount()) + " " + vn +
                             "\n   over params=" + std::to_string(over->paramCount()) +
                             " optional=" + std::to_string(over->optionalCount()) + " " + on + "\n");
        return false;
    }
    Traits* t = owner;
    Traits* p = virt->declaringTraits();
    const bool receiverOk = (t->isSubtypeOf(p) && (t == p || Traits::sameMachineRepresentation(t, p))) ||
                            (!Traits::isMachineType(t) && p == core->builtinTraits(QvmCore::kTraitsObject));
    if (!receiverOk) {
        diagnostic(core, "\nparam 0 incompatible\n   virt " + typeText(p) + " " + vn + "\n   over " +
                             typeText(t) + " " + on + "\n");
        return false;
    }
    for (uint32_t k = 1; k <= n; k++) {
        Traits* a = virt->paramType(k - 1, nullptr);
        Traits* b = over->paramType(k - 1, nullptr);
        if (a == b) continue;
        diagnostic(core, "\nparam " + std::to_string(k) + " incompatible\n   virt " + typeText(a) + " " + vn +
                             "\n   over " + typeText(b) + " " + on + "\n");
        return false;
    }
    return true;
}

uint32_t TraitsBindings::lookupNsSetThroughBases(const String* name, const NamespaceSet* set) const {
    for (const TraitsBindings* b = this; b; b = b->base.get()) {
        uint32_t found = 0;
        for (int32_t i = 0; i < set->count(); i++) {
            uint32_t r = b->find(name, set->nsAt(i));
            if (!r) continue;
            if (found && found != r) return binding::kAmbiguous;
            found = r;
        }
        if (found) return found;
    }
    return 0;
}

uint32_t TraitsBindings::findWithDeclarer(const Multiname& mn, Traits** declarer) const {
    *declarer = nullptr;
    if (mn.isAttribute() || mn.isRuntimeNamespace() || mn.isRuntimeName() || !mn.getName() ||
        !mn.hasNamespace())
        return 0;
    uint32_t found = 0;
    const Namespace* matched = nullptr;
    for (const TraitsBindings* b = this; b && !found; b = b->base.get()) {
        for (int32_t i = 0; i < mn.namespaceCount(); i++) {
            uint32_t r = b->find(mn.getName(), mn.namespaceAt(i));
            if (!r) continue;
            if (found && found != r) return binding::kAmbiguous;
            if (!found) {
                found = r;
                matched = mn.namespaceAt(i);
                *declarer = b->owner;
            }
        }
    }
    while (found && *declarer && matched == (*declarer)->protectedNamespace) {
        Traits* b = (*declarer)->base();
        if (!b || !b->protectedNamespace) break;
        if (b->getBindings()->lookupThroughBases(mn.getName(), b->protectedNamespace) != found) break;
        *declarer = b;
        matched = b->protectedNamespace;
    }
    return found;
}

bool TraitsBindings::interfacesSatisfied(std::string* missing) const {
    for (Traits* t : owner->secondarySupertypes()) {
        if (!t) break;
        if (!t->isInterface()) continue;
        TraitsBindings* ib = t->getBindings();
        // The methods at two dispatch ids, when both tables know them.
        auto match = [&](uint32_t interfaceId, uint32_t classId) {
            MethodInfo* virt =
                ib->typesValid && interfaceId < ib->methods.size() ? ib->methods[interfaceId] : nullptr;
            MethodInfo* over = typesValid && classId < methods.size() ? methods[classId] : nullptr;
            return !virt || !over || signaturesMatch(virt, over);
        };
        for (const auto& [key, e] : ib->table) {
            uint32_t cb = lookupThroughBases(e.name, e.ns);
            const uint32_t iid = binding::idOf(e.binding), cid = binding::idOf(cb);
            bool fits = (kInterfaceCompatible[binding::kindOf(e.binding)] >> binding::kindOf(cb)) & 1;
            fits = fits && !(binding::hasGetter(e.binding) && (!binding::hasGetter(cb) || !match(iid, cid)));
            fits = fits &&
                   !(binding::hasSetter(e.binding) && (!binding::hasSetter(cb) || !match(iid + 1, cid + 1)));
            fits = fits && !(binding::kindOf(e.binding) == binding::kMethod && !match(iid, cid));
            if (!fits) {
                if (missing) *missing = PoolObject::displayName(Multiname(e.name, e.ns));
                return false;
            }
        }
    }
    return true;
}

bool Traits::basesInSamePool() const {
    if (!base_) return true;
    for (TraitsBindings* b = base_->getBindings(); b && b->slotCount > 0; b = b->base.get())
        if (b->owner->pool() != pool_) return false;
    return true;
}

TraitsBindings* Traits::getBindings() {
    if (TraitsBindings* b = bindings_.get()) return b;
    TraitsBindings* b = makeBindings(nullptr, isResolved());
    pool_->core()->bindingsCache()->insert(b);
    bindings_ = b;
    return b;
}

void Traits::checkBindings(ReaderToplevel* toplevel) {
    TraitsBindings* b = makeBindings(toplevel, false);
    // getBindings would build the same: without types while unresolved.
    if (isResolved() || bindings_.get()) return;
    pool_->core()->bindingsCache()->insert(b);
    bindings_ = b;
}

uint32_t Traits::slotWordSlow(uint32_t k) {
    TraitsBindings* b = getBindings();
    if (isResolved() && k < b->slots.size()) {
        slotWords_.resize(b->slots.size());
        for (size_t i = 0; i < b->slots.size(); i++) slotWords_[i] = b->slots[i].word;
    }
    return b->slots[k].word;
}

TraitsBindings* Traits::makeBindings(ReaderToplevel* toplevel, bool withTypes) {
    if (traitsVerbose(pool_->core()))
        traitsLine(pool_->core(), "Generate TraitsBindings for " + displayName());
    TraitsBindings* bb = base_ ? base_->getBindings() : nullptr;
    TraitsBindings* nb = TraitsBindings::create(pool_->core()->gc(), this, kind_ == 3 ? nullptr : bb);
    if (kind_ == 3) {
        // A catch scope: its one variable, typed by the handler's type name,
        // right after the native part.
        const uint8_t* p = pool_->buffer().data + position_;
        uint32_t typeIndex = TraitEntry::u30(p);
        Traits* type = typeIndex ? pool_->resolveTypeByIndex(typeIndex, toplevel, false) : nullptr;
        nb->bind(name, ns, binding::kVarSlot);
        nb->slotCount = 1;
        nb->typesValid = true;
        SlotStorage st = slotStorageTypeOf(type ? type->builtinType : 0);
        nb->slots.push_back(TraitsBindings::Slot{type, nativeSize_ * 4 + uint32_t(st)});
        nb->slotAreaSize = alignUp(slotStorageSize(st), 4);
        return nb;
    }
    if (bb && base_->protectedNamespace && protectedNamespace)
        for (const auto& [key, e] : bb->table)
            if (e.ns == base_->protectedNamespace) nb->bind(e.name, protectedNamespace, e.binding);

    // Only errors and trace lines name the type.
    auto display = [this] { return displayName(); };
    // The base binding an entry overrides, when the override tables allow it.
    auto baseForOverride = [&](const Multiname& mn, Namespace* ns, uint8_t tag, uint32_t e) -> uint32_t {
        uint32_t b = 0;
        if (bb) {
            Namespace* n = ns;
            if (ns == protectedNamespace && base_->protectedNamespace) n = base_->protectedNamespace;
            b = bb->lookupThroughBases(mn.getName(), n);
        }
        uint32_t k = binding::kindOf(b);
        bool o = tag & kTagOverride;
        if (((kLegalOverride[k] >> e) & 1) && bool((kOverrideRequired[k] >> e) & 1) == o) return b;
        if (traitsVerbose(pool_->core()))
            traitsLine(pool_->core(),
                       "illegal override in " + display() + ": " + PoolObject::displayName(mn));
        if (toplevel)
            toplevel->raiseError(VerifyError::kVerifyError, kIllegalOverrideError,
                                 {PoolObject::displayName(mn), display()});
        return 0;
    };
    auto slotType = [&](const TraitEntry& t) -> Traits* {
        if (t.kind == TraitKind::Class)
            return t.info < pool_->classes.size() ? pool_->classes[t.info] : nullptr;
        return t.info ? pool_->resolveTypeByIndex(t.info, toplevel, false) : nullptr;
    };

    uint32_t baseSlots = bb ? bb->slotCount : 0;
    uint32_t slotCount = baseSlots, methodCount = bb ? bb->methodCount : 0;
    bool honour = basesInSamePool();
    uint32_t n32 = 0, n64 = 0;
    struct Laid {
        TraitEntry entry;
        Multiname name;
        uint32_t slotIndex;
    };
    std::vector<Laid> entries;

    const uint8_t* p = traitCountPosition ? pool_->buffer().data + traitCountPosition : nullptr;
    uint32_t count = p ? TraitEntry::u30(p) : 0;
    nb->table.reserve(nb->table.size() + count);
    entries.reserve(count);
    for (uint32_t i = 0; i < count; i++) {
        TraitEntry t;
        t.read(p);
        Multiname mn;
        pool_->multinameAt(t.nameIndex, mn, toplevel);
        if (!mn.getName() || !mn.hasNamespace()) continue;
        Namespace* s = lowestVersionNamespace(pool_, mn);
        String* nm = mn.getName();
        uint32_t slotIndex = 0;
        if (t.kind == TraitKind::Slot || t.kind == TraitKind::Class || t.kind == TraitKind::Const) {
            uint32_t m;
            if (t.id == 0 || !honour) {
                m = ++slotCount;
            } else {
                m = t.id;
                if (m > slotCount) slotCount = m;
            }
            if (toplevel) {
                if (honour && t.id > count)
                    toplevel->raiseError(VerifyError::kVerifyError, kCorruptQbcError, {});
                if (bb && m - 1 < baseSlots)
                    toplevel->raiseError(VerifyError::kVerifyError, kIllegalOverrideError,
                                         {PoolObject::displayName(mn), base_->displayName()});
                if (nb->find(nm, s)) toplevel->raiseError(VerifyError::kVerifyError, kCorruptQbcError, {});
                if (isInterface())
                    toplevel->raiseError(VerifyError::kVerifyError, kOnlyMethodsAllowedError, {display()});
            }
            nb->bind(nm, s,
                     (m - 1) * 8 + (t.kind == TraitKind::Slot ? binding::kVarSlot : binding::kConstSlot));
            slotIndex = m - 1;
            if (withTypes) {
                SlotStorage st = slotStorageTypeOf(slotType(t) ? slotType(t)->builtinType : 0);
                if (st == SlotStorage::kDouble)
                    n64++;
                else if (st == SlotStorage::kInt || st == SlotStorage::kUint || st == SlotStorage::kBoolean)
                    n32++;
            }
        } else if (t.kind == TraitKind::Getter || t.kind == TraitKind::Setter) {
            bool getter = t.kind == TraitKind::Getter;
            uint32_t l = nb->find(nm, s);
            if (!l) l = baseForOverride(mn, s, t.tag, getter ? 5 : 6);
            if (!l) {
                l = methodCount * 8 + (getter ? binding::kGetter : binding::kSetter);
                methodCount += 2;
            } else if (binding::isAccessor(l)) {
                if (binding::kindOf(l) == (getter ? binding::kSetter : binding::kGetter)) l |= 7;
            } else {
                if (toplevel) toplevel->raiseError(VerifyError::kVerifyError, kCorruptQbcError, {});
                continue;
            }
            nb->bind(nm, s, l);
        } else if (t.kind == TraitKind::Method) {
            uint32_t l = baseForOverride(mn, s, t.tag, 1);
            if (!l) {
                l = methodCount * 8 + binding::kMethod;
                methodCount++;
            } else if (binding::kindOf(l) != binding::kMethod) {
                if (toplevel) toplevel->raiseError(VerifyError::kVerifyError, kCorruptQbcError, {});
                continue;
            }
            nb->bind(nm, s, l);
        } else {
            continue;
        }
        entries.push_back(Laid{t, mn, slotIndex});
    }
    nb->slotCount = slotCount;
    nb->methodCount = methodCount;

    // A class's public member is found under the namespace of an interface
    // it implements, when the interface's own name finds nothing fitting.
    if (!isInterface() && (flags & kHasNewInterfaces)) {
        QvmCore* core = pool_->core();
        Namespace* pub = pool_->holdNamespace(
            core->internNamespace(core->kstr_empty, Namespace::kPublic,
                                  QvmCore::apiVersionFor(pool_->apiVersion(), core->apiSeries())));
        for (Traits* t : *secondary_) {
            if (!t) break;
            if (!t->isInterface() || (base_ && base_->isSubtypeOf(t))) continue;
            for (const auto& [key, e] : t->getBindings()->table) {
                uint32_t fits = kInterfaceCompatible[binding::kindOf(e.binding)];
                if ((fits >> binding::kindOf(nb->lookupThroughBases(e.name, e.ns))) & 1) continue;
                uint32_t cb = nb->lookupThroughBases(e.name, pub);
                if ((fits >> binding::kindOf(cb)) & 1) nb->bind(e.name, e.ns, cb);
            }
        }
    }

    if (withTypes) {
        nb->typesValid = true;
        nb->slots.resize(slotCount);
        nb->methods.resize(methodCount);
        if (bb && bb->typesValid) {
            std::copy(bb->slots.begin(), bb->slots.end(), nb->slots.begin());
            std::copy(bb->methods.begin(), bb->methods.end(), nb->methods.begin());
        }
        uint32_t nRef = slotCount - baseSlots - n32 - n64;
        const uint32_t baseEnd =
            base_ ? (base_->hashTableOffset ? base_->hashTableOffset : base_->totalSize) : nativeSize_;
        uint32_t start = nativeSlotOffset_ ? nativeSlotOffset_ : baseEnd;
        // A native type that holds its slots inside itself keeps them there;
        // every other type lays its slots past its native part, after the
        // slots its bases laid there and past the native fields of the
        // subclasses read with it.
        if (!nativeSlotOffset_ || nativeSlotOffset_ >= nativeSize_) {
            if (nativeSlotOffset_) start = std::max(start, baseEnd);
            if (slotCount > baseSlots) start = std::max(start, slotFloor);
        }
        // An inherited slot under this type's own native fields would be
        // overwritten by them: refused, not laid over.
        if (bb && bb->typesValid && base_ && nativeSize_ > base_->nativeSize())
            for (const TraitsBindings::Slot& slot : bb->slots)
                if (slot.word >= 16 &&
                    slot.offset() + slotStorageSize(slot.storage()) > base_->nativeSize() &&
                    slot.offset() < nativeSize_) {
                    traitsLine(pool_->core(),
                               "slot of " + base_->displayName() + " under the native part of " + display());
                    if (toplevel) toplevel->raiseError(VerifyError::kVerifyError, kCorruptQbcError, {});
                    break;
                }
        // Pointer-sized slots are kept aligned on this host; 32-bit values
        // fill the gap before them.
        uint32_t at32 = start, atRef = alignUp(start + 4 * n32, sizeof(void*));
        uint32_t at64 = atRef + uint32_t(sizeof(void*)) * nRef, end = at64 + 8 * n64;
        for (const Laid& e : entries) {
            const TraitEntry& t = e.entry;
            if (t.kind == TraitKind::Slot || t.kind == TraitKind::Class || t.kind == TraitKind::Const) {
                if (toplevel && (e.slotIndex >= slotCount || nb->slots[e.slotIndex].word >= 16))
                    toplevel->raiseError(VerifyError::kVerifyError, kCorruptQbcError, {});
                if (e.slotIndex >= slotCount || nb->slots[e.slotIndex].word >= 16) continue;
                Traits* type = slotType(t);
                SlotStorage st = slotStorageTypeOf(type ? type->builtinType : 0);
                uint32_t* at =
                    st == SlotStorage::kDouble ? &at64
                    : (st == SlotStorage::kInt || st == SlotStorage::kUint || st == SlotStorage::kBoolean)
                        ? &at32
                        : &atRef;
                nb->slots[e.slotIndex] = TraitsBindings::Slot{type, *at * 4 + uint32_t(st)};
                *at += slotStorageSize(st);
                continue;
            }
            Namespace* s = lowestVersionNamespace(pool_, e.name);
            uint32_t l = nb->find(e.name.getName(), s);
            if (!l) continue;
            uint32_t id = binding::idOf(l) + (t.kind == TraitKind::Setter ? 1 : 0);
            uint32_t b = baseForOverride(e.name, s, t.tag,
                                         t.kind == TraitKind::Method   ? 1
                                         : t.kind == TraitKind::Getter ? 5
                                                                       : 6);
            bool overrides = binding::kindOf(b) == binding::kMethod ||
                             (binding::hasGetter(b) && t.kind == TraitKind::Getter) ||
                             (binding::hasSetter(b) && t.kind == TraitKind::Setter);
            if (overrides && bb && bb->typesValid && id < bb->methods.size()) {
                MethodInfo* virt = bb->methods[id];
                if (virt && virt->has(MethodInfo::kFinal)) {
                    traitsLine(pool_->core(),
                               "illegal override of final " + virt->displayName() + " in " + display());
                    if (toplevel)
                        toplevel->raiseError(VerifyError::kVerifyError, kIllegalOverrideError,
                                             {PoolObject::displayName(e.name), display()});
                }
            }
            if (t.id < pool_->methods.size()) nb->methods[id] = pool_->methods[t.id];
        }
        for (uint32_t i = 0; i < slotCount; i++) {
            if (nb->slots[i].word >= 16) continue;
            traitsLine(pool_->core(), "WARNING: slot " + std::to_string(i + 1) + " on " + display() +
                                          " not defined by compiler.  Using *");
            nb->slots[i] = TraitsBindings::Slot{nullptr, atRef * 4 + uint32_t(SlotStorage::kAtom)};
            atRef += sizeof(void*);
        }
        uint32_t refStart = alignUp(start + 4 * n32, sizeof(void*));
        if (toplevel &&
            (at32 != start + 4 * n32 || atRef != refStart + uint32_t(sizeof(void*)) * nRef || at64 != end))
            toplevel->raiseError(VerifyError::kVerifyError, kCorruptQbcError, {});
        nb->slotAreaSize = alignUp(end - start + (bb ? bb->slotAreaSize : 0), 4);
    }
    if (pool_->core()->settings.verboseFlags & VMSettings::kVerboseTraits) {
        std::string dump = displayName() + " bindings\n";
        for (const auto& [key, e] : nb->table)
            dump += (e.name ? PoolObject::textOf(e.name) : std::string("(null)")) + ":" +
                    std::to_string(e.binding) + "\n";
        traitsLine(pool_->core(), dump + displayName() + " end bindings ");
    }
    return nb;
}

uint32_t TraitsMetadata::slotMetadataPosition(uint32_t i, PoolObject** pool) const {
    for (const TraitsMetadata* m = this; m && i < m->slotCount; m = m->base.get())
        if (m->slotPositions[i]) {
            if (pool) *pool = m->residingPool;
            return m->slotPositions[i];
        }
    if (pool) *pool = nullptr;
    return 0;
}

uint32_t TraitsMetadata::methodMetadataPosition(uint32_t id, PoolObject** pool) const {
    for (const TraitsMetadata* m = this; m && id < m->methodCount; m = m->base.get())
        if (m->methodPositions[id]) {
            if (pool) *pool = m->residingPool;
            return m->methodPositions[id];
        }
    if (pool) *pool = nullptr;
    return 0;
}

Traits* Traits::makeCatchTraits(ReaderToplevel* toplevel, PoolObject* pool, uint32_t position, String* name,
                                Namespace* ns) {
    Traits* t = make(pool, nullptr, QvmCore::kScriptObjectSize, QvmCore::kScriptObjectSize, position,
                     PositionKind(3));
    t->flags |= kFinal;
    t->name = name;
    t->ns = ns;
    t->bindingsFor(toplevel);
    t->resolveWithSupertypes(toplevel);
    return t;
}

const std::string& Traits::qualifiedClassName() {
    if (!haveQualifiedName_) {
        std::string text = displayName();
        if (!text.empty() && text.back() == '$') text.pop_back();
        qualifiedName_ = std::move(text);
        haveQualifiedName_ = true;
    }
    return qualifiedName_;
}

TraitsMetadata* Traits::getMetadata() {
    if (TraitsMetadata* m = metadata_.get()) return m;
    if (traitsVerbose(pool_->core()))
        traitsLine(pool_->core(), "Generate TraitsMetadata for " + displayName());
    TraitsBindings* b = getBindings();
    TraitsMetadata* md = TraitsMetadata::create(pool_->core()->gc());
    if (base_) md->base = base_->getMetadata();
    md->residingPool = pool_;
    md->slotCount = b->slotCount;
    md->methodCount = b->methodCount;
    md->ownPosition = metadataPosition;
    md->slotPositions.assign(b->slotCount, 0);
    md->methodPositions.assign(b->methodCount, 0);
    const uint8_t* p = traitCountPosition ? pool_->buffer().data + traitCountPosition : nullptr;
    uint32_t count = p ? TraitEntry::u30(p) : 0;
    uint32_t slotCount = b->base ? b->base->slotCount : 0;
    bool honour = basesInSamePool();
    for (uint32_t i = 0; i < count; i++) {
        TraitEntry t;
        t.read(p);
        uint32_t position = uint32_t(t.metadata - pool_->buffer().data);
        if (t.kind == TraitKind::Slot || t.kind == TraitKind::Class || t.kind == TraitKind::Const) {
            uint32_t m = (t.id == 0 || !honour) ? ++slotCount : t.id;
            if (m > slotCount) slotCount = m;
            if ((t.tag & kTagMetadata) && m - 1 < md->slotCount) md->slotPositions[m - 1] = position;
        } else if (t.kind >= TraitKind::Method && t.kind <= TraitKind::Setter && (t.tag & kTagMetadata)) {
            Multiname mn;
            pool_->multinameAt(t.nameIndex, mn, nullptr);
            if (!mn.getName() || !mn.hasNamespace()) continue;
            uint32_t l = b->lookupThroughBases(mn.getName(), mn.namespaceAt(0));
            if (!l) continue;
            uint32_t id = binding::idOf(l) + (t.kind == TraitKind::Setter ? 1 : 0);
            if (id < md->methodCount) md->methodPositions[id] = position;
        }
    }
    pool_->core()->metadataCache()->insert(md);
    metadata_ = md;
    return md;
}

Traits* Traits::typeOfBinding(uint32_t b) {
    TraitsBindings* tb = getBindings();
    const uint32_t id = binding::idOf(b);
    switch (binding::kindOf(b)) {
    case binding::kVarSlot:
    case binding::kConstSlot:
        return tb->typesValid && id < tb->slots.size() ? tb->slots[id].type : nullptr;
    case binding::kGetter:
    case binding::kGetSet:
        return tb->typesValid && id < tb->methods.size() && tb->methods[id]
                   ? tb->methods[id]->returnType(nullptr)
                   : nullptr;
    default:
        return nullptr;
    }
}

void Traits::visitInitialValues(InitVisitor* visitor, ReaderToplevel* toplevel, TraitsBindings* b) {
    visitInitialValuesOf(visitor, toplevel, b, nullptr);
}

bool Traits::haveInitialSlotValues(ReaderToplevel* toplevel) {
    if (haveInitialValues_) return true;
    // Each value is counted in the list as it is made: a fresh box would
    // otherwise be reclaimable before the next one is allocated.
    struct Collect : InitVisitor {
        std::vector<uint32_t>& slots;
        AtomMemberList& values;
        Collect(std::vector<uint32_t>& s, AtomMemberList& v) : slots(s), values(v) {}
        void visitValue(Atom value, uint32_t slot, Traits*) override {
            slots.push_back(slot);
            values.push_back(value);
        }
    } collect(initialSlots_, initialValues_);
    initialSlots_.clear();
    initialValues_.clear();
    bool unresolved = false;
    visitInitialValuesOf(&collect, toplevel, getBindings(), &unresolved);
    if (unresolved) {
        initialSlots_.clear();
        initialValues_.clear();
        return false;
    }
    haveInitialValues_ = true;
    return true;
}

void Traits::visitInitialValuesOf(InitVisitor* visitor, ReaderToplevel* toplevel, TraitsBindings* b,
                                  bool* unresolved) {
    const uint8_t* p = traitCountPosition ? pool_->buffer().data + traitCountPosition : nullptr;
    const uint32_t count = p ? TraitEntry::u30(p) : 0;
    uint32_t slotCount = b->base ? b->base->slotCount : 0;
    const bool honour = basesInSamePool();
    for (uint32_t i = 0; i < count; i++) {
        TraitEntry t;
        t.read(p);
        if (t.kind != TraitKind::Slot && t.kind != TraitKind::Class && t.kind != TraitKind::Const) continue;
        uint32_t m = (t.id == 0 || !honour) ? ++slotCount : t.id;
        if (m > slotCount) slotCount = m;
        Traits* type = nullptr;
        if (t.kind == TraitKind::Class)
            type = t.info < pool_->classes.size() ? pool_->classes[t.info] : nullptr;
        else if (t.info)
            type = pool_->resolveTypeByIndex(t.info, nullptr, false);
        if (type == PoolObject::kAmbiguous) type = nullptr;
        if (!type && t.info && unresolved) *unresolved = true;
        const Atom value = pool_->legalDefaultValue(toplevel, t.valueIndex, t.valueKind, type);
        // What a zero-filled slot already holds is not visited.
        bool zero;
        switch (type ? type->builtinType : uint8_t(BUILTIN_any)) {
        case BUILTIN_any:
        case BUILTIN_object:
            zero = value == 0;
            break;
        case BUILTIN_boolean:
            zero = value == falseAtom;
            break;
        case BUILTIN_int:
        case BUILTIN_uint:
            zero = value == intToAtom(0);
            break;
        case BUILTIN_number:
            zero = value == intToAtom(0) ||
                   (atomIsDouble(value) && atomGetDouble(value) == 0 && !std::signbit(atomGetDouble(value)));
            break;
        default:
            zero = value < 4;
            break;
        }
        if (!zero) visitor->visitValue(value, m - 1, type);
    }
}

void Traits::genInitBody(ReaderToplevel* toplevel, TraitsBindings* b) {
    if (init && init->has(MethodInfo::kHasCompiledCode)) return;
    struct ValidateInitVisitor : InitVisitor {
        void visitValue(Atom, uint32_t, Traits*) override { called = true; }
        bool called = false;
    } visitor;
    visitInitialValues(&visitor, toplevel, b);
    if (visitor.called && !init) init = MethodInfo::makeSynthesizedInit(pool_, this);
}

void Traits::resolveSelf(ReaderToplevel* toplevel) {
    if (isResolved()) return;
    QvmCore* core = pool_->core();
    TraitsBindings* b = makeBindings(toplevel, true);
    core->bindingsCache()->insert(b);
    bindings_ = b;
    metadata_ = nullptr;
    genInitBody(toplevel, b);
    // The slot area of this type beyond the bases that share its native size.
    uint32_t size = 0;
    if (kind_ == 3) {
        size = b->slotAreaSize;
    } else if (kind_ != 5 && kind_ != 6) { // singletons and run-time types have no slot area
        TraitsBindings* q = b;
        while (q->base && q->base->owner->nativeSize() == nativeSize_) q = q->base.get();
        TraitsBindings* r = q->base.get();
        if (!r) {
            size = b->slotAreaSize;
        } else if (q != b) {
            size = b->slotAreaSize - q->slotAreaSize;
        } else {
            // A native size of its own, after the base's: its own slots
            // follow it.
            size = b->slotAreaSize - r->slotAreaSize;
        }
        // The area reaches the end of every slot laid out past the native
        // part: a subclass of a native class whose own slots follow its
        // native size starts its slots after that class's table, beyond
        // what the extent above counts.
        if (b->typesValid) {
            uint32_t reach = nativeSize_;
            for (const TraitsBindings::Slot& slot : b->slots) {
                if (slot.word < 16 || slot.offset() < nativeSize_) continue;
                reach = std::max(reach, slot.offset() + slotStorageSize(slot.storage()));
            }
            if (reach > nativeSize_ + size) size = reach - nativeSize_;
        }
    }
    totalSize = nativeSize_ + size;
    bool xml = builtinType == BUILTIN_xmlList || builtinType == BUILTIN_xml;
    if (!xml && ((flags & kDynamic) || (base_ && base_->base_ && base_->hashTableOffset))) {
        hashTableOffset = alignUp(totalSize, sizeof(void*));
        totalSize = hashTableOffset + kInlineTableSize;
    }

    // Signatures: with a toplevel every declared type must resolve.
    if (toplevel) {
        for (MethodInfo* m : b->methods) {
            if (!m) continue;
            m->returnType(toplevel);
            for (uint32_t k = 0, n = m->paramCount(); k < n; k++) m->paramType(k, toplevel);
        }
    }
    // Overrides keep their base's signature; every id is checked.
    bool ok = true;
    MethodInfo* mismatch = nullptr; // the first override whose signature differs
    if (TraitsBindings* base = b->base.get(); base && base->typesValid)
        for (uint32_t id = 0; id < base->methods.size() && id < b->methods.size(); id++) {
            MethodInfo* virt = base->methods[id];
            MethodInfo* over = b->methods[id];
            if (virt && over && virt != over && !b->signaturesMatch(virt, over)) {
                ok = false;
                if (!mismatch) mismatch = over;
            }
        }
    std::string missing;
    if (ok && kind_ != kInterface) ok = b->interfacesSatisfied(&missing);
    if (!ok) {
        // The error names the method at fault: the first override whose
        // signature differs, or the interface member left unsatisfied.
        if (toplevel)
            toplevel->raiseError(VerifyError::kVerifyError, kIllegalOverrideError,
                                 {mismatch ? mismatch->displayName() : missing, displayName()});
        if (core->settings.verifyOnly) core->console.writeCString("ILLEGAL OVERRIDE\n");
    }

    // Counted-slot bits over this type's part of the slot area.
    std::vector<uint32_t> words;
    if (size)
        for (const auto& slot : b->slots) {
            if (uint32_t(slot.storage()) > uint32_t(SlotStorage::kObject)) continue;
            // Slots inside the native part are the native class's to trace.
            if (slot.offset() < nativeSize_ || slot.offset() - nativeSize_ >= size) continue;
            words.push_back((slot.offset() - nativeSize_) / 4);
        }
    setCountedSlotBits(words.empty() ? 0 : 2 + size / 4, words);
    flags |= kResolved;
    if (core->settings.verboseFlags & VMSettings::kVerboseTraits) {
        core->console.writeCString("Resolved ");
        printDescription(core->console);
        core->console.writeCString("\n");
    }
}

} // namespace qvmplus
