// A binding word: bits 0-2 the kind, bits 3 and up the id. The word 0 is no
// binding; all ones marks an ambiguous name. The object model's traits give
// the kinds their meaning.
#pragma once

#include <cstdint>

namespace qvmplus {

struct Binding_;
using Binding = const Binding_*;

inline const Binding kBindNone = nullptr;
inline const Binding kBindAmbiguous = reinterpret_cast<Binding>(~uintptr_t(0));

} // namespace qvmplus
