#include "vm/bytecode/PoolObject.h"

#include <cmath>
#include <cstring>

#include "vm/bytecode/LoaderCore.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/Traits.h"

namespace qvmplus {

Traits* const PoolObject::kAmbiguous = reinterpret_cast<Traits*>(~uintptr_t(0));

namespace {

// A u30 from bytes the reader has already checked.
uint32_t readTrustedU30(const uint8_t*& p) {
    uint32_t result = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        uint8_t b = *p++;
        result |= uint32_t(b & 0x7F) << shift;
        if (!(b & 0x80)) break;
    }
    return result;
}

// Deep enough for any sensible Vector nesting, shallow enough for the
// native stack.
constexpr int kMaxTypeNesting = 200;
thread_local int typeNesting = 0;

struct NestingScope {
    NestingScope() { typeNesting++; }
    ~NestingScope() { typeNesting--; }
};

}  // namespace

ScriptBuffer ScriptBuffer::copyOf(const uint8_t* bytes, size_t size) {
    auto owned = std::make_shared<std::vector<uint8_t>>(bytes, bytes + size);
    return ScriptBuffer{owned->data(), owned->size(), owned};
}

std::string QbcMultiname::displayName() const {
    std::string n = hasName ? std::string(name) : std::string("*");
    if (!isNamespaceSet() && ns && !ns->uri.empty()) return ns->uri + "." + n;
    return n;
}

Traits* Traits::make(PoolObject* pool, Traits* base, uint32_t nativeSize, uint32_t nativeSlotOffset,
                     uint32_t position, PositionKind kind) {
    return pool->adopt(std::unique_ptr<Traits>(new Traits(pool, base, nativeSize, nativeSlotOffset, position, kind)));
}

std::string Traits::displayName() const {
    if (name.empty() && !ns) return "(null)";
    if (ns && !ns->uri.empty()) return ns->uri + "." + name;
    return name;
}

PoolObject::PoolObject(LoaderCore* core, ScriptBuffer buffer, int32_t apiVersion)
    : core_(core), buffer_(std::move(buffer)), apiVersion_(apiVersion) {
    if (buffer_.size >= 4) std::memcpy(&version_, buffer_.data, 4);
    doubles.push_back(std::nan(""));
    makeStringTable(1);
}

PoolObject::~PoolObject() = default;

Traits* PoolObject::adopt(std::unique_ptr<Traits> t) { return ownedTraits_.emplace_back(std::move(t)).get(); }
MethodInfo* PoolObject::adopt(std::unique_ptr<MethodInfo> m) { return ownedMethods_.emplace_back(std::move(m)).get(); }
const QbcNamespace* PoolObject::adopt(std::unique_ptr<QbcNamespace> ns) {
    return ownedNamespaces_.emplace_back(std::move(ns)).get();
}
const QbcNamespaceSet* PoolObject::adopt(std::unique_ptr<QbcNamespaceSet> s) {
    return ownedSets_.emplace_back(std::move(s)).get();
}

void PoolObject::makeStringTable(uint32_t count) { strings_.assign(count < 1 ? 1 : count, StringEntry{}); }

void PoolObject::clearStrings() {
    for (StringEntry& e : strings_) e = StringEntry{};
}

std::string_view PoolObject::stringAt(uint32_t i) const {
    const StringEntry& e = strings_[i];
    if (e.decoded || e.position == 0) return e.text;
    // Strings refer to the block's bytes in place; the pool holds the buffer.
    const uint8_t* p = buffer_.data + e.position;
    uint32_t length = readTrustedU30(p);
    e.text = std::string_view(reinterpret_cast<const char*>(p), length);
    e.decoded = true;
    return e.text;
}

void PoolObject::decodeMultiname(uint32_t offset, QbcMultiname& out) const {
    out = QbcMultiname{};
    const uint8_t* p = base() + offset;
    uint8_t kind = *p++;
    auto readName = [&] {
        uint32_t s = readTrustedU30(p);
        if (s) {
            out.name = stringAt(s);
            out.hasName = true;
        }
    };
    switch (kind) {
    case 0x0D:
        out.flags |= QbcMultiname::kAttribute;
        [[fallthrough]];
    case 0x07:
        out.flags |= QbcMultiname::kQualified;
        out.ns = namespaces[readTrustedU30(p)];
        readName();
        break;
    case 0x10:
        out.flags |= QbcMultiname::kAttribute;
        [[fallthrough]];
    case 0x0F:
        out.flags |= QbcMultiname::kQualified | QbcMultiname::kRuntimeNamespace;
        readName();
        break;
    case 0x12:
        out.flags |= QbcMultiname::kAttribute;
        [[fallthrough]];
    case 0x11:
        out.flags |= QbcMultiname::kQualified | QbcMultiname::kRuntimeNamespace | QbcMultiname::kRuntimeName;
        break;
    case 0x0E:
        out.flags |= QbcMultiname::kAttribute;
        [[fallthrough]];
    case 0x09:
        out.flags |= QbcMultiname::kNamespaceSet;
        readName();
        out.nsset = namespaceSets[readTrustedU30(p)];
        break;
    case 0x1C:
        out.flags |= QbcMultiname::kAttribute;
        [[fallthrough]];
    case 0x1B:
        out.flags |= QbcMultiname::kNamespaceSet | QbcMultiname::kRuntimeName;
        out.nsset = namespaceSets[readTrustedU30(p)];
        break;
    case 0x1D: {
        uint32_t baseIndex = readTrustedU30(p);
        readTrustedU30(p);  // parameter count, checked to be 1
        uint32_t param = readTrustedU30(p);
        decodeMultiname(multinameOffsets[baseIndex], out);
        out.flags |= QbcMultiname::kTypeParameter;
        out.typeParameter = param;
        break;
    }
    default:
        break;
    }
}

