// Strokes drawn by played content against cairo's strokes of the same
// paths: horizontal, vertical, sloped and diagonal lines of every width
// asked, at whole, half and quarter pixel positions, with each cap, and
// polylines with each joint. A line's ink is measured across it, column by
// column (row by row for vertical lines), along the line's normal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "content_frames_drawing_block.h"
#include "tests/content/frames/DrawingProgram.h"
#include "tests/content/frames/PlayedFrame.h"

namespace player {
namespace {

namespace block = qvmplus::aot::content_frames_drawing_block;

enum class LineRun { kHorizontal, kVertical, kSloped, kDiagonal, kJoint };

struct StrokeCase {
    LineRun run;
    double offset; // of every point, in pixels
    Caps caps;
    Joints joints;
    int32_t left, top, size; // the cell
};

// The ink of a black-on-white picture in pixels, summed across the line in
// each column of the cell (each row for vertical lines).
std::vector<double> inkProfile(const FrameImage& image, const StrokeCase& c) {
    std::vector<double> profile(size_t(c.size), 0.0);
    for (int32_t v = 0; v < c.size; ++v)
        for (int32_t u = 0; u < c.size; ++u) {
            const int32_t x = c.left + (c.run == LineRun::kVertical ? u : v);
            const int32_t y = c.top + (c.run == LineRun::kVertical ? v : u);
            profile[size_t(v)] += (255.0 - double((image.at(x, y) >> 8) & 0xFF)) / 255.0;
        }
    return profile;
}

// The width across a line that cairo is to match for a line style of the
// asked width in pixels, running along (dx, dy), at f subpixels a pixel: the
// asked width itself, at least a pixel. Up to 3 subpixels the line is a band
// along its minor axis, 1, 2 or 3 subpixels high, and so narrower across a
// sloped line.
double outlinedWidth(double asked, double dx, double dy, int32_t f) {
    const int32_t width = std::max<int32_t>(int32_t(std::lround(asked * f)), f);
    if (width > 3) return width / double(f);
    return width / double(f) * std::max(std::fabs(dx), std::fabs(dy)) / std::hypot(dx, dy);
}

// The lines of one width, one cell each: a row of horizontal, vertical,
// sloped (slope 1/2) and diagonal lines per position and cap, then the
// joints of a polyline with two legs of slope ±2. The content draws them as
// asked; cairo draws the reference: the same lines through points on the
// subpixel grid, as wide as asked (thin bands as wide as the band).
struct StrokeSheet {
    static constexpr int32_t kFactor = 2;
    double width;
    int32_t cell, columns = 9;
    std::vector<StrokeCase> cases;
    DrawingProgram asked, reference;

