// Arbitrary text into the assembler: it must give bytes or an AssemblyError.
#include "tools/qasm/Assembler.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        qasm::Assembler::assemble(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
    } catch (const qasm::AssemblyError&) {
    }
    return 0;
}
