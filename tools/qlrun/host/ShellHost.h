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

// How ShellHost::run runs a program.
struct ShellRunOptions {
    // Above 0: the version the program was made for; its code runs under
    // that version's compatibility switches instead of the newest ones.
    int32_t contentVersion = 0;
    // A full collection on every allocation (the suite's check that
    // nothing still in use goes untraced).
    bool collectAlways = false;
    // The runner always attaches its debugger; a harness may run a program
    // without one.
    bool debugger = true;
    // Error numbers of the host's own and their texts, shown (as the core's
    // own texts are) while a debugger is attached, as an embedder adds its
    // own errors.
    std::vector<std::pair<int32_t, std::string>> messages;
    // A program's own process (the runner's executables): once the program
    // has ended, its output is flushed, the report written to standard error
    // and the process ends with the status, without taking the core and the
    // collector apart object by object (nothing a program can observe
    // happens there). A harness running programs in its own process, or a
    // leak check, leaves it off.
    bool endProcess = false;
    // The core gets a sampler that records from the start (stack samples
    // every millisecond, every new object).
    bool sampling = false;
};

class ShellHost {
public:
    // The status a program ends with: 0 after its entry script returned, 1
    // after an error no handler caught (its report appended to report),
    // kOutOfMemoryStatus after the heap's abort (report: "out of memory"
    // and the size of the request that could not be met).
    using Options = ShellRunOptions;
    static constexpr int kOutOfMemoryStatus = 4;
    static int run(const AotBlockInfo& program, const uint8_t* reference, size_t referenceLength,
                   const std::vector<std::string>& arguments, std::string& report,
                   const Options& options = {});

private:
    static int runInCollector(const AotBlockInfo& program, const uint8_t* reference, size_t referenceLength,
                              std::string& report, const Options& options);
};

} // namespace qvmplus
