#include "host/systemconfiguration/Reachability.h"

#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "host/foundation/RunLoop.h"

namespace hostsc {

// The scheduled references and the address watcher.
class ReachabilityRegistry {
public:
    static ReachabilityRegistry& instance() {
        static ReachabilityRegistry registry;
        return registry;
    }

    void add(const std::shared_ptr<Reachability>& reference) {
        std::lock_guard<std::mutex> hold(lock_);
        scheduled_.push_back({reference.get(), reference});
        if (monitoring_ && !watcher_.joinable()) startWatcher();
    }

    void remove(Reachability* reference) {
        Stopping ending;
        {
            std::lock_guard<std::mutex> hold(lock_);
            std::erase_if(scheduled_, [&](const Entry& entry) { return entry.raw == reference; });
            if (scheduled_.empty() && watcher_.joinable()) ending = stopWatcher();
        }
        ending.finish();
    }

    // Posts a delivery to the loop of every scheduled reference.
    // The references are held only outside the lock, so that the last
    // release of one (whose destructor unschedules it) never runs under it.
    void changed() {
        std::vector<std::shared_ptr<Reachability>> targets;
        {
            std::lock_guard<std::mutex> hold(lock_);
            for (const Entry& entry : scheduled_)
                if (auto reference = entry.weak.lock()) targets.push_back(std::move(reference));
        }
        for (const std::shared_ptr<Reachability>& reference : targets) {
            hostfoundation::RunLoop* loop = reference->loop_.load();
            if (!loop) continue;
            std::weak_ptr<Reachability> weak = reference;
            loop->post([weak] {
                if (auto held = weak.lock()) held->deliver();
            });
        }
    }

    void setMonitoring(bool on) {
        Stopping ending;
        {
            std::lock_guard<std::mutex> hold(lock_);
            monitoring_ = on;
            if (!on && watcher_.joinable()) ending = stopWatcher();
            if (on && !scheduled_.empty() && !watcher_.joinable()) startWatcher();
        }
        ending.finish();
    }

    bool watching() {
        std::lock_guard<std::mutex> hold(lock_);
        return watcher_.joinable();
    }

private:
    void startWatcher() {
        const int netlink = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
        if (netlink == -1) return;
        sockaddr_nl address{};
        address.nl_family = AF_NETLINK;
        address.nl_groups = RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_LINK;
        if (::bind(netlink, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(netlink);
            return;
        }
        wake_ = eventfd(0, EFD_CLOEXEC);
        if (wake_ == -1) {
            ::close(netlink);
            return;
        }
        const int wake = wake_;
        watcher_ = std::thread([this, netlink, wake] { watch(netlink, wake); });
    }

    // A watcher told to end, joined outside the lock; its wake descriptor
    // is closed only after the join.
    struct Stopping {
        std::thread thread;
        int wake = -1;
        void finish() {
            if (thread.joinable()) thread.join();
            if (wake != -1) ::close(wake);
            wake = -1;
        }
    };

    Stopping stopWatcher() {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
        Stopping stopping{std::move(watcher_), wake_};
        wake_ = -1;
        return stopping;
    }

    void watch(int netlink, int wake) {
        std::vector<char> buffer(8192);
        for (;;) {
            pollfd fds[2] = {{netlink, POLLIN, 0}, {wake, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents) break;
            const ssize_t n = ::recv(netlink, buffer.data(), buffer.size(), 0);
            if (n <= 0) continue;
            bool relevant = false;
            int remaining = int(n);
            for (auto* header = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(header, remaining);
                 header = NLMSG_NEXT(header, remaining)) {
                const int type = header->nlmsg_type;
                if (type == RTM_NEWADDR || type == RTM_DELADDR || type == RTM_NEWLINK || type == RTM_DELLINK)
                    relevant = true;
            }
            if (relevant) changed();
        }
        ::close(netlink);
    }

    struct Entry {
        Reachability* raw;
        std::weak_ptr<Reachability> weak;
    };

    std::mutex lock_;
    std::vector<Entry> scheduled_;
    bool monitoring_ = true;
    std::thread watcher_;
    int wake_ = -1;
};

std::shared_ptr<Reachability> Reachability::createWithAddress(const sockaddr* address, socklen_t length) {
    if (!address) return nullptr;
    if (!(address->sa_family == AF_INET && length >= socklen_t(sizeof(sockaddr_in))) &&
        !(address->sa_family == AF_INET6 && length >= socklen_t(sizeof(sockaddr_in6))))
        return nullptr;
    return std::shared_ptr<Reachability>(new Reachability);
}

Reachability::~Reachability() {
    if (loop_.load()) ReachabilityRegistry::instance().remove(this);
}

bool Reachability::setCallback(ReachabilityCallback callback, const ReachabilityContext* context) {
    if (context && (context->version != 0 || context->retain || context->release || context->copyDescription))
        return false;
    callback_ = callback;
    info_ = context ? context->info : nullptr;
    return true;
}

bool Reachability::scheduleWithRunLoop(hostfoundation::RunLoop& loop) {
    if (loop_.load() || &loop != &hostfoundation::RunLoop::current()) return false;
    loop_.store(&loop);
    ReachabilityRegistry::instance().add(shared_from_this());
    return true;
}

bool Reachability::unscheduleFromRunLoop(hostfoundation::RunLoop& loop) {
    if (loop_.load() != &loop) return false;
    ReachabilityRegistry::instance().remove(this);
    loop_.store(nullptr);
    return true;
}

void Reachability::deliver() {
    if (loop_.load() && callback_) callback_(this, currentFlags(), info_);
}

ReachabilityFlags Reachability::currentFlags() {
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) return 0;
    ReachabilityFlags flags = 0;
    for (const ifaddrs* at = interfaces; at; at = at->ifa_next) {
        if (!at->ifa_addr || (at->ifa_flags & IFF_LOOPBACK) || !(at->ifa_flags & IFF_UP)) continue;
        if (at->ifa_addr->sa_family == AF_INET || at->ifa_addr->sa_family == AF_INET6)
            flags |= kReachabilityReachable;
    }
    freeifaddrs(interfaces);
    return flags;
}

void Reachability::triggerChangeForTesting() {
    ReachabilityRegistry::instance().changed();
}

void Reachability::setAddressMonitoring(bool on) {
    ReachabilityRegistry::instance().setMonitoring(on);
}

bool Reachability::isMonitoringAddresses() {
    return ReachabilityRegistry::instance().watching();
}

} // namespace hostsc
