// The main of an executable the runner links: the program's block, compiled
// in under the name "program", run with the command line's arguments.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/qlrun/host/ShellHost.h"
#include "vm/bytecode/AotBlockInfo.h"
#include "vm/bytecode/AotBlockReference.h"

namespace qvmplus::aot::program {
extern const AotBlockInfo blockInfo;
extern const uint8_t blockReference[24];
} // namespace qvmplus::aot::program

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string report;
    // The process is the program's: it ends as soon as the program has.
    qvmplus::ShellHost::Options options;
    options.endProcess = true;
    // NIMBRA_SAMPLING set: the program runs sampled from the start (what
    // bench_ql3_engines compares with a plain run).
    options.sampling = std::getenv("NIMBRA_SAMPLING") != nullptr;
    const int status =
        qvmplus::ShellHost::run(qvmplus::aot::program::blockInfo, qvmplus::aot::program::blockReference,
                                qvmplus::AotBlockReference::kSize, arguments, report, options);
    std::fflush(stdout);
    std::fputs(report.c_str(), stderr);
    return status;
}
