// The software edges of shapes, morph shapes and rectangles: shape records
// read by a ShapeParser become rasterizer edges (REdge::add) and strokes
// (EdgeBuilder) on a node's edge list, with their fill records on the
// node's fill list; clip masks paint coverage through one clip fill.
#pragma once

#include <cstdint>

#include "player/geometry/ColorTransform.h"
#include "player/geometry/MATRIX.h"
#include "player/geometry/SRECT.h"

namespace player {

struct CharacterRecord;
class DisplayHost;
class EdgeBuilder;
class EdgeDisplayList;
class EdgeReleaser;
class RColor;
class RasterContext;
class PointMapper;
class RenderHost;
class SObject;
class ShapeMovie;
class ShapeParser;
struct EdgeSink;
struct REdge;

// Frees the edge lists of nodes whose player set no allocator of its own.
EdgeReleaser& defaultNodeEdgeReleaser();

// Where one build puts its output.
struct ShapeEdgeTarget {
    RenderHost* player = nullptr;
    EdgeDisplayList* displayList = nullptr;
    // Set only while the node's raster context is active.
    RasterContext* raster = nullptr;
    REdge** edges = nullptr;
    RColor** colors = nullptr;
    // The node is a clip mask: one clip fill, no strokes.
    bool clipMask = false;
};

// Walks the records of parser (constructed over the shape's data, its
// node, flags and mapper set). With readStyles false the caller supplied
// the fills and the reader stands at the index widths. False when the
// parse failed (the caller raises the content error).
bool buildShapeEdges(ShapeParser& parser, const ShapeEdgeTarget& target, bool readStyles, bool fillsOnly);
// The same for a morph shape: parser stands at the end-edges offset, its
// ratio set; start and end edges are blended by the ratio.
bool buildMorphEdges(ShapeParser& parser, const ShapeEdgeTarget& target);
// A clip fill (kind mask, order 0, translucent) linked at the head of list.
RColor* makeClipFill(RasterContext* raster, RColor** list);
// With replaceFills every fill slot shows one new clip fill; every line
// entry loses its fill.
void useClipFill(ShapeParser& parser, RasterContext* raster, bool replaceFills);
// The four sides of rect (local twips) under matrix, through builder when
// given (width 1), else as one-sided edges of fill with the winding rule.
void addRectEdges(const SRECT& rect, const MATRIX& matrix, RColor* fill, int32_t aaFactor, EdgeSink& sink,
                  EdgeBuilder* builder);
// The offset of glyph's shape in the font's glyph data (its offset table
// entry, four bytes with wide offsets, else two); -1 when the entry has its
// top bit set or points past the data.
int64_t glyphShapeOffset(const CharacterRecord* font, uint32_t glyph);
// How a glyph's outline is added: every fill style of the shape is fill.
struct GlyphEdgeStyle {
    // The content the glyph is read for (null: the font's).
    ShapeMovie* movie = nullptr;
    ColorTransform colorTransform;
    int32_t aaFactor = 1;
    const PointMapper* mapper = nullptr;
    RColor* fill = nullptr;
    bool prepareFills = true;
    bool fillsOnly = false;
};
// Adds the outline of the glyph whose shape starts at offset in the font's
// data to target under glyphMatrix (glyph units to samples). False when
// the shape is malformed.
bool addGlyphShapeEdges(DisplayHost* player, SObject* node, CharacterRecord* font, int64_t offset,
                        const MATRIX& glyphMatrix, const GlyphEdgeStyle& style,
                        const ShapeEdgeTarget& target);
// Moves the two vertical edges of a rectangle's list to whole pixels.
void snapRectEdges(REdge* list, int32_t aaFactor);

} // namespace player
