// Notice of network changes for a player. The platform's detector starts
// watching the system and calls networkChanged when the network changes;
// the handler the player gives enters the player and tells the native
// application and every network connection.
#pragma once

#include <functional>

namespace player {

class NetworkDetector {
public:
    using ChangeHandler = std::function<void()>;

    explicit NetworkDetector(ChangeHandler handler) : handler_(std::move(handler)) {}
    virtual ~NetworkDetector() = default;
    NetworkDetector(const NetworkDetector&) = delete;
    NetworkDetector& operator=(const NetworkDetector&) = delete;

    virtual void start() = 0;
    // Whether an address is one of this machine's, and the count of
    // interface changes seen: 0 where the platform cannot say.
    virtual int isLocalAddress(const void* address) {
        (void)address;
        return 0;
    }
    virtual int interfaceChangeCount() { return 0; }

    void networkChanged() {
        if (handler_) handler_();
    }

private:
    ChangeHandler handler_;
};

} // namespace player
