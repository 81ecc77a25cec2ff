#include "vm/classes/TypeDescriptionBuilder.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/MethodSignature.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/TraitsBindings.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/ObjectClass.h"
#include "vm/core/PackedInteger.h"
#include "vm/core/QvmCore.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

const char* const kKeyTexts[TypeDescriptionBuilder::kKeyCount] = {
    "access",     "accessors", "API",      "*",          "bases",     "constructor", "declaredBy", "",
    "interfaces", "isDynamic", "isFinal",  "isStatic",   "key",       "metadata",    "method",     "methods",
    "name",       "native",    "optional", "parameters", "readonly",  "readwrite",   "returnType", "traits",
    "type",       "uri",       "value",    "variables",  "writeonly",
};

// One member of the flattened bindings of a type.
struct Member {
    String* name;
    Namespace* ns;
    uint32_t binding;
};

// The flattened bindings in a stable order: the bases' members first, each
// type's own in slot and dispatch-id order; a later entry of the same name
// and namespace (an override) takes the earlier one's place.
class MemberTable {
public:
    void add(String* name, Namespace* ns, uint32_t binding) {
        const auto key = DefinitionTable::key(name, ns);
        auto it = index_.find(key);
        if (it != index_.end()) {
            members_[it->second].binding = binding;
            return;
        }
        index_.emplace(key, members_.size());
        members_.push_back(Member{name, ns, binding});
    }
    const std::vector<Member>& members() const { return members_; }

private:
    std::map<DefinitionTable::Key, size_t> index_;
    std::vector<Member> members_;
};

std::vector<Member> ownEntries(const TraitsBindings* b) {
    std::vector<Member> out;
    for (const auto& [key, e] : b->table)
        if (e.name) out.push_back(Member{e.name, e.ns, e.binding});
    std::stable_sort(out.begin(), out.end(), [](const Member& a, const Member& c) {
        // Methods and accessors (ids in the dispatch table) after slots.
        const bool aSlot = binding::kindOf(a.binding) == binding::kVarSlot ||
                           binding::kindOf(a.binding) == binding::kConstSlot;
        const bool cSlot = binding::kindOf(c.binding) == binding::kVarSlot ||
                           binding::kindOf(c.binding) == binding::kConstSlot;
        if (aSlot != cSlot) return aSlot;
        if (binding::idOf(a.binding) != binding::idOf(c.binding))
            return binding::idOf(a.binding) < binding::idOf(c.binding);
        return PoolObject::textOf(a.name) < PoolObject::textOf(c.name);
    });
    return out;
}

void collectBindings(MemberTable& table, TraitsBindings* b, uint32_t flags) {
    if (!b) return;
    // The root class has no base bindings; an interface is never left out.
    if ((flags & TypeDescriptionBuilder::HIDE_OBJECT) && !b->base && !(b->owner && b->owner->isInterface()))
        return;
    collectBindings(table, b->base, flags);
    for (const Member& m : ownEntries(b)) table.add(m.name, m.ns, m.binding);
}

} // namespace

TypeDescriptionBuilder::TypeDescriptionBuilder(Toplevel* toplevel)
    : toplevel_(toplevel), core_(toplevel->core()), keys_{} {}

String* TypeDescriptionBuilder::key(Key k) {
    if (!keys_[k]) keys_[k] = core_->internStaticLatin1(kKeyTexts[k]);
    return keys_[k];
}

// The namespace URI, "::" and the name for a type outside the unnamed
// package; a class type's trailing "$" is dropped, so a class and its
// instances give the same name.
String* TypeDescriptionBuilder::qualifiedName(Traits* t) {
    std::string n = PoolObject::textOf(t->name);
    if (!n.empty() && n.back() == '$') n.pop_back();
    Namespace* ns = t->ns;
    if (ns && ns->uri() && ns->uri()->length() > 0) n = PoolObject::textOf(ns->uri()) + "::" + n;
    return core_->internFromUTF8(n.data(), int32_t(n.size()));
}

String* TypeDescriptionBuilder::typeNameOf(Traits* t) {
    return t ? qualifiedName(t) : key(kAny);
}

ScriptObject* TypeDescriptionBuilder::newObject() {
    return static_cast<ObjectClass*>(toplevel_->objectClass())->newObject();
}

