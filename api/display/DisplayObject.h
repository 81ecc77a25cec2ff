// The native half of vantel.display:DisplayObject and
// vantel.display:InteractiveObject: the script object over a display node.
// The node is bound both ways (the node holds its script object, the
// dispatcher part holds the node); every property reads and writes the node
// in twips, percent and 8.8 alpha, and an object without a node answers
// empty values and ignores setters after its null checks.
#pragma once

#include <cstdint>
#include <string>

#include "api/display/DisplayNodeOwner.h"
#include "gc/GCMember.h"
#include "player/core/EventDispatcherObject.h"
#include "player/geometry/SPOINT.h"
#include "player/geometry/SRECT.h"
#include "vm/runtime/ClassClosure.h"

namespace player {
struct CharacterRecord;
class CorePlayer;
class PlayerQvmCore;
class RenderStateRecord;
class SObject;
class SecurityContext;
} // namespace player

namespace qvmplus {

class ArrayObject;
class RectangleObject;
class ShaderObject;
class String;

class DisplayObject : public EventDispatcherObject {
public:
    // Bits of the flag word.
    enum Flags : uint32_t {
        kMouseEnabled = 0x1,
        kMouseChildren = 0x2,
        kButtonMode = 0x4,
        kChildrenConstructed = 0x8,
        kIsMovieClip = 0x10,
        kTimelinePlaced = 0x20,
        kDoubleClickEnabled = 0x40,
        kNeedsSoftKeyboard = 0x80,
        kInternalOverlay = 0x100,
        // useHandCursor of a sprite is false.
        kHandCursorOff = 0x200,
    };
    // Legacy display property indexes shared with the player core.
    enum Property : int32_t {
        kPropX = 0,
        kPropY = 1,
        kPropScaleX = 2,
        kPropScaleY = 3,
        kPropAlpha = 6,
        kPropVisible = 7,
        kPropWidth = 8,
        kPropHeight = 9,
        kPropRotation = 10,
        kPropXMouse = 20,
        kPropYMouse = 21,
        kPropZ = 22,
        kPropRotationX = 23,
        kPropRotationY = 24,
        kPropRotationZ = 25,
        kPropScaleZ = 26,
    };
    static constexpr int32_t kTimelineNameError = 2078;
    static constexpr int32_t kSandboxViolationError = 2047;

    DisplayObject(VTable* ivtable, ScriptObject* delegate) : EventDispatcherObject(ivtable, delegate) {}
    ~DisplayObject() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;
    // Direct construction without a node left by the timeline: 2012.
    static ScriptObject* createFor(ClassClosure* cls);
    uint64_t memorySize() override;

    // The construction every display object runs once allocated: the
    // creator's security context (2000 without one unless allowNoContext),
    // the node the timeline left in the core (taken and cleared), the flag
    // word's defaults.
    void initDisplayObject(bool allowNoContext);
    // Makes a node of the given character kind for an object script
    // constructed (a private character record with the given id), binds
    // it and names it "instanceN".
    void createOwnNode(int32_t kind, uint16_t characterId);
    // The same for a node made elsewhere (a node class of its own): gives n
    // the private character record, binds and names it.
    void adoptOwnNode(player::SObject* n, int32_t kind, uint16_t characterId);
    // A node placed by the player core for character (null: the running
    // file's shared empty sprite); false when the core made none.
    bool placeScriptNode(player::CharacterRecord* character);
    // Binds node both ways (null unbinds).
    void bindNode(player::SObject* node);

    player::SObject* node() const { return displayNode(); }
    uint32_t flags() const { return flags_; }
    void setFlags(uint32_t flags) { flags_ = flags; }
    player::SecurityContext* creatorContext() const { return creator_; }
    void setCreatorContext(player::SecurityContext* context);
    player::CorePlayer* corePlayer() const { return player_; }

    bool timelineChildrenConstructed() override { return (flags_ & kChildrenConstructed) != 0; }

