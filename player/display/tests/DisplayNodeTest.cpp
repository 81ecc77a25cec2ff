#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>

#include "gc/GCWeakRef.h"
#include "player/display/ChildArray.h"
#include "player/display/tests/DisplayTestSupport.h"
#include "player/render/soft/raster/RColor.h"

namespace player {
namespace {

class NodeTest : public DisplayTest {
protected:
    // A three-level tree whose nodes have private records, masks, child
    // arrays, render states and private characters, left unreferenced.
    __attribute__((noinline)) void buildAndDrop(RenderStateRecord* state) {
        SObject* root = node();
        root->setRenderState(state);
        for (int32_t i = 0; i < 4; ++i) {
            SObject* child = node(i + 1, root);
            child->setRenderState(state);
            child->setBlendMode(uint8_t(3 + i));
            for (int32_t j = 0; j < 3; ++j) {
                SObject* leaf = node(j, child);
                auto* own = new CharacterRecord();
                own->kind = kShapeChar;
                leaf->setCharacter(own);
                leaf->flags |= kPrivateCharacter;
                leaf->setScale9Grid(SRECT{0, 10, 0, 10});
            }
            child->rebuildChildArray();
        }
        root->rebuildChildArray();
        root->firstChild->setMask(root->firstChild->nextSibling);
    }
};

TEST_F(NodeTest, TreesBuiltAndCollectedLeaveNothingBehind) {
    collect();
    const size_t before = gc->getBytesInUse();
    auto* state = surfaceState(0);
    state->addRef();
    for (int round = 0; round < 3; ++round) {
        buildAndDrop(state);
        collect();
        EXPECT_EQ(gc->getBytesInUse(), before) << "round " << round;
    }
    // Every node released its counted reference of the render state.
    EXPECT_EQ(state->count, 1);
    state->release();
}

TEST_F(NodeTest, FreshNodeDefaults) {
    SObject* n = node();
    EXPECT_EQ(n->kind, -1);
    EXPECT_EQ(n->name, kUndefinedAtom);
    EXPECT_TRUE(n->boundsCache.isEmpty());
    EXPECT_EQ(n->aux, host->defaultRecord);
    EXPECT_FALSE(n->hasPrivateAux());
    EXPECT_EQ(n->focusRect(), -1);
    EXPECT_EQ(n->auxRead()->tabIndex, -1);
    EXPECT_EQ(n->auxRead()->blendMode, 1);
    CharacterRecord sprite;
    sprite.kind = kSpriteChar;
    n->setCharacter(&sprite);
    EXPECT_EQ(n->kind, kSpriteChar);
    n->setCharacter(nullptr);
    EXPECT_EQ(n->kind, -1);
}

TEST_F(NodeTest, InvalidateStopsAtMarkedAncestorAndReturnsNewFlags) {
    SObject* top = node();
    SObject* middle = node(1, top);
    SObject* leaf = node(1, middle);
    leaf->flags = kNodeVisible;
    EXPECT_EQ(leaf->invalidate(kNodeChanged, nullptr), kNodeVisible | kNodeChanged);
    EXPECT_FALSE(leaf->flags & kDescendantChanged);
    EXPECT_TRUE(middle->flags & kDescendantChanged);
    EXPECT_TRUE(top->flags & kDescendantChanged);

    // With the middle already marked, the walk stops there: top stays clear.
    top->flags = 0;
    uint8_t out = 7;
    EXPECT_EQ(leaf->invalidate(0x4, &out), kNodeVisible | kNodeChanged | 0x4);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(top->flags & kDescendantChanged, 0u);
}

TEST_F(NodeTest, InvalidateMarksRenderStateAndDisplayList) {
    DisplayList& list = *newList();
    auto* state = surfaceState(0);
    state->displayList = &list;
    SObject* n = node();
    n->setRenderState(state);
    n->invalidate(kNodeChanged);
    EXPECT_EQ(state->needsFullRedraw, 1);
    EXPECT_EQ(list.needsCalc, 1);
    EXPECT_EQ(n->displayList(), &list);
    n->setRenderState(nullptr);
}

TEST_F(NodeTest, MaskChangeMarksMaskedNodeWithOwnSurface) {
    for (uint32_t hook : {0u, 1u}) {
        host->hook = hook;
        SObject* stage = node();
        SObject* holder = node(1, stage);
        SObject* masked = node(1, holder);
        SObject* mask = node(2, stage);
        auto* own = surfaceState(0x2);
        masked->setAuxRecord(own);
        ASSERT_EQ(masked->setMask(mask), 1);
        EXPECT_TRUE(mask->flags & kIsMask);
        EXPECT_EQ(mask->auxRead()->maskLink, masked);
        EXPECT_EQ(masked->auxRead()->maskLink, mask);
        for (SObject* n : {stage, holder, masked, mask}) n->flags = 0;
        mask->flags = kIsMask;

        mask->invalidate(kNodeChanged);
        EXPECT_TRUE(masked->flags & kNodeChanged);
        // The masked node's ancestors follow only when the hook allows it.
        EXPECT_EQ((holder->flags & kDescendantChanged) != 0, hook == 0) << hook;
        EXPECT_TRUE(stage->flags & kDescendantChanged);
    }
}

TEST_F(NodeTest, NoOwnSurfaceNoMaskedMark) {
    SObject* stage = node();
    SObject* masked = node(1, stage);
    SObject* mask = node(2, stage);
    masked->setMask(mask);
    masked->flags = 0;
    mask->invalidate(kNodeChanged);
    EXPECT_FALSE(masked->flags & kNodeChanged);
}

TEST_F(NodeTest, NodeCannotMaskItselfAndMasksMove) {
    SObject* n = node();
    const uintptr_t aux = n->aux;
    EXPECT_EQ(n->setMask(n), 0);
    EXPECT_EQ(n->aux, aux);
    EXPECT_EQ(n->flags, 0u);

    SObject* first = node();
    SObject* second = node();
    n->setMask(first);
    n->setMask(second);
    EXPECT_EQ(first->auxRead()->maskLink, nullptr);
    EXPECT_FALSE(first->flags & kIsMask);
    EXPECT_TRUE(first->flags & kMaskChange);
    EXPECT_EQ(second->auxRead()->maskLink, n);
    EXPECT_EQ(n->auxRead()->maskLink, second);
    // Another node taking the mask unlinks n.
    SObject* other = node();
    other->setMask(second);
    EXPECT_EQ(n->auxRead()->maskLink, nullptr);
    n->setMask(nullptr);
    other->setMask(nullptr);
    EXPECT_EQ(second->auxRead()->maskLink, nullptr);
}

TEST_F(NodeTest, DestroyingMaskClearsPartner) {
    DisplayList& list = *newList();
    auto* state = surfaceState(0);
    state->displayList = &list;
    SObject* masked = node();
    SObject* mask = node();
    mask->setRenderState(state);
    masked->setMask(mask);
    mask->flags = kIsMask;
    masked->destroy();
    EXPECT_EQ(mask->auxRead()->maskLink, nullptr);
    EXPECT_FALSE(mask->flags & kIsMask);
    EXPECT_TRUE(mask->flags & kNodeChanged);
    mask->setRenderState(nullptr);
}

TEST_F(NodeTest, SettersWithCurrentValueAllocateNothing) {
    Held held(gc, 1);
    SObject* n = node();
    held.slots[0] = n;
    collect();
    const size_t before = gc->getBytesInUse();
    EXPECT_FALSE(n->setMaskLink(nullptr));
    EXPECT_FALSE(n->setRichEdit(nullptr));
    EXPECT_FALSE(n->setAuxRecord(nullptr));
    EXPECT_FALSE(n->setClipDepth(0));
    EXPECT_FALSE(n->setBlendMode(1));
    EXPECT_FALSE(n->setScale9Grid(SRECT::empty()));
    EXPECT_FALSE(n->resetTabIndex());
    EXPECT_FALSE(n->setFocusRect(-1));
    EXPECT_FALSE(n->setRatio(0));
    EXPECT_FALSE(n->setGraphics(nullptr));
    EXPECT_FALSE(n->setVideoFrame(nullptr));
    EXPECT_FALSE(n->setTextRenderSettings(nullptr));
    EXPECT_FALSE(n->setDropTarget(nullptr));
    EXPECT_FALSE(n->setBlendShader(nullptr));
    EXPECT_FALSE(n->setFirstChildCache(nullptr));
    EXPECT_FALSE(n->setColorTransform(ColorTransform{}));
    n->setCacheAsBitmapMatrix(nullptr);
    n->setLegacyBlendModeDefault();
    EXPECT_FALSE(n->hasPrivateAux());
    EXPECT_EQ(gc->getBytesInUse(), before);

    // A differing value makes the record private; the shared one is untouched.
    EXPECT_TRUE(n->setTabIndex(4));
    EXPECT_TRUE(n->hasPrivateAux());
    EXPECT_EQ(n->auxRead()->tabIndex, 4);
    EXPECT_EQ(reinterpret_cast<SObjectAuxiliaryData*>(host->defaultRecord & ~uintptr_t(1))->tabIndex, -1);
    EXPECT_EQ(n->auxRead()->blendMode, 1);
    // Setters that always write make a record private.
    SObject* m = node();
    m->setSmoothChildBitmaps(false);
    EXPECT_TRUE(m->hasPrivateAux());
}

TEST_F(NodeTest, FocusRectangleState) {
    SObject* n = node();
    for (int32_t value : {0, 1, -1, 1, 0}) {
        n->setFocusRect(value);
        EXPECT_EQ(n->focusRect(), value);
    }
}

TEST_F(NodeTest, LegacyBlendMode) {
    SObject* n = node();
    n->setLegacyBlendModeByNumber(15);
    EXPECT_EQ(n->auxRead()->blendMode, 15);
    EXPECT_EQ(n->legacyBlendModeName(), nullptr);
    n->setLegacyBlendModeByName("opaque");
    EXPECT_EQ(n->auxRead()->blendMode, 0);
    EXPECT_EQ(n->legacyBlendModeName(), nullptr);
    n->setLegacyBlendModeByName("hardlight");
    ASSERT_NE(n->legacyBlendModeName(), nullptr);
    EXPECT_STREQ(n->legacyBlendModeName(), "hardlight");
    // Unknown names and numbers out of range are ignored.
    n->flags = 0;
    for (double bad : {0.0, 16.0, -1.0}) n->setLegacyBlendModeByNumber(bad);
    n->setLegacyBlendModeByName("sideways");
    EXPECT_EQ(n->auxRead()->blendMode, 14);
    EXPECT_EQ(n->flags & kNodeChanged, 0u);
    n->setLegacyBlendModeDefault();
    EXPECT_EQ(n->auxRead()->blendMode, 1);
    EXPECT_TRUE(n->flags & kNodeChanged);
    // Version 9 and later mark the node script-touched even without change
    // (a node without timeline reads version 22).
    EXPECT_TRUE(n->flags & kScriptTouched);
    FakeTimeline old;
    old.version = 8;
    SObject* m = node();
    m->setTimeline(&old);
    m->setLegacyBlendModeByName("normal");
    EXPECT_FALSE(m->flags & kScriptTouched);
    m->setTimeline(nullptr);
}

TEST_F(NodeTest, OwnSurfaceBlendChangeSetsFlag) {
    SObject* n = node();
    n->setAuxRecord(surfaceState(0x10));
    n->setLegacyBlendModeByName("multiply");
    EXPECT_TRUE(n->flags & kRestackedOrRecomposed);
}

TEST_F(NodeTest, CacheAsBitmapMatrixTranslationAloneDoesNotInvalidate) {
    SObject* n = node();
    n->setAuxRecord(surfaceState(0x2));
    const MATRIX m = MATRIX::fixed(0x20000, 0, 0, 0x10000, 5, 6);
    n->setCacheAsBitmapMatrix(&m);
    ASSERT_NE(n->storedCacheAsBitmapMatrix(), nullptr);
    EXPECT_TRUE(n->storedCacheAsBitmapMatrix()->floatForm());
    EXPECT_FLOAT_EQ(n->storedCacheAsBitmapMatrix()->_fp.a, 2.0f);
    EXPECT_TRUE(n->flags & kNodeChanged);

    n->flags = 0;
    const MATRIX moved = MATRIX::floating(2.0f, 0, 0, 1.0f, 50, 60);
    n->setCacheAsBitmapMatrix(&moved);
    EXPECT_EQ(n->storedCacheAsBitmapMatrix()->tx, 50);
    EXPECT_EQ(n->storedCacheAsBitmapMatrix()->ty, 60);
    EXPECT_EQ(n->flags, 0u);

    const MATRIX scaled = MATRIX::floating(3.0f, 0, 0, 1.0f, 50, 60);
    n->setCacheAsBitmapMatrix(&scaled);
    EXPECT_FLOAT_EQ(n->storedCacheAsBitmapMatrix()->_fp.a, 3.0f);
    EXPECT_TRUE(n->flags & kNodeChanged);
    n->setCacheAsBitmapMatrix(nullptr);
    EXPECT_EQ(n->storedCacheAsBitmapMatrix(), nullptr);
}

TEST_F(NodeTest, ContentVersion) {
    SObject* n = node();
    EXPECT_EQ(n->contentVersion(), 22);
    FakeTimeline line;
    line.version = 11;
    n->setTimeline(&line);
    EXPECT_EQ(n->contentVersion(), 11);
    line.player = false;
    EXPECT_EQ(n->contentVersion(), 0);
    n->setTimeline(nullptr);
}

// A collected object standing in for a script object.
struct FakeScriptObject : HXgc::GCTraceableBase {};

__attribute__((noinline)) void* newScriptObject(HXgc::GC* gc) {
    void* memory = gc->allocate(sizeof(FakeScriptObject), HXgc::GC::kFinalize | HXgc::GC::kZero);
    return new (memory) FakeScriptObject();
}

TEST_F(NodeTest, WeakScriptObjectReadsNullOnceCollected) {
    Held held(gc, 2);
    auto* weakNode = node();
    auto* strongNode = node();
    held.slots[0] = weakNode;
    held.slots[1] = strongNode;
    weakNode->setWeakScriptObject(newScriptObject(gc));
    strongNode->setScriptObject(newScriptObject(gc));
    EXPECT_NE(weakNode->getScriptObject(), nullptr);
    EXPECT_TRUE(weakNode->flags & kWeakScriptObject);
    weakNode = strongNode = nullptr;
    collect();
    auto* kept = static_cast<SObject*>(held.slots[0]);
    EXPECT_EQ(kept->getScriptObject(), nullptr);
    EXPECT_NE(static_cast<SObject*>(held.slots[1])->getScriptObject(), nullptr);
    // A strong store replaces the weak link without releasing anything.
    kept->setScriptObject(nullptr);
    EXPECT_FALSE(kept->flags & kWeakScriptObject);
}

// A node the collector keeps past its host (a second player on the same
// collector collects it later) finds no host and leaves the timeline it
// named, which went with the host, alone.
TEST_F(NodeTest, ANodeKeptPastItsHostAsksItNothing) {
    Held held(gc, 1);
    FakeTimeline line;
    {
        std::optional<RecordingHost> gone;
        gone.emplace(gc);
        SObject* n = SObject::construct(gc, &*gone);
        held.slots[0] = n;
        n->setTimeline(&line);
        line.root = n;
        gone->dragged = n;
        EXPECT_EQ(n->host(), &*gone);
        gone.reset();
        EXPECT_EQ(n->host(), nullptr) << "the host has gone";
        n->destroy();
        EXPECT_EQ(n->timeline, nullptr);
    }
    EXPECT_NE(line.root, nullptr) << "the gone host's timeline is not asked";
    held.slots[0] = nullptr;
    collect();
    // The host this fixture keeps still gets its nodes' calls.
    SObject* dragged = node();
    host->dragged = dragged;
    dragged->destroy();
    EXPECT_EQ(host->dragged, nullptr);
}

TEST_F(NodeTest, DestroyingTimelineRootPurgesQvmTimelineAndDeletesLegacyOne) {
    for (bool qvm : {true, false}) {
        FakeTimeline line;
        line.qvm = qvm;
        SObject* n = node();
        n->setTimeline(&line);
        line.root = n;
        EXPECT_EQ((n->flags & kQvmTimeline) != 0, qvm);
        host->purged.clear();
        host->deleted.clear();
        n->destroy();
        EXPECT_EQ(line.root, nullptr);
        EXPECT_EQ(n->timeline, nullptr);
        EXPECT_EQ(host->purged.size(), qvm ? 1u : 0u);
        EXPECT_EQ(host->deleted.size(), qvm ? 0u : 1u);
    }
}

TEST_F(NodeTest, DestroyingALegacyMovieRootGivesItsContentFileBackToTheHost) {
    struct Case {
        const char* what;
        bool qvm, scriptObject, closing, contentError, rootsOther, released;
    };
    const Case cases[] = {
        {"legacy movie", false, false, false, false, false, true},
        {"QVM scripts", true, false, false, false, false, false},
        {"script object", false, true, false, false, false, false},
        {"player closing", false, false, true, false, false, false},
        {"content error", false, false, false, true, false, false},
        {"movie rooted elsewhere", false, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        FakeTimeline movie;
        movie.contentFile = true;
        movie.qvm = c.qvm;
        SObject* other = node();
        SObject* n = node();
        n->flags |= kMovieRoot;
        n->setTimeline(&movie);
        movie.root = c.rootsOther ? other : n;
        if (c.scriptObject) n->setScriptObject(newScriptObject(gc));
        host->isClosing = c.closing;
        host->error = c.contentError;
        host->releasedMovies.clear();
        host->deleted.clear();
        n->destroy();
        ASSERT_EQ(host->releasedMovies.size(), c.released ? 1u : 0u) << c.what;
        if (c.released) {
            EXPECT_EQ(host->releasedMovies[0], &movie) << c.what;
        }
        // Whoever keeps the movie, it no longer names the node, and the
        // node never deletes a content-file player itself.
        EXPECT_EQ(movie.root, c.rootsOther ? other : nullptr) << c.what;
        EXPECT_EQ(n->timeline, nullptr) << c.what;
        EXPECT_TRUE(host->deleted.empty()) << c.what;
    }
    host->isClosing = false;
    host->error = false;
}

TEST_F(NodeTest, ButtonContentReleaseReachesItsHitTestState) {
    auto* buttonChar = new CharacterRecord();
    buttonChar->kind = kButtonChar;
    auto* spriteChar = new CharacterRecord();
    spriteChar->kind = kSpriteChar;
    Held held(gc, 4);
    // A state outside the button: its whole tree goes with the button's.
    SObject* button = node();
    button->setCharacter(buttonChar);
    SObject* state = node();
    SObject* stateChild = node(1, state);
    held.slots[0] = button;
    held.slots[1] = state;
    void* object = newScriptObject(gc);
    button->setScriptObject(object);
    host->hitStates[object] = state;
    state->colors = new RColor();
    stateChild->colors = new RColor();
    button->freeContent();
    EXPECT_EQ(state->colors, nullptr);
    EXPECT_EQ(stateChild->colors, nullptr);

    // Not while the content is in error.
    state->colors = new RColor();
    host->error = true;
    button->freeContent();
    EXPECT_NE(state->colors, nullptr);
    host->error = false;

    // A state that is an ancestor of the button releases its own content
    // and not its other children's.
    SObject* ancestor = node();
    ancestor->setCharacter(spriteChar);
    SObject* sibling = node(2, ancestor);
    SObject* inner = node(1, ancestor);
    inner->setCharacter(buttonChar);
    void* innerObject = newScriptObject(gc);
    inner->setScriptObject(innerObject);
    host->hitStates[innerObject] = ancestor;
    held.slots[2] = ancestor;
    ancestor->colors = new RColor();
    sibling->colors = new RColor();
    inner->freeContent();
    EXPECT_EQ(ancestor->colors, nullptr);
    EXPECT_NE(sibling->colors, nullptr);

    // Two buttons whose states hold each other end, each released once.
    SObject* first = node();
    first->setCharacter(buttonChar);
    SObject* holder = node();
    SObject* second = node(1, holder);
    second->setCharacter(buttonChar);
    held.slots[3] = first;
    void* firstObject = newScriptObject(gc);
    void* secondObject = newScriptObject(gc);
    first->setScriptObject(firstObject);
    second->setScriptObject(secondObject);
    host->hitStates[firstObject] = holder;
    host->hitStates[secondObject] = first;
    holder->colors = new RColor();
    first->freeContent();
    EXPECT_EQ(holder->colors, nullptr);
    for (SObject* n : {button, state, stateChild, ancestor, sibling, inner, first, holder, second})
        n->setCharacter(nullptr);
    delete buttonChar;
    delete spriteChar;
}

// A text-line node of the text engine, counting its cache releases.
struct CountingTextLine : SObject {
    explicit CountingTextLine(DisplayHost* host) : SObject(host) {}
    void releaseTextLineCache() override { ++releases; }
    int releases = 0;
};

TEST_F(NodeTest, TextLineReleasesItsCacheUnlessTheContentIsInError) {
    CharacterRecord line;
    line.kind = kTextLineChar;
    void* memory = gc->allocate(sizeof(CountingTextLine), HXgc::GC::kZero | HXgc::GC::kContainsPointers |
                                                              HXgc::GC::kFinalize | HXgc::GC::kExact);
    auto* n = new (memory) CountingTextLine(&*host);
    n->setCharacter(&line);
    n->freeContent();
    EXPECT_EQ(n->releases, 1);
    host->error = true;
    n->freeContent();
    EXPECT_EQ(n->releases, 1);
    host->error = false;
    n->setCharacter(nullptr);
}

TEST_F(NodeTest, DestroyClearsDraggedNodeButDisplayListRootKeepsPlayerReferences) {
    SObject* dragged = node();
    host->dragged = dragged;
    dragged->destroy();
    EXPECT_EQ(host->dragged, nullptr);

    DisplayList& list = *newList();
    SObject* root = list.root();
    host->dragged = root;
    root->destroy();
    EXPECT_EQ(host->dragged, root);
    EXPECT_EQ(root->renderState, nullptr);
}

TEST_F(NodeTest, ChildArraySkipsStageTextHostAndHiddenVideo) {
    SObject* container = node();
    CharacterRecord video;
    video.kind = kVideoChar;
    video.flags = 0x40;
    SObject* a = node(1, container);
    SObject* host1 = node(2, container);
    SObject* v = node(3, container);
    v->setCharacter(&video);
    SObject* b = node(4, container);
    EXPECT_TRUE(container->flags & kChildArrayStale);
    host->stageText = host1;
    container->rebuildChildArray();
    ASSERT_NE(container->childArray, nullptr);
    // Version 22 (no timeline) hides the flagged video; the hidden host child
    // is skipped and the walk goes on to b.
    EXPECT_EQ(container->childArray->children, (std::vector<SObject*>{a, b}));
    EXPECT_EQ(container->childCount, 2);
    EXPECT_FALSE(container->flags & kChildArrayStale);

    FakeTimeline line;
    line.version = 12;
    container->setTimeline(&line);
    host->stageTextVisible = true;
    container->rebuildChildArray();
    EXPECT_EQ(container->childArray->children, (std::vector<SObject*>{a, host1, v, b}));
    container->markChildArrayStale();
    EXPECT_EQ(container->childCount, 0);
    container->setTimeline(nullptr);
}

TEST_F(NodeTest, DestroyChildrenSkipsProcessedNodes) {
    SObject* container = node();
    SObject* first = node(1, container);
    SObject* second = node(2, container);
    SObject* grandchild = node(1, second);
    auto* own = new CharacterRecord();
    second->setCharacter(own);
    second->flags |= kPrivateCharacter;
    first->setTabIndex(3);
    std::vector<SObject*> processed{first};
    container->destroyChildren(&processed);
    EXPECT_EQ(container->firstChild, nullptr);
    EXPECT_EQ(container->childCount, 0);
    EXPECT_TRUE(container->flags & kChildArrayStale);
    // first was left alone; second and its child were destroyed once each.
    EXPECT_EQ(first->auxRead()->tabIndex, 3);
    EXPECT_EQ(second->character, nullptr);
    EXPECT_EQ(second->kind, -1);
    EXPECT_EQ(processed, (std::vector<SObject*>{first, grandchild, second}));
    // Their finalizers later find empty nodes (ASan checks no double free).
    collect();
}

TEST_F(NodeTest, AncestryAndScale9Grid) {
    SObject* sprite = node();
    CharacterRecord shape, text;
    text.kind = kStaticTextChar;
    SObject* s = node(1, sprite);
    s->setCharacter(&shape);
    SObject* t = node(2, sprite);
    t->setCharacter(&text);
    EXPECT_TRUE(sprite->isAncestorOrSelf(s));
    EXPECT_TRUE(s->isAncestorOrSelf(s));
    EXPECT_FALSE(s->isAncestorOrSelf(sprite));
    EXPECT_FALSE(s->hasScale9Grid());
    sprite->setScale9Grid(SRECT{0, 100, 0, 100});
    EXPECT_TRUE(s->hasScale9Grid());
    EXPECT_FALSE(t->hasScale9Grid());
    EXPECT_TRUE(sprite->hasScale9Grid());
}

TEST_F(NodeTest, ColorTransformAndFirstChildCache) {
    SObject* n = node();
    ColorTransform cx;
    cx.aMul = 128;
    cx.updateFlags();
    EXPECT_TRUE(n->setColorTransform(cx));
    EXPECT_EQ(n->auxRead()->colorTransform.aMul, 128);
    EXPECT_FALSE(n->setColorTransform(cx));
    SObject* child = node(1, n);
    EXPECT_TRUE(n->setFirstChildCache(child));
    EXPECT_EQ(n->auxRead()->firstChildCache, child);
}

} // namespace
} // namespace player

namespace player {
namespace {

TEST_F(NodeTest, ScriptMatrixUpdatesCachedPropertiesFromVersion9) {
    FakeTimeline line;
    SObject* n = node();
    n->setTimeline(&line);
    struct Case {
        int32_t version;
        MATRIX m;
        double xScale, yScale, rotation;
    };
    const Case cases[] = {
        {8, MATRIX::floating(2, 0, 0, 1), 55, 66, 7},   // untouched
        {9, MATRIX::floating(2, 0, 0, 1), 200, 100, 0}, // x scale alone
        {9, MATRIX::fixed(0x10000, 0, 0, 0x30000), 100, 300, 0},
        {10, MATRIX::floating(0, 1, -1, 0), 100, 100, 90},    // quarter turn
        {10, MATRIX::floating(1, 0, 0.0f, -1), 100, -100, 0}, // mirrored
    };
    for (const Case& c : cases) {
        line.version = c.version;
        n->xScale = 55, n->yScale = 66, n->rotation = 7;
        n->setMatrix(c.m);
        EXPECT_DOUBLE_EQ(n->xScale, c.xScale) << c.version;
        EXPECT_DOUBLE_EQ(n->yScale, c.yScale) << c.version;
        EXPECT_NEAR(n->rotation, c.rotation, 1e-9) << c.version;
    }
    EXPECT_EQ(n->xAxisAngle, 0);
    n->setTimeline(nullptr);
}

} // namespace
} // namespace player

namespace player {
namespace {

struct RecordingRichEdit : RichEdit {
    void checkScrollChange(uint32_t bits, uint8_t* out) override {
        checks.push_back(bits);
        if (out) *out = 1;
    }
    void updateGlyphCache() override { ++glyphUpdates; }
    void freeLineCaches() override { ++lineFrees; }
    void setOwner(SObject* node) override { owner = node; }
    std::vector<uint32_t> checks;
    int glyphUpdates = 0, lineFrees = 0;
    SObject* owner = nullptr;
};

TEST_F(NodeTest, TextFieldInvalidationAndRelease) {
    RecordingRichEdit engine;
    FakeTimeline line;
    line.version = 6;
    CharacterRecord text;
    text.kind = kEditTextChar;
    SObject* n = node();
    n->setCharacter(&text);
    n->setTimeline(&line);
    n->setRichEdit(&engine);
    engine.owner = n;
    uint8_t out = 0;
    n->invalidate(kNodeChanged, &out);
    EXPECT_EQ(engine.checks, std::vector<uint32_t>{kNodeChanged});
    EXPECT_EQ(out, 1);
    // Below version 7 an already changed field skips the scroll check but
    // still refreshes its glyphs.
    n->invalidate(kNodeChanged);
    EXPECT_EQ(engine.checks.size(), 1u);
    EXPECT_EQ(engine.glyphUpdates, 2);
    n->freeContent();
    EXPECT_EQ(engine.lineFrees, 1);
    n->destroy();
    EXPECT_EQ(engine.owner, nullptr);
}

TEST_F(NodeTest, BindDisplayListReleasesContentBoundElsewhere) {
    DisplayList& first = *newList();
    DisplayList& second = *newList();
    FakeTimeline parentLine, childLine;
    SObject* parent = node();
    SObject* child = node(1, parent);
    parent->setTimeline(&parentLine);
    child->setTimeline(&childLine);
    auto* own = surfaceState(0x2);
    child->setAuxRecord(own);
    child->colors = new RColor();
    parent->bindDisplayList(&first);
    EXPECT_EQ(parentLine.bound, &first);
    EXPECT_EQ(childLine.bound, &first);
    EXPECT_EQ(own->displayList, &first);
    EXPECT_EQ(child->colors, nullptr);
    // Binding to the same list again keeps built content.
    child->colors = new RColor();
    parent->bindDisplayList(&first);
    EXPECT_NE(child->colors, nullptr);
    parent->bindDisplayList(&second);
    EXPECT_EQ(child->colors, nullptr);
    EXPECT_EQ(own->displayList, &second);
    parent->setTimeline(nullptr);
    child->setTimeline(nullptr);
}

TEST_F(NodeTest, ClearedCommandListRedrawsOwnSurface) {
    SObject* n = node();
    auto* own = surfaceState(0x2);
    n->setAuxRecord(own);
    n->commandListCleared();
    EXPECT_TRUE(n->flags & kNodeChanged);
    EXPECT_TRUE(own->surfaceFlags & 0x20);
    n->flags = 0;
    static_cast<BitmapObserver*>(n)->invalidateNode(BitmapObserver::kBitmapChanged);
    EXPECT_TRUE(n->flags & BitmapObserver::kBitmapChanged);
}

} // namespace
} // namespace player

namespace player {
namespace {

TEST_F(NodeTest, LegacyScaleAndRotationRebuildTheMatrix) {
    for (bool floats : {false, true}) {
        host->floatMatrices = floats;
        SObject* n = node();
        n->matrix = MATRIX::fixed(0x20000, 0, 0, 0x10000, 40, 60);
        n->updateCachedTransformProperties();
        EXPECT_DOUBLE_EQ(n->xScale, 200) << floats;
        EXPECT_DOUBLE_EQ(n->yScale, 100) << floats;
        EXPECT_EQ(n->matrix.floatForm(), floats);
        ASSERT_TRUE(n->setTransformProperty(10, 90));
        ASSERT_TRUE(n->setTransformProperty(3, 50));
        MATRIX fixedForm = n->matrix;
        fixedForm.toFixedInPlace();
        // A quarter turn of (2, 0.5): a ≈ 0, b ≈ 2, c ≈ -0.5, d ≈ 0.
        EXPECT_NEAR(fixedForm._fixed.a, 0, 2) << floats;
        EXPECT_NEAR(fixedForm._fixed.b, 0x20000, 2) << floats;
        EXPECT_NEAR(fixedForm._fixed.c, -0x8000, 2) << floats;
        EXPECT_NEAR(fixedForm._fixed.d, 0, 2) << floats;
        EXPECT_EQ(n->matrix.tx, 40);
        EXPECT_EQ(n->matrix.ty, 60);
        EXPECT_EQ(n->flags & kNodeChanged, 0u);
        // A NaN scale counts as 0.
        n->setTransformProperty(2, std::nan(""));
        fixedForm = n->matrix;
        fixedForm.toFixedInPlace();
        EXPECT_EQ(fixedForm._fixed.b, 0);
        EXPECT_FALSE(n->setTransformProperty(8, 10));
        // Scales and angles beyond 16.16 saturate (the conversions were
        // undefined there): a huge scale and angle still give a matrix whose
        // parts are read back as finite numbers.
        ASSERT_TRUE(n->setTransformProperty(10, 1e12));
        ASSERT_TRUE(n->setTransformProperty(2, 1e12));
        ASSERT_TRUE(n->setTransformProperty(3, -1e12));
        n->updateCachedTransformProperties();
        EXPECT_TRUE(std::isfinite(n->xScale)) << floats;
        EXPECT_TRUE(std::isfinite(n->rotation)) << floats;
    }
}

} // namespace
} // namespace player

namespace player {
namespace {

struct CountedDecoder : VideoDecoderRef {
    void addRef() override { ++count; }
    void dropRef() override { --count; }
    int count = 0;
};

struct CountedProjection : PerspectiveProjection {
    explicit CountedProjection(int* live) : live(live) { ++*live; }
    ~CountedProjection() override { --*live; }
    int* live;
};

TEST_F(NodeTest, CountedAndOwnedAuxiliaryObjects) {
    CountedDecoder first, second;
    int projections = 0;
    SObject* n = node();
    n->setVideoDecoder(&first);
    n->setVideoDecoder(&second);
    EXPECT_EQ(first.count, 0);
    EXPECT_EQ(second.count, 1);
    n->setPerspectiveProjection(new CountedProjection(&projections));
    n->setPerspectiveProjection(new CountedProjection(&projections));
    EXPECT_EQ(projections, 1);
    n->destroy();
    // The private record went with the node and released both.
    EXPECT_EQ(second.count, 0);
    EXPECT_EQ(projections, 0);
    EXPECT_FALSE(n->hasPrivateAux());
}

TEST_F(NodeTest, LegacyCacheAsBitmap) {
    DisplayList& list = *newList();
    auto* state = surfaceState(0);
    state->displayList = &list;
    SObject* n = node();
    n->setRenderState(state);
    EXPECT_FALSE(n->legacyCacheAsBitmap());
    n->setLegacyCacheAsBitmap(true);
    EXPECT_TRUE(n->legacyCacheAsBitmap());
    EXPECT_TRUE(host->surfacesPresent);
    const RenderStateRecord* own = n->auxRead()->surfaceState;
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->displayList, &list);
    EXPECT_EQ(own->count, 1);
    EXPECT_TRUE(n->flags & kNodeChanged);
    EXPECT_TRUE(n->flags & kScriptTouched);
    n->flags = 0;
    n->setLegacyCacheAsBitmap(true);
    EXPECT_EQ(n->flags & kNodeChanged, 0u);
    n->setLegacyCacheAsBitmap(false);
    EXPECT_FALSE(n->legacyCacheAsBitmap());
    EXPECT_TRUE(n->flags & kNodeChanged);
    n->setRenderState(nullptr);
}

} // namespace
} // namespace player

