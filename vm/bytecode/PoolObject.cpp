#include "vm/bytecode/PoolObject.h"

#include <cmath>
#include <cstring>

#include "gc/RCObject.h"
#include "vm/bytecode/AotBlockInfo.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/TraitsBindings.h"
#include "vm/core/NamespaceSet.h"
#include "vm/core/PackedInteger.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/qbcformat/QbcFormat.h"

namespace qvmplus {

Traits* const PoolObject::kAmbiguous = reinterpret_cast<Traits*>(~uintptr_t(0));

namespace {

// Deep enough for any sensible Vector nesting, shallow enough for the
// native stack.
constexpr int kMaxTypeNesting = 200;
thread_local int typeNesting = 0;

struct NestingScope {
    NestingScope() { typeNesting++; }
    ~NestingScope() { typeNesting--; }
};

// A pool string is held for the pool's life: its count never changes again.
void makePermanent(String* s) {
    HXgc::RCObject::incrementRef(s);
    uint32_t& word = HXgc::RCObject::compositeOf(s);
    if (word) word |= HXgc::RCObject::kCountSticky | HXgc::RCObject::kSticky;
}

bool isHit(const Traits* t) {
    return t && t != PoolObject::kAmbiguous;
}

} // namespace

ScriptBuffer ScriptBuffer::copyOf(const uint8_t* bytes, size_t size) {
    auto owned = std::make_shared<std::vector<uint8_t>>(bytes, bytes + size);
    return ScriptBuffer{owned->data(), owned->size(), owned};
}

// ---- The string table

ConstantStringContainer* ConstantStringContainer::create(HXgc::GC* gc, PoolObject* pool, uint32_t count,
                                                         String* empty) {
    if (count < 1) count = 1;
    void* memory = gc->allocateExtra(sizeof(ConstantStringContainer), uint32_t(count * sizeof(uintptr_t)),
                                     HXgc::GC::kZero | HXgc::GC::kContainsPointers | HXgc::GC::kExact);
    auto* c = new (memory) ConstantStringContainer(pool, count);
    c->entries()[0] = reinterpret_cast<uintptr_t>(empty);
    return c;
}

bool ConstantStringContainer::gcTrace(HXgc::GC* gc, size_t cursor) {
    if (cursor == 0) gc->tracePointer(pool_);
    const uint64_t from = uint64_t(kSlice) * cursor;
    const uint64_t to = from + kSlice < count_ ? from + kSlice : count_;
    for (uint64_t i = from; i < to; ++i) {
        uintptr_t w = entries()[i];
        if (w && !isPosition(w)) gc->tracePointer(reinterpret_cast<const void*>(w));
    }
    return from + kSlice < count_;
}

void ConstantStringContainer::setString(uint32_t i, String* s) {
    // The old word is a position, never a reference to release.
    entries()[i] = 0;
    HXgc::GC::collectorOf(this)->barrierStore(this, &entries()[i], s);
}

void ConstantStringContainer::clear() {
    for (uint32_t i = 1; i < count_; ++i) entries()[i] = 0;
}

// ---- Construction

PoolObject* PoolObject::create(QvmCore* core, ScriptBuffer buffer, int32_t apiVersion) {
    PoolObject* pool = makeExact<PoolObject>(core->gc(), core, std::move(buffer), apiVersion);
    pool->makeStringTable(1);
    return pool;
}

PoolObject::PoolObject(QvmCore* core, ScriptBuffer buffer, int32_t apiVersion)
    : core_(core), buffer_(std::move(buffer)), apiVersion_(apiVersion) {
    if (buffer_.size >= 4) std::memcpy(&version_, buffer_.data, 4);
    doubles.push_back(QvmCore::vmNaN());
    namespaces.push_back(nullptr);
    namespaceSets.push_back(nullptr);
}

PoolObject::~PoolObject() {
    callSites_ = nullptr;
    nameSites_ = nullptr;
    layoutRuns_ = nullptr;
    functionSites_ = nullptr;
}

bool PoolObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    if (cursor != 0) return false;
    traceFields(gc, domain, strings_, precomputed_, definitionNames_, callSites_, nameSites_, layoutRuns_,
                functionSites_, named, lookups, pendingDomain, namespaces, heldNamespaces_, namespaceSets,
                methods, classes, scripts, madeTraits_, intAtoms_, uintAtoms_);
    return false;
}

