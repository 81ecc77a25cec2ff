// Strokes drawn by played content against cairo's strokes of the same
// paths: horizontal, vertical and sloped lines of every width asked, at
// whole, half and quarter pixel positions, with each cap, and polylines
// with each joint. cairo strokes the outline that the stroker makes of
// each line (its width from the line style's rules, its points on the
// subpixel grid); a line's ink is measured across it, column by column
// (row by row for vertical lines), along the line's normal.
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

enum class Run { kHorizontal, kVertical, kSloped, kJoint };

struct StrokeCase {
    Run run;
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
            const int32_t x = c.left + (c.run == Run::kVertical ? u : v);
            const int32_t y = c.top + (c.run == Run::kVertical ? v : u);
            profile[size_t(v)] += (255.0 - double((image.at(x, y) >> 8) & 0xFF)) / 255.0;
        }
    return profile;
}

// The width across a line that the stroker outlines for a line style of
// the asked width in pixels, running along (dx, dy), at f subpixels a pixel.
// The style's width in subpixels is the length of the image of (w, w)
// twips, truncated, times 1/√2 in 16.16 and rounded, and at least f. Up to
// 3 subpixels the line is a band along its minor axis, 1, 2 or 3 subpixels
// high; a wider one is offset on both sides by the normal of length
// width / 2 (integer halving) whose components are rounded to subpixels.
double outlinedWidth(double asked, double dx, double dy, int32_t f) {
    const float side = float(std::lround(asked * f));
    const int64_t n = int64_t(std::sqrt(side * side + side * side));
    const int32_t width = std::max<int32_t>(int32_t((n * 0xB505 + 0x8000) >> 16), f);
    const double length = std::hypot(dx, dy);
    if (width <= 3) return width / double(f) * std::max(std::fabs(dx), std::fabs(dy)) / length;
    const int32_t half = width / 2;
    const double nx = std::lround(dy * half / length), ny = std::lround(dx * half / length);
    return 2 * std::hypot(nx, ny) / f;
}

// The lines of one width, one cell each: a row of horizontal, vertical and
// sloped lines (slope 1/2) per position and cap, then the joints of a
// polyline with two legs of slope ±2. The content draws them as asked;
// cairo draws the reference: the same lines through points on the
// subpixel grid, as wide as the stroker outlines them.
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
        for (Run run : {Run::kHorizontal, Run::kVertical, Run::kSloped})
            for (Caps cap : caps)
                for (double offset : offsets) add({run, offset, cap, Joints::kRound, 0, 0, 0});
        for (Joints joint : joints)
            for (double offset : offsets) add({Run::kJoint, offset, Caps::kNone, joint, 0, 0, 0});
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
        case Run::kHorizontal:
            points = {{x0, c.top + mid + o}, {x1, c.top + mid + o}};
            break;
        case Run::kVertical:
            points = {{c.left + mid + o, y0}, {c.left + mid + o, y1}};
            dx = 0;
            dy = 1;
            break;
        case Run::kSloped:
            points = {{x0, c.top + mid - length / 4 + o}, {x1, c.top + mid + length / 4 + o}};
            dy = 0.5;
            break;
        case Run::kJoint:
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
double alongNormal(double ink, Run run) {
    const double slope = run == Run::kSloped ? 0.5 : run == Run::kJoint ? 2 : 0;
    return ink / std::sqrt(1 + slope * slope);
}

const char* runName(Run r) {
    return r == Run::kHorizontal ? "horizontal"
           : r == Run::kVertical ? "vertical"
           : r == Run::kSloped   ? "sloped"
                                 : "joint";
}

// Each width's lines in one played frame: across the line, away from its
// ends, the ink along the normal is within 0.1 pixel of cairo's stroke of
// the outline the stroker makes, and the whole stroke (caps and joints
// with it) carries the same ink within 3 % and half a pixel. What cairo draws
// at the asked width is printed beside, for the widths the stroker itself
// gives (12 pixels outlined 11 wide, sloped lines by their rounded normals).
TEST_F(PlayedFrame, StrokesAreAsWideAsTheirOutlines) {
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
        const FrameImage cairoAsked = sheet.asked.drawWithCairo(sheet.stageWidth(), sheet.stageHeight());
        double widest = 0;
        for (const StrokeCase& c : sheet.cases) {
            SCOPED_TRACE(std::string(runName(c.run)) + " at offset " + std::to_string(c.offset) + ", caps " +
                         std::to_string(int(c.caps)) + ", joints " + std::to_string(int(c.joints)));
            const std::vector<double> a = inkProfile(ours, c), b = inkProfile(theirs, c),
                                      asked = inkProfile(cairoAsked, c);
            // The columns (rows) across the line away from its ends and
            // its joint.
            const int32_t from = int32_t(sheet.margin() + width + 2), to = c.size - from;
            double across = 0, area = 0, theirArea = 0;
            for (int32_t i = 0; i < c.size; ++i) {
                area += a[size_t(i)];
                theirArea += b[size_t(i)];
                if (i >= from && i < to && (c.run != Run::kJoint || std::abs(i - c.size / 2) > width + 2))
                    across = std::max(across, alongNormal(std::fabs(a[size_t(i)] - b[size_t(i)]), c.run));
            }
            EXPECT_LE(across, 0.1);
            EXPECT_NEAR(area, theirArea, 0.03 * theirArea + 0.5);
            widest = std::max(widest, across);
            if (c.offset == 0 && c.caps == Caps::kNone)
                std::printf(
                    "width %4.1f %-10s: %.3f across (the outline %.3f, cairo at the width asked %.3f)\n",
                    width, runName(c.run), alongNormal(a[size_t(from)], c.run),
                    alongNormal(b[size_t(from)], c.run), alongNormal(asked[size_t(from)], c.run));
        }
        std::printf("width %4.1f: at most %.3f from the outline across any line\n", width, widest);
        std::fclose(traces);
        traces = std::tmpfile();
    }
}

} // namespace
} // namespace player
