// The clip natives' geometry over real display nodes: bounds in another
// clip's space, points between a clip's space and the stage's, the
// scale-nine grid setter; and the bitmap argument reader and BitmapData
// maker of the bitmap natives.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "player/display/CharacterRecord.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/display/tests/DisplayTestSupport.h"
#include "player/geometry/SPOINT.h"
#include "player/geometry/SRECT.h"
#include "player/legacy/natives/LegacyNativeArgs.h"
#include "player/legacy/natives/LegacyNodeGeometry.h"
#include "player/legacy/natives/tests/RealNodeTree.h"
#include "player/legacy/tests/LegacyTestSupport.h"

namespace player {
namespace {

using A = ScriptAtom;

class LegacyNodeGeometryTest : public LegacyPlayerTest {
protected:
    void SetUp() override {
        LegacyPlayerTest::SetUp();
        host.emplace(gc);
        host->rootVersion = 8; // bounds without the half-sample room
        tree.emplace(&*player);
        player->viewOverride = &*tree;
        nodes.emplace(gc, 4);
        shape.kind = kShapeChar;
        shape.edgeBounds = shape.shapeBounds = SRECT{0, 200, 0, 100};
        timeline.version = 8;
    }
    void TearDown() override {
        for (void* n : nodes->slots)
            if (n) {
                static_cast<SObject*>(n)->setCharacter(nullptr);
                static_cast<SObject*>(n)->timeline = nullptr;
            }
        player->viewOverride = nullptr;
        tree.reset();
        // The nodes are finalized while the host they call still lives.
        nodes.reset();
        host->root.reset();
        collect();
        host.reset();
        LegacyPlayerTest::TearDown();
    }
    // A clip named name under the root shown by a real node with matrix m,
    // drawing the 10 by 5 pixel shape when withShape.
    FixtureNode* clip(const char* name, const MATRIX& m, bool withShape) {
        FixtureNode* fixture = tree->add(tree->root(), name);
        SObject* n = SObject::construct(gc, &*host);
        nodes->slots[count++] = n;
        n->matrix = m;
        n->timeline = &timeline;
        if (withShape) n->setCharacter(&shape);
        tree->real[fixture] = n;
        return fixture;
    }
    A of(FixtureNode* fixture) { return A::fromObject(fixture->object, &*player); }
    LegacyNativeCall callOn(A self, std::vector<A>& args) {
        LegacyNativeCall call;
        call.player = &*player;
        call.caller = tree->root()->timeline();
        call.thisAtom = self;
        call.argumentCount = int32_t(args.size());
        call.arguments = args.data();
        return call;
    }
    double number(A object, const char* variable) {
        ScriptVariable* slot = object.asObject()->findVariableNamed(variable);
        return slot ? slot->value.toNumberFast() : -1;
    }
    ScriptObject* pointObject(A x, A y) {
        ScriptObject* p = held();
        p->setVariable(name("x"), x);
        p->setVariable(name("y"), y);
        return p;
    }