ArrayObject* TypeDescriptionBuilder::newArray() {
    return static_cast<ArrayClass*>(toplevel_->arrayClass())->newArray(0);
}

void TypeDescriptionBuilder::set(ScriptObject* o, Key k, Atom value) {
    o->setPropertyByName(key(k)->atom(), value);
}

void TypeDescriptionBuilder::push(ArrayObject* list, Atom value) {
    list->setPropertyByIndex(list->getLength(), value);
}

Atom TypeDescriptionBuilder::atomOf(ScriptObject* o) {
    return o ? o->atom() : nullObjectAtom;
}

Atom TypeDescriptionBuilder::stringAtom(String* s) {
    return s ? s->atom() : nullStringAtom;
}

Traits* TypeDescriptionBuilder::traitsOfValue(Atom value, uint32_t flags) {
    Traits* t;
    if (value == undefinedAtom) {
        t = core_->builtinTraits(QvmCore::kTraitsVoid);
    } else if (atomIsNull(value)) {
        t = core_->builtinTraits(QvmCore::kTraitsNull);
    } else if (atomIsIntptr(value)) {
        t = core_->builtinTraits(QvmCore::kTraitsInt);
    } else {
        t = toplevel_->traitsOfAtom(value);
    }
    if (t && (flags & USE_ITRAITS)) t = t->itraits;
    return t;
}

ScriptObject* TypeDescriptionBuilder::describe(Atom value, uint32_t flags) {
    Traits* t = traitsOfValue(value, flags);
    if (!t) return nullptr;
    ScriptObject* o = newObject();
    set(o, kName, stringAtom(qualifiedName(t)));
    set(o, kIsDynamic, booleanAtom(t->flags & Traits::kDynamic));
    set(o, kIsFinal, booleanAtom(t->isFinal()));
    set(o, kIsStatic, booleanAtom(t->itraits != nullptr));
    set(o, kTraits, atomOf(describeTraitsOf(t, flags, toplevel_)));
    return o;
}

ScriptObject* TypeDescriptionBuilder::describeTraitsOf(Traits* t, uint32_t flags, Toplevel* toplevel) {
    if (!(flags & INCLUDE_TRAITS)) return nullptr;
    TraitsMetadata* md = t->getMetadata();
    ScriptObject* o = newObject();

    ArrayObject* metadata = nullptr;
    if (flags & INCLUDE_METADATA) {
        metadata = newArray();
        if (md && md->ownPosition) appendMetadataList(metadata, md->residingPool, md->ownPosition);
    }
    ArrayObject* bases = nullptr;
    if (flags & INCLUDE_BASES) {
        bases = newArray();
        for (Traits* b = t->base(); b; b = b->base()) push(bases, qualifiedName(b)->atom());
    }
    ArrayObject* interfaces = nullptr;
    if (flags & INCLUDE_INTERFACES) {
        interfaces = newArray();
        for (Traits* i : t->secondarySupertypes())
            if (i && i->isInterface()) push(interfaces, qualifiedName(i)->atom());
    }
    ArrayObject* constructor = nullptr;
    if ((flags & INCLUDE_CONSTRUCTOR) && t->init) {
        MethodInfo* init = t->init;
        init->ensureResolved(toplevel);
        MethodSignature* s = init->getMethodSignature();
        if (s && s->paramCount() > 0) constructor = describeParameters(s);
    }
    set(o, kBases, atomOf(bases));
    set(o, kInterfaces, atomOf(interfaces));
    set(o, kMetadata, atomOf(metadata));
    // The member lists replace these when they have members.
    set(o, kAccessors, nullObjectAtom);
    set(o, kMethods, nullObjectAtom);
    set(o, kVariables, nullObjectAtom);
    if (flags & (INCLUDE_VARIABLES | INCLUDE_ACCESSORS | INCLUDE_METHODS)) describeMembers(t, flags, o);
    set(o, kConstructor, atomOf(constructor));
    return o;
}

