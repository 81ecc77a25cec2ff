// The player's list of display lists (one per window or view) and the
// iterator that walks it. A walk whose body can run script or remove a
// display list registers its iterator: a removal then ends every registered
// walk at its next step. Removing while an unregistered walk runs is a
// programming error, caught by a debug check.
#pragma once

#include <cstdint>
#include <vector>

namespace player {

class DisplayList;
class DisplayListManager;

class CoreListIterator {
public:
    CoreListIterator() = default;
    ~CoreListIterator() { finish(); }
    CoreListIterator(const CoreListIterator&) = delete;
    CoreListIterator& operator=(const CoreListIterator&) = delete;

    // Starts at the list's head; a registered walk is repaired by removals.
    void init(DisplayListManager* list, bool registerWalk);
    // The next display list, or null at the end.
    DisplayList* next();
    void restart();
    // Unregisters a registered walk; nothing for an unregistered one.
    void finish();
    bool isRegistered() const { return registered_; }

private:
    friend class DisplayListManager;
    struct Element;
    DisplayListManager* list_ = nullptr;
    const void* current_ = nullptr;
    bool registered_ = false;
};

class DisplayListManager {
public:
    DisplayListManager() = default;
    ~DisplayListManager();
    DisplayListManager(const DisplayListManager&) = delete;
    DisplayListManager& operator=(const DisplayListManager&) = delete;

    // The new display list becomes the head.
    void add(DisplayList* list);
    // Unlinks the element that holds list; false when it holds none.
    bool remove(DisplayList* list);
    bool contains(const DisplayList* list) const;
    bool isEmpty() const { return head_ == nullptr; }
    // Forgets the registered iterators (the player is going away).
    void destroyIterators() { iterators_.clear(); }
    int32_t registeredWalks() const { return int32_t(iterators_.size()); }
    // Walks in progress that did not register (counted by the debug check).
    int32_t unregisteredWalks() const { return unregistered_; }

private:
    friend class CoreListIterator;
    struct Element {
        DisplayList* item;
        Element* next;
    };
    void endRegisteredWalks();

    Element* head_ = nullptr;
    std::vector<CoreListIterator*> iterators_;
    int32_t unregistered_ = 0;
};

class CorePlayer;
// The display lists of player, for code that needs nothing else of it.
DisplayListManager& displayListsOf(CorePlayer& player);

} // namespace player
