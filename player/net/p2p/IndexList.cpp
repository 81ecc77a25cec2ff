#include "player/net/p2p/IndexList.h"

#include <cstring>

#include "player/foundation/FixedMalloc.h"

namespace rtmfp {

namespace {
void ignoreElement(void*) {}
} // namespace

IndexList::IndexList(ElementCallback retain, ElementCallback release)
    : retain_(retain ? retain : ignoreElement), release_(release ? release : ignoreElement), nodes_(inline_) {
    std::memset(inline_, 0, sizeof inline_);
    nodes_[0] = {0, 0, nullptr, 0};
    nodes_[1] = {1, 1, nullptr, kFree};
    addFreeNodes();
}

IndexList::~IndexList() {
    // The virtual removeAt is this class's own here: a subclass's part is
    // gone already, and its accounting with it.
    clear();
    if (nodes_ != inline_) player::fixedAllocFree(nodes_);
}

void IndexList::addFreeNodes() {
    int32_t limit = capacity_ < initialised_ + 16 ? capacity_ : initialised_ + 16;
    if (limit <= initialised_) return;
    for (int32_t i = initialised_; i < limit; ++i) nodes_[i] = {i + 1, i - 1, nullptr, kFree};
    int32_t lastFree = nodes_[1].previous;
    nodes_[initialised_].previous = lastFree;
    nodes_[lastFree].next = initialised_;
    nodes_[limit - 1].next = 1;
    nodes_[1].previous = limit - 1;
    initialised_ = limit;
}

int IndexList::reserve(int32_t n) {
    if (n < 0 || n > INT32_MAX - 2) return 0;
    int32_t needed = n + 2;
    if (capacity_ >= needed) return 1;
    int32_t grown = needed > 16 ? needed : 16;
    Node* fresh;
    if (nodes_ == inline_) {
        fresh = static_cast<Node*>(player::fixedAllocAlloc(size_t(grown), sizeof(Node)));
        if (!fresh) return 0;
        std::memcpy(fresh, inline_, sizeof inline_);
    } else {
        fresh = static_cast<Node*>(player::fixedAllocRealloc(nodes_, size_t(grown) * sizeof(Node)));
        if (!fresh) return 0;
    }
    nodes_ = fresh;
    capacity_ = grown;
    return 1;
}

int32_t IndexList::takeFreeNode() {
    if (nodes_[1].next == 1) {
        if (initialised_ >= capacity_) {
            int64_t wanted = int64_t(capacity_) * 3 / 2;
            if (wanted > INT32_MAX - 2 || !reserve(int32_t(wanted))) return -1;
        }
        addFreeNodes();
        if (nodes_[1].next == 1) return -1;
    }
    int32_t index = nodes_[1].next;
    unlink(index);
    return index;
}

void IndexList::unlink(int32_t index) {
    Node& node = nodes_[index];
    nodes_[node.previous].next = node.next;
    nodes_[node.next].previous = node.previous;
}

void IndexList::linkAfter(int32_t index, int32_t at) {
    int32_t following = nodes_[at].next;
    nodes_[index].previous = at;
    nodes_[index].next = following;
    nodes_[at].next = index;
    nodes_[following].previous = index;
}

int32_t IndexList::insert(void* element, int32_t index, int after) {
    if (index < 0 || index >= initialised_ || (nodes_[index].flags & kFree)) return -1;
    int32_t fresh = takeFreeNode();
    if (fresh < 0) return -1;
    nodes_[fresh].element = element;
    nodes_[fresh].flags = 0;
    linkAfter(fresh, after ? index : nodes_[index].previous);
    ++count_;
    retain_(element);
    return fresh;
}

int IndexList::removeAt(int32_t index) {
    if (index <= 0 || index >= initialised_ || (nodes_[index].flags & kFree)) return 0;
    unlink(index);
    --count_;
    void* element = nodes_[index].element;
    nodes_[index].element = nullptr;
    nodes_[index].flags = kFree;
    linkAfter(index, nodes_[1].previous);
    release_(element);
    return 1;
}

void IndexList::clear() {
    while (nodes_[0].next > 0) removeAt(nodes_[0].next);
}

int IndexList::isValidIndex(int32_t index) const {
    return index >= 0 && index < initialised_ && !(nodes_[index].flags & kFree);
}

int32_t IndexList::next(int32_t index) const {
    return isValidIndex(index) ? nodes_[index].next : -1;
}

int32_t IndexList::previous(int32_t index) const {
    return isValidIndex(index) ? nodes_[index].previous : -1;
}

void* IndexList::at(int32_t index) const {
    return isValidIndex(index) ? nodes_[index].element : nullptr;
}

int32_t IndexList::indexOf(const void* element) const {
    for (int32_t i = nodes_[0].next; i != 0; i = nodes_[i].next)
        if (nodes_[i].element == element) return i;
    return -1;
}

int IndexList::moveToFront(int32_t index) {
    if (index == 0) return 1;
    if (!isValidIndex(index)) return 0;
    unlink(index);
    linkAfter(index, 0);
    return 1;
}

int IndexList::moveToBack(int32_t index) {
    if (index == 0) return 1;
    if (!isValidIndex(index)) return 0;
    unlink(index);
    linkAfter(index, nodes_[0].previous);
    return 1;
}

int IndexList::rotateToEnd(int32_t index) {
    if (index == 0) return 1;
    if (!isValidIndex(index)) return 0;
    unlink(0);
    linkAfter(0, index);
    return 1;
}

int IndexList::appendAll(const IndexList* other) {
    if (!other) return 0;
    for (int32_t i = other->nodes_[0].next; i != 0; i = other->nodes_[i].next)
        if (insert(other->nodes_[i].element, 0, 0) < 0) return 0;
    return 1;
}

ObjectList::ObjectList() : IndexList(nullptr, releaseObject) {}

void* ObjectList::add(void* element) {
    if (element) append(element);
    return element;
}

SizedList::SizedList(ElementCallback retain, ElementCallback release, SizeFunction size)
    : IndexList(retain, release), size_(size) {}

int32_t SizedList::insert(void* element, int32_t index, int after) {
    int32_t fresh = IndexList::insert(element, index, after);
    if (fresh > 0) total_ += size_(element);
    return fresh;
}

int SizedList::removeAt(int32_t index) {
    if (index == 0 || !isValidIndex(index)) return 0;
    total_ -= size_(at(index));
    return IndexList::removeAt(index);
}

} // namespace rtmfp
