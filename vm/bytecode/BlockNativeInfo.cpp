#include "vm/bytecode/BlockNativeInfo.h"

#include <cstdio>
#include <cstdlib>

#include "gc/GCHeap.h"
#include "vm/bytecode/QbcReader.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/QvmCore.h"

namespace qvmplus {

namespace {
// Index arrays of 2^30 entries or more are beyond the heap's object limit.
constexpr uint32_t kIndexLimit = 1u << 30;
} // namespace

const char kAotRunTimeBase = 0;

AotCodeOffset aotCodeOffset(const void* base, const void* code) {
    if (!code) return 0;
    const intptr_t d = reinterpret_cast<intptr_t>(code) - reinterpret_cast<intptr_t>(base);
    if (d == 0 || d != intptr_t(AotCodeOffset(d))) {
        std::fprintf(stderr, "fatal: a function %p too far from its table's base %p\n", code, base);
        std::abort();
    }
    return AotCodeOffset(d);
}

AotMethodCode::AotMethodCode(const void* code, NativeCallProc invoker)
    : code(aotCodeOffset(&kAotRunTimeBase, code)),
      invoker(aotCodeOffset(&kAotRunTimeBase, reinterpret_cast<const void*>(invoker))) {}

AotActivationInit::AotActivationInit(int32_t methodIndex, const void* code)
    : methodIndex(methodIndex), code(aotCodeOffset(&kAotRunTimeBase, code)) {}

AotNativeMethod::AotNativeMethod(const void* handler, uintptr_t adjust, NativeCallProc thunk,
                                 int32_t methodId)
    : handler(adjust == 1 ? AotCodeOffset(reinterpret_cast<uintptr_t>(handler))
                          : aotCodeOffset(&kAotRunTimeBase, handler)),
      thunk(aotCodeOffset(&kAotRunTimeBase, reinterpret_cast<const void*>(thunk))), methodId(methodId),
      adjust(uint32_t(adjust)) {}

BlockNativeInfo::BlockNativeInfo(QvmCore* core, const char* const* versionedPackages,
                                 const AotBlockInfo* blockInfo, uint32_t nativeMethodCount,
                                 uint32_t nativeClassCount)
    : core_(core), versionedPackages_(versionedPackages), blockInfo_(blockInfo) {
    if (nativeMethodCount >= kIndexLimit || nativeClassCount >= kIndexLimit)
        HXgc::GCHeap::abortObjectTooLarge();
    nativeMethods_.assign(nativeMethodCount, nullptr);
    nativeClasses_.assign(nativeClassCount, nullptr);
    if (core && versionedPackages) core->addVersionedUris(versionedPackages);
}

bool BlockNativeInfo::indexNativeMethods(const AotNativeMethod* table, const void* base) {
    if (!table) return true;
    for (const AotNativeMethod* e = table; e->methodId != -1; ++e)
        if (e->methodId < 0 || uint32_t(e->methodId) >= nativeMethods_.size()) return false;
    for (const AotNativeMethod* e = table; e->methodId != -1; ++e) nativeMethods_[uint32_t(e->methodId)] = e;
    nativeBase_ = base;
    return true;
}

bool BlockNativeInfo::nativeMethodFor(NativeMethodEntry& record, uint32_t i) const {
    const AotNativeMethod* e = nativeMethod(i);
    if (!e) return false;
    record.adjust = e->adjust;
    // A handler that is a virtual-function table offset is no address.
    record.handler = e->adjust == 1 ? reinterpret_cast<const void*>(uintptr_t(uint32_t(e->handler)))
                                    : aotCodeAt(nativeBase_, e->handler);
    record.thunk = reinterpret_cast<NativeCallProc>(const_cast<void*>(aotCodeAt(nativeBase_, e->thunk)));
    record.methodId = e->methodId;
    return true;
}

bool BlockNativeInfo::indexNativeClasses(const NativeClassEntry* table) {
    if (!table) return true;
    for (const NativeClassEntry* e = table; e->classId != -1; ++e)
        if (e->classId < 0 || uint32_t(e->classId) >= nativeClasses_.size()) return false;
    for (const NativeClassEntry* e = table; e->classId != -1; ++e) nativeClasses_[uint32_t(e->classId)] = e;
    return true;
}

bool BlockNativeInfo::compiledCodeFor(NativeMethodEntry& record, const void*& code,
                                      uint32_t methodIndex) const {
    record.handler = nullptr;
    record.adjust = 0;
    record.thunk = nullptr;
    code = nullptr;
    if (!blockInfo_ || methodIndex >= blockInfo_->methodCount()) return false;
    const void* entry = blockInfo_->code(methodIndex);
    if (!entry) return false;
    // The generated invoker knows the method's signature shape, its return
    // type included.
    record.thunk = blockInfo_->invoker(methodIndex);
    record.methodId = int32_t(methodIndex);
    code = entry;
    return true;
}

PoolObject* BlockNativeInfo::bindLibrary(QvmCore* core, const AotLibraryBlock& library, Domain* domain,
                                         const char* pseudoFrameName, ReaderToplevel* toplevel) {
    BlockNativeInfo record(core, library.versionedPackages, library.blockInfo, library.nativeMethodCount,
                           library.nativeClassCount);
    if (!record.indexNativeClasses(library.nativeClasses) ||
        !record.indexNativeMethods(library.nativeMethods, library.nativeBase)) {
        ReaderToplevel throwing;
        (toplevel ? toplevel : &throwing)->raiseError(VerifyError::kVerifyError, kCorruptQbcError, {});
    }
    // Left however the read ends: a refusal may travel as a plain C++
    // exception that no exception frame catches.
    struct Pseudo {
        CallStackEntry entry;
        ~Pseudo() { entry.exit(); }
    } pseudo;
    if (pseudoFrameName) pseudo.entry.enterPseudo(core, core->internStaticLatin1(pseudoFrameName));
    return record.parseBlock(domain, toplevel);
}

PoolObject* BlockNativeInfo::parseBlock(Domain* domain, ReaderToplevel* toplevel) const {
    const uint8_t* bytes = blockInfo_ ? blockInfo_->bytecode : nullptr;
    const size_t length = blockInfo_ ? blockInfo_->bytecodeLength : 0;
    return QbcReader::readBlock(core_, ScriptBuffer::inPlace(bytes, length), toplevel, domain, this, 34);
}

} // namespace qvmplus
