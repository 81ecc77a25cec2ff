// What the legacy layer asks of timelines and display nodes, which live on
// higher floors: the player core answers through this view over opaque
// pointers (ScriptThread a timeline, SObject a display node, EditText a
// text field). A player without a display list has no view.
#pragma once

#include <cstdint>
#include <string>

#include "player/legacy/ScriptAtom.h"

namespace player {

class EditText;
class SObject;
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

    // The object a target path names from a start object (slash or dotted
    // form), or null.
    virtual ScriptObject* findTarget(ScriptObject* from, const char16_t* path, int32_t length) = 0;
    // The clip a slash path names from a timeline, access checked, or null.
    virtual ScriptObject* resolveTargetChecked(ScriptThread* timeline, const char16_t* path,
                                               int32_t length) = 0;
    // A display property by number; false when it cannot be read.
    virtual bool getDisplayProperty(ScriptThread* timeline, int32_t index, ScriptAtom* out) = 0;
    virtual void setDisplayProperty(ScriptThread* timeline, int32_t index, ScriptAtom value) = 0;
    // The dotted target path of a timeline; false without one.
    virtual bool targetPath(ScriptThread* timeline, std::string& path) = 0;

    // ---- Text fields bound to variables

    virtual int32_t textFieldScroll(EditText* field) = 0;
    virtual int32_t textFieldMaxScroll(EditText* field) = 0;
    // Sets the scroll and redraws the field.
    virtual void setTextFieldScroll(EditText* field, int32_t scroll) = 0;
    // The field's text goes into the variable it is bound to.
    virtual void updateBoundValue(EditText* field) = 0;
};

} // namespace player
