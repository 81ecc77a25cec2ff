#include "player/foundation/PlayerRegistry.h"

#include <atomic>
#include <cstring>

#include "gc/GCHeap.h"
#include "gc/SystemAlloc.h"
#include "player/foundation/CriticalSection.h"
#include "player/foundation/PlatformCriticalSection.h"

namespace player {

PlayerRegistry::~PlayerRegistry() {
    HXgc::systemFree(items_);
}

bool PlayerRegistry::add(CorePlayer* player) {
    if (hasHoles_ && iterating_ == 0) compact();
    if (count_ == capacity_) {
        uint64_t grown = uint64_t(capacity_) + 4;
        if (grown * sizeof(CorePlayer*) >= (uint64_t(1) << 31)) HXgc::GCHeap::abortObjectTooLarge();
        auto* items = static_cast<CorePlayer**>(HXgc::systemMalloc(size_t(grown) * sizeof(CorePlayer*)));
        if (!items) return false;
        if (count_) std::memcpy(items, items_, count_ * sizeof(CorePlayer*));
        for (uint64_t i = count_; i < grown; ++i) items[i] = nullptr;
        HXgc::systemFree(items_);
        items_ = items;
        capacity_ = uint32_t(grown);
    }
    uint32_t slot = count_;
    if (hasHoles_) {
        for (slot = 0; slot < capacity_ && items_[slot]; ++slot) {
        }
    }
    items_[slot] = player;
    ++count_;
    return true;
}

void PlayerRegistry::remove(CorePlayer* player) {
    if (hasHoles_ && iterating_ == 0) compact();
    uint32_t end = usedEnd();
    uint32_t slot = 0;
    while (slot < end && items_[slot] != player) ++slot;
    if (slot == end) return;
    if (slot == start_) {
        uint32_t next = slot + 1;
        while (next < capacity_ && !items_[next]) ++next;
        start_ = next < capacity_ ? next : 0;
    }
    items_[slot] = nullptr;
    uint32_t oldCount = count_--;
    if (slot != oldCount - 1) hasHoles_ = true;
}

void PlayerRegistry::compact() {
    uint32_t to = 0;
    for (uint32_t from = 0; from < capacity_; ++from) {
        if (!items_[from]) continue;
        if (from != to) {
            items_[to] = items_[from];
            items_[from] = nullptr;
            if (start_ == from) start_ = to;
        }
        ++to;
    }
    hasHoles_ = false;
}

PlayerRegistry::Iterator PlayerRegistry::beginIteration() {
    ++iterating_;
    return Iterator{start_, this, 0, false, start_};
}

CorePlayer* PlayerRegistry::next(Iterator& it) {
    while (!it.finished) {
        if (!it.wrapped) {
            if (it.index < usedEnd()) {
                if (CorePlayer* p = items_[it.index++]) return p;
                continue;
            }
            it.wrapped = true;
            it.index = 0;
        }
        if (it.index < it.origin && it.index < capacity_) {
            if (CorePlayer* p = items_[it.index++]) return p;
            continue;
        }
        it.finished = 1;
    }
    return nullptr;
}

void PlayerRegistry::endIteration() {
    if (--iterating_ == 0 && hasHoles_) compact();
}

namespace {
std::atomic<PlayerRegistry*> processRegistry{nullptr};
}

PlayerRegistry* playerRegistry() {
    return processRegistry.load(std::memory_order_acquire);
}

void setPlayerRegistry(PlayerRegistry* registry) {
    processRegistry.store(registry, std::memory_order_release);
}

bool registerPlayer(CorePlayer* player) {
    CriticalSectionGuard guard(&playerRegistryLock());
    PlayerRegistry* registry = playerRegistry();
    return registry && registry->add(player);
}

void unregisterPlayer(CorePlayer* player) {
    CriticalSectionGuard guard(&playerRegistryLock());
    if (PlayerRegistry* registry = playerRegistry()) registry->remove(player);
}

} // namespace player
