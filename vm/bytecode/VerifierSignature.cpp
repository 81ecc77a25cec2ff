#include "vm/bytecode/VerifierSignature.h"

#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/Traits.h"
#include "vm/core/PackedInteger.h"
#include "vm/core/QvmCore.h"

namespace qvmplus {

namespace {

// The reader has checked the method entries; reads stay inside the buffer
// all the same.
struct Cursor {
    const uint8_t* p;
    const uint8_t* end;
    uint32_t u30() { return PackedInteger::readU30Bounded(p, end); }
    uint8_t u8() { return p < end ? *p++ : 0; }
};

} // namespace

VerifierSignature::VerifierSignature(MethodInfo* m, ReaderToplevel* toplevel) {
    PoolObject* pool = m->pool();
    // A method the VM made has no entry in the block: no parameters, a
    // void result, the declaring type as receiver.
    if (m->isSynthesized()) {
        name_ = "?";
        paramTypes_.assign(1, m->declaringTraits());
        returnType_ = pool->core()->builtinTraits(QvmCore::kTraitsVoid);
        return;
    }
    const ScriptBuffer& buf = pool->buffer();
    Cursor c{buf.data + m->infoPosition(), buf.data + buf.size};
    paramCount_ = int(c.u30());
    uint32_t returnIndex = c.u30();
    std::vector<uint32_t> typeIndexes(static_cast<size_t>(paramCount_));
    for (auto& t : typeIndexes) t = c.u30();
    uint32_t nameIndex = c.u30();
    uint8_t flags = c.u8();
    if (flags & MethodInfo::kHasOptional) optionalCount_ = int(c.u30());
    if (optionalCount_ > paramCount_) optionalCount_ = paramCount_;
    extras_ = (flags & (MethodInfo::kNeedRest | MethodInfo::kNeedArguments | MethodInfo::kIgnoreRest)) != 0;

    name_ = PoolObject::textOf(pool->methodNameAt(uint32_t(m->index())));
    if (name_.empty() && nameIndex && nameIndex < pool->stringCount())
        name_ = PoolObject::textOf(pool->stringAt(nameIndex));
    if (name_.empty()) name_.push_back('?');

    paramTypes_.assign(size_t(paramCount_) + 1, nullptr);
    // The receiver: the declaring type; a function's receiver can be anything.
    paramTypes_[0] = m->declaringTraits();
    for (int i = 0; i < paramCount_; i++)
        paramTypes_[size_t(i) + 1] = pool->resolveTypeByIndex(typeIndexes[size_t(i)], toplevel, false);
    returnType_ = pool->resolveTypeByIndex(returnIndex, toplevel, true);
    if (returnType_ == PoolObject::kAmbiguous) returnType_ = nullptr;
    for (auto& t : paramTypes_)
        if (t == PoolObject::kAmbiguous) t = nullptr;
}

} // namespace qvmplus
