// A small class library and fixture classes read by the block reader, with
// a Toplevel, block environment, VTables and class objects made for them the
// way class creation makes them. Methods run through native invokers the
// tests install. Errors raised inside a test body are caught by raised().
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gc/GC.h"
#include "tools/qasm/Assembler.h"
#include "vm/bytecode/BlockNativeInfo.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/bytecode/QbcReader.h"
#include "vm/bytecode/ScopeTypeChain.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/tests/ReaderTestSupport.h"
#include "vm/core/Multiname.h"
#include "vm/core/ScriptException.h"
#include "vm/core/TryFrame.h"
#include "vm/core/tests/QvmCoreTestSupport.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"
#include "vm/runtime/tests/ClassObjectSupport.h"

namespace qvmplus {

// The library's classes and the fixture classes. Bodies only return: the
// tests give the methods native invokers.
inline const char* kObjectFixtureSource = R"(
.class @object "Object"
.end
.class @class "Class"
  extends "Object"
  flags final
.end
.class @function "Function"
  extends "Object"
.end
.class @int "int"
  extends "Object"
  flags sealed final
.end
.class @uint "uint"
  extends "Object"
  flags sealed final
.end
.class @number "Number"
  extends "Object"
  flags sealed final
.end
.class @string "String"
  extends "Object"
  flags sealed final
.end
.class @boolean "Boolean"
  extends "Object"
  flags sealed final
.end
.class @namespace "Namespace"
  extends "Object"
  flags sealed final
.end
.class @callable "Callable"
  extends "Object"
  flags sealed
.end
.method @pointInit
  .body
    returnvoid
.end
.method @sum
  .body
    returnvoid
.end
.method @area
  .body
    returnvoid
.end
.method @setArea
  .body
    returnvoid
.end
.method @readOnly
  .body
    returnvoid
.end
.method @writeOnly
  .body
    returnvoid
.end
.method @valueOf
  .body
    returnvoid
.end
.class @point "Point"
  extends "Object"
  flags sealed
  iinit @pointInit
  slot "x" : "int"
  slot "label" : "String"
  slot "any"
  slot "obj" : "Object"
  slot "num" : "Number"
  slot "flag" : "Boolean"
  slot "other" : "Point"
  const "LIMIT" : "int" = int 7
  method "sum" @sum
  getter "area" @area
  setter "area" @setArea
  getter "readOnly" @readOnly
  setter "writeOnly" @writeOnly
  method "valueOf" @valueOf
.end
.class @bag "Bag"
  extends "Object"
  slot "count" : "int"
.end
.class @sealedBag "SealedBag"
  extends "Bag"
  flags sealed
.end
.method @main
  .body
    getlocal0
    pushscope
    returnvoid
.end
.script
  init @main
  class "Object" id 1 @object
  class "Class" id 2 @class
  class "Function" id 3 @function
  class "int" id 4 @int
  class "uint" id 5 @uint
  class "Number" id 6 @number
  class "String" id 7 @string
  class "Boolean" id 8 @boolean
  class "Namespace" id 9 @namespace
  class "Point" id 10 @point
  class "Bag" id 11 @bag
  class "SealedBag" id 12 @sealedBag
  class "Callable" id 13 @callable
.end
)";

// Native behaviours of the fixture's methods (and of test objects that call
// them), by the method or object they belong to; cleared after each test.
inline std::map<const void*, std::function<Atom(int32_t, Atom*)>>& behaviours() {
    static std::map<const void*, std::function<Atom(int32_t, Atom*)>> table;
    return table;
}
inline uintptr_t invokeByMethod(MethodEnv* env, int32_t argc, uintptr_t* argv) {
    return behaviours().at(env->method())(argc, argv);
}

class ObjectFixture : public QvmCoreTest {
protected:
    struct Raised {
        int32_t errorClass = 0;
        int32_t id = 0;
        std::string message;
    };

    void SetUp() override {
        QvmCoreTest::SetUp();
        core->debuggerAttached = true; // error messages with their texts
        library_.emplace(qasm::Assembler::assemble(kObjectFixtureSource, "objects"));
        roots_ = std::make_unique<HXgc::GC::AutoRCRootSegment>(gc, &held_, uint32_t(sizeof held_));
        held_.domain = Domain::create(core);
        held_.pool = library_->read(*core, held_.domain);
        held_.toplevel = Toplevel::create(core);
        const std::map<std::string, std::pair<uint8_t, QvmCore::BuiltinTraitsSlot>> builtins = {
            {"Object", {BUILTIN_object, QvmCore::kTraitsObject}},
            {"Class", {BUILTIN_class, QvmCore::kTraitsClass}},
            {"Function", {BUILTIN_function, QvmCore::kTraitsFunction}},
            {"int", {BUILTIN_int, QvmCore::kTraitsInt}},
            {"uint", {BUILTIN_uint, QvmCore::kTraitsUint}},
            {"Number", {BUILTIN_number, QvmCore::kTraitsNumber}},
            {"String", {BUILTIN_string, QvmCore::kTraitsString}},
            {"Boolean", {BUILTIN_boolean, QvmCore::kTraitsBoolean}},
            {"Namespace", {BUILTIN_namespace, QvmCore::kTraitsNamespace}},
        };
        for (Traits* c : held_.pool->classes) {
            auto it = builtins.find(PoolObject::textOf(c->itraits->name));
            if (it == builtins.end()) continue;
            c->itraits->builtinType = it->second.first;
            core->setBuiltinTraits(it->second.second, c->itraits);
        }
        // Initializers that only return.
        for (Traits* c : held_.pool->classes)
            if (c->itraits->init)
                c->itraits->init->setInvoker([](MethodEnv*, int32_t, uintptr_t*) { return undefinedAtom; });
        held_.env = QbcEnv::create(core, held_.pool, nullptr);
        for (Traits* c : held_.pool->classes) makeClass(c);
        Toplevel* t = toplevel();
        t->setObjectClass(cls("Object"));
        t->setStringClass(cls("String"));
        t->setNumberClass(cls("Number"));
        t->setBooleanClass(cls("Boolean"));
        t->setNamespaceClass(cls("Namespace"));
        t->setIntClass(cls("int"));
        t->setUintClass(cls("uint"));
        t->setFunctionClass(cls("Function"));
        t->setClassClass(cls("Class"));
    }
    void TearDown() override {
        behaviours().clear();
        held_ = Held{};
        roots_.reset();
        for (auto& [name, m] : classes_) m = nullptr;
        QvmCoreTest::TearDown();
    }

