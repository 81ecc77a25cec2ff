// How a bitmap store is turned from its tag bytes into pixels: a full or
// header-only build, and the reduced decode that feeds deep mip levels
// without a full-size decode. The image-tag decoder implements it; a host
// without one decodes nothing.
#pragma once

#include <cstdint>

namespace player {

class RenderHost;
class SBitmapCore;
struct BitmapTagRecord;

class ImageBuilder {
public:
    // Builds the store now; record may be null (a rebuild from the store's
    // own source).
    virtual void buildBits(SBitmapCore* store, RenderHost* host, const BitmapTagRecord* record,
                           bool headerOnly) = 0;
    // Decodes top's tag at 1/scale (2, 4 or 8) into level; false when it
    // produced no pixels.
    virtual bool decodeReduced(SBitmapCore* level, SBitmapCore* top, int32_t scale) = 0;

protected:
    virtual ~ImageBuilder() = default;
};

} // namespace player
