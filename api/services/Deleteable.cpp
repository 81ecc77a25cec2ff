#include "api/services/Deleteable.h"

#include <mutex>
#include <vector>

namespace player::runtime {

namespace {

std::mutex& deleteableLock() {
    static std::mutex lock;
    return lock;
}

// Made on first use, freed by the teardown.
std::vector<Deleteable*>*& deleteableList() {
    static std::vector<Deleteable*>* list = nullptr;
    return list;
}

} // namespace

Deleteable::Deleteable() {
    std::lock_guard<std::mutex> hold(deleteableLock());
    auto*& list = deleteableList();
    if (!list) list = new std::vector<Deleteable*>();
    list->push_back(this);
}

Deleteable::~Deleteable() {
    // Leaves the list when deleted by anyone else than the teardown (which
    // has cleared the slot first).
    std::lock_guard<std::mutex> hold(deleteableLock());
    if (auto* list = deleteableList())
        for (Deleteable*& slot : *list)
            if (slot == this) slot = nullptr;
}

void deleteAllDeleteables() {
    std::vector<Deleteable*>* list;
    {
        std::lock_guard<std::mutex> hold(deleteableLock());
        list = deleteableList();
        deleteableList() = nullptr;
    }
    if (!list) return;
    // Objects made while the list is walked land in a new list, freed by
    // the next teardown.
    for (Deleteable*& slot : *list) {
        Deleteable* object = slot;
        slot = nullptr;
        delete object;
    }
    delete list;
}

size_t deleteableCount() {
    std::lock_guard<std::mutex> hold(deleteableLock());
    size_t n = 0;
    if (auto* list = deleteableList())
        for (Deleteable* slot : *list) n += slot != nullptr;
    return n;
}

} // namespace player::runtime