void TypeDescriptionBuilder::describeMembers(Traits* t, uint32_t flags, ScriptObject* out) {
    TraitsBindings* b = t->getBindings();
    TraitsMetadata* md = t->getMetadata();
    MemberTable table;
    collectBindings(table, b, flags);
    // Members that exist to implement an interface are not listed.
    for (Traits* i : t->secondarySupertypes()) {
        if (!i || !i->isInterface()) continue;
        if (TraitsBindings* ib = i->getBindings())
            for (const auto& [k, e] : ib->table)
                if (e.name) table.add(e.name, e.ns, binding::kNone);
    }
    // Namespaces with a URI that the bases use, hidden on request.
    std::vector<const Namespace*> hidden;
    if (flags & HIDE_NSURI_METHODS) {
        for (TraitsBindings* base = b ? b->base.get() : nullptr; base; base = base->base)
            for (const auto& [k, e] : base->table)
                if (e.name && e.ns && e.ns->uri() && e.ns->uri()->length() > 0 &&
                    std::find(hidden.begin(), hidden.end(), e.ns) == hidden.end())
                    hidden.push_back(e.ns);
    }

    // Signatures first: resolving them may run the collector's reaping
    // while no list made below is referenced yet.
    for (const Member& m : table.members()) {
        const uint32_t id = binding::kindOf(m.binding) == binding::kSetter ? binding::idOf(m.binding) + 1
                                                                           : binding::idOf(m.binding);
        if (binding::kindOf(m.binding) == binding::kMethod || binding::isAccessor(m.binding))
            if (id < b->methods.size() && b->methods[id]) b->methods[id]->ensureResolved(toplevel_);
    }
    ArrayObject* variables = nullptr;
    ArrayObject* accessors = nullptr;
    ArrayObject* methods = nullptr;
    for (const Member& m : table.members()) {
        if (!m.ns || m.ns->kind() != Namespace::kPublic) continue;
        if (std::find(hidden.begin(), hidden.end(), m.ns) != hidden.end()) continue;
        const uint32_t kind = binding::kindOf(m.binding);
        const uint32_t id = binding::idOf(m.binding);
        ScriptObject* v = nullptr;
        uint32_t m1 = 0, m2 = 0;
        PoolObject* p1 = nullptr;
        PoolObject* p2 = nullptr;
        if ((kind == binding::kVarSlot || kind == binding::kConstSlot) && (flags & INCLUDE_VARIABLES)) {
            v = newObject();
            if (!variables) {
                variables = newArray();
                set(out, kVariables, variables->atom());
            }
            push(variables, v->atom());
            set(v, kAccess, key(kind == binding::kConstSlot ? kReadonly : kReadwrite)->atom());
            set(v, kType, typeNameOf(id < b->slots.size() ? b->slots[id].type : nullptr)->atom());
            if (md) m1 = md->slotMetadataPosition(id, &p1);
        } else if (kind == binding::kMethod && (flags & INCLUDE_METHODS)) {
            MethodInfo* mi = id < b->methods.size() ? b->methods[id] : nullptr;
            if (!mi) continue;
            mi->ensureResolved(toplevel_);
            MethodSignature* s = mi->getMethodSignature();
            v = newObject();
            if (!methods) {
                methods = newArray();
                set(out, kMethods, methods->atom());
            }
            push(methods, v->atom());
            set(v, kDeclaredBy, typeNameOf(mi->declaringTraits())->atom());
            set(v, kReturnType, typeNameOf(s ? s->returnType() : nullptr)->atom());
            set(v, kParameters, s ? describeParameters(s)->atom() : newArray()->atom());
            if (md) m1 = md->methodMetadataPosition(id, &p1);
        } else if (binding::isAccessor(m.binding) && (flags & INCLUDE_ACCESSORS)) {
            const bool getter = binding::hasGetter(m.binding);
            const bool setter = binding::hasSetter(m.binding);
            const uint32_t mid = getter ? id : id + 1;
            MethodInfo* mi = mid < b->methods.size() ? b->methods[mid] : nullptr;
            if (!mi) continue;
            mi->ensureResolved(toplevel_);
            MethodSignature* s = mi->getMethodSignature();
            Traits* type = nullptr;
            if (s) type = getter ? s->returnType() : (s->paramCount() >= 1 ? s->paramType(1) : nullptr);
            v = newObject();
            if (!accessors) {
                accessors = newArray();
                set(out, kAccessors, accessors->atom());
            }
            push(accessors, v->atom());
            set(v, kDeclaredBy, typeNameOf(mi->declaringTraits())->atom());
            set(v, kAccess, key(getter && setter ? kReadwrite : getter ? kReadonly : kWriteonly)->atom());
            set(v, kType, typeNameOf(type)->atom());
            if (md) {
                if (getter) m1 = md->methodMetadataPosition(id, &p1);
                if (setter) m2 = md->methodMetadataPosition(id + 1, &p2);
            }
        } else {
            continue;
        }
        ArrayObject* vm = nullptr;
        if ((flags & INCLUDE_METADATA) && (m1 || m2)) {
            vm = newArray();
            set(v, kMetadata, vm->atom());
            if (m1) appendMetadataList(vm, p1, m1);
            if (m2) appendMetadataList(vm, p2, m2);
        }
        set(v, kName, m.name->atom());
        String* uri = m.ns->uri();
        set(v, kUri, uri && uri->length() ? uri->atom() : nullObjectAtom);
        // Written again so that metadata follows name and uri.
        set(v, kMetadata, vm ? vm->atom() : nullObjectAtom);
    }
}

