// Fuzz target: any bytes that parse as a QL3 file are compiled. The compiler
// must finish without a crash, a hang or a sanitizer report; a block it
// produces must read back and walk cleanly.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/qlc/gen/tests/GenSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qlc::test::Compiled c;
    try {
        c = qlc::test::compile(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const qbc::FormatError& e) {
        // A string escape of a lone surrogate keeps its 16-bit unit, which
        // the block's strict reading refuses as UTF-8 (tests/ql3's
        // string_surrogates.ql); any other refusal is a fault of the writer.
        if (std::string(e.what()).find("is not valid UTF-8") == std::string::npos) {
            std::fprintf(stderr, "the block does not read back: %s\n", e.what());
            std::abort();
        }
        return 0;
    }
    if (c.block) {
        std::string fault = qlc::test::checkBodies(*c.block);
        if (!fault.empty()) {
            std::fprintf(stderr, "body fault: %s\n", fault.c_str());
            std::abort();
        }
    }
    return 0;
}
