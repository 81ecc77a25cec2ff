#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "api/geom/RectangleClass.h"
#include "api/system/shared/tests/ApiTestSupport.h"
#include "player/geometry/SRECT.h"

namespace player::testing {
namespace {

using RectangleObjectTest = ApiTest;

TEST_F(RectangleObjectTest, EdgesRoundToTheNearestHalvesToEven) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const struct {
        double x, y, width, height;
        SRECT expected; // xmin, xmax, ymin, ymax
    } cases[] = {
        {10.4, 20.6, 5.2, 4.4, {10, 16, 21, 25}},
        {0.5, 1.5, 0, 0, {0, 0, 2, 2}},
        {2.5, -0.5, 0, -1, {2, 2, 0, -2}},
        // Nothing normalised: a negative extent stays inverted.
        {10, 10, -4, 0, {10, 6, 10, 10}},
        // The edges are rounded, not the width.
        {0.4, 0, 0.4, 0, {0, 1, 0, 0}},
        {kNaN, 3, 1, kNaN, {0, 0, 3, 0}},
        {1e300, -1e300, 0, 0, {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN}},
        {-kInf, 0, kInf, kInf, {INT32_MIN, 0, 0, INT32_MAX}},
        {2147483647.4, -2147483648.6, 0, 0, {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN}},
    };
    inToplevel([&] {
        for (const auto& c : cases) {
            auto* r = static_cast<qvmplus::RectangleObject*>(
                construct("vantel.geom:Rectangle", {c.x, c.y, c.width, c.height}));
            SRECT out;
            r->toSRECT(out);
            EXPECT_EQ(out, c.expected) << c.x << " " << c.y << " " << c.width << " " << c.height << ": "
                                       << out.xmin << " " << out.xmax << " " << out.ymin << " " << out.ymax;
        }
    });
}

TEST_F(RectangleObjectTest, ScriptStoresAreWhatNativesRead) {
    inToplevel([&] {
        auto* r = static_cast<qvmplus::RectangleObject*>(construct("vantel.geom:Rectangle", {1, 2, 3, 4}));
        EXPECT_EQ(r->x(), 1);
        EXPECT_EQ(r->y(), 2);
        EXPECT_EQ(r->width(), 3);
        EXPECT_EQ(r->height(), 4);
        // The script's left setter moves x and keeps the right edge.
        toplevel->setPublicProperty(r->atom(), core->internStaticLatin1("left"), core->doubleToAtom(-1));
        EXPECT_EQ(r->x(), -1);
        EXPECT_EQ(r->width(), 5);
        EXPECT_NE(
            dynamic_cast<qvmplus::RectangleClass*>(core->playerClass(toplevel, "vantel.geom:Rectangle")),
            nullptr);
    });
}

} // namespace
} // namespace player::testing
