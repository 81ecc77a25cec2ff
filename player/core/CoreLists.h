// The small containers of the player core: the running average of the
// frame timing, the sorted integer map of touch points (values are managed
// objects, kept alive by the map), the locked word array, the shared-object
// list with its walker, and the freeing of text and object arrays.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/foundation/PlatformCriticalSection.h"

namespace HXgc {
class GC;
class GCRoot;
} // namespace HXgc

namespace player {

// The average of the last eight samples.
class RunningAverage {
public:
    // A sample above a non-zero limit is discarded. The first sample fills
    // all eight slots.
    void add(uint32_t sample, uint32_t limit);
    uint32_t sum() const { return sum_; }
    uint32_t average() const { return sum_ / 8; }
    bool isEmpty() const { return position_ == 8; }
    void clear() { *this = RunningAverage(); }

private:
    uint32_t sum_ = 0;
    int32_t position_ = 8;
    uint32_t samples_[8] = {};
};

// Ascending 32-bit keys with parallel managed values.
class HeapSortedMap {
public:
    HeapSortedMap(HXgc::GC* gc, int32_t keyCapacity, int32_t valueCapacity);
    ~HeapSortedMap();
    HeapSortedMap(const HeapSortedMap&) = delete;
    HeapSortedMap& operator=(const HeapSortedMap&) = delete;

    // The key's index, or the one's complement of its insertion point.
    int32_t find(int32_t key) const;
    // The replaced value of an existing key, else the new value.
    void* put(int32_t key, void* value);
    // Removes a key; its value, or null.
    void* remove(int32_t key);
    int32_t size() const { return int32_t(keys_.size()); }
    int32_t keyAt(int32_t index) const { return keys_[size_t(index)]; }
    void* valueAt(int32_t index) const { return values_[size_t(index)]; }

private:
    struct Root;
    std::vector<int32_t> keys_;
    std::vector<void*> values_;
    std::unique_ptr<Root> root_;
};

// Words with their own lock for the users that share them across threads.
class WordArray {
public:
    WordArray();
    ~WordArray();
    WordArray(const WordArray&) = delete;
    WordArray& operator=(const WordArray&) = delete;

    // Grows to the count: the count itself for an empty array, else the
    // smallest multiple of twice the old capacity above it. New words are 0.
    void resize(uint32_t count);
    uintptr_t* data() { return data_; }
    uint32_t count() const { return count_; }
    uint32_t capacity() const { return capacity_; }
    PlatformCriticalSection& lock() { return lock_; }

private:
    uintptr_t* data_ = nullptr;
    uint32_t count_ = 0;
    uint32_t capacity_ = 0;
    bool ownsData_ = true;
    PlatformCriticalSection lock_;
};

// Frees each text (systemFree) up to the first null, then the array.
void freeTextArray(char** texts);
// The same stopping at count or at the first null.
void freeTextArray(char** texts, int32_t count);

// An array of owned objects, deleted with it.
template <class T>
class ObjectArray {
public:
    ObjectArray() = default;
    ~ObjectArray() {
        for (T* object : objects_) delete object;
    }
    ObjectArray(const ObjectArray&) = delete;
    ObjectArray& operator=(const ObjectArray&) = delete;
    void add(T* object) { objects_.push_back(object); }
    size_t size() const { return objects_.size(); }
    T* at(size_t i) const { return objects_[i]; }

private:
    std::vector<T*> objects_;
};

// The player's shared objects: each entry pairs the object that holds the
// data with the script object that shows it (either may be absent). The
// collector's sweep drops the entries whose objects die.
class SharedObjectList {
public:
    struct Node {
        void* first;
        void* second;
        Node* next;
    };
    SharedObjectList() = default;
    ~SharedObjectList();
    SharedObjectList(const SharedObjectList&) = delete;
    SharedObjectList& operator=(const SharedObjectList&) = delete;

    Node* add(void* first, void* second);
    void remove(Node* node);
    Node* head() const { return head_; }
    int32_t count() const;
    // Drops the entries a sweep would free: kept only while the second
    // object is marked and the first is absent or marked.
    void sweepUnmarked();
    // Drops every entry that refers to the object.
    void forgetObject(const void* object);

private:
    Node* head_ = nullptr;
};

// Walks a shared-object list; callers take the next node before they
// delete the current one.
class SharedObjectWalker {
public:
    void init(SharedObjectList* list);
    SharedObjectList::Node* next();
    void* first() const { return first_; }
    void* second() const { return second_; }

private:
    SharedObjectList::Node* current_ = nullptr;
    void* first_ = nullptr;
    void* second_ = nullptr;
    bool firstCall_ = false;
};

} // namespace player
