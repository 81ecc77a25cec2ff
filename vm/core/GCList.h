// A list of managed pointers: elements are traced exactly and stored through
// the write barrier.
#pragma once

#include "vm/core/ListImpl.h"
#include "vm/core/TracedListHelpers.h"

namespace qvmplus {

template <class T>
using GCList = ListImpl<T*, GCListHelper<T>>;

} // namespace qvmplus
