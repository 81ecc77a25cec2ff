// A list of pointers to reference-counted objects: every entry holds one
// count, taken when the element enters and given back when it leaves
// (removal, setLength, clear, destroy). Moves keep counts unchanged.
#pragma once

#include "vm/core/ListImpl.h"
#include "vm/core/TracedListHelpers.h"

namespace qvmplus {

template <class T>
using RCList = ListImpl<T*, RCListHelper<T>>;

// Counted objects that a C++ scope keeps alive while it works on them. Only
// a count keeps such an object from the zero-count reaper: a managed-pointer
// list counts nothing, so an element that only it names is reaped under it.
template <class T>
using HeldObjects = ScopedList<RCList<T>>;

} // namespace qvmplus
