// Writes the descriptor of a translated block: the block's bytes and SHA-1
// digest, one invoker per signature shape of its compiled methods, the method
// code table by method index, and the 24-byte reference content carries in
// the block's place; and, from the block's native metadata, its native
// tables and the thunks through which generic calls reach its natives.
#pragma once

#include <cstdint>
#include <string>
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

class BlockEmitter {
public:
    // The names the descriptor file defines, declared in the block's header.
    static std::string declarations();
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
    static std::string descriptor(const std::string& header, const std::string& ns,
                                  const std::vector<uint8_t>& bytes, uint32_t methodCount,
                                  const std::vector<CompiledMethod>& methods);
};

} // namespace qvmplus::qaot
