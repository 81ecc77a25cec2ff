// What the classes worlds of the tests and benchmarks share: the native thunks
// of the root classes and a world base that reads a hand-written class library
// and makes the root class objects the way class creation makes them. Each
// world names its own library, native tables and extra classes.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gc/GC.h"
#include "gc/GCWeakRef.h"
#include "tools/qasm/Assembler.h"
#include "vm/bytecode/BlockNativeInfo.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/bytecode/QbcReader.h"
#include "vm/bytecode/ScopeTypeChain.h"
#include "vm/bytecode/Traits.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/BooleanClass.h"
#include "vm/classes/FunctionClass.h"
#include "vm/classes/FunctionObject.h"
#include "vm/classes/MethodClosure.h"
#include "vm/classes/MethodClosureClass.h"
#include "vm/classes/NamespaceClass.h"
#include "vm/classes/ObjectClass.h"
#include "vm/core/Multiname.h"
#include "vm/runtime/BaseExecMgr.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus::classes_world_support {

// The first methods of every world's library, in the order of the world's
// Method indices: createEmptyFunction, the empty function, apply, length,
// pop, who, add, the plain function and typedPt.
inline constexpr const char* kRootMethodsSource = R"(
.method @cef
  .body
    returnvoid
.end
.method @empty
  .body
    returnvoid
.end
.method @apply
  flags native
  param *
  param *
.end
.method @length
  flags native
  returns "int"
.end
.method @pop
  flags native
.end
.method @who
  .body
    returnvoid
.end
.method @add
  param *
  param *
  .body
    returnvoid
.end
.method @plain
  param *
  param *
  .body
    returnvoid
.end
.method @typedPt
  .body
    returnvoid
.end
)";

// The first enumerators of every world's Method enum, in the order of
// kRootMethodsSource: createEmptyFunction, the body of the empty function,
// Function.apply and get length (native), Array.pop (native), Pt.who(),
// Pt.add(a, b), a plain function (a, b) and a function whose receiver must
// be a Pt.
#define CLASSES_WORLD_ROOT_METHODS                                                                           \
    kCreateEmptyFunction = 0, kEmpty, kApply, kLength, kPop, kWho, kAdd, kPlain, kTypedPt

// The first enumerators of every world's ClassIndex enum, in the order of
// rootClassesSource and kRootScriptClasses.
#define CLASSES_WORLD_ROOT_CLASSES                                                                           \
    kObjectClass = 0, kClassClass, kFunctionClass, kIntClass, kUintClass, kNumberClass, kStringClass,        \
    kBooleanClass, kNamespaceClass, kArrayClass, kMethodClosureClass, kPtClass, kSealedListClass,            \
    kFixedListClass

// The native methods every world binds first (Function.apply, Array's
// length and pop), then its own; the names are the world's Method enum's.
#define CLASSES_WORLD_ROOT_NATIVE_METHODS                                                                    \
    {nullptr, 0, &classes_world_support::thunkApply, int32_t(kApply)},                                       \
        {nullptr, 0, &classes_world_support::thunkLength, int32_t(kLength)}, {                               \
        nullptr, 0, &classes_world_support::thunkPop, int32_t(kPop)                                          \
    }

// The native classes of the root classes from Object to MethodClosure, for a
// world without the number classes; its own follow in class order. The
// closure type's instance is MethodClosure, as in the builtin block.
#define CLASSES_WORLD_ROOT_NATIVE_CLASSES                                                                    \
    classes_world_support::nativeClass<ObjectClass, ScriptObject>(kObjectClass, true),                       \
        classes_world_support::nativeClass<FunctionClass, FunctionObject>(kFunctionClass, true),             \
        classes_world_support::nativeClass<BooleanClass, ScriptObject>(kBooleanClass, true),                 \
        classes_world_support::nativeClass<NamespaceClass, ScriptObject>(kNamespaceClass, true),             \
        classes_world_support::nativeClass<ArrayClass, ArrayObject>(kArrayClass, false),                     \
        classes_world_support::nativeClass<MethodClosureClass, MethodClosure>(kMethodClosureClass, true)

