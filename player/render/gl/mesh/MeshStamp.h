// Stamps naming the contents of a mesh's arrays: each stamp is new, never
// given before, so two draws with the same stamps read the same points
// and indices wherever the arrays moved to since.
#pragma once

#include <cstdint>

namespace player {

uint64_t nextMeshStamp();

} // namespace player
