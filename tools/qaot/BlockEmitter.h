// Writes the descriptor of a translated block: the block's bytes and SHA-1
// digest, one invoker per signature shape of its compiled methods, the method
// code table by method index, where the block's entries lie (its layout),
// and the 24-byte reference content carries in the block's place; and, from
// the block's native metadata, its native tables and the thunks through
// which generic calls reach its natives.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qbc {
struct Block;
}

namespace qvmplus::qaot {

struct CompiledMethod {
    uint32_t index;
    // The function's declaration as the method translator wrote it.
    std::string declaration;
};

// The descriptor's tables besides the method code.
struct DescriptorTables {
    // Per class index: the interface lookup's (interface-method id, table
    // word) pairs in id order; empty for a class without one.
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> interfaceLookups;
    // (method index, index of its activation initializer), in method order.
    std::vector<std::pair<uint32_t, uint32_t>> activationInits;
    // Pool multiname indices: the static name records, and the names found
    // as definitions through the definition cache.
    std::vector<uint32_t> staticMultinames;
    std::vector<uint32_t> definitionNames;
    // The specialised-vector table: per entry its key kind (0 any type, 1 a
    // pool multiname, 2 another entry), the key's index, the type's pool
    // multiname and its display name.
    struct VectorType {
        uint8_t key;
        uint32_t keyIndex;
        uint32_t typeName;
        std::string display;
    };
    std::vector<VectorType> vectorTypes;
    // The call sites that record their callee.
    uint32_t callSiteCount = 0;
    // The sites that cache plain Objects' properties by run-time names.
    uint32_t nameSiteCount = 0;
    // The sites that call function values through a record of the last one.
    uint32_t functionSiteCount = 0;
    // The runs of property sites that share one layout proof.
    uint32_t layoutRunCount = 0;
    // Where the written block's entries lie (AotBlockLayout): string length
    // fields, multiname kind bytes, and per method info its position and its
    // name index above its flags byte; each section's end. An empty table is
    // written as none.
    std::vector<uint32_t> stringPositions;
    uint32_t stringsEnd = 0;
    std::vector<uint32_t> multinamePositions;
    uint32_t multinamesEnd = 0;
    std::vector<std::pair<uint32_t, uint32_t>> methodHeaders;
    uint32_t methodsEnd = 0;
};

class BlockEmitter {
public:
    // The names the descriptor file defines, declared in the block's header
    // (ns the block's namespace).
    static std::string declarations(const std::string& ns);
    // The assembler's name of a function or table name of the block's
    // namespace ns: the C++ name with the namespace's :: as dots, which no
    // C++ name holds. The block's tables name its functions by it.
    static std::string symbolOf(const std::string& ns, const std::string& name);
    // A declaration of a compiled function of the block ("R m1(T1 a,
    // MethodEnv* env)") that gives it its assembler name, hidden from other
    // modules so that its table's offsets bind in a shared library too.
    static std::string named(const std::string& ns, const std::string& declaration);
    // A compiled function's declaration as the type of a pointer to it:
    // "R m1(T1 a, MethodEnv* env)" gives "R (*)(T1, MethodEnv*)".
    static std::string pointerTypeOf(const std::string& declaration);
    // The descriptor file of the block: header is the block's header (which
    // declares methods, in index order), ns the namespace of the functions.
    // The native method and class tables of the block, from the native
    // metadata of its classes and methods, with one thunk per native method
    // calling the C++ implementation (declared by nativeHeaders) with its real
    // signature, and the block's library record. A native method whose C++
    // name cannot be told is listed in errors; one the C++ side does not
    // define fails the compilation of the file, naming it.
    static std::string natives(const std::string& header, const std::string& ns, const qbc::Block& block,
                               const std::vector<std::string>& nativeHeaders,
                               std::vector<std::string>& errors);
    // The class indices whose native metadata names a C++ class object.
    static std::vector<uint32_t> classesWithOwnObject(const qbc::Block& block);
    static std::string descriptor(const std::string& header, const std::string& ns,
                                  const std::vector<uint8_t>& bytes, uint32_t methodCount,
                                  const std::vector<CompiledMethod>& methods, const DescriptorTables& tables);
    // The 16-bit run table of an interface lookup: runs {count, skip,
    // count words} of consecutive ids, the skip counted from the first id of
    // the run before (from 0 for the first), ended by a count of 0.
    static std::vector<uint16_t> runTable(const std::vector<std::pair<uint32_t, uint32_t>>& pairs);
};

} // namespace qvmplus::qaot