    std::optional<RecordingHost> host;
    std::optional<RealNodeTree> tree;
    std::optional<Held> nodes;
    int count = 0;
    CharacterRecord shape;
    FakeTimeline timeline;
};

TEST_F(LegacyNodeGeometryTest, BoundsInTheClipsOwnSpaceAndInAnothers) {
    // a: scaled by 2, moved 5 pixels right; b: moved (1, 2) pixels.
    FixtureNode* a = clip("a", MATRIX::fixed(0x20000, 0, 0, 0x20000, 100, 0), true);
    FixtureNode* b = clip("b", MATRIX::fixed(0x10000, 0, 0, 0x10000, 20, 40), false);
    FixtureNode* empty = clip("e", MATRIX::identity(false), false);
    struct Row {
        FixtureNode* self;
        std::optional<A> target;
        double xMin, xMax, yMin, yMax;
    } rows[] = {
        {a, std::nullopt, 0, 10, 0, 5}, // its own matrix set aside
        {a, of(a), 0, 10, 0, 5},        // the same clip maps nothing
        {a, of(b), 4, 24, -2, 8},       // (5..25, 0..10) seen from b
        {a, A::fromCString("_level0.b", &*player, 10), 4, 24, -2, 8},
        {empty, std::nullopt, 6710886.35, 6710886.35, 6710886.35, 6710886.35},
        {empty, of(a), 6710886.35, 6710886.35, 6710886.35, 6710886.35},
    };
    for (Row& row : rows) {
        std::vector<A> args;
        if (row.target) args.push_back(*row.target);
        LegacyNativeCall call = callOn(of(row.self), args);
        legacyBoundsObject(call, *player, 0);
        ASSERT_TRUE(call.result.isObject()) << row.self->name;
        EXPECT_DOUBLE_EQ(number(call.result, "xMin"), row.xMin) << row.self->name;
        EXPECT_DOUBLE_EQ(number(call.result, "xMax"), row.xMax) << row.self->name;
        EXPECT_DOUBLE_EQ(number(call.result, "yMin"), row.yMin) << row.self->name;
        EXPECT_DOUBLE_EQ(number(call.result, "yMax"), row.yMax) << row.self->name;
        ScriptAtom::release(&call.result);
    }
    EXPECT_EQ(tree->real[a]->matrix.tx, 100); // restored

    // A target that does not resolve, or this not a clip: undefined.
    std::vector<A> missing{A::fromCString("_level0.nothing", &*player, 10)};
    LegacyNativeCall call = callOn(of(a), missing);
    legacyBoundsObject(call, *player, 1);
    EXPECT_TRUE(call.result.isUndefined());
    std::vector<A> none;
    LegacyNativeCall plain = callOn(A::fromObjectPointer(held()), none);
    legacyBoundsObject(plain, *player, 0);
    EXPECT_TRUE(plain.result.isUndefined());
}

TEST_F(LegacyNodeGeometryTest, PointsMoveBetweenTheClipsSpaceAndTheStageInPlace) {
    FixtureNode* a = clip("a", MATRIX::fixed(0x20000, 0, 0, 0x20000, 100, 0), false);
    ScriptObject* p = pointObject(A::fromInt(1, gc), A::fromNumber(2.5, gc));
    std::vector<A> args{A::fromObjectPointer(p)};
    LegacyNativeCall call = callOn(of(a), args);
    convertPointSpace(call, *player, false);
    EXPECT_DOUBLE_EQ(number(A::fromObjectPointer(p), "x"), 7); // 1 * 2 + 5
    EXPECT_DOUBLE_EQ(number(A::fromObjectPointer(p), "y"), 5);
    convertPointSpace(call, *player, true);
    EXPECT_DOUBLE_EQ(number(A::fromObjectPointer(p), "x"), 1);
    EXPECT_DOUBLE_EQ(number(A::fromObjectPointer(p), "y"), 2.5);

    // A string x, a missing y or a second argument leave the point alone.
    ScriptObject* text = pointObject(A::fromCString("3", &*player, 10), A::fromInt(4, gc));
    ScriptObject* half = held();
    half->setVariable(name("x"), A::fromInt(3, gc));
    for (ScriptObject* untouched : {text, half}) {
        std::vector<A> one{A::fromObjectPointer(untouched)};
        LegacyNativeCall c = callOn(of(a), one);
        convertPointSpace(c, *player, false);
    }
    EXPECT_EQ(player->atomToText(text->findVariableNamed("x")->value), "3");
    EXPECT_DOUBLE_EQ(number(A::fromObjectPointer(text), "y"), 4);
    EXPECT_DOUBLE_EQ(number(A::fromObjectPointer(half), "x"), 3);
    std::vector<A> two{A::fromObjectPointer(p), A::fromInt(0, gc)};
    LegacyNativeCall c = callOn(of(a), two);
    convertPointSpace(c, *player, false);
    EXPECT_DOUBLE_EQ(number(A::fromObjectPointer(p), "x"), 1);
}

TEST_F(LegacyNodeGeometryTest, ScaleNineGridFromARectangleObject) {
    FixtureNode* a = clip("a", MATRIX::identity(false), true);
    SObject* n = tree->real[a];
    ScriptObject* rect = held();
    for (auto [v, value] : {std::pair{"x", 2}, {"y", 1}, {"width", 6}, {"height", 3}})
        rect->setVariable(name(v), A::fromInt(value, gc));
    std::vector<A> args{A::fromObjectPointer(rect)};
    LegacyNativeCall call = callOn(of(a), args);
    n->flags = 0;
    setLegacyScale9Grid(n, call, *player);
    EXPECT_EQ(n->auxRead()->scale9Grid, (SRECT{40, 160, 20, 80}));
    EXPECT_EQ(call.result, A::fromBool(true));
    EXPECT_NE(n->flags & kNodeChanged, 0u);
    EXPECT_EQ(n->flags & kScriptTouched, 0u); // content version 8

    // Not a rectangle: the grid goes; no object argument: nothing changes.
    timeline.version = 9;
    std::vector<A> notRect{A::fromObjectPointer(held())};
    LegacyNativeCall cleared = callOn(of(a), notRect);
    setLegacyScale9Grid(n, cleared, *player);
    EXPECT_TRUE(n->auxRead()->scale9Grid.isEmpty());
    EXPECT_EQ(cleared.result, A::fromBool(false));
    EXPECT_NE(n->flags & kScriptTouched, 0u);
    n->setScale9Grid(SRECT{0, 20, 0, 20});
    std::vector<A> number{A::fromInt(3, gc)};
    LegacyNativeCall refused = callOn(of(a), number);
    setLegacyScale9Grid(n, refused, *player);
    EXPECT_EQ(n->auxRead()->scale9Grid, (SRECT{0, 20, 0, 20}));
    EXPECT_EQ(refused.result, A::fromBool(false));
}

// The bitmaps a fixture BitmapData class makes and its release routine
// frees, by address.
std::vector<uintptr_t> releasedBitmaps;
int smallBitmap = 0;
void bitmapDataConstructor(LegacyPlayer&, LegacyNativeCall& call) {
    ScriptObject* object = call.thisAtom.asObject();
    object->setKind(kLegacyBitmapDataKind);
    object->setNativeData(reinterpret_cast<uintptr_t>(&smallBitmap));
    object->setNativeFinalizer([](ScriptObject*, uintptr_t data) { releasedBitmaps.push_back(data); });
}

TEST_F(LegacyNodeGeometryTest, BitmapRectanglePointArgumentsAndBitmapDataObjects) {
    int pixels = 0, disposed = 0;
    auto* bitmap = reinterpret_cast<BitmapDataCore*>(&pixels);
    ScriptObject* data = held();
    data->setKind(kLegacyBitmapDataKind);
    data->setNativeData(reinterpret_cast<uintptr_t>(&pixels));
    ScriptObject* gone = held();
    gone->setKind(kLegacyBitmapDataKind);
    gone->setNativeData(reinterpret_cast<uintptr_t>(&disposed));
    static const void* unusable = nullptr;
    unusable = &disposed;
    setLegacyBitmapUsableRoutine([](BitmapDataCore* b) { return static_cast<const void*>(b) != unusable; });
    ScriptObject* rect = held();
    for (const char* v : {"x", "y", "width", "height"}) rect->setVariable(name(v), A::fromInt(2, gc));
    ScriptObject* point = pointObject(A::fromInt(3, gc), A::fromInt(-4, gc));
    struct Row {
        std::vector<A> args;
        int32_t answer;
        SPOINT point;
    } rows[] = {
        {{A::fromObjectPointer(data), A::fromObjectPointer(rect), A::fromObjectPointer(point)}, 0, {3, -4}},
        {{A::fromObjectPointer(data), A::fromObjectPointer(rect)}, 0, {0, 0}},
        {{A::fromObjectPointer(data), A::fromObjectPointer(rect), A::fromInt(1, gc)}, 0, {0, 0}},
        {{A::fromObjectPointer(rect), A::fromObjectPointer(rect)}, -2, {9, 9}},
        {{A::fromObjectPointer(gone), A::fromObjectPointer(rect)}, -3, {9, 9}},
        {{A::fromObjectPointer(data), A::fromObjectPointer(point)}, -4, {9, 9}},
    };
    for (Row& row : rows) {
        LegacyNativeCall call = callOn(A::undefined(), row.args);
        BitmapDataCore* out = nullptr;
        SRECT r;
        SPOINT p{9, 9};
        EXPECT_EQ(bitmapRectPointArgs(*player, call, &out, &r, &p), row.answer);
        EXPECT_EQ(p, row.point);
        if (row.answer == 0) {
            EXPECT_EQ(out, bitmap);
            EXPECT_EQ(r, (SRECT{2, 4, 2, 4}));
        }
    }
    setLegacyBitmapUsableRoutine(nullptr);

    // vantel.display.BitmapData made 1 by 1, then showing the given bitmap.
    ScriptObject* display = held();
    ScriptObject* vantel = held();
    vantel->setVariable(name("display"), A::fromObjectPointer(display));
    player->globalObject()->setVariable(name("vantel"), A::fromObjectPointer(vantel));
    ScriptObject* klass = held();
    klass->setNativeFunction(bitmapDataConstructor);
    display->setVariable(name("BitmapData"), A::fromObjectPointer(klass));
    std::vector<A> none;
    LegacyNativeCall call = callOn(A::undefined(), none);
    A result;
    releasedBitmaps.clear();
    newLegacyBitmapData(&result, call, *player, bitmap);
    ASSERT_TRUE(result.isObject());
    EXPECT_EQ(result.asObject()->nativeData(), reinterpret_cast<uintptr_t>(bitmap));
    EXPECT_EQ(releasedBitmaps, (std::vector<uintptr_t>{reinterpret_cast<uintptr_t>(&smallBitmap)}));
    ScriptAtom::release(&result);
    EXPECT_EQ(player->operandStack().size(), 0u);

    display->deleteVariable(name("BitmapData"));
    A missing;
    newLegacyBitmapData(&missing, call, *player, bitmap);
    EXPECT_TRUE(missing.isUndefined());
}

} // namespace
} // namespace player
