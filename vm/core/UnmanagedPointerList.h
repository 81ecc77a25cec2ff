// A list of pointers the collector does not manage, in unmanaged storage.
#pragma once

#include <type_traits>

#include "vm/core/DataList.h"

namespace qvmplus {

template <class P>
using UnmanagedPointerList = std::enable_if_t<std::is_pointer_v<P>, DataList<P>>;

} // namespace qvmplus
