// The table of the suite's cases (generated: CaseTable.cpp of the build).
#pragma once

#include <cstdint>

#include "vm/bytecode/AotBlockInfo.h"

namespace qvmplus {

struct Ql3Case {
    const char* name;
    const AotBlockInfo* block;
    const uint8_t* reference;
};

// Ended by an entry without a name.
extern const Ql3Case kQl3Cases[];

} // namespace qvmplus
