#include <gtest/gtest.h>

#include <cmath>

#include "api/geom/Matrix3DClass.h"
#include "api/geom/PerspectiveProjectionClass.h"
#include "api/geom/Vector3DClass.h"
#include "api/system/shared/tests/ApiTestSupport.h"
#include "player/core/PlayerCompatibilityFlags.h"
#include "vm/classes/VectorClass.h"
#include "vm/classes/VectorObject.h"
#include "vm/runtime/BuiltinClassIndex.h"
#include "vm/runtime/ClassManifestBase.h"

namespace player::testing {
namespace {

using qvmplus::Matrix3DObject;
using qvmplus::Vector3DObject;

// A display node's 3D record as a bound matrix sees it.
class FakeNode : public qvmplus::Matrix3DOwner {
public:
    bool has3DRecord() override { return hasRecord; }
    Matrix3D* coreMatrix() override { return hasCoreMatrix ? &core : nullptr; }
    void coreMatrixChanged() override { ++changes; }

    bool hasRecord = true;
    bool hasCoreMatrix = true;
    Matrix3D core;
    int changes = 0;
};

class Matrix3DObjectTest : public ApiTest {
protected:
    Matrix3DObject* newMatrix() {
        return static_cast<Matrix3DObject*>(construct("vantel.geom:Matrix3D", {}));
    }
    Vector3DObject* newVector(double x, double y, double z, double w = 0) {
        return static_cast<Vector3DObject*>(construct("vantel.geom:Vector3D", {x, y, z, w}));
    }
    qvmplus::Atom numbers(std::initializer_list<double> values) {
        auto* cls = static_cast<qvmplus::TypedVectorClass<qvmplus::DoubleVectorObject>*>(
            toplevel->builtinClasses()->classAt(uint32_t(qvmplus::kClassVectorDouble)));
        qvmplus::DoubleVectorObject* v = cls->newVector(uint32_t(values.size()));
        uint32_t i = 0;
        for (double d : values) v->storeUnchecked(i++, d);
        return reinterpret_cast<qvmplus::Atom>(v);
    }
    // Clears the player switches of the core's default record for the
    // body, as content below level 10 has them.
    template <class Body>
    void withOldContent(Body&& body) {
        auto* flags = dynamic_cast<PlayerCompatibilityFlags*>(core->defaultCompatibilityFlags());
        ASSERT_NE(flags, nullptr);
        const uint64_t saved = flags->playerBits;
        flags->playerBits = PlayerCompatibilityFlags::playerBitsForLevel(9);
        body();
        flags->playerBits = saved;
    }
};

TEST_F(Matrix3DObjectTest, ABoundMatrixPushesTwipsAndPullsPixels) {
    inToplevel([&] {
        FakeNode node;
        Matrix3DObject* m = newMatrix();
        m->setOwner(&node);
        m->appendTranslation(1, 2, 3.5);
        EXPECT_EQ(node.core.m[12], 20);
        EXPECT_EQ(node.core.m[13], 40);
        EXPECT_EQ(node.core.m[14], 70);
        EXPECT_EQ(node.changes, 1);
        m->appendScale(2, 2, 2);
        EXPECT_EQ(node.core.m[0], 2);
        EXPECT_EQ(node.changes, 2);

        // A refused raw matrix and a read push nothing.
        errorOf([&] { m->set_rawData(numbers({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})); });
        m->get_rawData();
        EXPECT_EQ(node.changes, 2);

        node.core.m[12] = 100;
        m->pullFromOwner();
        EXPECT_EQ(m->matrix().m[12], 5.0f);
        // Unbinding pulls one last time.
        node.core.m[13] = -30;
        m->setOwner(nullptr);
        EXPECT_EQ(m->owner(), nullptr);
        EXPECT_EQ(m->matrix().m[13], -30 * 0.05f);
        m->identity();
        EXPECT_EQ(node.changes, 2);
    });
}

TEST_F(Matrix3DObjectTest, ASingularRawMatrixIsRefusedOnlyWhenBound) {
    inToplevel([&] {
        FakeNode node;
        Matrix3DObject* m = newMatrix();
        m->appendTranslation(4, 0, 0);
        m->setOwner(&node);
        const qvmplus::Atom singular = numbers({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
        EXPECT_EQ(errorOf([&] { m->set_rawData(singular); }),
                  "ArgumentError: Error #2188: Invalid raw matrix. Matrix must be invertible.");
        EXPECT_EQ(m->matrix().m[5], 1);
        EXPECT_EQ(m->matrix().m[12], 4);
        Matrix3DObject* free = newMatrix();
        free->set_rawData(singular);
        EXPECT_EQ(free->matrix().m[5], 0);
    });
}

TEST_F(Matrix3DObjectTest, ANodeWithoutACoreMatrixEndsTheBinding) {
    inToplevel([&] {
        FakeNode node;
        Matrix3DObject* m = newMatrix();
        m->setOwner(&node);
        node.hasRecord = false;
        m->appendTranslation(1, 0, 0);
        EXPECT_EQ(m->owner(), &node); // no record: nothing happens
        node.hasRecord = true;
        node.hasCoreMatrix = false;
        m->appendTranslation(1, 0, 0);
        EXPECT_EQ(m->owner(), nullptr);
        EXPECT_EQ(node.changes, 0);
        EXPECT_EQ(m->matrix().m[12], 2);
    });
}

TEST_F(Matrix3DObjectTest, OldContentRotatesAboutAnAxisAsGivenAndExpandsTheDeterminant) {
    inToplevel([&] {
        Matrix3DObject* m = newMatrix();
        m->appendRotation(90, newVector(0, 0, 2), nullptr);
        EXPECT_NEAR(m->transformVector(newVector(1, 0, 0))->y(), 1, 1e-7);
        m->set_rawData(numbers({2, 1, 0, 0.5, -1, 3, 0.25, 0, 0, 1, 4, -2, 5, 6, 7, 1}));
        const double closedForm = m->get_determinant();
        withOldContent([&] {
            Matrix3DObject* old = newMatrix();
            old->appendRotation(90, newVector(0, 0, 2), nullptr);
            // The long axis also scales.
            EXPECT_NEAR(old->transformVector(newVector(1, 0, 0))->y(), 2, 1e-7);
            EXPECT_NEAR(old->transformVector(newVector(0, 0, 1))->z(), 4, 1e-7);
            EXPECT_EQ(newMatrix()->get_determinant(), 1);
            EXPECT_NEAR(m->get_determinant(), closedForm, std::fabs(closedForm) * 1e-6);
        });
    });
}

// A display node with a projection record, as the transform binds it.
class FakeProjectedNode : public qvmplus::PerspectiveOwner {
public:
    PerspectiveRecord* projectionRecord() override { return hasRecord ? &record : nullptr; }
    bool viewArea(int32_t& width, int32_t& height) override {
        width = 16000;
        height = 8000;
        return true;
    }
    float sampleFactor() override { return 2; }
    MATRIX viewMatrix() override { return MATRIX::identity(); }
    void invalidate() override { ++invalidations; }

    bool hasRecord = true;
    PerspectiveRecord record;
    int invalidations = 0;
};

TEST_F(Matrix3DObjectTest, ABoundProjectionWorksOnTheNodesRecordAndKeepsACopy) {
    inToplevel([&] {
        auto* p = static_cast<qvmplus::PerspectiveProjectionObject*>(
            construct("vantel.geom:PerspectiveProjection", {}));
        FakeProjectedNode node;
        p->setOwner(&node);
        // The node's view: 400 pixels of half width, sample factor 2.
        EXPECT_EQ(node.record.halfWidth, 800);
        EXPECT_EQ(node.record.halfHeight, 400);
        EXPECT_NEAR(p->get_focalLength(), 400 / std::tan(55 * M_PI / 360), 1e-3);
        p->set_fieldOfView(90);
        EXPECT_EQ(node.invalidations, 1);
        EXPECT_NEAR(p->get_focalLength(), 400, 1e-3);
        node.hasRecord = false;
        EXPECT_NEAR(p->get_fieldOfView(), 90, 1e-9);
        EXPECT_NEAR(p->get_focalLength(), 400, 1e-3);
    });
}

} // namespace
} // namespace player::testing
