// The globals the code of one domain sees: the builtin block environment, the
// nine most used builtin class objects, the class-alias registry of object
// serialization and the registry of script objects that wrap shared native
// state. It is also where the VM raises script errors: one raiser per error
// class and argument shape (none returns), and it answers the questions
// about an arbitrary atom the object model asks (its type, where its dynamic
// lookups start, instanceof) and does the late-bound property operations by
// multiname (ToplevelProperties.cpp).
//
// A Toplevel is a managed, finalized, exactly traced object; the embedder's
// subclass appends fields and overrides the virtual operations. It is also
// the error raiser the block reader and the verifier take (ReaderToplevel):
// their errors become script errors of their class through the core.
#pragma once

#include <cstdint>

#include "gc/GCFinalizedObject.h"
#include "gc/GCMember.h"
#include "vm/core/Atom.h"
#include "vm/core/InlineHashtable.h"
#include "vm/core/QvmCoreState.h"
#include "vm/core/VerifyError.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/BuiltinClassIndex.h"

namespace qvmplus {

class ClassClosure;
class ClassManifestBase;
class DataInput;
class DataOutput;
class DomainEnv;
class HeapHashtable;
class MethodEnv;
class Multiname;
class Namespace;
class QbcEnv;
class QvmCore;
class ScriptEnv;
class ScriptObject;
class String;
class Traits;
class VTable;
class WeakValueHashtable;

class Toplevel : public HXgc::GCFinalizedObject, public ReaderToplevel {
public:
    static constexpr uint32_t kAllocFlags =
        HXgc::GC::kZero | HXgc::GC::kContainsPointers | HXgc::GC::kFinalize | HXgc::GC::kExact;

    // The builtin block's class indexes (kClassObject, kClassTypeError, ...).
    using enum BuiltinClassIndex;

    // A new base Toplevel in the core's collector. env may be null while no
    // builtin block environment exists (the core is then given directly).
    static Toplevel* create(QvmCore* core, QbcEnv* env = nullptr);
    // Subclasses allocate with kAllocFlags and construct in place.
    Toplevel(QvmCore* core, QbcEnv* env);
    ~Toplevel() override;
    using ReaderToplevel::raiseError;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // ---- Virtual operations the embedder's subclass overrides

    virtual ClassClosure* workerClass() { return nullptr; }
    virtual ClassClosure* workerDomainClass() { return nullptr; }
    // Whether workers (and the Mutex and Condition they share) can run;
    // the VM alone runs none.
    virtual bool concurrencySupported() { return false; }
    virtual bool mayUseSampler(ScriptObject* caller) {
        (void)caller;
        return true;
    }
    virtual uint32_t codePageFor(String* charsetName) {
        (void)charsetName;
        return 0;
    }
    // Null: no system code-page conversion.
    virtual String* decodeSystemCodePage(const char* bytes) {
        (void)bytes;
        return nullptr;
    }
    // Announced after every new byte array's construction.
    virtual void byteArrayCreated(ScriptObject* byteArray) { (void)byteArray; }
    // The domain environment of the builtin block environment.
    virtual DomainEnv* domainEnv();
    // One value read from or written to a stream in an object encoding:
    // an encoding below 3 raises ArgumentError 1508 here (the embedder adds
    // the older one); otherwise the class library's codec reads or writes
    // it with reference tables of its own for this one call.
    virtual Atom readObject(uint32_t objectEncoding, DataInput* input);
    virtual void writeObject(uint32_t objectEncoding, DataOutput* output, Atom value);
    // How the codec is reached (this floor cannot name it): the class
    // library installs it once.
    using ObjectReader = Atom (*)(Toplevel* toplevel, DataInput* input);
    using ObjectWriter = void (*)(Toplevel* toplevel, DataOutput* output, Atom value);
    static void setObjectCodec(ObjectReader reader, ObjectWriter writer);

    // ---- State

    QvmCore* core() const { return core_; }
    QbcEnv* builtinBlockEnv() const { return builtinBlockEnv_; }
    ScriptEnv* builtinScriptEnv() const { return builtinScriptEnv_; }
    void setBuiltinScriptEnv(ScriptEnv* env) { builtinScriptEnv_ = env; }
    // The builtin block's classes by class index (made at start-up).
    ClassManifestBase* builtinClasses() const { return builtinClasses_; }
    void setBuiltinClasses(ClassManifestBase* manifest) { builtinClasses_ = manifest; }

