#include "vm/classes/ClassHooks.h"

#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/bytecode/Traits.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/FunctionObject.h"
#include "vm/classes/QvmStreamWrappers.h"
#include "vm/classes/StringClass.h"
#include "vm/classes/VectorClass.h"
#include "vm/core/QvmCore.h"
#include "vm/runtime/AotObjectHelpers.h"
#include "vm/runtime/AotPropertyAccess.h"
#include "vm/runtime/FunctionEnv.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

// A closure's function object: it delegates to the Function prototype and
// has a plain Object of its own as prototype, whose hidden "constructor" is
// the function, made when first read once the Object class's prototype it
// delegates to is there (until then, at once).
ScriptObject* makeFunctionObject(Toplevel* toplevel, VTable* functionVTable, FunctionEnv* env) {
    FunctionObject* f = FunctionObject::create(functionVTable, env);
    if (ClassClosure* functionClass = toplevel->functionClass()) f->setDelegate(functionClass->prototype());
    ClassClosure* object = f->toplevel()->objectClass();
    if (object && object->prototype()) {
        f->deferPlainPrototype();
    } else {
        f->makePlainPrototype();
        f->linkPrototypeConstructor();
    }
    return f;
}

ScriptObject* split(Toplevel* toplevel, String* subject, Atom delimiter, uint32_t limit) {
    return StringClass::split(toplevel, subject, delimiter, limit);
}

// One value through a fresh reader or writer over the stream: each call
// has reference tables of its own.
Atom readOneObject(Toplevel* toplevel, DataInput* input) {
    QvmInputWrapper reader(toplevel, input, ObjectEncodingTypes::of(toplevel));
    return reader.readAtom();
}

void writeOneObject(Toplevel* toplevel, DataOutput* output, Atom value) {
    QvmOutputWrapper writer(toplevel, output, ObjectEncodingTypes::of(toplevel));
    writer.writeAtom(value);
}

// A method frame's default XML namespace: its environment's scope chain's.
Namespace* methodFrameDxns(uintptr_t word) {
    const ScopeChain* scope = reinterpret_cast<MethodEnv*>(word)->scope();
    return scope ? scope->defaultXmlNamespace() : nullptr;
}

// A method frame's code context: its block environment's, unless the method
// belongs to a builtin block.
bool methodFrameContext(uintptr_t word, CodeContext** context) {
    MethodEnv* env = reinterpret_cast<MethodEnv*>(word);
    if (env->method()->pool()->isBuiltin) return false;
    QbcEnv* block = env->abcEnv();
    *context = block ? block->codeContext() : nullptr;
    return true;
}

// The method of a call frame's environment, for stack traces taken from the
// call frames.
MethodInfo* methodOfFrameEnv(uintptr_t word) {
    return reinterpret_cast<MethodEnv*>(word)->method();
}

const QvmCore::MethodFrameOps kMethodFrameOps = {&methodFrameDxns, &methodFrameContext, &methodOfFrameEnv};

} // namespace

void installClassHooks() {
    QvmCore::setMethodFrameOps(&kMethodFrameOps);
    Toplevel::setObjectCodec(&readOneObject, &writeOneObject);
    setFunctionObjectFactory(&makeFunctionObject);
    AotStringNatives strings;
    strings.charAt = &StringClass::charAt;
    strings.charCodeAt = &StringClass::charCodeAt;
    strings.indexOf = &StringClass::indexOf;
    strings.lastIndexOf = &StringClass::lastIndexOf;
    strings.substring = &StringClass::substring;
    strings.substr = &StringClass::substr;
    strings.slice = &StringClass::slice;
    strings.replace = &StringClass::replace;
    strings.match = &StringClass::match;
    strings.search = &StringClass::search;
    strings.split = &split;
    setAotStringNatives(strings);
    installVectorHooks();
    // Dictionaries (and their subclasses) take object names as their keys.
    AotPropertyHooks hooks = aotPropertyHooks();
    hooks.isDictionary = [](ScriptObject* o) {
        return (o->traits()->flags & ScriptObject::kHeldTableFlag) != 0;
    };
    setAotPropertyHooks(hooks);
}

} // namespace qvmplus