    // ---- the operations the property natives forward to
    void setDisplayProperty(int32_t index, double value);
    double getDisplayProperty(int32_t index);
    void setScaleProperty(int32_t index, double value);
    double getScaleProperty(int32_t index);
    // The 3D path of the property setters and getters: false when the
    // property takes the 2D path (a 2D node, or a 2D-only property). z, the
    // rotations about x and y and scaleZ make a 2D node 3D when set; read
    // from a 2D node they answer 0, or 1 for scaleZ.
    bool set3DProperty(int32_t index, double value);
    bool get3DProperty(int32_t index, double& out);
    // Bounds of the subtree in the target's space (twips); false when empty.
    bool boundsIn(player::SObject* target, bool withoutStrokes, player::SRECT& out);

    // ---- Natives
    // x, y, z, the rotations, width, height, the scales, alpha and visible
    // come from the thin accessor table at the end of the class.
    String* get_name();
    void set_name(String* value);
    ScriptObject* get_parent();
    ScriptObject* get_root();
    ScriptObject* get_stage();
    DisplayObject* get_mask();
    void set_mask(DisplayObject* value);
    String* get_blendMode();
    void set_blendMode(String* value);
    bool get_cacheAsBitmap();
    void set_cacheAsBitmap(bool value);
    Atom get_opaqueBackground();
    void set_opaqueBackground(Atom value);
    // The object a placement carried, or one script gave; null for none.
    Atom get_metaData();
    void set_metaData(Atom value);
    // The pointer in this object's space, in pixels through whole twips;
    // the player records that script read the pointer's position.
    double get_mouseX() { return mouseCoordinate(true); }
    double get_mouseY() { return mouseCoordinate(false); }
    // The matrix the node's cached surface is drawn under, or null; a
    // matrix that cannot be inverted clears it and raises 2004.
    ScriptObject* get_cacheAsBitmapMatrix();
    void set_cacheAsBitmapMatrix(ScriptObject* value);
    // Kept for the accessibility classes, which this device never reads.
    ScriptObject* get_accessibilityProperties() { return accessibilityProperties_.get(); }
    void set_accessibilityProperties(ScriptObject* value) { accessibilityProperties_ = value; }
    // The shader (2007 for null, and for one without data naming "data")
    // is kept and the node's blend mode becomes "shader"; without a program
    // for it the node draws as normal.
    void set_blendShader(ShaderObject* value);
    ScriptObject* get_scrollRect();
    void set_scrollRect(RectangleObject* value);
    ScriptObject* get_scale9Grid();
    void set_scale9Grid(RectangleObject* value);
    ScriptObject* globalToLocal(ScriptObject* point);
    ScriptObject* localToGlobal(ScriptObject* point);
    ScriptObject* getBounds(DisplayObject* targetCoordinateSpace);
    ScriptObject* getRect(DisplayObject* targetCoordinateSpace);
    bool _hitTest(bool usePoint, double x, double y, bool shapeFlag, DisplayObject* other);
    ScriptObject* get_transform();
    void set_transform(ScriptObject* value);
    ScriptObject* globalToLocal3D(ScriptObject* point);
    ScriptObject* local3DToGlobal(ScriptObject* position);
    // New filter objects from the node's records; the setter stores copies
    // of the filters' records (DisplayObjectFilters.cpp).
    ArrayObject* get_filters();
    void set_filters(ArrayObject* value);

    // What a bound Matrix3D or PerspectiveProjection sees of the node.
    DisplayNodeOwner& nodeOwner() { return nodeOwner_; }
    // A content root's default projection becomes its node's record when
    // it has none; false for a node that is no content root.
    bool ensureDefaultProjection();

    // The loader information of the content file this object belongs to,
    // made for the file's root on first use.
    ScriptObject* get_loaderInfo();
    // Uncaught errors of the core's content reach the LoaderInfos and
    // Loaders along each file's loader chain (done once per core, when a
    // loader information is first made).
    static void installLoaderChainRoute(player::PlayerQvmCore* core);

