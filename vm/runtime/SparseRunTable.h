// The interface lookup of compiled classes: each class that implements
// interfaces maps a global interface-method id to the index of the method in
// its VTable's method-table words (dispatch id + 1; 0 when the class has no
// such method) through a constant table of 16-bit runs. A run is {count,
// skip, count values}; a run of count 0 ends the table. The skip of a run is
// the distance from the first id of the previous run (from 0 for the first),
// so a run covers ids (sum of the skips so far) .. (that sum + count - 1).
#pragma once

#include <cstdint>

namespace qvmplus {

using SparseRunTable = const uint16_t*;

// The value the table holds for id, or 0.
uint32_t sparseRunLookup(int32_t id, SparseRunTable table);

} // namespace qvmplus
