#include "host/foundation/NotificationCenter.h"

#include <algorithm>

namespace hostfoundation {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

NotificationCenter::ObserverId NotificationCenter::addObserver(std::string name, const void* sender,
                                                               Observer observer, const void* owner) {
    std::lock_guard<std::mutex> hold(lock_);
    ObserverId id = nextId_++;
    entries_.push_back(
        Entry{id, std::move(name), sender, owner, std::make_shared<Observer>(std::move(observer))});
    return id;
}

void NotificationCenter::removeObserver(ObserverId id) {
    std::lock_guard<std::mutex> hold(lock_);
    entries_.erase(
        std::remove_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; }),
        entries_.end());
}

void NotificationCenter::removeObservers(const void* owner) {
    if (!owner) return;
    std::lock_guard<std::mutex> hold(lock_);
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [owner](const Entry& e) { return e.owner == owner; }),
                   entries_.end());
}

void NotificationCenter::post(const std::string& name, const void* sender, UserInfo userInfo) {
    Notification notification{name, sender, std::move(userInfo)};
    std::vector<std::pair<ObserverId, std::shared_ptr<Observer>>> matching;
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (const Entry& e : entries_)
            if ((e.name.empty() || e.name == name) && (!e.sender || e.sender == sender))
                matching.emplace_back(e.id, e.observer);
    }
    // Called without the lock, so that observers may add, remove and post.
    for (auto& [id, observer] : matching) {
        bool stillThere;
        {
            std::lock_guard<std::mutex> hold(lock_);
            stillThere = std::any_of(entries_.begin(), entries_.end(),
                                     [id = id](const Entry& e) { return e.id == id; });
        }
        if (stillThere) (*observer)(notification);
    }
}

} // namespace hostfoundation