Namespace* PoolObject::holdNamespace(Namespace* ns) {
    for (Namespace* held : heldNamespaces_)
        if (held == ns) return ns;
    heldNamespaces_.push_back(ns);
    return ns;
}

void PoolObject::makeStringTable(uint32_t count) {
    strings_ = ConstantStringContainer::create(core_->gc(), this, count, core_->kstr_empty);
}

// ---- Text

std::string PoolObject::textOf(const String* s) {
    if (!s) return {};
    UTF8StringCopy copy(const_cast<String*>(s));
    return std::string(copy.c_str(), size_t(copy.length));
}

std::string PoolObject::displayName(const Multiname& m) {
    std::string n = m.getName() ? textOf(m.getName()) : std::string("*");
    Namespace* ns = m.singleNamespace();
    if (!m.isNsset() && ns && ns->uri() && ns->uri()->length() > 0) return textOf(ns->uri()) + "." + n;
    return n;
}

// ---- Strings and multinames

String* PoolObject::stringAt(uint32_t i) const {
    ConstantStringContainer* table = strings_;
    const uintptr_t word = table->entry(i);
    if (!table->isPosition(word)) return reinterpret_cast<String*>(word);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(word);
    const uint32_t length = PackedInteger::readU30(p);
    // Copied out of the block, since the string may outlive the pool and
    // its bytes; read in place from a block compiled into the executable,
    // whose bytes live as long as the process.
    const bool lasting = aotInfo && buffer_.data == aotInfo->bytecode;
    String* s = core_->internFromUTF8(reinterpret_cast<const char*>(p), int32_t(length), lasting, false);
    makePermanent(s);
    table->setString(i, s);
    return s;
}

void PoolObject::decodeMultiname(uint32_t offset, Multiname& out, bool withName) const {
    out = Multiname();
    const uint8_t* p = base() + offset;
    uint8_t kind = *p++;
    int32_t flags = 0;
    auto readName = [&] {
        uint32_t s = PackedInteger::readU30(p);
        if (s) out.setName(withName ? stringAt(s) : core_->kstr_empty);
    };
    switch (kind) {
    case qbc::mnkind::QNameA:
        flags |= Multiname::kAttribute;
        [[fallthrough]];
    case qbc::mnkind::QName:
        flags |= Multiname::kQualified;
        out.setNamespace(namespaces[PackedInteger::readU30(p)]);
        readName();
        break;
    case qbc::mnkind::RTQNameA:
        flags |= Multiname::kAttribute;
        [[fallthrough]];
    case qbc::mnkind::RTQName:
        flags |= Multiname::kQualified | Multiname::kRuntimeNamespace;
        readName();
        break;
    case qbc::mnkind::RTQNameLA:
        flags |= Multiname::kAttribute;
        [[fallthrough]];
    case qbc::mnkind::RTQNameL:
        flags |= Multiname::kQualified | Multiname::kRuntimeNamespace | Multiname::kRuntimeName;
        break;
    case qbc::mnkind::MultinameA:
        flags |= Multiname::kAttribute;
        [[fallthrough]];
    case qbc::mnkind::Multiname:
        readName();
        out.setNamespaceSet(namespaceSets[PackedInteger::readU30(p)]);
        flags |= Multiname::kNamespaceSet;
        break;
    case qbc::mnkind::MultinameLA:
        flags |= Multiname::kAttribute;
        [[fallthrough]];
    case qbc::mnkind::MultinameL:
        out.setNamespaceSet(namespaceSets[PackedInteger::readU30(p)]);
        flags |= Multiname::kNamespaceSet | Multiname::kRuntimeName;
        break;
    case qbc::mnkind::TypeName: {
        uint32_t baseIndex = PackedInteger::readU30(p);
        PackedInteger::readU30(p); // parameter count, checked to be 1
        uint32_t param = PackedInteger::readU30(p);
        decodeMultiname(multinameOffsets[baseIndex], out, withName);
        out.setTypeParameter(param);
        return;
    }
    default:
        break;
    }
    out.setFlags(flags);
}

