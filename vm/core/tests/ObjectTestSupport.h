// Types made by hand for the tests of objects (a pool owns them), a Toplevel
// and the VTables that tie the types to it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/Traits.h"
#include "vm/core/QvmCore.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

class TestTypes {
public:
    explicit TestTypes(QvmCore* core) : core_(core) {
        held_.pool = PoolObject::create(core, ScriptBuffer::inPlace(nullptr, 0), 0);
        held_.toplevel = Toplevel::create(core);
        root_ = std::make_unique<HXgc::GCRoot>(core->gc(), &held_, sizeof held_);
    }

    // An instance type without traits of its own: a native part of
    // nativeSize bytes, dynamic or sealed, with a builtin-type code.
    Traits* type(const char* name, uint32_t nativeSize, bool dynamic, uint8_t code = BUILTIN_none,
                 Traits* base = nullptr) {
        Traits* t = Traits::make(held_.pool, base, nativeSize, nativeSize, 0, Traits::kInstance);
        t->name = core_->internStaticLatin1(name);
        t->builtinType = code;
        if (dynamic) t->flags |= Traits::kDynamic;
        t->resolveSelf(nullptr);
        return t;
    }
    VTable* vtable(Traits* t, VTable* base = nullptr) {
        return VTable::create(core_, t, base, held_.toplevel);
    }

    Toplevel* toplevel() const { return held_.toplevel; }
    PoolObject* pool() { return held_.pool; }

private:
    QvmCore* core_;
    struct Held {
        PoolObject* pool = nullptr;
        Toplevel* toplevel = nullptr;
    } held_;
    std::unique_ptr<HXgc::GCRoot> root_;
};

} // namespace qvmplus