// The directives of the root classes, Object to FixedList; objectTraits and
// stringTraits are extra trait lines of Object's class and of String.
inline std::string rootClassesSource(std::string_view objectTraits = {}, std::string_view stringTraits = {}) {
    return std::string(".class @object \"Object\"\n") + std::string(objectTraits) + R"(.end
.class @class "Class"
  extends "Object"
  flags final
.end
.class @function "Function"
  extends "Object"
  method "apply" disp 1 @apply
  getter "length" disp 2 @length
  static method "createEmptyFunction" disp 1 @cef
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
)" + std::string(stringTraits) +
           R"(.end
.class @boolean "Boolean"
  extends "Object"
  flags sealed final
.end
.class @namespace "Namespace"
  extends "Object"
  flags sealed final
.end
.class @array "Array"
  extends "Object"
  method "pop" disp 1 @pop
.end
.class @mc "MethodClosure"
  extends "Function"
  flags final
.end
.class @pt "Pt"
  extends "Object"
  flags sealed
  method "who" disp 1 @who
  method "add" disp 2 @add
  method "typedPt" disp 3 @typedPt
.end
.class @sealedList "SealedList"
  extends "Array"
  flags sealed
.end
.class @fixedList "FixedList"
  extends "Array"
  flags sealed
.end
)";
}

// The main script's entries of the root classes (ids 1 to 14); a world's
// own classes follow from id 15.
inline constexpr const char* kRootScriptClasses = R"(  class "Object" id 1 @object
  class "Class" id 2 @class
  class "Function" id 3 @function
  class "int" id 4 @int
  class "uint" id 5 @uint
  class "Number" id 6 @number
  class "String" id 7 @string
  class "Boolean" id 8 @boolean
  class "Namespace" id 9 @namespace
  class "Array" id 10 @array
  class "MethodClosure" id 11 @mc
  class "Pt" id 12 @pt
  class "SealedList" id 13 @sealedList
  class "FixedList" id 14 @fixedList
)";

// String's length getter and Object's native _hasOwnProperty, for a world
// that adds them after the root methods, with the traits that declare them
// (rootClassesSource's objectTraits and stringTraits).
inline constexpr const char* kStringAndObjectMethodsSource = R"(.method @strlen
  returns "int"
  .body
    returnvoid
.end
.method @hop
  flags native
  returns "Boolean"
  param *
  param "String"
.end
)";
inline constexpr const char* kHasOwnPropertyTrait = "  static method \"_hasOwnProperty\" disp 1 @hop\n";
inline constexpr const char* kStringLengthTrait = "  getter \"length\" disp 1 @strlen\n";

// The native thunks: arguments in 8-byte native slots, receiver first.
inline uintptr_t thunkApply(MethodEnv*, int32_t, uint64_t* args) {
    return reinterpret_cast<FunctionObject*>(args[0])->applyNative(Atom(args[1]), Atom(args[2]));
}
inline uintptr_t thunkLength(MethodEnv*, int32_t, uint64_t* args) {
    return uintptr_t(uint32_t(reinterpret_cast<FunctionObject*>(args[0])->getFunctionLength()));
}
inline uintptr_t thunkPop(MethodEnv*, int32_t, uint64_t* args) {
    return reinterpret_cast<ArrayObject*>(args[0])->pop();
}
inline uintptr_t thunkHasOwnProperty(MethodEnv*, int32_t, uint64_t* args) {
    return reinterpret_cast<ObjectClass*>(args[0])->hasOwnProperty(Atom(args[1]),
                                                                   reinterpret_cast<String*>(args[2]));
}

// Native sizes; script slots start after the native part.
template <class C, class I, class Id>
constexpr NativeClassEntry nativeClass(Id id, bool customConstruct) {
    return NativeClassEntry{nullptr,
                            int32_t(id),
                            uint16_t(sizeof(C)),
                            uint16_t(sizeof(C)),
                            uint16_t(sizeof(I)),
                            uint16_t(sizeof(I)),
                            uint8_t(customConstruct ? 1 : 0),
                            0,
                            0};
}

using BuiltinMap = std::map<std::string, std::pair<uint8_t, QvmCore::BuiltinTraitsSlot>>;

