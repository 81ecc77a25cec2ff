// qaot, the ahead-of-time translator's command line.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/qaot/BlockTranslator.h"

namespace {

const char* kUsage =
    R"(usage: qaot [-I IMPORT.qbc]... [--name NAME] [--parts N] [--keep-going]
            [--native-header FILE]... [--no-natives] [--no-interrupt-checks]
            -o OUTDIR BLOCK.qbc
       qaot --shared-headers FILE

Translates every method body of a QBC block into C++: one function per
method in the compiled form, declared in OUTDIR/NAME.h and defined in
OUTDIR/NAME-0.cpp .. OUTDIR/NAME-(N-1).cpp; the block's descriptor (its
stripped bytes, digest, method code table and invokers) in
OUTDIR/NAME-block.cpp, its native tables and thunks in OUTDIR/NAME-natives.cpp
and the 24 bytes content carries in the block's place in OUTDIR/NAME.ref.

  -I FILE      a block the input imports (read first, in order, into the
               builtin domain); without one the input is a builtin block
  --name NAME  file stem and namespace (qvmplus::aot::NAME); default the
               input's file name without its extension
  --parts N    spread the functions over N source files (default 1)
  -o OUTDIR    where the files go (made when missing)
  --keep-going write the methods that translate even when others use an
               instruction the translator cannot express yet; those are
               listed as warnings and the status is 0
  --native-header FILE
               a C++ header declaring native halves, included by the thunks
  --no-natives write no native tables (for blocks whose natives have no
               C++ halves)
  --no-interrupt-checks
               leave out the interrupt polls at method entries and loop
               back-edges (to measure their cost: such code runs on past a
               time-out or a stop request)
  --shared-headers FILE
               write the headers every translated file reads into FILE, as
               one header to precompile, and translate nothing
  --help       this text

A body that fails verification, or that uses an instruction the translator
cannot express yet, is reported with its method's name; the status is then 1
and no file is written.
)";

} // namespace

int main(int argc, char** argv) {
    qvmplus::qaot::Options options;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        auto value = [&](const char* what) -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "qaot: " << a << " needs " << what << "\n" << kUsage;
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (a == "--shared-headers") {
            const std::string file = value("a file");
            std::ofstream out(file, std::ios::binary);
            out << qvmplus::qaot::BlockTranslator::sharedHeaders();
            out.close();
            if (!out) {
                std::cerr << "qaot: cannot write " << file << "\n";
                return 1;
            }
            return 0;
        } else if (a == "--keep-going") {
            options.keepGoing = true;
        } else if (a == "--no-natives") {
            options.noNatives = true;
        } else if (a == "--no-interrupt-checks") {
            options.noInterruptChecks = true;
        } else if (a == "--native-header") {
            options.nativeHeaders.push_back(value("a file"));
        } else if (a == "-I") {
            options.imports.push_back(value("a file"));
        } else if (a == "-o") {
            options.outputDir = value("a directory");
        } else if (a == "--name") {
            options.name = value("a name");
        } else if (a == "--parts") {
            const std::string n = value("a count");
            char* end = nullptr;
            const long parts = std::strtol(n.c_str(), &end, 10);
            if (!end || *end || parts < 1 || parts > 1000) {
                std::cerr << "qaot: --parts needs a count from 1 to 1000\n";
                return 2;
            }
            options.parts = int(parts);
        } else if (!a.empty() && a[0] == '-') {
            std::cerr << "qaot: unknown option " << a << "\n" << kUsage;
            return 2;
        } else if (options.input.empty()) {
            options.input = a;
        } else {
            std::cerr << "qaot: more than one input block\n" << kUsage;
            return 2;
        }
    }
    if (options.input.empty() || options.outputDir.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    std::string diagnostics;
    const int status = qvmplus::qaot::BlockTranslator::run(options, diagnostics);
    std::cerr << diagnostics;
    return status;
}
