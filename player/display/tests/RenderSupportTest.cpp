#include <gtest/gtest.h>

#include <vector>

#include "player/display/DisplayHost.h"
#include "player/display/RenderSupport.h"
#include "player/display/tests/DisplayTestSupport.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/surface/CpuBitmapSurface.h"

namespace player {
namespace {

BlendStack stackOf(int depth, uint16_t firstId) {
    BlendStack s;
    s.depth = uint8_t(depth);
    for (int i = 0; i < depth; ++i) {
        s.ids[i] = uint16_t(firstId + i);
        s.kinds[i] = uint8_t(3 + i);
    }
    return s;
}

TEST(BlendStackTest, CopyIntoLargerAndSmallerStacks) {
    const BlendStack source = stackOf(3, 10);
    for (int previous : {5, 1}) {
        BlendStack destination = stackOf(previous, 50);
        copyLayerRecord(destination, source, nullptr);
        EXPECT_EQ(destination.depth, 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(destination.ids[i], 10 + i);
            EXPECT_EQ(destination.kinds[i], 3 + i);
            EXPECT_EQ(destination.transforms[i], nullptr);
        }
    }
}

TEST(BlendStackTest, EntryTransformsAreCopiedAndFreed) {
    BlendStack stack;
    stack.depth = 2;
    LayerTransform source;
    source.transform.aMul = 77;
    ASSERT_TRUE(setBlendEntryTransform(stack, 0, &source, nullptr));
    ASSERT_NE(stack.transforms[0], nullptr);
    EXPECT_NE(stack.transforms[0], &source);
    EXPECT_EQ(stack.transforms[0]->transform.aMul, 77);
    // Making the entry again resets it to the identity.
    ASSERT_TRUE(makeBlendEntry(stack, 0, nullptr));
    EXPECT_EQ(stack.transforms[0]->transform.aMul, 256);
    // A source entry without a transform frees the destination's.
    setBlendEntryTransform(stack, 0, nullptr, nullptr);
    EXPECT_EQ(stack.transforms[0], nullptr);
    setBlendEntryTransform(stack, 1, &source, nullptr);
    int shader = 0;
    stack.shaders[1] = &shader;
    releaseBlendStack(stack, nullptr);
    EXPECT_EQ(stack.transforms[1], nullptr);
    EXPECT_EQ(stack.shaders[1], nullptr);
    EXPECT_EQ(stack.depth, 2);
}

TEST(ChunkArenaTest, FillingAChunkExactlyMovesOn) {
    ChunkArena arena;
    void* first = arena.allocate(ChunkArena::kBlockSize - 112);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(arena.blockIndex(), 0);
    // used + n equals the chunk size: not below it, so the next chunk.
    void* second = arena.allocate(112);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(arena.blockIndex(), 1);
    void* third = arena.allocate(64);
    EXPECT_EQ(static_cast<char*>(third), static_cast<char*>(second) + 112);
}

// An owner on a display list: its purge marks the list's GPU vectors.
class SurfaceOwnerTagTest : public DisplayTest {};

struct RecordingMemoryList : SurfaceMemoryList {
    void touch(SurfaceOwnerTag* tag) override { touched.push_back(tag); }
    void unlink(SurfaceOwnerTag* tag) override { unlinked.push_back(tag); }
    void releaseSurface(BitmapSurface* surface) override { released.push_back(surface); }
    void setGpuVectorsPending(RenderStateRecord* owner) override { pending.push_back(owner); }
    std::vector<SurfaceOwnerTag*> touched, unlinked;
    std::vector<BitmapSurface*> released;
    std::vector<RenderStateRecord*> pending;
};

TEST_F(SurfaceOwnerTagTest, PurgeRules) {
    CpuBitmapSurface content(nullptr, 4, 4, 2);
    CpuBitmapSurface filter(nullptr, 8, 2, 2);
    struct Case {
        const char* what;
        BitmapSurface* surface;
        int32_t ownerValue;
        uint8_t drawing;
        uint32_t surfaceFlags;
        bool purgeable;
    };
    const Case cases[] = {
        {"idle content", &content, 0, 0, 0, true},        {"drawing owner", &content, 0, 1, 0, false},
        {"static text", &content, 4, 0, 0, false},        {"edit text", &content, 9, 0, 0, false},
        {"text line", &content, 14, 0, 0, false},         {"locked content", &content, 0, 0, 0x80, false},
        {"3D into record", &content, 0, 0, 0x200, false}, {"idle filter", &filter, 0, 0, 0x80, true},
        {"locked filter", &filter, 0, 0, 0x100, false},
    };
    DisplayList* display = newList();
    for (const Case& c : cases) {
        RecordingMemoryList list;
        RenderStateRecord owner;
        owner.displayList = display;
        owner.surface = &content;
        owner.filterSurface = &filter;
        owner.drawing = c.drawing;
        owner.surfaceFlags = c.surfaceFlags;
        {
            SurfaceOwnerTag tag(&list, &owner, c.surface, SurfaceOwnerTag::kContentSurface, c.ownerValue);
            EXPECT_EQ(tag.byteSize(), int64_t(c.surface->byteSize())) << c.what;
            EXPECT_EQ(tag.canPurge(), c.purgeable) << c.what;
            tag.touch();
            EXPECT_EQ(list.touched.size(), 1u);
            if (c.purgeable) {
                tag.purge();
                EXPECT_EQ(owner.subpixelLocked, 1) << c.what;
                EXPECT_EQ(list.released, std::vector<BitmapSurface*>{c.surface}) << c.what;
                EXPECT_EQ(list.pending.size(), 1u) << c.what;
                // Only the purged slot is cleared.
                EXPECT_EQ(owner.filterSurface == nullptr, c.surface == &filter) << c.what;
                EXPECT_EQ(owner.surface == nullptr, c.surface == &content) << c.what;
            }
        }
        EXPECT_EQ(list.unlinked.size(), 1u) << c.what;
        // The surfaces live on the stack: the record must not release them.
        owner.surface = nullptr;
        owner.filterSurface = nullptr;
        owner.surfaceFlags = 0;
    }
}

TEST(AddLineEdgeTest, WithoutBuilder) {
    REdge* head = nullptr;
    addLineEdge({0, 5}, {40, 5}, nullptr, REdge::kRuleWinding, &head, nullptr);
    EXPECT_EQ(head, nullptr);
    addLineEdge({40, 30}, {0, 10}, nullptr, REdge::kRuleEvenOdd, &head, nullptr);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->y1, 10);
    EXPECT_EQ(head->y2, 30);
    EXPECT_EQ(head->x1, 0);
    EXPECT_EQ(head->direction, -1);
    EXPECT_EQ(head->rule, REdge::kRuleEvenOdd);
    EXPECT_EQ(head->isStraight, 1);
    EXPECT_EQ(head->cy, 20);
    EXPECT_EQ(head->next, nullptr);
    // A straight edge goes in front under the winding rule.
    REdge* first = head;
    addStraightEdge({0, 0}, {0, 40}, nullptr, &head);
    ASSERT_NE(head, first);
    EXPECT_EQ(head->next, first);
    EXPECT_EQ(head->direction, 1);
    EXPECT_EQ(head->rule, REdge::kRuleWinding);
    REdge::freeList(head);
}

TEST(DrawStateTest, NodeAppliedFirst) {
    DrawState state;
    state.matrix = MATRIX::fixed(0x20000, 0, 0, 0x20000, 100, 0);
    const MATRIX node = MATRIX::fixed(0x10000, 0, 0, 0x10000, 10, 20);
    state.concatNode(node, nullptr);
    // The node's translation is scaled by the state's 2.
    EXPECT_EQ(state.matrix.tx, 120);
    EXPECT_EQ(state.matrix.ty, 40);

    DrawState out;
    out.blendStack.depth = 3;
    ColorTransform half;
    half.aMul = 128;
    half.updateFlags();
    DrawState::combineForHitTest(out, MATRIX::identity(), &half, node, nullptr);
    EXPECT_EQ(out.colorTransform.aMul, 128);
    EXPECT_EQ(out.blendStack.depth, 0);
    EXPECT_EQ(out.matrix.tx, 10);
}

TEST(SurfaceFeaturesTest, ClearSetsNoBackground) {
    SurfaceFeatures f;
    f.featureFlags = 3;
    f.backgroundColor = 0xFF;
    f.clear();
    EXPECT_EQ(f.featureFlags, 0u);
    EXPECT_EQ(f.backgroundColor, -1);
    EXPECT_EQ(f.scrollRect, (SRECT{0, 0, 0, 0}));
}

} // namespace
} // namespace player
