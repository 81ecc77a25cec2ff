// Drawing a native view into a script's BitmapData: the bitmap's 32-bit
// pixels are copied into a bitmap context, the view draws over them, and
// they are copied back and marked dirty.
#pragma once

#include <functional>

namespace hostcg {
class BitmapContext;
}

namespace qvmplus {

class BitmapDataObject;

// False, drawing nothing, for a bitmap without 32-bit pixels or one that
// cannot be locked. A bitmap sharing its pixels with a copy gets its own
// first, so the copy keeps what it had.
bool drawIntoBitmapData(BitmapDataObject* bitmap, const std::function<void(hostcg::BitmapContext&)>& draw);

} // namespace qvmplus
