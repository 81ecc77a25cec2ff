// How the rest of the VM asks its core's execution manager to decide how a
// method runs. Each core owns one (ExecMgr::of): a managed object that
// the core's root keeps alive, so the interface is the object's first base
// (a pointer to it is the object's start).
#pragma once

#include <cstdint>

#include "vm/bytecode/ExecMgrHooks.h"
#include "vm/core/Atom.h"

namespace qvmplus {

class MethodEnv;
class QbcEnv;
class ScriptObject;
class QvmCore;
class Toplevel;
class VTable;

class ExecMgr : public ExecMgrHooks {
public:
    // The core's execution manager, made on first use.
    static ExecMgr* of(QvmCore* core);

    ~ExecMgr() override = default;
    // Installs a new environment's call procedure (its first-call stub).
    virtual void initMethodEnv(MethodEnv* env) = 0;
    // Told when a VTable has been resolved against its scope.
    virtual void notifyVTableResolved(VTable* vtable) = 0;
    // Called once a block's scripts are set up: in verify-all mode,
    // verifies every method the block's scripts reach.
    virtual void verifyAllHook(Toplevel* toplevel, QbcEnv* env) = 0;
    // The generic calls of Function's apply and call: env's method with a
    // receiver and the arguments of an array, or argc argument atoms.
    virtual Atom applyWithArray(MethodEnv* env, Atom receiver, ScriptObject* args) = 0;
    virtual Atom callWithArgs(MethodEnv* env, Atom receiver, int32_t argc, const Atom* args) = 0;
};

} // namespace qvmplus
