// The native halves of the test-automation classes this device has no
// driver for: the action generator takes actions and does nothing with
// them, and stage capture captures nothing, dispatches nothing and keeps no
// settings (its getters and captureBitmapData answer null).
#pragma once

#include "player/core/EventDispatcherObject.h"
#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class ArrayObject;
class BitmapDataObject;
class RectangleObject;
class String;

class ActionGeneratorObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    static ScriptObject* createFor(ClassClosure* cls);

    void generateActions(ArrayObject*) {}
};

class ActionGeneratorClass : public ClassClosure {
public:
    explicit ActionGeneratorClass(VTable* cvtable)
        : ClassClosure(cvtable, ActionGeneratorObject::createFor) {}
};

class StageCaptureObject : public EventDispatcherObject {
public:
    using EventDispatcherObject::EventDispatcherObject;
    static ScriptObject* createFor(ClassClosure* cls);

    void capture(String*) {}
    void cancel() {}
    BitmapDataObject* captureBitmapData() { return nullptr; }
    String* get_fileNameBase() { return nullptr; }
    void set_fileNameBase(String*) {}
    RectangleObject* get_clipRect() { return nullptr; }
    void set_clipRect(RectangleObject*) {}
    String* get_captureSource() { return nullptr; }
    void set_captureSource(String*) {}
};

class StageCaptureClass : public ClassClosure {
public:
    explicit StageCaptureClass(VTable* cvtable) : ClassClosure(cvtable, StageCaptureObject::createFor) {}
};

} // namespace qvmplus
