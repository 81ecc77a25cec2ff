// The readers of a shape definition's fill and line style records into the
// GPU renderer's styles. Each reads from a tag reader positioned at the
// record and leaves it after the record. Every read is bounded by the tag:
// past its end a value reads 0 and the reader's overflow flag is set, and a
// record that overran gives null, as does a fill type no renderer knows;
// the caller then abandons the shape's meshes.
//
// The records are read by the rules the software renderer's shape parser
// reads them by: a type byte with bit 4 is a gradient (0x10 linear, 0x13
// focal, the others radial), with bit 6 a bitmap; a gradient header's bits
// 7 and 6 give the spread (01 reflect, 10 repeat, others pad) and bits 5
// and 4 the interpolation, in morph records as well; a focal morph gradient
// carries a focal point at either end.
#pragma once

#include <cstdint>

#include "player/render/soft/vector/GpuStyles.h"

namespace player {

class ShapeMovie;
class TagReader;

struct StyleReadContext {
    // The content file whose characters bitmap fills name (null: none).
    ShapeMovie* movie = nullptr;
    // Colours carry an alpha byte (morph records always do).
    bool withAlpha = false;
    // Unsmoothed bitmap fills are smoothed all the same.
    bool smoothingOverride = false;
    // Below 8 a morph bitmap fill keeps its start matrix at every ratio.
    int32_t rootContentVersion = 0;
};

// The colour a bitmap fill shows when its character is missing or is no
// bitmap: opaque red, and opaque blue in a morph shape.
constexpr uint32_t kMissingBitmapColor = 0xFFFF0000;
constexpr uint32_t kMissingMorphBitmapColor = 0xFF0000FF;

GPUFill* readFillStyle(TagReader& reader, const StyleReadContext& context);
GPUFill* readMorphFillStyle(TagReader& reader, const StyleReadContext& context);
// extendedForm: the line styles of shape tag 83 and morph tag 84, with caps,
// joint, scale mode and an optional fill.
GPULineStyle* readLineStyle(TagReader& reader, const StyleReadContext& context, bool extendedForm);
GPULineStyle* readMorphLineStyle(TagReader& reader, const StyleReadContext& context, bool extendedForm);

} // namespace player
