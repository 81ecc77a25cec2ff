// The element ranges of a buffer not yet uploaded: half-open ranges in a
// singly linked list. The buffer is complete when the list is empty.
#pragma once

#include <cstdint>

namespace player {

class UploadRangeSet {
public:
    UploadRangeSet() = default;
    ~UploadRangeSet() { clear(); }
    UploadRangeSet(const UploadRangeSet&) = delete;
    UploadRangeSet& operator=(const UploadRangeSet&) = delete;

    // One range [0, total).
    void reset(uint32_t total);
    // Removes [start, start + count), trimming, splitting or deleting
    // ranges; false (nothing changed) when the range passes the total.
    bool markUploaded(uint32_t start, uint32_t count);
    bool complete() const { return head_ == nullptr; }
    uint32_t total() const { return total_; }
    // The number of ranges left (for tests and statistics).
    uint32_t rangeCount() const;
    // Range i as start and end; false past the last.
    bool range(uint32_t i, uint32_t* start, uint32_t* end) const;

private:
    struct Node {
        uint32_t start;
        uint32_t end;
        Node* next;
    };
    void clear();
    uint32_t total_ = 0;
    Node* head_ = nullptr;
};

} // namespace player
