// The picture a headless view shows: its front surface's pixels, row after
// row; empty without a software display context.
#pragma once

#include <cstdint>
#include <vector>

#include "player/core/headless/HeadlessView.h"
#include "player/render/soft/surface/CpuBitmapSurface.h"

namespace player {

inline std::vector<uint32_t> viewPicture(HeadlessView& view, int32_t width, int32_t height) {
    std::vector<uint32_t> picture;
    if (CpuDisplayContext* context = view.context())
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                picture.push_back(
                    reinterpret_cast<const uint32_t*>(context->frontSurface()->storageRow(y))[x]);
    return picture;
}

} // namespace player