ArrayObject* TypeDescriptionBuilder::describeParameters(MethodSignature* s) {
    ArrayObject* list = newArray();
    const uint32_t p = s->paramCount();
    const uint32_t q = s->optionalCount();
    for (uint32_t i = 1; i <= p; i++) {
        ScriptObject* o = newObject();
        push(list, o->atom());
        set(o, kType, typeNameOf(s->paramType(i))->atom());
        set(o, kOptional, booleanAtom(i > p - q));
    }
    return list;
}

void TypeDescriptionBuilder::appendMetadataList(ArrayObject* list, PoolObject* pool, uint32_t position) {
    if (!position || !pool) return;
    const uint8_t* p = pool->buffer().data + position;
    const uint32_t count = PackedInteger::readU30(p);
    for (uint32_t k = 0; k < count; k++) {
        const uint32_t index = PackedInteger::readU30(p);
        if (ScriptObject* o = describeOneMetadata(pool, index)) push(list, o->atom());
    }
}

ScriptObject* TypeDescriptionBuilder::describeOneMetadata(PoolObject* pool, uint32_t index) {
    if (index >= pool->metadataPositions.size()) return nullptr;
    const uint8_t* p = pool->buffer().data + pool->metadataPositions[index];
    auto poolString = [&](uint32_t i) -> String* {
        String* s = i < pool->stringCount() ? pool->stringAt(i) : nullptr;
        return s ? s : key(kEmpty);
    };
    String* name = poolString(PackedInteger::readU30(p));
    // The core library's binding metadata is not shown.
    if (pool->isBuiltin && (name == core_->kstr_Version || String::equals(name, key(kNative)) ||
                            String::equals(name, key(kApi))))
        return nullptr;
    const uint32_t count = PackedInteger::readU30(p);
    std::vector<uint32_t> keys(count), values(count);
    for (uint32_t i = 0; i < count; i++) keys[i] = PackedInteger::readU30(p);
    for (uint32_t i = 0; i < count; i++) values[i] = PackedInteger::readU30(p);
    ScriptObject* o = newObject();
    set(o, kName, name->atom());
    ArrayObject* items = newArray();
    set(o, kValue, items->atom());
    for (uint32_t i = 0; i < count; i++) {
        ScriptObject* item = newObject();
        push(items, item->atom());
        set(item, kKey, poolString(keys[i])->atom());
        set(item, kValue, poolString(values[i])->atom());
    }
    return o;
}

String* TypeDescriptionBuilder::classNameOf(Atom value) {
    Traits* t = traitsOfValue(value, 0);
    return t ? qualifiedName(t) : nullptr;
}

String* TypeDescriptionBuilder::superclassNameOf(Atom value) {
    Traits* t = traitsOfValue(value, 0);
    if (!t) return nullptr;
    Traits* u = t->itraits ? t->itraits.get() : t;
    Traits* base = u->base();
    if (!base || base == core_->builtinTraits(QvmCore::kTraitsClass)) return nullptr;
    return qualifiedName(base);
}

} // namespace qvmplus
