// BitmapData and Bitmap natives driven from C++: the size rule of each
// content version, the stored form of transparent pixels, what the nodes
// showing a bitmap are told, byte arrays near the top of their range, and
// classes bound to a bitmap symbol.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "api/display/BitmapDataObject.h"
#include "api/display/BitmapNode.h"
#include "api/display/BitmapObject.h"
#include "api/display/GraphicsObject.h"
#include "api/geom/RectangleClass.h"
#include "api/system/tests/SystemTestSupport.h"
#include "player/content/SymbolClassMap.h"
#include "player/core/PlayerBitmapHost.h"
#include "player/display/CharacterRecord.h"
#include "player/display/SObject.h"
#include "player/geometry/PixelOps.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/bitmap/BitmapTagRecord.h"
#include "player/render/soft/bitmap/SBitmapHandle.h"
#include "player/render/soft/tests/BitmapTestSupport.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ClassManifestBase.h"

namespace player::testing {
namespace {

using qvmplus::Atom;
using qvmplus::BitmapDataObject;
using qvmplus::BitmapObject;
using qvmplus::ClassClosure;

TEST(BitmapSizeRule, FollowsTheRootContentVersion) {
    const struct {
        int32_t version, width, height;
        bool allowed;
    } cases[] = {
        {9, 2880, 2880, true},     {9, 2881, 1, false},
        {9, 1, 2881, false},       {6, 2880, 1, true},
        {10, 8191, 2048, true},                             // 16,775,168 pixels
        {10, 8192, 1, false},      {12, 4096, 4096, false}, // exactly 16,777,216 pixels
        {11, 1, 8192, false},      {13, 8192, 1, true},
        {13, 16384, 16384, true}, // 4 × w × h = 2^30
        {13, 23171, 23171, false}, {13, 107374182, 1, true},
        {13, 107374183, 1, false}, {22, 4095, 4096, true}, // the rule of 10 to 12 still passes
        {13, -1, 5, false},        {9, 5, -1, false},
        {13, 0, 0, true}, // the constructor itself refuses empty sizes
    };
    for (const auto& c : cases)
        EXPECT_EQ(bitmapSizeAllowedForVersion(c.version, c.width, c.height), c.allowed)
            << "version " << c.version << ": " << c.width << " x " << c.height;
}

// The default host with a fixed content version and a fake image decoder.
class VersionedBitmapHost : public PlayerBitmapHost {
public:
    using PlayerBitmapHost::PlayerBitmapHost;
    ImageBuilder* imageBuilder() override { return &builder; }
    FakeImageBuilder builder;
};

class BitmapNativesTest : public SystemApiTest {
protected:
    void SetUp() override {
        SystemApiTest::SetUp();
        shownBy = player();
        host = std::make_unique<VersionedBitmapHost>(shownBy);
        setBitmapHost(shownBy, host.get());
        makeCore();
    }
    void TearDown() override {
        SystemApiTest::TearDown();
        // The collector is gone with every store: the image and the host may go.
        // The character's hold is the last: releasing it deletes the store.
        if (characterHold) SBitmapHandle::release(characterHold, false);
        setBitmapHost(shownBy, nullptr);
        host.reset();
    }
    ClassClosure* playerClass(const char* name) { return core->playerClass(toplevel, name); }
    BitmapDataObject* bitmapData(int32_t w, int32_t h, bool transparent = true, uint32_t fill = 0xFFFFFFFF) {
        Atom argv[5] = {qvmplus::nullObjectAtom, core->intToAtom(w), core->intToAtom(h),
                        transparent ? qvmplus::trueAtom : qvmplus::falseAtom, core->uintToAtom(fill)};
        return dynamic_cast<BitmapDataObject*>(
            core->atomToScriptObject(playerClass("vantel.display:BitmapData")->construct(4, argv)));
    }
    BitmapObject* bitmap(BitmapDataObject* data) {
        Atom argv[2] = {qvmplus::nullObjectAtom, data ? data->atom() : qvmplus::nullObjectAtom};
        return dynamic_cast<BitmapObject*>(
            core->atomToScriptObject(playerClass("vantel.display:Bitmap")->construct(1, argv)));
    }
    // The display node of a Bitmap, its bounds and its fill reference.
    static SObject* nodeOf(BitmapObject* b) { return b->node(); }
    static SRECT boundsOf(BitmapObject* b) { return b->node()->character->shapeBounds; }
    static BitmapFillRef* refOf(BitmapObject* b) {
        return static_cast<SObjectBitmapNode*>(b->bitmapNode())->fillRef();
    }
    // Whether the bitmap told the node of a change since the last call.
    static bool heardChange(BitmapObject* b) {
        const bool heard = (nodeOf(b)->flags & BitmapObserver::kBitmapChanged) != 0;
        nodeOf(b)->flags &= ~uint32_t(BitmapObserver::kBitmapChanged);
        return heard;
    }
    static uint32_t stored(BitmapDataObject* b, int32_t x, int32_t y) {
        return b->core()->topRow()[int64_t(y) * b->core()->rowStep() + x];
    }
    void inToplevel(const std::function<void()>& f, const char* url = "http://one.example/tiles.qvf") {
        inCore([&] {
            owner = file(url);
            toplevel = toplevelFor(owner);
            RunningContent running(core, toplevel->codeContext());
            f();
        });
    }

