// The Graphics of a Sprite or Shape driven from C++: it is made once and
// lives as long as its display object, held by nothing else; what
// it draws shows in the object's node (its bounds follow each call); and
// its readback leaves out child nodes that have no display object.
#include <gtest/gtest.h>

#include "api/display/GraphicsNode.h"
#include "api/display/GraphicsObject.h"
#include "api/display/SpriteObject.h"
#include "api/system/tests/SystemTestSupport.h"
#include "gc/GCRoot.h"
#include "gc/GCWeakRef.h"
#include "gc/tests/GraphTestSupport.h"
#include "player/display/SObject.h"
#include "vm/classes/VectorObject.h"
#include "vm/runtime/ClassClosure.h"

namespace player::testing {
namespace {

using qvmplus::Atom;

class DisplayGraphicsTest : public SystemApiTest {
protected:
    void SetUp() override {
        SystemApiTest::SetUp();
        makeCore();
    }
    // Runs f as content of a file, with its toplevel set.
    template <class Body>
    void asContent(Body&& f) {
        inCore([&] {
            toplevel = toplevelFor(file("http://one.example/tiles.qvf"));
            RunningContent running(core, toplevel->codeContext());
            f();
        });
    }
    qvmplus::ScriptObject* make(const char* className) {
        Atom argv[1] = {qvmplus::nullObjectAtom};
        return core->atomToScriptObject(core->playerClass(toplevel, className)->construct(0, argv));
    }
    // The items readGraphicsData answers for g.
    int32_t readBackItems(qvmplus::GraphicsObject* g) {
        const Atom read = toplevel->getPublicProperty(g->atom(), str("readGraphicsData"));
        Atom argv[1] = {g->atom()};
        const Atom data = core->atomToScriptObject(read)->call(0, argv);
        return int32_t(core->atomToScriptObject(data)->getLength());
    }

    PlayerToplevel* toplevel = nullptr;
};

// Made in a frame of its own, so that no pointer to the Graphics is left
// on the stack: a weak reference to it, the sprite rooted in held.
[[gnu::noinline]] HXgc::GCWeakRef* drawnSpriteIn(qvmplus::ScriptObject** held,
                                                 qvmplus::ScriptObject* sprite) {
    *held = sprite;
    qvmplus::GraphicsObject* g = static_cast<qvmplus::SpriteObject*>(sprite)->get_graphics();
    g->beginFill(0xFF0000, 1);
    g->drawRect(0, 0, 10, 10);
    return HXgc::GC::weakRefFor(g);
}

TEST_F(DisplayGraphicsTest, TheGraphicsLivesAsLongAsItsObject) {
    asContent([&] {
        qvmplus::ScriptObject* held = nullptr;
        HXgc::GCRoot root(gc, &held, sizeof held);
        HXgc::GCWeakRef* weak = drawnSpriteIn(&held, make("vantel.display:Sprite"));
        HXgc::graph::wipeStack();
        gc->collect(false, true);
        auto* sprite = static_cast<qvmplus::SpriteObject*>(held);
        ASSERT_NE(weak->get<qvmplus::GraphicsObject>(), nullptr) << "the sprite's Graphics was collected";
        EXPECT_EQ(weak->get<qvmplus::GraphicsObject>(), sprite->get_graphics());
        EXPECT_EQ(sprite->get_graphics()->owner(), sprite);
        EXPECT_EQ(sprite->get_width(), 10);
    });
}

TEST_F(DisplayGraphicsTest, DrawingShowsInTheNodeOfASpriteAndAShape) {
    asContent([&] {
        auto* sprite = static_cast<qvmplus::SpriteObject*>(make("vantel.display:Sprite"));
        auto* shape = static_cast<qvmplus::ShapeObject*>(make("vantel.display:Shape"));
        const struct {
            qvmplus::DisplayObject* object;
            qvmplus::GraphicsObject* graphics;
        } cases[] = {{sprite, sprite->get_graphics()}, {shape, shape->get_graphics()}};
        for (const auto& c : cases) {
            SObject* node = c.object->node();
            EXPECT_EQ(node->graphicsList(), nullptr);
            c.graphics->lineStyle(2, 0, 1, false, nullptr, nullptr, nullptr, 3);
            c.graphics->moveTo(1, 2);
            // Each command marks the node changed, so that it is drawn again.
            node->flags &= ~uint32_t(kNodeChanged);
            c.graphics->lineTo(31, 2);
            EXPECT_NE(node->flags & kNodeChanged, 0u);
            ASSERT_NE(node->graphicsList(), nullptr);
            EXPECT_EQ(c.graphics->node()->graphicsList(), node->graphicsList());
            EXPECT_EQ(c.object->get_width(), 32);
            EXPECT_EQ(c.object->get_height(), 2);
            c.graphics->clear();
            EXPECT_EQ(c.object->get_width(), 0);
        }
    });
}

TEST_F(DisplayGraphicsTest, ReadbackSkipsChildNodesWithoutDisplayObjects) {
    asContent([&] {
        auto* sprite = static_cast<qvmplus::SpriteObject*>(make("vantel.display:Sprite"));
        sprite->node()->flags |= kNodeVisible;
        sprite->get_graphics()->beginFill(0xFF, 1);
        sprite->get_graphics()->drawRect(0, 0, 1, 1);
        // A bare child node drawn through a Graphics of its own.
        SObject* bare = SObject::construct(gc, &player()->displayHost());
        bare->kind = kShapeChar;
        bare->flags |= kNodeVisible;
        sprite->node()->insertChild(bare);
        SObjectGraphicsNode bareNode(bare, sprite->creatorContext());
        qvmplus::GraphicsObject* drawsBare = qvmplus::GraphicsObject::createFor(toplevel, nullptr, &bareNode);
        drawsBare->beginFill(0xFF00, 1);
        drawsBare->drawRect(0, 0, 2, 2);
        // With a display object the child is read too.
        auto* shape = static_cast<qvmplus::ShapeObject*>(make("vantel.display:Shape"));
        shape->node()->flags |= kNodeVisible;
        shape->get_graphics()->beginFill(0xFF0000, 1);
        shape->get_graphics()->drawRect(0, 0, 3, 3);
        sprite->addChild(shape);
        // Fill, path and end for the sprite and for the shape; none for the bare node.
        EXPECT_EQ(readBackItems(sprite->get_graphics()), 6);
        EXPECT_EQ(readBackItems(drawsBare), 3);
    });
}

} // namespace
} // namespace player::testing
