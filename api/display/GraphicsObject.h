// The native half of vantel.display:Graphics: the vector drawing interface
// of a Sprite or Shape. Each native converts its script arguments into core
// units (twips, alpha percent, packed style words) and appends commands to
// the drawing command list of the display node it draws into; one reads
// the node's drawn outline back as graphics data objects.
#pragma once

#include <cstdint>
#include <memory>

#include "api/display/GraphicsNode.h"
#include "gc/GCMember.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

class BitmapDataObject;
class DisplayObject;
class String;
class Toplevel;

class GraphicsObject : public ScriptObject {
public:
    // Coordinates saturate at this many twips either way, so that the
    // bounds and edges built from them cannot overflow.
    static constexpr int32_t kMaxTwips = 0x3FFFFFFF;

    GraphicsObject(VTable* ivtable, ScriptObject* prototype) : ScriptObject(ivtable, prototype) {}
    ~GraphicsObject() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // The Graphics of a display object: owner is its script object (kept
    // alive by the Graphics), node the display node it draws into, which
    // must live as long as owner (without one the Graphics gets a detached
    // node). Made once, when the owner's graphics property is first read.
    static GraphicsObject* createFor(Toplevel* toplevel, ScriptObject* owner, player::GraphicsNode* node);
    // A Graphics drawing into a node of its own that belongs to no display
    // list (taken over; null makes a plain DetachedGraphicsNode).
    static GraphicsObject* createDetached(Toplevel* toplevel,
                                          std::unique_ptr<player::GraphicsNode> node = nullptr);

    player::GraphicsNode* node() const { return node_; }
    ScriptObject* owner() const { return owner_.get(); }

    // ---- Natives
    void clear();
    void beginFill(uint32_t color, double alpha);
    void beginGradientFill(String* type, ScriptObject* colors, ScriptObject* alphas, ScriptObject* ratios,
                           ScriptObject* matrix, String* spreadMethod, String* interpolationMethod,
                           double focalPointRatio);
    void lineGradientStyle(String* type, ScriptObject* colors, ScriptObject* alphas, ScriptObject* ratios,
                           ScriptObject* matrix, String* spreadMethod, String* interpolationMethod,
                           double focalPointRatio);
    void beginBitmapFill(BitmapDataObject* bitmap, ScriptObject* matrix, bool repeat, bool smooth);
    void lineBitmapStyle(BitmapDataObject* bitmap, ScriptObject* matrix, bool repeat, bool smooth);
    // Shader fills are not drawn on this device: both record nothing, raise
    // nothing and make no command list.
    void beginShaderFill(ScriptObject* shader, ScriptObject* matrix) { (void)shader, (void)matrix; }
    void lineShaderStyle(ScriptObject* shader, ScriptObject* matrix) { (void)shader, (void)matrix; }
    void lineStyle(double thickness, uint32_t color, double alpha, bool pixelHinting, String* scaleMode,
                   String* caps, String* joints, double miterLimit);
    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void curveTo(double controlX, double controlY, double anchorX, double anchorY);
    void cubicCurveTo(double controlX1, double controlY1, double controlX2, double controlY2, double anchorX,
                      double anchorY);
    void drawRect(double x, double y, double width, double height);
    void drawRoundRect(double x, double y, double width, double height, double ellipseWidth,
                       double ellipseHeight);
    void drawRoundRectComplex(double x, double y, double width, double height, double topLeftRadius,
                              double topRightRadius, double bottomLeftRadius, double bottomRightRadius);
    // Vectors travel as their atoms.
    void drawPath(Atom commands, Atom data, String* winding);
    void drawTriangles(Atom vertices, Atom indices, Atom uvtData, String* culling);
    void endFill();
    void copyFrom(GraphicsObject* sourceGraphics);
    void nativeGetGraphicsData(Atom result, bool recurse);

private:
    void gradientFill(String* type, ScriptObject* colors, ScriptObject* alphas, ScriptObject* ratios,
                      ScriptObject* matrix, String* spreadMethod, String* interpolationMethod,
                      double focalPointRatio, bool lineFill);
    void bitmapFill(BitmapDataObject* bitmap, ScriptObject* matrix, bool repeat, bool smooth, bool lineFill);
    // The node's list, made on first use; raises when it cannot be made.
    player::GraphicsCommandList* list();
    player::CommandListOwner* listOwner() const { return node_->listOwner(); }
    [[noreturn]] void raiseInvalidParameter();

    HXgc::GCRCMember<ScriptObject> owner_;
    player::GraphicsNode* node_ = nullptr;
    // The node of a detached Graphics.
    std::unique_ptr<player::GraphicsNode> ownNode_;
};

// The Graphics a Sprite or Shape owns: made on the first read of its
// graphics property, drawing into the object's node, and kept (a counted,
// traced reference) as long as the object lives.
class DisplayGraphics {
public:
    DisplayGraphics() = default;
    DisplayGraphics(const DisplayGraphics&) = delete;
    DisplayGraphics& operator=(const DisplayGraphics&) = delete;
    ~DisplayGraphics() { clear(); }

    // The owner's Graphics, made on first use (one drawing nowhere when
    // owner has no node).
    GraphicsObject* get(DisplayObject* owner);
    void trace(HXgc::GC* gc) const { graphics_.trace(gc); }
    void clear();

private:
    HXgc::GCRCMember<GraphicsObject> graphics_;
    std::unique_ptr<player::SObjectGraphicsNode> node_;
};

// Graphics has no instances but those its display objects make.
class GraphicsClass : public ClassClosure {
public:
    explicit GraphicsClass(VTable* cvtable);
};

} // namespace qvmplus
