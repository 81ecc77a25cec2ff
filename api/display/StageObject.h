// The native half of vantel.display:Stage: the player constructs one stage
// per stage display list over the list's root node, and the stage records
// the list (attachDisplayList) so that display objects under the root find
// it. Most of the stage's state lives in that list, the player and the
// view; the natives read and write it there, most of them only for code
// that may access the root content (checkOwnerPermissions).
#pragma once

#include <cstdint>
#include <memory>

#include "api/display/ContainerObject.h"
#include "api/system/StageService.h"
#include "gc/GCMember.h"
#include "player/core/FrameTick.h"
#include "player/geometry/SRECT.h"

namespace player {
class DisplayList;
class SObject;
class View;
} // namespace player

namespace qvmplus {

class StageObject : public ContainerObject, public player::FrameListener {
public:
    using ContainerObject::ContainerObject;
    ~StageObject() override;
    // Only the player makes stages: 2012 without the root node waiting.
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;
    // The list goes with the root node.
    void forgetDisplayNode() override;

    // Records the stage's display list and the stage in it.
    void attachDisplayList(player::DisplayList* list);
    player::DisplayList* displayList() const { return list_.get(); }

    // ---- Natives

    // The stage of the player that owns object, or null.
    static StageObject* ofPlayerOf(ScriptObject* object);

    static constexpr int32_t kStageOwnerError = 2070;
    static constexpr int32_t kNotLoadedError = 2099;
    static constexpr int32_t kOperationFailedError = 3699;
    static constexpr int32_t kStageChildAccessError = 2047;
    static constexpr int32_t kNotAvailableError = 3708;
    static constexpr int32_t kFullScreenRefusedError = 2152;
    static constexpr double kMinFrameRate = 0.01;
    static constexpr double kMaxFrameRate = 1000;

    // SecurityError 2070 unless the calling code may access the root
    // content.
    void checkOwnerPermissions();

    // ---- Natives
    void requireOwnerPermissions() { checkOwnerPermissions(); }
    double get_frameRate();
    // Clamped to 0.01..1000; NaN keeps the rate.
    void set_frameRate(double value);
    void invalidate();
    String* get_scaleMode();
    void set_scaleMode(String* value);
    // The alignment letters in the order T, B, L, R.
    String* get_align();
    // Any string of T, B, L and R in either case; other letters ignored.
    void set_align(String* value);
    int32_t get_stageWidth() { return stageSize(0); }
    void set_stageWidth(int32_t value) { setStageSize(0, value); }
    int32_t get_stageHeight() { return stageSize(1); }
    void set_stageHeight(int32_t value) { setStageSize(1, value); }
    bool get_showDefaultContextMenu();
    void set_showDefaultContextMenu(bool value);
    ScriptObject* get_focus();
    // Gives the keyboard focus to the object's node (null: to nothing).
    void set_focus(InteractiveObject* value);
    void _assignFocus(ScriptObject* object, String* direction);
    bool isFocusInaccessible();
    String* get_colorCorrection() { return nullptr; }
    void set_colorCorrection(String*) {}
    String* get_colorCorrectionSupport();
    bool get_stageFocusRect();
    void set_stageFocusRect(bool on);
    String* get_quality();
    // Names are taken without case; unknown ones change nothing.
    void set_quality(String* value);
    // "normal", "fullScreen" or "fullScreenInteractive", as the view is.
    String* get_displayState();
    // Full screen is entered only when the player allows it and the caller
    // is privileged: SecurityError 2152 otherwise.
    void set_displayState(String* value);
    // The view's size in stage pixels, turned by the view's size mode.
    uint32_t get_fullScreenWidth() { return fullScreenSize(0); }
    uint32_t get_fullScreenHeight() { return fullScreenSize(1); }
    // The platform's stage service over this stage's display list, made
    // by the toplevel's host on first use; null without a list.
    player::StageService* stageService();
    // Full screen may be asked for: the player allows it and the
    // administrator's setting does not forbid it to the caller.
    bool get_allowsFullScreen();
    // Whether full screen with the keyboard may be asked for: allowed by
    // the player, not restricted for the caller, and not left by the user.
    bool get_allowsFullScreenInteractive();
    // The view's rendering back end, for content of the trusted domain
    // only (null otherwise); 2099 without a display context, 3699 when it
    // cannot tell.
    String* get_displayContextInfo();
    bool get_wmodeGPU();
    bool get_mouseLock();
    [[noreturn]] void set_mouseLock(bool value);
    uint32_t get_color();
    // Opaque: the alpha byte is always 0xFF.
    void set_color(uint32_t color);
    ScriptObject* get_softKeyboardRect();
    // The area a native text control's keyboard covers now (pixels); all 0
    // while it is hidden.
    void setSoftKeyboardRectangle(int32_t x, int32_t y, int32_t width, int32_t height);
    // A child of a content the caller may not access: 2047.
    DisplayObject* removeChildAt(int32_t index);
    void swapChildrenAt(int32_t index1, int32_t index2);
    double get_contentsScaleFactor();
    String* get_orientation();
    String* get_deviceOrientation();
    void set__orientation(String* value);
    void set__aspectRatio(String* value);
    bool get_autoOrients();
    void setAutoOrients(bool value);
    // The orientation names the view's platform offers, a new
    // Vector.<String> on each read (empty when it names none).
    ScriptObject* get_supportedOrientations();
    // The window that shows this stage, once the window code stored one
    // (owner-checked then); null on a stage no native window shows.
    ScriptObject* get__nativeWindow();
    void setNativeWindow(ScriptObject* window) { nativeWindow_ = window; }

