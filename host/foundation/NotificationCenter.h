// Named notifications delivered synchronously: post calls every observer of
// the name (or of every name) and of the sender (or of every sender) on the
// posting thread, in the order they were added, before it returns. An
// observer removed while a post runs is not called by it; one added while a
// post runs is called from the next post on.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace hostfoundation {

using UserInfo = std::map<std::string, std::any>;

struct Notification {
    std::string name;
    const void* sender;
    UserInfo userInfo;
};

class NotificationCenter {
public:
    using ObserverId = uint64_t;
    using Observer = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // An empty name observes every name, a null sender every sender. `owner`
    // groups observers for removeObservers (null: none).
    ObserverId addObserver(std::string name, const void* sender, Observer observer,
                           const void* owner = nullptr);
    void removeObserver(ObserverId id);
    // Removes every observer added with this owner.
    void removeObservers(const void* owner);
    void post(const std::string& name, const void* sender = nullptr, UserInfo userInfo = {});

private:
    struct Entry {
        ObserverId id;
        std::string name;
        const void* sender;
        const void* owner;
        std::shared_ptr<Observer> observer;
    };
    std::mutex lock_;
    std::vector<Entry> entries_;
    ObserverId nextId_ = 1;
};

} // namespace hostfoundation
