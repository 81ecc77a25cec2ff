// The table of an expected-output suite's cases, one compiled block each
// (generated into the build by nimbra_case_suite), ended by a row of nulls.
#pragma once

#include <cstdint>

#include "vm/bytecode/AotBlockInfo.h"

namespace qvmplus {

struct CaseBlock {
    const char* name;
    const AotBlockInfo* block;
    const uint8_t* reference;
};

extern const CaseBlock kCaseBlocks[];

} // namespace qvmplus
