// Lists of plain values kept in unmanaged storage: the integer, unsigned,
// double, 8-bit and 64-bit lists of the typed vectors and of the VM's own
// bookkeeping. Elements are stored and read back bit for bit.
#pragma once

#include "vm/core/ListData.h"
#include "vm/core/ListImpl.h"

namespace qvmplus {

template <class T>
using DataList = ListImpl<T, DataListHelper<T>>;

} // namespace qvmplus
