// Network reachability of an address. A reference scheduled on a run loop
// gets its callback there whenever the host's network changes: outside
// tests when an interface address comes or goes (a netlink route socket
// watched by one thread of the process), and whenever a test triggers a
// change.
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace hostfoundation {
class RunLoop;
}

namespace hostsc {

using ReachabilityFlags = uint32_t;
inline constexpr ReachabilityFlags kReachabilityReachable = 1u << 1;
inline constexpr ReachabilityFlags kReachabilityIsLocalAddress = 1u << 16;

class Reachability;
using ReachabilityCallback = void (*)(Reachability* reference, ReachabilityFlags flags, void* info);

// Only version 0 exists; the retain, release and description functions
// are not supported and must be null.
struct ReachabilityContext {
    int version = 0;
    void* info = nullptr;
    const void* (*retain)(const void*) = nullptr;
    void (*release)(const void*) = nullptr;
    const void* (*copyDescription)(const void*) = nullptr;
};

class Reachability : public std::enable_shared_from_this<Reachability> {
public:
    // Null for a null address or one that is neither IPv4 nor IPv6.
    static std::shared_ptr<Reachability> createWithAddress(const sockaddr* address, socklen_t length);
    ~Reachability();
    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

    // False for a context this stand-in does not support.
    bool setCallback(ReachabilityCallback callback, const ReachabilityContext* context);
    // On the calling thread's run loop, which must be `loop`; false when
    // already scheduled.
    bool scheduleWithRunLoop(hostfoundation::RunLoop& loop);
    bool unscheduleFromRunLoop(hostfoundation::RunLoop& loop);

    // The current flags: reachable while any interface other than loopback
    // has an address.
    static ReachabilityFlags currentFlags();
    // Every scheduled reference gets its callback on its run loop (later
    // passes), as for a real change.
    static void triggerChangeForTesting();
    // Whether scheduled references watch the host's address changes (on by
    // default); turned off, no netlink socket is opened.
    static void setAddressMonitoring(bool on);
    // Whether the address watcher's thread runs now.
    static bool isMonitoringAddresses();

private:
    Reachability() = default;
    friend class ReachabilityRegistry;
    void deliver();

    ReachabilityCallback callback_ = nullptr;
    void* info_ = nullptr;
    std::atomic<hostfoundation::RunLoop*> loop_{nullptr};
};

} // namespace hostsc
