#include "vm/bytecode/MethodInfo.h"

#include <string>
#include <vector>

#include "gc/GC-inline.h"
#include "vm/bytecode/BlockNativeInfo.h"
#include "vm/bytecode/ExecMgrHooks.h"
#include "vm/bytecode/MethodSignature.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/Traits.h"
#include "vm/core/PackedInteger.h"
#include "vm/core/QCache.h"
#include "vm/core/QvmCore.h"
#include "vm/core/StringBuffer.h"
#include "vm/core/VerifyError.h"

namespace qvmplus {

// Every method of a block has one, made when the block is read.
static_assert(sizeof(MethodInfo) <= 128, "a method's record fits the collector's 128-byte size class");

MethodInfo::MethodInfo(int index, PoolObject* pool, uint32_t infoPosition, uint8_t flags,
                       const NativeMethodEntry* record)
    : index_(index), pool_(pool), infoPosition_(infoPosition), flags_(flags) {
    if (!record) {
        flags_ |= kNoNativeBinding;
        return;
    }
    // The record is the reader's: only its words are kept.
    thunk_ = record->thunk;
    code_ = record->handler;
    entryKind_ = record->adjust == 1 ? 1 : 0;
}

MethodInfo* MethodInfo::create(int index, PoolObject* pool, uint32_t infoPosition, uint8_t flags,
                               const NativeMethodEntry* record) {
    MethodInfo* m = makeExact<MethodInfo>(pool->core()->gc(), index, pool, infoPosition, flags, record);
    if (ExecMgrHooks* mgr = ExecMgrHooks::of(pool->core())) mgr->attachNativeCode(m);
    return m;
}

uint32_t MethodInfo::paramCount() const {
    if (synthesized_) return 0;
    const uint8_t* p = pool_->buffer().data + infoPosition_;
    return PackedInteger::readU30(p);
}

Traits* MethodInfo::returnType(ReaderToplevel* toplevel) const {
    if (synthesized_) return nullptr;
    const uint8_t* p = pool_->buffer().data + infoPosition_;
    PackedInteger::readU30(p);
    Traits* t = pool_->resolveTypeByIndex(PackedInteger::readU30(p), toplevel, true);
    return t == PoolObject::kAmbiguous ? nullptr : t;
}

Traits* MethodInfo::paramType(uint32_t i, ReaderToplevel* toplevel) const {
    if (synthesized_) return nullptr;
    const uint8_t* p = pool_->buffer().data + infoPosition_;
    const uint32_t n = PackedInteger::readU30(p);
    if (i >= n) return nullptr;
    PackedInteger::readU30(p);
    for (uint32_t k = 0; k < i; k++) PackedInteger::readU30(p);
    Traits* t = pool_->resolveTypeByIndex(PackedInteger::readU30(p), toplevel, false);
    return t == PoolObject::kAmbiguous ? nullptr : t;
}

uint32_t MethodInfo::optionalCount() const {
    if (synthesized_ || !(flags_ & kHasOptional)) return 0;
    if (flags_ & kAllParamsOptional) return paramCount();
    const uint8_t* p = pool_->buffer().data + infoPosition_;
    const uint32_t n = PackedInteger::readU30(p);
    for (uint32_t k = 0; k < n + 1; k++) PackedInteger::readU30(p); // return and parameter types
    PackedInteger::readU30(p);                                      // name
    ++p;                                                            // flags
    return PackedInteger::readU30(p);
}

std::string MethodInfo::displayName() const {
    if (synthesized_) return "?()";
    const uint8_t* p = pool_->buffer().data + infoPosition_;
    const uint32_t n = PackedInteger::readU30(p);
    for (uint32_t k = 0; k < n + 1; k++) PackedInteger::readU30(p);
    const uint32_t name = PackedInteger::readU30(p);
    if (name == 0 || name >= pool_->stringCount()) return "?()";
    return PoolObject::textOf(pool_->stringAt(name)) + "()";
}

const uint8_t MethodInfo::kEmptyInitBody[8] = {0x02, 0x01, 0x01, 0x01, 0x01, 0x47, 0x00, 0x00};

const uint8_t* MethodInfo::body() const {
    if (synthesized_) return kEmptyInitBody;
    return bodyPosition_ ? pool_->buffer().data + bodyPosition_ : nullptr;
}

MethodInfo* MethodInfo::makeSynthesizedInit(PoolObject* pool, Traits* declaringType, int index) {
    // No method_info in the block: no signature, no native binding, a body.
    MethodInfo* m = create(index, pool, 0, 0, nullptr);
    m->synthesized_ = true;
    m->setDeclaringTraits(declaringType);
    return m;
}

bool MethodInfo::setDeclaringTraits(Traits* t) {
    if (declaringTraits_ && declaringTraits_ != t) {
        QvmCore* core = pool_->core();
        if (core->isVerboseFor(VMSettings::kVerboseParse, this)) {
            const std::string line = "WARNING: method " + PoolObject::textOf(name()) +
                                     " was already bound to " + declaringTraits_->displayName() + "\n";
            core->console.writeCString(line.c_str());
        }
        return false;
    }
    declaringTraits_ = t;
    return true;
}

// ---- Names

bool MethodInfo::isTraitsInit() const {
    const Traits* d = declaringTraits_;
    if (!d) {
        const ScopeTypeChain* chain = declaringScope.get();
        d = chain ? chain->traits() : nullptr;
    }
    return d && d->init.get() == this;
}

String* MethodInfo::buildName(Traits* declarer, bool withNamespace) const {
    QvmCore* core = pool_->core();
    String* own = index_ >= 0 ? pool_->methodNameAt(uint32_t(index_)) : nullptr;
    if (!core->settings.keepMethodNames || (!own && !declarer)) {
        const std::string n = "MethodInfo-" + std::to_string(index_);
        return core->stringFromUTF8(n.data(), int32_t(n.size()));
    }
    if (own && own->length() == 0) own = core->internStaticLatin1("<anonymous>");
    if (!declarer) return own;
    StringBuffer out(core->gc());
    declarer->printName(out, withNamespace);
    std::string d = PoolObject::textOf(out.toString(core));
    // The typed vectors' own names.
    static const char* const kVectorNames[][2] = {{"Vector.<Number>", "Vector$double"},
                                                  {"Vector.<int>", "Vector$int"},
                                                  {"Vector.<uint>", "Vector$uint"},
                                                  {"Vector.<*>", "Vector$object"}};
    for (const auto& v : kVectorNames)
        if (d == v[0]) d = v[1];
    if (declarer->init.get() == this) {
        if (declarer->positionKind() == Traits::kClass)
            d += "cinit";
        else if (declarer->positionKind() == Traits::kScript)
            d += "$init";
    } else if (own) {
        d += has(kGetter) ? "/get " : has(kSetter) ? "/set " : "/";
        d += PoolObject::textOf(own);
    }
    return core->stringFromUTF8(d.data(), int32_t(d.size()));
}

String* MethodInfo::name(bool withNamespace) const {
    Traits* d = declaringTraits_;
    if (!d && declaringScope.get()) d = declaringScope->traits();
    return buildName(d, withNamespace);
}

// ---- Signatures

MethodSignature* MethodInfo::getMethodSignature() {
    if (signature_)
        if (auto* s = signature_->get<MethodSignature>()) return s;
    return makeSignature();
}

MethodSignature* MethodInfo::makeSignature() {
    MethodSignature* s = buildSignature(nullptr);
    signature_ = HXgc::GC::weakRefFor(s);
    pool_->core()->signatureCache()->insert(s);
    return s;
}

MethodSignature* MethodInfo::buildSignature(ReaderToplevel* toplevel) {
    QvmCore* core = pool_->core();
    HXgc::GC* gc = core->gc();
    Traits* receiver =
        declaringTraits_ ? declaringTraits_.get() : core->builtinTraits(QvmCore::kTraitsObject);
    if (synthesized_) {
        // Made by the VM: no parameters, returns nothing, an empty frame.
        MethodSignature* s = MethodSignature::create(gc, 0, 0);
        s->setReturnType(core->builtinTraits(QvmCore::kTraitsVoid));
        s->setReceiverType(declaringTraits_);
        s->maxStack = 2;
        s->localCount = 1;
        s->frameSize = 4;
        return s;
    }
    const uint8_t* base = pool_->buffer().data;
    const uint8_t* p = base + infoPosition_;
    const uint32_t paramCount = PackedInteger::readU30(p);
    const uint32_t returnIndex = PackedInteger::readU30(p);
    const uint8_t* typesAt = p;
    for (uint32_t k = 0; k < paramCount; k++) PackedInteger::readU30(p);
    PackedInteger::readU30(p); // name
    ++p;                       // flags
    Traits* ret = pool_->resolveTypeByIndex(returnIndex, toplevel, true);
    if (ret == PoolObject::kAmbiguous) ret = nullptr;
    std::vector<Traits*> types(paramCount);
    uint32_t untyped = 0;
    for (uint32_t k = 0; k < paramCount; k++) {
        Traits* t = pool_->resolveTypeByIndex(PackedInteger::readU30(typesAt), toplevel, false);
        if (t == PoolObject::kAmbiguous) t = nullptr;
        if (!t) untyped++;
        types[k] = t;
    }
    if (untyped == paramCount) flags_ |= kAllParamsUntyped;
    // The function-closure rule, once, when resolved as a function.
    if (toplevel && has(kResolvingAsFunction) && !has(kResolved)) {
        if (paramCount == 0)
            mark(kIgnoreRest);
        else if (!has(kHasOptional) && untyped == paramCount && !ret)
            mark(kHasOptional | kIgnoreRest | kAllParamsOptional);
    }
    const bool allOptional = has(kAllParamsOptional);
    const uint32_t optionalCount = allOptional               ? paramCount
                                   : (flags_ & kHasOptional) ? PackedInteger::readU30(p)
                                                             : 0;

    MethodSignature* s = MethodSignature::create(gc, paramCount, optionalCount);
    s->setReturnType(ret);
    s->setReceiverType(receiver);
    for (uint32_t k = 0; k < paramCount; k++) s->setParamType(k + 1, types[k]);
    if (allOptional)
        for (uint32_t k = 0; k < optionalCount; k++) s->setOptionalValue(k, undefinedAtom);
    for (uint32_t k = 0; !allOptional && k < optionalCount; k++) {
        const uint32_t index = PackedInteger::readU30(p);
        const uint8_t kind = *p++;
        Traits* type = s->paramType(paramCount - optionalCount + k + 1);
        s->setOptionalValue(k, pool_->legalDefaultValue(toplevel, index, kind, type));
    }
    s->isNative = has(kNative);
    s->allowsExtraArgs = has(kNeedRest) || has(kNeedArguments) || has(kIgnoreRest);
    if (const uint8_t* b = bodyPosition_ ? base + bodyPosition_ : nullptr) {
        s->maxStack = PackedInteger::readU30(b);
        s->localCount = PackedInteger::readU30(b);
        const uint32_t initScope = PackedInteger::readU30(b);
        const uint32_t maxScope = PackedInteger::readU30(b);
        PackedInteger::readU30(b); // code length
        s->codePosition = uint32_t(b - base);
        s->scopeDepth = maxScope - initScope;
        s->frameSize = (s->maxStack + s->localCount + s->scopeDepth + 1) & ~1u;
    }
    return s;
}

void MethodInfo::ensureResolved(ReaderToplevel* toplevel) {
    if (has(kResolved)) return;
    MethodSignature* s = buildSignature(toplevel);
    // The counts are unsigned: a scope depth below zero wraps.
    if (!has(kNative) && int32_t(s->scopeDepth) < 0 && toplevel)
        toplevel->raiseError(VerifyError::kVerifyError, kCorruptQbcError, {});
    if (s->receiverType() && s->receiverType()->isInterface()) clear(kNoNativeBinding);
    mark(kResolved);
    signature_ = HXgc::GC::weakRefFor(s);
    pool_->core()->signatureCache()->insert(s);
    if (ExecMgrHooks* mgr = ExecMgrHooks::of(pool_->core())) mgr->setNativeInvokers(this, s);
}

void MethodInfo::resolveAsFunction(ReaderToplevel* toplevel, ScopeTypeChain* chain) {
    if (declaringTraits_) toplevel->raiseError(VerifyError::kVerifyError, kCorruptQbcError, {});
    mark(kResolvingAsFunction);
    ensureResolved(toplevel);
    declaringScope = chain;
}

MethodSignature* MethodSignature::create(HXgc::GC* gc, uint32_t paramCount, uint32_t optionalCount) {
    const size_t bytes =
        sizeof(MethodSignature) + paramCount * sizeof(Traits*) + optionalCount * sizeof(HXgc::GCAtomSlot);
    void* memory = gc->allocate(bytes, HXgc::GC::kZero | HXgc::GC::kContainsPointers | HXgc::GC::kFinalize |
                                           HXgc::GC::kExact);
    return new (memory) MethodSignature(paramCount, optionalCount);
}

void MethodSignature::setParamType(uint32_t i, Traits* t) {
    HXgc::GC::collectorOf(this)->barrierStore(this, &types()[i - 1], t);
}

bool MethodSignature::gcTrace(HXgc::GC* gc, size_t cursor) {
    QCachedItem::gcTrace(gc, cursor);
    if (cursor != 0) return false;
    traceFields(gc, returnType_, receiverType_);
    for (uint32_t i = 0; i < paramCount_; i++) gc->tracePointer(types()[i]);
    for (uint32_t k = 0; k < optionalCount_; k++) values()[k].trace(gc);
    return false;
}

} // namespace qvmplus
