// A handle of a counted byte buffer that several owners share. Adopted data
// is owned by the record (freed with std::free when the last handle goes)
// and charged to the collector's external memory until then.
#pragma once

#include <cstdint>

namespace HXgc {
class GC;
}

namespace player {

class SharedBufferRef {
public:
    // gc: the collector adopted data is charged to (none: not charged).
    explicit SharedBufferRef(HXgc::GC* gc = nullptr);
    SharedBufferRef(const SharedBufferRef& other);
    SharedBufferRef& operator=(const SharedBufferRef& other);
    ~SharedBufferRef();

    // A new record of data (not owned) replaces the current one; negative
    // lengths are ignored.
    void set(const uint8_t* data, int32_t length);
    // The same, and the record owns data (a std::malloc block), charging
    // its length (0 for 2147483647) to the collector.
    void adopt(uint8_t* data, int32_t length);
    // The data of an owned record that only this handle refers to, which
    // the caller then owns; the handle is left empty. Otherwise null and
    // nothing changes.
    uint8_t* take();

    const uint8_t* data() const { return record_ ? record_->data : nullptr; }
    int32_t length() const { return record_ ? record_->length : 0; }
    int32_t references() const { return record_ ? record_->references : 0; }
    bool owned() const { return record_ && record_->owned; }

private:
    struct Record {
        uint8_t* data;
        int32_t length;
        bool owned;
        HXgc::GC* gc;
        uint32_t charged;
        int32_t references;
    };
    void replace(uint8_t* data, int32_t length, bool owned);
    static void release(Record* record);

    Record* record_ = nullptr;
    HXgc::GC* gc_;
};

} // namespace player
