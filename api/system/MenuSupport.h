// The base of the native application's menu holder: a finalised collector
// object with one member and the owner it was made for. The native
// application derives it with its requests.
#pragma once

#include "gc/GC.h"
#include "gc/GCFinalizedObject.h"
#include "gc/GCMember.h"

namespace qvmplus {
class ScriptObject;
}

namespace player {

class MenuSupport : public HXgc::GCFinalizedObject {
public:
    static constexpr uint32_t kAllocFlags =
        HXgc::GC::kZero | HXgc::GC::kContainsPointers | HXgc::GC::kFinalize;

    explicit MenuSupport(void* owner) : owner_(owner) {}
    ~MenuSupport() override { member_ = nullptr; }

    void* owner() const { return owner_; }
    qvmplus::ScriptObject* member() const { return member_; }
    void setMember(qvmplus::ScriptObject* value) { member_ = value; }

    virtual qvmplus::ScriptObject* menu() = 0;
    virtual void setMenu(qvmplus::ScriptObject* menu) = 0;
    virtual bool performKeyEquivalent(qvmplus::ScriptObject* event) = 0;

private:
    HXgc::GCRCMember<qvmplus::ScriptObject> member_;
    void* owner_;
};

} // namespace player
