// Types made by hand for the tests of objects (a pool owns them), a Toplevel
// and the VTables that tie the types to it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vm/bytecode/LoaderCore.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/Traits.h"
#include "vm/core/QvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/core/VTable.h"

namespace qvmplus {

class TestTypes {
public:
    explicit TestTypes(QvmCore* core) : core_(core), pool_(&loader_, ScriptBuffer::inPlace(nullptr, 0), 0) {
        toplevel_ = Toplevel::create(core);
        root_ = std::make_unique<HXgc::GCRoot>(core->gc(), &toplevel_, sizeof toplevel_);
    }

    // An instance type without traits of its own: a native part of
    // nativeSize bytes, dynamic or sealed, with a builtin-type code.
    Traits* type(const char* name, uint32_t nativeSize, bool dynamic, uint8_t code = BUILTIN_none,
                 Traits* base = nullptr) {
        Traits* t = Traits::make(&pool_, base, nativeSize, nativeSize, 0, Traits::kInstance);
        t->name = name;
        t->builtinType = code;
        if (dynamic) t->flags |= Traits::kDynamic;
        t->resolveSelf(nullptr);
        return t;
    }
    VTable* vtable(Traits* t, VTable* base = nullptr) { return VTable::create(core_, t, base, toplevel_); }

    Toplevel* toplevel() const { return toplevel_; }
    PoolObject* pool() { return &pool_; }

private:
    QvmCore* core_;
    LoaderCore loader_;
    PoolObject pool_;
    Toplevel* toplevel_ = nullptr;
    std::unique_ptr<HXgc::GCRoot> root_;
};

} // namespace qvmplus