// The builtin traits of the root classes, by class name.
inline BuiltinMap rootBuiltins() {
    return {
        {"Object", {BUILTIN_object, QvmCore::kTraitsObject}},
        {"Class", {BUILTIN_class, QvmCore::kTraitsClass}},
        {"Function", {BUILTIN_function, QvmCore::kTraitsFunction}},
        {"int", {BUILTIN_int, QvmCore::kTraitsInt}},
        {"uint", {BUILTIN_uint, QvmCore::kTraitsUint}},
        {"Number", {BUILTIN_number, QvmCore::kTraitsNumber}},
        {"String", {BUILTIN_string, QvmCore::kTraitsString}},
        {"Boolean", {BUILTIN_boolean, QvmCore::kTraitsBoolean}},
        {"Namespace", {BUILTIN_namespace, QvmCore::kTraitsNamespace}},
        {"Array", {BUILTIN_array, QvmCore::kTraitsArray}},
        {"MethodClosure", {BUILTIN_methodClosure, QvmCore::kTraitsMethodClosure}},
    };
}

// A world over a library whose first classes are, in this order, Object,
// Class, Function, int, uint, Number, String, Boolean, Namespace, Array,
// MethodClosure, Pt, SealedList and FixedList, and whose first methods are
// createEmptyFunction, the empty function, apply, length, pop, who, add, the
// plain function and typedPt. The derived world may add, as hiding members:
// addBuiltins(BuiltinMap&) for more builtin traits, makeOwnClass(index, cvt)
// for the class objects of its own classes (null for the others), and
// setValueClasses() to join more classes to the toplevel.
template <class Derived, class MethodT, class ClassIndexT, std::size_t kClassCount>
class WorldBase {
public:
    WorldBase(const WorldBase&) = delete;
    WorldBase& operator=(const WorldBase&) = delete;

    void release() {
        behaviours().clear();
        held = Held{};
        roots_.reset();
    }

    // Runs f when the method is called (argv[0] the receiver).
    void give(MethodInfo* m, std::function<Atom(int32_t, Atom*)> f) {
        m->setInvoker(invokeByMethod);
        behaviours()[m] = std::move(f);
    }
    MethodInfo* method(MethodT m) const { return held.pool->methods[m]; }
    Toplevel* toplevel() const { return held.toplevel; }
    ClassClosure* cls(ClassIndexT i) const { return held.classes[i]; }
    ArrayClass* arrayClass() const { return static_cast<ArrayClass*>(cls(ClassIndexT::kArrayClass)); }
    ObjectClass* objectClass() const { return static_cast<ObjectClass*>(cls(ClassIndexT::kObjectClass)); }
    MethodClosureClass* closureClass() const {
        return static_cast<MethodClosureClass*>(cls(ClassIndexT::kMethodClosureClass));
    }
    BaseExecMgr* execMgr() const { return static_cast<BaseExecMgr*>(ExecMgr::of(core_)); }

    // A new instance of a class through its creation function.
    ScriptObject* instance(ClassIndexT i) {
        ClassClosure* c = cls(i);
        return c->ivtable()->createInstanceProc()(c);
    }
    ArrayObject* newArray() { return arrayClass()->newArray(0); }
    // The environment of a method of a class's instances, by public name.
    MethodEnv* envOf(ClassIndexT i, const char* member) {
        ClassClosure* c = cls(i);
        const uint32_t b = toplevel()->lookupBinding(c->itraits(), publicName(member));
        return c->ivtable()->methodAt(b >> 3);
    }
    // The environment of a static method of a class, by public name.
    MethodEnv* classEnvOf(ClassIndexT i, const char* member) {
        ClassClosure* c = cls(i);
        const uint32_t b = toplevel()->lookupBinding(c->traits(), publicName(member));
        return c->vtable()->methodAt(b >> 3);
    }
    // A plain function of a method declared nowhere, in the function scope
    // (whose outermost entry is the global object).
    FunctionObject* plainFunction(MethodT m) {
        MethodInfo* info = method(m);
        if (!info->declaringTraits()) info->setDeclaringTraits(cls(ClassIndexT::kObjectClass)->itraits());
        MethodEnv* env = MethodEnv::create(gc_, info, held.functionScope);
        return FunctionObject::create(toplevel()->functionClass()->ivtable(), env);
    }
    // Reads a public property as a script read would.
    Atom read(Atom receiver, const char* member) {
        return toplevel()->getPropertyByMultiname(receiver, publicName(member),
                                                  toplevel()->vtableOf(receiver));
    }
    Multiname publicName(const char* s) {
        return Multiname(core_->internStaticLatin1(s), core_->publicNamespace());
    }
    Atom name(const char* s) { return pointerAtom(core_->internStaticLatin1(s), kStringType); }
    Atom num(double d) { return core_->doubleToAtom(d); }

