// A command list as text, one record a line, for the expected outputs of
// the Graphics cases: " none" without a list, else each record on a line
// of its own after two spaces.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

#include "player/geometry/MATRIX.h"
#include "player/render/soft/raster/GradientFillData.h"
#include "player/render/soft/vector/GraphicsCommandList.h"
#include "player/render/soft/vector/GraphicsPathData.h"

namespace player::testing {

inline std::string graphicsDumpFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string graphicsDumpFormat(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

inline std::string graphicsDumpMatrix(const MATRIX* m) {
    if (!m) return "null";
    return graphicsDumpFormat("[%.10g %.10g %.10g %.10g %d %d]", m->getA(), m->getB(), m->getC(), m->getD(),
                              m->tx, m->ty);
}

inline std::string dumpGraphicsList(const GraphicsCommandList* list) {
    if (!list) return " none";
    std::string out;
    GraphicsRecord r = list->firstRecord();
    const GraphicsPathData* store = list->pathData();
    for (uint32_t i = 0; i < list->recordCount(); ++i, r = r.next()) {
        out += "\n  ";
        switch (r.opcode()) {
        case GraphicsRecord::kSolidFill:
            out +=
                graphicsDumpFormat("fill 0x%06X alpha %u%s", r.u32(8), r.u16(6), r.u8(4) ? " nocolour" : "");
            break;
        case GraphicsRecord::kGradientFill: {
            const auto* stops = r.pointer<GradientRecord>(GraphicsRecord::kSecondPointer);
            out += graphicsDumpFormat("%s kind %u flags 0x%X matrix ", r.u8(5) ? "linegradient" : "gradient",
                                      r.u16(6), r.u32(GraphicsRecord::kThirdPointer));
            out += graphicsDumpMatrix(r.pointer<MATRIX>(GraphicsRecord::kFirstPointer));
            out += " stops";
            for (int32_t k = 0; stops && k < stops->count; ++k)
                out += graphicsDumpFormat(" %u:0x%08X", stops->ratios[k], stops->colors[k]);
            break;
        }
        case GraphicsRecord::kBitmapFill:
            out += graphicsDumpFormat("%s%s%s matrix ", r.u8(5) ? "linebitmap" : "bitmap",
                                      r.u8(6) ? " clamp" : "", r.u8(7) ? " smooth" : "");
            out += graphicsDumpMatrix(r.pointer<MATRIX>(GraphicsRecord::kFirstPointer));
            break;
        case GraphicsRecord::kLineStyle:
            out += graphicsDumpFormat("line %u twips colour 0x%06X alpha %u flags 0x%X miter %u%s", r.u16(8),
                                      r.u32(12), r.u16(10), r.u16(6), r.u16(4), r.u8(2) ? " noline" : "");
            break;
        case GraphicsRecord::kMoveTo:
            out += graphicsDumpFormat("move %d %d%s", r.i32(4), r.i32(8), r.u8(2) ? " keep" : "");
            break;
        case GraphicsRecord::kLineTo:
            out += graphicsDumpFormat("line %d %d", r.i32(4), r.i32(8));
            break;
        case GraphicsRecord::kCurveTo:
            out += graphicsDumpFormat("curve %d %d %d %d", r.i32(4), r.i32(8), r.i32(12), r.i32(16));
            break;
        case GraphicsRecord::kCubicTo:
            out += graphicsDumpFormat("cubic %d %d %d %d %d %d", r.i32(4), r.i32(8), r.i32(12), r.i32(16),
                                      r.i32(20), r.i32(24));
            break;
        case GraphicsRecord::kEndFill:
            out += "endfill";
            break;
        case GraphicsRecord::kPath: {
            out += graphicsDumpFormat("path winding %d%s commands", r.i32(20), r.i32(24) ? " joined" : "");
            for (int32_t k = r.i32(4); store && k < r.i32(8); ++k)
                out += graphicsDumpFormat(" %d", store->commands.data()[k]);
            out += " data";
            for (int32_t k = r.i32(12); store && k < r.i32(16); ++k)
                out += graphicsDumpFormat(" %g", double(store->coordinates.data()[k]));
            break;
        }
        case GraphicsRecord::kTriangles: {
            out += graphicsDumpFormat("triangles culling %d vertices", r.i32(28));
            for (int32_t k = r.i32(4); store && k < r.i32(8); ++k)
                out += graphicsDumpFormat(" %g", double(store->coordinates.data()[k]));
            out += " indices";
            for (int32_t k = r.i32(12); store && k < r.i32(16); ++k)
                out += graphicsDumpFormat(" %d", store->commands.data()[k]);
            out += " uvt";
            for (int32_t k = r.i32(20); store && k < r.i32(24); ++k)
                out += graphicsDumpFormat(" %g", double(store->uvt.data()[k]));
            break;
        }
        default:
            out += graphicsDumpFormat("record %u", r.opcode());
            break;
        }
    }
    return out;
}

} // namespace player::testing
