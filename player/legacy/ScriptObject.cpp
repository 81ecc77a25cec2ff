// Legacy objects: construction and destruction, lookups, the slot table's
// growth and compaction, setting and deleting variables, array lengths and
// the element operations, and the native block's setters.
#include "player/legacy/ScriptObject.h"

#include <cassert>
#include <cstring>
#include <new>
#include <vector>

#include "gc/GC.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/StringRep16.h"
#include "player/legacy/BoundValueBox.h"
#include "player/legacy/LegacyHeapHelpers.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/PropertyRecord.h"
#include "player/legacy/PropertyTable.h"
#include "player/legacy/ScriptObjectHandle.h"
#include "player/legacy/VariableIndex.h"
#include "player/legacy/VariableTable.h"

namespace player {

namespace {

constexpr int32_t kMaxInt32 = 0x7FFFFFFF;

bool namesEqual(StringRep16* a, StringRep16* b, bool caseSensitive) {
    if (a == b) return true;
    if (caseSensitive || !a || !b) return false;
    return foldedName(a) == foldedName(b);
}

// The decimal integer a text starts with (white space and a sign allowed,
// trailing characters ignored), saturated to 32 bits; false without digits.
bool parseIntPrefix(StringRep16* name, int64_t& value) {
    const char16_t* p = name->chars();
    const char16_t* end = p + name->length();
    while (p < end && (*p == ' ' || (*p >= 9 && *p <= 13))) ++p;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    if (p >= end || *p < '0' || *p > '9') return false;
    int64_t v = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
        if (v <= kMaxInt32) v = v * 10 + (*p - '0');
    if (v > kMaxInt32) v = int64_t(kMaxInt32) + 1;
    value = negative ? -v : v;
    return true;
}

// i + 1 without overflow.
int32_t nextIndex(int64_t i) {
    return i >= kMaxInt32 ? kMaxInt32 : int32_t(i + 1);
}

// The integer a length slot holds: integer atoms, numbers truncated towards
// zero, anything else 0.
int32_t slotInteger(ScriptAtom value) {
    const ScriptAtom v = value.unboxed();
    if (v.kind() == ScriptAtom::kInteger) return v.intValue();
    if (v.kind() == ScriptAtom::kNumber) {
        const double d = v.toNumberFast();
        if (!(d == d)) return 0;
        if (d >= 2147483647.0) return kMaxInt32;
        if (d <= -2147483648.0) return int32_t(-2147483647 - 1);
        return int32_t(d);
    }
    return 0;
}

// The player of an object, through its collector (ScriptObject::player,
// inline for the lookups and sets).
inline LegacyPlayer* ownerOf(const ScriptObject* object) {
    return static_cast<LegacyPlayer*>(HXgc::GC::collectorOf(object)->ownerObject());
}

} // namespace

// ---- Construction and destruction

LegacyPlayer* ScriptObject::player() const {
    return ownerOf(this);
}

void* ScriptObject::allocate(HXgc::GC* gc, size_t size) {
    return gc->allocate(uint32_t(size), HXgc::GC::kReferenceCounted | HXgc::GC::kContainsPointers |
                                            HXgc::GC::kExact | HXgc::GC::kFinalize | HXgc::GC::kZero);
}

ScriptObject* ScriptObject::create(LegacyPlayer* player, uint32_t capacity) {
    return new (allocate(player->collector(), sizeof(ScriptObject))) ScriptObject(player, capacity);
}

ScriptObject::ScriptObject(LegacyPlayer* player, uint32_t capacity) {
    HXgc::GC* gc = player->collector();
    capacity_ = capacity < 5 ? kMinimumCapacity : capacity;
    table_ = VariableTable::create(gc, capacity_);
    lastHit_ = &(*table_)[0];
    nativeBlock_ = reinterpret_cast<uintptr_t>(player->sharedNativeBlock()) | 1;
    debuggerId_ = player->nextDebuggerId();
    if (capacity_ > kIndexThreshold && !player->contentError()) index_ = VariableIndex::create(gc, capacity_);
    // Objects of content of version 8 and lower are never freed by
    // reference counting alone.
    if (player->contentVersionOf(player->currentSecurityContext()) <= 8 && (composite & kInTable))
        gc->zct.remove(this);
}

ScriptObject::~ScriptObject() {
    HXgc::GC* gc = HXgc::GC::collectorOf(this);
    LegacyPlayer* owner = player();
    NativeBlock* block = hasSharedNativeBlock() ? nullptr : const_cast<NativeBlock*>(nativeBlock());
    if (block && block->releaseRoutine) {
        // The release routine runs in the object's security context.
        const SecurityContext* saved = owner ? owner->exchangeSecurityContext(securityContext()) : nullptr;
        NativeBlock::ReleaseRoutine routine = block->releaseRoutine;
        block->releaseRoutine = nullptr;
        routine(this, block->nativeData);
        if (owner) owner->exchangeSecurityContext(saved);
    }
    if (block) {
        if (PropertyTable* table = block->propertyTable) table->releaseAll();
        block->propertyTable = nullptr;
        block->handle = nullptr;
        block->callbackHandle = nullptr;
        delete[] block->nativeString;
        block->nativeString = nullptr;
        while (NativeBlock::SharedListNode* node = block->sharedList) {
            block->sharedList = node->next;
            delete node;
        }
        if (kind_ == kQvm2WrapperKind) block->nativeData = 0;
        ScriptAtom::release(&block->boundPath);
        ScriptAtom::release(&block->functionName);
    }
    if (owner && !displayTimeline()) owner->debuggerObjectRemoved(this);
    debuggerId_ = 0;
    activation_ = 0;
    securityContext_ = overrideContext_ = nullptr;
    if (table_) {
        for (uint32_t i = 0; i < count_ && i < table_->capacity(); ++i)
            ScriptAtom::release(&(*table_)[i].value);
        freeManaged(gc, table_);
    }
    count_ = capacity_ = 0;
    lastHit_ = nullptr;
    flags_ = kind_ = 0;
    handlerBits_ = 0;
    nativeBlock_ = 0;
    ScriptAtom::release(&extraAtom_);
    extraPointer_ = nullptr;
    ScriptAtom::release(&secondExtraAtom_);
    freeManaged(gc, index_);
    index_ = nullptr;
    table_ = nullptr;
    if (ScriptObject* prototype = prototype_) {
        prototype_ = nullptr;
        ScriptAtom::release(ScriptAtom::fromObjectPointer(prototype));
    }
    ScriptAtom::release(&superBase_);
}

bool ScriptObject::gcTrace(HXgc::GC* gc, size_t) {
    if (!hasSharedNativeBlock()) gc->tracePointer(nativeBlock());
    traceScriptAtom(gc, superBase_);
    traceScriptAtom(gc, extraAtom_);
    traceScriptAtom(gc, secondExtraAtom_);
    gc->tracePointer(extraPointer_);
    gc->tracePointer(prototype_);
    gc->tracePointer(index_);
    gc->tracePointer(table_);
    return false;
}

bool ScriptObject::isFunction() const {
    return nativeBlock() && nativeBlock()->nativeFunction != nullptr;
}

bool ScriptObject::caseSensitive() const {
    LegacyPlayer* owner = player();
    return owner ? owner->rootCaseSensitive() : true;
}

// ---- Lookup

ScriptAtom ScriptObject::nameAtomOf(const ScriptVariable* slot) {
    StringRep16* name = slot ? slot->name() : nullptr;
    return name ? ScriptAtom::fromName(name) : ScriptAtom::undefined();
}

ScriptVariable* ScriptObject::lookupVariable(ScriptAtom name, bool caseSensitive) {
    StringRep16* key = nameString(name);
    if (!key || !table_) return nullptr;
    if (LegacyPlayer* owner = ownerOf(this); owner && !owner->mayScript(this)) return nullptr;
    return lookupSlot(key, caseSensitive);
}

inline ScriptVariable* ScriptObject::lookupSlot(StringRep16* key, bool caseSensitive) {
    // One slot has a name exactly, so an exact lookup may remember it.
    if (caseSensitive) return findInterned(key);
    if (lastHit_ && lastHit_->name() == key) return lastHit_;
    if (index_) {
        const int32_t slot = index_->find(table_, key, false);
        return slot >= 0 ? &(*table_)[uint32_t(slot)] : nullptr;
    }
    for (uint32_t i = 0; i < count_; ++i) {
        ScriptVariable* slot = &(*table_)[i];
        if (namesEqual(slot->name(), key, false) && slot->name()) return slot;
    }
    return nullptr;
}

ScriptVariable* ScriptObject::findVariableInterned(ScriptAtom name) {
    StringRep16* key = nameString(name);
    return key && table_ ? findInterned(key) : nullptr;
}

inline ScriptVariable* ScriptObject::findInterned(StringRep16* key) {
    if (lastHit_ && lastHit_->name() == key) return lastHit_;
    ScriptVariable* found = nullptr;
    if (index_) {
        const int32_t slot = index_->find(table_, key, true);
        if (slot >= 0) found = &(*table_)[uint32_t(slot)];
    } else {
        for (uint32_t i = 0; i < count_ && !found; ++i)
            if ((*table_)[i].name() == key) found = &(*table_)[i];
    }
    if (found) lastHit_ = found;
    return found;
}

ScriptVariable* ScriptObject::findVariable(ScriptAtom name) {
    StringRep16* key = nameString(name);
    if (!key || !table_) return nullptr;
    LegacyPlayer* owner = ownerOf(this);
    if (owner && !owner->mayScript(this)) return nullptr;
    return lookupSlot(key, owner ? owner->rootCaseSensitive() : true);
}

ScriptVariable* ScriptObject::findVariableNamed(const char* name) {
    LegacyPlayer* owner = player();
    return owner ? lookupVariable(owner->nameToAtom(name), caseSensitive()) : nullptr;
}

ScriptVariable* ScriptObject::findVariableNamedNoCase(const char* name) {
    LegacyPlayer* owner = player();
    return owner ? lookupVariable(owner->nameToAtom(name), false) : nullptr;
}

ScriptVariable* ScriptObject::findResolveVariable() {
    LegacyPlayer* owner = player();
    return owner ? findVariable(owner->resolveAtom()) : nullptr;
}

// ---- The slot table

void ScriptObject::rebuildIndex() {
    index_->clear();
    for (uint32_t i = 0; i < count_; ++i)
        if ((*table_)[i].name()) index_->insert(table_, int32_t(i));
}

void ScriptObject::noteTableStore() {
    HXgc::GC::collectorOf(this)->barrierHit(table_);
}

ScriptVariable* ScriptObject::appendSlot(StringRep16* name, uint32_t flags) {
    HXgc::GC* gc = HXgc::GC::collectorOf(this);
    if (count_ == capacity_) {
        uint32_t live = 0;
        for (uint32_t i = 0; i < count_; ++i) live += (*table_)[i].isEmpty() ? 0 : 1;
        // The table doubles only when at least three quarters are live;
        // otherwise the holes are squeezed out in place.
        const uint64_t grown =
            uint64_t(live) * 4 >= uint64_t(capacity_) * 3 ? uint64_t(capacity_) * 2 : capacity_;
        if (grown > 0xFFFFFFFFu) HXgc::GC::abortObjectTooLarge();
        VariableTable* from = table_;
        VariableTable* to = grown != capacity_ ? VariableTable::create(gc, uint32_t(grown)) : from;
        bool moved = false;
        uint32_t next = 0;
        // Live slots go to the front in order; a value's count moves with it.
        for (uint32_t i = 0; i < count_; ++i) {
            ScriptVariable& slot = (*from)[i];
            if (slot.isEmpty()) continue;
            if (i != next) moved = true;
            if (to != from || i != next) {
                (*to)[next] = slot;
                if (to == from) {
                    slot.value = ScriptAtom::undefined();
                    slot.nameWord = 0;
                }
            }
            ++next;
        }
        if (to != from) {
            HXgc::GC::slotBarrierStore(&table_, to);
            capacity_ = uint32_t(grown);
            for (uint32_t i = 0; i < from->capacity(); ++i) {
                (*from)[i].value = ScriptAtom::undefined();
                (*from)[i].nameWord = 0;
            }
            freeManaged(gc, from);
        }
        noteTableStore();
        count_ = live;
        lastHit_ = &(*table_)[0];
        if (index_ && moved) rebuildIndex();
    }

    ScriptVariable* slot = &(*table_)[count_];
    ScriptAtom::release(&slot->value);
    slot->nameWord = reinterpret_cast<uintptr_t>(name) | (flags & ScriptVariable::kNameFlagMask);
    noteTableStore();
    if (flags & ~uint32_t(ScriptVariable::kNameFlagMask)) slot->setFlags(flags);
    LegacyPlayer* owner = player();
    slot->plainName = owner && owner->isPlainName(name) ? 1 : 0;
    if (owner && owner->debuggerWantsPositions()) slot->debuggerLine = slot->debuggerColumn = 0;
    if (index_) {
        index_->insert(table_, int32_t(count_));
    } else if (count_ > kIndexThreshold) {
        if (VariableIndex* index = VariableIndex::create(gc, kIndexCapacity)) {
            HXgc::GC::slotBarrierStore(&index_, index);
            for (uint32_t i = 0; i <= count_; ++i)
                if ((*table_)[i].name()) index_->insert(table_, int32_t(i));
        }
    }
    ++count_;
    return slot;
}

// ---- Setting

void ScriptObject::keepArrayLength(ScriptAtom name, ScriptAtom value) {
    LegacyPlayer* owner = player();
    StringRep16* key = nameString(name);
    if (key->hasNameIndex()) {
        const int64_t i = key->nameIndex();
        if (i >= arrayLength()) setArrayLength(nextIndex(i), true);
    } else if (namesEqual(key, nameString(owner->lengthAtom()), owner->rootCaseSensitive())) {
        setArrayLength(owner->atomToInt32(value), false);
    } else if (owner->rootContentVersion() < contentversion::kArrayNamesNotIndexes) {
        int64_t i = 0;
        if (parseIntPrefix(key, i) && i >= arrayLength()) setArrayLength(nextIndex(i), true);
    }
}

ScriptVariable* ScriptObject::setVariable(ScriptAtom name, ScriptAtom value, uint32_t options) {
    LegacyPlayer* owner = ownerOf(this);
    StringRep16* key = nameString(name);
    // An empty name never gets a slot (checked before an append), so a
    // found slot is never empty-named.
    if (!owner || !key || !owner->mayScript(this)) return nullptr;
    const int32_t version = owner->rootContentVersion();
    const bool exact = LegacyPlayer::caseSensitiveFor(version);
    name = ScriptAtom::fromName(key);

    ScriptVariable* slot;
    if (kind_ != kArrayKind) {
        slot = exact ? (table_ ? findInterned(key) : nullptr) : lookupVariable(name, false);
        // The common case: a plain existing variable, neither read-only nor
        // watched, while nothing hears of sets. Only the version flags, the
        // store and the special names remain.
        if (slot && !(slot->flags() & (kVarReadOnly | kVarHasRecord)) && !owner->variableHooks()) {
            if (version < contentversion::kUnflaggedNames) clearVersionFlags(slot, version, options);
            storeValue(slot, value);
            if (slot->hasBoxedName()) slot->clearFlags(kVarHiddenFrom6);
            if (slot->plainName)
                noteStored(owner, slot);
            else
                afterStore(owner, exact, false, slot, name, value);
            return slot;
        }
    } else {
        // Arrays keep "length" in step before anything else, so even a set
        // refused later has grown the length.
        keepArrayLength(name, value);
        slot = exact ? findVariableInterned(name) : lookupVariable(name, false);
    }
    bool isNew = false;
    // An inherited set: the prototype holding the accessor and its record.
    ScriptObject* inheritedFrom = nullptr;
    PropertyRecord* record = nullptr;
    if (slot) {
        if ((slot->flags() & kVarReadOnly) && !(options & kSetOverrideReadOnly)) return nullptr;
    } else {
        if (key->isEmpty()) return nullptr;
        if (!(options & kSetNoInheritedSetter)) {
            ScriptObject* p = getProtoObject();
            int32_t steps = 0;
            for (; p && steps < kMaxPrototypeSteps; ++steps, p = p->getProtoObject()) {
                if (!(p->flags_ & kObjectHasRecords)) continue;
                ScriptVariable* held = exact ? p->findVariableInterned(name) : p->lookupVariable(name, false);
                PropertyRecord* r = held ? p->findPropertyRecord(name, exact) : nullptr;
                if (r && !r->getter.isUndefined() &&
                    (!(held->flags() & kVarVersion8) || version >= contentversion::kEighthVersionNames)) {
                    slot = held;
                    record = r;
                    inheritedFrom = p;
                    break;
                }
            }
            if (!inheritedFrom && p) {
                owner->debuggerRecursionError(3);
                owner->setScriptLimitReached(true);
            }
        }
        if (!inheritedFrom) {
            slot = appendNewSlot(key, options, exact);
            isNew = true;
        }
    }

    // Bound fields only while the hooks are on.
    assert(owner->variableHooks() || !owner->hasBoundTextFields());
    const bool boundFields = owner->variableHooks() && owner->hasBoundTextFields();
    if (boundFields) owner->boundFieldHost()->refreshBoundTextFields(this, name);

    // Watches and accessors. Callbacks may change any table, so the slot is
    // found again after each one in the object that holds it.
    RCScriptAtom held;
    if (slot->flags() & kVarHasRecord) {
        held = value.unboxed();
        if (!record) record = findPropertyRecord(name, exact);
        if (!record) {
            owner->setContentError(true);
            return nullptr;
        }
        if (owner->runningCode()) {
            const int32_t e = owner->actionContextVersion();
            const uint32_t f = slot->flags();
            if ((f & kVarVersion8 && e < 8) || (f & kVarVersion9 && e < 9) || (f & kVarVersion10 && e < 10)) {
                record->clearAccessors();
                slot->clearFlags(kVarHasRecord);
                if (inheritedFrom) {
                    // A plain set now: the object gets its own variable.
                    inheritedFrom = nullptr;
                    record = findPropertyRecord(name, exact);
                    slot = appendNewSlot(key, options, exact);
                    isNew = true;
                }
            }
        }
        ScriptObject* holder = inheritedFrom ? inheritedFrom : this;
        PropertyRecord* watchRecord = inheritedFrom ? findPropertyRecord(name, exact) : record;
        ScriptObjectHandle* handle = displayTimeline() ? this->handle(owner) : nullptr;
        // The object and the holder stay alive across the calls.
        RCScriptAtom self(ScriptAtom::fromObjectPointer(this));
        RCScriptAtom holderHeld(ScriptAtom::fromObjectPointer(holder));
        if (watchRecord) {
            ScriptAtom v = held.get();
            callWatcher(watchRecord, slot, &v, isNew);
            held = v;
            if (handle && !handle->resolve(owner, true)) return nullptr;
            if (!(slot = refind(holder, key, exact))) return nullptr;
        }
        if (record && !record->busy && record->depth <= PropertyRecord::kMaxDepth &&
            isFunctionAtom(record->setter)) {
            QuillonStack& stack = owner->operandStack();
            stack.push(held.get());
            const bool busy = version < contentversion::kArrayLengthReadOnce;
            if (busy)
                record->busy = 1;
            else
                ++record->depth;
            RCScriptAtom setter(record->setter);
            owner->callLegacyFunctionAndRun(this, nullptr, ScriptAtom::undefined(), 1, false,
                                            setter.get().asObject(), 0, 0);
            stack.pop();
            if (busy)
                record->busy = 0;
            else
                --record->depth;
            if (handle && !handle->resolve(owner, true)) return nullptr;
            if (!(slot = refind(holder, key, exact))) return nullptr;
        }
        value = held.get();
    }

    clearVersionFlags(slot, version, options);

    if (!inheritedFrom) {
        if (boundFields && displayTimeline() && slot->value.tag() != ScriptAtom::kBoxTag &&
            !table_->contains(slot))
            return nullptr;
        storeSlotValue(slot, value);
        // The flag is a wide one, kept only in a name box.
        if (slot->hasBoxedName()) slot->clearFlags(kVarHiddenFrom6);
    }

    afterStore(owner, exact, boundFields && !inheritedFrom, slot, name, value);
    return slot;
}

void ScriptObject::clearVersionFlags(ScriptVariable* slot, int32_t version, uint32_t options) {
    if (version >= contentversion::kUnflaggedNames) return;
    uint32_t clear = 0;
    if (version < contentversion::kSixthVersionNames) clear |= (kVarVersion6 | kVarVersion7) & ~options;
    if (version < contentversion::kEighthVersionNames) clear |= kVarVersion8 & ~options;
    if (version < contentversion::kNinthVersionNames) clear |= kVarVersion9 & ~options;
    clear |= kVarVersion10 & ~options;
    if (clear) slot->clearFlags(clear);
}

ScriptVariable* ScriptObject::appendNewSlot(StringRep16* key, uint32_t options, bool exact) {
    const uint32_t flags = options & ~uint32_t(kSetOverrideReadOnly | kSetNoInheritedSetter) & 0xFFFF;
    ScriptVariable* slot = appendSlot(key, flags);
    // A watch set before the variable existed.
    if (findPropertyRecord(ScriptAtom::fromName(key), exact)) slot->setFlags(kVarHasRecord);
    return slot;
}

ScriptVariable* ScriptObject::refind(ScriptObject* holder, StringRep16* key, bool exact) {
    const ScriptAtom name = ScriptAtom::fromName(key);
    return exact ? holder->findVariableInterned(name) : holder->lookupVariable(name, false);
}

void ScriptObject::afterStore(LegacyPlayer* owner, bool exact, bool boundFields, ScriptVariable* slot,
                              ScriptAtom name, ScriptAtom value) {
    StringRep16* key = nameString(name);
    const ScriptAtom v = value.unboxed();
    // The special names compare as interned names, by pointer or by their
    // folded twins, without reading the name's characters; the handler
    // table's first bucket turns most other names away before its lookup.
    // A slot named by none of them skips the tests.
    if (slot->plainName) {
    } else if (namesEqual(key, nameString(owner->protoAtom()), exact)) {
        setPrototypeField(v.asObject());
        if (prototype_ && !owner->hasHandlerObjects()) {
            ScriptObject* p = prototype_;
            for (int32_t steps = 0; p && steps < kMaxPrototypeSteps; ++steps, p = p->prototype_) {
                if (p->handlerBits_) {
                    owner->setHandlerObjects(true);
                    break;
                }
            }
        }
    } else if (namesEqual(key, nameString(owner->resolveAtom()), exact)) {
        if (v.isObject()) flags_ |= kObjectHasResolve;
    } else if (owner->mayBeHandlerKey(exact ? key : foldedName(key), exact)) {
        if (const int32_t n = owner->handlerNumber(name, exact); n >= 0) {
            handlerBits_ |= 1u << n;
            owner->setHandlerObjects(true);
        }
    }

    noteStored(owner, slot);

    if (boundFields && displayTimeline() && slot->value.tag() != ScriptAtom::kBoxTag) {
        LegacyBoundFieldHost* fields = owner->boundFieldHost();
        const ScriptAtom path = fields->boundTextFieldPath(this, name);
        if (path.tag() == ScriptAtom::kNameTag) {
            ScriptAtom::bindToPath(&slot->value, path, HXgc::GC::collectorOf(this));
            noteTableStore();
            fields->recordBinding(path, slot->value.box());
        }
    }
}

inline void ScriptObject::noteStored(LegacyPlayer* owner, ScriptVariable* slot) {
    if (!owner->buildingGlobalObject()) {
        if (activation_) slot->setFlags(kVarActivation);
        if (owner->variableHooks()) owner->debuggerVariableChanged(this, slot);
    }
}

void ScriptObject::setPrototypeField(ScriptObject* prototype) {
    if (prototype == prototype_) return;
    ScriptObject* old = prototype_;
    if (prototype) ScriptAtom::retain(ScriptAtom::fromObjectPointer(prototype));
    HXgc::GC::slotBarrierStore(&prototype_, prototype);
    if (old) ScriptAtom::release(ScriptAtom::fromObjectPointer(old));
}

void ScriptObject::storeSlotValue(ScriptVariable* slot, ScriptAtom value) {
    storeValue(slot, value);
}

inline void ScriptObject::storeValue(ScriptVariable* slot, ScriptAtom value) {
    const ScriptAtom inner = value.unboxed();
    if (slot->value.tag() == ScriptAtom::kBoxTag && slot->value.word() > 7) {
        // A bound slot stays bound to the same name: its box takes the value.
        slot->value.box()->setValue(inner);
        return;
    }
    ScriptAtom::assignCounted(&slot->value, inner);
    HXgc::GC* gc = HXgc::GC::collectorOf(this);
    if (gc->marking) storedWhileMarking(gc, slot);
}

void ScriptObject::storedWhileMarking(HXgc::GC* gc, ScriptVariable* slot) {
    if (table_ && table_->contains(slot))
        gc->barrierHit(table_);
    else
        gc->requeueContainerOf(slot);
}

ScriptVariable* ScriptObject::setVariableByName(const char* name, ScriptAtom value, uint32_t options) {
    LegacyPlayer* owner = player();
    return owner ? setVariable(owner->nameToAtom(name), value, options) : nullptr;
}

bool ScriptObject::setStringVariable(const char* name, const char* value) {
    LegacyPlayer* owner = player();
    if (!owner) return false;
    const ScriptAtom text = ScriptAtom::fromCString(value ? value : "", owner, owner->rootContentVersion());
    return setVariable(owner->nameToAtom(name), text, 0) != nullptr;
}

bool ScriptObject::setNumberVariable(const char* name, double value) {
    LegacyPlayer* owner = player();
    if (!owner) return false;
    return setVariable(owner->nameToAtom(name), ScriptAtom::fromNumber(value, owner->collector()), 0) !=
           nullptr;
}

bool ScriptObject::setBooleanVariable(const char* name, bool value) {
    LegacyPlayer* owner = player();
    if (!owner) return false;
    return setVariable(owner->nameToAtom(name), ScriptAtom::fromBool(value), 0) != nullptr;
}

bool ScriptObject::setValueVariable(ScriptAtom name, const char* value) {
    LegacyPlayer* owner = player();
    if (!owner) return false;
    const ScriptAtom text = ScriptAtom::fromCString(value ? value : "", owner, owner->rootContentVersion());
    return setVariable(name, text, 0) != nullptr;
}

ScriptVariable* ScriptObject::setProtoVariable(ScriptAtom value, uint32_t options) {
    LegacyPlayer* owner = player();
    return owner ? setVariable(owner->protoAtom(), value, options | kVarHidden | kVarPermanent) : nullptr;
}

// ---- Deleting

bool ScriptObject::deleteVariable(ScriptAtom name) {
    LegacyPlayer* owner = player();
    if (!owner) return false;
    ScriptVariable* slot = lookupVariable(name, owner->rootCaseSensitive());
    if (!slot || (slot->flags() & kVarPermanent)) return false;
    StringRep16* key = slot->name();
    const ScriptAtom slotName = ScriptAtom::fromName(key);
    if (index_) index_->remove(table_, key);
    const bool display = displayTimeline() != nullptr;
    if (display && owner->hasBoundTextFields() && slot->value.tag() == ScriptAtom::kBoxTag)
        owner->boundFieldHost()->removeBinding(slot->value.box()->name());
    const bool heldObject = slot->value.isObject();
    slot->clear();

    if (const int32_t n = owner->handlerNumber(slotName); n >= 0) {
        handlerBits_ &= ~(1u << n);
    } else if (heldObject && namesEqual(key, nameString(owner->resolveAtom()), owner->rootCaseSensitive())) {
        flags_ &= uint8_t(~kObjectHasResolve);
    }
    owner->debuggerVariableDeleted(this, slotName);
    if (display && owner->hasBoundTextFields()) owner->boundFieldHost()->clearBoundTextFields(this, slotName);
    dropPropertyAccessors(slotName);
    return true;
}

// ---- Array-like objects

int32_t ScriptObject::arrayLength() {
    LegacyPlayer* owner = player();
    if (!owner) return 0;
    ScriptVariable* slot = lookupVariable(owner->lengthAtom(), owner->rootCaseSensitive());
    return slot ? owner->atomToInt32(slot->value) : 0;
}

bool ScriptObject::removeElement(ScriptAtom name) {
    // Shared-object data records its removals through its own code, which
    // comes with shared objects; until then removal is deletion.
    return deleteVariable(name);
}

void ScriptObject::deleteElementRange(int32_t from, int32_t to) {
    LegacyPlayer* owner = player();
    if (from > to) return;
    const int64_t span = int64_t(to) - from + 1;
    if (span <= int64_t(count_)) {
        for (int64_t i = from; i <= to; ++i) removeElement(owner->intToNameAtom(int32_t(i)));
        return;
    }
    // A range wider than the table: the index names in it are found by
    // walking the slots, not by naming every index of the range.
    std::vector<ScriptAtom> names;
    for (uint32_t i = 0; i < count_; ++i) {
        StringRep16* name = (*table_)[i].name();
        if (name && name->hasNameIndex() && name->nameIndex() >= from && name->nameIndex() <= to)
            names.push_back(ScriptAtom::fromName(name));
    }
    for (ScriptAtom name : names) removeElement(name);
}

void ScriptObject::setArrayLength(int32_t length, bool create) {
    LegacyPlayer* owner = player();
    if (!owner) return;
    ScriptVariable* slot = lookupVariable(owner->lengthAtom(), owner->rootCaseSensitive());
    if (!slot) {
        if (!create) return;
        slot = setVariable(owner->lengthAtom(), ScriptAtom::fromInt(length, owner->collector()),
                           kVarHidden | kVarPermanent);
        if (!slot) return;
    }
    const int32_t current = slotInteger(slot->value);
    if (slot->flags() & kVarHasRecord) {
        // A watcher of "length" hears of the change; its answer is not used.
        ScriptAtom notice = ScriptAtom::fromInt(length, owner->collector());
        notifyWatcherOfSlot(slot, &notice, false);
        slot = lookupVariable(owner->lengthAtom(), owner->rootCaseSensitive());
        if (!slot) return;
    }
    if (length == current) return;
    if (kind_ == kArrayKind && length < current) {
        deleteElementRange(length > 0 ? length : 0, current - 1);
        slot = lookupVariable(owner->lengthAtom(), owner->rootCaseSensitive());
        if (!slot) return;
    }
    storeSlotValue(slot, ScriptAtom::fromInt(length, owner->collector()));
}

void ScriptObject::getElement(int32_t index, ScriptAtom* out) {
    LegacyPlayer* owner = player();
    if (!owner || index < 0 || index >= arrayLength()) return;
    if (ScriptVariable* slot = findVariable(owner->intToNameAtom(index))) *out = slot->value.unboxed();
}

void ScriptObject::setElement(int32_t index, ScriptAtom value) {
    LegacyPlayer* owner = player();
    if (!owner) return;
    const ScriptAtom name = owner->intToNameAtom(index);
    deleteVariable(name);
    setVariable(name, value, 0);
}

void ScriptObject::appendElement(ScriptAtom value, uint32_t options) {
    LegacyPlayer* owner = player();
    if (!owner) return;
    const int32_t i = arrayLength();
    setVariable(owner->intToNameAtom(i), value, options);
    if (kind_ != kArrayKind) setArrayLength(nextIndex(i), true);
}

void ScriptObject::popElement(ScriptAtom* out) {
    LegacyPlayer* owner = player();
    if (!owner) return;
    const int32_t length = arrayLength();
    if (length <= 0) return;
    const ScriptAtom name = owner->intToNameAtom(length - 1);
    if (ScriptVariable* slot = findVariable(name)) *out = slot->value.unboxed();
    removeElement(name);
    if (kind_ == kArrayKind) setArrayLength(length - 1, true);
}

void ScriptObject::moveElement(int32_t from, int32_t to) {
    LegacyPlayer* owner = player();
    if (!owner) return;
    const ScriptAtom source = owner->intToNameAtom(from);
    const ScriptAtom destination = owner->intToNameAtom(to);
    ScriptAtom value = ScriptAtom::undefined();
    if (ScriptVariable* slot = findVariable(source)) value = slot->value.unboxed();
    // Keep the value counted while slots change under it.
    RCScriptAtom held(value);
    if (index_ && count_ < capacity_ && !displayTimeline()) {
        const int32_t found = index_->find(table_, nameString(destination), owner->rootCaseSensitive());
        if (found >= 0 && !((*table_)[uint32_t(found)].flags() & kVarPermanent)) {
            ScriptVariable* old = &(*table_)[uint32_t(found)];
            // Property records come with watches; a flagged slot's record is
            // dropped with the slot.
            StringRep16* name = old->name();
            index_->remove(table_, name);
            old->clear();
            ScriptVariable* slot = appendSlot(name, 0);
            storeSlotValue(slot, value);
            return;
        }
    }
    deleteVariable(destination);
    setVariable(destination, value, 0);
}

void ScriptObject::shiftElements(int32_t count) {
    LegacyPlayer* owner = player();
    if (!owner || !owner->mayScript(this) || count == 0) return;
    const int32_t n = arrayLength();
    if (n <= 0) return;
    if (count > 0) {
        for (int64_t i = int64_t(n) - 1; i >= 0; --i) moveElement(int32_t(i), int32_t(i + count));
        for (int32_t i = 0; i < count; ++i) setElement(i, ScriptAtom::undefined());
        if (kind_ == kArrayKind)
            setArrayLength(int32_t(int64_t(n) + count > kMaxInt32 ? kMaxInt32 : n + count), true);
    } else {
        const int64_t drop = -int64_t(count);
        if (kind_ == kSharedObjectDataKind || (nativeBlock() && nativeBlock()->sharedList))
            for (int64_t i = 0; i < drop && i < n; ++i) removeElement(owner->intToNameAtom(int32_t(i)));
        if (drop < n)
            for (int64_t i = 0; i < n - drop; ++i) moveElement(int32_t(i + drop), int32_t(i));
        if (kind_ == kArrayKind) setArrayLength(int32_t(n - drop > 0 ? n - drop : 0), true);
    }
}

// ---- The native block

NativeBlock* ScriptObject::makePrivate() {
    if (hasSharedNativeBlock()) {
        NativeBlock* block = NativeBlock::makePrivate(HXgc::GC::collectorOf(this));
        HXgc::GC::slotBarrierStore(&nativeBlock_, block);
    }
    return const_cast<NativeBlock*>(nativeBlock());
}

void ScriptObject::setNativeData(uintptr_t data) {
    if (nativeData() == data) return;
    NativeBlock* block = makePrivate();
    block->nativeData = data;
    block->nativeDataManaged = false;
}

void ScriptObject::setNativeDataManaged(void* data) {
    if (nativeData() == reinterpret_cast<uintptr_t>(data) && nativeBlock()->nativeDataManaged) return;
    NativeBlock* block = makePrivate();
    HXgc::GC::slotBarrierStore(&block->nativeData, data);
    block->nativeDataManaged = true;
}

void ScriptObject::setNativeFunction(NativeBlock::NativeFunction function) {
    if (nativeBlock()->nativeFunction == function) return;
    makePrivate()->nativeFunction = function;
}

NativeBlock* ScriptObject::setNativeFinalizer(NativeBlock::ReleaseRoutine routine) {
    NativeBlock* block = makePrivate();
    block->releaseRoutine = routine;
    return block;
}

void ScriptObject::setNativeString(const char* text) {
    if (!text && !nativeBlock()->nativeString) return;
    NativeBlock* block = makePrivate();
    delete[] block->nativeString;
    block->nativeString = nullptr;
    if (text) {
        const size_t length = std::strlen(text);
        block->nativeString = new char[length + 1];
        std::memcpy(block->nativeString, text, length + 1);
    }
}

void ScriptObject::setFunctionName(ScriptAtom name) {
    if (functionName() == name) return;
    NativeBlock* block = makePrivate();
    ScriptAtom::assignCounted(&block->functionName, name);
    HXgc::GC* gc = HXgc::GC::collectorOf(this);
    if (gc->marking) gc->requeueContainer(block);
}

void ScriptObject::setNativeAtom(ScriptAtom path) {
    if (nativeBlock()->boundPath == path) return;
    NativeBlock* block = makePrivate();
    ScriptAtom::assignCounted(&block->boundPath, path);
    HXgc::GC* gc = HXgc::GC::collectorOf(this);
    if (gc->marking) gc->requeueContainer(block);
}

void ScriptObject::setPropertyTable(PropertyTable* table) {
    if (nativeBlock()->propertyTable == table) return;
    HXgc::GC::slotBarrierStore(&makePrivate()->propertyTable, table);
}

void ScriptObject::setHandle(ScriptObjectHandle* handle) {
    if (nativeBlock()->handle == handle) return;
    HXgc::GC::slotBarrierStore(&makePrivate()->handle, handle);
}

void ScriptObject::setCallbackHandle(ScriptObjectHandle* handle) {
    if (nativeBlock()->callbackHandle == handle) return;
    HXgc::GC::slotBarrierStore(&makePrivate()->callbackHandle, handle);
}

void ScriptObject::setSerializerIndex(int32_t index) {
    if (nativeBlock()->serializerIndex == index) return;
    makePrivate()->serializerIndex = index;
}

void ScriptObject::setSoundPosition(uint32_t position) {
    if (kind_ != kSoundKind || nativeBlock()->soundPosition == position) return;
    makePrivate()->soundPosition = position;
}

ScriptObjectHandle* ScriptObject::handle(LegacyPlayer* player) {
    if (!nativeBlock()->handle) setHandle(ScriptObjectHandle::create(player, this));
    return nativeBlock()->handle;
}

void ScriptObject::setExtraAtom(ScriptAtom value) {
    ScriptAtom::assign(&extraAtom_, value);
}

} // namespace player
