// qbcdump: prints a QBC block's pools, metadata, methods, classes, scripts
// and disassembled method bodies in the assembler's text form.
//   qbcdump [--strict] FILE.qbc
#include "tools/qbcdump/BlockPrinter.h"
#include "tools/qbcfile/BlockReader.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    std::string input;
    bool strict = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::printf("usage: qbcdump [--strict] FILE.qbc\n"
                        "Prints the block's pools, metadata, methods, classes, scripts and method bodies\n"
                        "in qasm's text form; --strict also checks instructions, control flow and counts.\n");
            return 0;
        }
        if (a == "--strict")
            strict = true;
        else if (input.empty() && a[0] != '-')
            input = a;
        else
            input.clear(), argc = 0;
    }
    if (input.empty()) {
        std::fprintf(stderr, "usage: qbcdump [--strict] FILE.qbc\n");
        return 2;
    }
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "qbcdump: cannot read %s\n", input.c_str());
        return 1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (auto id = qbc::BlockReader::readReference(bytes)) {
        std::printf("; compiled-block reference, identifier ");
        for (uint8_t b : *id) std::printf("%02x", b);
        std::printf("\n");
        return 0;
    }
    try {
        qbc::ReadOptions options = strict ? qbc::ReadOptions::strictly() : qbc::ReadOptions();
        std::string text = qbcdump::BlockPrinter::print(qbc::BlockReader::read(bytes, options));
        std::fwrite(text.data(), 1, text.size(), stdout);
    } catch (const qbc::FormatError& e) {
        std::fprintf(stderr, "qbcdump: %s: %s\n", input.c_str(), e.what());
        return 1;
    }
    return 0;
}