    // The nine builtin class objects, stored by each class object's own
    // constructor (counted references).
    ClassClosure* objectClass() const { return objectClass_; }
    ClassClosure* classClass() const { return classClass_; }
    ClassClosure* functionClass() const { return functionClass_; }
    ClassClosure* booleanClass() const { return booleanClass_; }
    ClassClosure* namespaceClass() const { return namespaceClass_; }
    ClassClosure* numberClass() const { return numberClass_; }
    ClassClosure* intClass() const { return intClass_; }
    ClassClosure* uintClass() const { return uintClass_; }
    ClassClosure* stringClass() const { return stringClass_; }
    // The object vector class, the template of every parameterized Vector
    // class (VTable::instantiateForTypeArgument).
    ClassClosure* vectorObjectClass() const { return vectorObjectClass_; }
    void setObjectClass(ClassClosure* c) { objectClass_ = c; }
    void setClassClass(ClassClosure* c) { classClass_ = c; }
    void setFunctionClass(ClassClosure* c) { functionClass_ = c; }
    void setBooleanClass(ClassClosure* c) { booleanClass_ = c; }
    void setNamespaceClass(ClassClosure* c) { namespaceClass_ = c; }
    void setNumberClass(ClassClosure* c) { numberClass_ = c; }
    void setIntClass(ClassClosure* c) { intClass_ = c; }
    void setUintClass(ClassClosure* c) { uintClass_ = c; }
    void setStringClass(ClassClosure* c) { stringClass_ = c; }
    void setVectorObjectClass(ClassClosure* c) { vectorObjectClass_ = c; }
    // The Array class, which builds the arrays the VM hands out.
    ClassClosure* arrayClass() const { return arrayClass_; }
    void setArrayClass(ClassClosure* c) { arrayClass_ = c; }

    // How a method read as a value becomes a closure: the MethodClosure class
    // object registers itself with the function that makes its instances
    // (this floor cannot name that class).
    using MethodClosureMaker = Atom (*)(ClassClosure* closureClass, MethodEnv* env, Atom receiver);
    ClassClosure* methodClosureClass() const { return methodClosureClass_; }
    void setMethodClosureClass(ClassClosure* c, MethodClosureMaker maker) {
        methodClosureClass_ = c;
        methodClosureMaker_ = maker;
    }

    // QName values: the QName class object registers itself with the two
    // operations on its instances that run-time names need (this floor
    // cannot name that class).
    struct QNameOps {
        // Whether v is a QName object; when it is, its name into m.
        bool (*readName)(Atom v, Multiname* m);
        // v as an attribute QName object of the class: a marked QName stays,
        // another is copied with the mark, a Namespace names its URI, any
        // other value its String.
        Atom (*toAttributeName)(ClassClosure* qnameClass, Atom v);
    };
    ClassClosure* qnameClass() const { return qnameClass_; }
    void setQNameClass(ClassClosure* c, const QNameOps* ops) {
        qnameClass_ = c;
        qnameOps_ = ops;
    }

    // ---- Questions about atoms

    // The type of a value: an object's vtable traits; the builtin String,
    // Namespace, Boolean or Number traits for primitives. Null and undefined
    // raise 1009 and 1010.
    Traits* traitsOfAtom(Atom a);
    // Where dynamic lookups on a value start: an object's delegate, else the
    // prototype of the primitive's class. Null and undefined raise.
    ScriptObject* prototypeOfAtom(Atom a);
    // The instance traits of a class operand (is/as with a run-time class).
    Traits* toClassInstanceTraits(Atom a);
    // instanceof: whether r's prototype is on v's prototype chain.
    Atom isInstanceOf(Atom v, Atom r);
    // The VTable a value's properties are looked up in: an object's own, the
    // instance VTable of the primitive's builtin class.
    VTable* vtableOf(Atom a);
    // The bytecode's variable-length u30; a value of 2^30 or more raises
    // VerifyError 1107 (the cursor has moved already).
    uint32_t readU30(const uint8_t** cursor);
    // The current default XML namespace; none raises 1082.
    Namespace* defaultXmlNamespace();
    // A value coerced to a declared type: machine types convert, Object turns
    // undefined into null, other types check membership (TypeError 1034).
    Atom coerceToType(Atom a, Traits* type);
    // An argument coerced to its declared type (null: untyped) without a
    // call for the common cases: the machine types and Object convert here,
    // an atom its kind already satisfies stays, and the rest goes to
    // coerceToType, which converts or raises the type error.
    Atom coerceToDeclaredType(Atom a, Traits* type);

