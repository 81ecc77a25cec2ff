// The library's sequence container: a doubly linked list whose nodes live in
// one array and are named by their index in it. An index stays valid while
// its element is listed, so holders keep indexes, not pointers. Node 0 is the
// sentinel of the element ring (next(0) is the first element, 0 ends a walk);
// node 1 heads the ring of free nodes. The first four nodes live inside the
// object, so a list of up to two elements allocates nothing; the array grows
// by half plus two (4, 16, 26, 41, ...), and free nodes enter the free ring at
// most 16 at a time. A removed index is handed out again only after every
// other free node has been used.
#pragma once

#include <cstdint>

#include "player/net/p2p/RefObject.h"

namespace rtmfp {

using ElementCallback = void (*)(void* element);

class IndexList : public RefObject {
public:
    // Null callbacks do nothing.
    IndexList(ElementCallback retain, ElementCallback release);
    ~IndexList() override;

    // The new node's index (at least 2), or −1: index must name a node in
    // use (0 included); after = 1 links behind it, 0 in front of it.
    virtual int32_t insert(void* element, int32_t index, int after);
    // Refuses 0, an index out of range and a free node.
    virtual int removeAt(int32_t index);

    int32_t append(void* element) { return insert(element, 0, 0); }
    int32_t prepend(void* element) { return insert(element, 0, 1); }
    int32_t insertAfter(void* element, int32_t index) { return insert(element, index, 1); }
    int32_t insertBefore(void* element, int32_t index) { return insert(element, index, 0); }

    int remove(int32_t index) { return removeAt(index); }
    int removeFirst() { return removeAt(initialised_ > 0 ? nodes_[0].next : -1); }
    int removeLast() { return removeAt(initialised_ > 0 ? nodes_[0].previous : -1); }
    void clear();

    int32_t next(int32_t index) const;
    int32_t previous(int32_t index) const;
    void* at(int32_t index) const;
    void* first() const { return nodes_[nodes_[0].next].element; }
    void* last() const { return nodes_[nodes_[0].previous].element; }
    int32_t count() const { return count_; }
    int32_t indexOf(const void* element) const;
    int isValidIndex(int32_t index) const;
    int32_t capacity() const { return capacity_; }

    int moveToFront(int32_t index);
    int moveToBack(int32_t index);
    // Moves the sentinel behind the given node: the cyclic order stays and
    // the given element becomes the last.
    int rotateToEnd(int32_t index);

    // Appends each element of other (not this list) through insert; 0 at
    // the first failure.
    int appendAll(const IndexList* other);
    // Room for n elements (n + 2 nodes).
    int reserve(int32_t n);

private:
    struct Node {
        int32_t next;
        int32_t previous;
        void* element;
        int32_t flags; // bit 0: free
    };
    static constexpr int32_t kFree = 1;
    static constexpr int32_t kInlineNodes = 4;

    void addFreeNodes();
    int32_t takeFreeNode();
    void unlink(int32_t index);
    void linkAfter(int32_t index, int32_t at);

    int32_t capacity_ = kInlineNodes;
    int32_t initialised_ = 2;
    int32_t count_ = 0;
    ElementCallback retain_;
    ElementCallback release_;
    Node* nodes_;
    Node inline_[kInlineNodes];
};

// Adopts the caller's reference to each element and releases it on the
// way out.
class ObjectList : public IndexList {
public:
    ObjectList();
    // Appends a non-null element and answers it; null is ignored.
    void* add(void* element);
};

// Keeps the running total of a size function over its elements.
class SizedList : public IndexList {
public:
    using SizeFunction = int32_t (*)(void* element);
    SizedList(ElementCallback retain, ElementCallback release, SizeFunction size);

    int32_t insert(void* element, int32_t index, int after) override;
    int removeAt(int32_t index) override;
    int32_t total() const { return total_; }

private:
    SizeFunction size_;
    int32_t total_ = 0;
};

} // namespace rtmfp
