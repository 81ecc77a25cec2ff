// The argument readers of the legacy natives: blend modes, colour
// transforms from doubles, display nodes and bitmaps.
#include <gtest/gtest.h>

#include <optional>

#include "player/display/CharacterRecord.h"
#include "player/display/tests/DisplayTestSupport.h"
#include "player/geometry/ColorTransform.h"
#include "player/legacy/natives/LegacyNativeArgs.h"
#include "player/legacy/natives/tests/RealNodeTree.h"
#include "player/legacy/tests/LegacyTestSupport.h"

namespace player {
namespace {

using A = ScriptAtom;

class LegacyNativeArgsTest : public LegacyPlayerTest {};

TEST_F(LegacyNativeArgsTest, BlendModesByNameAndNumber) {
    struct Row {
        A value;
        bool ok;
        uint8_t mode;
    } rows[] = {
        {A::fromCString("hardlight", &*player, 10), true, 14},
        {A::fromCString("opaque", &*player, 10), true, 0},
        {A::fromCString("Multiply", &*player, 10), false, 0},
        {A::fromInt(15, gc), true, 15},
        {A::fromNumber(3.7, gc), true, 3},
        {A::fromInt(0, gc), false, 0},
        {A::fromInt(-1, gc), false, 0},
        {A::fromInt(16, gc), false, 0},
        {A::fromNumber(4294967299.0, gc), true, 3}, // the legacy 32-bit rule first
        {A::fromBool(true), false, 0},
        {A::null(), true, 1},
        {A::undefined(), true, 1},
    };
    for (const Row& row : rows) {
        uint8_t mode = 99;
        EXPECT_EQ(parseBlendModeArg(*player, row.value, &mode), row.ok) << player->atomToText(row.value);
        EXPECT_EQ(mode, row.ok ? row.mode : 99) << player->atomToText(row.value);
    }
    EXPECT_STREQ(blendModeName(14), "hardlight");
    EXPECT_EQ(blendModeName(15), nullptr);
}

TEST_F(LegacyNativeArgsTest, ColorTransformsFromDoubles) {
    const double values[8] = {0.5, 10, 1, -20.9, 2, 0, -0.5, 70000};
    ColorTransform out;
    colorTransformFromDoubles(out, values);
    EXPECT_EQ(out.rMul, 128);
    EXPECT_EQ(out.rAdd, 10);
    EXPECT_EQ(out.gMul, 256);
    EXPECT_EQ(out.gAdd, -20);
    EXPECT_EQ(out.bMul, 512);
    EXPECT_EQ(out.aMul, -128);
    EXPECT_EQ(out.aAdd, int16_t(70000 - 65536)); // into the 16-bit field
    EXPECT_EQ(out.flags, ColorTransform::kHasMultiply | ColorTransform::kHasAdd);
    const double identity[8] = {1, 0, 1, 0, 1, 0, 1, 0};
    colorTransformFromDoubles(out, identity);
    EXPECT_EQ(out.flags, 0);
}

TEST_F(LegacyNativeArgsTest, BitmapsOfBitmapDataObjectsAndBitmapCharacterNodes) {
    RecordingHost host(gc);
    RealNodeTree tree(&*player);
    player->viewOverride = &tree;
    FixtureNode* clip = tree.add(tree.root(), "pic");
    SObject* node = SObject::construct(gc, &host);
    ASSERT_NE(node, nullptr);
    std::optional<HXgc::GCRoot> keep;
    keep.emplace(gc, &node, uint32_t(sizeof node));
    CharacterRecord character;
    character.kind = kScriptBitmapChar;
    int pixels = 0;
    character.bitmap = &pixels;
    node->character = &character;
    tree.real[clip] = node;

    LegacyNativeCall call;
    call.caller = tree.root()->timeline();
    auto* expected = reinterpret_cast<BitmapDataCore*>(&pixels);
    EXPECT_EQ(legacyDisplayNodeArg(*player, call, A::fromObject(clip->object, &*player)), node);
    EXPECT_EQ(legacyBitmapArg(*player, call, A::fromObject(clip->object, &*player), false), expected);
    EXPECT_EQ(legacyBitmapArg(*player, call, A::fromCString("pic", &*player, 10), false), expected);
    character.kind = kShapeChar;
    EXPECT_EQ(legacyBitmapArg(*player, call, A::fromCString("pic", &*player, 10), false), nullptr);
    EXPECT_EQ(legacyBitmapArg(*player, call, A::fromCString("nothing", &*player, 10), false), nullptr);

    // A BitmapData object: kind 27 with the bitmap as native data; any
    // other kind gives nothing.
    ScriptObject* data = held();
    data->setNativeData(reinterpret_cast<uintptr_t>(&pixels));
    EXPECT_EQ(legacyBitmapArg(*player, call, A::fromObjectPointer(data), false), nullptr);
    data->setKind(kLegacyBitmapDataKind);
    static BitmapDataCore* materialised = nullptr;
    setLegacyBitmapPixelsRoutine([](BitmapDataCore* bitmap) { materialised = bitmap; });
    EXPECT_EQ(legacyBitmapArg(*player, call, A::fromObjectPointer(data), true), expected);
    EXPECT_EQ(materialised, expected);
    setLegacyBitmapPixelsRoutine(nullptr);
    EXPECT_EQ(legacyBitmapArg(*player, call, A::fromInt(3, gc), false), nullptr);
    node->character = nullptr;
    player->viewOverride = nullptr;
    // The node is finalized while the host it calls still lives.
    keep.reset();
    host.root.reset();
    collect();
}

} // namespace
} // namespace player
