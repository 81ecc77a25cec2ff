// A list that does not keep its elements alive: each entry is the element's
// weak reference, and reads give the element or null once it was
// collected. removeCollectedItems drops the dead entries.
#pragma once

#include "vm/core/ListImpl.h"
#include "vm/core/TracedListHelpers.h"

namespace qvmplus {

template <class T>
using WeakRefList = ListImpl<T*, WeakRefListHelper<T>>;

// Removes the first entry whose referent is object; nothing when absent.
template <class T>
void removeObject(WeakRefList<T>& list, T* object) {
    if (!object) return;
    const int32_t at = list.indexOf(object);
    if (at >= 0) list.removeAt(uint32_t(at));
}

// Drops the dead entries of source, then appends its live referents to out
// (any list with add and ensureCapacityExtra) in order.
template <class T, class OutList>
void copyLiveReferents(WeakRefList<T>& source, OutList& out) {
    out.ensureCapacityExtra(out.length(), source.length());
    source.removeCollectedItems();
    for (uint32_t i = 0; i < source.length(); i++)
        if (T* object = source.get(i)) out.add(object);
}

} // namespace qvmplus