void PoolObject::multinameAt(uint32_t i, Multiname& out, ReaderToplevel* toplevel, bool withName) const {
    if (i == 0 || i >= multinameCount()) {
        if (toplevel)
            toplevel->raiseError(VerifyError::kVerifyError, kCpoolIndexOutOfRangeError,
                                 {std::to_string(i), std::to_string(multinameCount())});
        out = Multiname();
        return;
    }
    decodeMultiname(multinameOffsets[i], out, withName);
    if (toplevel && (out.isAttribute() || out.isRuntimeNamespace() || out.isRuntimeName() || !out.getName() ||
                     !out.hasNamespace() || (!out.isQualified() && !isBuiltin)))
        toplevel->raiseError(VerifyError::kVerifyError, kCpoolEntryWrongTypeError, {std::to_string(i)});
}

const PoolObject::MultinameTable& PoolObject::precomputedMultinames() const {
    if (!precomputed_) {
        auto clearAll = [](MultinameTable* t) {
            for (uint32_t i = 1; i < t->count(); ++i) static_cast<Multiname&>((*t)[i]) = Multiname();
        };
        MultinameTable* table = MultinameTable::create(core_->gc(), clearAll, multinameCount());
        for (uint32_t i = 1; i < multinameCount(); i++) decodeMultiname(multinameOffsets[i], (*table)[i]);
        // Filled without barriers: the table may already be marked.
        HXgc::GC::collectorOf(table)->barrierHit(table);
        precomputed_ = table;
    }
    return *precomputed_;
}

CallSiteCache* PoolObject::ensureCallSites() {
    if (!callSites_ && aotInfo && aotInfo->callSiteCount) {
        // Counted-free pointers, a code address and plain words per
        // record: zeroed records need no finalizer.
        callSites_ = CallSiteCache::create(core_->gc(), nullptr, aotInfo->callSiteCount);
    }
    return callSites_;
}

NameSiteCache* PoolObject::ensureNameSites() {
    if (!nameSites_ && aotInfo && aotInfo->nameSiteCount)
        nameSites_ = NameSiteCache::create(core_->gc(), nullptr, aotInfo->nameSiteCount);
    return nameSites_;
}

LayoutRunCache* PoolObject::ensureLayoutRuns() {
    if (!layoutRuns_ && aotInfo && aotInfo->layoutRunCount)
        layoutRuns_ = LayoutRunCache::create(core_->gc(), nullptr, aotInfo->layoutRunCount);
    return layoutRuns_;
}

FunctionSiteCache* PoolObject::ensureFunctionSites() {
    if (!functionSites_ && aotInfo && aotInfo->functionSiteCount)
        functionSites_ = FunctionSiteCache::create(core_->gc(), nullptr, aotInfo->functionSiteCount);
    return functionSites_;
}

const PoolObject::MultinameTable& PoolObject::definitionNames() const {
    if (!definitionNames_) {
        // Every record is a name (no empty record 0 here); the container
        // clears record 0 itself.
        auto clearAll = [](MultinameTable* t) {
            for (uint32_t i = 1; i < t->count(); ++i) static_cast<Multiname&>((*t)[i]) = Multiname();
        };
        MultinameTable* table = MultinameTable::create(core_->gc(), clearAll, definitionNameCount());
        for (uint32_t k = 0; k < definitionNameCount(); k++) {
            const uint32_t i = definitionNameIndices[k];
            if (i > 0 && i < multinameCount()) decodeMultiname(multinameOffsets[i], (*table)[k]);
        }
        // Filled without barriers: the table may already be marked.
        HXgc::GC::collectorOf(table)->barrierHit(table);
        definitionNames_ = table;
    }
    return *definitionNames_;
}

// ---- Types

Traits* PoolObject::findType(const Multiname& name) const {
    String* n = name.getName();
    if (!n) return nullptr;
    auto findOne = [&](const Namespace* ns) -> Traits* {
        if (!ns) return nullptr;
        if (domain)
            if (Traits* t = domain->findType(n, ns)) return t;
        if (Traits* t = named.findType(n, ns)) return t;
        return pendingDomain.findType(n, ns);
    };
    Traits* found = nullptr;
    for (int32_t i = 0; i < name.namespaceCount(); i++) {
        Traits* t = findOne(name.namespaceAt(i));
        if (!t) continue;
        if (found && found != t) return kAmbiguous;
        found = t;
    }
    return found;
}

