#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "api/geom/RectangleClass.h"
#include "api/system/shared/ApiRoutines.h"
#include "api/system/shared/BitmapArgument.h"
#include "api/system/shared/tests/ApiTestSupport.h"
#include "player/content/PlayerCodeContext.h"
#include "player/content/ScriptPlayer.h"
#include "player/geometry/ColorTransform.h"
#include "player/geometry/MATRIX.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/tests/TestRenderHost.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "vm/core/ScriptCallFrame.h"
#include "vm/runtime/ClassManifestBase.h"

namespace player::testing {
namespace {

using qvmplus::Atom;

// A native bitmap object as the display natives will make them: a Bitmap
// answers its bitmap data, a BitmapData its pixel store. It borrows Point's
// sealed instance layout and never touches Point's slots (its second vtable
// pointer lies over them), so its answers live beside it.
class FakeBitmapObject : public qvmplus::ScriptObject, public BitmapArgument {
public:
    using ScriptObject::ScriptObject;
    struct Answers {
        qvmplus::ScriptObject* data = nullptr;
        BitmapDataCore* store = nullptr;
    };
    static FakeBitmapObject* make(PlayerQvmCore* core, qvmplus::Toplevel* toplevel, Answers answers) {
        qvmplus::ClassClosure* point = core->playerClass(toplevel, "vantel.geom:Point");
        auto* o = new (allocate(point->ivtable(), sizeof(FakeBitmapObject)))
            FakeBitmapObject(point->ivtable(), point->prototype());
        answers_()[o] = answers;
        return o;
    }
    qvmplus::ScriptObject* bitmapDataOfBitmap() override { return answers_()[this].data; }
    BitmapDataCore* bitmapDataStore() override { return answers_()[this].store; }

private:
    static std::map<const void*, Answers>& answers_() {
        static std::map<const void*, Answers> table;
        return table;
    }
};

using ApiRoutinesTest = ApiTest;

TEST_F(ApiRoutinesTest, ArgumentChecksRaiseInTheirOrder) {
    inToplevel([&] {
        int value = 0;
        const struct {
            const char* what;
            std::function<void()> call;
            const char* error;
        } cases[] = {
            {"no script frame: context", [&] { currentSecurityContext(toplevel); },
             "SecurityError: Error #2000: No active security context."},
            {"no script frame: content", [&] { currentScriptPlayer(toplevel); },
             "SecurityError: Error #2000: No active security context."},
            {"negative", [&] { checkNonNegativeArgument(toplevel, -1, "count"); },
             "RangeError: Error #2027: Parameter count must be a non-negative number; got -1."},
            {"zero", [&] { checkNonNegativeArgument(toplevel, 0, "count"); }, ""},
            {"null", [&] { checkNullArgument(toplevel, nullptr, "source"); },
             "TypeError: Error #2007: Parameter source must be non-null."},
            {"not null", [&] { checkNullArgument(toplevel, &value, "source"); }, ""},
            {"null, object form",
             [&] { checkNullArgumentForObject(toplevel->objectClass()->prototype(), nullptr, "target"); },
             "TypeError: Error #2007: Parameter target must be non-null."},
            {"null, class form", [&] { checkNullArgumentForClass(toplevel->objectClass(), nullptr, "type"); },
             "TypeError: Error #2007: Parameter type must be non-null."},
            {"too few", [&] { checkArgumentCount(toplevel, 1, 2); },
             "ArgumentError: Error #2001: Too few arguments were specified; got 1, 2 expected."},
            {"enough", [&] { checkArgumentCount(toplevel, 3, 2); }, ""},
        };
        for (const auto& c : cases) EXPECT_EQ(errorOf(c.call), c.error) << c.what;
    });
}

TEST_F(ApiRoutinesTest, TheCallerIsTheContentOfTheInnermostScriptFrame) {
    inToplevel([&] {
        ScriptPlayer file(&player()->contentHost());
        SecurityContext* security = player()->settings().securityContexts()->contextForUrl(
            UrlResolution("http://one.example/a.qvf"), 10, false, 1, nullptr, 0, nullptr, true);
        PlayerCodeContext content(&file, security, core->defaultCompatibilityFlags());
        qvmplus::CodeContext plain(nullptr, core->defaultCompatibilityFlags());
        qvmplus::ScriptCallFrame outer{core->callFrames, reinterpret_cast<uintptr_t>(&content) |
                                                             qvmplus::ScriptCallFrame::kCodeContextBit};
        core->callFrames = &outer;
        EXPECT_EQ(currentSecurityContext(toplevel), security);
        EXPECT_EQ(currentScriptPlayer(toplevel), &file);
        // A frame of code that is no content file's (the player's own) has
        // no security context, whatever lies below it.
        qvmplus::ScriptCallFrame inner{&outer, reinterpret_cast<uintptr_t>(&plain) |
                                                   qvmplus::ScriptCallFrame::kCodeContextBit};
        core->callFrames = &inner;
        EXPECT_EQ(errorOf([&] { currentScriptPlayer(toplevel); }),
                  "SecurityError: Error #2000: No active security context.");
        core->callFrames = outer.previous;
    });
}

TEST_F(ApiRoutinesTest, EnumerationsMatchWholeCaseSensitiveNames) {
    static constexpr EnumName kJoints[] = {{"round", 0}, {"bevel", 1}, {"miter", 2}, {nullptr, 0}};
    // "opaque" and "normal" of the player's constant strings.
    static constexpr EnumConstant kModes[] = {{242, 7}, {243, 9}, {0, 0}};
    inToplevel([&] {
        EXPECT_EQ(lookupEnumValue(toplevel, kJoints, "joints", str("miter")), 2);
        EXPECT_EQ(text(enumValueToString(toplevel, kJoints, "joints", 1)), "bevel");
        // Built, not interned: the lookup interns it.
        EXPECT_EQ(lookupEnumValueInterned(toplevel, kModes, "mode", str("normal")), 9);
        const struct {
            std::function<void()> call;
            const char* error;
        } failures[] = {
            {[&] { lookupEnumValue(toplevel, kJoints, "joints", nullptr); },
             "TypeError: Error #2007: Parameter joints must be non-null."},
            {[&] { lookupEnumValue(toplevel, kJoints, "joints", str("Round")); },
             "ArgumentError: Error #2008: Parameter joints must be one of the accepted values."},
            {[&] { lookupEnumValue(toplevel, kJoints, "joints", str("roundx")); },
             "ArgumentError: Error #2008: Parameter joints must be one of the accepted values."},
            {[&] { lookupEnumValue(toplevel, kJoints, "joints", str("roun")); },
             "ArgumentError: Error #2008: Parameter joints must be one of the accepted values."},
            {[&] { enumValueToString(toplevel, kJoints, "joints", 3); },
             "ArgumentError: Error #2008: Parameter joints must be one of the accepted values."},
            {[&] { lookupEnumValueInterned(toplevel, kModes, "mode", nullptr); },
             "TypeError: Error #2007: Parameter mode must be non-null."},
            {[&] { lookupEnumValueInterned(toplevel, kModes, "mode", str("layer")); },
             "ArgumentError: Error #2008: Parameter mode must be one of the accepted values."},
        };
        for (const auto& f : failures) EXPECT_EQ(errorOf(f.call), f.error);
    });
}

TEST_F(ApiRoutinesTest, BlendModesByTheirCodes) {
    inToplevel([&] {
        const struct {
            const char* name;
            int32_t code;
        } modes[] = {{"opaque", 0}, {"normal", 1},     {"difference", 7},
                     {"add", 8},    {"hardlight", 14}, {"shader", 15}};
        for (const auto& m : modes) EXPECT_EQ(blendModeFromName(toplevel, str(m.name)), m.code) << m.name;
        EXPECT_EQ(errorOf([&] { blendModeFromName(toplevel, str("Normal")); }),
                  "ArgumentError: Error #2008: Parameter blendMode must be one of the accepted values.");
    });
}

TEST_F(ApiRoutinesTest, StringOfAtomGivesXmlItsMarkup) {
    inToplevel([&] {
        Atom argv[2] = {qvmplus::nullObjectAtom, str("<a>text</a>")->atom()};
        const Atom xml =
            toplevel->builtinClasses()->classAt(qvmplus::Toplevel::kClassXML)->construct(1, argv);
        EXPECT_EQ(textOf(xml), "text");
        EXPECT_EQ(text(stringOfAtom(toplevel, xml)), "<a>text</a>");
        EXPECT_EQ(text(stringOfAtom(toplevel, qvmplus::nullObjectAtom)), "null");
        EXPECT_EQ(text(stringOfAtom(toplevel, qvmplus::undefinedAtom)), "undefined");
        EXPECT_EQ(text(stringOfAtom(toplevel, core->doubleToAtom(-2.5))), "-2.5");
    });
}

TEST_F(ApiRoutinesTest, GeometryValuesComeFromTheScriptConstructors) {
    inToplevel([&] {
        auto* r = static_cast<qvmplus::RectangleObject*>(newRectangleFromBounds(toplevel, {10, 20, 30, 50}));
        EXPECT_EQ(textOf(r->atom()), "(x=10, y=20, w=20, h=30)");
        EXPECT_EQ(r->width(), 20);
        EXPECT_EQ(textOf(newRectangle(toplevel, -1, 2, 3, -4)->atom()), "(x=-1, y=2, w=3, h=-4)");
        EXPECT_EQ(textOf(newPoint(toplevel, {1.5, -2})->atom()), "(x=1.5, y=-2)");
        // Fixed 16.16 scale and skew; the translation in twips.
        const MATRIX fixed = MATRIX::fixed(0x20000, 0x8000, 0, 0x10000, 200, -30);
        EXPECT_EQ(textOf(newMatrix(toplevel, fixed)->atom()), "(a=2, b=0.5, c=0, d=1, tx=10, ty=-1.5)");
        const MATRIX floating = MATRIX::floating(0.25f, 0, -1, 3, 1, 0);
        EXPECT_EQ(textOf(newMatrix(toplevel, floating)->atom()), "(a=0.25, b=0, c=-1, d=3, tx=0.05, ty=0)");
        ColorTransform cx;
        cx.rMul = 128;
        cx.rAdd = -255;
        cx.aMul = 512;
        cx.bAdd = 7;
        EXPECT_EQ(
            textOf(newColorTransform(toplevel, cx)->atom()),
            "(redMultiplier=0.5, greenMultiplier=1, blueMultiplier=1, alphaMultiplier=2, redOffset=-255, "
            "greenOffset=0, blueOffset=7, alphaOffset=0)");
    });
}

TEST_F(ApiRoutinesTest, NumberArraysBecomeFloatsPaddedWithZeros) {
    inToplevel([&] {
        Atom argv[4] = {qvmplus::nullObjectAtom, core->doubleToAtom(1.5), str("2")->atom(),
                        core->doubleToAtom(0.1)};
        const Atom array = toplevel->arrayClass()->construct(3, argv);
        float out[5] = {9, 9, 9, 9, 9};
        numberArrayToFloats(toplevel, array, out, 5);
        EXPECT_EQ(out[0], 1.5f);
        EXPECT_EQ(out[1], 2.0f);
        EXPECT_EQ(out[2], 0.1f);
        EXPECT_EQ(out[3], 0.0f);
        EXPECT_EQ(out[4], 0.0f);
        float two[2] = {9, 9};
        numberArrayToFloats(toplevel, array, two, 2);
        EXPECT_EQ(two[1], 2.0f);
        EXPECT_EQ(asArray(toplevel, array), qvmplus::QvmCore::atomToScriptObject(array));

        Atom none[1] = {qvmplus::nullObjectAtom};
        const Atom vector =
            toplevel->builtinClasses()->classAt(qvmplus::Toplevel::kClassVectorDouble)->construct(0, none);
        const Atom object = toplevel->objectClass()->construct(0, none);
        for (Atom notArray : {vector, object, qvmplus::nullObjectAtom}) {
            EXPECT_EQ(asArray(toplevel, notArray), nullptr);
            EXPECT_EQ(
                errorOf([&] { numberArrayToFloats(toplevel, notArray, out, 5); }),
                "ArgumentError: Error #2005: Parameter 0 is of the incorrect type. Should be type Array.");
        }
    });
}

TEST_F(ApiRoutinesTest, BitmapArgumentsNeedPixels) {
    TestRenderHost host;
    auto* pixels = new BitmapDataCore(&host, 4, 4, true, 0, false);
    auto* disposed = new BitmapDataCore(&host);
    inToplevel([&] {
        FakeBitmapObject* data = FakeBitmapObject::make(core, toplevel, {nullptr, pixels});
        FakeBitmapObject* bitmap = FakeBitmapObject::make(core, toplevel, {data, nullptr});
        EXPECT_EQ(bitmapDataArgument(toplevel, data->atom()), pixels);
        EXPECT_EQ(bitmapDataArgument(toplevel, bitmap->atom()), pixels);

        FakeBitmapObject* empty = FakeBitmapObject::make(core, toplevel, {nullptr, disposed});
        FakeBitmapObject* emptyBitmap = FakeBitmapObject::make(core, toplevel, {empty, nullptr});
        FakeBitmapObject* bare = FakeBitmapObject::make(core, toplevel, {});
        Atom none[1] = {qvmplus::nullObjectAtom};
        for (Atom wrong : {empty->atom(), emptyBitmap->atom(), bare->atom(),
                           toplevel->objectClass()->construct(0, none), qvmplus::nullObjectAtom})
            EXPECT_EQ(errorOf([&] { bitmapDataArgument(toplevel, wrong); }),
                      "ArgumentError: Error #2005: Parameter 0 is of the incorrect type. Should be type "
                      "BitmapData.");
    });
    pixels->release(nullptr);
    disposed->release(nullptr);
}

} // namespace
} // namespace player::testing
