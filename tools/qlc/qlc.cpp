// qlc: compiles QL3 source files into a QBC block.
//
//   qlc [-I BLOCK.qbc]... FILE.ql... -o OUT.qbc
//   qlc --dump-ast FILE.ql...
//
// The files are parsed, checked against their own definitions and those of
// the blocks named with -I, and compiled into one block (one script per
// file, the last file's script being the block's entry point).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tools/qbcfile/BlockReader.h"
#include "tools/qbcfile/BlockWriter.h"
#include "tools/qlc/front/AstPrinter.h"
#include "tools/qlc/front/DiagnosticEngine.h"
#include "tools/qlc/front/LargeStack.h"
#include "tools/qlc/front/Parser.h"
#include "tools/qlc/front/SourceManager.h"
#include "tools/qlc/gen/Compiler.h"

namespace {

const char kUsage[] =
    "usage: qlc [-I BLOCK.qbc]... [--class-order FILE] FILE.ql... -o OUT.qbc\n"
    "       qlc --dump-ast FILE.ql...\n"
    "\n"
    "  -I BLOCK.qbc   compile against the definitions of this block (repeatable)\n"
    "  -o OUT.qbc     write the compiled block here\n"
    "  --class-order FILE\n"
    "                 lay the classes out in the order of FILE (one qualified name a line)\n"
    "  --dump-ast     print the syntax tree of each file\n"
    "  --help         print this help\n"
    "\n"
    "Without -o and --dump-ast, qlc checks the files and reports errors.\n";

int usageError(const std::string& message) {
    std::fprintf(stderr, "qlc: error: %s\n%s", message.c_str(), kUsage);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> inputs, imports;
    std::string output, classOrderFile;
    bool dumpAst = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--dump-ast") {
            dumpAst = true;
        } else if (a == "--class-order") {
            if (i + 1 >= argc) return usageError("missing file name after " + a);
            classOrderFile = argv[++i];
        } else if (a == "-o" || a == "-I") {
            if (i + 1 >= argc) return usageError("missing file name after " + a);
            (a == "-o" ? output : imports.emplace_back()) = argv[++i];
        } else if (a.size() > 2 && (a.compare(0, 2, "-o") == 0 || a.compare(0, 2, "-I") == 0)) {
            (a[1] == 'o' ? output : imports.emplace_back()) = a.substr(2);
        } else if (a.size() > 1 && a[0] == '-') {
            return usageError("unknown option " + a);
        } else {
            inputs.push_back(a);
        }
    }
    if (inputs.empty()) return usageError("no input files");

    qlc::SourceManager sources;
    qlc::DiagnosticEngine diags(sources);
    bool failed = false;
    qlc::Compiler compiler(sources, diags);
    for (const std::string& path : imports) {
        std::error_code ec;
        std::ifstream in(path, std::ios::binary);
        if (!in || !std::filesystem::is_regular_file(path, ec)) {
            std::fprintf(stderr, "qlc: error: cannot read block %s\n", path.c_str());
            failed = true;
            continue;
        }
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (qbc::BlockReader::readReference(bytes)) {
            std::fprintf(stderr, "qlc: error: %s is a reference to a compiled-in block, not a block\n",
                         path.c_str());
            failed = true;
            continue;
        }
        try {
            compiler.addImport(qbc::BlockReader::read(bytes));
        } catch (const qbc::FormatError& e) {
            std::fprintf(stderr, "qlc: error: %s is not a valid block: %s\n", path.c_str(), e.what());
            failed = true;
        }
    }
    if (!classOrderFile.empty()) {
        // One qualified name a line; blank lines and lines starting with '#' are skipped.
        std::ifstream in(classOrderFile);
        if (!in) {
            std::fprintf(stderr, "qlc: error: cannot read the class order %s\n", classOrderFile.c_str());
            failed = true;
        }
        std::vector<std::string> names;
        for (std::string line; std::getline(in, line);) {
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
                line.pop_back();
            size_t start = line.find_first_not_of(" \t");
            if (start == std::string::npos || line[start] == '#') continue;
            names.push_back(line.substr(start));
        }
        compiler.setClassOrder(std::move(names));
    }
    std::vector<qlc::ParsedFile> parsed;
    for (const std::string& path : inputs) {
        std::string why;
        auto id = sources.loadFile(path, &why);
        if (!id) {
            std::fprintf(stderr, "qlc: error: %s: %s\n", path.c_str(), why.c_str());
            failed = true;
            continue;
        }
        parsed.push_back(qlc::parseFile(sources, *id, diags));
    }
    std::optional<qbc::Block> block;
    if (!diags.hasErrors() && !failed && (!dumpAst || !output.empty())) block = compiler.compile(parsed);
    diags.print(std::cerr);
    for (const std::string& e : compiler.classOrderErrors()) {
        std::fprintf(stderr, "qlc: error: %s: %s\n", classOrderFile.c_str(), e.c_str());
        failed = true;
    }
    if (diags.hasErrors()) {
        size_t n = diags.errorCount();
        std::fprintf(stderr, "%zu error%s generated.\n", n, n == 1 ? "" : "s");
        failed = true;
    }
    if (dumpAst) {
        qlc::AstPrinter printer;
        // The printer walks the tree recursively, as deep as the parser nests it.
        for (const qlc::ParsedFile& f : parsed) {
            std::string text;
            qlc::runWithLargeStack([&] { text = printer.print(f.program); });
            std::cout << text;
        }
        std::cout.flush();
    }
    if (failed) return 1;
    if (!output.empty() && block) {
        std::vector<uint8_t> bytes = qbc::BlockWriter::write(*block);
        std::ofstream out(output, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        out.close();
        if (!out) {
            std::fprintf(stderr, "qlc: error: cannot write %s\n", output.c_str());
            std::remove(output.c_str());
            return 1;
        }
    }
    return 0;
}
