// The sandbox types of security domains, with the names that the
// sandbox-type queries and the legacy `sandboxType` property return.
#pragma once

#include <cstdint>

namespace player {

enum SandboxType : uint32_t {
    kSandboxRemote = 0,
    kSandboxLocalWithFile = 1,
    kSandboxLocalWithNetwork = 2,
    kSandboxLocalTrusted = 3,
    kSandboxRuntime = 4,
    kSandboxApplication = 5,
};

// Null for values above 5.
inline const char* sandboxTypeName(uint32_t type) {
    static const char* const names[] = {"remote",       "localWithFile", "localWithNetwork",
                                        "localTrusted", "runtime",       "application"};
    return type <= kSandboxApplication ? names[type] : nullptr;
}

inline bool isLocalSandbox(uint32_t type) {
    return type == kSandboxLocalWithFile || type == kSandboxLocalWithNetwork || type == kSandboxLocalTrusted;
}

} // namespace player
