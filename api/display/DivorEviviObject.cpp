#include "api/display/DivorEviviObject.h"

#include <string>
#include <vector>

#include "api/display/ScriptStreamCore.h"
#include "api/system/shared/ApiRoutines.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/PlayerLegacy.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/TypedEvents.h"
#include "player/core/View.h"
#include "player/core/ViewDisplayContext.h"
#include "player/display/SObject.h"
#include "player/legacy/QvmBridgeObject.h"
#include "player/media/VideoFrameStore.h"
#include "player/stream/NetStreamVideoLink.h"
#include "vm/bytecode/Traits.h"
#include "vm/classes/VectorClass.h"
#include "vm/classes/VectorObject.h"
#include "vm/core/QvmCore.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

// The version from which invalid setter values raise RangeError.
constexpr int32_t kRangeErrorVersion = 13;

// ArgumentError 2012 naming the class as script code writes it.
ScriptObject* refuseInstance(ClassClosure* cls) {
    Traits* t = cls->itraits();
    cls->toplevel()->raiseArgumentError1(kCannotInstantiateClassError,
                                         t && t->name ? t->name.get() : nullptr);
}

} // namespace

DivorEviviClass::DivorEviviClass(VTable* cvtable) : ClassClosure(cvtable, refuseInstance) {}

DivorEviviObject::~DivorEviviObject() {
    if (stream_) {
        player::videoLinkOf(stream_)->release(plane_ ? plane_->videoNode() : nullptr, this);
        stream_ = nullptr;
    }
    if (camera_) {
        player::SObject* node = plane_ ? plane_->videoNode() : nullptr;
        if (!node || node->collector()->collecting || node->collector()->destroying) camera_->forgetNode();
        camera_.reset();
    }
    if (plane_ && plane_->client() == this) plane_->setClient(nullptr);
    source_.clear();
    colorSpaces_.clear();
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
    detachStream();
    plane_ = nullptr;
    view_ = nullptr;
}

void DivorEviviObject::detachStream() {
    camera_.reset();
    if (!stream_) return;
    player::videoLinkOf(stream_)->detach(plane_ ? plane_->videoNode() : nullptr, this);
    stream_ = nullptr;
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
                            player ? player::legacyOf(*player).rootContentVersion() : 0);
}

void DivorEviviObject::dispatchRenderState(const char* status, const char* colorSpace,
                                           const char* codecInfo) {
    QvmCore* c = core();
    player::PlayerQvmCore* playerCore = dynamic_cast<player::PlayerQvmCore*>(c);
    player::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    dispatchDivorEviviEvent(this, c->internStaticLatin1("renderState"), false, false,
                            c->internStaticLatin1(status), c->internStaticLatin1(colorSpace), codecInfo,
                            player ? player::legacyOf(*player).rootContentVersion() : 0);
}

void DivorEviviObject::setPlatformPlane(player::PlatformPlaneOutput* output) {
    if (!plane_ || plane_->platformOutput() == output) return;
    const bool wasShowing = plane_->platformShowing();
    plane_->setPlatformOutput(output);
    if (view_) view_->markDivorEviviDirty(wasShowing);
}

void DivorEviviObject::setVideoShowing(bool on) {
    if (!plane_ || !plane_->setPlatformShowing(on)) return;
    // The plane's rectangle turns transparent (or back): the stage is
    // painted again.
    if (view_) view_->markDivorEviviDirty(true);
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

// The size of the video the plane's node shows: the stream's decoded size
// (read again while it is 0), else the picture in the node's store.
int32_t DivorEviviObject::get_videoWidth() {
    if (plane_ && plane_->platformOutput()) return plane_->platformOutput()->platformVideoWidth();
    player::SObject* node = plane_ ? plane_->videoNode() : nullptr;
    if (!node) return 0;
    if (stream_) return player::videoLinkOf(stream_)->videoWidth();
    player::VideoFrameStore* store = player::VideoFrameStore::of(node);
    return store ? store->width() : 0;
}

int32_t DivorEviviObject::get_videoHeight() {
    if (plane_ && plane_->platformOutput()) return plane_->platformOutput()->platformVideoHeight();
    player::SObject* node = plane_ ? plane_->videoNode() : nullptr;
    if (!node) return 0;
    if (stream_) return player::videoLinkOf(stream_)->videoHeight();
    player::VideoFrameStore* store = player::VideoFrameStore::of(node);
    return store ? store->height() : 0;
}

ScriptObject* DivorEviviObject::get_colorSpaces() {
    Toplevel* t = toplevel();
    if (!colorSpaces_.get()) {
        auto* vectors = static_cast<VectorClass*>(t->builtinClasses()->classAt(Toplevel::kClassVector));
        colorSpaces_ = vectors->newVector(t->builtinClasses()->classAt(Toplevel::kClassString), 0);
    }
    auto* names = static_cast<VectorBaseObject*>(colorSpaces_.get());
    // The attached source's colour space (that of the picture its stream
    // shows on the plane), else those the display context can show.
    std::vector<int32_t> indices;
    player::VideoFrameStore* store =
        plane_ && source_.get() ? player::VideoFrameStore::of(plane_->videoNode()) : nullptr;
    if (source_.get()) {
        // A stream showing its frames in texture form: the plane's surface.
        if (plane_ && plane_->surfaceTexture())
            indices.push_back(plane_->surfaceColour().colourSpace);
        else if (store && store->bitmap())
            indices.push_back(store->colorSpaceIndex());
    } else if (player::ViewDisplayContext* context = view_ ? view_->displayContext() : nullptr) {
        indices = context->supportedColorSpaces();
    }
    const std::vector<std::string> list = player::StageVideoPlane::colorSpaceNames(indices);
    names->set_length(uint32_t(list.size()));
    uint32_t index = 0;
    for (const std::string& name : list)
        names->setPropertyByIndex(index++,
                                  core()->internFromUTF8(name.c_str(), int32_t(name.size()))->atom());
    return names;
}

// The stream's pictures go onto the plane's hidden video node, which the
// plane shows behind the list.
void DivorEviviObject::attachNetStream(ScriptObject* stream) {
    source_ = stream;
    player::SObject* node = plane_ ? plane_->videoNode() : nullptr;
    if (!stream || !node) {
        detachStream();
        return;
    }
    player::NetStreamCore* core = streamCoreOf(stream);
    if (!core || core == stream_) return;
    detachStream();
    stream_ = core;
    player::videoLinkOf(core)->attach(node, this);
}

// A camera's pictures go onto the plane's node the same way; null lets
// the shown source go.
void DivorEviviObject::attachCamera(Atom camera) {
    ScriptObject* object = QvmCore::atomToScriptObject(camera);
    if (object && object == source_.get() && camera_) return;
    detachStream();
    source_ = object;
    player::SObject* node = plane_ ? plane_->videoNode() : nullptr;
    if (auto* source = dynamic_cast<player::NodePictureSource*>(object); source && node)
        camera_ = source->feedNode(node);
}

} // namespace qvmplus
