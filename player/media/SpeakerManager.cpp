#include "player/media/SpeakerManager.h"

#include <algorithm>

namespace player {

SpeakerManager& SpeakerManager::process() {
    static SpeakerManager* const manager = new SpeakerManager;
    return *manager;
}

void SpeakerManager::add(SpeakerClient* client) {
    CriticalSectionGuard hold(lock_);
    if (client && std::find(clients_.begin(), clients_.end(), client) == clients_.end())
        clients_.push_back(client);
}

void SpeakerManager::remove(SpeakerClient* client) {
    CriticalSectionGuard hold(lock_);
    clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
}

bool SpeakerManager::allIdle() {
    CriticalSectionGuard hold(lock_);
    for (SpeakerClient* c : clients_)
        if (!c->idle()) return false;
    return true;
}

int SpeakerManager::count() {
    CriticalSectionGuard hold(lock_);
    return int(clients_.size());
}

} // namespace player
