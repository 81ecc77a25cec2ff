// A scene of fills and strokes drawn by played content against cairo's
// drawing of the same: opaque and translucent polygons and curved shapes,
// and above them polylines and curves stroked at widths from 1 to 20 pixels
// with every cap and joint, some translucent; compared by their peak
// signal-to-noise ratio.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "content_frames_drawing_block.h"
#include "tests/content/frames/DrawingProgram.h"
#include "tests/content/frames/PlayedFrame.h"

namespace player {
namespace {

namespace block = qvmplus::aot::content_frames_drawing_block;

constexpr int32_t kWidth = 480, kHeight = 360;

// 24 polygons and curved shapes, some translucent, and when asked 28
// polylines and curves above them; the fills are the same either way.
DrawingProgram scene(bool withStrokes) {
    std::mt19937 rng(178), strokeRng(1780);
    auto uniform = [](std::mt19937& r, double lo, double hi) {
        return lo + (hi - lo) * double(r() % 100000) / 100000.0;
    };
    DrawingProgram p;
    for (int i = 0; i < 24; ++i) {
        p.shape();
        p.beginFill(uint32_t(rng() & 0xFFFFFF), i % 3 ? 1.0 : uniform(rng, 0.3, 0.8));
        const double cx = uniform(rng, 30, kWidth - 30), cy = uniform(rng, 30, kHeight - 30),
                     r = uniform(rng, 12, 60);
        const int corners = 3 + i % 4;
        const double turn = uniform(rng, 0, 2 * M_PI);
        for (int k = 0; k <= corners; ++k) {
            const double a = turn + 2 * M_PI * (k % corners) / corners, rr = r * uniform(rng, 0.6, 1.0);
            const double x = cx + rr * std::cos(a), y = cy + rr * std::sin(a);
            if (k == 0) {
                p.moveTo(x, y);
            } else if (i % 2) {
                // Curved sides bulging out of the shape.
                const double m = turn + 2 * M_PI * (k - 0.5) / corners;
                p.curveTo(cx + 1.3 * r * std::cos(m), cy + 1.3 * r * std::sin(m), x, y);
            } else {
                p.lineTo(x, y);
            }
        }
        p.endFill();
    }
    if (!withStrokes) return p;
    const double widths[] = {1, 2, 3, 5, 8, 12, 20};
    for (int i = 0; i < 28; ++i) {
        p.shape();
        // Miters clipped at the limit are cut square across, where cairo
        // bevels them: a limit that no joint here reaches.
        p.lineStyle(widths[i % 7], uint32_t(strokeRng() & 0xFFFFFF),
                    i % 4 == 3 ? uniform(strokeRng, 0.4, 0.9) : 1.0, Caps(i % 3), Joints((i / 3) % 3), 60);
        double x = uniform(strokeRng, 30, kWidth - 30), y = uniform(strokeRng, 30, kHeight - 30);
        p.moveTo(x, y);
        for (int k = 0; k < 3; ++k) {
            const double nx = std::clamp(x + uniform(strokeRng, -90, 90), 20.0, kWidth - 20.0),
                         ny = std::clamp(y + uniform(strokeRng, -90, 90), 20.0, kHeight - 20.0);
            if (i % 5 == 4)
                p.curveTo(uniform(strokeRng, 20, kWidth - 20), uniform(strokeRng, 20, kHeight - 20), nx, ny);
            else
                p.lineTo(nx, ny);
            x = nx;
            y = ny;
        }
    }
    return p;
}

// The peak signal-to-noise ratio of two opaque pictures over their colour
// channels, in dB.
double psnr(const FrameImage& a, const FrameImage& b) {
    double squares = 0;
    for (size_t i = 0; i < a.argb.size(); ++i)
        for (int32_t shift = 0; shift < 24; shift += 8) {
            const double d = double((a.argb[i] >> shift) & 0xFF) - double((b.argb[i] >> shift) & 0xFF);
            squares += d * d;
        }
    const double mean = squares / (3.0 * double(a.argb.size()));
    return mean == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mean);
}

// The fills alone agree with cairo within 35 dB, the fills and strokes
// within 29.5. At two samples a pixel each way, with every point of the
// scene on the half-pixel grid of the subpixels, an exact sampler of this
// scene (cairo drawing the grid's points without anti-aliasing at twice the
// size, averaged down) agrees with cairo within 40.3 dB for the fills and
// 33.9 for the fills and strokes: the strokes' many thin edges are where the
// grid shows most, and where the stroker hints lines to whole pixels.
TEST_F(PlayedFrame, SceneOfFillsAndStrokesMatchesCairo) {
    for (bool withStrokes : {false, true}) {
        SCOPED_TRACE(withStrokes ? "fills and strokes" : "fills");
        const DrawingProgram drawing = scene(withStrokes);
        const std::string data = (directory / (withStrokes ? "mixed.bin" : "fills.bin")).string();
        ASSERT_TRUE(drawing.writeTo(data));
        const FrameImage ours =
            playAndShow(block::blockReference, block::blockInfo, kWidth, kHeight, {{"Program", data, true}});
        ASSERT_EQ(ours.width, kWidth);
        ASSERT_EQ(ours.height, kHeight);
        EXPECT_EQ(contentsOfStream(traces), drawing.trace());
        const FrameImage theirs = drawing.drawWithCairo(kWidth, kHeight);
        const double db = psnr(ours, theirs);
        std::printf("%s: %.2f dB against cairo\n", withStrokes ? "fills and strokes" : "fills", db);
        EXPECT_GE(db, withStrokes ? 29.5 : 35.0);
        // A picture without the scene's shapes would be far from it.
        EXPECT_LT(psnr(DrawingProgram().drawWithCairo(kWidth, kHeight), theirs), 22.0);
        std::fclose(traces);
        traces = std::tmpfile();
    }
}

} // namespace
} // namespace player