    // What the world keeps alive: a counted root segment over these words.
    struct Held {
        Toplevel* toplevel = nullptr;
        QbcEnv* env = nullptr;
        Domain* domain = nullptr;
        PoolObject* pool = nullptr;
        ClassClosure* classes[kClassCount] = {};
        ScopeChain* functionScope = nullptr;
        ScriptObject* global = nullptr;
        ScriptObject* scratch[8] = {};
        // Weak references must stay alive themselves to be read.
        HXgc::GCWeakRef* refs[8] = {};
    } held;
    HXgc::GCWeakRef* weakRef(int slot, const void* object) {
        return held.refs[slot] = HXgc::GC::weakRefFor(object);
    }

protected:
    explicit WorldBase(std::string_view source) : bytes_(qasm::Assembler::assemble(source, "classes")) {}

    // Reads the library and makes its classes in core, resolving the given
    // natives; false when the block is refused.
    bool buildWorld(QvmCore* core, const AotNativeMethod* natives, const NativeClassEntry* classes,
                    std::initializer_list<MethodT> resolved) {
        core_ = core;
        gc_ = core->gc();
        roots_ = std::make_unique<HXgc::GC::AutoRCRootSegment>(gc_, &held, uint32_t(sizeof held));
        BlockNativeInfo binding(core_, nullptr, &info_, MethodT::kMethodCount, ClassIndexT::kClassCount);
        if (!binding.indexNativeMethods(natives) || !binding.indexNativeClasses(classes)) return false;
        held.domain = Domain::create(core_);
        held.pool = QbcReader::readBlock(core_, ScriptBuffer::inPlace(bytes_.data(), bytes_.size()), nullptr,
                                         held.domain, &binding, QvmCore::kApiVmInternal);
        if (!held.pool) return false;
        held.toplevel = Toplevel::create(core_);
        setBuiltins();
        for (Traits* c : held.pool->classes)
            if (c->itraits->init) give(c->itraits->init, [](int32_t, Atom*) { return undefinedAtom; });
        held.env = QbcEnv::create(core_, held.pool, nullptr);
        // What resolving a native's signature does: its first-call stubs.
        for (MethodT m : resolved) {
            method(m)->ensureResolved(toplevel());
            BaseExecMgr::setNativeInvokers(method(m));
        }
        makeClasses();
        return true;
    }

    // The hooks' defaults: nothing more.
    static void addBuiltins(BuiltinMap&) {}
    ClassClosure* makeOwnClass(ClassIndexT, VTable*) { return nullptr; }
    void setValueClasses() {}
    // The numeric root classes joined to the toplevel as its value classes.
    void setRootValueClasses() {
        Toplevel* tl = toplevel();
        tl->setIntClass(cls(ClassIndexT::kIntClass));
        tl->setUintClass(cls(ClassIndexT::kUintClass));
        tl->setNumberClass(cls(ClassIndexT::kNumberClass));
    }

    QvmCore* core_ = nullptr;
    HXgc::GC* gc_ = nullptr;

private:
    // Behaviours of the script methods by MethodInfo; cleared after each test.
    static std::map<const void*, std::function<Atom(int32_t, Atom*)>>& behaviours() {
        static std::map<const void*, std::function<Atom(int32_t, Atom*)>> table;
        return table;
    }
    static uintptr_t invokeByMethod(MethodEnv* env, int32_t argc, uintptr_t* argv) {
        return behaviours().at(env->method())(argc, argv);
    }

    Derived& self() { return static_cast<Derived&>(*this); }

    void setBuiltins() {
        BuiltinMap builtins = rootBuiltins();
        Derived::addBuiltins(builtins);
        for (Traits* c : held.pool->classes) {
            auto it = builtins.find(PoolObject::textOf(c->itraits->name));
            if (it == builtins.end()) continue;
            c->itraits->builtinType = it->second.first;
            core_->setBuiltinTraits(it->second.second, c->itraits);
        }
    }

