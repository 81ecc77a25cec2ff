// The library's ordered collection: a skip list ordered by a less function
// and searched with an equal function over the elements' keys, holding
// element pointers that it retains and releases through callbacks.
//
// Among elements that tie in the order the search finds the first that the
// equal function accepts. A new element goes in front of the first equal one
// (in a list that allows duplicates) or replaces it (in a set); one that only
// ties goes behind the tying elements and is linked on level 0 alone, which
// keeps long runs of ties from skewing the levels. Levels are drawn with
// probability 1/3 each, at most 20, the top level growing by at most one an
// insertion.
#pragma once

#include <cstdint>

#include "player/net/p2p/Comparators.h"
#include "player/net/p2p/IndexList.h"
#include "player/net/p2p/ParkMillerRandom.h"
#include "player/net/p2p/RefObject.h"

namespace rtmfp {

// The order of a collection; each operation answers non-zero for true.
class Comparator : public RefObject {
public:
    virtual int less(const void* a, const void* b) = 0;
    virtual int equal(const void* a, const void* b) = 0;
};

// The comparator of two plain functions, called with (a, b).
class FunctionComparator : public Comparator {
public:
    FunctionComparator(KeyFunction less, KeyFunction equal) : less_(less), equal_(equal) {}
    int less(const void* a, const void* b) override { return less_(a, b); }
    int equal(const void* a, const void* b) override { return equal_(a, b); }

private:
    KeyFunction less_;
    KeyFunction equal_;
};

using ElementVisitor = int (*)(void* element, void* context);

class SortedList : public RefObject {
public:
    static constexpr int32_t kMaxLevels = 20;

    // A list made without both functions (or comparator) holds nothing: its
    // insertions answer 0 and its searches find nothing.
    SortedList(KeyFunction less, KeyFunction equal, ElementCallback retain, ElementCallback release);
    // Any comparator; retainIt makes the list hold (and release) a reference.
    SortedList(Comparator* comparator, int retainIt, ElementCallback retain, ElementCallback release);
    ~SortedList() override;

    virtual const void* keyOf(void* element) const { return element; }

    int insertWithKey(const void* key, void* element);
    int insert(void* element) { return insertWithKey(keyOf(element), element); }
    void* find(const void* key) const;
    int contains(const void* key) const { return find(key) != nullptr; }
    int remove(const void* key);
    // The same search, matching only the node whose key is this very pointer.
    int removeElement(const void* key);
    int removeFirst();
    void* first() const;
    int32_t count() const { return count_; }
    void clear();

    // In order while fn answers non-zero; the collection must not change
    // meanwhile. Answers fn's last answer (non-zero when empty).
    int forEach(ElementVisitor fn, void* context) const;
    // Over a snapshot held with retain/release, while fn answers exactly 1:
    // the collection may change freely meanwhile.
    int forEachSafe(ElementVisitor fn, void* context, ElementCallback retain, ElementCallback release) const;
    int copyTo(IndexList* list) const;

    int32_t topLevel() const { return top_; }
    int isUsable() const { return comparator_ != nullptr; }

protected:
    SortedList(KeyFunction less, KeyFunction equal, ElementCallback retain, ElementCallback release,
               int unique);

private:
    struct Node;
    struct Path {
        Node* at[kMaxLevels];
        bool passedTie;
    };
    Node* search(const void* key, bool identity, Path& path) const;
    int removeFound(const void* key, bool identity);
    void unlinkNode(Node* node, Path& path);
    void init(ElementCallback retain, ElementCallback release);
    static Node* allocateNode(int32_t height);

    Comparator* comparator_ = nullptr;
    // The comparator, when this list made it or was given it to hold.
    Ref<Comparator> heldComparator_;
    bool unique_ = false;
    ElementCallback retain_ = nullptr;
    ElementCallback release_ = nullptr;
    int32_t count_ = 0;
    int32_t top_ = 0;
    Node* header_ = nullptr;
    ParkMillerRandom random_;
};

// Unique keys: an equal element replaces the one it meets.
class SortedSet : public SortedList {
public:
    SortedSet(KeyFunction less, KeyFunction equal, ElementCallback retain, ElementCallback release)
        : SortedList(less, equal, retain, release, 1) {}
};

} // namespace rtmfp
