#include <algorithm>
#include <cassert>

#include "gc/GC.h"
#include "gc/GCRoot.h"
#include "gc/SystemAlloc.h"
#include "player/core/CoreLists.h"
#include "player/core/DisplayListManager.h"
#include "player/core/ScriptThreadList.h"

namespace player {

// ---- Display lists

void CoreListIterator::init(DisplayListManager* list, bool registerWalk) {
    finish();
    list_ = list;
    current_ = list->head_;
    registered_ = registerWalk;
    if (registerWalk)
        list->iterators_.push_back(this);
    else
        ++list->unregistered_;
}

DisplayList* CoreListIterator::next() {
    auto* element = static_cast<const DisplayListManager::Element*>(current_);
    if (!element) return nullptr;
    current_ = element->next;
    return element->item;
}

void CoreListIterator::restart() {
    if (list_) current_ = list_->head_;
}

void CoreListIterator::finish() {
    if (!list_) return;
    if (registered_) {
        auto& its = list_->iterators_;
        its.erase(std::remove(its.begin(), its.end(), this), its.end());
    } else {
        --list_->unregistered_;
    }
    list_ = nullptr;
    current_ = nullptr;
    registered_ = false;
}

DisplayListManager::~DisplayListManager() {
    // Walks still registered end here; they must not read the list again.
    for (CoreListIterator* it : iterators_) {
        it->list_ = nullptr;
        it->current_ = nullptr;
        it->registered_ = false;
    }
    while (head_) {
        Element* next = head_->next;
        delete head_;
        head_ = next;
    }
}

void DisplayListManager::endRegisteredWalks() {
    for (CoreListIterator* it : iterators_) it->current_ = nullptr;
}

void DisplayListManager::add(DisplayList* list) {
    endRegisteredWalks();
    head_ = new Element{list, head_};
}

bool DisplayListManager::remove(DisplayList* list) {
    if (!head_) return false;
    // An unregistered walk would go on reading the freed element.
    assert(unregistered_ == 0 && "display list removed under an unregistered walk");
    endRegisteredWalks();
    for (Element** link = &head_; *link; link = &(*link)->next) {
        if ((*link)->item != list) continue;
        Element* gone = *link;
        *link = gone->next;
        delete gone;
        return true;
    }
    return false;
}

bool DisplayListManager::contains(const DisplayList* list) const {
    for (const Element* e = head_; e; e = e->next)
        if (e->item == list) return true;
    return false;
}

// ---- Timeline lists

ScriptThreadList::~ScriptThreadList() {
    for (ScriptThreadListIterator* w = walkers_; w; w = w->nextWalker_) {
        w->list_ = nullptr;
        w->current_ = nullptr;
    }
    while (head_) {
        Node* next = head_->next;
        delete head_;
        head_ = next;
    }
    index_.clear();
}

ScriptThreadList::Node* ScriptThreadList::add(ScriptThread* timeline) {
    head_ = new Node{timeline, head_, nullptr};
    if (head_->next) head_->next->previous = head_;
    Node*& newest = index_[timeline];
    if (newest) ++repeatedAdds_;
    newest = head_;
    return head_;
}

void ScriptThreadList::removeNode(Node* node) {
    if (!node) return;
    for (ScriptThreadListIterator* w = walkers_; w; w = w->nextWalker_)
        if (w->current_ == node) w->current_ = node->next;
    if (node->previous)
        node->previous->next = node->next;
    else if (head_ == node)
        head_ = node->next;
    else
        return; // not of this list
    if (node->next) node->next->previous = node->previous;
    const auto found = index_.find(node->timeline);
    if (found != index_.end() && found->second == node) {
        index_.erase(found);
        if (repeatedAdds_ > 0) {
            // An older node of the same timeline is its newest now.
            for (Node* n = node->next; n; n = n->next)
                if (n->timeline == node->timeline) {
                    index_[n->timeline] = n;
                    --repeatedAdds_;
                    break;
                }
        }
    } else if (repeatedAdds_ > 0) {
        --repeatedAdds_;
    }
    delete node;
}

ScriptThreadList::Node* ScriptThreadList::find(const ScriptThread* timeline) const {
    const auto found = index_.find(timeline);
    return found == index_.end() ? nullptr : found->second;
}

bool ScriptThreadList::remove(const ScriptThread* timeline) {
    Node* node = find(timeline);
    if (!node) return false;
    removeNode(node);
    return true;
}

int32_t ScriptThreadList::count() const {
    int32_t n = 0;
    for (Node* node = head_; node; node = node->next) ++n;
    return n;
}

int32_t ScriptThreadList::walkers() const {
    int32_t n = 0;
    for (ScriptThreadListIterator* w = walkers_; w; w = w->nextWalker_) ++n;
    return n;
}

void ScriptThreadListIterator::init(ScriptThreadList* list) {
    finish();
    list_ = list;
    current_ = list->head_;
    nextWalker_ = list->walkers_;
    list->walkers_ = this;
}

ScriptThread* ScriptThreadListIterator::next() {
    if (!current_) return nullptr;
    ScriptThread* timeline = current_->timeline;
    current_ = current_->next;
    return timeline;
}

void ScriptThreadListIterator::finish() {
    if (!list_) return;
    for (ScriptThreadListIterator** link = &list_->walkers_; *link; link = &(*link)->nextWalker_) {
        if (*link != this) continue;
        *link = nextWalker_;
        break;
    }
    list_ = nullptr;
    current_ = nullptr;
    nextWalker_ = nullptr;
}

// ---- Running average

void RunningAverage::add(uint32_t sample, uint32_t limit) {
    if (limit != 0 && limit < sample) return;
    if (position_ == 8) {
        std::fill(std::begin(samples_), std::end(samples_), sample);
        sum_ = sample * 8;
        position_ = 0;
        return;
    }
    sum_ = sum_ - samples_[position_] + sample;
    samples_[position_] = sample;
    position_ = (position_ + 1) & 7;
}

// ---- Sorted map

struct HeapSortedMap::Root : HXgc::GCRoot {
    Root(HXgc::GC* gc, HeapSortedMap* map) : HXgc::GCRoot(gc, true), map(map) {}
    bool gcTrace(HXgc::GC* gc, size_t) override {
        for (void* value : map->values_)
            if (value) gc->tracePointer(value);
        return false;
    }
    HeapSortedMap* map;
};

HeapSortedMap::HeapSortedMap(HXgc::GC* gc, int32_t keyCapacity, int32_t valueCapacity) {
    keys_.reserve(size_t(std::max(keyCapacity, 0)));
    values_.reserve(size_t(std::max(valueCapacity, 0)));
    root_ = std::make_unique<Root>(gc, this);
}

HeapSortedMap::~HeapSortedMap() = default;

int32_t HeapSortedMap::find(int32_t key) const {
    int32_t low = 0, high = int32_t(keys_.size()) - 1;
    while (low <= high) {
        const int32_t mid = low + (high - low) / 2;
        if (keys_[size_t(mid)] < key)
            low = mid + 1;
        else if (keys_[size_t(mid)] > key)
            high = mid - 1;
        else
            return mid;
    }
    return ~low;
}

void* HeapSortedMap::put(int32_t key, void* value) {
    const int32_t at = find(key);
    if (at >= 0) {
        void* old = values_[size_t(at)];
        values_[size_t(at)] = value;
        return old;
    }
    const size_t place = size_t(~at);
    keys_.insert(keys_.begin() + ptrdiff_t(place), key);
    values_.insert(values_.begin() + ptrdiff_t(place), value);
    return value;
}

void* HeapSortedMap::remove(int32_t key) {
    const int32_t at = find(key);
    if (at < 0) return nullptr;
    void* old = values_[size_t(at)];
    keys_.erase(keys_.begin() + at);
    values_.erase(values_.begin() + at);
    return old;
}

// ---- Word array

WordArray::WordArray() : data_(new uintptr_t[8]()), capacity_(8) {
    lock_.init();
}

WordArray::~WordArray() {
    if (ownsData_) delete[] data_;
}

void WordArray::resize(uint32_t count) {
    if (count > capacity_) {
        uint64_t capacity = count;
        if (capacity_ != 0 && count_ != 0) {
            const uint64_t step = uint64_t(capacity_) * 2;
            capacity = (uint64_t(count) / step + 1) * step;
        }
        auto* words = new uintptr_t[size_t(capacity)]();
        std::copy(data_, data_ + count_, words);
        if (ownsData_) delete[] data_;
        data_ = words;
        capacity_ = uint32_t(capacity);
        ownsData_ = true;
    }
    if (count > count_) std::fill(data_ + count_, data_ + count, uintptr_t(0));
    count_ = count;
}

// ---- Arrays of texts

void freeTextArray(char** texts) {
    if (!texts) return;
    for (char** t = texts; *t; ++t) HXgc::systemFree(*t);
    HXgc::systemFree(texts);
}

void freeTextArray(char** texts, int32_t count) {
    if (!texts) return;
    for (int32_t i = 0; i < count && texts[i]; ++i) HXgc::systemFree(texts[i]);
    HXgc::systemFree(texts);
}

// ---- Shared objects

SharedObjectList::~SharedObjectList() {
    while (head_) {
        Node* next = head_->next;
        delete head_;
        head_ = next;
    }
}

SharedObjectList::Node* SharedObjectList::add(void* first, void* second) {
    head_ = new Node{first, second, head_};
    return head_;
}

void SharedObjectList::remove(Node* node) {
    for (Node** link = &head_; *link; link = &(*link)->next) {
        if (*link != node) continue;
        *link = node->next;
        delete node;
        return;
    }
}

int32_t SharedObjectList::count() const {
    int32_t n = 0;
    for (Node* node = head_; node; node = node->next) ++n;
    return n;
}

void SharedObjectList::sweepUnmarked() {
    for (Node** link = &head_; *link;) {
        Node* node = *link;
        const bool kept = node->second && HXgc::GC::isMarked(node->second) &&
                          (!node->first || HXgc::GC::isMarked(node->first));
        if (kept) {
            link = &node->next;
        } else {
            *link = node->next;
            delete node;
        }
    }
}

void SharedObjectList::forgetObject(const void* object) {
    for (Node** link = &head_; *link;) {
        Node* node = *link;
        if (node->first == object || node->second == object) {
            *link = node->next;
            delete node;
        } else {
            link = &node->next;
        }
    }
}

void SharedObjectWalker::init(SharedObjectList* list) {
    current_ = list->head();
    first_ = current_ ? current_->first : nullptr;
    second_ = current_ ? current_->second : nullptr;
    firstCall_ = true;
}

SharedObjectList::Node* SharedObjectWalker::next() {
    if (firstCall_) {
        firstCall_ = false;
        return current_;
    }
    if (!current_) return nullptr;
    current_ = current_->next;
    first_ = current_ ? current_->first : nullptr;
    second_ = current_ ? current_->second : nullptr;
    return current_;
}

} // namespace player
