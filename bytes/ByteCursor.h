// A bounded reader over bytes held elsewhere. Its one failure rule: a read
// that would pass the end reads nothing, answers 0 (or an empty view), and
// sets a failure that stays set; every later read answers 0 as well. A
// caller reads a whole record and checks failed() once. The position never
// passes the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bytes/ByteOrder.h"

namespace bytes {

class ByteCursor {
public:
    ByteCursor() = default;
    ByteCursor(const void* data, size_t size)
        : data_(static_cast<const uint8_t*>(data)), size_(data ? size : 0) {}
    explicit ByteCursor(std::string_view text) : ByteCursor(text.data(), text.size()) {}

    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    size_t position() const { return pos_; }
    // The bytes at the position.
    const uint8_t* current() const { return data_ + pos_; }
    size_t remaining() const { return size_ - pos_; }
    bool atEnd() const { return pos_ >= size_; }
    bool failed() const { return failed_; }
    // Whether n more bytes can be read (false once failed).
    bool fits(size_t n) const { return !failed_ && n <= size_ - pos_; }
    // Marks the cursor failed, as a read past the end would: for a value
    // that was read but is not acceptable.
    void fail() { failed_ = true; }

    // Moves to an absolute position; past the end fails (position kept).
    bool seek(size_t position) {
        if (failed_ || position > size_) return failFalse();
        pos_ = position;
        return true;
    }
    bool skip(size_t n) {
        if (!fits(n)) return failFalse();
        pos_ += n;
        return true;
    }

    uint8_t u8() { return uint8_t(take(1, true)); }
    uint16_t be16() { return uint16_t(take(2, true)); }
    uint32_t be24() { return uint32_t(take(3, true)); }
    uint32_t be32() { return uint32_t(take(4, true)); }
    uint64_t be64() { return take(8, true); }
    uint16_t le16() { return uint16_t(take(2, false)); }
    uint32_t le24() { return uint32_t(take(3, false)); }
    uint32_t le32() { return uint32_t(take(4, false)); }
    uint64_t le64() { return take(8, false); }

    // n bytes in place (null when they are not all there, or n is 0).
    const uint8_t* bytes(size_t n) {
        if (!fits(n)) return failNull();
        const uint8_t* p = data_ + pos_;
        pos_ += n;
        return n ? p : nullptr;
    }
    // Copies n bytes out; on failure the destination is left as it was.
    bool copy(void* out, size_t n) {
        const uint8_t* p = bytes(n);
        if (!p) return n == 0 && !failed_;
        for (size_t i = 0; i < n; ++i) static_cast<uint8_t*>(out)[i] = p[i];
        return true;
    }
    std::string_view text(size_t n) {
        const uint8_t* p = bytes(n);
        return p ? std::string_view(reinterpret_cast<const char*>(p), n) : std::string_view();
    }
    // The next n bytes as a cursor of their own, this cursor moved past
    // them (an empty, failed cursor when they are not all there).
    ByteCursor sub(size_t n) {
        const uint8_t* p = bytes(n);
        ByteCursor c(p, p ? n : 0);
        if (failed_) c.failed_ = true;
        return c;
    }
    // The next byte when it is below limit, the position moved past it;
    // false, with nothing read and nothing failed, otherwise (at the end or
    // once failed too).
    bool takeBelow(uint8_t limit, uint8_t& out) {
        if (failed_ || pos_ >= size_ || data_[pos_] >= limit) return false;
        out = data_[pos_++];
        return true;
    }
    // A byte ahead of the position without moving (0 past the end, which
    // does not fail).
    uint8_t peek(size_t ahead = 0) const {
        return !failed_ && ahead < size_ - pos_ ? data_[pos_ + ahead] : 0;
    }

private:
    uint64_t take(int n, bool bigEndian) {
        const uint8_t* p = bytes(size_t(n));
        return !p ? 0 : bigEndian ? loadBe(p, n) : loadLe(p, n);
    }
    bool failFalse() {
        failed_ = true;
        return false;
    }
    const uint8_t* failNull() {
        failed_ = true;
        return nullptr;
    }

    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t pos_ = 0;
    bool failed_ = false;
};

} // namespace bytes
