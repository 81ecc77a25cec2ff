#include "api/display/ContainerObject.h"

#include <cmath>
#include <limits>

#include "api/display/TextSnapshotBinding.h"
#include "api/system/PlayerToplevel.h"
#include "api/system/shared/ApiRoutines.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/EventDispatcherSupport.h"
#include "player/core/PlayerLegacy.h"
#include "player/core/PlayerQvmCore.h"
#include "player/display/ChildArray.h"
#include "player/display/DisplayHost.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/display/TextSnapshotRecord.h"
#include "player/legacy/ScriptAtom.h"
#include "player/security/SecurityContext.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/core/String.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

constexpr int32_t kWholeRange = std::numeric_limits<int32_t>::max();

// Whole pixels of a point coordinate in twips: the fraction is dropped
// before the scale, NaN is 0.
int32_t wholePixelTwips(double pixels) {
    if (std::isnan(pixels)) return 0;
    const double whole = std::trunc(pixels) * 20.0;
    if (whole >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (whole <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return int32_t(whole);
}

double containerPointField(ScriptObject* point, const char* name) {
    return point->core()->atomToNumber(
        point->toplevel()->getPublicProperty(point->atom(), point->core()->internStaticLatin1(name)));
}

} // namespace

ScriptObject* ContainerObject::createFor(ClassClosure* cls) {
    auto* core = dynamic_cast<player::PlayerQvmCore*>(cls->core());
    if (!core || !core->nodeForConstruction()) cls->raiseCannotInstantiate();
    return makeDisplayObject<ContainerObject>(cls);
}

int32_t ContainerObject::childCount() {
    player::SObject* n = node();
    if (!n) return 0;
    if ((n->flags & player::kChildArrayStale) || !n->childArray) n->rebuildChildArray();
    return n->childCount;
}

DisplayObject* ContainerObject::childAt(int32_t index) {
    const int32_t count = childCount();
    if (index < 0 || index >= count)
        toplevel()->raiseOfClassIndex(Toplevel::kClassRangeError, errorids::kIndexOutOfBoundsError);
    return displayObjectOfNode(node()->childArray->at(index));
}

bool ContainerObject::childAccessible(DisplayObject* child) {
    return accessVerdictTo(child) == 1;
}

void ContainerObject::checkChildAccess(DisplayObject* child, const char* operation) {
    const int32_t verdict = accessVerdictTo(child);
    if (verdict != 1) raiseAccessVerdict(verdict, child, operation);
}

int32_t ContainerObject::linkedPosition(DisplayObject* child) {
    player::SObject* n = node();
    player::SObject* target = child->node();
    if (!n || !target) return -1;
    int32_t i = 0;
    for (player::SObject* c = n->firstChild; c; c = c->nextSibling, i++)
        if (c == target) return i;
    return -1;
}

// ---- Adding

void ContainerObject::checkInsertion(DisplayObject* child) {
    if (child->node() && node() && child->node()->isAncestorOrSelf(node()))
        toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, kAddAncestorError);
    // A tree deeper than its walks can go is refused as the stack
    // overflow drawing it would be.
    if (child->node() && node() && child->node()->nestsTooDeepUnder(node()))
        toplevel()->raiseOfClassIndex(Toplevel::kClassError, errorids::kStackOverflowError);
}

void ContainerObject::placeChild(DisplayObject* child, int32_t index, bool events) {
    player::SObject* n = node();
    player::SObject* c = child->node();
    if (!n || !c) return;
    try {
        player::DisplayList::addChild(c, n, index, events);
    } catch (const player::DisplayScriptError& e) {
        toplevel()->raiseOfClassIndex(Toplevel::kClassError, e.errorId);
    }
}

DisplayObject* ContainerObject::addChild(DisplayObject* child) {
    player::checkNullArgumentForObject(this, child, "child");
    if (child == this) toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, kAddSelfError);
    player::SObject* n = node();
    if (n && (n->flags & player::kChildArrayStale)) n->rebuildChildArray();
    checkInsertion(child);
    placeChild(child, n ? n->childCount : 0, true);
    return child;
}

DisplayObject* ContainerObject::addChildAt(DisplayObject* child, int32_t index) {
    player::checkNullArgumentForObject(this, child, "child");
    if (child == this) toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, kAddSelfError);
    if (index != 0) {
        // The index may equal the count: the child goes to the end.
        const int32_t count = childCount();
        if (index < 0 || index > count)
            toplevel()->raiseOfClassIndex(Toplevel::kClassRangeError, errorids::kIndexOutOfBoundsError);
    }
    checkInsertion(child);
    placeChild(child, index, true);
    return child;
}

