// The native halves of vantel.display:Sprite, Shape and MorphShape. A
// sprite or shape that script constructs gets a node of its own (a sprite
// node, or a shape node showing the placeholder shape character); a sprite
// gives the unnamed script objects of its timeline children their objects
// and names them as its properties, and starts and stops the player's
// mouse drag. Sprites and shapes hand out the Graphics that draws into
// their node.
#pragma once

#include <cstdint>

#include "api/display/ContainerObject.h"
#include "api/display/GraphicsObject.h"
#include "gc/GCMember.h"
#include "player/media/SoundXform.h"

namespace qvmplus {

// A node of the wrong kind for its class: the content is marked failed and
// InvalidQVFError 2136 names the calling content.
[[noreturn]] void raiseInvalidContent(DisplayObject* object);

class SpriteObject : public ContainerObject {
public:
    // The character ids of the nodes script-made objects show.
    static constexpr uint16_t kScriptSpriteCharacter = 0xFFFA;
    static constexpr uint16_t kPlaceholderShapeCharacter = 0xFFF8;
    static constexpr int32_t kInvalidContentError = 2136;

    using ContainerObject::ContainerObject;
    ~SpriteObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;
    // After allocation: a node of its own when the timeline left none; a
    // node of a kind no sprite shows raises 2136.
    void finishSpriteConstruction();

    // Gives every child node without a script object one (through the
    // player) and stores the named ones as this sprite's properties.
    virtual void constructSpriteChildren();

    // ---- Natives
    GraphicsObject* get_graphics() { return graphics_.get(this); }
    void constructChildren() { constructSpriteChildren(); }
    bool get_buttonMode() { return (flags() & kButtonMode) != 0; }
    // A sprite in button mode takes the focus unless told otherwise.
    bool defaultTabEnabled() override { return get_buttonMode(); }
    void set_buttonMode(bool value);
    void startDrag(bool lockCenter, RectangleObject* bounds);
    void stopDrag();
    // The same for one touch point that is down (nothing for another).
    void startTouchDrag(int32_t touchPointID, bool lockCenter, RectangleObject* bounds);
    // Ends the drag of the touch point, whatever it drags.
    void stopTouchDrag(int32_t touchPointID);
    // The display object under the pointer when the drag last moved.
    DisplayObject* get_dropTarget();
    SpriteObject* get_hitArea() { return hitArea_.get(); }
    void set_hitArea(SpriteObject* value);
    player::SObject* hitAreaNode() const override { return hitArea_ ? hitArea_->node() : nullptr; }
    // Whether the pointer over the sprite in button mode shows a hand; a
    // change makes the player choose the cursor again.
    bool get_useHandCursor() { return !(flags() & kHandCursorOff); }
    void set_useHandCursor(bool value);
    // The transform of the sounds the sprite's timeline plays: a new
    // SoundTransform of its values; the setter (2007 for null) changes what
    // those sounds play through, playing ones included.
    ScriptObject* get_soundTransform();
    void set_soundTransform(ScriptObject* value);

private:
    DisplayGraphics graphics_;
    HXgc::GCRCMember<SpriteObject> hitArea_;
};

class SpriteClass : public ClassClosure {
public:
    explicit SpriteClass(VTable* cvtable) : ClassClosure(cvtable, SpriteObject::createFor) {}
};

class ShapeObject : public DisplayObject {
public:
    using DisplayObject::DisplayObject;
    ~ShapeObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // ---- Natives
    GraphicsObject* get_graphics() { return graphics_.get(this); }

private:
    DisplayGraphics graphics_;
};

class ShapeClass : public ClassClosure {
public:
    explicit ShapeClass(VTable* cvtable) : ClassClosure(cvtable, ShapeObject::createFor) {}
};

// Only the timeline makes morph shapes: script construction raises 2012.
class MorphShapeObject : public DisplayObject {
public:
    using DisplayObject::DisplayObject;
    static ScriptObject* createFor(ClassClosure* cls);
};

class MorphShapeClass : public ClassClosure {
public:
    explicit MorphShapeClass(VTable* cvtable) : ClassClosure(cvtable, MorphShapeObject::createFor) {}
};

// A new SoundTransform of the five percents of xform, and the percents of a
// SoundTransform's five values (each x 100, truncated; NaN gives 0).
ScriptObject* newSoundTransformOf(Toplevel* toplevel, const player::SoundXform& xform);
player::SoundXform soundXformOfTransform(Toplevel* toplevel, ScriptObject* transform);

// Sets the public property name of object to value (a timeline child's
// binding to its parent); nothing for a name that is not a string.
void bindChildName(ScriptObject* object, player::SObject* child, ScriptObject* value);

} // namespace qvmplus
