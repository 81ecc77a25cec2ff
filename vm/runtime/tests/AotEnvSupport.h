// A method environment over the small class library, for tests and oracle
// programs of the functions compiled code calls with its environment: a
// class A with two methods, its resolved VTable, and A's first method bound
// to A's scope.
#pragma once

#include <optional>

#include "vm/bytecode/QbcEnv.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"
#include "vm/runtime/tests/ObjectModelTestSupport.h"

namespace qvmplus::testing {

inline const char* kEnvClassSource = R"(
.method @f
  .body
    returnvoid
.end
.method @g
  .body
    returnvoid
.end
.class @A "A"
  extends "Object"
  method "f" @f
  method "g" @g
.end
.script
  class "A" id 1 @A
.end
)";

struct AotEnv {
    explicit AotEnv(LoadedLibrary& library) : block(library, kEnvClassSource) {
        ReaderCore* core = &library.core;
        HXgc::GC* gc = library.vm.gc();
        toplevel = Toplevel::create(core);
        root.emplace(gc, &toplevel, sizeof(void*) * 2);
        Traits* a = block.instanceType("A");
        vtable = VTable::create(core, a, nullptr, toplevel);
        ScopeTypeChain* types = ScopeTypeChain::build(gc, a, nullptr, nullptr, 0, nullptr, nullptr);
        vtable->resolveWithScope(
            ScopeChain::make(gc, vtable, QbcEnv::create(core, block.pool, nullptr), types, nullptr, nullptr));
        env = vtable->methodAt(0);
    }

    qvmplus::TestBlock block;
    // toplevel and vtable are kept by one root over both words.
    Toplevel* toplevel = nullptr;
    VTable* vtable = nullptr;
    std::optional<HXgc::GCRoot> root;
    MethodEnv* env = nullptr;
};

} // namespace qvmplus::testing