void PoolObject::multinameAt(uint32_t i, QbcMultiname& out, ReaderToplevel* toplevel) const {
    if (i == 0 || i >= multinameCount()) {
        if (toplevel) toplevel->raiseError(VerifyError::kVerifyError, 1032, {std::to_string(i), std::to_string(multinameCount())});
        out = QbcMultiname{};
        return;
    }
    decodeMultiname(multinameOffsets[i], out);
    if (toplevel && (out.isAttribute() || out.isRuntime() || !out.hasName || !out.hasNamespace() ||
                     (!out.isQualified() && !isBuiltin)))
        toplevel->raiseError(VerifyError::kVerifyError, 1033, {std::to_string(i)});
}

const std::vector<QbcMultiname>& PoolObject::precomputedMultinames() const {
    if (!precomputed_) {
        auto table = std::make_unique<std::vector<QbcMultiname>>(multinameCount());
        for (uint32_t i = 1; i < multinameCount(); i++) decodeMultiname(multinameOffsets[i], (*table)[i]);
        precomputed_ = std::move(table);
    }
    return *precomputed_;
}

Traits* PoolObject::findType(const QbcMultiname& name) const {
    if (!name.hasName) return nullptr;
    auto findOne = [&](const QbcNamespace* ns) -> Traits* {
        if (!ns) return nullptr;
        if (domain)
            if (Traits* t = domain->findType(name.name, ns)) return t;
        if (Traits* t = named.findType(name.name, ns)) return t;
        return pendingDomain.findType(name.name, ns);
    };
    Traits* found = nullptr;
    for (size_t i = 0; i < name.namespaceCount(); i++) {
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
        if (toplevel) toplevel->raiseError(VerifyError::kVerifyError, 1032, {std::to_string(i), std::to_string(multinameCount())});
        return nullptr;
    }
    QbcMultiname name;
    decodeMultiname(multinameOffsets[i], name);
    Traits* t = findType(name);
    if (t == kAmbiguous) {
        if (toplevel) toplevel->raiseError(VerifyError::kReferenceError, 1008, {name.displayName()});
        return kAmbiguous;
    }
    if (t && name.isParameterized()) {
        if (typeNesting >= kMaxTypeNesting) {
            if (toplevel) toplevel->raiseError(VerifyError::kVerifyError, 1107, {});
            return nullptr;
        }
        NestingScope nesting;
        Traits* param = resolveTypeByIndex(name.typeParameter, toplevel, false);
        t = resolveParameterizedType(toplevel, t, param);
    }
    if (!t) {
        if (!toplevel) {
            core_->console += "class not found: " + name.displayName() + " index=" + std::to_string(i) + "\n";
            return nullptr;
        }
        toplevel->raiseError(VerifyError::kVerifyError, 1014, {name.displayName()});
    }
    if (!voidAllowed && toplevel && t == core_->builtins.voidType)
        toplevel->raiseError(VerifyError::kVerifyError, 1022, {});
    return t;
}

Traits* PoolObject::resolveParameterizedType(ReaderToplevel*, Traits* base, Traits* param) {
    const LoaderCore::Builtins& b = core_->builtins;
    if (!base || base != b.vector) return nullptr;
    if (!param || param == kAmbiguous || param->builtinType == 0) return b.vectorObject;
    if (param == b.intType) return b.vectorInt;
    if (param == b.number) return b.vectorDouble;
    if (param == b.uintType) return b.vectorUint;
    std::string fullName = "Vector.<" + param->displayName() + ">";
    PoolObject* owner = param->pool();
    if (Traits* t = owner->named.findType(fullName, base->ns)) return t;
    Traits* made = Traits::make(owner, b.vectorObject, b.vectorObject ? b.vectorObject->nativeSize() : 0,
                                b.vectorObject ? b.vectorObject->nativeSlotOffset() : 0, 0, Traits::kInstance);
    made->ns = base->ns;
    made->name = fullName;
    made->flags = Traits::kFinal;
    owner->named.types[DefinitionTable::key(made->name, made->ns)] = made;
    return made;
}

