// Operations on existing strings: equality, comparison, hashing, search,
// numeric names, substrings, concatenation and case mapping. None of them
// changes text that an existing string can see.
#include <cstring>

#include "gc/HeapAbortRequest.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/String.h"
#include "vm/core/StringCore.h"
#include "vm/core/UnicodeUtils.h"

namespace qvmplus {

using HXgc::GC;
using HXgc::GCBlockHeader;
using HXgc::GCHeap;

namespace {

template <class A, class B>
bool unitsEqual(const A* a, const B* b, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (char16_t(a[i]) != char16_t(b[i])) return false;
    return true;
}

inline int32_t step(int32_t h, uint32_t unit) {
    return int32_t((h >> 28) ^ int32_t(uint32_t(h) << 4) ^ int32_t(unit));
}

template <class T>
int32_t hashUnits(const T* units, int32_t n) {
    int32_t h = 0;
    for (int32_t i = 0; i < n; ++i) h = step(h, units[i]);
    return h;
}

// Copies n units of width fromWidth into to (of width toWidth >= fromWidth).
inline void copyUnits(void* to, int32_t toWidth, const void* from, int32_t fromWidth, int32_t n) {
    if (toWidth == fromWidth) {
        std::memcpy(to, from, size_t(n) << toWidth);
        return;
    }
    auto* out = static_cast<char16_t*>(to);
    auto* in = static_cast<const uint8_t*>(from);
    for (int32_t i = 0; i < n; ++i) out[i] = in[i];
}

inline int32_t clamp(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

} // namespace

// ---- Equality and matching

bool String::equals(const String* a, const String* b) {
    if (a == b) return true;
    int32_t n = a->length_;
    if (n != b->length_) return false;
    if (a->is8Bit()) {
        if (b->is8Bit()) return std::memcmp(a->text8(), b->text8(), size_t(n)) == 0;
        return unitsEqual(a->text8(), b->text16(), n);
    }
    if (b->is8Bit()) return unitsEqual(a->text16(), b->text8(), n);
    return std::memcmp(a->text16(), b->text16(), size_t(n) * 2) == 0;
}

bool String::equalsUTF16(const char16_t* units, int32_t count) const {
    if (count != length_) return false;
    return is8Bit() ? unitsEqual(text8(), units, count) : unitsEqual(text16(), units, count);
}

bool String::matchesLatin1(const char* bytes, int32_t count) const {
    if (count < 0) count = checkedStrlen(bytes);
    if (count != length_) return false;
    auto* b = reinterpret_cast<const uint8_t*>(bytes);
    return is8Bit() ? std::memcmp(text8(), b, size_t(count)) == 0 : unitsEqual(text16(), b, count);
}

bool String::matchesLatin1At(const char* bytes, int32_t count, int32_t position) const {
    if (!bytes || position >= length_) return false;
    if (position < 0) position = 0;
    if (count < 0) count = checkedStrlen(bytes);
    if (int64_t(position) + count > length_) return false;
    auto* b = reinterpret_cast<const uint8_t*>(bytes);
    for (int32_t i = 0; i < count; ++i)
        if (codeUnitAt(position + i) != b[i]) return false;
    return true;
}

bool String::matchesLatin1NoCaseAt(const char* bytes, int32_t count, int32_t position) const {
    if (!bytes || position >= length_) return false;
    if (position < 0) position = 0;
    if (count < 0) count = checkedStrlen(bytes);
    if (int64_t(position) + count > length_) return false;
    auto* b = reinterpret_cast<const uint8_t*>(bytes);
    for (int32_t i = 0; i < count; ++i)
        if (unicodeToUpper(codeUnitAt(position + i)) != unicodeToUpper(b[i])) return false;
    return true;
}

int32_t String::compare(const String* other, int32_t start, int32_t limit) const {
    if (other == this) return 0;
    if (start >= other->length_) return length_ == 0 ? 0 : -1;
    if (limit < 1 || limit > other->length_) limit = other->length_;
    int32_t n = length_ < limit ? length_ : limit;
    for (int32_t i = 0; i < n; ++i) {
        int32_t d = int32_t(other->codeUnitAt(start + i)) - int32_t(codeUnitAt(i));
        if (d) return d;
    }
    int32_t r = limit - length_;
    return r > 0 ? 1 : (r < 0 ? -1 : 0);
}

// ---- Hashing

int32_t String::hashCode() const {
    return is8Bit() ? hashUnits(text8(), length_) : hashUnits(text16(), length_);
}

int32_t String::hashLatin1(const char* bytes, int32_t count) {
    if (count < 0) count = checkedStrlen(bytes);
    return hashUnits(reinterpret_cast<const uint8_t*>(bytes), count);
}

int32_t String::hashUTF16(const char16_t* units, int32_t count) {
    if (count < 0) count = utf16Length(units);
    return hashUnits(units, count);
}

int32_t String::hashOfUint(uint32_t value) {
    uint32_t divisor = 1;
    while (value / divisor >= 10) divisor *= 10;
    int32_t h = 0;
    for (; divisor; divisor /= 10) h = step(h, '0' + (value / divisor) % 10);
    return h;
}

// ---- Search

int32_t String::indexOfCharCode(char16_t unit, int32_t start, int32_t end) const {
    end = clamp(end, 0, length_);
    if (start < 0) start = 0;
    if (start >= end) return -1;
    if (is8Bit()) {
        if (unit > 0xFF) return -1;
        const void* hit = std::memchr(text8() + start, unit, size_t(end - start));
        return hit ? int32_t(static_cast<const uint8_t*>(hit) - text8()) : -1;
    }
    const char16_t* t = text16();
    for (int32_t i = start; i < end; ++i)
        if (t[i] == unit) return i;
    return -1;
}

namespace {
template <class A, class B>
int32_t searchForward(const A* s, int32_t from, int32_t last, const B* sub, int32_t m) {
    const char16_t first = sub[0];
    for (int32_t p = from; p <= last; ++p)
        if (char16_t(s[p]) == first && unitsEqual(s + p + 1, sub + 1, m - 1)) return p;
    return -1;
}
template <class A, class B>
int32_t searchBackward(const A* s, int32_t from, const B* sub, int32_t m) {
    const char16_t first = sub[0];
    for (int32_t p = from; p >= 0; --p)
        if (char16_t(s[p]) == first && unitsEqual(s + p + 1, sub + 1, m - 1)) return p;
    return -1;
}
} // namespace

int32_t String::indexOfString(const String* sub, int32_t start) const {
    if (!sub) return -1;
    start = clamp(start, 0, length_);
    int32_t m = sub->length_;
    if (m == 0) return start;
    if (m > length_) return -1;
    if (m == 1) return indexOfCharCode(sub->codeUnitAt(0), start, length_);
    int32_t last = length_ - m;
    if (is8Bit())
        return sub->is8Bit() ? searchForward(text8(), start, last, sub->text8(), m)
                             : searchForward(text8(), start, last, sub->text16(), m);
    return sub->is8Bit() ? searchForward(text16(), start, last, sub->text8(), m)
                         : searchForward(text16(), start, last, sub->text16(), m);
}

int32_t String::lastIndexOfString(const String* sub, int32_t start) const {
    if (!sub || start < 0) return -1;
    int32_t m = sub->length_;
    if (m == 0) return start < length_ ? start : length_;
    if (m > length_) return -1;
    int32_t from = start < length_ - m ? start : length_ - m;
    if (is8Bit())
        return sub->is8Bit() ? searchBackward(text8(), from, sub->text8(), m)
                             : searchBackward(text8(), from, sub->text16(), m);
    return sub->is8Bit() ? searchBackward(text16(), from, sub->text8(), m)
                         : searchBackward(text16(), from, sub->text16(), m);
}

int32_t String::findLatin1(const char* bytes, int32_t count, int32_t start, int32_t end) const {
    if (!bytes) return -1;
    end = clamp(end, 0, length_);
    if (start < 0) start = 0;
    if (start >= end) return -1;
    if (count < 0) count = checkedStrlen(bytes);
    if (count == 0) return start;
    if (end - start < count) return -1;
    auto* b = reinterpret_cast<const uint8_t*>(bytes);
    return is8Bit() ? searchForward(text8(), start, end - count, b, count)
                    : searchForward(text16(), start, end - count, b, count);
}

bool String::isWhitespace() const {
    for (int32_t i = 0; i < length_; ++i) {
        char16_t u = codeUnitAt(i);
        if (u != 0x09 && u != 0x0A && u != 0x0D && u != 0x20) return false;
    }
    return true;
}

// ---- Numeric names

bool String::toArrayIndex(uint32_t& out) {
    if (flags_ & kNotArrayIndex) return false;
    if (flags_ & (kCachesInteger | kCachesIndex)) {
        out = uint32_t(reinterpret_cast<uintptr_t>(master_));
        return true;
    }
    uint64_t value = 0;
    bool ok = length_ > 0 && length_ <= 10 && !(length_ > 1 && codeUnitAt(0) == '0');
    for (int32_t i = 0; ok && i < length_; ++i) {
        char16_t u = codeUnitAt(i);
        if (u < '0' || u > '9') ok = false;
        value = value * 10 + (u - '0');
    }
    if (!ok || value >= 0xFFFFFFFFull) {
        flags_ |= kNotArrayIndex | kNotIntegerAtom;
        return false;
    }
    if (value >= 0x10000000) flags_ |= kNotIntegerAtom;
    if (!isDependent()) {
        flags_ |= kCachesIndex;
        master_ = reinterpret_cast<String*>(uintptr_t(value));
    }
    out = uint32_t(value);
    return true;
}

uintptr_t String::toIntegerAtom() {
    if (flags_ & kNotIntegerAtom) return 0;
    if (flags_ & kCachesInteger) return (reinterpret_cast<uintptr_t>(master_) << 3) | 6;
    uint64_t value = 0;
    bool ok = length_ > 0 && length_ <= 10 && !(length_ > 1 && codeUnitAt(0) == '0');
    for (int32_t i = 0; ok && i < length_; ++i) {
        char16_t u = codeUnitAt(i);
        if (u < '0' || u > '9') {
            ok = false;
            break;
        }
        value = value * 10 + (u - '0');
        if (value >= 0x10000000) ok = false;
    }
    if (!ok) {
        flags_ |= kNotIntegerAtom;
        return 0;
    }
    if (!isDependent()) {
        // The index cache holds the same value for these texts.
        flags_ |= kCachesInteger;
        master_ = reinterpret_cast<String*>(uintptr_t(value));
    }
    return (uintptr_t(value) << 3) | 6;
}

// ---- Substrings

String* String::newDependent(String* master, int32_t unitOffset, int32_t length, uint32_t flags) {
    GC* gc = gcOf(master);
    String* s = allocateObject(gc, length, flags);
    s->buffer_ = uintptr_t(unitOffset) << (flags & kWidth16);
    gc->barrierStoreRC(s, &s->master_, master);
    return s;
}

String* String::substringInt(int32_t start, int32_t end) {
    start = clamp(start, 0, length_);
    end = clamp(end, 0, length_);
    if (start == 0 && end == length_) return this;
    StringCore* core = coreOf(this);
    if (core && core->emptyString()) {
        if (start >= end) return core->emptyString();
        if (end == start + 1) {
            char16_t u = codeUnitAt(start);
            if (u <= 0x7F) return core->charString(u);
        }
    } else if (start > end) {
        end = start;
    }
    String* root = this;
    if (isDependent()) {
        int32_t offset = int32_t(buffer_ >> width());
        start += offset, end += offset;
        root = master_;
    }
    return newDependent(root, start, end - start, (root->flags_ & (kWidth16 | kPureAscii)) | kKindDependent);
}

String* String::substrInt(int32_t start, int32_t length) {
    auto normalise = [this](int64_t p) -> int32_t {
        if (p < 0) return int32_t(p + length_ > 0 ? p + length_ : 0);
        return int32_t(p > length_ ? length_ : p);
    };
    int32_t s = normalise(start);
    int32_t n = normalise(length);
    int64_t end = int64_t(s) + n;
    return substringInt(s, int32_t(end < length_ ? end : length_));
}

// ---- Concatenation

String* String::appendBuffer(String* left, const String* right, const void* text, int32_t count,
                             int32_t rightWidth) {
    if (count <= 0) return left;
    if (right) text = right->text();
    const int32_t leftLength = left->length_;
    if (leftLength == 0 && count == 1) {
        char16_t u =
            rightWidth ? static_cast<const char16_t*>(text)[0] : static_cast<const uint8_t*>(text)[0];
        if (u < 0x80)
            if (StringCore* core = coreOf(left); core && core->emptyString()) return core->charString(u);
    }
    if (int64_t(leftLength) + count > INT32_MAX) {
        HXgc::noteAbortRequest(uint64_t(leftLength) + uint64_t(count));
        HXgc::GC::abortObjectTooLarge();
    }
    const int32_t leftWidth = left->width();
    const int32_t newWidth = leftWidth > rightWidth ? leftWidth : rightWidth;

    String* root = left->isDependent() ? left->master_ : left;
    if (rightWidth <= leftWidth && !root->isStatic()) {
        int32_t spare = root->spareRoom();
        if (spare >= count) {
            const uint32_t usable = GCBlockHeader::of(reinterpret_cast<const void*>(root->buffer_))->size;
            int64_t slack = int64_t(usable >> leftWidth) - (int64_t(root->length_) + spare);
            int32_t leftOffset = left->isDependent() ? int32_t(left->buffer_ >> leftWidth) : 0;
            bool atUsedEnd =
                left->isDependent() ? int64_t(leftOffset) + leftLength == root->length_ + slack : slack == 0;
            if (atUsedEnd) {
                char* end =
                    reinterpret_cast<char*>(root->buffer_) + ((size_t(leftOffset) + leftLength) << leftWidth);
                copyUnits(end, leftWidth, text, rightWidth, count);
                root->setSpare(spare - count);
                return left->newDependent(root, leftOffset, leftLength + count,
                                          (root->flags_ & kWidth16) | kKindDependent);
            }
        }
    }

    int64_t total = int64_t(leftLength) + count;
    int64_t target = total <= 31 ? 32 : 2 * total;
    if (target > INT32_MAX) {
        HXgc::noteAbortRequest(uint64_t(target) << newWidth);
        HXgc::GC::abortObjectTooLarge();
    }
    int64_t extra = target - total;
    if (extra > 0x3FFFFF) extra = 0x3FFFFF;
    String* s = createDynamic(gcOf(left), nullptr, int32_t(total), newWidth, false, int32_t(extra));
    char* out = reinterpret_cast<char*>(s->buffer_);
    copyUnits(out, newWidth, left->text(), leftWidth, leftLength);
    copyUnits(out + (size_t(leftLength) << newWidth), newWidth, text, rightWidth, count);
    keepAlive(left);
    keepAlive(right);
    return s;
}

String* String::appendString(String* left, const String* right) {
    if (!right || right->length_ == 0) return left;
    return appendBuffer(left, right, right->text(), right->length_, right->width());
}

String* String::concatenate(String* left, String* right) {
    if (!left || left->length_ == 0) return right;
    return appendString(left, right);
}

// ---- Case mapping

String* String::caseMap(char16_t (*map)(char16_t)) {
    if (length_ == 0) return this;
    int32_t w = width();
    if (w == 0 && std::memchr(text8(), 0xFF, size_t(length_))) w = 1;
    String* s = createDynamic(gcOf(this), nullptr, length_, w, false, 0);
    bool changed = false;
    if (w == 0) {
        const uint8_t* in = text8();
        auto* out = const_cast<uint8_t*>(s->text8());
        for (int32_t i = 0; i < length_; ++i) {
            char16_t m = map(in[i]);
            changed |= m != in[i];
            out[i] = uint8_t(m);
        }
    } else {
        auto* out = const_cast<char16_t*>(s->text16());
        for (int32_t i = 0; i < length_; ++i) {
            char16_t u = codeUnitAt(i);
            char16_t m = map(u);
            changed |= m != u;
            out[i] = m;
        }
    }
    // An unchanged text keeps the receiver; the new string is left
    // unreferenced for the next reap.
    return changed ? s : this;
}

String* String::toLowerCase() {
    return caseMap(unicodeToLower);
}
String* String::toUpperCase() {
    return caseMap(unicodeToUpper);
}

// ---- Output

PrintWriter& String::printTo(PrintWriter& writer) const {
    if (is8Bit() && isPureAscii()) {
        writer.writeBytes(reinterpret_cast<const char*>(text8()), size_t(length_));
        return writer;
    }
    for (int32_t i = 0; i < length_; ++i) writer.writeCodePoint(codeUnitAt(i));
    return writer;
}

} // namespace qvmplus
