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

    // Compiles the files into one block: one script per file, in order (the
    // last is the block's entry script). Nothing when errors were reported.
    std::optional<qbc::Block> compile(const std::vector<ParsedFile>& files);

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace qlc
