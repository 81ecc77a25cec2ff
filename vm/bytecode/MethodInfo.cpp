#include "vm/bytecode/MethodInfo.h"

#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/Traits.h"
#include "vm/core/QvmCore.h"

namespace qvmplus {

namespace {

uint32_t readTrustedU30(const uint8_t*& p) {
    uint32_t result = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        uint8_t b = *p++;
        result |= uint32_t(b & 0x7F) << shift;
        if (!(b & 0x80)) break;
    }
    return result;
}

}  // namespace

MethodInfo* MethodInfo::create(int index, PoolObject* pool, uint32_t infoPosition, uint8_t flags,
                               const NativeMethodRecord* native) {
    return makeExact<MethodInfo>(pool->core()->gc(), index, pool, infoPosition, flags, native);
}

uint32_t MethodInfo::paramCount() const {
    if (synthesized_) return 0;
    const uint8_t* p = pool_->buffer().data + infoPosition_;
    return readTrustedU30(p);
}

Traits* MethodInfo::returnType(ReaderToplevel* toplevel) const {
    if (synthesized_) return nullptr;
    const uint8_t* p = pool_->buffer().data + infoPosition_;
    readTrustedU30(p);
    Traits* t = pool_->resolveTypeByIndex(readTrustedU30(p), toplevel, true);
    return t == PoolObject::kAmbiguous ? nullptr : t;
}

Traits* MethodInfo::paramType(uint32_t i, ReaderToplevel* toplevel) const {
    if (synthesized_) return nullptr;
    const uint8_t* p = pool_->buffer().data + infoPosition_;
    const uint32_t n = readTrustedU30(p);
    if (i >= n) return nullptr;
    readTrustedU30(p);
    for (uint32_t k = 0; k < i; k++) readTrustedU30(p);
    Traits* t = pool_->resolveTypeByIndex(readTrustedU30(p), toplevel, false);
    return t == PoolObject::kAmbiguous ? nullptr : t;
}

uint32_t MethodInfo::optionalCount() const {
    if (synthesized_ || !(flags_ & kHasOptional)) return 0;
    const uint8_t* p = pool_->buffer().data + infoPosition_;
    const uint32_t n = readTrustedU30(p);
    for (uint32_t k = 0; k < n + 1; k++) readTrustedU30(p);  // return and parameter types
    readTrustedU30(p);                                       // name
    ++p;                                                     // flags
    return readTrustedU30(p);
}

std::string MethodInfo::displayName() const {
    if (synthesized_) return "?()";
    const uint8_t* p = pool_->buffer().data + infoPosition_;
    const uint32_t n = readTrustedU30(p);
    for (uint32_t k = 0; k < n + 1; k++) readTrustedU30(p);
    const uint32_t name = readTrustedU30(p);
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

}  // namespace qvmplus
