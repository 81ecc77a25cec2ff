// Translates every method body of a QBC block into C++: reads the block with
// the VM's reader (after the blocks it imports, in a builtin domain), runs
// the verifier over each body with a MethodTranslator at the end of its
// chain, and lays the functions out in a header and a number of source
// files. Nothing is written unless every body translates.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvmplus::qaot {

struct Options {
    std::vector<std::string> imports; // blocks read first, in order
    std::string input;
    std::string outputDir;
    std::string name; // output file stem and namespace; default: the input's stem
    int parts = 1;    // source files the functions are spread over
    // Write the methods that translate even when others use instructions
    // the translator cannot express yet, which are listed as warnings (a
    // verification failure still writes nothing and fails).
    bool keepGoing = false;
    // C++ headers declaring the native halves of the block's classes and
    // functions, included by its native thunks.
    std::vector<std::string> nativeHeaders;
    // Write no native tables (NAME-natives.cpp), for translations whose
    // natives have no C++ halves.
    bool noNatives = false;
    // Leave out the interrupt polls of method entries and loop back-edges
    // (for measuring what they cost; such code never notices a time-out).
    bool noInterruptChecks = false;
};

struct Output {
    std::string path;
    std::string text;
};

struct Result {
    // Empty on success; else one line per failure.
    std::vector<std::string> errors;
    std::vector<Output> files;
    int methods = 0;      // bodies translated
    int untranslated = 0; // bodies that verify but use what cannot be expressed yet
    bool verifyFailed = false;
    size_t codeBytes = 0; // bytecode bytes of those bodies
};

class BlockTranslator {
public:
    // Translates the block bytes (imports as bytes too) into files: the
    // methods' header and parts, the descriptor (NAME-block.cpp), the native
    // tables and thunks (NAME-natives.cpp) and the 24-byte reference
    // (NAME.ref).
    static Result translate(const std::vector<std::vector<uint8_t>>& imports,
                            const std::vector<uint8_t>& block, const std::string& name, int parts,
                            bool keepGoing = false, const std::vector<std::string>& nativeHeaders = {},
                            bool natives = true, bool interruptChecks = true);
    // Reads the files of the options, translates, and writes the outputs
    // (none when there is an error). Returns the exit status.
    static int run(const Options& options, std::string& diagnostics);
    // The headers every translated file of a block reads, as one header:
    // compiled ahead (a precompiled header), it spares each program's
    // build their parsing.
    static std::string sharedHeaders();
};

} // namespace qvmplus::qaot
