#include "api/display/DivorEviviObject.h"

#include <string>
#include <vector>

#include "api/system/shared/ApiRoutines.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/TypedEvents.h"
#include "player/core/View.h"
#include "player/core/ViewDisplayContext.h"
#include "vm/bytecode/Traits.h"
#include "vm/classes/VectorClass.h"
#include "vm/classes/VectorObject.h"
#include "vm/core/QvmCore.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

constexpr int32_t kCannotInstantiate = 2012;
// The version from which invalid setter values raise RangeError.
constexpr int32_t kRangeErrorVersion = 13;

// ArgumentError 2012 naming the class as script code writes it.
ScriptObject* refuseInstance(ClassClosure* cls) {
    Traits* t = cls->itraits();
    cls->toplevel()->raiseArgumentError1(kCannotInstantiate, t && t->name ? t->name.get() : nullptr);
}

} // namespace

DivorEviviClass::DivorEviviClass(VTable* cvtable) : ClassClosure(cvtable, refuseInstance) {}

DivorEviviObject::~DivorEviviObject() {
    if (plane_ && plane_->client() == this) plane_->setClient(nullptr);
}

DivorEviviObject* DivorEviviObject::createForPlane(ClassClosure* cls, player::View* view,
                                                   player::StageVideoPlane* plane) {
    auto* object = new (allocate(cls->ivtable(), sizeof(DivorEviviObject)))
        DivorEviviObject(cls->ivtable(), cls->prototype());
    object->ctor(nullptr);
    object->view_ = view;
    object->plane_ = plane;
    if (plane) plane->setClient(object);
    return object;
}

bool DivorEviviObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = EventDispatcherObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        source_.trace(gc);
        colorSpaces_.trace(gc);
    }
    return more;
}

void DivorEviviObject::planeReleased() {
    plane_ = nullptr;
    view_ = nullptr;
}

void DivorEviviObject::sendRenderState(int32_t status, int32_t colorSpaceIndex) {
    QvmCore* c = core();
    const char* space = player::stageVideoColorSpaceName(colorSpaceIndex);
    player::PlayerQvmCore* playerCore = dynamic_cast<player::PlayerQvmCore*>(c);
    player::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    // No stream is attached to a plane here, so no codec text goes with it.
    dispatchDivorEviviEvent(this, c->internStaticLatin1("renderState"), false, false,
                            c->internStaticLatin1(player::stageVideoStatusName(status)),
                            c->internStaticLatin1(space ? space : "Unknown"), nullptr,
                            player ? player->rootContentVersion() : 0);
}

void DivorEviviObject::raiseSetterError(int32_t error) {
    player::ScriptPlayer* caller = player::currentScriptPlayer(toplevel());
    if (caller && caller->contentVersion() >= kRangeErrorVersion) toplevel()->raiseRangeError(error);
    toplevel()->raiseArgumentError(error);
}

double DivorEviviObject::numberField(ScriptObject* object, const char* name) {
    QvmCore* c = core();
    return c->atomToNumber(toplevel()->getPublicProperty(object->atom(), c->internStaticLatin1(name)));
}

void DivorEviviObject::layoutChanged() {
    if (view_) view_->markDivorEviviDirty(false);
}

ScriptObject* DivorEviviObject::get_viewPort() {
    double xywh[4] = {0, 0, 0, 0};
    if (plane_) plane_->viewportRect(xywh);
    return player::newRectangleOf(toplevel(), xywh);
}

// Runs set on the plane (a scratch plane once the view let it go, so that
// the value is still checked), raising its error or marking the layout
// when it changed something.
template <class Set>
void DivorEviviObject::applyToPlane(Set&& set) {
    player::StageVideoPlane scratch;
    bool changed = false;
    if (const int32_t error = set(plane_ ? *plane_ : scratch, changed)) raiseSetterError(error);
    if (changed) layoutChanged();
}

void DivorEviviObject::set_viewPort(ScriptObject* rect) {
    player::checkNullArgumentForObject(this, rect, "rect");
    const double x = numberField(rect, "x"), y = numberField(rect, "y");
    const double width = numberField(rect, "width"), height = numberField(rect, "height");
    applyToPlane([&](player::StageVideoPlane& plane, bool& changed) {
        return plane.setViewport(x, y, width, height, changed);
    });
}

ScriptObject* DivorEviviObject::get_pan() {
    return player::newPoint(toplevel(), {plane_ ? plane_->panX() : 0, plane_ ? plane_->panY() : 0});
}

void DivorEviviObject::set_pan(ScriptObject* point) {
    player::checkNullArgumentForObject(this, point, "pan");
    const double x = numberField(point, "x"), y = numberField(point, "y");
    applyToPlane([&](player::StageVideoPlane& plane, bool& changed) { return plane.setPan(x, y, changed); });
}

ScriptObject* DivorEviviObject::get_zoom() {
    return player::newPoint(toplevel(), {plane_ ? plane_->zoomX() : 1, plane_ ? plane_->zoomY() : 1});
}

void DivorEviviObject::set_zoom(ScriptObject* point) {
    player::checkNullArgumentForObject(this, point, "zoom");
    const double x = numberField(point, "x"), y = numberField(point, "y");
    applyToPlane([&](player::StageVideoPlane& plane, bool& changed) { return plane.setZoom(x, y, changed); });
}

int32_t DivorEviviObject::get_depth() {
    return plane_ ? plane_->depth() : 0;
}

void DivorEviviObject::set_depth(int32_t depth) {
    if (plane_ && plane_->setDepth(depth)) layoutChanged();
}

// No plane carries a video node here (decoded video comes with the media
// streams), so the size of the video shown is not known.
int32_t DivorEviviObject::get_videoWidth() {
    return 0;
}

int32_t DivorEviviObject::get_videoHeight() {
    return 0;
}

ScriptObject* DivorEviviObject::get_colorSpaces() {
    Toplevel* t = toplevel();
    if (!colorSpaces_.get()) {
        auto* vectors = static_cast<VectorClass*>(t->builtinClasses()->classAt(Toplevel::kClassVector));
        colorSpaces_ = vectors->newVector(t->builtinClasses()->classAt(Toplevel::kClassString), 0);
    }
    auto* names = static_cast<VectorBaseObject*>(colorSpaces_.get());
    player::ViewDisplayContext* context = view_ ? view_->displayContext() : nullptr;
    const std::vector<std::string> list = player::StageVideoPlane::colorSpaceNames(
        context ? context->supportedColorSpaces() : std::vector<int32_t>{});
    names->set_length(uint32_t(list.size()));
    uint32_t index = 0;
    for (const std::string& name : list)
        names->setPropertyByIndex(index++,
                                  core()->internFromUTF8(name.c_str(), int32_t(name.size()))->atom());
    return names;
}

// The stream's or camera's video reaches a plane only through a video node
// of the media floor, which no plane has here: attaching records the
// source.
void DivorEviviObject::attachNetStream(ScriptObject* stream) {
    source_ = stream;
}

void DivorEviviObject::attachCamera(Atom camera) {
    source_ = QvmCore::atomToScriptObject(camera);
}

} // namespace qvmplus
