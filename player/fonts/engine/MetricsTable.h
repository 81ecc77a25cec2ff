// Readers of the small sfnt tables a face keeps values of: head, hhea and
// vhea, hmtx and vmtx (MetricsTable), loca with the glyf headers
// (GlyphLocator), hdmx, VORG, OS/2 and post. Every read is a TableStream
// read, so a table cut short reports FontErrTruncated.
#pragma once

#include <cstdint>

#include "player/fonts/engine/TableStream.h"

namespace fonts {

struct HeadValues {
    uint32_t flags;
    int32_t unitsPerEm;
    int32_t xMin, yMin, xMax, yMax;
    uint32_t macStyle;
    uint32_t indexToLocFormat;
};

struct LineMetrics {
    int32_t ascender;
    int32_t descender;
    int32_t lineGap;
};

// The values of OS/2 a face keeps.
struct Os2Values {
    LineMetrics typo;
    int32_t subscript[4];   // x size, y size, x offset, y offset
    int32_t superscript[4]; // the same
    int32_t strikeoutSize, strikeoutPosition;
    uint32_t weightClass;
    uint32_t panoseContrast;
    int32_t xHeight, capHeight; // 0 below version 2 or a 96-byte table
};

struct MetricsTable {
    FontAllocator* allocator;
    TableStream* stream;
    uint32_t longMetrics;
    uint32_t lastAdvance;
};

struct GlyphLocator {
    FontAllocator* allocator;
    TableStream* glyf;
    TableStream* loca;
};

// A head whose major version is not 1 reports bad data and reads nothing.
void readHead(FontAllocator* allocator, int32_t* err, TableStream* head, HeadValues* out);
// hhea or vhea: the number of long metrics, 0 on failure.
uint32_t readHheaMetricCount(FontAllocator* allocator, int32_t* err, TableStream* hhea);
void readHheaLineMetrics(LineMetrics* out, FontAllocator* allocator, int32_t* err, TableStream* hhea);

MetricsTable* createMetricsTable(FontAllocator* allocator, int32_t* err, TableStream* stream, uint32_t count);
void destroyMetricsTable(MetricsTable* table);
uint32_t metricsAdvance(int32_t* err, MetricsTable* table, uint32_t glyph);
int32_t metricsSideBearing(int32_t* err, MetricsTable* table, uint32_t glyph);

GlyphLocator* createGlyphLocator(FontAllocator* allocator, int32_t* err, TableStream* loca,
                                 TableStream* glyf);
void destroyGlyphLocator(GlyphLocator* locator);
// The glyf header's box; all 0 for an empty glyph.
void glyphBounds(int32_t* err, GlyphLocator* locator, bool longOffsets, uint32_t glyph, int32_t* xMin,
                 int32_t* yMin, int32_t* xMax, int32_t* yMax);

// The hdmx width of a glyph at a pixel size, or -1 when hdmx has none.
int32_t hdmxWidth(TableStream* hdmx, uint32_t glyph, uint32_t ppem);
int32_t vorgOrigin(TableStream* vorg, int32_t* err, uint32_t glyph);

void readOs2(int32_t* err, TableStream* os2, Os2Values* out);
// Underline position and thickness.
void readPostUnderline(int32_t* out, int32_t* err, TableStream* post);

} // namespace fonts