    // ---- Names given by value (used by the XML objects)

    // The multiname a value names at run time: a Namespace by its URI, any
    // other value by its String; "@name" is an attribute name, "*" any name;
    // the namespace is the current public one. Null and undefined raise 1010.
    // A QName gives its own name (its local name, null for "*", its
    // namespace and attribute flag).
    void bindRuntimeName(Atom v, Multiname* m);
    // The same for a late-bound property name of compiled code, where null
    // and undefined name the properties "null" and "undefined".
    void bindLateBoundName(Atom v, Multiname* m);
    // An attribute QName object for v (see QNameOps); null, undefined,
    // Booleans and numbers raise 1010. Null without a QName class.
    Atom toAttributeName(Atom v);
    // The multiname XML matching uses for m: its namespaces with the default
    // XML namespace added unless one already has the same prefix and URI,
    // "*" and "@*" as any name, "@name" as an attribute name.
    void resolveXmlMultiname(const Multiname& m, Multiname* t);

    // ---- Objects by id and class aliases

    // The live wrapper registered for a native key (8-byte aligned), or null.
    ScriptObject* lookupObjectById(const void* key);
    // Registers a wrapper unless a live one is registered already.
    void registerObjectById(const void* key, ScriptObject* object);
    // The alias name registered for a class's instance traits ("" when none).
    String* getAliasName(Traits* itraits);
    // The class registered under an alias, else the Object class.
    ClassClosure* classForAlias(String* alias);
    // The class atom registered under an alias atom, or undefined. exact:
    // only the current code's domain environment counts.
    Atom lookupAliasedClass(Atom alias, bool exact);
    void putAliasEntry(Atom alias, const void* key, ClassClosure* c, bool keyIsDomainEnv);
    // The registration steps of registerClassAlias, after its argument checks.
    void registerClassAlias(String* alias, ClassClosure* c);

    // ---- Natives of the core library's package-level functions
    // (ToplevelGlobals.cpp). Each gets the calling global object, whose
    // VTable gives the toplevel and the core; String arguments may be null
    // and then read as the text "null".

    // URIError 1052 naming the function on malformed input.
    static String* decodeURI(ScriptObject* global, String* uri);
    static String* decodeURIComponent(ScriptObject* global, String* uri);
    static String* encodeURI(ScriptObject* global, String* uri);
    static String* encodeURIComponent(ScriptObject* global, String* uri);
    static String* escape(ScriptObject* global, String* s);
    static String* unescape(ScriptObject* global, String* s);
    static double parseInt(ScriptObject* global, String* s, int32_t radix);
    static double parseFloat(ScriptObject* global, String* s);
    static bool isNaN(ScriptObject* global, double n);
    static bool isFinite(ScriptObject* global, double n);
    static bool isXMLName(ScriptObject* global, Atom name);
    // The switch that n names in the running code's compatibility record.
    static bool compatibilityFix(ScriptObject* global, int32_t n);
    // The class registered under an alias: TypeError 2007 for null,
    // ArgumentError 2085 for "", ReferenceError 1014 when none is.
    static ClassClosure* getClassByAlias(ScriptObject* global, String* alias);
    // TypeError 2007 for a null class or alias, ArgumentError 2085 for "".
    static void registerClassAlias(ScriptObject* global, String* alias, ClassClosure* classObject);
    // The codings under the running code's compatibility record; null for
    // malformed input.
    static String* decodeUriText(QvmCore* core, String* s, bool component);
    static String* encodeUriText(QvmCore* core, String* s, bool component);
    // The UTF-8 bytes of s, "%XX" for those of 128 or above or outside the
    // escape-safe set.
    static String* escapeBytes(Toplevel* toplevel, String* s);

