// The pixel workhorses under bitmap data and the renderer: clipping a
// source and destination rectangle pair, the copy with its per-format row
// converters, optional alpha bitmap and bands on the background pool,
// colour transforms of a rectangle (banded too), scrolling, pixel addresses
// of surfaces and stores, and the drawing of a node's cached surface.
// Rectangles are in pixels, half-open.
#pragma once

#include <cstdint>

#include "player/geometry/ColorTransform.h"
#include "player/geometry/SPOINT.h"
#include "player/geometry/SRECT.h"

namespace player {

class BitmapSurface;
class RasterContext;
class RenderHost;
class SBitmapCore;

// What a copy reads: a surface, or a bitmap store locked for the copy.
struct CopySource {
    int32_t width = 0;
    int32_t height = 0;
    // A surface format: 0 16-bit, 1 opaque 32-bit, 2 transparent 32-bit.
    int32_t format = 0;
    BitmapSurface* surface = nullptr;
    SBitmapCore* store = nullptr;

    CopySource() = default;
    explicit CopySource(BitmapSurface* surface);
    // Locks the store in mode (1: for writing); its format 5 with alpha
    // reads as 2, 5 without as 1, 4 as 0, any other as 2.
    CopySource(SBitmapCore* store, int32_t mode);
    // Unlocks the store.
    ~CopySource();
    CopySource(const CopySource&) = delete;
    CopySource& operator=(const CopySource&) = delete;

    // The first pixel of rect and the row stride in bytes; null without
    // pixels.
    const uint8_t* address(const SRECT& rect, int64_t& stride) const;
};

// How many background bands a copy or colour transform may use: the player
// that allows threaded rendering and, for tests, a band count asked for
// whatever the size (1 to 15).
struct BandRequest {
    RenderHost* player = nullptr;
    int32_t forcedBands = 0;
};

// Cuts source (in a source of sourceWidth × sourceHeight) and dest (in the
// destination surface) to what both can copy, moving each by what the
// other lost. False when nothing is left.
bool clipCopyRects(int32_t sourceWidth, int32_t sourceHeight, const BitmapSurface& destination,
                   SRECT& sourceRect, SRECT& destRect);

// Copies sourceRect of source to destPoint of destination through the
// converter of their formats; with an alpha surface and point, each source
// pixel is first scaled by the alpha of the matching alpha pixel and then
// blended. copyFlag 1 copies a transparent source into a transparent
// destination exactly (no blending). changed, when given, receives the
// destination rectangle written (empty when nothing was).
void copyPixelsCore(const CopySource& source, BitmapSurface& destination, const SRECT& sourceRect,
                    SPOINT destPoint, BitmapSurface* alphaSurface, const SPOINT* alphaPoint, bool copyFlag,
                    SRECT* changed, const BandRequest& bands = BandRequest{});

// Applies the colour transform to the premultiplied pixels of rect.
void colorTransformRect(BitmapSurface& surface, const SRECT& rect, const ColorTransform& transform,
                        const BandRequest& bands = BandRequest{});

// Moves the rows of the top-left width × height pixels by (dx, dy) with a
// memory move; what the move uncovers keeps its old pixels.
void scrollSurface(BitmapSurface& surface, int32_t dx, int32_t dy, int32_t height, int32_t width);

// The first pixel of rect in a locked surface, and the row stride (negative
// for a bottom-up surface); null when it has no pixels.
uint8_t* pixelAddress(BitmapSurface& surface, const SRECT& rect, int64_t& stride);
uint8_t* pixelAddress(BitmapSurface& surface, SPOINT point, int64_t& stride);
// The corner of rect in a store, decoded first when needed; null without
// pixels.
uint8_t* storePixelAddress(SBitmapCore& store, const SRECT& rect, int32_t& rowBytes);

// The hooks through which the script's copy and fill learn whether a GPU
// path did the work: never, in software.
int32_t gpuHandledCopy(void* gpu, BitmapSurface* source, const SRECT& rect);
int32_t gpuHandledFill(void* gpu, BitmapSurface* surface);

// The GPU side that takes a node's cached surface, when the node's view
// composites on the GPU.
class CachedSurfaceCompositor {
public:
    // Draws the surface with the transform; its answer is the draw's.
    virtual int32_t drawCachedSurface(BitmapSurface* surface, const ColorTransform& transform,
                                      int32_t sampleFactor) = 0;
    virtual void flush() = 0;

protected:
    virtual ~CachedSurfaceCompositor() = default;
};

// The cached rendering of a display node: its surface (and the filtered
// one when the node has filters) and where it goes: the offset in device
// pixels and the size in samples of the software and of the GPU case.
struct CachedSurfaceState {
    BitmapSurface* surface = nullptr;
    BitmapSurface* filteredSurface = nullptr;
    bool hasFilters = false;
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t gpuX = 0, gpuY = 0, gpuWidth = 0, gpuHeight = 0;
    CachedSurfaceCompositor* gpu = nullptr;
};

// Draws the cached surface into the context's destination (blending its
// transparent pixels), cut to clip. 1 when done.
int32_t drawCachedSurface(const CachedSurfaceState& cache, RasterContext& context, const SRECT& clip,
                          bool gpuFirst, const ColorTransform& transform);

// Halves 32-bit pixels: each destination pixel of rect (x0, x1, y0, y1,
// half-open) is the per-channel average (sum / 4) of the 2 x 2 block at
// twice its place in source. pixelFormat is the store format of both (5:
// 32-bit); another format writes nothing.
void halveBitmap32(const uint8_t* source, int64_t sourceStride, int32_t pixelFormat, uint8_t* destination,
                   int64_t destinationStride, const SRECT& rect);

} // namespace player