bool PoolObject::isLegalDefaultForType(uint8_t code, const QbcValue& v) {
    switch (code) {
    case 0: return true;
    case 2: return v.kind == QbcValue::kBoolean;
    case 7:
        return v.kind == QbcValue::kInt || (v.kind == QbcValue::kUint && v.u <= 0x7FFFFFFF) ||
               (v.kind == QbcValue::kDouble && v.d == double(int32_t(v.d)) && std::fabs(v.d) <= 2147483648.0);
    case 10: return v.kind == QbcValue::kNull || v.kind == QbcValue::kNamespace;
    case 12: return v.kind == QbcValue::kInt || v.kind == QbcValue::kUint || v.kind == QbcValue::kDouble;
    case 13: return v.kind != QbcValue::kUndefined;
    case 16: return v.kind == QbcValue::kNull || v.kind == QbcValue::kString;
    case 17:
        return v.kind == QbcValue::kUint || (v.kind == QbcValue::kInt && v.i >= 0) ||
               (v.kind == QbcValue::kDouble && v.d >= 0 && v.d <= 4294967295.0 && v.d == std::floor(v.d));
    default: return v.kind == QbcValue::kNull;
    }
}

QbcValue PoolObject::legalDefaultValue(ReaderToplevel* toplevel, uint32_t index, uint8_t kind, Traits* type) {
    uint8_t code = type ? type->builtinType : 0;
    QbcValue v;
    if (index == 0) {
        switch (code) {
        case 0: v.kind = QbcValue::kUndefined; break;
        case 2: v.kind = QbcValue::kBoolean; break;
        case 7: v.kind = QbcValue::kInt; break;
        case 17: v.kind = QbcValue::kUint; break;
        case 10: v.kind = QbcValue::kNull; break;
        case 12: v.kind = QbcValue::kDouble; v.d = std::nan(""); break;
        case 16: v.kind = QbcValue::kNull; v.isNullString = true; break;
        default: v.kind = QbcValue::kNull; break;
        }
        return v;
    }
    auto inRange = [&](size_t count) {
        if (index < count) return true;
        if (toplevel) toplevel->raiseError(VerifyError::kVerifyError, 1032, {std::to_string(index), std::to_string(count)});
        return false;
    };
    bool known = true;
    switch (kind) {
    case 0x01:
        if (!inRange(stringCount())) return v;
        v.kind = QbcValue::kString;
        v.string = stringAt(index);
        break;
    case 0x03:
        if (!inRange(ints.size())) return v;
        v.kind = QbcValue::kInt;
        v.i = ints[index];
        break;
    case 0x04:
        if (!inRange(uints.size())) return v;
        v.kind = QbcValue::kUint;
        v.u = uints[index];
        break;
    case 0x06:
        if (!inRange(doubles.size())) return v;
        v.kind = QbcValue::kDouble;
        v.d = doubles[index];
        break;
    case 0x05: case 0x08: case 0x16: case 0x17: case 0x18: case 0x19: case 0x1A:
        if (!inRange(namespaces.size())) return v;
        v.kind = QbcValue::kNamespace;
        v.ns = namespaces[index];
        break;
    case 0x0A: v.kind = QbcValue::kBoolean; v.boolean = false; break;
    case 0x0B: v.kind = QbcValue::kBoolean; v.boolean = true; break;
    case 0x0C: v.kind = QbcValue::kNull; break;
    default: known = false; break;
    }
    if (known && isLegalDefaultForType(code, v)) return v;
    if (!toplevel) return QbcValue{};
    if (!type) toplevel->raiseError(VerifyError::kVerifyError, 1107, {});
    toplevel->raiseError(VerifyError::kVerifyError, 1102, {type->displayName()});
}

bool PoolObject::hasMetadataNamed(uint32_t position, std::string_view name) const {
    const uint8_t* p = buffer_.data + position;
    uint32_t count = readTrustedU30(p);
    for (uint32_t k = 0; k < count; k++) {
        uint32_t m = readTrustedU30(p);
        if (m >= metadataPositions.size()) continue;
        const uint8_t* q = buffer_.data + metadataPositions[m];
        uint32_t s = readTrustedU30(q);
        if (s != 0 && s < stringCount() && stringAt(s) == name) return true;
    }
    return false;
}

std::string PoolObject::methodNameAt(uint32_t i) const {
    if (!core_->keepMethodNames || i >= methodNames.size()) return {};
    int32_t entry = methodNames[i];
    if (entry < 0) {
        const QbcMultiname& mn = precomputedMultinames()[uint32_t(-entry)];
        const QbcNamespace* ns = mn.namespaceCount() ? mn.namespaceAt(0) : nullptr;
        std::string n(mn.name);
        if (ns && ns->kind == QbcNamespace::kPublic && !ns->uri.empty()) return ns->uri + "::" + n;
        return n;
    }
    if (entry > 0 && uint32_t(entry) < stringCount()) return std::string(stringAt(uint32_t(entry)));
    return {};
}

}  // namespace qvmplus
