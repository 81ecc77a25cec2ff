// A list of pointers to reference-counted objects: every entry holds one
// count, taken when the element enters and given back when it leaves
// (removal, setLength, clear, destroy). Moves keep counts unchanged.
#pragma once

#include "vm/core/ListImpl.h"
#include "vm/core/TracedListHelpers.h"

namespace qvmplus {

template <class T>
using RCList = ListImpl<T*, RCListHelper<T>>;

} // namespace qvmplus
