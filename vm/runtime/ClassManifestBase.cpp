#include "vm/runtime/ClassManifestBase.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "gc/GC-inline.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/Traits.h"
#include "vm/core/Multiname.h"
#include "vm/core/QvmCore.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScriptEnv.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

[[noreturn]] void abortMissingClass(uint32_t index) {
    std::fprintf(stderr, "builtin class %u cannot be made\n", index);
    std::abort();
}

// The name a builtin class is defined by in its script: the block's own,
// which the typed vectors' types give up for their display names.
String* definitionName(QvmCore* core, const Traits* itraits) {
    static const struct {
        uint8_t code;
        const char* name;
    } rows[] = {
#define BUILTIN_CLASS(id, code, Slot, name, uri, classSlot, qlc) {code, name},
#include "vm/qbcformat/BuiltinTypes.def"
    };
    for (const auto& r : rows)
        if (r.code == itraits->builtinType) {
            const int32_t length = int32_t(std::strlen(r.name));
            if (!itraits->name || itraits->name->matchesLatin1(r.name, length)) break;
            return core->internStaticLatin1(r.name);
        }
    return itraits->name;
}

} // namespace

ClassManifestBase* ClassManifestBase::create(HXgc::GC* gc, uint32_t classCount, ScriptEnv* env) {
    const uint64_t extra =
        uint64_t(classCount > 1 ? classCount - 1 : 0) * sizeof(HXgc::GCRCMember<ClassClosure>);
    if (extra > 0xFFFFFFFFu) HXgc::GC::abortObjectTooLarge();
    void* memory = gc->allocateExtra(sizeof(ClassManifestBase), uint32_t(extra), kAllocFlags);
    return new (memory) ClassManifestBase(classCount, env);
}

ClassManifestBase::ClassManifestBase(uint32_t classCount, ScriptEnv* env) : classCount_(classCount) {
    scriptEnv_ = env;
}

ClassManifestBase::~ClassManifestBase() {
    for (uint32_t i = 0; i < classCount_; i++) slots_[i].clear();
    scriptEnv_ = nullptr;
}

bool ClassManifestBase::gcTrace(HXgc::GC* gc, size_t) {
    scriptEnv_.trace(gc);
    for (uint32_t i = 0; i < classCount_; i++) slots_[i].trace(gc);
    return false;
}

ClassClosure* ClassManifestBase::peekClass(uint32_t index) const {
    return index < classCount_ ? slots_[index].get() : nullptr;
}

ClassClosure* ClassManifestBase::classAt(uint32_t index) {
    if (index >= classCount_) abortMissingClass(index);
    if (ClassClosure* c = slots_[index]) return c;
    ScriptEnv* env = scriptEnv_;
    PoolObject* pool = env->method()->pool();
    Traits* ct = index < pool->classes.size() ? pool->classes[index] : nullptr;
    if (!ct || !ct->itraits) abortMissingClass(index);
    // The class is the value of its definition in the defining script's global.
    Multiname name(definitionName(ct->pool()->core(), ct->itraits), ct->itraits->ns);
    ScriptObject* global = env->findDefinition(&name);
    Toplevel* toplevel = env->toplevel();
    const Atom value = toplevel->getPropertyByMultiname(global->atom(), name, global->vtable());
    if (ScriptObject* o = QvmCore::atomToScriptObject(value))
        if (ClassClosure* c = o->asClassClosure()) slots_[index] = c;
    // The defining script ran but left no class: its initializer was cut
    // short (a stack overflow at its entry, say). Script can bring that
    // about, so it is a script error, not the end of the process.
    if (!slots_[index]) toplevel->raiseReferenceError(kVariableNotDefinedError, &name);
    return slots_[index];
}

void ClassManifestBase::storeClassIfEmpty(uint32_t index, ClassClosure* c) {
    if (index < classCount_ && !slots_[index]) slots_[index] = c;
}

} // namespace qvmplus
