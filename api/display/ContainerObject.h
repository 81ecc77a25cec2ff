// The native half of vantel.display:DisplayObjectContainer. The children
// are the child list of the display node; every operation checks its
// arguments in a fixed order (null, the container itself, the range, a
// child that is an ancestor) and leaves the list unchanged when it raises,
// then asks the display list to move the nodes, which sends "added",
// "removed" and the stage events.
#pragma once

#include <cstdint>
#include <vector>

#include "api/display/DisplayObject.h"
#include "player/geometry/MATRIX.h"

namespace qvmplus {

class ContainerObject : public InteractiveObject {
public:
    static constexpr int32_t kAddSelfError = 2024;
    static constexpr int32_t kNotAChildError = 2025;
    static constexpr int32_t kAddAncestorError = 2150;
    static constexpr int32_t kChildAccessError = 2193;
    static constexpr int32_t kRecursiveRemovalError = 2094;

    using InteractiveObject::InteractiveObject;
    static ScriptObject* createFor(ClassClosure* cls);

    // The child at index with the range check (2006) and no access check.
    DisplayObject* childAt(int32_t index);
    // The cached child count, the array rebuilt first when it is stale.
    int32_t childCount();

    // ---- Natives
    DisplayObject* addChild(DisplayObject* child);
    DisplayObject* addChildAt(DisplayObject* child, int32_t index);
    DisplayObject* removeChild(DisplayObject* child);
    DisplayObject* removeChildAt(int32_t index);
    void removeChildren(int32_t beginIndex, int32_t endIndex);
    DisplayObject* getChildAt(int32_t index);
    int32_t getChildIndex(DisplayObject* child);
    void setChildIndex(DisplayObject* child, int32_t index);
    DisplayObject* getChildByName(String* name);
    int32_t get_numChildren();
    bool contains(DisplayObject* child);
    void swapChildrenAt(int32_t index1, int32_t index2);
    void swapChildren(DisplayObject* child1, DisplayObject* child2);
    bool get_mouseChildren() { return (flags() & kMouseChildren) != 0; }
    void set_mouseChildren(bool value);
    bool get_tabChildren() { return tabChildrenSetting(); }
    // A change is announced as "tabChildrenChange".
    void set_tabChildren(bool value) {
        if (value == get_tabChildren()) return;
        setTabChildrenSetting(value);
        dispatchChangeEvent("tabChildrenChange");
    }
    ScriptObject* getObjectsUnderPoint(ScriptObject* point);
    bool areInaccessibleObjectsUnderPoint(ScriptObject* point);
    void stopAllMovieClips();
    // A new TextSnapshot over the static text of this container's
    // timeline, its path kept by name from the caller's root; null for a
    // text line, a container without a timeline or one too deep.
    ScriptObject* get_textSnapshot();

private:
    void checkInsertion(DisplayObject* child);
    void placeChild(DisplayObject* child, int32_t index, bool events);
    void removeNode(player::SObject* child);
    // Position of the child's node in the linked list, or -1.
    int32_t linkedPosition(DisplayObject* child);
    // Raises the access error of the operation unless child is accessible.
    void checkChildAccess(DisplayObject* child, const char* operation);
    bool childAccessible(DisplayObject* child);
    // The display objects below this one whose own content lies under the
    // point (a Point in stage pixels), in drawing order.
    std::vector<DisplayObject*> objectsUnderPoint(ScriptObject* point);
};

class ContainerClass : public ClassClosure {
public:
    explicit ContainerClass(VTable* cvtable) : ClassClosure(cvtable, ContainerObject::createFor) {}
};

} // namespace qvmplus
