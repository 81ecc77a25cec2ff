// A table of constant names interned on first use: a block of
// NUL-terminated texts (8-bit below version 6, else UTF-8) and one atom
// per name, first the integer byte offset of its text, then the name atom
// once it was asked for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/legacy/ScriptAtom.h"

namespace player {

class ConstantNameTable {
public:
    // texts: the names, each ended by a NUL.
    ConstantNameTable(std::string texts, std::vector<uint32_t> offsets);
    ~ConstantNameTable();
    ConstantNameTable(const ConstantNameTable&) = delete;
    ConstantNameTable& operator=(const ConstantNameTable&) = delete;

    int32_t count() const { return int32_t(atoms_.size()); }
    const char* textAt(uint32_t offset) const {
        return offset < texts_.size() ? texts_.c_str() + offset : "";
    }
    ScriptAtom* atoms() { return atoms_.data(); }

private:
    std::string texts_;
    std::vector<ScriptAtom> atoms_;
};

} // namespace player
