// The binding record of a block while it is read: which methods of the block
// are native (their entries of the block's native method table), which
// classes have native representations (their native class entries), and the
// compiled code of every other method (the block's descriptor). It lives on
// the stack of whoever loads the block, for that one read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vm/bytecode/AotBlockInfo.h"

namespace qvmplus {

class ClassClosure;
class Domain;
class PoolObject;
class QvmCore;
class ReaderToplevel;
class VTable;

// Makes the class object of a native class from its class VTable (whose
// instance VTable is set), choosing how its instances are made.
using CreateClassClosureProc = ClassClosure* (*)(VTable* cvtable);

// The binding record the reader gives a method: a native method's entry of
// its block's table (AotNativeMethod) with its addresses, or a compiled
// method's record whose thunk is the method's invoker.
struct NativeMethodEntry {
    // The native implementation (its real C++ signature), or with adjust 1
    // a byte offset into the receiver's virtual-function table.
    const void* handler = nullptr;
    uintptr_t adjust = 0;
    // The generated thunk for generic calls.
    NativeCallProc thunk = nullptr;
    // The method index within the block; -1 ends a table.
    int32_t methodId = -1;
};

// One native method of a class library block, as the translator lays its
// table out: the implementation and its thunk as offsets from the table's base
// (AotLibraryBlock::nativeBase), so that the table holds no address to write
// at a start-up.
struct AotNativeMethod {
    // The implementation (its real C++ signature), or with adjust 1 a byte
    // offset into the receiver's virtual-function table (not from the base).
    AotCodeOffset handler = 0;
    // The generated thunk for generic calls.
    AotCodeOffset thunk = 0;
    // The method index within the block; -1 ends a table.
    int32_t methodId = -1;
    uint32_t adjust = 0;

    AotNativeMethod() = default;
    // An entry made at run time, from kAotRunTimeBase.
    AotNativeMethod(const void* handler, uintptr_t adjust, NativeCallProc thunk, int32_t methodId);
};
// The translator writes the rows as 32-bit words in this order.
static_assert(sizeof(AotNativeMethod) == 16 && offsetof(AotNativeMethod, thunk) == 4 &&
              offsetof(AotNativeMethod, methodId) == 8 && offsetof(AotNativeMethod, adjust) == 12);

// One class of a class library block with a native representation.
struct NativeClassEntry {
    // Makes the class object (one generated factory per class).
    CreateClassClosureProc createClassClosure = nullptr;
    // The class index within the block; -1 ends a table.
    int32_t classId = -1;
    // Byte sizes of the native class object and instance types, and where
    // their script slots start; a size of 0 counts as no native type.
    uint16_t classSize = 0;
    uint16_t classSlotsOffset = 0;
    uint16_t instanceSize = 0;
    uint16_t instanceSlotsOffset = 0;
    // The class object overrides construction.
    uint8_t customConstruct = 0;
    // Script subclasses are checked when constructed.
    uint8_t restrictedInheritance = 0;
    // The class cannot be instantiated itself.
    uint8_t abstractBase = 0;
    // The class object is a C++ class of its own, which may answer a call of
    // the class its own way (a conversion or a new instance), not only by
    // coercing the argument as a script class does.
    uint8_t ownClassObject = 0;
};

// A class library block compiled into the executable: its descriptor, its
// native tables and the packages whose namespaces it versions.
struct AotLibraryBlock {
    const AotBlockInfo* blockInfo = nullptr;
    const char* const* versionedPackages = nullptr;
    const AotNativeMethod* nativeMethods = nullptr;
    const NativeClassEntry* nativeClasses = nullptr;
    // Method and class indices that may be native (the method count before
    // the translator appended its methods; the class count).
    uint32_t nativeMethodCount = 0;
    uint32_t nativeClassCount = 0;
    // What the native method table's offsets count from.
    const void* nativeBase = &kAotRunTimeBase;
};

class BlockNativeInfo {
public:
    // Binds a class library the way a VM core binds its libraries: a record
    // for the block, its class and then its method table indexed, the block
    // read into domain; the record is gone when this returns. With a name,
    // the read runs inside a pseudo call-stack entry of that name (for the
    // profiler). A table naming an index beyond its count is refused with
    // VerifyError 1107.
    static PoolObject* bindLibrary(QvmCore* core, const AotLibraryBlock& library, Domain* domain,
                                   const char* pseudoFrameName = nullptr, ReaderToplevel* toplevel = nullptr);

