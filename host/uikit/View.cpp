#include "host/uikit/View.h"

#include <algorithm>

#include "host/foundation/RunLoop.h"

namespace hostuikit {

View::View(Rect frame) {
    setFrame(frame);
}

View::~View() {
    for (auto& v : subviews_) v->superview_ = nullptr;
}

Rect View::frame() const {
    Rect local{{-bounds_.size.width / 2, -bounds_.size.height / 2}, bounds_.size};
    Rect r = transform_.apply(local);
    r.origin.x += center_.x;
    r.origin.y += center_.y;
    return r;
}

void View::setFrame(Rect frame) {
    center_ = {frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2};
    setBounds({bounds_.origin, frame.size});
}

void View::setBounds(Rect bounds) {
    bool resized = bounds.size != bounds_.size;
    bounds_ = bounds;
    if (resized) layoutSubviews();
}

void View::addSubview(std::shared_ptr<View> view) {
    insertSubview(std::move(view), subviews_.size());
}

void View::insertSubview(std::shared_ptr<View> view, size_t index) {
    if (!view || view.get() == this) return;
    // Refuse a cycle: this view inside the new subview.
    for (View* v = this; v; v = v->superview_)
        if (v == view.get()) return;
    view->removeFromSuperview();
    view->superview_ = this;
    subviews_.insert(subviews_.begin() + std::ptrdiff_t(std::min(index, subviews_.size())), std::move(view));
}

void View::removeFromSuperview() {
    View* parent = superview_;
    if (!parent) return;
    superview_ = nullptr;
    auto& list = parent->subviews_;
    auto it = std::find_if(list.begin(), list.end(), [this](const auto& v) { return v.get() == this; });
    if (it != list.end()) {
        std::shared_ptr<View> keep = std::move(*it); // lives until this call ends
        list.erase(it);
    }
}

Window* View::window() {
    View* v = this;
    while (v->superview_) v = v->superview_;
    return dynamic_cast<Window*>(v);
}

View* View::viewWithTag(int tag) {
    if (tag_ == tag) return this;
    for (auto& v : subviews_)
        if (View* found = v->viewWithTag(tag)) return found;
    return nullptr;
}

View* View::hitTest(Point point) {
    if (hidden_ || !interaction_ || !pointInside(point)) return nullptr;
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it)
        if (View* hit = (*it)->hitTest((*it)->fromSuperview(point))) return hit;
    return this;
}

Point View::toSuperview(Point p) const {
    Point local{p.x - (bounds_.origin.x + bounds_.size.width / 2),
                p.y - (bounds_.origin.y + bounds_.size.height / 2)};
    Point t = transform_.apply(local);
    return {t.x + center_.x, t.y + center_.y};
}

Point View::fromSuperview(Point p) const {
    Point t = transform_.inverted().apply(Point{p.x - center_.x, p.y - center_.y});
    return {t.x + bounds_.origin.x + bounds_.size.width / 2,
            t.y + bounds_.origin.y + bounds_.size.height / 2};
}

Point View::convertPointTo(Point point, const View* to) const {
    // Up to the root, then down from the root to the target.
    for (const View* v = this; v->superview_; v = v->superview_) point = v->toSuperview(point);
    if (!to) return point;
    std::vector<const View*> chain;
    for (const View* v = to; v->superview_; v = v->superview_) chain.push_back(v);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) point = (*it)->fromSuperview(point);
    return point;
}

Point View::convertPointFrom(Point point, const View* from) const {
    if (from) return from->convertPointTo(point, this);
    std::vector<const View*> chain;
    for (const View* v = this; v->superview_; v = v->superview_) chain.push_back(v);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) point = (*it)->fromSuperview(point);
    return point;
}

void View::animate(double, const std::function<void()>& changes, std::function<void(bool)> didStop) {
    if (changes) changes();
    if (didStop) hostfoundation::RunLoop::main().perform(0, [stop = std::move(didStop)] { stop(true); });
}

namespace {
Window* gKeyWindow = nullptr;
}

Window::Window(Rect frame) : View(frame) {}

Window::~Window() {
    if (gKeyWindow == this) gKeyWindow = nullptr;
}

void Window::makeKeyAndVisible() {
    gKeyWindow = this;
    setHidden(false);
}

Window* Window::keyWindow() {
    return gKeyWindow;
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    if (root_ && root_->isViewLoaded()) root_->view().removeFromSuperview();
    root_ = std::move(controller);
    if (root_) {
        auto view = root_->viewPointer();
        view->setFrame(bounds());
        addSubview(view);
    }
}

View& ViewController::view() {
    if (!view_) {
        view_ = loadView();
        viewDidLoad();
    }
    return *view_;
}

} // namespace hostuikit
