#include "vm/bytecode/MethodInfo.h"

#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/Traits.h"
#include "vm/core/PackedInteger.h"
#include "vm/core/QvmCore.h"

namespace qvmplus {

MethodInfo* MethodInfo::create(int index, PoolObject* pool, uint32_t infoPosition, uint8_t flags,
                               const NativeMethodRecord* native) {
    return makeExact<MethodInfo>(pool->core()->gc(), index, pool, infoPosition, flags, native);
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

} // namespace qvmplus