    // ---- Error raisers (none returns)

    [[noreturn]] void raiseError(int32_t id);
    [[noreturn]] void raiseError1(int32_t id, String* a1);
    [[noreturn]] void raiseError2(int32_t id, String* a1, String* a2);
    [[noreturn]] void raiseRangeError(int32_t id);
    [[noreturn]] void raiseRangeError1(int32_t id, String* a1);
    [[noreturn]] void raiseRangeError2(int32_t id, String* a1, String* a2);
    [[noreturn]] void raiseRangeError3(int32_t id, String* a1, String* a2, String* a3);
    [[noreturn]] void raiseReferenceError(int32_t id, const Multiname* m);
    [[noreturn]] void raiseReferenceErrorForName(int32_t id, String* name);
    [[noreturn]] void raiseReferenceErrorForString(int32_t id, String* name, const Traits* type);
    [[noreturn]] void raiseReferenceErrorOnType(int32_t id, const Multiname* m, const Traits* type);
    [[noreturn]] void raiseTypeError(int32_t id);
    [[noreturn]] void raiseTypeError1(int32_t id, String* a1);
    [[noreturn]] void raiseTypeError2(int32_t id, String* a1, String* a2);
    [[noreturn]] void raiseTypeErrorNamed(int32_t id, const char* name);
    // TypeError 2007 "Parameter %1 must be non-null."
    [[noreturn]] void raiseNullArgumentError(const char* parameterName);
    [[noreturn]] void raiseArgumentError(int32_t id);
    [[noreturn]] void raiseArgumentError1(int32_t id, String* a1);
    [[noreturn]] void raiseArgumentError2(int32_t id, String* a1, String* a2);
    [[noreturn]] void raiseArgumentError3(int32_t id, String* a1, String* a2, String* a3);
    [[noreturn]] void raiseArgumentErrorNamed(int32_t id, const char* utf8);
    [[noreturn]] void raiseIOError(int32_t id);
    [[noreturn]] void raiseMemoryError(int32_t id);
    [[noreturn]] void raiseIllegalOperationError(int32_t id);
    [[noreturn]] void raiseEOFError(int32_t id);
    // In verify-only mode the message goes to the console and the process
    // ends with status 1; otherwise VerifyError.
    [[noreturn]] void raiseVerifyError(int32_t id);
    [[noreturn]] void raiseVerifyError1(int32_t id, String* a1);
    [[noreturn]] void raiseVerifyError2(int32_t id, String* a1, String* a2);
    [[noreturn]] void raiseVerifyError3(int32_t id, String* a1, String* a2, String* a3);
    // TypeError 1006 "%1 is not a function." with "value".
    [[noreturn]] void raiseNotAFunction();
    // Raises an error of a builtin error class by its class index.
    [[noreturn]] void raiseOfClassIndex(int32_t classIndex, int32_t id, String* a1 = nullptr,
                                        String* a2 = nullptr, String* a3 = nullptr);
    // The error class a builtin class index stands for (Error for others).
    static ErrorClass errorClassOfIndex(int32_t classIndex);
    static int32_t classIndexOfErrorClass(ErrorClass errorClass);
    // From now on the core's errors raised by number are thrown as instances
    // of this Toplevel's builtin error classes, constructed with their
    // message and id (the Error class must exist). The Toplevel must stay
    // reachable while the core runs.
    void raiseErrorsAsObjects();

    // The reader's and the verifier's errors, raised as script errors.
    void raise(VerifyError::ErrorClass errorClass, int32_t id, const std::vector<std::string>& args) override;

    // ---- Property access by multiname (ToplevelProperties.cpp)