    // The record of a block with a descriptor (or none), nativeMethodCount
    // method and nativeClassCount class indices that may be native. With a
    // core and a null-terminated package list, every package is registered
    // with the core as API-versioned.
    BlockNativeInfo(QvmCore* core, const char* const* versionedPackages, const AotBlockInfo* blockInfo,
                    uint32_t nativeMethodCount, uint32_t nativeClassCount);
    // A block without natives.
    explicit BlockNativeInfo(const AotBlockInfo* blockInfo = nullptr)
        : BlockNativeInfo(nullptr, nullptr, blockInfo, 0, 0) {}
    BlockNativeInfo(const BlockNativeInfo&) = delete;
    BlockNativeInfo& operator=(const BlockNativeInfo&) = delete;

    // Index the entries of a table (ended by methodId / classId -1) by their
    // indices. An index at or above the record's count is refused (false,
    // nothing of the table indexed): a wrong table must not bind anything.
    bool indexNativeMethods(const AotNativeMethod* table, const void* base = &kAotRunTimeBase);
    bool indexNativeClasses(const NativeClassEntry* table);

    // The binding of native method i: fills record from its table entry and
    // answers true; answers false for a method the table does not name.
    bool nativeMethodFor(NativeMethodEntry& record, uint32_t i) const;
    // The compiled code of a method that is not native: fills record (its
    // thunk the method's invoker) and code and answers true; clears both and
    // answers false for a method without compiled code.
    bool compiledCodeFor(NativeMethodEntry& record, const void*& code, uint32_t methodIndex) const;

    // Reads the block's bytecode in place with this record, as a builtin
    // block (API version 34), into domain.
    PoolObject* parseBlock(Domain* domain, ReaderToplevel* toplevel = nullptr) const;

    QvmCore* core() const { return core_; }
    const char* const* versionedPackages() const { return versionedPackages_; }
    const AotBlockInfo* blockInfo() const { return blockInfo_; }
    uint32_t nativeMethodCount() const { return uint32_t(nativeMethods_.size()); }
    uint32_t nativeClassCount() const { return uint32_t(nativeClasses_.size()); }
    // A block with native indices is a class library (a builtin pool).
    bool hasNatives() const { return !nativeMethods_.empty() || !nativeClasses_.empty(); }
    // The block's bindings are known to be free of errors (the builtin block
    // compiled into the executable, which its start-up tests read with the
    // check): the reader leaves out the load-time pass that builds every
    // class's bindings only to find their errors. Traced reads and verifying
    // runs keep the pass.
    void markBindingsChecked() { bindingsChecked_ = true; }
    bool bindingsChecked() const { return bindingsChecked_; }
    const AotNativeMethod* nativeMethod(uint32_t i) const {
        return i < nativeMethods_.size() ? nativeMethods_[i] : nullptr;
    }
    const NativeClassEntry* nativeClass(uint32_t i) const {
        return i < nativeClasses_.size() ? nativeClasses_[i] : nullptr;
    }

private:
    QvmCore* core_;
    const char* const* versionedPackages_;
    const AotBlockInfo* blockInfo_;
    std::vector<const AotNativeMethod*> nativeMethods_;
    const void* nativeBase_ = &kAotRunTimeBase;
    std::vector<const NativeClassEntry*> nativeClasses_;
    bool bindingsChecked_ = false;
};

} // namespace qvmplus
