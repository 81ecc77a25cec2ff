// What the legacy layer asks of timelines and display nodes, which live on
// higher floors: the player core answers through this view over opaque
// pointers (ScriptThread a timeline, SObject a display node, EditText a
// text field). A player without a display list has no view.
#pragma once

#include <cstdint>
#include <string>

#include "player/legacy/ScriptAtom.h"

namespace player {

class DisplayList;
class EditText;
class SObject;
class SecurityContext;
class ScriptObject;
class ScriptThread;
class StringRep16;

class LegacyDisplayView {
public:
    virtual ~LegacyDisplayView() = default;

    // ---- Timelines and nodes

    // The timeline's display node; null when it is off the display list.
    virtual SObject* nodeOf(ScriptThread* timeline) = 0;
    virtual SObject* parentNode(SObject* node) = 0;
    // The timeline a node runs (its clip), or null.
    virtual ScriptThread* timelineOf(SObject* node) = 0;
    // The timeline's legacy object (made on first use), or null.
    virtual ScriptObject* objectOf(ScriptThread* timeline) = 0;
    // The legacy object of a node (its timeline's, a button's or a text
    // field's), or null.
    virtual ScriptObject* nodeObject(SObject* node) = 0;
    // The root movie's main timeline.
    virtual ScriptThread* rootTimeline() = 0;
    // The first child node whose instance name is name (case rule as given).
    virtual SObject* childNamed(SObject* node, StringRep16* name, bool caseSensitive) = 0;
    // The character kind of a node (2 button, 6 and 97/98 clips and roots).
    virtual int32_t characterKind(SObject* node) = 0;
    // The content version of the file a timeline belongs to.
    virtual int32_t contentVersion(ScriptThread* timeline) = 0;
    virtual bool lockRoot(ScriptThread* timeline) = 0;
    // The level number of a timeline (15999 is the global pseudo-level).
    virtual int32_t levelOf(ScriptThread* timeline) = 0;
    // The root node of the timeline's player (parents at it stop).
    virtual SObject* rootNode(ScriptThread* timeline) = 0;
    // The timeline loaded at a level, or null.
    virtual ScriptThread* loadedLevel(int32_t level) = 0;

    // ---- Paths and properties

    // A display property by number; false when it cannot be read.
    virtual bool getDisplayProperty(ScriptThread* timeline, int32_t index, ScriptAtom* out) = 0;
    virtual void setDisplayProperty(ScriptThread* timeline, int32_t index, ScriptAtom value) = 0;
    // The dotted target path of a timeline; false without one.
    virtual bool targetPath(ScriptThread* timeline, std::string& path) = 0;

    // The target path of a timeline with the separator given ('/' the
    // slash form, written from a locked root when asked); false without one.
    virtual bool targetPathOf(ScriptThread* timeline, char separator, bool fromLockedRoot,
                              std::string& path) {
        (void)fromLockedRoot;
        return separator == '.' && targetPath(timeline, path);
    }

    // ---- Children, names, frames and timeline edits (defaults: none)

