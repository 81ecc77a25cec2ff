// The native half of vantel.media:DivorEvivi: one stage-video plane of a
// view as script sees it. Only the stage makes them (one per plane its view
// offers, handed out through Stage.divorEvivis); script cannot construct
// one. The object reads and sets the view's plane while the plane lives;
// once the view lets the plane go the object keeps answering its defaults.
#pragma once

#include <memory>

#include "gc/GCMember.h"
#include "player/core/EventDispatcherObject.h"
#include "player/core/StageVideoPlanes.h"
#include "player/display/VideoSlot.h"
#include "player/stream/StreamVideoWatcher.h"

namespace player {
class NetStreamCore;
class View;
} // namespace player

namespace qvmplus {

class DivorEviviObject : public EventDispatcherObject,
                         public player::StagePlaneClient,
                         public player::StreamVideoWatcher {
public:
    DivorEviviObject(VTable* ivtable, ScriptObject* delegate) : EventDispatcherObject(ivtable, delegate) {}
    ~DivorEviviObject() override;
    // An object of cls over plane of view, made without the script
    // constructor.
    static DivorEviviObject* createForPlane(ClassClosure* cls, player::View* view,
                                            player::StageVideoPlane* plane);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    player::StageVideoPlane* plane() const { return plane_; }
    void planeReleased() override;
    // "renderState" to the listeners, with the status and colour-space
    // names.
    void sendRenderState(int32_t status, int32_t colorSpaceIndex) override;
    // "renderState" with the texts as given (codecInfo null: none).
    void dispatchRenderState(const char* status, const char* colorSpace, const char* codecInfo);
    // The platform's player shows the plane's video (null: no longer).
    void setPlatformPlane(player::PlatformPlaneOutput* output) override;
    // Whether the platform's picture shows now.
    void setVideoShowing(bool on);
    player::View* view() const { return view_; }

    // ---- Natives
    ScriptObject* get_viewPort();
    void set_viewPort(ScriptObject* rect);
    ScriptObject* get_pan();
    void set_pan(ScriptObject* point);
    ScriptObject* get_zoom();
    void set_zoom(ScriptObject* point);
    int32_t get_depth();
    void set_depth(int32_t depth);
    int32_t get_videoWidth();
    int32_t get_videoHeight();
    ScriptObject* get_colorSpaces();
    void attachNetStream(ScriptObject* stream);
    void attachCamera(Atom camera);

    // What was attached last (a stream or a camera), or null.
    ScriptObject* attachedSource() const { return source_.get(); }
    // The stream whose pictures the plane's node shows, or null.
    player::NetStreamCore* attachedStream() const { return stream_; }

    // ---- StreamVideoWatcher
    void streamGone() override { stream_ = nullptr; }

private:
    // The error numbers of the setters as script errors: ArgumentError
    // for content below version 13, RangeError from it.
    [[noreturn]] void raiseSetterError(int32_t error);
    double numberField(ScriptObject* object, const char* name);
    void layoutChanged();
    // The stream or camera shown now lets go of the plane's node.
    void detachStream();
    template <class Set>
    void applyToPlane(Set&& set);

    player::View* view_ = nullptr;
    player::StageVideoPlane* plane_ = nullptr;
    HXgc::GCRCMember<ScriptObject> source_;
    HXgc::GCRCMember<ScriptObject> colorSpaces_;
    player::NetStreamCore* stream_ = nullptr;
    // The attached camera's pictures on the plane's node while attached.
    std::unique_ptr<player::NodePictureFeed> camera_;
};

class DivorEviviClass : public ClassClosure {
public:
    explicit DivorEviviClass(VTable* cvtable);
};

} // namespace qvmplus