    CorePlayer* shownBy = nullptr;
    std::unique_ptr<VersionedBitmapHost> host;
    // The hold the character of an embedded image keeps on its store.
    SBitmapHandle* characterHold = nullptr;
    ScriptPlayer* owner = nullptr;
    PlayerToplevel* toplevel = nullptr;
};

TEST_F(BitmapNativesTest, ConstructionChecksTheSizeOfTheRootVersion) {
    inToplevel([&] {
        const struct {
            int32_t version, width, height;
            bool made;
        } cases[] = {
            {9, 2881, 1, false}, {9, 2880, 2880, true}, {10, 8192, 1, false},
            {10, 8191, 1, true}, {13, 8192, 1, true},   {22, 0, 10, false},
        };
        for (const auto& c : cases) {
            host->versionOverride = c.version;
            BitmapDataObject* made = nullptr;
            const int32_t error = errorOf([&] { made = bitmapData(c.width, c.height, false); });
            EXPECT_EQ(error, c.made ? -1 : 2015)
                << "version " << c.version << ": " << c.width << " x " << c.height;
            if (made) {
                EXPECT_EQ(made->get_width(), c.width);
                made->dispose();
            }
        }
    });
}

TEST_F(BitmapNativesTest, TransparentPixelsAreStoredPremultiplied) {
    inToplevel([&] {
        BitmapDataObject* t = bitmapData(2, 1, true, 0);
        t->setPixel32(0, 0, 0x80FF0000);
        EXPECT_EQ(stored(t, 0, 0), 0x80800000u);
        EXPECT_EQ(t->getPixel32(0, 0), 0x80FF0000u);
        t->setPixel32(1, 0, 0x00FFFFFF);
        EXPECT_EQ(stored(t, 1, 0), 0u);
        // The colour given to a clear pixel is lost.
        t->setPixel(1, 0, 0x123456);
        EXPECT_EQ(stored(t, 1, 0), 0u);

        BitmapDataObject* o = bitmapData(1, 1, false, 0x00123456);
        EXPECT_EQ(stored(o, 0, 0), 0xFF123456u);
        o->setPixel32(0, 0, 0x01ABCDEF);
        EXPECT_EQ(stored(o, 0, 0), 0xFFABCDEFu);
    });
}

TEST_F(BitmapNativesTest, ReadsUnpremultiplyEveryStoredWordAsTheRendererDoes) {
    inToplevel([&] {
        BitmapDataObject* t = bitmapData(256, 256, true, 0);
        for (uint32_t a = 0; a < 256; ++a)
            for (uint32_t c = 0; c <= a; ++c)
                t->core()->topRow()[int64_t(a) * t->core()->rowStep() + c] =
                    a << 24 | c << 16 | (a - c) << 8 | c / 2;
        uint32_t mismatches = 0;
        for (uint32_t a = 0; a < 256; ++a)
            for (uint32_t c = 0; c <= a; ++c)
                mismatches += t->getPixel32(int32_t(c), int32_t(a)) !=
                              unpremultiplyPixel(stored(t, int32_t(c), int32_t(a)));
        EXPECT_EQ(mismatches, 0u);
    });
}

TEST_F(BitmapNativesTest, EveryNodeShowingABitmapHearsOfItsChanges) {
    inToplevel([&] {
        BitmapDataObject* data = bitmapData(4, 4, true, 0);
        BitmapObject* first = bitmap(data);
        BitmapObject* second = bitmap(data);
        EXPECT_EQ(data->core()->observerCount(), 2);
        EXPECT_EQ(boundsOf(first), (SRECT{0, 80, 0, 80}));
        EXPECT_EQ(nodeOf(first)->kind, kScriptBitmapChar);
        refOf(first)->changed.setEmpty();
        heardChange(first);
        heardChange(second);

        data->setPixel32(2, 1, 0xFFFF0000);
        EXPECT_TRUE(heardChange(first));
        EXPECT_TRUE(heardChange(second));
        EXPECT_EQ(refOf(first)->changed, (SRECT{1, 4, 0, 3})) << "one pixel, grown by one";

        // Changes while locked are announced once, at unlock.
        data->lock();
        data->setPixel32(0, 0, 0xFF00FF00);
        data->setPixel(1, 1, 0x0000FF);
        EXPECT_FALSE(heardChange(first));
        data->unlock(nullptr);
        EXPECT_TRUE(heardChange(first));
        EXPECT_TRUE(heardChange(second));

        // setPixels running out of bytes keeps the rows it wrote, and the
        // nodes hear of them.
        auto* bytes = static_cast<qvmplus::ByteArrayObject*>(
            toplevel->builtinClasses()->classAt(qvmplus::Toplevel::kClassByteArray)->constructNoArgs());
        for (int i = 0; i < 6; ++i) bytes->writeUnsignedInt(0xFF0000FFu);
        bytes->set_position(0);
        Atom whole[5] = {qvmplus::nullObjectAtom, core->intToAtom(0), core->intToAtom(0), core->intToAtom(4),
                         core->intToAtom(4)};
        auto* rect = static_cast<qvmplus::RectangleObject*>(
            core->atomToScriptObject(playerClass("vantel.geom:Rectangle")->construct(4, whole)));
        EXPECT_EQ(errorOf([&] { data->setPixels(rect, bytes); }), 2030);
        EXPECT_EQ(data->getPixel32(1, 1), 0xFF0000FFu);
        EXPECT_TRUE(heardChange(second));

        // A copy made for the filters goes stale with the pixels, even when
        // no node shows the bitmap.
        BitmapDataObject* alone = bitmapData(4, 4, false, 0);
        ASSERT_NE(alone->core()->scaledCopy(2, 2, 1), nullptr);
        EXPECT_TRUE(alone->core()->scaledCopyValid());
        alone->setPixel32(0, 0, 0xFFFFFFFF);
        EXPECT_FALSE(alone->core()->scaledCopyValid());

        // A new bitmap data moves the node's observer link.
        BitmapDataObject* other = bitmapData(3, 2);
        first->set_bitmapData(other);
        EXPECT_EQ(data->core()->observerCount(), 1);
        EXPECT_EQ(other->core()->observerCount(), 1);
        EXPECT_EQ(refOf(first)->bitmap, other->core());
        EXPECT_EQ(boundsOf(first), (SRECT{0, 60, 0, 40}));
        heardChange(first);
        data->setPixel32(3, 3, 0xFFFFFFFF);
        EXPECT_FALSE(heardChange(first));

        // A disposed bitmap data may still be shown; it draws nothing.
        other->dispose();
        second->set_bitmapData(other);
        EXPECT_EQ(boundsOf(second), (SRECT{0, 0, 0, 0}));
    });
}

TEST_F(BitmapNativesTest, CopiesTellTheNodesOnlyOfWhatTheyWrote) {
    inToplevel([&] {
        BitmapDataObject* data = bitmapData(8, 8, false, 0);
        BitmapDataObject* source = bitmapData(4, 4, false, 0xFF00FF00);
        BitmapObject* shown = bitmap(data);
        auto rect = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
            Atom argv[5] = {qvmplus::nullObjectAtom, core->intToAtom(x), core->intToAtom(y),
                            core->intToAtom(w), core->intToAtom(h)};
            return static_cast<qvmplus::RectangleObject*>(
                core->atomToScriptObject(playerClass("vantel.geom:Rectangle")->construct(4, argv)));
        };
        auto point = [&](int32_t x, int32_t y) {
            Atom argv[3] = {qvmplus::nullObjectAtom, core->intToAtom(x), core->intToAtom(y)};
            return core->atomToScriptObject(playerClass("vantel.geom:Point")->construct(2, argv));
        };
        heardChange(shown);
        // Nothing of the source rectangle lies inside the source, or nothing
        // of the destination inside the bitmap: no pixel, no notice.
        data->copyPixels(source, rect(10, 10, 4, 4), point(0, 0), nullptr, nullptr, false);
        data->copyPixels(source, rect(0, 0, 4, 4), point(-4, 0), nullptr, nullptr, false);
        EXPECT_FALSE(heardChange(shown));
        // A copy cut by the bitmap's edge announces the pixels written.
        refOf(shown)->changed.setEmpty();
        data->copyPixels(source, rect(0, 0, 4, 4), point(6, 5), nullptr, nullptr, false);
        EXPECT_TRUE(heardChange(shown));
        EXPECT_EQ(refOf(shown)->changed, (SRECT{5, 9, 4, 9}))
            << "the written rectangle {6, 8, 5, 8} grown by one";
        EXPECT_EQ(stored(data, 7, 7), 0xFF00FF00u);
        EXPECT_EQ(stored(data, 5, 7), 0xFF000000u);
    });
}

TEST_F(BitmapNativesTest, EncodeRefusesASharedByteArrayBeforeAnything) {
    inToplevel([&] {
        BitmapDataObject* data = bitmapData(2, 2, false, 0);
        auto* bytes = static_cast<qvmplus::ByteArrayObject*>(
            toplevel->builtinClasses()->classAt(qvmplus::Toplevel::kClassByteArray)->constructNoArgs());
        bytes->set_shareable(true);
        // Shareable but not shared yet: only the arguments are wrong.
        EXPECT_EQ(errorOf([&] { data->encode(nullptr, qvmplus::nullObjectAtom, bytes); }), 2007);
        qvmplus::ByteArray other(toplevel, bytes->byteArray());
        data->dispose();
        EXPECT_EQ(errorOf([&] { data->encode(nullptr, qvmplus::nullObjectAtom, bytes); }), 3735);
        EXPECT_EQ(bytes->byteArray().getLength(), 0u);
    });
}

TEST_F(BitmapNativesTest, PixelBlocksNeverWrapPastTheByteArraysRange) {
    inToplevel([&] {
        BitmapDataObject* data = bitmapData(2, 2, false, 0xFF010203);
        auto* bytes = static_cast<qvmplus::ByteArrayObject*>(
            toplevel->builtinClasses()->classAt(qvmplus::Toplevel::kClassByteArray)->constructNoArgs());
        Atom size[5] = {qvmplus::nullObjectAtom, core->intToAtom(0), core->intToAtom(0), core->intToAtom(2),
                        core->intToAtom(2)};
        auto* rect = static_cast<qvmplus::RectangleObject*>(
            core->atomToScriptObject(playerClass("vantel.geom:Rectangle")->construct(4, size)));

        // 16 bytes at a position whose 32-bit end would wrap round to 0.
        bytes->byteArray().setPosition(0xFFFFFFF8u);
        std::string text;
        EXPECT_EQ(errorOf([&] { data->copyPixelsToByteArray(rect, bytes); }, &text), 1000) << text;
        EXPECT_EQ(bytes->get_length(), 0u);
        EXPECT_EQ(bytes->get_position(), 0xFFFFFFF8u);

        // Past the length but inside the range: the array grows, zeros first.
        bytes->byteArray().setPosition(3);
        data->copyPixelsToByteArray(rect, bytes);
        EXPECT_EQ(bytes->get_length(), 19u);
        EXPECT_EQ(bytes->get_position(), 19u);
        const uint8_t* b = bytes->byteArray().bytes();
        EXPECT_EQ(b[0], 0);
        EXPECT_EQ(b[3], 0xFF);
        EXPECT_EQ(b[4], 0x01);
        EXPECT_EQ(b[18], 0x03);
    });
}

TEST_F(BitmapNativesTest, ClassesBoundToABitmapSymbolShowItsImage) {
    host->builder.width = 30;
    host->builder.height = 20;
    BitmapTagRecord tag;
    auto* library = new SBitmapCore(host.get(), tag);
    characterHold = library->takeHandle();
    CharacterRecord image;
    image.kind = kBitmapChar;
    image.id = 7;
    image.bitmap = library;
    CharacterRecord sprite;
    sprite.kind = kSpriteChar;
    sprite.id = 8;
    inToplevel([&] {
        ClassClosure* data = playerClass("vantel.display:BitmapData");
        ClassClosure* bitmapClass = playerClass("vantel.display:Bitmap");
        SymbolClassMap* map = owner->ensureSymbolClassMap(toplevel);
        map->link(&image, data, data->itraits());
        ASSERT_TRUE(toplevel->addSymbolOwner(owner));

        // The arguments are ignored: the pixels are the image's, shared
        // until something needs them.
        BitmapDataObject* pattern = bitmapData(5, 5, true, 0);
        EXPECT_EQ(pattern->get_width(), 30);
        EXPECT_EQ(pattern->get_height(), 20);
        EXPECT_FALSE(pattern->get_transparent());
        EXPECT_NE(pattern->core()->sharedSource(), nullptr);
        EXPECT_EQ(pattern->getPixel32(7, 2), patternPixel(7, 2));
        EXPECT_EQ(pattern->core()->sharedSource(), nullptr);
        pattern->setPixel32(0, 0, 0xFF000000);
        EXPECT_EQ(pattern->getPixel32(0, 0), 0xFF000000u);
        // Its clone is a plain copy of the pixels.
        BitmapDataObject* copy = pattern->clone();
        EXPECT_EQ(copy->getPixel32(0, 0), 0xFF000000u);
        EXPECT_EQ(copy->getPixel32(29, 19), patternPixel(29, 19));

        // A Bitmap bound to it gets a BitmapData of the image; bound to
        // anything but a bitmap it fails.
        map->link(&image, bitmapClass, bitmapClass->itraits());
        BitmapObject* shown = bitmap(nullptr);
        ASSERT_NE(shown->get_bitmapData(), nullptr);
        EXPECT_EQ(shown->get_bitmapData()->get_width(), 30);
        EXPECT_EQ(boundsOf(shown), (SRECT{0, 600, 0, 400}));
    });
    inToplevel(
        [&] {
            ClassClosure* bitmapClass = playerClass("vantel.display:Bitmap");
            owner->ensureSymbolClassMap(toplevel)->link(&sprite, bitmapClass, bitmapClass->itraits());
            ASSERT_TRUE(toplevel->addSymbolOwner(owner));
            EXPECT_EQ(errorOf([&] { bitmap(nullptr); }), 2079);
        },
        "http://two.example/sprites.qvf");
    SBitmapHandle::release(characterHold, false);
}

// The game's backdrop: a Graphics filling a rectangle with a BitmapData that
// still shares its embedded image draws it without a copy, and reads it back
// as a new BitmapData sharing the same image.
TEST_F(BitmapNativesTest, AGraphicsDrawsAClassBoundBitmapAndReadsItBack) {
    host->builder.width = 30;
    host->builder.height = 20;
    BitmapTagRecord tag;
    auto* library = new SBitmapCore(host.get(), tag);
    characterHold = library->takeHandle();
    CharacterRecord image;
    image.kind = kBitmapChar;
    image.id = 7;
    image.bitmap = library;
    inToplevel([&] {
        ClassClosure* data = playerClass("vantel.display:BitmapData");
        owner->ensureSymbolClassMap(toplevel)->link(&image, data, data->itraits());
        ASSERT_TRUE(toplevel->addSymbolOwner(owner));
        // A first sharer's pixels decode the image.
        EXPECT_EQ(bitmapData(1, 1)->getPixel32(3, 4), patternPixel(3, 4));
        BitmapDataObject* backdrop = bitmapData(1, 1);
        ASSERT_NE(backdrop->core()->sharedSource(), nullptr);

        qvmplus::GraphicsObject* g = qvmplus::GraphicsObject::createDetached(toplevel);
        g->beginBitmapFill(backdrop, nullptr, true, false);
        g->drawRect(0, 0, 30, 20);
        EXPECT_NE(backdrop->core()->sharedSource(), nullptr) << "drawing takes no copy";

        const Atom read =
            toplevel->getPublicProperty(g->atom(), core->internStaticLatin1("readGraphicsData"));
        Atom argv[1] = {g->atom()};
        qvmplus::ScriptObject* items =
            core->atomToScriptObject(core->atomToScriptObject(read)->call(0, argv));
        ASSERT_EQ(items->getLength(), 3u);
        const Atom fill = items->getPropertyByIndex(0);
        auto* shown = dynamic_cast<BitmapDataObject*>(core->atomToScriptObject(
            toplevel->getPublicProperty(fill, core->internStaticLatin1("bitmapData"))));
        ASSERT_NE(shown, nullptr);
        EXPECT_NE(shown, backdrop);
        // The fill drew the image's store itself: the new BitmapData is
        // another sharer of the image.
        EXPECT_NE(shown->core(), backdrop->core());
        EXPECT_NE(shown->core()->sharedSource(), nullptr);
        EXPECT_EQ(shown->get_width(), 30);
        EXPECT_EQ(shown->getPixel32(29, 19), patternPixel(29, 19));
        // A graphics of no display list keeps its matrices in 16.16: the
        // identity fill still reads back as the identity, exactly.
        const Atom matrix = toplevel->getPublicProperty(fill, core->internStaticLatin1("matrix"));
        for (const char* name : {"a", "b", "c", "d", "tx", "ty"})
            EXPECT_EQ(core->atomToNumber(toplevel->getPublicProperty(matrix, core->internStaticLatin1(name))),
                      name[0] == 'a' || name[0] == 'd' ? 1.0 : 0.0)
                << name;

        // Disposed, it is refused and nothing is recorded.
        const uint32_t records = g->node()->graphicsList()->recordCount();
        backdrop->dispose();
        EXPECT_EQ(errorOf([&] { g->beginBitmapFill(backdrop, nullptr, true, false); }), 2015);
        EXPECT_EQ(g->node()->graphicsList()->recordCount(), records);
    });
    SBitmapHandle::release(characterHold, false);
}

} // namespace
} // namespace player::testing
