// How the rest of the VM asks its core's execution manager to decide how a
// method runs. Each core owns one (ExecMgr::of): a managed object that
// the core's root keeps alive, so the interface is the object's first base
// (a pointer to it is the object's start).
#pragma once

#include "gc/GCFinalizedObject.h"

namespace qvmplus {

class MethodEnv;
class QvmCore;
class VTable;

class ExecMgr : public HXgc::GCFinalizedObject {
public:
    // The core's execution manager, made on first use.
    static ExecMgr* of(QvmCore* core);

    ~ExecMgr() override = default;
    // Installs a new environment's call procedure (its first-call stub).
    virtual void initMethodEnv(MethodEnv* env) = 0;
    // Told when a VTable has been resolved against its scope.
    virtual void notifyVTableResolved(VTable* vtable) = 0;
};

} // namespace qvmplus
