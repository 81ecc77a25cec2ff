#include "vm/bytecode/Traits.h"

#include <algorithm>

#include <cstring>

#include "gc/RCObject.h"
#include "vm/bytecode/BlockNativeInfo.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/ScopeTypeChain.h"
#include "vm/bytecode/TraitsNames.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/QvmCore.h"
#include "vm/core/TraceFields.h"
#include "vm/core/TypeOps.h"

namespace qvmplus {

namespace {

// The core's view of types, installed when Traits are linked in.
String* methodDisplayName(QvmCore*, const MethodInfo* method) {
    return method->name();
}

int32_t methodIdNumber(QvmCore*, const MethodInfo* method) {
    if (method->index() < 0) return -1;
    const PoolObject* pool = method->pool();
    return method->index() + (pool && pool->methodIdBase > 0 ? pool->methodIdBase : 0);
}

const TypeOps kTypeOps = {traitsDisplayName, methodDisplayName, methodIdNumber};
[[maybe_unused]] const bool kTypeOpsInstalled = (TypeOps::install(&kTypeOps), true);

// Boolean, int, Number, Object, uint and void: the types that have their own
// machine representation in a slot or a register.
constexpr uint32_t kMachineTypeMask = 0x823084;

uint8_t codeOf(const Traits* t) {
    return t ? t->builtinType : uint8_t(BUILTIN_any);
}

const Traits::SupertypeList& emptyList() {
    static const Traits::SupertypeList empty = std::make_shared<std::vector<Traits*>>(1, nullptr);
    return empty;
}

bool beginsWith(const Traits::SupertypeList& list, const Traits* t) {
    return !list->empty() && (*list)[0] == t;
}

} // namespace

Traits* Traits::make(PoolObject* pool, Traits* base, uint32_t nativeSize, uint32_t nativeSlotOffset,
                     uint32_t position, PositionKind kind) {
    Traits* t =
        makeExact<Traits>(pool->core()->gc(), pool, base, nativeSize, nativeSlotOffset, position, kind);
    t->setUpPrimaryDisplay();
    t->setUpSecondaryList();
    return pool->adopt(t);
}

std::string Traits::displayName() const {
    if (!name && !ns) return "(null)";
    std::string n = PoolObject::textOf(name);
    if (ns && ns->uri() && ns->uri()->length() > 0) return PoolObject::textOf(ns->uri()) + "." + n;
    return n;
}

void Traits::touched() {
    HXgc::GC::collectorOf(this)->barrierHit(this);
}

bool Traits::gcTrace(HXgc::GC* gc, size_t cursor) {
    if (cursor != 0) return false;
    traceFields(gc, pool_, base_, ns, name, protectedNamespace, init, itraits, declaringScope, typeParameter,
                bindings_, metadata_);
    for (Traits* t : interfaces) gc->tracePointer(t);
    for (MethodInfo* m : methods) gc->tracePointer(m);
    for (Traits* t : primary_) gc->tracePointer(t);
    if (!countedSlotBitsInline()) gc->tracePointer(reinterpret_cast<const void*>(countedSlots_));
    if (secondary_)
        for (Traits* t : *secondary_) gc->tracePointer(t);
    initialValues_.gcTrace(gc);
    return false;
}

// ---- Counted-slot bits

bool Traits::countedBit(uint32_t n) const {
    if (countedSlotBitsInline()) return n < 32 && ((countedSlots_ >> n) & 1);
    const auto* words = reinterpret_cast<const uint32_t*>(countedSlots_);
    return n < words[0] && ((words[1 + n / 32] >> (n % 32)) & 1);
}

void Traits::setCountedSlotBits(uint32_t count, const std::vector<uint32_t>& slotWords) {
    // Bit 0 marks the inline form; bits 1 and 2 + w as described.
    if (count < 32) {
        uintptr_t bits = 1;
        if (!slotWords.empty()) bits |= 2;
        for (uint32_t w : slotWords) bits |= uintptr_t(1) << (2 + w);
        countedSlots_ = bits;
        return;
    }
    const uint32_t words = 1 + (count + 31) / 32;
    auto* array = static_cast<uint32_t*>(
        HXgc::GC::collectorOf(this)->allocate(uint32_t(words * sizeof(uint32_t)), HXgc::GC::kZero));
    array[0] = count;
    auto set = [&](uint32_t n) { array[1 + n / 32] |= 1u << (n % 32); };
    set(1);
    for (uint32_t w : slotWords) set(2 + w);
    HXgc::GC::collectorOf(this)->barrierHit(this);
    countedSlots_ = reinterpret_cast<uintptr_t>(array);
}

namespace {

// The object's vtable and count word stay when it is cleared.
constexpr uint32_t kObjectHeaderSize = sizeof(void*) + sizeof(uint32_t);

} // namespace

void Traits::clearInstance(void* object) const {
    auto* bytes = static_cast<uint8_t*>(object);
    const uint32_t tableBytes = hashTableOffset ? kInlineTableSize : 0;
    if (!hasCountedSlots()) {
        if (totalSize > kObjectHeaderSize + tableBytes)
            std::memset(bytes + kObjectHeaderSize, 0, totalSize - kObjectHeaderSize - tableBytes);
        return;
    }
    if (nativeSize_ > kObjectHeaderSize)
        std::memset(bytes + kObjectHeaderSize, 0, nativeSize_ - kObjectHeaderSize);
    const uint32_t words = (totalSize - nativeSize_ - tableBytes) / 4;
    for (uint32_t w = 0; w < words; w++) {
        uint8_t* at = bytes + nativeSize_ + 4 * w;
        if (isCountedSlotWord(w)) {
            uintptr_t value;
            std::memcpy(&value, at, sizeof value);
            // A script's global object holds its untyped slots uncounted.
            const bool counted = (value & 7) == 0 || kind_ != kScript;
            if (counted && (value & 7) <= 3 && value >= 8)
                HXgc::RCObject::decrementRef(reinterpret_cast<void*>(value & ~uintptr_t(7)));
            std::memset(at, 0, sizeof(uintptr_t));
            w += sizeof(uintptr_t) / 4 - 1;
        } else {
            std::memset(at, 0, 4);
        }
    }
}

void Traits::traceSlotArea(HXgc::GC* gc, const void* object) const {
    if (!hasCountedSlots()) return;
    const auto* bytes = static_cast<const uint8_t*>(object);
    const uint32_t tableBytes = hashTableOffset ? kInlineTableSize : 0;
    const uint32_t words = (totalSize - nativeSize_ - tableBytes) / 4;
    for (uint32_t w = 0; w < words; w++) {
        if (!isCountedSlotWord(w)) continue;
        uintptr_t value;
        std::memcpy(&value, bytes + nativeSize_ + 4 * w, sizeof value);
        const uintptr_t kind = value & 7;
        if (kind <= 3 || (kind == 7 && value < kInlineDoubleFloor))
            gc->tracePointer(reinterpret_cast<const void*>(value & ~uintptr_t(7)));
    }
}

// ---- Activation initializers of compiled methods

void Traits::ensureActivationInits() {
    auto ensure = [](MethodInfo* m) {
        if (m && m->has(MethodInfo::kNeedActivation)) ensureActivationInit(m);
    };
    ensure(init);
    for (MethodInfo* m : methods) ensure(m);
}

void Traits::ensureActivationInit(MethodInfo* m) {
    Traits* a = m->activationTraits();
    // A bodyless initializer synthesized for the untyped slots' undefined
    // gives way to the compiled one.
    if (!a || (a->init && a->init->has(MethodInfo::kHasCompiledCode))) return;
    const AotBlockInfo* aot = m->pool()->aotInfo;
    if (aot && m->index() >= 0 && size_t(m->index()) < aot->activationInits.size()) {
        const AotActivationInit& record = aot->activationInits[size_t(m->index())];
        if (record.code && record.methodIndex >= 0) {
            MethodInfo* made = MethodInfo::makeSynthesizedInit(m->pool(), a, int(record.methodIndex));
            // Its invoker, for the generic call that runs it, is in the
            // method code table beside the code (the translator appends the
            // initializers to the block's methods).
            const uint32_t at = uint32_t(record.methodIndex);
            const void* code = aotCodeAt(aot->codeBase, record.code);
            made->markCompiled(code,
                               at < aot->methodCount() && aot->code(at) == code ? aot->invoker(at) : nullptr);
            // Resolved now, so that the generic call that runs it has its
            // invokers.
            made->ensureResolved(nullptr);
            a->init = made;
        }
    }
    declareActivationScope(m);
}

ScopeTypeChain* Traits::declareActivationScope(MethodInfo* m) {
    Traits* a = m->activationTraits();
    if (!a) return nullptr;
    if (ScopeTypeChain* made = m->activationScope.get()) return made;
    if (ScopeTypeChain* made = a->declaringScope.get()) return made;
    HXgc::GC* gc = HXgc::GC::collectorOf(a);
    // The declarer's chain, as the verifier reads it for m's own body.
    ScopeTypeChain* outer =
        m->declaringTraits() ? m->declaringTraits()->declaringScope.get() : m->declaringScope.get();
    ScopeTypeChain* chain = outer ? outer->withTraits(a, gc)
                                  : ScopeTypeChain::build(gc, a, nullptr, nullptr, 0, nullptr, nullptr);
    a->declaringScope = chain;
    m->activationScope = chain;
    return chain;
}

// ---- Names

const char* Traits::positionKindName(uint8_t kind) {
    static const char* const kNames[] = {"instance",   "class",     "script", "catch",
                                         "activation", "singleton", "rt",     "interface"};
    return kind < 8 ? kNames[kind] : "?";
}

PrintWriter& Traits::printName(PrintWriter& writer, bool flag) const {
    if (!name) {
        writer.writeCString("Traits@");
        return writer.writeHex64(reinterpret_cast<uintptr_t>(this));
    }
    if (!ns) return writer.writeString(name);
    writeNamespaceQualifiedName(writer, ns, name, false, !flag);
    return writer;
}

PrintWriter& Traits::printDescription(PrintWriter& writer) const {
    if (ns && ns->uri())
        writer.writeString(ns->uri());
    else
        writer.writeCString("null");
    writer.writeCString("::");
    writer.writeString(name);
    writer.writeCString(", type:");
    writer.writeCString(positionKindName(kind_));
    writer.writeCString(",domain:@");
    const auto id = uint64_t(reinterpret_cast<uintptr_t>(pool_ ? pool_->domain.get() : nullptr));
    writer.writeHexDword(uint32_t(id >> 32));
    return writer.writeHexDword(uint32_t(id));
}

void Traits::setUpPrimaryDisplay() {
    if (!base_) {
        primary_[0] = this;
        supertypePosition_ = kind_ == kInterface ? kCachePosition : 0;
        return;
    }
    std::copy(std::begin(base_->primary_), std::end(base_->primary_), std::begin(primary_));
    uint8_t k = base_->supertypePosition_;
    if (k + 1 < kDisplaySize) {
        supertypePosition_ = uint8_t(k + 1);
        primary_[k + 1] = this;
    } else {
        supertypePosition_ = kCachePosition;
    }
}

size_t Traits::collectNewInterfaces(std::vector<Traits*>& list) {
    if (interfaces.empty()) return list.size();
    std::vector<Traits*> work{this};
    while (!work.empty()) {
        Traits* t = work.back();
        work.pop_back();
        for (Traits* e : t->interfaces) {
            if (!e) continue;
            if (base_ && base_->isSubtypeOf(e)) continue;
            if (std::find(list.begin(), list.end(), e) != list.end()) continue;
            list.push_back(e);
            work.push_back(e);
        }
    }
    return list.size();
}

void Traits::setUpSecondaryList() {
    touched();
    std::vector<Traits*> list;
    if ((kind_ == kInstance || kind_ == kInterface) && collectNewInterfaces(list) > 0) {
        flags |= kHasNewInterfaces;
        if (base_ && base_->supertypePosition_ == kCachePosition && !beginsWith(base_->secondary_, base_))
            list.push_back(base_);
        auto made = std::make_shared<std::vector<Traits*>>();
        if (base_) made->assign(base_->secondary_->begin(), base_->secondary_->end() - 1);
        made->insert(made->end(), list.begin(), list.end());
        made->push_back(nullptr);
        secondary_ = std::move(made);
        return;
    }
    if (!base_) {
        secondary_ = emptyList();
    } else if (base_->supertypePosition_ == kCachePosition && !beginsWith(base_->secondary_, base_)) {
        // The base is too deep for the display: it and its subtypes find it
        // in front of its own secondary list.
        auto made = std::make_shared<std::vector<Traits*>>();
        made->push_back(base_);
        made->insert(made->end(), base_->secondary_->begin(), base_->secondary_->end());
        base_->touched();
        base_->secondary_ = made;
        secondary_ = std::move(made);
    } else {
        secondary_ = base_->secondary_;
    }
}

void Traits::setInterfaces(std::vector<Traits*> list) {
    touched();
    interfaces = std::move(list);
    setUpSecondaryList();
}

bool Traits::isSecondarySubtypeOf(Traits* t) {
    secondaryScans_++;
    for (Traits* s : *secondary_) {
        if (!s) break;
        if (s == t) {
            positiveCache_ = t;
            return true;
        }
    }
    negativeCache_ = reinterpret_cast<uintptr_t>(t) ^ kHiddenBit;
    return false;
}

bool Traits::isMachineType(const Traits* t) {
    return t && t->builtinType < 32 && (kMachineTypeMask >> t->builtinType) & 1;
}

bool Traits::sameMachineRepresentation(const Traits* a, const Traits* b) {
    if (a == b) return true;
    auto atomLike = [](const Traits* t) {
        uint8_t c = codeOf(t);
        return c == BUILTIN_any || c == BUILTIN_object || c == BUILTIN_void;
    };
    if (atomLike(a) && atomLike(b)) return true;
    if (!a || !b) return false;
    if (isMachineType(a) || isMachineType(b)) return false;
    return true;
}

bool Traits::canHoldValueOf(const Traits* declared, const Traits* actual) {
    if (declared != actual && !sameMachineRepresentation(declared, actual)) return false;
    if (!declared) return true;
    for (const Traits* t = actual; t; t = t->base_)
        if (t == declared) return true;
    return false;
}

void Traits::resolveWithSupertypes(ReaderToplevel* toplevel) {
    if (isResolved()) return;
    std::vector<Traits*> order;
    for (Traits* t : primary_) {
        if (!t || t == this) break;
        if (!t->isResolved()) order.push_back(t);
    }
    for (Traits* s : *secondary_) {
        if (!s) break;
        if (s == this || s->isResolved()) continue;
        auto at = std::find_if(order.begin(), order.end(), [s](Traits* m) { return m->isSubtypeOf(s); });
        order.insert(at, s);
    }
    for (Traits* t : order) t->resolveSelf(toplevel);
    resolveSelf(toplevel);
}

} // namespace qvmplus
