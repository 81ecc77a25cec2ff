// The BASE table: one baseline coordinate of a script on an axis.
#pragma once

#include <cstdint>

#include "player/fonts/engine/TableStream.h"

namespace fonts {

// 1 with the coordinate in `value` when the axis lists the baseline for the
// script (or the "DFLT" script), else 0 with `value` 0.
int32_t readBaseCoordinate(FontAllocator* allocator, int32_t* err, TableStream* base, uint32_t scriptTag,
                           uint32_t baselineTag, bool vertical, int32_t* value);

} // namespace fonts
