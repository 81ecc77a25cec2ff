// The native halves of the application's and windows' icons: the dock
// icon, the system-tray icon and a window's icon. This device has no
// platform counterpart for any of them, so they keep what they must and
// show nothing: their bitmaps read back empty (a window icon keeps what it
// was given), their size is 0, a tray icon keeps its tooltip but not its
// menu, and a dock icon does not bounce.
#pragma once

#include "gc/GCMember.h"
#include "player/core/EventDispatcherObject.h"
#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class ArrayObject;
class String;

class DockIconObject : public EventDispatcherObject {
public:
    using EventDispatcherObject::EventDispatcherObject;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    ArrayObject* get_bitmaps();
    void set_bitmaps(ArrayObject*) {}
    int32_t get_width() const { return 0; }
    int32_t get_height() const { return 0; }
    ScriptObject* get_menu() const { return menu_.get(); }
    // Without a platform icon nothing is kept.
    void set_menu(ScriptObject*) {}
    void bounce(String*) {}

private:
    HXgc::GCRCMember<ScriptObject> menu_;
};

class SystemTrayIconObject : public EventDispatcherObject {
public:
    using EventDispatcherObject::EventDispatcherObject;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    ArrayObject* get_bitmaps();
    void set_bitmaps(ArrayObject*) {}
    int32_t get_width() const { return 0; }
    int32_t get_height() const { return 0; }
    String* get_tooltip() const { return tooltip_.get(); }
    void set_tooltip(String* tooltip) { tooltip_ = tooltip; }
    ScriptObject* get_menu() const { return menu_.get(); }
    void set_menu(ScriptObject*) {}

private:
    HXgc::GCRCMember<String> tooltip_;
    HXgc::GCRCMember<ScriptObject> menu_;
};

class WindowIconObject : public EventDispatcherObject {
public:
    using EventDispatcherObject::EventDispatcherObject;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    ArrayObject* get_bitmaps() const { return bitmaps_.get(); }
    void set_bitmaps(ArrayObject* bitmaps) { bitmaps_ = bitmaps; }
    int32_t get_width() const { return 0; }
    int32_t get_height() const { return 0; }

private:
    HXgc::GCRCMember<ArrayObject> bitmaps_;
};

class DockIconClass : public ClassClosure {
public:
    explicit DockIconClass(VTable* cvtable) : ClassClosure(cvtable, DockIconObject::createFor) {}
};

class SystemTrayIconClass : public ClassClosure {
public:
    explicit SystemTrayIconClass(VTable* cvtable) : ClassClosure(cvtable, SystemTrayIconObject::createFor) {}
};

class WindowIconClass : public ClassClosure {
public:
    explicit WindowIconClass(VTable* cvtable) : ClassClosure(cvtable, WindowIconObject::createFor) {}
};

} // namespace qvmplus
