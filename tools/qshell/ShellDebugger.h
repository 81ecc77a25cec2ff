// The shell's debugger: what the shell's VM core makes when debugging is
// asked for. It has no front end: it never stops for an exception, entering
// it returns at once, and it has no pending requests.
#pragma once

#include <cstdint>

#include "vm/core/Debugger.h"
#include "vm/core/RCList.h"
#include "vm/core/String.h"

namespace qvmplus {

class ShellDebugger : public Debugger {
public:
    static ShellDebugger* create(QvmCore* core, int32_t level);
    ~ShellDebugger() override;

    bool filterException(ScriptException* e, bool willBeCaught) override;
    void enterDebugger() override {}
    // The number of requests from a front end waiting to be served.
    int32_t pendingRequestCount() const { return 0; }

    const RCList<String>& requests() const { return requests_; }

private:
    ShellDebugger(QvmCore* core, int32_t level);

    // Request texts from a front end (none without one).
    RCList<String> requests_;
    int32_t connection_ = 0;

public:
    QVM_TRACE_FIELDS(Debugger, requests_)
};

} // namespace qvmplus
