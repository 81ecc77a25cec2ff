// Hit testing and point conversion through transforms, hidden views and
// nested frames; layout on resize; animations; the key window.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "host/foundation/HostClock.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/View.h"

namespace hostuikit {
namespace {

void expectNear(Point a, Point b) {
    EXPECT_NEAR(a.x, b.x, 1e-9);
    EXPECT_NEAR(a.y, b.y, 1e-9);
}

struct Tree {
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect{{0, 0}, {400, 300}});
    std::shared_ptr<View> outer = std::make_shared<View>(Rect{{100, 50}, {200, 200}});
    std::shared_ptr<View> inner = std::make_shared<View>(Rect{{10, 20}, {50, 40}});
    std::shared_ptr<View> turned = std::make_shared<View>(Rect{{100, 100}, {40, 20}});
    std::shared_ptr<View> hidden = std::make_shared<View>(Rect{{0, 0}, {200, 200}});
    Tree() {
        window->addSubview(outer);
        outer->addSubview(inner);
        outer->addSubview(turned);
        // A quarter turn about its center (120, 110 in outer).
        turned->setTransform(hostcg::AffineTransform::rotation(std::numbers::pi / 2));
        outer->addSubview(hidden); // frontmost, but hidden
        hidden->setHidden(true);
    }
};

TEST(ViewTest, HitTestAndConversion) {
    Tree t;
    struct Case {
        Point at; // window points
        View* expected;
    } cases[] = {
        {{115, 75}, t.inner.get()},   // nested frames
        {{159, 109}, t.inner.get()},  // inner's far corner, inside
        {{160, 110}, t.outer.get()},  // just past it (half-open)
        {{220, 140}, t.turned.get()}, // inside the turned view: 20 wide, 40 tall once turned
        {{236, 160}, t.outer.get()},  // inside its untransformed frame only
        {{50, 50}, t.window.get()},   {{-1, 5}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.x) + "," + std::to_string(c.at.y));
        EXPECT_EQ(t.window->hitTest(c.at), c.expected);
    }
    expectNear(t.window->convertPointTo({115, 75}, t.inner.get()), {5, 5});
    expectNear(t.inner->convertPointTo({5, 5}, nullptr), {115, 75});
    // (15, 25) in outer is (-105, -85) from the turned view's center; turned back a quarter, (-85, 105).
    expectNear(t.inner->convertPointTo({5, 5}, t.turned.get()), {-65, 115});
    // The turned view's own corner (0, 0) lies at (130, 90) in outer, that is (230, 140) in the window.
    expectNear(t.turned->convertPointTo({0, 0}, nullptr), {230, 140});
    expectNear(t.turned->convertPointFrom({230, 140}, nullptr), {0, 0});
    expectNear(t.turned->convertPointFrom(t.inner->convertPointTo({5, 5}, t.turned.get()), t.turned.get()),
               t.inner->convertPointTo({5, 5}, t.turned.get()));
    // Scrolled by 50: inner's right end shows at x 100-110, the rest is outside outer.
    t.outer->setBounds({{50, 0}, {200, 200}});
    EXPECT_EQ(t.window->hitTest({115, 75}), t.outer.get());
    EXPECT_EQ(t.window->hitTest({105, 75}), t.inner.get());
    EXPECT_EQ(t.window->hitTest({65, 75}), t.window.get());
    expectNear(t.inner->convertPointTo({45, 5}, nullptr), {105, 75});
    t.inner->setUserInteractionEnabled(false);
    EXPECT_EQ(t.window->hitTest({105, 75}), t.outer.get());
}

TEST(ViewTest, FrameBoundsAndLayout) {
    struct Counting : View {
        int layouts = 0;
        void layoutSubviews() override { ++layouts; }
    };
    auto v = std::make_shared<Counting>();
    v->setFrame({{10, 10}, {100, 50}});
    EXPECT_EQ(v->layouts, 1);
    v->setFrame({{20, 20}, {100, 50}}); // moved, not resized
    EXPECT_EQ(v->layouts, 1);
    EXPECT_EQ(v->center(), (Point{70, 45}));
    v->setTransform(hostcg::AffineTransform::scale(2, 2));
    EXPECT_EQ(v->frame(), (Rect{{-30, -5}, {200, 100}}));
    EXPECT_EQ(v->bounds(), (Rect{{0, 0}, {100, 50}}));
    v->setBounds({{0, 0}, {10, 10}});
    EXPECT_EQ(v->layouts, 2);
    v->setTag(7);
    View parent;
    parent.addSubview(v);
    EXPECT_EQ(parent.viewWithTag(7), v.get());
    v->addSubview(v); // a view cannot hold itself
    EXPECT_TRUE(v->subviews().empty());
    v->removeFromSuperview();
    EXPECT_EQ(v->superview(), nullptr);
    EXPECT_TRUE(parent.subviews().empty());
}

TEST(ViewTest, AnimationsApplyAtOnceAndStopOnTheNextPass) {
    hostfoundation::HostClock::useVirtual();
    View v;
    int stopped = 0;
    View::animate(
        0.5,
        [&] {
            v.setCenter({5, 5});
        },
        [&](bool finished) { stopped += finished; });
    EXPECT_EQ(v.center(), (Point{5, 5}));
    EXPECT_EQ(stopped, 0);
    hostfoundation::RunLoop::main().runOnce(0);
    EXPECT_EQ(stopped, 1);
    hostfoundation::RunLoop::main().cancelAll();
    hostfoundation::HostClock::useReal();
}

TEST(ViewTest, OneKeyWindow) {
    auto a = std::make_unique<Window>();
    Window b;
    a->makeKeyAndVisible();
    EXPECT_TRUE(a->isKeyWindow());
    b.makeKeyAndVisible();
    EXPECT_FALSE(a->isKeyWindow());
    EXPECT_EQ(Window::keyWindow(), &b);
    struct Controller : ViewController {
        int loads = 0;
        void viewDidLoad() override { ++loads; }
    };
    auto c = std::make_shared<Controller>();
    b.setFrame({{0, 0}, {320, 480}});
    b.setRootViewController(c);
    EXPECT_EQ(c->loads, 1);
    EXPECT_EQ(c->view().frame(), (Rect{{0, 0}, {320, 480}}));
    EXPECT_EQ(c->view().window(), &b);
    a.reset();
    EXPECT_EQ(Window::keyWindow(), &b);
}

} // namespace
} // namespace hostuikit
