// An accelerated drawing target behind a pixel surface: it takes the
// rectangles the software paint wrote into the surface, fills rectangles
// with a colour itself, and may composite whole display trees. Plain
// memory surfaces have none (BitmapSurface::hardwareTarget answers null).
#pragma once

#include <cstdint>

#include "player/geometry/ColorTransform.h"
#include "player/geometry/SRECT.h"

namespace player {

class HardwareTarget {
public:
    virtual ~HardwareTarget() = default;

    // rect (pixels) of the surface was painted in software under layer, the
    // drawing state the caller draws under (opaque here; null: the base
    // layer); the target takes those pixels.
    virtual void uploadRect(const SRECT& rect, const void* layer) = 0;
    // Fills rect (pixels, half-open) with argb under layer; false refuses.
    virtual bool fillRect(const SRECT& rect, uint32_t argb, const void* layer) = 0;
    // The target shows a video frame over rect (pixels) itself.
    virtual bool showsVideoRect(const SRECT& rect) {
        (void)rect;
        return false;
    }
    // Takes a display node (opaque here) for compositing with its blend
    // mode and colour transform; false refuses, and the tree is painted in
    // software.
    virtual bool compositeNode(const void* node, uint8_t blendMode, const ColorTransform& transform) {
        (void)node;
        (void)blendMode;
        (void)transform;
        return false;
    }
};

} // namespace player