    // The root of a content file: its first frame was built.
    void rootContentReady() override;
    void rootContentLoaded(bool success) override;
    void rootContentProgress() override;

    // The mouse bits of the flag word, as the hit test and the mouse events
    // read them.
    uint32_t interactionFlags() const override {
        return flags_ & (kMouseEnabled | kMouseChildren | kButtonMode | kDoubleClickEnabled |
                         kNeedsSoftKeyboard | kHandCursorOff);
    }
    int32_t tabEnabledSetting() const override { return tabEnabled_; }
    bool tabChildrenSetting() const override { return tabChildren_ != 0; }
    // What tabEnabled answers while script never set it.
    virtual bool defaultTabEnabled() { return false; }

    void listenerAdded(String* type) override { countDisplayEventListener(type, 1); }
    void listenerRemoved(String* type) override { countDisplayEventListener(type, -1); }

protected:
    // The caller's security context (2000 when there is none).
    player::SecurityContext* callerContext();
    // SecurityError 2047 naming the operation, unless the caller may
    // access target's creator.
    void checkAccessTo(DisplayObject* target, const char* operation);
    // The caller's verdict toward target's creator: 1 when it is the
    // caller's own or the caller may read it (loaded media by its site's
    // policy files, other content by its allow lists).
    int32_t accessVerdictTo(DisplayObject* target);
    // The sandbox error of a verdict other than 1 (2122 and 2123 for media
    // of another site, 2193 for any other refusal), naming the operation.
    void raiseAccessVerdict(int32_t verdict, DisplayObject* target, const char* operation);
    void setTabEnabledSetting(int32_t value) { tabEnabled_ = int8_t(value); }
    void setTabChildrenSetting(bool value) { tabChildren_ = value ? 1 : 0; }
    // A plain bubbling event of type to this object's listeners.
    void dispatchChangeEvent(const char* type);

private:
    double mouseCoordinate(bool x);
    ScriptObject* mapPoint(ScriptObject* point, bool toGlobal);
    ScriptObject* boundsRectangle(DisplayObject* target, bool withoutStrokes);
    // The node's own surface record, made when make is set; null without.
    player::RenderStateRecord* surfaceRecord(bool make);
    // The node's bounds on the stage, twips; false when empty.
    bool stageBounds(player::SRECT& out);

    // Counts listeners of the display list's four events in the player.
    void countDisplayEventListener(String* type, int32_t delta);

    uint32_t flags_ = 0;
    // tabEnabled as script set it (-1: never), and tabChildren.
    int8_t tabEnabled_ = -1;
    uint8_t tabChildren_ = 1;
    player::SecurityContext* creator_ = nullptr;
    // For the root of a content file: its loader information, and whether
    // its first frame was built.
    HXgc::GCRCMember<ScriptObject> loaderInfo_;
    HXgc::GCRCMember<ScriptObject> accessibilityProperties_;
    HXgc::GCRCMember<ScriptObject> blendShader_;
    bool rootReady_ = false;
    player::CorePlayer* player_ = nullptr;
    DisplayNodeOwner nodeOwner_{this};

public:
    // The numeric properties and visible, from the thin accessor table.
#define THIN_NUMBER(member, number, operation)                                                               \
    double get_##member() {                                                                                  \
        return get##operation##Property(number);                                                             \
    }                                                                                                        \
    void set_##member(double v) {                                                                            \
        set##operation##Property(number, v);                                                                 \
    }
#define THIN_SCALE THIN_NUMBER
#define THIN_LEGACY_FLAG(member, number, operation)                                                          \
    bool get_##member() {                                                                                    \
        return get##operation##Property(number) != 0;                                                        \
    }                                                                                                        \
    void set_##member(bool v) {                                                                              \
        set##operation##Property(number, v ? 1.0 : 0.0);                                                     \
    }
