#include "player/net/p2p/SortedList.h"

#include <cstddef>

#include "player/foundation/FixedMalloc.h"

namespace rtmfp {

struct SortedList::Node {
    void* element;
    int32_t height;
    // height + 1 of them are allocated.
    Node* next[kMaxLevels];
};

namespace {

void ignoreSortedElement(void*) {}

} // namespace

SortedList::SortedList(KeyFunction less, KeyFunction equal, ElementCallback retain, ElementCallback release)
    : SortedList(less, equal, retain, release, 0) {}

SortedList::SortedList(KeyFunction less, KeyFunction equal, ElementCallback retain, ElementCallback release,
                       int unique)
    : unique_(unique != 0) {
    if (less && equal) {
        comparator_ = new FunctionComparator(less, equal);
        heldComparator_ = Ref<Comparator>::adopt(comparator_);
    }
    init(retain, release);
}

SortedList::SortedList(Comparator* comparator, int retainIt, ElementCallback retain, ElementCallback release)
    : comparator_(comparator), heldComparator_(retainIt ? comparator : nullptr) {
    init(retain, release);
}

void SortedList::init(ElementCallback retain, ElementCallback release) {
    retain_ = retain ? retain : ignoreSortedElement;
    release_ = release ? release : ignoreSortedElement;
    header_ = static_cast<Node*>(player::fixedAllocAlloc(1, sizeof(Node)));
    header_->height = kMaxLevels - 1;
}

SortedList::~SortedList() {
    clear();
    player::fixedAllocFree(header_);
}

SortedList::Node* SortedList::search(const void* key, bool identity, Path& path) const {
    Node* x = header_;
    // The node that stopped the walk on one level often stops it on the
    // next level down as well: it is not compared twice.
    Node* stopper = nullptr;
    for (int32_t level = top_; level >= 0; --level) {
        for (Node* next = x->next[level]; next && next != stopper; next = x->next[level]) {
            if (!comparator_->less(keyOf(next->element), key)) {
                stopper = next;
                break;
            }
            x = next;
        }
        path.at[level] = x;
    }
    path.passedTie = false;
    for (Node* node = path.at[0]->next[0]; node; node = node->next[0]) {
        const void* nodeKey = keyOf(node->element);
        if (comparator_->less(key, nodeKey)) return nullptr;
        if (identity ? nodeKey == key : comparator_->equal(nodeKey, key) != 0) return node;
        path.at[0] = node;
        path.passedTie = true;
    }
    return nullptr;
}

int SortedList::insertWithKey(const void* key, void* element) {
    if (!comparator_) return 0;
    Path path;
    Node* found = search(key, false, path);
    if (found && unique_) {
        void* old = found->element;
        retain_(element);
        found->element = element;
        release_(old);
        return 1;
    }
    int32_t height = 0;
    if (!path.passedTie) {
        while (height < kMaxLevels - 1 && random_.next() < ParkMillerRandom::maxValue() / 3) ++height;
        if (height > top_) height = top_ + 1;
    }
    Node* node = allocateNode(height);
    if (!node) return 0;
    if (height > top_) {
        path.at[height] = header_;
        top_ = height;
    }
    node->element = element;
    retain_(element);
    for (int32_t level = 0; level <= height; ++level) {
        node->next[level] = path.at[level]->next[level];
        path.at[level]->next[level] = node;
    }
    ++count_;
    return 1;
}

void* SortedList::find(const void* key) const {
    if (!comparator_) return nullptr;
    Path path;
    Node* found = search(key, false, path);
    return found ? found->element : nullptr;
}

void SortedList::unlinkNode(Node* node, Path& path) {
    for (int32_t level = 0; level <= node->height; ++level) {
        // A node found past ties may have those ties in front of it on its
        // upper levels as well.
        Node* before = path.at[level];
        while (before->next[level] != node) before = before->next[level];
        before->next[level] = node->next[level];
    }
    void* element = node->element;
    player::fixedAllocFree(node);
    --count_;
    while (top_ > 0 && !header_->next[top_]) --top_;
    release_(element);
}

int SortedList::removeFound(const void* key, bool identity) {
    if (!comparator_) return 0;
    Path path;
    Node* found = search(key, identity, path);
    if (!found) return 0;
    unlinkNode(found, path);
    return 1;
}

int SortedList::remove(const void* key) {
    return removeFound(key, false);
}

int SortedList::removeElement(const void* key) {
    return removeFound(key, true);
}

int SortedList::removeFirst() {
    Node* node = header_->next[0];
    if (!node) return 0;
    Path path;
    for (int32_t level = 0; level < kMaxLevels; ++level) path.at[level] = header_;
    unlinkNode(node, path);
    return 1;
}

void* SortedList::first() const {
    return header_->next[0] ? header_->next[0]->element : nullptr;
}

void SortedList::clear() {
    Node* node = header_->next[0];
    for (int32_t level = 0; level < kMaxLevels; ++level) header_->next[level] = nullptr;
    count_ = 0;
    top_ = 0;
    while (node) {
        Node* following = node->next[0];
        void* element = node->element;
        player::fixedAllocFree(node);
        release_(element);
        node = following;
    }
}

int SortedList::forEach(ElementVisitor fn, void* context) const {
    int answer = 1;
    for (Node* node = header_->next[0]; node; node = node->next[0]) {
        answer = fn(node->element, context);
        if (!answer) break;
    }
    return answer;
}

int SortedList::forEachSafe(ElementVisitor fn, void* context, ElementCallback retain,
                            ElementCallback release) const {
    IndexList snapshot(retain, release);
    for (Node* node = header_->next[0]; node; node = node->next[0])
        if (snapshot.append(node->element) < 0) return 0;
    int answer = 1;
    while (snapshot.count() > 0) {
        answer = fn(snapshot.first(), context);
        snapshot.removeFirst();
        if (answer != 1) break;
    }
    return answer;
}

int SortedList::copyTo(IndexList* list) const {
    for (Node* node = header_->next[0]; node; node = node->next[0])
        if (list->append(node->element) < 0) return 0;
    return 1;
}

SortedList::Node* SortedList::allocateNode(int32_t height) {
    size_t size = offsetof(Node, next) + size_t(height + 1) * sizeof(Node*);
    auto* node = static_cast<Node*>(player::fixedAllocAlloc(1, size));
    if (node) node->height = height;
    return node;
}

} // namespace rtmfp