    Atom getPropertyByMultiname(Atom receiver, const Multiname& m, VTable* vtable);
    // The read with the binding of m in vtable's type already found.
    Atom getPropertyWithBinding(Atom receiver, const Multiname& m, VTable* vtable, uint32_t binding);
    Atom getPublicProperty(Atom object, String* name);
    void setPropertyByMultiname(Atom receiver, const Multiname& m, Atom value, VTable* vtable);
    void setPropertyWithBinding(Atom receiver, const Multiname& m, Atom value, VTable* vtable,
                                uint32_t binding);
    void setPublicProperty(Atom object, String* name, Atom value);
    bool hasPropertyByMultiname(Atom receiver, const Multiname& m, VTable* vtable);
    bool deletePropertyByMultiname(Atom receiver, const Multiname& m, VTable* vtable);
    // The in operator: Boolean atom.
    Atom hasPropertyIn(Atom name, Atom object);
    // The binding of a multiname in a type with its declarer; 0 for null
    // traits and names that are not fully given; ambiguity raises 1008.
    uint32_t getBindingAndDeclarer(Traits* traits, const Multiname& m, Traits** declarer);
    // The binding of a multiname in a type (0 for runtime-qualified names).
    uint32_t lookupBinding(Traits* traits, const Multiname& m);
    // Calls the method, getter or setter at method environment id of vtable.
    Atom invokeMethodEnv(VTable* vtable, uint32_t id, int32_t argc, Atom* argv);
    // Runs an environment's method through its argument-vector invoker
    // (argv[0] the receiver); a method without one raises VerifyError 1107.
    Atom invokeEnv(MethodEnv* env, int32_t argc, Atom* argv);
    // Calls the property a binding (0: the dynamic property) names: a
    // method through its argument-vector invoker, a slot's or getter's
    // object value through its call operation; a setter alone raises 1077,
    // a value that is no object 1006.
    Atom callPropertyByBinding(Atom receiver, const Multiname& m, int32_t argc, Atom* argv, VTable* vtable,
                               uint32_t binding);
    // new on a property of argv[0] (whose VTable is vtable): a class or
    // function held by a slot or returned by a getter is constructed; a
    // method raises 1064, a setter alone 1077. Another object in a slot
    // raises 1115 unless the running code's compatibility flags have the
    // value 2, which lets the object's own construct operation answer; no
    // object raises 1007.
    Atom constructPropertyByMultiname(const Multiname& m, int32_t argc, Atom* argv, VTable* vtable);
    // A parameterized type applied to type arguments (an object's
    // applyTypeArguments); any other value raises 1127.
    Atom applyTypeArgs(Atom factory, int32_t argc, Atom* argv);
    // The closure of a method bound to a receiver, made by the registered
    // MethodClosure class; Error 1001 while none is registered.
    virtual Atom methodClosure(MethodEnv* env, Atom receiver);

private:
    [[noreturn]] void raiseVerifyErrorOf(int32_t id, String* a1, String* a2, String* a3);
    // The display name of {name, current public namespace}.
    String* publicNameDisplay(String* name);
    // The class of a primitive value (String, Namespace, Boolean or Number);
    // null for an object, before the class is set, or for a malformed atom.
    ClassClosure* primitiveClassOf(Atom a) const;

    QvmCore* core_;
    // Key: instance traits tagged 7; value: the alias name's String atom.
    InlineHashtable aliasNames_;
    HXgc::GCMember<QbcEnv> builtinBlockEnv_;
    HXgc::GCMember<ScriptEnv> builtinScriptEnv_;
    HXgc::GCMember<ClassManifestBase> builtinClasses_;
    HXgc::GCRCMember<ClassClosure> objectClass_;
    HXgc::GCRCMember<ClassClosure> classClass_;
    HXgc::GCRCMember<ClassClosure> functionClass_;
    HXgc::GCRCMember<ClassClosure> booleanClass_;
    HXgc::GCRCMember<ClassClosure> namespaceClass_;
    HXgc::GCRCMember<ClassClosure> numberClass_;
    HXgc::GCRCMember<ClassClosure> intClass_;
    HXgc::GCRCMember<ClassClosure> uintClass_;
    HXgc::GCRCMember<ClassClosure> stringClass_;
    HXgc::GCRCMember<ClassClosure> vectorObjectClass_;
    HXgc::GCRCMember<ClassClosure> arrayClass_;
    HXgc::GCRCMember<ClassClosure> methodClosureClass_;
    MethodClosureMaker methodClosureMaker_ = nullptr;
    HXgc::GCRCMember<ClassClosure> qnameClass_;
    const QNameOps* qnameOps_ = nullptr;
    HXgc::GCMember<HeapHashtable> aliasTable_;
    HXgc::GCMember<WeakValueHashtable> objectsById_;
};

} // namespace qvmplus
