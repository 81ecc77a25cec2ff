// The rows of the thin accessor table from C++ over a test player: the
// filter objects' kinds and the records their natives use, the bevel's
// highlight accessors over its colour word, visible over the node's flag
// and the 3D path of the numeric properties.
#include <gtest/gtest.h>

#include "api/display/BitmapFilterObject.h"
#include "api/display/DisplayObject.h"
#include "api/display/tests/DisplayTestContent.h"
#include "api/system/tests/SystemTestSupport.h"
#include "player/display/SObject.h"
#include "player/display/SurfaceProjection.h"
#include "player/render/soft/filters/BitmapFilterCore.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"

namespace player::testing {
namespace {

using qvmplus::Atom;

class ThinAccessorsTest : public SystemApiTest {
protected:
    void SetUp() override {
        SystemApiTest::SetUp();
        makeCore();
    }
    template <class Work>
    void inContent(Work&& work) {
        SystemApiTest::inContent("http://one.example/thin.qvf", work);
    }
    qvmplus::ScriptObject* make(const char* className) {
        qvmplus::ClassClosure* cls = core->playerClass(toplevel, className);
        Atom argv[1] = {cls->atom()};
        return core->atomToScriptObject(cls->construct(0, argv));
    }
};

TEST_F(ThinAccessorsTest, FilterObjectsNameTheirKindAndTheRecordTheirNativesUse) {
    inContent([&] {
        const struct {
            const char* name;
            int32_t kind;
        } cases[] = {{"vantel.filters:BlurFilter", kFilterBlur},
                     {"vantel.filters:GlowFilter", kFilterGlow},
                     {"vantel.filters:BevelFilter", kFilterBevel},
                     {"vantel.filters:ConvolutionFilter", kFilterConvolution},
                     {"vantel.filters:ColorMatrixFilter", 6},
                     {"vantel.filters:DisplacementMapFilter", 8}};
        for (const auto& c : cases) {
            auto* filter = dynamic_cast<qvmplus::BitmapFilterObject*>(make(c.name));
            ASSERT_NE(filter, nullptr) << c.name;
            EXPECT_EQ(filter->filterKind(), c.kind) << c.name;
            ASSERT_NE(filter->filterRecord(), nullptr) << c.name;
            EXPECT_EQ(filter->filterRecord()->filterType(), c.kind) << c.name;
        }
        // Glow and bevel use their own record behind the drop shadow's: what
        // the natives write is what the record holds.
        for (const char* name : {"vantel.filters:GlowFilter", "vantel.filters:BevelFilter"}) {
            auto* shadow = dynamic_cast<qvmplus::DropShadowFilterObject*>(make(name));
            ASSERT_NE(shadow, nullptr) << name;
            EXPECT_EQ(shadow->filterRecord(), static_cast<BitmapFilterCore*>(&shadow->shadow())) << name;
            shadow->set_blurX(7);
            EXPECT_EQ(shadow->shadow().blurX, 7) << name;
        }
    });
}

TEST_F(ThinAccessorsTest, BevelHighlightKeepsTheAlphaByteAndClampsItsAlpha) {
    inContent([&] {
        auto* bevel = dynamic_cast<qvmplus::BevelFilterObject*>(make("vantel.filters:BevelFilter"));
        ASSERT_NE(bevel, nullptr);
        bevel->set_highlightAlpha(0.5);
        const uint32_t alphaByte = bevel->shadow().color >> 24;
        bevel->set_highlightColor(0xFF123456u);
        EXPECT_EQ(bevel->get_highlightColor(), 0x123456u);
        EXPECT_EQ(bevel->shadow().color >> 24, alphaByte) << "the colour setter changed the alpha";
        bevel->set_highlightAlpha(2);
        EXPECT_EQ(bevel->get_highlightAlpha(), 1);
        bevel->set_highlightAlpha(-1);
        EXPECT_EQ(bevel->get_highlightAlpha(), 0);
        EXPECT_EQ(bevel->get_highlightColor(), 0x123456u) << "the alpha setter changed the colour";
    });
}

TEST_F(ThinAccessorsTest, VisibleIsTrueForAnyNonZeroLegacyValue) {
    inContent([&] {
        auto* sprite = dynamic_cast<qvmplus::DisplayObject*>(make("vantel.display:Sprite"));
        ASSERT_TRUE(sprite && sprite->node());
        for (const double value : {1.0, -3.0, 0.25, 100.0}) {
            sprite->corePlayer()->legacy().setDisplayProperty(sprite->node(),
                                                              qvmplus::DisplayObject::kPropVisible, 0);
            EXPECT_FALSE(sprite->get_visible());
            sprite->corePlayer()->legacy().setDisplayProperty(sprite->node(),
                                                              qvmplus::DisplayObject::kPropVisible, value);
            EXPECT_TRUE(sprite->get_visible()) << value;
        }
    });
}

TEST_F(ThinAccessorsTest, TheThreeDimensionalPathReadsAndWritesTheNodesMatrix) {
    inContent([&] {
        auto* sprite = dynamic_cast<qvmplus::DisplayObject*>(make("vantel.display:Sprite"));
        ASSERT_TRUE(sprite && sprite->node());
        SObject* n = sprite->node();
        sprite->set_x(10);
        sprite->set_rotation(90);
        // Reading leaves the node 2D.
        EXPECT_EQ(sprite->get_rotationY(), 0);
        EXPECT_EQ(sprite->get_scaleZ(), 1);
        EXPECT_FALSE(n->is3D());
        // Writing makes it 3D keeping its place and turn.
        sprite->set_z(-5);
        ASSERT_TRUE(n->is3D());
        const Matrix3D& m = n->surfaceProjection()->localMatrix;
        EXPECT_FLOAT_EQ(m.m[12], 200);
        EXPECT_FLOAT_EQ(m.m[14], -100);
        EXPECT_NEAR(sprite->get_rotationZ(), 90, 1e-4);
        EXPECT_NEAR(sprite->get_rotation(), 90, 1e-4);
        // A turn about y keeps the translation and the other angles.
        sprite->set_rotationY(45);
        EXPECT_FLOAT_EQ(m.m[12], 200);
        EXPECT_NEAR(sprite->get_rotationY(), 45, 1e-4);
        EXPECT_NEAR(sprite->get_rotationZ(), 90, 1e-4);
        // A zero scale stays invertible.
        sprite->set_scaleZ(0);
        EXPECT_GT(sprite->get_scaleZ(), 0);
        Matrix3D inverse = m;
        EXPECT_TRUE(inverse.invert());
    });
}

} // namespace
} // namespace player::testing
