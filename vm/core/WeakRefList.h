// A list that does not keep its elements alive: each entry is the element's
// weak reference, and reads give the element or null once it was
// collected. removeCollectedItems drops the dead entries.
#pragma once

#include "vm/core/ListImpl.h"
#include "vm/core/TracedListHelpers.h"

namespace qvmplus {

template <class T>
using WeakRefList = ListImpl<T*, WeakRefListHelper<T>>;

} // namespace qvmplus
