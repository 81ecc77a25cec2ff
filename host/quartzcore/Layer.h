// A layer: the surface a view draws into. Its geometry and flags apply at
// once when set (nothing animates implicitly here); setNeedsDisplay marks
// it for its delegate's displayLayer, which runs at the next commit of the
// outermost transaction, at Transaction::flush() or at displayIfNeeded().
// Main thread only, like the views that own layers.
#pragma once

#include "host/quartzcore/LayerGeometry.h"

namespace hostquartzcore {

class Layer;

class LayerDelegate {
public:
    virtual ~LayerDelegate() = default;
    virtual void displayLayer(Layer& layer) = 0;
};

class Layer {
public:
    Layer() = default;
    ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    const Rect& bounds() const { return bounds_; }
    void setBounds(const Rect& bounds) { bounds_ = bounds; }
    // The position of the layer's anchor (its centre) in its superlayer.
    const Point& position() const { return position_; }
    void setPosition(const Point& position) { position_ = position; }
    const Transform3D& transform() const { return transform_; }
    void setTransform(const Transform3D& transform) { transform_ = transform; }
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }
    // Not owned; it must outlive its use here or be cleared.
    LayerDelegate* delegate() const { return delegate_; }
    void setDelegate(LayerDelegate* delegate) { delegate_ = delegate; }

    void setNeedsDisplay();
    bool needsDisplay() const { return needsDisplay_; }
    // Calls the delegate's displayLayer when the layer is marked.
    void displayIfNeeded();

private:
    Rect bounds_;
    Point position_;
    Transform3D transform_;
    LayerDelegate* delegate_ = nullptr;
    bool opaque_ = false;
    bool needsDisplay_ = false;
};

} // namespace hostquartzcore
