// The 3D natives from C++ over a context with a null driver: the telemetry
// spans of the calls, each with its payload type and members, in call
// order (none for a second dispose, none for a call that raises first,
// none at all without a session); and the mip-level limit's switch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/display3d/Context3DObject.h"
#include "api/display3d/Resource3DObjects.h"
#include "api/display3d/Span3D.h"
#include "api/display3d/Texture3DObjects.h"
#include "api/system/tests/SystemTestSupport.h"
#include "player/3d/NullContext3D.h"
#include "player/telemetry/QmfObject.h"
#include "player/telemetry/tests/TelemetryTestSupport.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/Toplevel.h"

namespace player::testing {
namespace {

class Context3DNativesTest : public SystemApiTest {
protected:
    void SetUp() override {
        SystemApiTest::SetUp();
        makeCore();
    }
};

struct Written {
    std::string metric, type;
    uint32_t members;
    bool operator==(const Written&) const = default;
};

TEST_F(Context3DNativesTest, EachCallWritesItsSpanAndPayload) {
    telemetry_test::FakeClock clock;
    telemetry_test::RecordingSink sink;
    Telemetry session(&sink, &clock);
    std::vector<Written> written;
    sink.onWrite = [&](const TelemetryRecord& r) {
        const bool spanOrValue =
            r.kind == TelemetryRecordKind::kSpanValue || r.kind == TelemetryRecordKind::kValue;
        if (!spanOrValue || r.value.kind != TelemetryValueKind::kObject) return;
        const QmfTraits* traits = r.value.object ? r.value.object->getTraits() : nullptr;
        ASSERT_NE(traits, nullptr);
        written.push_back({r.name, traits->className(), traits->memberCount()});
    };
    inContent("http://one.example/a.qvf", [&] {
        auto* cls =
            static_cast<qvmplus::Context3DClass*>(core->playerClass(toplevel, "vantel.display3D:Context3D"));
        ASSERT_NE(cls, nullptr);
        qvmplus::Context3DObject* c = cls->make();
        c->attachCore(nullptr, new NullContext3D(false, Context3DProfile::Baseline));
        // The null driver stores no pixels: with the switch clear its
        // refusal is not an error.
        c->context3DCore()->strictTextureChecks = false;
        auto calls = [&] {
            c->configureBackBuffer(32, 32, 0, false, false);
            c->clear(1, 0, 0, 1, 1, 0, 7);
            qvmplus::IndexBuffer3DObject* indices = c->createIndexBuffer(3);
            c->setColorMask(true, false, true, false);
            c->drawTriangles(indices, 0, 1);
            c->present();
            indices->dispose();
            indices->dispose();
            // A texture's upload and dispose are records.
            qvmplus::Texture3DObject* texture = c->createTexture(4, 4, str("bgra"), false, 0);
            auto* bytes = static_cast<qvmplus::ByteArrayObject*>(
                toplevel->builtinClasses()->classAt(qvmplus::Toplevel::kClassByteArray)->constructNoArgs());
            bytes->byteArray().setLength(64, false);
            texture->uploadFromByteArray(bytes, 0, 0);
            // A container's levels come between the full upload's records.
            // Code 3, 4 x 4, one level: DXT1, PVRTC and ETC1 sections.
            std::vector<uint8_t> container = {'Q', 'T', 'F', 0, 0, 0, 3, 2, 2, 1};
            for (uint8_t length : {8, 32, 8}) {
                container.insert(container.end(), {0, 0, length});
                for (uint8_t i = 0; i < length; i++) container.push_back(uint8_t(i * 30));
            }
            container[5] = uint8_t(container.size() - 6);
            bytes->byteArray().setLength(0, false);
            bytes->byteArray().write(container.data(), uint32_t(container.size()));
            EXPECT_EQ(errorOf([&] { texture->uploadCompressedTextureFromByteArray(bytes, 0, false); }), -1);
            texture->dispose();
            texture->dispose();
            // Refused before its work: 2004, no span.
            EXPECT_EQ(errorOf([&] { c->createIndexBuffer(-1); }), 2004);
        };
        calls(); // without a session: nothing
        player()->tracing().setTelemetry(&session);
        calls(); // a session not started: nothing
        EXPECT_TRUE(written.empty());
        session.start();
        // Every span is kept, however short.
        session.setSpanThreshold(0);
        calls();
        session.stop();
        player()->tracing().setTelemetry(nullptr);
    });
    const std::vector<Written> expected = {
        {".3d.ql.Context3D.configureBackBuffer", "Context3D_configureBackBuffer", 4},
        {".3d.ql.Context3D.clear", "Context3D_clear", 7},
        {".3d.ql.Context3D.createIndexBuffer", "Context3D_createIndexBuffer", 2},
        {".3d.ql.Context3D.setColorMask", "Context3D_setColorMask", 4},
        {".3d.ql.Context3D.drawTriangles", "Context3D_drawTriangles", 3},
        {".3d.ql.Context3D.present", "Context3D_present", 0},
        {".3d.ql.IndexBuffer.dispose", "IndexBuffer3D_dispose", 2},
        {".3d.ql.Context3D.createTexture", "Context3D_createTexture", 6},
        {".3d.ql.Texture.Upload", "Texture3D_upload", 9},
        {".3d.ql.Texture.beginFullUpload", "Texture3D_beginFullUpload", 1},
        {".3d.ql.Texture.Upload", "Texture3D_upload", 9},
        {".3d.ql.Texture.endFullUpload", "Texture3D_endFullUpload", 1},
        {".3d.ql.Texture.dispose", "Texture3D_dispose", 2},
    };
    std::string names;
    for (const Written& w : written)
        names += w.metric + " " + w.type + " " + std::to_string(w.members) + "\n";
    EXPECT_EQ(written, expected) << names;
}

// The content's switches decide the edge of the mip chain: level 9 of a
// 256 x 256 texture (levels 0 to 8) passes with the strict limit clear, is
// 3674 with it set; level 10 is 3674 either way.
TEST_F(Context3DNativesTest, TheStrictMipLevelLimitDecidesTheLevelPastTheChain) {
    inContent("http://one.example/a.qvf", [&] {
        auto* cls =
            static_cast<qvmplus::Context3DClass*>(core->playerClass(toplevel, "vantel.display3D:Context3D"));
        qvmplus::Context3DObject* c = cls->make();
        c->attachCore(nullptr, new NullContext3D(false, Context3DProfile::Baseline));
        c->context3DCore()->strictTextureChecks = false;
        qvmplus::Texture3DObject* texture = c->createTexture(256, 256, str("bgra"), false, 0);
        auto* bytes = static_cast<qvmplus::ByteArrayObject*>(
            toplevel->builtinClasses()->classAt(qvmplus::Toplevel::kClassByteArray)->constructNoArgs());
        bytes->byteArray().setLength(4, false);
        c->context3DCore()->strictMipLevelLimit = false;
        EXPECT_EQ(errorOf([&] { texture->uploadFromByteArray(bytes, 0, 9); }), -1);
        EXPECT_EQ(errorOf([&] { texture->uploadFromByteArray(bytes, 0, 10); }), 3674);
        c->context3DCore()->strictMipLevelLimit = true;
        EXPECT_EQ(errorOf([&] { texture->uploadFromByteArray(bytes, 0, 9); }), 3674);
        EXPECT_EQ(errorOf([&] { texture->uploadFromByteArray(bytes, 0, 8); }), -1);
    });
}

// Every span's payload names as many members as its call writes.
TEST(Span3DTable, TheTypesNameTheirMembers) {
    const QmfTraits& clear = qvmplus::Span3D::traits(qvmplus::Span3DId::Clear);
    EXPECT_STREQ(clear.memberName(0), "red");
    EXPECT_STREQ(clear.memberName(6), "mask");
    EXPECT_EQ(clear.memberName(7), nullptr);
    EXPECT_STREQ(qvmplus::Span3D::metric(qvmplus::Span3DId::ProgramDispose), ".3d.ql.Program3D.dispose");
    EXPECT_EQ(qvmplus::Span3D::traits(qvmplus::Span3DId::DrawToBitmapData).memberCount(), 0u);
}

} // namespace
} // namespace player::testing
