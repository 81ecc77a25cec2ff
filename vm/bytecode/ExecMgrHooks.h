// What the block's method descriptions tell their core's execution manager
// (which implements this interface and sits in the core's execution-manager
// extension slot): a method was made with its binding, and a method's
// signature has been resolved.
#pragma once

#include "gc/GCFinalizedObject.h"
#include "vm/core/QvmCore.h"

namespace qvmplus {

class MethodInfo;
class MethodSignature;

class ExecMgrHooks : public HXgc::GCFinalizedObject {
public:
    // The core's manager, or null before the runtime made one.
    static ExecMgrHooks* of(const QvmCore* core) {
        return static_cast<ExecMgrHooks*>(core->extension(QvmCore::Extension::kExecMgr));
    }

    ~ExecMgrHooks() override = default;
    // Called by every new method once its binding record is attached.
    virtual void attachNativeCode(MethodInfo* method) = 0;
    // Called once per method, right after its signature is resolved.
    virtual void setNativeInvokers(MethodInfo* method, MethodSignature* signature) = 0;
};

} // namespace qvmplus