    // Runs f when the method is called.
    void give(MethodInfo* m, std::function<Atom(int32_t, Atom*)> f) {
        m->setInvoker(invokeByMethod);
        behaviours()[m] = std::move(f);
    }

    Toplevel* toplevel() const { return held_.toplevel; }
    ClassClosure* cls(const std::string& name) { return classes_.at(name); }
    Traits* itraits(const std::string& name) { return cls(name)->itraits(); }
    // A new instance of a class (its initializer needs an invoker when it
    // has one).
    ScriptObject* instance(const std::string& name) {
        ClassClosure* c = cls(name);
        return static_cast<ScriptObject*>(atomPtr(c->ivtable()->createInstanceProc()(c)->atom()));
    }

    Atom name(const char* s) { return pointerAtom(core->internStaticLatin1(s), kStringType); }
    Multiname publicName(const char* s) {
        return Multiname(core->internStaticLatin1(s), core->publicNamespace());
    }

    // The MethodInfo bound under a public name of a class's instances.
    MethodInfo* method(const std::string& className, const char* member, bool setter = false) {
        ClassClosure* c = cls(className);
        Multiname m = publicName(member);
        uint32_t b = toplevel()->lookupBinding(c->itraits(), m);
        uint32_t id = (b >> 3) + (setter ? 1 : 0);
        return c->ivtable()->methodAt(id)->method();
    }

    template <class Work>
    Raised raised(Work&& work) {
        TryFrame frame(core);
        try {
            work();
        } catch (const ScriptThrow&) {
            frame.resumeAfterThrow();
            ScriptException* e = core->currentException;
            return Raised{e->errorClass(), e->errorId(), e->message() ? text(e->message()) : ""};
        }
        ADD_FAILURE() << "nothing raised";
        return Raised{};
    }

    // Reads another block into a child domain of the fixture's and makes its
    // classes.
    void readChildBlock(const char* source) {
        std::vector<uint8_t>& bytes = childBytes_.emplace_back(qasm::Assembler::assemble(source, "child"));
        Domain* child = Domain::create(core, held_.domain);
        PoolObject* pool = QbcReader::readBlock(core, ScriptBuffer::inPlace(bytes.data(), bytes.size()),
                                                nullptr, child, &childBinding_, QvmCore::kApiVmInternal);
        QbcEnv* env = QbcEnv::create(core, pool, nullptr);
        held_.childEnv = env;
        for (Traits* c : pool->classes) {
            if (c->itraits->init)
                c->itraits->init->setInvoker([](MethodEnv*, int32_t, uintptr_t*) { return undefinedAtom; });
            makeClass(c, env);
        }
    }
    QbcEnv* blockEnv() const { return held_.env; }

private:
    void makeClass(Traits* ct, QbcEnv* env = nullptr) {
        if (!env) env = held_.env;
        Traits* it = ct->itraits;
        VTable* base = nullptr;
        if (it->base())
            for (auto& [name, c] : classes_)
                if (c->itraits() == it->base()) base = c->ivtable();
        ClassClosure* c = testing::makeClassObject(core, ct, base, toplevel(), env);
        const std::string n = PoolObject::textOf(it->name);
        classes_[n] = c;
        held_.classes[held_.classCount++] = c;
        if (n == "Object") toplevel()->setObjectClass(c);
    }

    // What the test keeps alive: a counted root segment over these words.
    struct Held {
        Toplevel* toplevel = nullptr;
        QbcEnv* env = nullptr;
        QbcEnv* childEnv = nullptr;
        Domain* domain = nullptr;
        PoolObject* pool = nullptr;
        ClassClosure* classes[32] = {};
        size_t classCount = 0;
    };

    std::optional<testing::LibraryBlock> library_;
    AotBlockInfo childInfo_;
    BlockNativeInfo childBinding_{&childInfo_};
    std::vector<std::vector<uint8_t>> childBytes_;
    std::unique_ptr<HXgc::GC::AutoRCRootSegment> roots_;
    Held held_;
    std::map<std::string, ClassClosure*> classes_;
};

} // namespace qvmplus
