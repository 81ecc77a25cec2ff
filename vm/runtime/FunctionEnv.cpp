#include "vm/runtime/FunctionEnv.h"

#include <new>

#include "gc/GC-inline.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

FunctionEnv* FunctionEnv::create(HXgc::GC* gc, MethodInfo* method, ScopeChain* scope) {
    return new (gc->allocate(sizeof(FunctionEnv), kAllocFlags)) FunctionEnv(method, scope);
}

FunctionEnv::~FunctionEnv() {
    closure_.clear();
}

} // namespace qvmplus
