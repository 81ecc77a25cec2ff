// A list of atoms, the dense storage of script arrays and object vectors.
// Counted atoms hold a count; released entries hold the null atom 1.
#pragma once

#include "vm/core/Atom.h"
#include "vm/core/ListImpl.h"
#include "vm/core/TracedListHelpers.h"

namespace qvmplus {

using AtomList = ListImpl<Atom, AtomListHelper>;

} // namespace qvmplus
