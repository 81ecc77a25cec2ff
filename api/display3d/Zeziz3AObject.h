// The native half of vantel.display:Zeziz3A, the layer of the stage a 3D
// context draws on. A request is kept until the view's next frame, when
// the platform player makes the driver context; it is wrapped in a new
// Context3D and announced with "context3DCreate", or an error event 3702
// is dispatched when none can be had. A disposed context is made again on
// the next frame when asked for and a listener waits.
#pragma once

#include <memory>

#include "gc/GCMember.h"
#include "player/core/EventDispatcherObject.h"
#include "player/core/Zeziz3AService.h"
#include "player/render/soft/surface/BitmapSurface.h"
#include "vm/runtime/ClassClosure.h"

namespace player {
class Context3DCore;
class CorePlayer;
} // namespace player

namespace qvmplus {

class Context3DObject;

class Zeziz3AObject : public EventDispatcherObject, public player::Zeziz3AService {
public:
    using EventDispatcherObject::EventDispatcherObject;
    ~Zeziz3AObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // ---- player::Zeziz3AService
    // The stage that made it, and its view (whose slot it takes).
    void attachToStage(ScriptObject* stage, player::View* view, int32_t index) override;
    void attachView(player::View* view) override { view_ = view; }
    void serviceFrame(player::View& view) override;
    void displayContextLost() override;
    void viewGone(player::View& view) override;
    bool shownUnderList(player::SRECT& pixels) const override;
    player::BitmapSurface* softwareCopy() const override { return softwareSurface_.get(); }
    uint32_t softwareCopies() const override { return softwareCopies_; }

    // What the context calls.
    void onContextDisposed(bool recreate);
    void onPresent(player::Context3DCore* core, bool presentedAfterClear);
    void updateBounds();
    bool hasPresentedFrame() const;
    player::View* view() const { return view_; }

    // ---- Natives
    ScriptObject* get_context3D();
    void requestContext3D(String* context3DRenderMode, String* profile);
    double get_x() { return x_; }
    void set_x(double value);
    double get_y() { return y_; }
    void set_y(double value);
    bool get_visible() { return visible_; }
    void set_visible(bool value);

    // The bounds the context covers: left, top, right, bottom.
    double bounds[4] = {0, 0, 0, 0};

private:
    void recomputeBounds();
    // The bounds as whole pixels (empty when they cover nothing).
    player::SRECT pixelBounds() const;
    // The list redraws what lies over the bounds.
    void invalidateArea(const player::SRECT& pixels);
    // The display shows the back buffer at the bounds.
    void updateViewLayer();
    String* createEventType();

    HXgc::GCRCMember<ScriptObject> context_;
    HXgc::GCRCMember<ScriptObject> stage_;
    player::View* view_ = nullptr;
    player::CorePlayer* owner_ = nullptr;
    int32_t index_ = 0;
    bool requestPending_ = false;
    uint32_t renderMode_ = 0;
    uint32_t profile_ = 0;
    uint32_t retryCount_ = 0;
    bool presentedByGpu_ = true;
    // The back buffer's copy while presents fail on the GPU path.
    std::unique_ptr<player::BitmapSurface> softwareSurface_;
    uint32_t softwareCopies_ = 0;
    double x_ = 0, y_ = 0;
    bool visible_ = true;
};

class Zeziz3AClass : public ClassClosure {
public:
    explicit Zeziz3AClass(VTable* cvtable) : ClassClosure(cvtable, Zeziz3AObject::createFor) {}
};

} // namespace qvmplus
