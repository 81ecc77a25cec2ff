// The static descriptor of a block compiled ahead of time, laid into the
// executable by the translator next to the tables it names: the block's
// digest and bytecode (kept for names, types and metadata), the compiled code
// of each method with the invoker through which generic calls reach it, the
// interface-lookup functions of its classes, the compiled initializers of
// activations, the pool indices of the static name records and the
// Vector.<T> types its code names. Every table is
// constant data shared by all VM cores; what a core fills in for a block (its
// global environment, its static name records) is kept per core
// (AotBlockSlots).
//
// The native method and native class tables of a class library block are
// separate (AotNativeMethod, NativeClassEntry): the block's binding record
// (BlockNativeInfo) indexes them while the block is read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace qvmplus {

class MethodEnv;

// The digest that names a compiled block: the SHA-1 of its stripped bytecode.
using AotBlockDigest = std::array<uint8_t, 20>;

// The generic form of a call into compiled or native code: the receiver and
// the arguments, already in their native forms, in uniform 8-byte slots
// (receiver in slot 0); the native result in one word (a double as its bits).
// The translator generates one per signature shape for compiled methods, and
// one per native method (its thunk).
using NativeCallProc = uintptr_t (*)(MethodEnv* env, int32_t argc, uint64_t* args);

// Where a function of a compiled block lies: its byte offset from the base
// its table names, 0 for none. The translator writes its tables of functions
// in this form, as differences the linker resolves, so that they are read-only
// data a start-up reads in place: a table of addresses would be written over
// at every start of a position-independent program, page by page.
using AotCodeOffset = int32_t;

// The base of tables made at run time from addresses (a test's, a host's):
// a byte of this executable's read-only data, which every function of the
// executable lies within 2 GB of.
extern const char kAotRunTimeBase;

// The offset of code from base; aborts where it does not fit.
AotCodeOffset aotCodeOffset(const void* base, const void* code);
// The address at offset from base (null for 0).
inline const void* aotCodeAt(const void* base, AotCodeOffset offset) {
    return offset ? static_cast<const char*>(base) + offset : nullptr;
}

// One entry of the method code table, by method index: the compiled code (a
// C++ function with the method's native signature) and its invoker, as
// offsets from the table's base (AotBlockInfo::codeBase); both 0 for a method
// without compiled code (natives, interface methods).
struct AotMethodCode {
    AotCodeOffset code = 0;
    AotCodeOffset invoker = 0;

    AotMethodCode() = default;
    // An entry made at run time, from kAotRunTimeBase.
    AotMethodCode(const void* code, NativeCallProc invoker);
};
// The translator writes the rows as 32-bit words in this order.
static_assert(sizeof(AotMethodCode) == 8 && offsetof(AotMethodCode, invoker) == 4);

// Maps a global interface-method id to the dispatch id of the class's
// implementing method.
using AotInterfaceLookup = uint32_t (*)(uint32_t interfaceMethodId);

// The compiled initializer of a method's activation object: the method index
// the translator gave it (-1: none) and its code (0: none).
struct AotActivationInit {
    int32_t methodIndex = -1;
    // From the method code table's base.
    AotCodeOffset code = 0;

    AotActivationInit() = default;
    // An entry made at run time, from kAotRunTimeBase.
    AotActivationInit(int32_t methodIndex, const void* code);
};
static_assert(sizeof(AotActivationInit) == 8 && offsetof(AotActivationInit, code) == 4);

// One line record of a compiled method's debug information.
struct AotLineEntry {
    int32_t line = 0;
    uint32_t codeOffset = 0;
};

// Debug information of one method of a compiled block; string indices are
// the block's, 0 for none.
struct AotMethodDebugInfo {
    int32_t registerCount = 0;
    int32_t scopeDepth = 0;
    uint32_t sourceFileName = 0;
    // registerCount name indices (or none).
    const uint32_t* registerNames = nullptr;
    int32_t lineCount = 0;
    const AotLineEntry* lines = nullptr;
};

