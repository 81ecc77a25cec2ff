// The native halves of the window classes of vantel.display (the menu
// classes' are in NativeMenuObject.h). Content cannot open windows on this
// platform: NativeWindowInitOptions keeps its options in the window
// options record, and a NativeWindow's _init only checks its options when
// no stage exists yet (the platform window belongs to the shell).
#pragma once

#include <string>

#include "api/display/NativeMenuObject.h"
#include "gc/GCMember.h"
#include "player/core/EventDispatcherObject.h"
#include "vm/runtime/ClassClosure.h"

namespace player {
class Window;
class WindowInitOptions;
} // namespace player

namespace qvmplus {

class String;

class WindowInitOptionsObject : public ScriptObject {
public:
    WindowInitOptionsObject(VTable* ivtable, ScriptObject* delegate);
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;
    player::WindowInitOptions* options() const { return options_; }

    // ---- Natives
    String* get_systemChrome();
    void set_systemChrome(String* value);
    bool get_transparent();
    void set_transparent(bool value);
    String* get_type();
    void set_type(String* value);
    bool get_minimizable();
    void set_minimizable(bool value);
    bool get_maximizable();
    void set_maximizable(bool value);
    bool get_resizable();
    void set_resizable(bool value);
    ScriptObject* get_owner() { return owner_; }
    void set_owner(ScriptObject* value) { owner_ = value; }
    String* get_renderMode();
    void set_renderMode(String* value);

private:
    HXgc::GCRCMember<player::WindowInitOptions> options_;
    HXgc::GCMember<ScriptObject> owner_;
};

class WindowInitOptionsClass : public ClassClosure {
public:
    explicit WindowInitOptionsClass(VTable* cvtable)
        : ClassClosure(cvtable, WindowInitOptionsObject::createFor) {}
};

class WindowObject : public EventDispatcherObject {
public:
    // A later window whose render mode conflicts with the player's.
    static constexpr int32_t kRenderModeMismatchError = 1508;

    using EventDispatcherObject::EventDispatcherObject;
    static ScriptObject* createFor(ClassClosure* cls);

    bool gcTrace(HXgc::GC* gc, size_t cursor) override;
    // The options record the window was initialised with (what its
    // platform window is made from); null for a window left uninitialised.
    player::WindowInitOptions* initOptions() const { return options_; }

    // ---- Natives
    // With onlyFirst set, nothing once a stage exists (every window after
    // the first); a later window asking for the GPU of a player that does
    // not render with it, or the other way round, raises
    // IllegalOperationError 1508; otherwise null options raise TypeError
    // 2007, and the window keeps their record.
    void _init(WindowInitOptionsObject* initOptions, bool onlyFirst);
    // The platform window's close (nothing without one), and whether it has
    // closed (false without one).
    void _close();
    bool _closed();

    // The platform window the shell made this window's (none for a window
    // content makes).
    player::Window* platformWindow() const { return platformWindow_.get(); }
    void setPlatformWindow(player::Window* window) { platformWindow_ = window; }

private:
    HXgc::GCRCMember<player::WindowInitOptions> options_;
    HXgc::GCRCMember<player::Window> platformWindow_;
};

class WindowClass : public ClassClosure {
public:
    explicit WindowClass(VTable* cvtable) : ClassClosure(cvtable, WindowObject::createFor) {}

    // The privilege code must hold to make a window after the first one:
    // the library's SecurityPrivilege.WINDOW, read on first use.
    const std::string& windowPrivilege();

private:
    std::string windowPrivilege_;
};

} // namespace qvmplus