#define THIN_ROW_DisplayObject(member, kind, constant, operation) THIN_##kind(member, constant, operation)
#include "api/ThinAccessors.def"
#undef THIN_NUMBER
#undef THIN_SCALE
#undef THIN_LEGACY_FLAG
};

class DisplayObjectClass : public ClassClosure {
public:
    explicit DisplayObjectClass(VTable* cvtable) : ClassClosure(cvtable, DisplayObject::createFor) {}
};

// The interactive part: its own references (accessibility implementation,
// context menu and the default edit items) are declared by the class and
// start null; the mouse and focus settings live in the flag word and the
// node.
class InteractiveObject : public DisplayObject {
public:
    static constexpr int32_t kNegativeTabIndexError = 2027;
    using DisplayObject::DisplayObject;
    static ScriptObject* createFor(ClassClosure* cls);

    // ---- Natives
    bool get_mouseEnabled() { return (flags() & kMouseEnabled) != 0; }
    void set_mouseEnabled(bool value);
    bool get_doubleClickEnabled() { return (flags() & kDoubleClickEnabled) != 0; }
    void set_doubleClickEnabled(bool value) {
        setFlags(value ? flags() | kDoubleClickEnabled : flags() & ~uint32_t(kDoubleClickEnabled));
    }
    bool get_tabEnabled();
    // A change is announced as "tabEnabledChange".
    void set_tabEnabled(bool value);
    int32_t get_tabIndex();
    // Below -1: RangeError 2027; a change is announced as "tabIndexChange".
    void set_tabIndex(int32_t value);
    // Null while unset (the stage's default applies), else true or false.
    Atom get_focusRect();
    // Null or undefined unsets it; true sets true, anything else false.
    void set_focusRect(Atom value);
    Atom get_accessibilityImplementation() {
        return accessibility_.get() ? accessibility_.get() : nullObjectAtom;
    }
    void set_accessibilityImplementation(Atom value) { accessibility_ = value; }
    ScriptObject* get_softKeyboardInputAreaOfInterest() { return softKeyboardArea_; }
    void set_softKeyboardInputAreaOfInterest(ScriptObject* value) { softKeyboardArea_ = value; }
    // softKeyboardInputAreaOfInterest in twips; false while it is null.
    bool softKeyboardInputArea(player::SRECT& twips) override;
    // Committed text is confirmed to the input-method client, text still
    // being composed updates it.
    void takeComposition(const std::u16string& text, bool commit) override;
    bool get_needsSoftKeyboard() { return (flags() & kNeedsSoftKeyboard) != 0; }
    void set_needsSoftKeyboard(bool value) {
        setFlags(value ? flags() | kNeedsSoftKeyboard : flags() & ~uint32_t(kNeedsSoftKeyboard));
    }
    // Focuses the object and asks its view for the soft keyboard; false
    // unless it needs one and the keyboard came up.
    bool requestSoftKeyboard();
    // The user-interface text of a key such as "EDIT__CUT".
    String* _getEditString(String* name);
    // The five edit commands ("cut", "copy", "paste", "clear",
    // "selectAll") go to the active window's focused text field.
    void _doCommand(String* name);
    // The object becomes its stage's context-menu owner.
    void _setContextMenuOwner();
    // Whether the object's own node is a text field that edits rich text.
    bool _isRichTextEditor();
    // No link is found under the pointer yet.
    String* _getTextLinkAtMouse(ScriptObject* event) { return (void)event, nullptr; }
    // Whether the text field with the keyboard focus of the object's
    // display list may cut, copy, paste or clear now.
    bool _textCanCut() { return focusFieldCan("Cut"); }
    bool _textCanCopy() { return focusFieldCan("Copy"); }
    bool _textCanPaste() { return focusFieldCan("Paste"); }
    bool _textCanClear() { return focusFieldCan("Clear"); }

