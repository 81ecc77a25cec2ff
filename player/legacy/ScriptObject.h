// The legacy script machine's object: a counted object on the player's
// collector. Only what the player's timers and handles rely on so far: the
// function query, the object's weak handle, and its security context.
#pragma once

#include "gc/RCObject.h"

namespace HXgc {
class GC;
}

namespace player {

class LegacyObjectHost;
class ScriptObjectHandle;
class SecurityContext;

class ScriptObject : public HXgc::RCObject {
public:
    // A new object on gc, unreferenced until a counted slot takes it.
    static ScriptObject* create(HXgc::GC* gc, bool isFunction = false,
                                const SecurityContext* context = nullptr);
    ~ScriptObject() override = default;

    // True for function objects (native or bytecode).
    virtual bool isFunction() const { return function_; }
    // The object's weak handle, made on first use.
    ScriptObjectHandle* handle(LegacyObjectHost* host);
    const SecurityContext* securityContext() const { return securityContext_; }
    void setSecurityContext(const SecurityContext* context) { securityContext_ = context; }

protected:
    ScriptObject(bool isFunction, const SecurityContext* context)
        : securityContext_(context), function_(isFunction) {}

private:
    ScriptObjectHandle* handle_ = nullptr;
    const SecurityContext* securityContext_;
    bool function_;
};

} // namespace player
