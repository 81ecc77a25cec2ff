// The table of the content suite's cases (generated: ContentCaseTable.cpp
// of the build).
#pragma once

#include <cstdint>

#include "vm/bytecode/AotBlockInfo.h"

namespace qvmplus {

struct ContentCase {
    const char* name;
    const AotBlockInfo* block;
    const uint8_t* reference;
};

// Ended by an entry without a name.
extern const ContentCase kContentCases[];

} // namespace qvmplus
