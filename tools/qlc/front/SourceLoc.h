// A position in a source file, and a range between two positions. Every AST
// node and every diagnostic carries one.
#pragma once

#include <cstdint>

namespace qlc {

using FileId = uint32_t; // 0 names no file; SourceManager hands out ids from 1

struct SourceLoc {
    FileId file = 0;
    uint32_t offset = 0; // byte offset from the start of the file
    uint32_t line = 0;   // 1-based; 0 for an unknown position
    uint32_t column = 0; // 1-based, counted in characters (UTF-8 code points)

    bool valid() const { return line != 0; }
};

struct SourceRange {
    SourceLoc begin;
    uint32_t endOffset = 0; // byte offset just past the last byte
};

} // namespace qlc
