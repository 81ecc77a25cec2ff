// Fuzz target: any bytes that parse as a QL3 file are compiled. The compiler
// must finish without a crash, a hang or a sanitizer report; a block it
// produces must read back and walk cleanly.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/qlc/gen/tests/GenSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qlc::test::Compiled c = qlc::test::compile(std::string(reinterpret_cast<const char*>(data), size));
    if (c.block) {
        std::string fault = qlc::test::checkBodies(*c.block);
        if (!fault.empty()) {
            std::fprintf(stderr, "body fault: %s\n", fault.c_str());
            std::abort();
        }
    }
    return 0;
}
