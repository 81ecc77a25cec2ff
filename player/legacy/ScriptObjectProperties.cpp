// Legacy objects: the prototype and super-view reads, watches and accessor
// properties with their records, the native accessor properties, the
// callback handle, scope links, the event-handler mask, constant name
// tables and slot binding.
#include <cstring>

#include "gc/GC.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/StringRep16.h"
#include "player/legacy/ConstantNameTable.h"
#include "player/legacy/LegacyDisplayView.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/PropertyRecord.h"
#include "player/legacy/PropertyTable.h"
#include "player/legacy/ScopeChainLink.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptObjectHandle.h"

namespace player {

namespace {

// The interned string of a non-empty name atom; null otherwise.
StringRep16* nonEmptyName(ScriptAtom name) {
    const ScriptAtom n = name.unboxed();
    if (n.tag() != ScriptAtom::kNameTag || n.word() <= 7) return nullptr;
    auto* s = static_cast<StringRep16*>(n.pointerValue());
    return s->isEmpty() ? nullptr : s;
}

bool rootCaseRule(const ScriptObject* object) {
    LegacyPlayer* owner = object->player();
    return owner ? owner->rootCaseSensitive() : true;
}

} // namespace

// ---- Prototypes and super views

ScriptObject* ScriptObject::getProtoObject() {
    LegacyPlayer* owner = player();
    if (!owner) return nullptr;
    ScriptVariable* slot = findVariable(owner->protoAtom());
    ScriptObject* prototype = slot ? slot->value.unboxed().asObject() : nullptr;
    if (!prototype) return nullptr;
    const uint32_t gates = kVarVersion6 | kVarVersion7 | kVarVersion8 | kVarVersion9 | kVarVersion10;
    const uint32_t f = slot->flags() & gates;
    if (!f) return prototype;
    const int32_t v = owner->rootContentVersion();
    bool hidden = false;
    if (v >= 10)
        hidden = false;
    else if (v == 9)
        hidden = f & kVarVersion10;
    else if (v == 8)
        hidden = f & kVarVersion9;
    else if (v == 7)
        hidden = f & kVarVersion8;
    else if (v == 6)
        hidden = f & kVarVersion7;
    else
        hidden = true;
    return hidden ? nullptr : prototype;
}

ScriptObject* ScriptObject::ownerObject() {
    const ScriptAtom base = superBase_.unboxed();
    if (ScriptObject* object = base.asObject()) return object;
    if (ScriptObjectHandle* handle = base.asHandle()) {
        LegacyPlayer* owner = player();
        return owner ? handle->resolve(owner) : nullptr;
    }
    return nullptr;
}

ScriptObject* ScriptObject::innermostObject() {
    ScriptObject* object = this;
    for (int32_t steps = 0; object && object->isSuperView() && steps < 256; ++steps)
        object = object->ownerObject();
    return object;
}

void ScriptObject::setSuperBase(ScriptAtom base) {
    ScriptAtom::assign(&superBase_, base.unboxed());
}

// ---- Records

bool ScriptObject::isFunctionAtom(ScriptAtom atom) {
    ScriptObject* object = atom.unboxed().asObject();
    return object && object->isFunction();
}

PropertyTable* ScriptObject::propertyTable() const {
    return nativeBlock() ? nativeBlock()->propertyTable : nullptr;
}

PropertyTable* ScriptObject::makePropertyTable() {
    if (PropertyTable* table = propertyTable()) return table;
    PropertyTable* table = PropertyTable::create(HXgc::GC::collectorOf(this));
    if (table) setPropertyTable(table);
    return table;
}

PropertyRecord* ScriptObject::findPropertyRecord(ScriptAtom name) {
    return findPropertyRecord(name, rootCaseRule(this));
}

PropertyRecord* ScriptObject::findPropertyRecord(ScriptAtom name, bool caseSensitive) {
    PropertyTable* table = propertyTable();
    StringRep16* key = nonEmptyName(name);
    return table && key ? table->find(key, caseSensitive) : nullptr;
}

bool ScriptObject::addProperty(ScriptAtom name, ScriptAtom getter, ScriptAtom setter, uint32_t flags) {
    StringRep16* key = nonEmptyName(name);
    if (!key || !isFunctionAtom(getter)) return false;
    if (!setter.unboxed().isNull() && !isFunctionAtom(setter)) return false;
    name = ScriptAtom::fromName(key);
    RCScriptAtom heldGetter(getter.unboxed());
    RCScriptAtom heldSetter(setter.unboxed());
    ScriptVariable* slot = findVariable(name);
    if (!slot) slot = setVariable(name, ScriptAtom::undefined(), kSetNoInheritedSetter);
    if (!slot) return false;
    slot->setFlags(flags | kVarHasRecord);
    noteTableStore();
    PropertyTable* table = makePropertyTable();
    if (!table) return false;
    const bool exact = rootCaseRule(this);
    PropertyRecord* record = table->find(key, exact);
    if (!record) {
        record = PropertyRecord::create(HXgc::GC::collectorOf(this));
        if (!record) return false;
        table->insert(HXgc::GC::collectorOf(this), key, record, exact);
    }
    record->setAccessors(heldGetter, heldSetter);
    flags_ |= kObjectHasRecords;
    return true;
}

bool ScriptObject::watch(ScriptAtom name, ScriptAtom callback, ScriptAtom data, bool caseSensitive) {
    StringRep16* key = nonEmptyName(name);
    if (!key || !isFunctionAtom(callback)) return false;
    PropertyTable* table = makePropertyTable();
    if (!table) return false;
    PropertyRecord* record = table->find(key, caseSensitive);
    if (!record) {
        record = PropertyRecord::create(HXgc::GC::collectorOf(this));
        if (!record) return false;
        table->insert(HXgc::GC::collectorOf(this), key, record, caseSensitive);
    }
    record->setWatch(callback, data);
    if (ScriptVariable* slot = findVariable(ScriptAtom::fromName(key))) {
        slot->setFlags(kVarHasRecord);
        noteTableStore();
    }
    return true;
}

bool ScriptObject::unwatch(ScriptAtom name) {
    PropertyTable* table = propertyTable();
    StringRep16* key = nonEmptyName(name);
    if (!table || !key) return false;
    const bool exact = rootCaseRule(this);
    PropertyRecord* record = table->find(key, exact);
    if (!record || !record->getter.isUndefined()) return false;
    if (ScriptVariable* slot = findVariable(ScriptAtom::fromName(key))) slot->clearFlags(kVarHasRecord);
    table->remove(HXgc::GC::collectorOf(this), key, exact);
    return true;
}

void ScriptObject::dropPropertyAccessors(ScriptAtom name) {
    PropertyTable* table = propertyTable();
    StringRep16* key = nonEmptyName(name);
    if (!table || !key) return;
    const bool exact = rootCaseRule(this);
    PropertyRecord* record = table->find(key, exact);
    if (!record || !record->clearAccessors()) return;
    if (ScriptVariable* slot = findVariable(ScriptAtom::fromName(key))) slot->clearFlags(kVarHasRecord);
    table->remove(HXgc::GC::collectorOf(this), key, exact);
}

void ScriptObject::callWatcher(PropertyRecord* record, ScriptVariable* slot, ScriptAtom* value,
                               bool slotIsNew) {
    LegacyPlayer* owner = player();
    if (!record || !owner || record->busy || record->depth > PropertyRecord::kMaxDepth) return;
    if (!record->watchCallback.isObject()) return;
    const ScriptAtom name = nameAtomOf(slot);
    ScriptAtom old = slot->value.unboxed();
    if (slotIsNew && old.isUndefined()) {
        // A new variable's old value is the one it inherits.
        ScriptObject* p = getProtoObject();
        int32_t steps = 0;
        for (; p && steps < kMaxPrototypeSteps; ++steps, p = p->getProtoObject()) {
            if (ScriptVariable* inherited = p->findVariable(name)) {
                old = inherited->value.unboxed();
                break;
            }
        }
        if (p && steps >= kMaxPrototypeSteps) owner->setScriptLimitReached(true);
    }
    QuillonStack& stack = owner->operandStack();
    stack.push(record->watchData);
    stack.push(*value);
    stack.push(old);
    stack.push(name);
    const bool busy = owner->rootContentVersion() < contentversion::kArrayLengthReadOnce;
    if (busy)
        record->busy = 1;
    else
        ++record->depth;
    RCScriptAtom callback(record->watchCallback);
    RCScriptAtom self(ScriptAtom::fromObjectPointer(this));
    owner->callLegacyFunctionAndRun(this, nullptr, owner->emptyNameAtom(), 4, false,
                                    callback.get().asObject(), 0, 0);
    if (busy)
        record->busy = 0;
    else
        --record->depth;
    *value = stack.size() ? stack.pop() : ScriptAtom::undefined();
}

void ScriptObject::notifyWatcherOfSlot(ScriptVariable* slot, ScriptAtom* value, bool slotIsNew) {
    if (PropertyRecord* record = slot ? findPropertyRecord(nameAtomOf(slot)) : nullptr)
        callWatcher(record, slot, value, slotIsNew);
}

// ---- Native accessor properties

bool ScriptObject::addNativeProperty(ScriptAtom name, NativeBlock::NativeFunction routine,
                                     uintptr_t getterCode, uintptr_t setterCode, uint32_t flags) {
    LegacyPlayer* owner = player();
    if (!owner || !routine) return false;
    ScriptObject* getter = owner->createScriptObject(kMinimumCapacity);
    RCScriptAtom heldGetter(ScriptAtom::fromObjectPointer(getter));
    ScriptObject* setter = owner->createScriptObject(kMinimumCapacity);
    RCScriptAtom heldSetter(ScriptAtom::fromObjectPointer(setter));
    if (!getter || !setter) return false;
    getter->setNativeFunction(routine);
    getter->setNativeData(getterCode);
    setter->setNativeFunction(routine);
    setter->setNativeData(setterCode);
    return addProperty(name, heldGetter, heldSetter, flags);
}

bool ScriptObject::addNativeFunction(const char* name, NativeBlock::NativeFunction routine,
                                     uintptr_t getterCode, uintptr_t setterCode, uint32_t flags) {
    LegacyPlayer* owner = player();
    return owner && name &&
           addNativeProperty(owner->nameToAtom(name), routine, getterCode, setterCode, flags);
}

bool ScriptObject::addNativeProperties(const char* names, NativeBlock::NativeFunction routine,
                                       uintptr_t firstCode) {
    LegacyPlayer* owner = player();
    ScriptObject* prototype = prototype_;
    if (!owner || !names || !prototype || (prototype->flags_ & kObjectNativeProperties)) return false;
    const SecurityContext* saved = owner->exchangeSecurityContext(prototype->securityContext());
    uintptr_t code = firstCode;
    for (const char* p = names; *p; p += std::strlen(p) + 1, code += 2)
        prototype->addNativeProperty(owner->nameToAtom(p), routine, code, code + 1, 0);
    prototype->flags_ |= kObjectNativeProperties;
    owner->exchangeSecurityContext(saved);
    return true;
}

bool ScriptObject::addArgumentsProperty() {
    LegacyPlayer* owner = player();
    if (!owner) return false;
    ScriptObject* getter = owner->argumentsAccessor(0);
    ScriptObject* setter = owner->argumentsAccessor(1);
    if (!getter || !setter) return false;
    setVariable(owner->argumentsAtom(), ScriptAtom::undefined(), 0);
    return addProperty(owner->argumentsAtom(), ScriptAtom::fromObjectPointer(getter),
                       ScriptAtom::fromObjectPointer(setter), 0);
}

// ---- Handles, scope links and handler bits

ScriptObjectHandle* ScriptObject::callbackHandle() {
    LegacyPlayer* owner = player();
    if (!nativeBlock()->callbackHandle && owner) setCallbackHandle(ScriptObjectHandle::create(owner, this));
    return nativeBlock()->callbackHandle;
}

ScopeChainLink* ScriptObject::pushScopeLink(ScopeChainLink* chain, int32_t a, int32_t b) {
    LegacyPlayer* owner = player();
    if (!owner || (chain && chain->length() >= ScopeChainLink::kMaxLinks)) return chain;
    return ScopeChainLink::create(owner, this, chain, a, b);
}

uint32_t ScriptObject::eventHandlerMask() {
    LegacyPlayer* owner = player();
    if (!owner) return 0;
    LegacyDisplayView* view = owner->displayView();
    ScriptThread* timeline = displayTimeline();
    if (timeline) {
        ScriptObject* object = view ? view->objectOf(timeline) : nullptr;
        if (!(object ? object : this)->securityContext()) return 0;
        const int32_t version =
            view ? view->contentVersion(timeline) : owner->contentVersionOf(securityContext());
        if (version < contentversion::kScriptEventHandlers) return 0;
    }
    uint32_t bits = handlerBits_;
    ScriptObject* p = prototype_;
    int32_t steps = 0;
    for (; p && steps < kMaxPrototypeSteps; ++steps, p = p->prototype_) bits |= p->handlerBits_;
    if (p) {
        owner->debuggerRecursionError(3);
        owner->setScriptLimitReached(true);
    }
    if (SObject* node = timeline && view ? view->nodeOf(timeline) : nullptr) {
        const int32_t kind = view->characterKind(node);
        if (kind != 6 && kind != 97 && kind != 98) {
            // Buttons keep their key and button handlers; other kinds only
            // the button handlers.
            const uint32_t construct = 1u << 18;
            bits &= kind == 2 ? ~(0x3Fu | 0x300u | construct) : ~(0x3FFu | construct);
        }
    }
    return bits;
}

uint32_t ScriptObject::updateEventHandlerMask() {
    handlerBits_ = eventHandlerMask();
    return handlerBits_;
}

bool ScriptObject::elementOfStringTable(ConstantNameTable& table, int32_t index, ScriptAtom* out,
                                        LegacyPlayer* player) {
    if (index < 0 || index >= table.count()) {
        *out = ScriptAtom::undefined();
        return false;
    }
    ScriptAtom& element = table.atoms()[index];
    if (element.tag() == ScriptAtom::kIntegerTag)
        element = player->nameToAtom(table.textAt(uint32_t(element.intValue())));
    *out = element;
    return true;
}

void ScriptObject::bindSlotToPath(ScriptVariable* slot, ScriptAtom path) {
    if (!slot) return;
    ScriptAtom::bindToPath(&slot->value, path, HXgc::GC::collectorOf(this));
    noteTableStore();
}

} // namespace player