    // The tables of a class, resolved the way class creation resolves them;
    // the class object is stored into its instances' scope afterwards.
    struct Tables {
        VTable* cvt;
        ScopeChain* iscope;
        int32_t classSlot;
    };
    Tables makeTables(Traits* ct, VTable* base) {
        Traits* it = ct->itraits;
        VTable* ivt = VTable::create(core_, it, base, toplevel());
        VTable* cvt = VTable::create(core_, ct, nullptr, toplevel());
        cvt->setIvtable(ivt);
        ScopeTypeChain* cstc = ScopeTypeChain::build(gc_, ct, nullptr, nullptr, 0, nullptr, nullptr);
        ScopeChain* cscope = ScopeChain::make(gc_, cvt, held.env, cstc, nullptr, nullptr);
        cvt->resolveWithScope(cscope);
        ScopeTypeChain* istc = ScopeTypeChain::build(gc_, it, cstc, nullptr, 0, ct, nullptr);
        ScopeChain* iscope = ScopeChain::make(gc_, ivt, held.env, istc, cscope, nullptr);
        ivt->resolveWithScope(iscope);
        return Tables{cvt, iscope, istc->size() - 1};
    }

    // The class object of one of the shared root classes.
    ClassClosure* makeRootClass(ClassIndexT i, VTable* cvt) {
        ClassClosure* c = nullptr;
        switch (i) {
        case ClassIndexT::kObjectClass:
            return ClassClosure::make<ObjectClass>(cvt);
        case ClassIndexT::kClassClass:
            c = ClassClosure::make<ClassClass>(cvt);
            c->makePlainPrototype();
            toplevel()->setClassClass(c);
            // Functions run in a scope over the global object.
            held.global = objectClass()->newObject();
            held.functionScope =
                ScopeChain::make(gc_, objectClass()->ivtable(), held.env,
                                 ScopeTypeChain::build(gc_, objectClass()->itraits(), nullptr, nullptr, 0,
                                                       objectClass()->itraits(), nullptr),
                                 nullptr, nullptr);
            held.functionScope->storeScope(0, held.global->atom());
            return c;
        case ClassIndexT::kFunctionClass:
            return ClassClosure::make<FunctionClass>(cvt);
        case ClassIndexT::kBooleanClass:
            return ClassClosure::make<BooleanClass>(cvt);
        case ClassIndexT::kNamespaceClass:
            return ClassClosure::make<NamespaceClass>(cvt);
        case ClassIndexT::kArrayClass:
            return ClassClosure::make<ArrayClass>(cvt);
        case ClassIndexT::kMethodClosureClass:
            return ClassClosure::make<MethodClosureClass>(cvt);
        case ClassIndexT::kSealedListClass:
            c = ClassClosure::make<ClassClosure>(cvt, &SemiSealedArrayObject::createInstance);
            c->setPrototype(arrayClass()->prototype());
            return c;
        case ClassIndexT::kFixedListClass:
            c = ClassClosure::make<ClassClosure>(cvt, &ArrayClass::createInstance);
            c->setPrototype(arrayClass()->prototype());
            return c;
        default:
            return ClassClosure::makeDefaultClassObject(cvt);
        }
    }

    void makeClasses() {
        // The empty function: what createEmptyFunction returns.
        give(method(MethodT::kCreateEmptyFunction),
             [this](int32_t, Atom*) { return plainFunction(MethodT::kEmpty)->atom(); });
        give(method(MethodT::kEmpty), [](int32_t, Atom*) { return undefinedAtom; });
        for (uint32_t i = 0; i < kClassCount; i++) {
            Traits* ct = held.pool->classes[i];
            VTable* base = nullptr;
            for (uint32_t k = 0; k < i; k++)
                if (held.classes[k]->itraits() == ct->itraits->base()) base = held.classes[k]->ivtable();
            Tables t = makeTables(ct, base);
            ClassClosure* c = self().makeOwnClass(ClassIndexT(i), t.cvt);
            if (!c) c = makeRootClass(ClassIndexT(i), t.cvt);
            t.iscope->storeScope(t.classSlot, c->atom());
            held.classes[i] = c;
        }
        self().setValueClasses();
        toplevel()->setStringClass(cls(ClassIndexT::kStringClass));
    }

    std::vector<uint8_t> bytes_;
    AotBlockInfo info_;
    std::unique_ptr<HXgc::GC::AutoRCRootSegment> roots_;
};

} // namespace qvmplus::classes_world_support