Traits* PoolObject::resolveTypeByIndex(uint32_t i, ReaderToplevel* toplevel, bool voidAllowed) {
    if (i == 0) return nullptr;
    if (i >= multinameCount()) {
        if (toplevel)
            toplevel->raiseError(VerifyError::kVerifyError, kCpoolIndexOutOfRangeError,
                                 {std::to_string(i), std::to_string(multinameCount())});
        return nullptr;
    }
    Multiname name;
    decodeMultiname(multinameOffsets[i], name);
    Traits* t = findType(name);
    if (t == kAmbiguous) {
        if (toplevel)
            toplevel->raiseError(VerifyError::kReferenceError, kAmbiguousBindingError, {displayName(name)});
        return kAmbiguous;
    }
    if (t && name.isParameterizedType()) {
        if (typeNesting >= kMaxTypeNesting) {
            if (toplevel) toplevel->raiseError(VerifyError::kVerifyError, kCorruptQbcError, {});
            return nullptr;
        }
        NestingScope nesting;
        Traits* param = resolveTypeByIndex(name.typeParameter(), toplevel, false);
        t = resolveParameterizedType(toplevel, t, param);
    }
    if (!t) {
        if (!toplevel) {
            core_->console.writeCString("class not found: ");
            core_->console.writeCString(displayName(name).c_str());
            core_->console.writeCString(" index=");
            core_->console.writeUint(i);
            core_->console.writeCString("\n");
            return nullptr;
        }
        toplevel->raiseError(VerifyError::kVerifyError, kClassNotFoundError, {displayName(name)});
    }
    if (!voidAllowed && toplevel && t == core_->builtinTraits(QvmCore::kTraitsVoid))
        toplevel->raiseError(VerifyError::kVerifyError, kIllegalVoidTypeError, {});
    return t;
}

Traits* PoolObject::resolveParameterizedType(ReaderToplevel*, Traits* base, Traits* param) {
    QvmCore* c = core_;
    Traits* vectorObject = c->builtinTraits(QvmCore::kTraitsVectorObject);
    if (!base || base != c->builtinTraits(QvmCore::kTraitsVector)) return nullptr;
    if (!isHit(param) || param->builtinType == 0) return vectorObject;
    if (param == c->builtinTraits(QvmCore::kTraitsInt)) return c->builtinTraits(QvmCore::kTraitsVectorInt);
    if (param == c->builtinTraits(QvmCore::kTraitsNumber))
        return c->builtinTraits(QvmCore::kTraitsVectorDouble);
    if (param == c->builtinTraits(QvmCore::kTraitsUint)) return c->builtinTraits(QvmCore::kTraitsVectorUint);
    std::string fullName = "Vector.<" + param->displayName() + ">";
    String* name = c->internFromUTF8(fullName.data(), int32_t(fullName.size()));
    PoolObject* owner = param->pool();
    if (Traits* t = owner->named.findType(name, base->ns)) return t;
    Traits* made = Traits::make(owner, vectorObject, vectorObject ? vectorObject->nativeSize() : 0,
                                vectorObject ? vectorObject->nativeSlotOffset() : 0, 0, Traits::kInstance);
    made->ns = base->ns;
    made->name = name;
    // Final, and dynamic as the object family is.
    made->flags = Traits::kFinal | (vectorObject ? vectorObject->flags & Traits::kDynamic : 0);
    made->typeParameter = param;
    owner->named.types.set(DefinitionTable::key(name, made->ns), made);
    return made;
}

// ---- Default values

bool PoolObject::isLegalDefaultForType(uint8_t code, Atom v) {
    switch (code) {
    case 0:
        return true;
    case 2:
        return atomIsBoolean(v);
    case 7:
        if (atomIsIntptr(v)) return true;
        return atomIsDouble(v) && atomGetDouble(v) == double(doubleToInt32(atomGetDouble(v)));
    case 10:
        return v == nullObjectAtom || v == nullNamespaceAtom || atomIsNamespace(v);
    case 12:
        return atomIsNumber(v);
    case 13:
        return !atomIsUndefined(v);
    case 16:
        return v == nullObjectAtom || v == nullStringAtom || atomIsString(v);
    case 17:
        if (atomIsIntptr(v)) return atomGetInt(v) >= 0;
        return atomIsDouble(v) && atomGetDouble(v) == double(uint32_t(doubleToInt32(atomGetDouble(v))));
    default:
        return v == nullObjectAtom;
    }
}

