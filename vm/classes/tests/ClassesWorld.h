// The root classes read from a small hand-written class library, bound
// through hand-written native class and method tables (as the translator's
// generated tables will bind them), with their native class objects made the
// way class creation makes them. Script methods run the behaviours their
// users give them. A global object and a scope for plain functions are made
// too. Shared by the tests and the benchmarks of the core classes.
#pragma once

#include <bit>
#include <functional>
#include <map>
#include <memory>
#include <string>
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
#include "vm/classes/ClassHooks.h"
#include "vm/classes/DictionaryClass.h"
#include "vm/classes/FunctionClass.h"
#include "vm/classes/FunctionObject.h"
#include "vm/classes/MethodClosure.h"
#include "vm/classes/MethodClosureClass.h"
#include "vm/classes/NamespaceClass.h"
#include "vm/classes/ObjectClass.h"
#include "vm/core/Multiname.h"
#include "vm/core/String.h"
#include "vm/runtime/BaseExecMgr.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus::classes_test {

// Method indices, in the order of the .method directives.
enum Method : uint32_t {
    kCreateEmptyFunction = 0,
    kEmpty,          // the body of the empty function
    kApply,          // Function.apply, native
    kLength,         // Function get length, native
    kPop,            // Array.pop, native
    kWho,            // Pt.who()
    kAdd,            // Pt.add(a, b)
    kPlain,          // a plain function (a, b)
    kTypedPt,        // a function whose receiver must be a Pt
    kStringLength,   // String get length
    kHasOwnProperty, // Object._hasOwnProperty(o, name:String):Boolean, native
    kMethodCount
};

inline const char* kSource = R"(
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
.method @strlen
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
.class @object "Object"
  static method "_hasOwnProperty" disp 1 @hop
.end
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
  getter "length" disp 1 @strlen
.end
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
.class @dictionary "Dictionary"
  extends "Object"
.end
.method @main
  .body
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
  class "Array" id 10 @array
  class "MethodClosure" id 11 @mc
  class "Pt" id 12 @pt
  class "SealedList" id 13 @sealedList
  class "FixedList" id 14 @fixedList
  class "Dictionary" id 15 @dictionary
.end
)";

enum ClassIndex : int32_t {
    kObjectClass = 0,
    kClassClass,
    kFunctionClass,
    kIntClass,
    kUintClass,
    kNumberClass,
    kStringClass,
    kBooleanClass,
    kNamespaceClass,
    kArrayClass,
    kMethodClosureClass,
    kPtClass,
    kSealedListClass,
    kFixedListClass,
    kDictionaryClass,
    kClassCount
};

// The native thunks: arguments in 8-byte native slots, receiver first.
inline uintptr_t thunkApply(MethodEnv*, int32_t, uint64_t* args) {
    return reinterpret_cast<FunctionObject*>(args[0])->applyNative(Atom(args[1]), Atom(args[2]));
}
inline uintptr_t thunkLength(MethodEnv*, int32_t, uint64_t* args) {
    return uintptr_t(uint32_t(reinterpret_cast<FunctionObject*>(args[0])->getFunctionLength()));
}
inline uintptr_t thunkHasOwnProperty(MethodEnv*, int32_t, uint64_t* args) {
    return reinterpret_cast<ObjectClass*>(args[0])->hasOwnProperty(Atom(args[1]),
                                                                   reinterpret_cast<String*>(args[2]));
}
inline uintptr_t thunkPop(MethodEnv*, int32_t, uint64_t* args) {
    return reinterpret_cast<ArrayObject*>(args[0])->pop();
}

inline const NativeMethodEntry kNativeMethods[] = {
    {nullptr, 0, &thunkApply, int32_t(kApply)},
    {nullptr, 0, &thunkLength, int32_t(kLength)},
    {nullptr, 0, &thunkPop, int32_t(kPop)},
    {nullptr, 0, &thunkHasOwnProperty, int32_t(kHasOwnProperty)},
    {},
};

