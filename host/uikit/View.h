// Views, windows and view controllers. A view is placed in its superview by
// its center, its bounds and its transform (applied about the center); the
// frame is what that covers in the superview. Values apply at once; an
// animation block applies its changes at once and calls its did-stop
// handler on the next pass of the main run loop.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "host/coregraphics/Geometry.h"

namespace hostuikit {

using hostcg::AffineTransform;
using hostcg::Point;
using hostcg::Rect;
using hostcg::Size;

struct Color {
    double red = 0, green = 0, blue = 0, alpha = 0;
    bool operator==(const Color&) const = default;
};

class Window;
struct Event;

class View {
public:
    explicit View(Rect frame = {});
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    Rect frame() const;
    // Sets center and bounds size from a frame (of the view without its
    // transform, as the framework does).
    void setFrame(Rect frame);
    Rect bounds() const { return bounds_; }
    virtual void setBounds(Rect bounds);
    Point center() const { return center_; }
    void setCenter(Point center) { center_ = center; }
    AffineTransform transform() const { return transform_; }
    void setTransform(const AffineTransform& t) { transform_ = t; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }
    void setUserInteractionEnabled(bool on) { interaction_ = on; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    Color backgroundColor() const { return background_; }
    void setBackgroundColor(Color c) { background_ = c; }
    void setContentScaleFactor(double scale) { contentScale_ = scale; }

    // Subviews, back to front. A view added elsewhere moves; the superview
    // holds it.
    void addSubview(std::shared_ptr<View> view);
    // At index of the subviews (0 backmost; past the end: frontmost).
    void insertSubview(std::shared_ptr<View> view, size_t index);
    void removeFromSuperview();
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    View* superview() const { return superview_; }
    Window* window();
    // This view or the first descendant with that tag (depth first).
    View* viewWithTag(int tag);

    // The frontmost visible, interactive descendant (or this view) that
    // holds `point`, given in this view's coordinates; null when none.
    virtual View* hitTest(Point point);
    virtual bool pointInside(Point point) const { return bounds_.contains(point); }
    // Converts between this view's coordinates and another's in the same
    // tree; null means the root (window) coordinates.
    Point convertPointTo(Point point, const View* to) const;
    Point convertPointFrom(Point point, const View* from) const;

    // Called after the bounds size changed.
    virtual void layoutSubviews() {}

    // Touches, delivered to the view they began in.
    virtual void touchesBegan(const Event&) {}
    virtual void touchesMoved(const Event&) {}
    virtual void touchesEnded(const Event&) {}
    virtual void touchesCancelled(const Event&) {}

    // Applies `changes` at once; `didStop(finished)` runs on the next pass
    // of the main run loop.
    static void animate(double duration, const std::function<void()>& changes,
                        std::function<void(bool)> didStop = {});

private:
    Point toSuperview(Point p) const;
    Point fromSuperview(Point p) const;

    Point center_;
    Rect bounds_;
    AffineTransform transform_;
    bool hidden_ = false;
    bool interaction_ = true;
    int tag_ = 0;
    Color background_;
    double contentScale_ = 1;
    View* superview_ = nullptr;
    std::vector<std::shared_ptr<View>> subviews_;
};

class ViewController;

class Window : public View {
public:
    explicit Window(Rect frame = {});
    ~Window() override;
    // Makes this the key window (the one that gets keys) and shows it.
    void makeKeyAndVisible();
    bool isKeyWindow() const { return keyWindow() == this; }
    static Window* keyWindow();
    void setRootViewController(std::shared_ptr<ViewController> controller);
    ViewController* rootViewController() const { return root_.get(); }

private:
    std::shared_ptr<ViewController> root_;
};

class ViewController {
public:
    virtual ~ViewController() = default;
    // The view, made by loadView (a plain view) on first use, then viewDidLoad.
    View& view();
    bool isViewLoaded() const { return view_ != nullptr; }
    std::shared_ptr<View> viewPointer() {
        view();
        return view_;
    }
    virtual bool shouldAutorotate() const { return true; }
    // The platform's rotation of the interface (orientations: 1 portrait,
    // 2 upside down, 3 landscape right, 4 landscape left; the mask has bit
    // 1 << orientation for each supported one): asked first, then told
    // before, while and after it turns.
    virtual int supportedInterfaceOrientations() const { return 30; }
    virtual bool shouldAutorotateToInterfaceOrientation(int orientation) {
        (void)orientation;
        return true;
    }
    virtual void willRotateToInterfaceOrientation(int orientation, double duration) {
        (void)orientation;
        (void)duration;
    }
    virtual void willAnimateRotationToInterfaceOrientation(int orientation, double duration) {
        (void)orientation;
        (void)duration;
    }
    virtual void didRotateFromInterfaceOrientation(int from) { (void)from; }

protected:
    virtual std::shared_ptr<View> loadView() { return std::make_shared<View>(); }
    virtual void viewDidLoad() {}

private:
    std::shared_ptr<View> view_;
};

} // namespace hostuikit