// One entry of the specialised-vector table: a Vector.<T> type the block's
// code names, by the pool multiname of the type and by its element type T,
// the entry's key: any type (Vector.<*>), a class named by a pool
// multiname, or the type of another entry (a vector of vectors). Each VM
// core keeps the instance Traits of the type per entry (AotBlockSlots),
// recorded by type application or found on the first use of the entry.
struct AotVectorType {
    enum class Key : uint8_t { kAny, kName, kEntry };
    Key key = Key::kAny;
    // The multiname of T (kName) or the index of T's entry (kEntry).
    uint32_t keyIndex = 0;
    uint32_t typeName = 0;
};

// One method info of the block's bytes as the translator wrote them: where
// it starts, and its name's string index above its flags byte.
struct AotMethodHeader {
    uint32_t position = 0;
    uint32_t nameAndFlags = 0;

    uint32_t name() const { return nameAndFlags >> 8; }
    uint8_t flags() const { return uint8_t(nameAndFlags); }
};

// Where the translator wrote the entries of the block's bytes that a reader
// would otherwise walk one by one to find the next: the string pool's length
// fields and the multiname pool's kind bytes (entries 1 on), the method
// infos; each with the position after its section's last entry. A reader of
// those very bytes takes them from here. A table the translator did not
// write is empty.
struct AotBlockLayout {
    std::span<const uint32_t> strings;
    uint32_t stringsEnd = 0;
    std::span<const uint32_t> multinames;
    uint32_t multinamesEnd = 0;
    std::span<const AotMethodHeader> methods;
    uint32_t methodsEnd = 0;
};

struct AotBlockInfo {
    AotBlockDigest digest{};
    // The block's bytes. The names of a block read from these very bytes
    // are views of them, not copies: they must outlast every core that
    // read the block (the emitted blocks' static arrays do).
    const uint8_t* bytecode = nullptr;
    size_t bytecodeLength = 0;
    // Per method index, when the block was compiled with debug information
    // (empty otherwise).
    std::span<const AotMethodDebugInfo> debugRecords;
    // Per method index, including the methods the translator appended.
    std::span<const AotMethodCode> methodCode;
    // What the method code table's offsets count from.
    const void* codeBase = &kAotRunTimeBase;
    // Per class index: null for a class that implements no interface.
    std::span<const AotInterfaceLookup> interfaceLookups;
    // Per method index (or empty).
    std::span<const AotActivationInit> activationInits;
    // The pool's multiname indices of the static name records compiled code
    // passes to the late-bound property operations (record k decodes entry
    // k; each VM core keeps its own records, see AotBlockSlots).
    std::span<const uint32_t> staticMultinameIndices;
    // The pool's multiname indices of the names compiled code finds as
    // definitions through the definition cache (cache slot k caches the
    // global object that defines entry k).
    std::span<const uint32_t> definitionNameIndices;
    // The specialised-vector table.
    std::span<const AotVectorType> vectorTypes;
    // How many call sites the compiled code records its callees at (see
    // CallSiteCache.h).
    uint32_t callSiteCount = 0;
    // How many sites read or write plain Objects by run-time names (see
    // AotNameCache in CallSiteCache.h).
    uint32_t nameSiteCount = 0;
    // How many sites call function values through a record of the last one
    // (see AotFunctionSite in CallSiteCache.h).
    uint32_t functionSiteCount = 0;
    // How many runs of property sites share one proof of their receiver's
    // layout (see AotLayoutRun in CallSiteCache.h).
    uint32_t layoutRunCount = 0;
    // Where the bytecode's entries lie (the translator's appended methods
    // have no method info).
    AotBlockLayout layout;

    uint32_t methodCount() const { return uint32_t(methodCode.size()); }
    // A method's compiled code and its invoker (null: none); i below
    // methodCount().
    const void* code(uint32_t i) const { return aotCodeAt(codeBase, methodCode[i].code); }
    NativeCallProc invoker(uint32_t i) const {
        return reinterpret_cast<NativeCallProc>(
            const_cast<void*>(aotCodeAt(codeBase, methodCode[i].invoker)));
    }
    uint32_t classCount() const { return uint32_t(interfaceLookups.size()); }
};

} // namespace qvmplus