// ---- Removing

void ContainerObject::removeNode(player::SObject* child) {
    try {
        player::DisplayList::removeChild(child, true);
    } catch (const player::DisplayScriptError& e) {
        toplevel()->raiseOfClassIndex(Toplevel::kClassError, e.errorId);
    }
}

DisplayObject* ContainerObject::removeChild(DisplayObject* child) {
    player::checkNullArgumentForObject(this, child, "child");
    if (linkedPosition(child) < 0)
        toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, kNotAChildError);
    removeNode(child->node());
    return child;
}

DisplayObject* ContainerObject::removeChildAt(int32_t index) {
    const int32_t count = childCount();
    if (index < 0 || index >= count)
        toplevel()->raiseOfClassIndex(Toplevel::kClassRangeError, errorids::kIndexOutOfBoundsError);
    player::SObject* c = node()->childArray->at(index);
    DisplayObject* child = displayObjectOfNode(c);
    if (!child || !child->creatorContext()) return nullptr;
    checkChildAccess(child, "removeChildAt");
    removeNode(c);
    return child;
}

void ContainerObject::removeChildren(int32_t beginIndex, int32_t endIndex) {
    if (beginIndex < 0 || endIndex < 0 || endIndex < beginIndex)
        toplevel()->raiseOfClassIndex(Toplevel::kClassRangeError, errorids::kIndexOutOfBoundsError);
    const int32_t count = childCount();
    if (endIndex != kWholeRange && endIndex > count - 1)
        toplevel()->raiseOfClassIndex(Toplevel::kClassRangeError, errorids::kIndexOutOfBoundsError);
    player::SObject* n = node();
    if (!n) return;
    // The nodes are fixed first: the events of one removal may change the list.
    std::vector<player::SObject*> doomed;
    int32_t i = 0;
    for (player::SObject* c = n->firstChild; c && i <= endIndex; c = c->nextSibling, i++)
        if (i >= beginIndex) doomed.push_back(c);
    for (player::SObject* c : doomed)
        if (c->parent == n) removeNode(c);
}

// ---- Lookups

DisplayObject* ContainerObject::getChildAt(int32_t index) {
    DisplayObject* child = childAt(index);
    if (!child || !child->creatorContext()) return nullptr;
    checkChildAccess(child, "getChildAt");
    return child;
}

int32_t ContainerObject::getChildIndex(DisplayObject* child) {
    player::checkNullArgumentForObject(this, child, "child");
    const int32_t position = linkedPosition(child);
    if (position < 0) toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, kNotAChildError);
    return position;
}

void ContainerObject::setChildIndex(DisplayObject* child, int32_t index) {
    player::checkNullArgumentForObject(this, child, "child");
    const int32_t count = childCount();
    if (index < 0 || index >= count)
        toplevel()->raiseOfClassIndex(Toplevel::kClassRangeError, errorids::kIndexOutOfBoundsError);
    const int32_t position = linkedPosition(child);
    if (position < 0) toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, kNotAChildError);
    if (position != index) placeChild(child, index, false);
}

DisplayObject* ContainerObject::getChildByName(String* name) {
    player::checkNullArgumentForObject(this, name, "name");
    player::SObject* n = node();
    player::CorePlayer* player = corePlayer();
    if (!n || !player) return nullptr;
    std::vector<char16_t> units(size_t(name->length()));
    for (int32_t i = 0; i < name->length(); i++) units[size_t(i)] = name->codeUnitAt(i);
    const uintptr_t wanted = player::legacyOf(*player).internName16(units.data(), name->length()).word();
    for (player::SObject* c = n->firstChild; c; c = c->nextSibling) {
        if (player::ScriptAtom::fromWord(c->name).unboxed().word() != wanted) continue;
        DisplayObject* child = displayObjectOfNode(c);
        if (!child || !child->creatorContext()) return nullptr;
        checkChildAccess(child, "getChildByName");
        return child;
    }
    return nullptr;
}

int32_t ContainerObject::get_numChildren() {
    player::SObject* n = node();
    if (!n) return 0;
    if (n->childCount == 0 && ((n->flags & player::kChildArrayStale) || !n->childArray))
        n->rebuildChildArray();
    return n->childCount;
}

bool ContainerObject::contains(DisplayObject* child) {
    player::checkNullArgumentForObject(this, child, "child");
    player::SObject* n = node();
    return n && child->node() && n->isAncestorOrSelf(child->node());
}

// ---- Reordering