    explicit StrokeSheet(double w) : width(w), cell(int32_t(4 * std::ceil(w)) + 64) {
        const double offsets[] = {0, 0.5, 0.25};
        const Caps caps[] = {Caps::kNone, Caps::kRound, Caps::kSquare};
        const Joints joints[] = {Joints::kRound, Joints::kBevel, Joints::kMiter};
        for (LineRun run : {LineRun::kHorizontal, LineRun::kVertical, LineRun::kSloped, LineRun::kDiagonal})
            for (Caps cap : caps)
                for (double offset : offsets) add({run, offset, cap, Joints::kRound, 0, 0, 0});
        for (Joints joint : joints)
            for (double offset : offsets) add({LineRun::kJoint, offset, Caps::kNone, joint, 0, 0, 0});
    }
    int32_t stageWidth() const { return columns * cell; }
    int32_t stageHeight() const { return int32_t((cases.size() + columns - 1) / columns) * cell; }
    // The extent of a case's line along its run, in the cell.
    double margin() const { return std::ceil(width / 2) + 12; }

private:
    static double onGrid(double v) { return std::floor(v * kFactor + 0.5) / kFactor; }
    void add(StrokeCase c) {
        c.size = cell;
        c.left = int32_t(cases.size() % columns) * cell;
        c.top = int32_t(cases.size() / columns) * cell;
        cases.push_back(c);
        const double o = c.offset;
        const double x0 = c.left + margin() + o, x1 = c.left + cell - margin() + o;
        const double y0 = c.top + margin() + o, y1 = c.top + cell - margin() + o;
        const double mid = cell / 2.0, length = cell - 2 * margin();
        std::vector<std::pair<double, double>> points;
        double dx = 1, dy = 0;
        switch (c.run) {
        case LineRun::kHorizontal:
            points = {{x0, c.top + mid + o}, {x1, c.top + mid + o}};
            break;
        case LineRun::kVertical:
            points = {{c.left + mid + o, y0}, {c.left + mid + o, y1}};
            dx = 0;
            dy = 1;
            break;
        case LineRun::kSloped:
            points = {{x0, c.top + mid - length / 4 + o}, {x1, c.top + mid + length / 4 + o}};
            dy = 0.5;
            break;
        case LineRun::kDiagonal:
            points = {{x0, y0}, {x1, y1}};
            dy = 1;
            break;
        case LineRun::kJoint:
            points = {{x0, y0}, {c.left + mid + o, y1}, {x1, y0}};
            dy = 2;
            break;
        }
        const double outlined = outlinedWidth(width, dx, dy, kFactor);
        // A round arc between points closer than 5 subpixels is a straight
        // edge: such caps end the line square.
        const Caps referenceCaps = c.caps == Caps::kRound && outlined * kFactor < 5 ? Caps::kNone : c.caps;
        for (DrawingProgram* p : {&asked, &reference}) {
            const bool ref = p == &reference;
            p->shape();
            p->lineStyle(ref ? outlined : width, 0x000000, 1, ref ? referenceCaps : c.caps, c.joints, 3);
            for (size_t i = 0; i < points.size(); ++i) {
                const double x = ref ? onGrid(points[i].first) : points[i].first;
                const double y = ref ? onGrid(points[i].second) : points[i].second;
                if (i == 0)
                    p->moveTo(x, y);
                else
                    p->lineTo(x, y);
            }
        }
    }
};

// A profile's ink along the normal: a column's ink across a line of slope
// s is the normal's ink times sqrt(1 + s²).
double alongNormal(double ink, LineRun run) {
    const double slope = run == LineRun::kSloped     ? 0.5
                         : run == LineRun::kDiagonal ? 1
                         : run == LineRun::kJoint    ? 2
                                                     : 0;
    return ink / std::sqrt(1 + slope * slope);
}

const char* runName(LineRun r) {
    return r == LineRun::kHorizontal ? "horizontal"
           : r == LineRun::kVertical ? "vertical"
           : r == LineRun::kSloped   ? "sloped"
           : r == LineRun::kDiagonal ? "diagonal"
                                     : "joint";
}

// How far a line's ink across may be from cairo's, in pixels, at f
// subpixels a pixel. A stroke's sides run through whole subpixels, so a
// side of a line of slope p/q (in lowest terms) lies a whole number of
// 1 / √(p² + q²) subpixels from the line across it: its width is the asked
// one within half that step (0.112 pixel at slope 1/2 and 2, 0.177 at 45°,
// nothing along the axes). Sampling the edges at whole subpixels adds up to
// 0.03 pixel.
double acrossTolerance(LineRun run, int32_t f) {
    const double step = run == LineRun::kSloped || run == LineRun::kJoint ? 1 / std::sqrt(5.0)
                        : run == LineRun::kDiagonal                       ? 1 / std::sqrt(2.0)
                                                                          : 0;
    return step == 0 ? 0.1 : step / 2 / f + 0.03;
}

// Each width's lines in one played frame: across the line, away from its
// ends, the ink along the normal is as cairo's stroke of the asked width
// (thin bands: of the band's width) within acrossTolerance, and the whole
// stroke (caps and joints with it) carries the same ink within 3 % and half
// a pixel, and the width's own tolerance.
TEST_F(PlayedFrame, StrokesAreAsWideAsAsked) {
    // Width 0 is a hairline: the thinnest band, one pixel across its minor axis.
    for (double width : {0.0, 1.0, 2.0, 3.0, 5.0, 12.0, 20.0, 40.0}) {
        SCOPED_TRACE("width " + std::to_string(width));
        StrokeSheet sheet(width);
        const std::string data = (directory / "program.bin").string();
        ASSERT_TRUE(sheet.asked.writeTo(data));
        const FrameImage ours = playAndShow(block::blockReference, block::blockInfo, sheet.stageWidth(),
                                            sheet.stageHeight(), {{"Program", data, true}});
        ASSERT_EQ(ours.width, sheet.stageWidth());
        ASSERT_EQ(ours.height, sheet.stageHeight());
        EXPECT_EQ(contentsOfStream(traces), sheet.asked.trace());
        const FrameImage theirs = sheet.reference.drawWithCairo(sheet.stageWidth(), sheet.stageHeight());
        double widest[5] = {0, 0, 0, 0, 0};
        for (const StrokeCase& c : sheet.cases) {
            SCOPED_TRACE(std::string(runName(c.run)) + " at offset " + std::to_string(c.offset) + ", caps " +
                         std::to_string(int(c.caps)) + ", joints " + std::to_string(int(c.joints)));
            const std::vector<double> a = inkProfile(ours, c), b = inkProfile(theirs, c);
            // The columns (rows) across the line away from its ends and
            // its joint.
            const int32_t from = int32_t(sheet.margin() + width + 2), to = c.size - from;
            double across = 0, area = 0, theirArea = 0;
            for (int32_t i = 0; i < c.size; ++i) {
                area += a[size_t(i)];
                theirArea += b[size_t(i)];
                if (i >= from && i < to && (c.run != LineRun::kJoint || std::abs(i - c.size / 2) > width + 2))
                    across = std::max(across, alongNormal(std::fabs(a[size_t(i)] - b[size_t(i)]), c.run));
            }
            const double tolerance = acrossTolerance(c.run, StrokeSheet::kFactor);
            EXPECT_LE(across, tolerance);
            const double wide = std::max(width, 1.0);
            EXPECT_NEAR(area, theirArea, (0.03 + (tolerance - 0.03) / wide) * theirArea + 0.5);
            widest[int(c.run)] = std::max(widest[int(c.run)], across);
            if (c.offset == 0 && c.caps == Caps::kNone)
                std::printf("width %4.1f %-10s: %.3f across, cairo %.3f\n", width, runName(c.run),
                            alongNormal(a[size_t(from)], c.run), alongNormal(b[size_t(from)], c.run));
        }
        for (LineRun run : {LineRun::kHorizontal, LineRun::kVertical, LineRun::kSloped, LineRun::kDiagonal,
                            LineRun::kJoint})
            std::printf("width %4.1f %-10s lines: at most %.3f from cairo across (%.3f allowed)\n", width,
                        runName(run), widest[int(run)], acrossTolerance(run, StrokeSheet::kFactor));
        std::fclose(traces);
        traces = std::tmpfile();
    }
}

} // namespace
} // namespace player
