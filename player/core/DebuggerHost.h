// What the player tells the platform's debugger interface
// (PlayerTracing::setDebugger): the trace lines, and what the security model
// reports to a debugger. The defaults are a platform without a debugger:
// nothing is written, no debugger is attached, and a refusal's report and
// the local-security dialog go nowhere.
#pragma once

#include <string>

namespace player {

class DebuggerHost {
public:
    virtual ~DebuggerHost() = default;
    // The defaults, shared by every player that was given none.
    static DebuggerHost& none() {
        // Never destroyed: a player torn down during the process's exit may
        // still ask it.
        static DebuggerHost& host = *new DebuggerHost;
        return host;
    }

    // The debugger interface's trace line.
    virtual void debuggerTraceLine(const char* message) { (void)message; }
    // Whether a debugger is attached, a refusal's report and the
    // local-security dialog raised with a debugger.
    virtual bool securityDebuggerAttached() const { return false; }
    virtual void reportSecurityViolation(int code, const std::string& first, const std::string& second) {
        (void)code;
        (void)first;
        (void)second;
    }
    virtual void noteLocalSecurityDialog(const std::string& accessorPath, const std::string* target,
                                         bool targetIsFile) {
        (void)accessorPath;
        (void)target;
        (void)targetIsFile;
    }
};

} // namespace player
