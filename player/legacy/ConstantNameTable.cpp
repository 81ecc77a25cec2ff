#include "player/legacy/ConstantNameTable.h"

#include <utility>

namespace player {

ConstantNameTable::ConstantNameTable(std::string texts, std::vector<uint32_t> offsets)
    : texts_(std::move(texts)) {
    atoms_.reserve(offsets.size());
    // Offsets are small integers: integer atoms without a collector.
    for (uint32_t offset : offsets) atoms_.push_back(ScriptAtom::fromWord(uintptr_t(offset) << 3));
}

ConstantNameTable::~ConstantNameTable() = default;

} // namespace player
