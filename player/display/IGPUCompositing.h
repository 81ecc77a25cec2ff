// The GPU render interface of a display list, as the render entry and the
// render walk call it: the frame's calculation and paint brackets, plane
// punching, stroked rectangles, deferred work, and the stencil clip levels
// that stand for masks. The GPU renderer implements it; the display list
// only fixes the calls and their order.
#pragma once

#include <cstdint>

#include "player/geometry/ColorTransform.h"
#include "player/geometry/MATRIX.h"
#include "player/geometry/SRECT.h"

namespace player {

class FilterList;
class SBitmapCore;
struct FilterScale;
struct LayerRecord;

// The tessellator switches set around mask geometry.
struct TessellatorSettings {
    uint8_t maskMode = 0;
    int32_t option[2] = {0, 0};
};

class IGPUCompositing {
public:
    virtual ~IGPUCompositing() = default;

    // ---- the render entry
    // A frame's calculation pass begins.
    virtual void beginFrameCalc() = 0;
    virtual void setSampleFactor(int32_t factor) = 0;
    // Painting of count rectangles (device pixels) over background argb
    // begins; false when the frame cannot be painted.
    virtual bool beginPaint(const SRECT* rects, int32_t count, uint32_t background) = 0;
    // Clears rect (pixels) to transparent.
    virtual void punchRect(const SRECT& rect) = 0;
    virtual void endPaint() = 0;
    // A rectangle (samples) stroked width samples wide in a solid argb.
    virtual void strokeRect(const SRECT& rect, int32_t width, uint32_t argb) = 0;
    virtual void flushDeferred() = 0;

    // ---- stencil clips
    virtual int32_t clipDepth() const = 0;
    // Opens a clip level limited to scissor (pixels) and captures the mask
    // geometry drawn until endClipDefinition.
    virtual void beginClip(const SRECT& scissor) = 0;
    virtual void endClipDefinition() = 0;
    virtual void popClip() = 0;
    virtual TessellatorSettings& tessellatorSettings() = 0;

    // ---- bitmaps
    // A bitmap node: store over bounds (twips, one pixel to 20) through
    // matrix (twips to samples) under the colour transform and the blend
    // levels (null: none). False when this renderer does not draw it, so the
    // node goes on through its edges.
    virtual bool drawBitmap(SBitmapCore* /*store*/, const SRECT& /*bounds*/, const MATRIX& /*matrix*/,
                            const ColorTransform& /*transform*/, const LayerRecord* /*blends*/,
                            bool /*smoothing*/) {
        return false;
    }

    // ---- text fields
    // The renderer clips by rectangles only (no transformed clips).
    virtual bool rectangularClipsOnly() const { return false; }
    // A clip to rect: mapped by matrix (twips to samples), or with no
    // matrix a rectangle in pixels; popped by popTextClip.
    virtual void pushTextClip(const SRECT& rect, const MATRIX* matrix) {
        (void)rect;
        (void)matrix;
    }
    virtual void popTextClip() {}
    // A solid fill of argb through matrix (identity colour transform) for
    // the draws below; false when nothing is to be drawn.
    virtual bool setTextFill(const MATRIX& matrix, uint32_t argb) {
        (void)matrix;
        (void)argb;
        return false;
    }
    virtual void fillTextRect(float x0, float y0, float x1, float y1) {
        (void)x0, (void)y0, (void)x1, (void)y1;
    }
    // The rectangle's outline width units wide.
    virtual void strokeTextRect(float x0, float y0, float x1, float y1, float width) {
        (void)x0, (void)y0, (void)x1, (void)y1, (void)width;
    }
    virtual void drawTextLine(float x0, float y0, float x1, float y1, float thickness) {
        (void)x0, (void)y0, (void)x1, (void)y1, (void)thickness;
    }

    // ---- filtered nodes
    // What draws until endFilters goes into a layer over bounds (device
    // pixels), to be filtered. False when this renderer does not filter on
    // the GPU: the node then draws as it would without its filters.
    virtual bool beginFilters(const SRECT& /*bounds*/) { return false; }
    // Runs the filters over the layer and draws the result in normal blend
    // mode; a filter that cannot run is left out, and with none the layer
    // is drawn as it is.
    virtual void endFilters(const FilterList& /*filters*/, const FilterScale& /*scale*/) {}
};

} // namespace player
