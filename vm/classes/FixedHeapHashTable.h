// A chained hash table outside every collected heap, for the tables that
// worker threads share (isolates by descriptor, their threads, shared
// properties). Nodes and buckets come from the system allocator; the hooks
// say how keys hash and compare and what happens to an entry that leaves.
// The table has no lock of its own: its owner guards it.
#pragma once

#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "gc/GCHeap.h"
#include "gc/SystemAlloc.h"

namespace qvmplus {

template <class K, class V>
class FixedHeapHashTable {
public:
    struct Node {
        Node* next;
        K key;
        V value;
    };

    // Visits every entry; the table hands `each` a copy of the value (for a
    // counted handle one reference more for the call).
    class Iterator {
    public:
        virtual void each(const K& key, V value) = 0;
        virtual ~Iterator() = default;
    };

    // A failed bucket allocation leaves the table with no buckets.
    explicit FixedHeapHashTable(int32_t capacity) : capacity_(capacity) { init(); }

private:
    void init() {
        if (capacity_ > 0) {
            buckets_ = allocateBuckets(capacity_);
            if (buckets_ == nullptr)
                capacity_ = 0;
            else
                for (int32_t i = 0; i < capacity_; ++i) buckets_[i] = nullptr;
        } else {
            capacity_ = 0;
        }
    }

public:
    // Subclasses with their own dispose call clear in their destructor.
    virtual ~FixedHeapHashTable() {
        clear();
        freeBuckets(buckets_);
        buckets_ = nullptr;
    }
    FixedHeapHashTable(const FixedHeapHashTable&) = delete;
    FixedHeapHashTable& operator=(const FixedHeapHashTable&) = delete;

    int32_t count() const { return count_; }
    int32_t capacity() const { return capacity_; }

    // False when the table has no buckets or no node could be made. An
    // existing key has its old pair disposed and replaced.
    bool put(const K& key, const V& value) {
        if (buckets_ == nullptr) return false;
        Node** head = &buckets_[indexOf(key, capacity_)];
        for (Node* n = *head; n; n = n->next) {
            if (equals(n->key, key)) {
                dispose(n->key, n->value);
                n->key = key;
                n->value = value;
                return true;
            }
        }
        Node* n = allocateNode();
        if (n == nullptr) return false;
        n->key = key;
        n->value = value;
        n->next = *head;
        *head = n;
        ++count_;
        if (count_ >= capacity_ / 2) grow();
        return true;
    }

    // True and out set to a copy of the stored value when present.
    bool get(const K& key, V& out) const {
        if (Node* n = find(key)) {
            out = n->value;
            return true;
        }
        return false;
    }
    // The stored value in place, or null; valid while the table is unchanged.
    V* lookup(const K& key) const {
        Node* n = find(key);
        return n ? &n->value : nullptr;
    }
    bool contains(const K& key) const { return find(key) != nullptr; }

    bool remove(const K& key) {
        if (buckets_ == nullptr) return false;
        for (Node** link = &buckets_[indexOf(key, capacity_)]; *link; link = &(*link)->next) {
            Node* n = *link;
            if (!equals(n->key, key)) continue;
            *link = n->next;
            dispose(n->key, n->value);
            freeNode(n);
            --count_;
            return true;
        }
        return false;
    }

    void clear() {
        if (buckets_ == nullptr) return;
        for (int32_t i = 0; i < capacity_; ++i) {
            while (Node* n = buckets_[i]) {
                buckets_[i] = n->next;
                dispose(n->key, n->value);
                freeNode(n);
            }
        }
        count_ = 0;
    }

    // The next node is read after `each` returns: `each` must not remove the
    // entry it is given.
    void forEach(Iterator& iterator) const {
        if (count_ == 0 || buckets_ == nullptr) return;
        for (int32_t i = 0; i < capacity_; ++i)
            for (Node* n = buckets_[i]; n; n = n->next) iterator.each(n->key, n->value);
    }

protected:
    virtual Node* allocateNode() {
        void* p = HXgc::systemMalloc(sizeof(Node), HXgc::kSystemZero | HXgc::kSystemCanFail);
        return p ? new (p) Node{} : nullptr;
    }
    virtual void freeNode(Node* node) {
        if (node == nullptr) return;
        node->~Node();
        HXgc::systemFree(node);
    }
    virtual Node** allocateBuckets(int32_t n) {
        if (n >= (1 << 30)) HXgc::GCHeap::abortObjectTooLarge();
        return static_cast<Node**>(HXgc::systemMalloc(sizeof(Node*) * size_t(n), HXgc::kSystemCanFail));
    }
    virtual void freeBuckets(Node** buckets) {
        if (buckets) HXgc::systemFree(buckets);
    }
    virtual uint32_t hash(const K& key) const {
        if constexpr (std::is_pointer_v<K>)
            return uint32_t(reinterpret_cast<uintptr_t>(key) >> 3);
        else
            return uint32_t(key) >> 3;
    }
    virtual bool equals(const K& stored, const K& key) const { return stored == key; }
    virtual void dispose(K& key, V& value) {
        (void)key;
        (void)value;
    }

private:
    uint32_t indexOf(const K& key, int32_t capacity) const { return hash(key) % uint32_t(capacity); }

    Node* find(const K& key) const {
        if (buckets_ == nullptr) return nullptr;
        for (Node* n = buckets_[indexOf(key, capacity_)]; n; n = n->next)
            if (equals(n->key, key)) return n;
        return nullptr;
    }

    // Doubles the buckets; when that fails the table keeps its size.
    void grow() {
        int32_t newCapacity = capacity_ * 2;
        Node** fresh = allocateBuckets(newCapacity);
        if (fresh == nullptr) return;
        for (int32_t i = 0; i < newCapacity; ++i) fresh[i] = nullptr;
        for (int32_t i = 0; i < capacity_; ++i) {
            Node* n = buckets_[i];
            while (n) {
                Node* next = n->next;
                Node** head = &fresh[indexOf(n->key, newCapacity)];
                n->next = *head;
                *head = n;
                n = next;
            }
        }
        freeBuckets(buckets_);
        buckets_ = fresh;
        capacity_ = newCapacity;
    }

    Node** buckets_ = nullptr;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
};

} // namespace qvmplus