    virtual SObject* firstChild(SObject* node) {
        (void)node;
        return nullptr;
    }
    virtual SObject* nextSibling(SObject* node) {
        (void)node;
        return nullptr;
    }
    // The node's instance name, or null when it has none.
    virtual StringRep16* instanceName(SObject* node) {
        (void)node;
        return nullptr;
    }
    virtual void setInstanceName(SObject* node, StringRep16* name) {
        (void)node;
        (void)name;
    }
    // The depth a node was placed at.
    virtual int32_t nodeDepth(SObject* node) {
        (void)node;
        return 0;
    }
    // Whether the timeline is the main timeline of its content file.
    virtual bool isContentRoot(ScriptThread* timeline) {
        (void)timeline;
        return false;
    }
    // Zero-based current frame, total frames and frames loaded.
    virtual int32_t currentFrame(ScriptThread* timeline) {
        (void)timeline;
        return 0;
    }
    virtual int32_t totalFrames(ScriptThread* timeline) {
        (void)timeline;
        return 0;
    }
    virtual int32_t framesLoaded(ScriptThread* timeline) { return totalFrames(timeline); }
    // The zero-based frame of a label, or -1.
    virtual int32_t frameOfLabel(ScriptThread* timeline, const std::string& label) {
        (void)timeline;
        (void)label;
        return -1;
    }
    // The linkage name of the symbol a clip shows ("" for none).
    virtual std::string linkageName(ScriptThread* timeline) {
        (void)timeline;
        return {};
    }
    // The slash path of the node the clip was dropped on ("" for none).
    virtual std::string dropTargetPath(SObject* node) {
        (void)node;
        return {};
    }
    // The URL of the timeline's content file, whether that content marks
    // it as protected, and the content's security context.
    virtual std::string contentUrl(ScriptThread* timeline, bool& isProtected, const SecurityContext*& owner) {
        (void)timeline;
        isProtected = false;
        owner = nullptr;
        return {};
    }
    // The copy goes in under the new name and depth, with the init object
    // applied (the parent timeline's placement code).
    virtual void duplicateTimeline(ScriptThread* timeline, StringRep16* name, int32_t depth,
                                   ScriptObject* initObject) {
        (void)timeline;
        (void)name;
        (void)depth;
        (void)initObject;
    }
    // The parent's removal code takes the timeline off the list.
    virtual void removeTimeline(ScriptThread* timeline, int32_t flags, ScriptObject* other) {
        (void)timeline;
        (void)flags;
        (void)other;
    }
    virtual void unloadLevel(int32_t level) { (void)level; }
    // The timeline's cached path strings go (after a rename).
    virtual void dropCachedPaths(ScriptThread* timeline) { (void)timeline; }
    // A text-field node reads its variable binding again.
    virtual void refreshTextFieldBinding(SObject* node) { (void)node; }
    // A point in twips from the node's space to the stage's (toStage) or
    // from the stage's into the node's; the player maps through the node's
    // matrices, and a view without nodes leaves the point as it is.
    virtual void mapNodePoint(SObject* node, int32_t& x, int32_t& y, bool toStage) {
        (void)node;
        (void)x;
        (void)y;
        (void)toStage;
    }
    // Whether the root content file keeps float matrices.
    virtual bool rootFloatMatrices() { return false; }
    // Recomputes the view after a quality change (mode 2).
    virtual void updateViewSize(int32_t mode) { (void)mode; }

    // ---- Focus (the display list's part)

    // The display list a node is on, or null.
    virtual DisplayList* displayListOf(SObject* node) {
        (void)node;
        return nullptr;
    }
    virtual SObject* focusedNode(DisplayList* list) {
        (void)list;
        return nullptr;
    }
    virtual void setFocusedNode(DisplayList* list, SObject* node) {
        (void)list;
        (void)node;
    }
    virtual void setPreviousFocus(DisplayList* list, SObject* node) {
        (void)list;
        (void)node;
    }
    // The list's focus rectangle: a node's bounds, or empty for null.
    virtual void setFocusRect(DisplayList* list, SObject* node) {
        (void)list;
        (void)node;
    }
    // The list's focus-rectangle flag (the script's "_focusrect" of old
    // content).
    virtual bool focusRectFlag(DisplayList* list) {
        (void)list;
        return false;
    }
    // A node's own focus-rectangle state: bit 1 unset, else bit 0 the flag.
    virtual int32_t focusRectState(SObject* node) {
        (void)node;
        return 2;
    }
    // -1 unset, else 0 or 1; the list is redrawn.
    virtual void setFocusRectState(SObject* node, int32_t state) {
        (void)node;
        (void)state;
    }
    // Weak references to nodes: a node taken off its list resolves to
    // null afterwards.
    virtual uintptr_t weakNode(SObject* node) { return reinterpret_cast<uintptr_t>(node); }
    virtual SObject* resolveWeakNode(uintptr_t reference) { return reinterpret_cast<SObject*>(reference); }
    // Whether the node's content is legacy-script content (its file did
    // not declare the current script machine).
    virtual bool isLegacyContent(SObject* node) {
        (void)node;
        return true;
    }
    // The "Selection" listeners of a list (null: without a list) get
    // "onSetFocus" with the old and new focus.
    virtual void broadcastSelectionFocus(DisplayList* list, ScriptAtom oldFocus, ScriptAtom newFocus) {
        (void)list;
        (void)oldFocus;
        (void)newFocus;
    }
    // The node's display object of the current script machine gets a
    // player event ("focusIn", "focusOut") with its related node.
    virtual void dispatchFocusEvent(SObject* node, const char* type, SObject* related, int32_t direction) {
        (void)node;
        (void)type;
        (void)related;
        (void)direction;
    }

    // ---- Text fields bound to variables

    virtual int32_t textFieldScroll(EditText* field) = 0;
    virtual int32_t textFieldMaxScroll(EditText* field) = 0;
    // Sets the scroll and redraws the field.
    virtual void setTextFieldScroll(EditText* field, int32_t scroll) = 0;
    // The field's text goes into the variable it is bound to.
    virtual void updateBoundValue(EditText* field) = 0;
};

} // namespace player
