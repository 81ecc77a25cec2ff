// Fuzz target: any bytes are parsed as a QL3 file. The parser must finish
// without a crash, a hang or a sanitizer report, and the tree it returns
// (after error recovery too) must have consistent positions and print.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/qlc/front/tests/TestSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qlc::test::Parsed p(std::string(reinterpret_cast<const char*>(data), size));
    std::string fault = qlc::test::checkTree(p.sources, p.id, p.file.program);
    if (!fault.empty()) {
        std::fprintf(stderr, "tree fault: %s\n", fault.c_str());
        std::abort();
    }
    std::string dump = qlc::AstPrinter().print(p.file.program);
    for (const qlc::Diagnostic& d : p.diags.diagnostics()) dump += p.diags.format(d);
    return dump.empty() ? 1 : 0;
}
