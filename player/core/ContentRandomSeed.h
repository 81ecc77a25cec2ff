// The seed a content runner gives the random sources of a content's toplevel
// (its Math.random), so that a run is repeatable.
#pragma once

#include <cstdint>

namespace qvmplus {
class Toplevel;
}

namespace player {

// Nothing without a toplevel or for seed 0.
void seedContentRandomSources(qvmplus::Toplevel* toplevel, uint32_t seed);

} // namespace player