namespace player {
namespace {

TEST_F(NodeTest, ActionTimelineSkipsButtonsAndTexts) {
    FakeTimeline spriteLine, buttonLine, target, buttonTarget;
    spriteLine.target = &target;
    buttonLine.target = &buttonTarget;
    CharacterRecord button;
    button.kind = kButtonChar;
    SObject* sprite = node();
    sprite->setTimeline(&spriteLine);
    SObject* b = node(1, sprite);
    b->setCharacter(&button);
    b->setTimeline(&buttonLine);
    for (int32_t version : {6, 5}) {
        spriteLine.version = buttonLine.version = version;
        // From version 6 the button is passed over for the sprite's target.
        EXPECT_EQ(b->actionTimeline(), version >= 6 ? &target : &buttonTarget) << version;
    }
    buttonLine.target = nullptr;
    EXPECT_EQ(b->actionTimeline(), nullptr);
    SObject* loose = node();
    EXPECT_EQ(loose->actionTimeline(), nullptr);
    b->setTimeline(nullptr);
    sprite->setTimeline(nullptr);
}

} // namespace
} // namespace player

namespace player {
namespace {

struct SurfaceCountingState : RenderStateRecord {
    explicit SurfaceCountingState(int* releases) : releases(releases) {}
    void releaseSurfaces() override { ++*releases; }
    int* releases;
};

TEST_F(NodeTest, FreeContentTreeReleasesSurfacesOnlyInMode1) {
    int releases = 0;
    SObject* parent = node();
    SObject* child = node(1, parent);
    child->setAuxRecord(new SurfaceCountingState(&releases));
    child->colors = new RColor();
    parent->freeContentTree(0);
    EXPECT_EQ(child->colors, nullptr);
    EXPECT_EQ(releases, 0);
    parent->freeContentTree(1);
    EXPECT_EQ(releases, 1);
}

} // namespace
} // namespace player
