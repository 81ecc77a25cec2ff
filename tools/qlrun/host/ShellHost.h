// Runs one compiled-in QL3 program: a VM core of its own, the builtin block
// started, the runner's native library bound over it, and the program's block
// read by its reference and its entry script run. Used by the programs the
// runner links and by the expected-output suite.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qvmplus {

struct AotBlockInfo;

class ShellHost {
public:
    // How the program's core is set up. The runner always attaches its
    // debugger; a harness may run a program without one, or give texts to
    // error numbers of its own, as an embedder adds its own errors.
    struct Options {
        bool debugger = true;
        // Error numbers and their texts, shown (as the core's own texts are)
        // while a debugger is attached.
        std::vector<std::pair<int32_t, std::string>> messages;
    };

    // The status a program ends with: 0 after its entry script returned, 1
    // after an error no handler caught (its report appended to report).
    static int run(const AotBlockInfo& program, const uint8_t* reference, size_t referenceLength,
                   const std::vector<std::string>& arguments, std::string& report);
    static int run(const AotBlockInfo& program, const uint8_t* reference, size_t referenceLength,
                   const std::vector<std::string>& arguments, const Options& options, std::string& report);
};

} // namespace qvmplus