Atom PoolObject::legalDefaultValue(ReaderToplevel* toplevel, uint32_t index, uint8_t kind, Traits* type) {
    const uint8_t code = type ? type->builtinType : 0;
    if (index == 0) {
        switch (code) {
        case 0:
            return undefinedAtom;
        case 2:
            return falseAtom;
        case 7:
        case 17:
            return intToAtom(0);
        case 10:
            return nullNamespaceAtom;
        case 12:
            return core_->nanAtom();
        case 16:
            return nullStringAtom;
        default:
            return nullObjectAtom;
        }
    }
    auto inRange = [&](size_t count) {
        if (index < count) return true;
        if (toplevel)
            toplevel->raiseError(VerifyError::kVerifyError, kCpoolIndexOutOfRangeError,
                                 {std::to_string(index), std::to_string(count)});
        return false;
    };
    // A number that needs a box is boxed once per constant.
    auto cached = [&](AtomMemberList& cache, size_t count, auto make) {
        if (cache.empty()) cache.assign(count, 0);
        if (!cache[index]) cache.set(index, make());
        return cache[index];
    };
    bool known = true;
    Atom v = undefinedAtom;
    switch (kind) {
    case qbc::valuekind::Utf8:
        if (!inRange(stringCount())) return undefinedAtom;
        v = stringAt(index) ? stringAt(index)->atom() : nullStringAtom;
        break;
    case qbc::valuekind::Int:
        if (!inRange(ints.size())) return undefinedAtom;
        v = fitsIntAtom(ints[index])
                ? intToAtom(ints[index])
                : cached(intAtoms_, ints.size(), [&] { return core_->allocDouble(ints[index]); });
        break;
    case qbc::valuekind::UInt:
        if (!inRange(uints.size())) return undefinedAtom;
        v = fitsIntAtom(uints[index])
                ? intToAtom(int32_t(uints[index]))
                : cached(uintAtoms_, uints.size(), [&] { return core_->allocDouble(uints[index]); });
        break;
    case qbc::valuekind::Double:
        if (!inRange(doubles.size())) return undefinedAtom;
        v = core_->doubleToAtom(doubles[index]);
        break;
    case qbc::nskind::Private:
    case qbc::nskind::Namespace:
    case qbc::nskind::PackageNamespace:
    case qbc::nskind::PackageInternal:
    case qbc::nskind::Protected:
    case qbc::nskind::Explicit:
    case qbc::nskind::StaticProtected:
        if (!inRange(namespaces.size())) return undefinedAtom;
        v = namespaces[index] ? namespaces[index]->atom() : nullNamespaceAtom;
        break;
    case qbc::valuekind::False:
        v = falseAtom;
        break;
    case qbc::valuekind::True:
        v = trueAtom;
        break;
    case qbc::valuekind::Null:
        v = nullObjectAtom;
        break;
    default:
        known = false;
        break;
    }
    if (known && isLegalDefaultForType(code, v)) return v;
    if (!toplevel) return undefinedAtom;
    if (!type) toplevel->raiseError(VerifyError::kVerifyError, kCorruptQbcError, {});
    toplevel->raiseError(VerifyError::kVerifyError, kIllegalDefaultValueError, {type->displayName()});
}

// ---- Metadata and method names

bool PoolObject::hasMetadataNamed(uint32_t position, const String* name) const {
    const uint8_t* p = buffer_.data + position;
    uint32_t count = PackedInteger::readU30(p);
    for (uint32_t k = 0; k < count; k++) {
        uint32_t m = PackedInteger::readU30(p);
        if (m >= metadataPositions.size()) continue;
        const uint8_t* q = buffer_.data + metadataPositions[m];
        uint32_t s = PackedInteger::readU30(q);
        if (s != 0 && s < stringCount() && stringAt(s) == name) return true;
    }
    return false;
}

String* PoolObject::methodNameAt(uint32_t i) const {
    if (!core_->settings.keepMethodNames || i >= methodNames.size()) return nullptr;
    int32_t entry = methodNames[i];
    if (entry < 0) {
        const Multiname& mn = precomputedMultinames()[uint32_t(-entry)];
        Namespace* ns = mn.namespaceCount() ? mn.namespaceAt(0) : nullptr;
        std::string n = textOf(mn.getName());
        if (ns && ns->kind() == Namespace::kPublic && ns->uri() && ns->uri()->length() > 0)
            n = textOf(ns->uri()) + "::" + n;
        return core_->stringFromUTF8(n.data(), int32_t(n.size()));
    }
    if (entry > 0 && uint32_t(entry) < stringCount()) return stringAt(uint32_t(entry));
    return nullptr;
}

} // namespace qvmplus
