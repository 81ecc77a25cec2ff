// The run-time object of a script class: a script object whose VTable is the
// class's own (class Traits with the static members) and points to the
// instance VTable. It owns the prototype of the class's instances and the
// instance-creation function; constructing makes an instance and runs the
// instance initializer, calling the class as a function coerces a value to
// its type. Native classes derive their class objects from it.
#pragma once

#include <cstdint>

#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

class ClassClosure : public ScriptObject {
public:
    // Makes one instance for a class object.
    using CreateInstanceProc = ScriptObject* (*)(ClassClosure* cls);

    // Allocates and constructs a class object of a subclass C (native part
    // sizeof(C)) for a class VTable.
    template <class C, class... Args>
    static C* make(VTable* cvtable, Args&&... args) {
        return new (allocate(cvtable, sizeof(C))) C(cvtable, static_cast<Args&&>(args)...);
    }

    // The creation function already stored in the instance VTable.
    explicit ClassClosure(VTable* cvtable);
    ClassClosure(VTable* cvtable, CreateInstanceProc createInstance);
    ~ClassClosure() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // The default class object of a script class without a native class.
    static ClassClosure* makeDefaultClassObject(VTable* cvtable);
    // The same when the base class object is known: its instances are made
    // the way the base's are (an abstract base's as plain objects).
    static ClassClosure* makeDefaultClassObject(VTable* cvtable, ClassClosure* base);
    static CreateInstanceProc inheritedCreationFunction(VTable* cvtable);

    // Instance-creation functions.
    static ScriptObject* createPlainInstance(ClassClosure* cls);
    static ScriptObject* refuseGenericCreation(ClassClosure* cls);
    static ScriptObject* refuseInstantiation(ClassClosure* cls);
    // Reached through the instance VTable the first time an instance is made.
    static ScriptObject* ensurePrototypeThenCreate(ClassClosure* cls);

    // A class object that makes its prototype when it is first read (a
    // closure's plain one) makes it here.
    ScriptObject* prototype() const {
        if (!prototype_) [[unlikely]]
            return const_cast<ClassClosure*>(this)->settlePrototype(true);
        return prototype_;
    }
    void setPrototype(ScriptObject* p);
    // The script-visible store: null/undefined store null, an object is
    // stored, anything else raises TypeError 1049.
    void setPrototypeFromAtom(Atom a);
    Atom prototypeAtom() const;
    void makePlainPrototype();
    // prototype.constructor = this class, not enumerable.
    void linkPrototypeConstructor();
    CreateInstanceProc chosenCreationFunction() const { return createInstance_; }

    VTable* ivtable() const { return vtable()->ivtable(); }
    Traits* itraits() const;

    Atom constructWith(CreateInstanceProc create, int32_t argc, Atom* argv);
    ScriptObject* constructNoArgs();
    Atom coerceAtom(Atom a);
    bool isInstance(Atom a);
    Atom asInstance(Atom a);
    [[noreturn]] void raiseError(int32_t id, String* a1 = nullptr, String* a2 = nullptr,
                                 String* a3 = nullptr);
    [[noreturn]] void raiseCannotInstantiate();

    // Overridden virtual operations.
    uint64_t memorySize() override;
    Atom call(int32_t argc, Atom* argv) override;
    Atom construct(int32_t argc, Atom* argv) override;
    String* toString() override;
    ClassClosure* asClassClosure() override { return this; }
    PrintWriter& describe(PrintWriter& writer) const override;

protected:
    // For a class object whose prototype is made on its first read: makes it
    // and answers it (make), or forgets it since another is stored (!make).
    // Others have none pending and answer null.
    virtual ScriptObject* settlePrototype(bool make);

private:
    void chooseCreationFunction(CreateInstanceProc candidate);

    HXgc::GCRCMember<ScriptObject> prototype_;
    CreateInstanceProc createInstance_ = nullptr;
};

// The class object of the builtin class Class.
class ClassClass : public ClassClosure {
public:
    explicit ClassClass(VTable* cvtable);
    // TypeError 1115 "Class$ is not a constructor."
    Atom construct(int32_t argc, Atom* argv) override;
};

} // namespace qvmplus
