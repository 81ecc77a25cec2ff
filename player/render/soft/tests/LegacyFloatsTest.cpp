#include <gtest/gtest.h>

#include "player/legacy/tests/LegacyTestSupport.h"
#include "player/render/soft/bitmap/BitmapDraw.h"

namespace player {
namespace {

class LegacyFloatsTest : public LegacyPlayerTest {};

TEST_F(LegacyFloatsTest, ArrayElementsAsNumbersAndZeroBeyondTheLength) {
    ScriptObject* array = player->createArray(4);
    ScriptAtom::retain(ScriptAtom::fromObjectPointer(array));
    array->appendElement(ScriptAtom::fromInt(3, gc));
    array->appendElement(ScriptAtom::fromNumber(-0.25, gc));
    array->appendElement(ScriptAtom::fromBool(true));
    float out[5] = {9, 9, 9, 9, 9};
    EXPECT_EQ(legacyNumbersToFloats(*player, ScriptAtom::fromObjectPointer(array), out, 5), 1);
    const float want[5] = {3, -0.25f, 1, 0, 0};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], want[i]) << i;

    // Not an array: nothing read.
    ScriptObject* plain = held();
    plain->appendElement(ScriptAtom::fromInt(7, gc));
    float untouched[2] = {5, 5};
    EXPECT_EQ(legacyNumbersToFloats(*player, ScriptAtom::fromObjectPointer(plain), untouched, 2), 0);
    EXPECT_EQ(legacyNumbersToFloats(*player, ScriptAtom::fromInt(2, gc), untouched, 2), 0);
    EXPECT_EQ(untouched[0], 5);
}

} // namespace
} // namespace player