// Native sizes; script slots start after the native part.
template <class C, class I>
constexpr NativeClassEntry nativeClass(ClassIndex id, bool customConstruct) {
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
inline const NativeClassEntry kNativeClasses[] = {
    nativeClass<ObjectClass, ScriptObject>(kObjectClass, true),
    nativeClass<FunctionClass, FunctionObject>(kFunctionClass, true),
    nativeClass<BooleanClass, ScriptObject>(kBooleanClass, true),
    nativeClass<NamespaceClass, ScriptObject>(kNamespaceClass, true),
    nativeClass<ArrayClass, ArrayObject>(kArrayClass, false),
    // Strong and weak closures share one instance size.
    nativeClass<MethodClosureClass, WeakMethodClosure>(kMethodClosureClass, true),
    nativeClass<DictionaryClass, DictionaryObject>(kDictionaryClass, false),
    {},
};

// Behaviours of the script methods by MethodInfo; cleared after each test.
inline std::map<const void*, std::function<Atom(int32_t, Atom*)>>& behaviours() {
    static std::map<const void*, std::function<Atom(int32_t, Atom*)>> table;
    return table;
}
inline uintptr_t invokeByMethod(MethodEnv* env, int32_t argc, uintptr_t* argv) {
    return behaviours().at(env->method())(argc, argv);
}

class ClassesWorld {
public:
    ClassesWorld() = default;
    ClassesWorld(const ClassesWorld&) = delete;
    ClassesWorld& operator=(const ClassesWorld&) = delete;

    // Reads the library and makes its classes in core; false when the block
    // is refused.
    bool build(QvmCore* core) {
        core_ = core;
        gc_ = core->gc();
        installClassHooks();
        roots_ = std::make_unique<HXgc::GC::AutoRCRootSegment>(gc_, &held, uint32_t(sizeof held));
        BlockNativeInfo binding(core_, nullptr, &info_, kMethodCount, kClassCount);
        if (!binding.indexNativeMethods(kNativeMethods) || !binding.indexNativeClasses(kNativeClasses))
            return false;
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
        for (Method m : {kApply, kLength, kPop, kHasOwnProperty}) {
            method(m)->ensureResolved(toplevel());
            BaseExecMgr::setNativeInvokers(method(m));
        }
        makeClasses();
        return true;
    }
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
    MethodInfo* method(Method m) const { return held.pool->methods[m]; }
    Toplevel* toplevel() const { return held.toplevel; }
    ClassClosure* cls(ClassIndex i) const { return held.classes[i]; }
    ArrayClass* arrayClass() const { return static_cast<ArrayClass*>(cls(kArrayClass)); }
    ObjectClass* objectClass() const { return static_cast<ObjectClass*>(cls(kObjectClass)); }
    MethodClosureClass* closureClass() const {
        return static_cast<MethodClosureClass*>(cls(kMethodClosureClass));
    }
    BaseExecMgr* execMgr() const { return static_cast<BaseExecMgr*>(ExecMgr::of(core_)); }

    // A new instance of a class through its creation function.
    ScriptObject* instance(ClassIndex i) {
        ClassClosure* c = cls(i);
        return c->ivtable()->createInstanceProc()(c);
    }
    ArrayObject* newArray() { return arrayClass()->newArray(0); }
    // The environment of a method of a class's instances, by public name.
    MethodEnv* envOf(ClassIndex i, const char* member) {
        ClassClosure* c = cls(i);
        const uint32_t b = toplevel()->lookupBinding(c->itraits(), publicName(member));
        return c->ivtable()->methodAt(b >> 3);
    }
    // The environment of a static method of a class, by public name.
    MethodEnv* classEnvOf(ClassIndex i, const char* member) {
        ClassClosure* c = cls(i);
        const uint32_t b = toplevel()->lookupBinding(c->traits(), publicName(member));
        return c->vtable()->methodAt(b >> 3);
    }
    // A plain function of a method declared nowhere, in the function scope
    // (whose outermost entry is the global object).
    FunctionObject* plainFunction(Method m) {
        MethodInfo* info = method(m);
        if (!info->declaringTraits()) info->setDeclaringTraits(cls(kObjectClass)->itraits());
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

private:
    void setBuiltins() {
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
            {"Array", {BUILTIN_array, QvmCore::kTraitsArray}},
            {"MethodClosure", {BUILTIN_methodClosure, QvmCore::kTraitsMethodClosure}},
        };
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

    void makeClasses() {
        // The empty function: what createEmptyFunction returns.
        give(method(kCreateEmptyFunction), [this](int32_t, Atom*) { return plainFunction(kEmpty)->atom(); });
        give(method(kEmpty), [](int32_t, Atom*) { return undefinedAtom; });
        for (uint32_t i = 0; i < kClassCount; i++) {
            Traits* ct = held.pool->classes[i];
            VTable* base = nullptr;
            for (uint32_t k = 0; k < i; k++)
                if (held.classes[k]->itraits() == ct->itraits->base()) base = held.classes[k]->ivtable();
            Tables t = makeTables(ct, base);
            ClassClosure* c = nullptr;
            switch (ClassIndex(i)) {
            case kObjectClass:
                c = ClassClosure::make<ObjectClass>(t.cvt);
                break;
            case kClassClass:
                c = ClassClosure::make<ClassClass>(t.cvt);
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
                break;
            case kFunctionClass:
                c = ClassClosure::make<FunctionClass>(t.cvt);
                break;
            case kBooleanClass:
                c = ClassClosure::make<BooleanClass>(t.cvt);
                break;
            case kNamespaceClass:
                c = ClassClosure::make<NamespaceClass>(t.cvt);
                break;
            case kArrayClass:
                c = ClassClosure::make<ArrayClass>(t.cvt);
                break;
            case kMethodClosureClass:
                c = ClassClosure::make<MethodClosureClass>(t.cvt);
                break;
            case kDictionaryClass:
                c = ClassClosure::make<DictionaryClass>(t.cvt);
                break;
            case kSealedListClass:
                c = ClassClosure::make<ClassClosure>(t.cvt, &SemiSealedArrayObject::createInstance);
                c->setPrototype(arrayClass()->prototype());
                break;
            case kFixedListClass:
                c = ClassClosure::make<ClassClosure>(t.cvt, &ArrayClass::createInstance);
                c->setPrototype(arrayClass()->prototype());
                break;
            default:
                c = ClassClosure::makeDefaultClassObject(t.cvt);
                break;
            }
            t.iscope->storeScope(t.classSlot, c->atom());
            held.classes[i] = c;
        }
        Toplevel* tl = toplevel();
        tl->setIntClass(cls(kIntClass));
        tl->setUintClass(cls(kUintClass));
        tl->setNumberClass(cls(kNumberClass));
        tl->setStringClass(cls(kStringClass));
    }

    std::vector<uint8_t> bytes_ = qasm::Assembler::assemble(kSource, "classes");
    AotBlockInfo info_;
    std::unique_ptr<HXgc::GC::AutoRCRootSegment> roots_;
    QvmCore* core_ = nullptr;
    HXgc::GC* gc_ = nullptr;
};

} // namespace qvmplus::classes_test
