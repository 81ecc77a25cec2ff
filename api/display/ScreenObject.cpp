#include "api/display/ScreenObject.h"

#include "api/geom/RectangleClass.h"
#include "api/system/PlayerToplevel.h"
#include "api/system/ToplevelHost.h"
#include "api/system/shared/ApiRoutines.h"
#include "player/geometry/GeometryMath.h"
#include "vm/bytecode/Traits.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

player::ToplevelHost* hostOf(Toplevel* toplevel) {
    auto* t = dynamic_cast<player::PlayerToplevel*>(toplevel);
    return t ? t->host() : nullptr;
}

// A Rectangle of the platform's {left, right, top, bottom}.
ScriptObject* rectangleOf(Toplevel* toplevel, const int32_t (&edges)[4]) {
    return player::newRectangle(toplevel, edges[0], edges[2],
                                player::saturateToInt32(int64_t(edges[1]) - edges[0]),
                                player::saturateToInt32(int64_t(edges[3]) - edges[2]));
}

} // namespace

ScriptObject* ScreenObject::createFor(ClassClosure* cls) {
    auto* screenClass = static_cast<ScreenClass*>(cls);
    if (!screenClass->making()) {
        Traits* t = cls->itraits();
        cls->toplevel()->raiseArgumentError1(kCannotInstantiateClassError,
                                             t && t->name ? t->name.get() : nullptr);
    }
    VTable* ivt = cls->ivtable();
    return new (allocate(ivt, sizeof(ScreenObject))) ScreenObject(ivt, cls->prototype());
}

bool ScreenObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = EventDispatcherObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        bounds_.trace(gc);
        visibleBounds_.trace(gc);
    }
    return more;
}

ScreenObject* ScreenClass::makeScreen(const player::ScreenRecord& record) {
    making_ = true;
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{making_};
    Atom argv[1] = {atom()};
    auto* screen = static_cast<ScreenObject*>(QvmCore::atomToScriptObject(construct(0, argv)));
    screen->bounds_ = rectangleOf(toplevel(), record.bounds);
    screen->visibleBounds_ = rectangleOf(toplevel(), record.visibleBounds);
    screen->colorDepth_ = record.colorDepth;
    return screen;
}

ArrayObject* ScreenClass::screensOf(const std::vector<player::ScreenRecord>& records) {
    ArrayObject* result = static_cast<ArrayClass*>(toplevel()->arrayClass())->newArray();
    for (const player::ScreenRecord& record : records) {
        const Atom screen = makeScreen(record)->atom();
        result->push(&screen, 1);
    }
    return result;
}

ArrayObject* ScreenClass::get_screens() {
    player::checkPrivilege(toplevel(), kScreenPrivilege);
    std::vector<player::ScreenRecord> records;
    player::ToplevelHost* host = hostOf(toplevel());
    if (!host || !host->listScreens(&records)) return nullptr;
    return screensOf(records);
}

ScreenObject* ScreenClass::get_mainScreen() {
    player::checkPrivilege(toplevel(), kScreenPrivilege);
    player::ScreenRecord record;
    player::ToplevelHost* host = hostOf(toplevel());
    if (!host || !host->mainScreen(&record)) return nullptr;
    return makeScreen(record);
}

ArrayObject* ScreenClass::getScreensForRectangle(RectangleObject* rect) {
    player::checkPrivilege(toplevel(), kScreenPrivilege);
    // The rectangle's fields are read directly: a null one is refused first.
    player::checkNullArgumentForClass(this, rect, "rect");
    const int32_t x = player::roundToInt32(rect->x()), y = player::roundToInt32(rect->y());
    const int32_t width = player::roundToInt32(rect->width()), height = player::roundToInt32(rect->height());
    const int32_t edges[4] = {x, player::saturateToInt32(int64_t(x) + width), y,
                              player::saturateToInt32(int64_t(y) + height)};
    std::vector<player::ScreenRecord> records;
    player::ToplevelHost* host = hostOf(toplevel());
    if (!host || !host->screensForRectangle(edges, &records)) return nullptr;
    return screensOf(records);
}

} // namespace qvmplus