void ContainerObject::swapChildrenAt(int32_t index1, int32_t index2) {
    DisplayObject* first = childAt(index1);
    DisplayObject* second = childAt(index2);
    if (!first || !second) return;
    placeChild(first, index2, false);
    placeChild(second, index1, false);
}

void ContainerObject::swapChildren(DisplayObject* child1, DisplayObject* child2) {
    const int32_t first = getChildIndex(child1);
    const int32_t second = getChildIndex(child2);
    placeChild(child1, second, false);
    placeChild(child2, first, false);
}

void ContainerObject::set_mouseChildren(bool value) {
    if (value == get_mouseChildren()) return;
    setFlags(value ? flags() | kMouseChildren : flags() & ~uint32_t(kMouseChildren));
    if (player::DisplayList* list = node() ? node()->displayList() : nullptr) list->clearHitCache();
}

// ---- Objects under a point

std::vector<DisplayObject*> ContainerObject::objectsUnderPoint(ScriptObject* point) {
    player::checkNullArgumentForObject(this, point, "point");
    std::vector<DisplayObject*> found;
    const player::SPOINT at{wholePixelTwips(containerPointField(point, "x")),
                            wholePixelTwips(containerPointField(point, "y"))};
    player::SObject* n = node();
    if (!n || !n->displayList()) return found;
    // Every object the display list's walk finds, bottom first, but the
    // container's own.
    std::vector<void*> hits;
    n->hitTestShapes(at, &hits);
    for (void* hit : hits) {
        DisplayObject* object = dynamic_cast<DisplayObject*>(static_cast<ScriptObject*>(hit));
        if (object && object != this) found.push_back(object);
    }
    return found;
}

ScriptObject* ContainerObject::getObjectsUnderPoint(ScriptObject* point) {
    const std::vector<DisplayObject*> found = objectsUnderPoint(point);
    ArrayObject* result = static_cast<ArrayClass*>(toplevel()->arrayClass())->newArray();
    for (DisplayObject* object : found) {
        if (!childAccessible(object)) continue;
        const Atom value = object->atom();
        result->push(&value, 1);
    }
    return result;
}

bool ContainerObject::areInaccessibleObjectsUnderPoint(ScriptObject* point) {
    for (DisplayObject* object : objectsUnderPoint(point))
        if (!childAccessible(object)) return true;
    return false;
}

// ---- Movie clips

void ContainerObject::stopAllMovieClips() {
    // Depth first, children before their container; containers of other
    // sandboxes are skipped with their subtrees.
    struct Level {
        ContainerObject* container;
        int32_t next;
    };
    std::vector<Level> stack;
    stack.reserve(16);
    stack.push_back({this, 0});
    QvmCore* c = core();
    while (!stack.empty()) {
        Level& top = stack.back();
        ContainerObject* container = top.container;
        if (top.next >= container->childCount()) {
            stack.pop_back();
            if (isPlayerClassInstance(container, "vantel.display:MovieClip")) {
                const Atom stop =
                    toplevel()->getPublicProperty(container->atom(), c->internStaticLatin1("stop"));
                if (ScriptObject* f = QvmCore::atomToScriptObject(stop)) {
                    Atom argv[1] = {container->atom()};
                    f->call(0, argv);
                }
            }
            continue;
        }
        DisplayObject* child = container->childAt(top.next++);
        auto* inner = dynamic_cast<ContainerObject*>(child);
        if (!inner || !childAccessible(inner)) continue;
        stack.push_back({inner, 0});
    }
}

ScriptObject* ContainerObject::get_textSnapshot() {
    player::SObject* n = node();
    if (!n || n->kind == player::kTextLineChar || !n->timeline) return nullptr;
    player::ScriptPlayer* caller = player::currentScriptPlayer(toplevel());
    player::ScriptThread* callerTimeline = caller ? caller->rootTimeline() : nullptr;
    player::SObject* base = callerTimeline ? callerTimeline->rootNode() : nullptr;
    player::TextSnapshotRecord* record = player::TextSnapshotRecord::create(n, true, base);
    if (!record) return nullptr;
    auto* t = static_cast<player::PlayerToplevel*>(toplevel());
    ClassClosure* cls = t->playerClassNamed("vantel.text:TextSnapshot");
    Atom argv[1] = {nullObjectAtom};
    ScriptObject* snapshot = cls ? QvmCore::atomToScriptObject(cls->construct(0, argv)) : nullptr;
    auto* binding = dynamic_cast<TextSnapshotBinding*>(snapshot);
    if (!binding) {
        record->release();
        return nullptr;
    }
    binding->bindRecord(record);
    return snapshot;
}

} // namespace qvmplus
