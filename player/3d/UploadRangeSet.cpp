#include "player/3d/UploadRangeSet.h"

namespace player {

void UploadRangeSet::clear() {
    while (head_) {
        Node* next = head_->next;
        delete head_;
        head_ = next;
    }
}

void UploadRangeSet::reset(uint32_t total) {
    clear();
    total_ = total;
    if (total) head_ = new Node{0, total, nullptr};
}

bool UploadRangeSet::markUploaded(uint32_t start, uint32_t count) {
    // Checked in 64 bits, so that start + count cannot wrap.
    if (start > total_ || uint64_t(start) + count > total_) return false;
    if (count == 0) return true;
    const uint32_t end = start + count;
    Node** link = &head_;
    while (Node* n = *link) {
        if (n->end <= start || n->start >= end) {
            link = &n->next;
            continue;
        }
        if (start <= n->start && end >= n->end) { // covered: delete
            *link = n->next;
            delete n;
            continue;
        }
        if (start > n->start && end < n->end) { // inside: split
            n->next = new Node{end, n->end, n->next};
            n->end = start;
            return true;
        }
        if (start <= n->start)
            n->start = end; // trims the front
        else
            n->end = start; // trims the back
        link = &n->next;
    }
    return true;
}

uint32_t UploadRangeSet::rangeCount() const {
    uint32_t n = 0;
    for (Node* p = head_; p; p = p->next) n++;
    return n;
}

bool UploadRangeSet::range(uint32_t i, uint32_t* start, uint32_t* end) const {
    Node* p = head_;
    while (p && i--) p = p->next;
    if (!p) return false;
    *start = p->start;
    *end = p->end;
    return true;
}

} // namespace player
