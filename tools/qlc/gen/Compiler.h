// The QL3 compiler's middle and back end: resolves the names and static types
// of the parsed files against their own definitions and those of the blocks
// they are compiled against, reports semantic errors, and generates one QBC
// block (pools, method signatures, metadata, classes, scripts and bodies).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/qbcfile/Block.h"
#include "tools/qlc/front/Parser.h"

namespace qlc {

class DiagnosticEngine;
class SourceManager;

class Compiler {
public:
    Compiler(const SourceManager& sources, DiagnosticEngine& diags);
    ~Compiler();

    // A block whose definitions the sources may use (`-I`). Blocks are
    // searched in the order they were added, after the sources' own
    // definitions.
    void addImport(const qbc::Block& block);

    // The order of the block's classes: qualified names ("pkg:Name", or
    // "Name" in the unnamed package) placed first, in this order; the
    // block's other classes follow in the default order. A class listed
    // before its base class or one of its interfaces is an error.
    void setClassOrder(std::vector<std::string> names);
    // Names of the class order that the sources do not define (errors of the
    // last compile()).
    const std::vector<std::string>& classOrderErrors() const;

    // Compiles the files into one block: one script per file, in order (the
    // last is the block's entry script). Nothing when errors were reported.
    std::optional<qbc::Block> compile(const std::vector<ParsedFile>& files);

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace qlc
