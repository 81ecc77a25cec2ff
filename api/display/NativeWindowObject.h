// The native halves of the window classes of vantel.display (the menu
// classes' are in NativeMenuObject.h). NativeWindowInitOptions keeps its
// options in the window options record. The first NativeWindow (the
// shell's) shows the player's stage and gets its platform window from the
// shell; a later one, which content makes only through _init with onlyFirst
// false, gets a display list and a stage of its own and the platform window
// the player's window factory makes over them.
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

class StageObject;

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
    // Counted: script objects no counted slot refers to are reaped.
    HXgc::GCRCMember<ScriptObject> owner_;
};

class WindowInitOptionsClass : public ClassClosure {
public:
    explicit WindowInitOptionsClass(VTable* cvtable)
        : ClassClosure(cvtable, WindowInitOptionsObject::createFor) {}
};

class WindowObject : public EventDispatcherObject {
public:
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
    // IllegalOperationError 1508, and code without the window privilege
    // gets its SecurityError; then the later window's display list and
    // stage are made. Null options raise TypeError 2007; otherwise the
    // window keeps their record and a later one its platform window.
    void _init(WindowInitOptionsObject* initOptions, bool onlyFirst);
    // The platform window's close (nothing without one), and whether it has
    // closed (false without one).
    void _close();
    bool _closed();

    // The stage of a later window's own display list (null for the first
    // window and for one left uninitialised).
    StageObject* stage() const { return stage_.get(); }
    // The platform window: the shell's for the first window, the one the
    // player's window factory makes over its display list for a later one
    // (none where the player has no factory).
    player::Window* platformWindow() const { return platformWindow_.get(); }
    void setPlatformWindow(player::Window* window) { platformWindow_ = window; }

private:
    HXgc::GCRCMember<player::WindowInitOptions> options_;
    HXgc::GCRCMember<player::Window> platformWindow_;
    // Counted: once the window has closed, its display list lets go of the
    // stage and this is the stage's only counted reference.
    HXgc::GCRCMember<StageObject> stage_;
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