    // The part of the stage full screen shows, in stage pixels: a copy of
    // the rectangle set (null: the whole stage; an inverted one clears it
    // too), a new Rectangle on each read. Owner-checked.
    ScriptObject* get_fullScreenSourceRect();
    void set_fullScreenSourceRect(ScriptObject* value);

    // A "divorEviviAvailability" listener makes the availability pending:
    // the stage then listens to the frame tick.
    void listenerAdded(String* type) override;
    // The first tick that finds the stage's view with a display context
    // sends the availability once; without one the event stays pending.
    void frameTick(player::CorePlayer& player) override;
    void flushDivorEviviAvailability();
    // The stage-video planes of the view as DivorEvivi objects: the same
    // vector while the view keeps its planes.
    ScriptObject* get_divorEvivis();
    ScriptObject* get_zeziz3As();
    bool divorEviviAvailabilityPending() const { return availabilityPending_; }

    // The interactive object that last took the context menu, and the node
    // the player aimed the last context-menu request at; both weak.
    void setContextMenuOwner(ScriptObject* owner) { contextMenuOwner_ = owner; }
    ScriptObject* contextMenuOwner() const { return contextMenuOwner_.get(); }
    void setContextMenuTarget(player::SObject* node) { contextMenuTarget_ = node; }
    player::SObject* contextMenuTarget() const { return contextMenuTarget_.get(); }

private:
    // selector 0 the width, 1 the height.
    int32_t stageSize(int selector);
    void setStageSize(int selector, int32_t value);
    uint32_t fullScreenSize(int selector);
    // The service goes with the list it was made for.
    void dropStageService() { service_.reset(); }
    // SecurityError 2047 for operation unless the caller may access child.
    void checkChildAccess(DisplayObject* child, const char* operation);
    player::View* view() const;

    HXgc::GCMember<player::DisplayList> list_;
    std::unique_ptr<player::StageService> service_;
    HXgc::GCRCMember<ScriptObject> softKeyboardRect_;
    HXgc::GCRCMember<ScriptObject> divorEvivis_;
    HXgc::GCRCMember<ScriptObject> zeziz3As_;
    // The area softKeyboardRect_ was made for.
    int32_t softKeyboardArea_[4] = {0, 0, 0, 0};
    HXgc::GCRCMember<ScriptObject> nativeWindow_;
    bool showDefaultContextMenu_ = true;
    void stopFrameTicks();

    HXgc::GCWeakMember<ScriptObject> contextMenuOwner_;
    bool availabilityPending_ = false;
    bool hasFullScreenSourceRect_ = false;
    double fullScreenSourceRect_[4] = {0, 0, 0, 0};
    // The player this stage listens to the frame tick of, or null.
    player::CorePlayer* tickingPlayer_ = nullptr;
    HXgc::GCWeakMember<player::SObject> contextMenuTarget_;
};

class StageClass : public ClassClosure {
public:
    explicit StageClass(VTable* cvtable) : ClassClosure(cvtable, StageObject::createFor) {}
    // The class's stage service (made from the player alone) answers.
    bool get_supportsOrientationChange();

private:
    std::unique_ptr<player::StageService> service_;
};

} // namespace qvmplus