    // The context menu and the five items of the default edit menu.
    enum MenuField {
        kContextMenu,
        kCutItem,
        kCopyItem,
        kDeleteItem,
        kPasteItem,
        kSelectAllItem,
        kMenuFields
    };
    ScriptObject* get_m_contextMenu() { return menuFields_[kContextMenu]; }
    void set_m_contextMenu(ScriptObject* value) { menuFields_[kContextMenu] = value; }
    ScriptObject* get__cutItem() { return menuFields_[kCutItem]; }
    void set__cutItem(ScriptObject* value) { menuFields_[kCutItem] = value; }
    ScriptObject* get__copyItem() { return menuFields_[kCopyItem]; }
    void set__copyItem(ScriptObject* value) { menuFields_[kCopyItem] = value; }
    ScriptObject* get__deleteItem() { return menuFields_[kDeleteItem]; }
    void set__deleteItem(ScriptObject* value) { menuFields_[kDeleteItem] = value; }
    ScriptObject* get__pasteItem() { return menuFields_[kPasteItem]; }
    void set__pasteItem(ScriptObject* value) { menuFields_[kPasteItem] = value; }
    ScriptObject* get__selectAllItem() { return menuFields_[kSelectAllItem]; }
    void set__selectAllItem(ScriptObject* value) { menuFields_[kSelectAllItem] = value; }

    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // ---- The input-method bridge
    // Called by the view's soft-keyboard and input-method code. The client
    // is the view's current IME client, a script object; what it throws is
    // swallowed and gives the failure answer. A text field replaces the
    // first nine with its editor's.

    // "textInput" (bubbling, cancelable) with the committed text; false
    // when a listener prevented it or an insertion is already under way.
    virtual bool imeInsertText(const std::u16string& text);
    // The client's updateComposition(text, null, start, end); without a
    // client the view's composition is cancelled.
    virtual void imeUpdateComposition(const std::u16string& text, int32_t start, int32_t end);
    // The client's confirmComposition, then "textInput"; the view's client
    // is cleared afterwards.
    virtual void imeConfirmComposition(const std::u16string& text, bool preserveSelection);
    virtual bool imeTextBounds(int32_t start, int32_t end, player::SRECT* out);
    // True when 0 <= start < end; (-1, -1) after an error.
    virtual bool imeCompositionRange(int32_t* start, int32_t* end);
    virtual bool imeIsVerticalLayout();
    // The selection, low and high; hasClient tells whether a client answered.
    virtual bool imeSelectionRange(int32_t* low, int32_t* high, bool* hasClient);
    virtual void imeSelectRange(int32_t anchor, int32_t active);
    // True for a non-empty text; otherwise the view's client is cleared.
    virtual bool imeTextInRange(int32_t start, int32_t end, std::u16string* out);

    // The key-command code of an edit command name, or 0.
    static int32_t editCommandCode(QvmCore* core, String* name);

private:
    bool focusFieldCan(const char* command);

    HXgc::GCAtomSlot accessibility_;
    HXgc::GCRCMember<ScriptObject> menuFields_[kMenuFields];
    HXgc::GCRCMember<ScriptObject> softKeyboardArea_;
};

class InteractiveObjectClass : public ClassClosure {
public:
    explicit InteractiveObjectClass(VTable* cvtable) : ClassClosure(cvtable, InteractiveObject::createFor) {}
};

// Makes an instance of T (a display object class) and runs the display
// object's construction on it.
template <class T>
T* makeDisplayObject(ClassClosure* cls, bool allowNoContext = false) {
    T* object = new (ScriptObject::allocate(cls->ivtable(), sizeof(T))) T(cls->ivtable(), cls->prototype());
    object->initDisplayObject(allowNoContext);
    return object;
}

// The display object of a node, or null.
DisplayObject* displayObjectOfNode(player::SObject* node);

} // namespace qvmplus
