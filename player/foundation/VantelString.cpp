#include "player/foundation/VantelString.h"

#include <cstring>

#include "gc/GCHeap.h"
#include "gc/SystemAlloc.h"
#include "player/foundation/CStringUtils.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/PlayerMath.h"
#include "player/foundation/TextEncodings.h"
#include "vm/core/NumberUtils.h"
#include "vm/core/UTF8StringCopy.h"

namespace player {

namespace {

char* allocateText(int64_t bytes) {
    if (bytes > INT32_MAX) HXgc::GCHeap::abortObjectTooLarge();
    return static_cast<char*>(HXgc::systemMalloc(size_t(bytes)));
}

bool isUrlSafe(uint8_t b) {
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9');
}

} // namespace

VantelString::VantelString(const char* s) {
    assignRange(s, -1);
}

VantelString::VantelString(const VantelString& other) {
    assignCopy(other);
}

VantelString::VantelString(VantelString&& other) noexcept
    : text_(other.text_), length_(other.length_), capacity_(other.capacity_) {
    other.text_ = nullptr;
    other.length_ = other.capacity_ = 0;
}

VantelString& VantelString::operator=(const VantelString& other) {
    if (this != &other) assignCopy(other);
    return *this;
}

VantelString& VantelString::operator=(VantelString&& other) noexcept {
    if (this != &other) {
        clear();
        text_ = other.text_;
        length_ = other.length_;
        capacity_ = other.capacity_;
        other.text_ = nullptr;
        other.length_ = other.capacity_ = 0;
    }
    return *this;
}

VantelString VantelString::withCapacity(int n) {
    VantelString s;
    if (n > 0) {
        s.text_ = allocateText(n);
        s.text_[0] = 0;
        s.capacity_ = n;
    }
    return s;
}

VantelString VantelString::fromScriptString(qvmplus::String* s) {
    qvmplus::UTF8StringCopy copy(s);
    VantelString result;
    result.assignRange(copy.c_str(), copy.length);
    return result;
}

VantelString VantelString::substring(const VantelString& source, int first, int end) {
    VantelString result;
    if (end == -1) end = source.length_ - 1;
    if (first < 0 || first >= source.length_ || end >= source.length_ || end < first) return result;
    result.assignRange(source.text_ + first, end - first + 1);
    return result;
}

bool VantelString::ownsBuffer() const {
    return text_ && text_ != sharedEmptyText();
}

void VantelString::assignCopy(const VantelString& other) {
    if (this == &other) return;
    if (!other.text_) {
        clear();
        return;
    }
    assignRange(other.text_, other.length_);
}

void VantelString::assignRange(const char* s, int n) {
    int count = 0;
    if (s) {
        if (n < 0) {
            count = int(std::strlen(s));
        } else {
            const void* nul = std::memchr(s, 0, size_t(n));
            count = nul ? int(static_cast<const char*>(nul) - s) : n;
        }
    }
    if (count == 0) {
        clear();
        text_ = sharedEmptyText();
        capacity_ = 1;
        return;
    }
    if (ownsBuffer() && capacity_ >= count + 1) {
        std::memmove(text_, s, size_t(count));
    } else {
        char* fresh = allocateText(int64_t(count) + 1);
        std::memcpy(fresh, s, size_t(count));
        clear();
        text_ = fresh;
        capacity_ = count + 1;
    }
    text_[count] = 0;
    length_ = count;
}

void VantelString::clear() {
    if (ownsBuffer()) HXgc::systemFree(text_);
    text_ = nullptr;
    length_ = capacity_ = 0;
}

void VantelString::truncate(int pos) {
    if (pos >= 0 && pos < length_) {
        text_[pos] = 0;
        length_ = pos;
    }
}

void VantelString::reserveMore(int n) {
    if (int64_t(length_) + n + 1 < capacity_) return;
    int64_t grown = capacity_ < 1024 ? int64_t(length_) + n + 257 : int64_t(length_) + n + capacity_ / 2 + 1;
    char* fresh = allocateText(grown);
    if (text_)
        std::memcpy(fresh, text_, size_t(length_) + 1);
    else
        fresh[0] = 0;
    if (ownsBuffer()) HXgc::systemFree(text_);
    text_ = fresh;
    capacity_ = int(grown);
}

void VantelString::appendChar(int c) {
    reserveMore(0);
    text_[length_++] = char(c);
    text_[length_] = 0;
}

void VantelString::append(const char* s) {
    if (s) appendRange(s, int(std::strlen(s)));
}

void VantelString::appendRange(const char* s, int max) {
    if (!s || max <= 0) return;
    const void* nul = std::memchr(s, 0, size_t(max));
    int n = nul ? int(static_cast<const char*>(nul) - s) : max;
    if (n == 0) return;
    // The source may lie inside this string's own buffer.
    if (s >= text_ && s < text_ + capacity_ && ownsBuffer()) {
        VantelString copy;
        copy.assignRange(s, n);
        appendRange(copy.text_, n);
        return;
    }
    reserveMore(n);
    std::memcpy(text_ + length_, s, size_t(n));
    length_ += n;
    text_[length_] = 0;
}

void VantelString::appendInt(int value, int radix) {
    if (radix < 2 || radix > 36) return;
    char digits[40];
    int n = 0;
    uint64_t magnitude;
    bool negative = false;
    if (radix == 10 && value < 0) {
        negative = true;
        magnitude = uint64_t(-int64_t(value));
    } else {
        magnitude = uint32_t(value);
    }
    do {
        digits[n++] = "0123456789abcdefghijklmnopqrstuvwxyz"[magnitude % uint64_t(radix)];
        magnitude /= uint64_t(radix);
    } while (magnitude);
    if (negative) digits[n++] = '-';
    while (n > 0) appendChar(digits[--n]);
}

void VantelString::appendZeroPadded(int value, int width) {
    VantelString number;
    number.appendInt(value, 10);
    for (int i = number.length_; i < width; ++i) appendChar('0');
    append(number);
}

void VantelString::appendThreeChars(const char* s) {
    char three[3] = {s[0], s[1], s[2]};
    for (char c : three) appendChar(c);
}

void VantelString::appendHexByte(int b) {
    appendChar(hexDigitUpper(b >> 4));
    appendChar(hexDigitUpper(b));
}

void VantelString::appendNumber(double value) {
    char buffer[qvmplus::NumberUtils::kDoubleToStringBufferSize];
    int n = qvmplus::NumberUtils::doubleToChars(value, 0, 15, buffer);
    if (n > 0) appendRange(buffer, n);
}

void VantelString::format(const char* fmt, ...) {
    clear();
    va_list args;
    va_start(args, fmt);
    appendFormatV(fmt, args);
    va_end(args);
}

void VantelString::appendFormat(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    appendFormatV(fmt, args);
    va_end(args);
}

void VantelString::appendFormatV(const char* fmt, va_list args) {
    if (!fmt) return;
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%') {
            appendChar(*p);
            continue;
        }
        char directive = *++p;
        switch (directive) {
        case 0:
            return;
        case '%':
            appendChar('%');
            break;
        case '2':
            appendZeroPadded(va_arg(args, int), 2);
            break;
        case '3':
            appendThreeChars(va_arg(args, const char*));
            break;
        case 'b':
            append(va_arg(args, int) ? "t" : "f");
            break;
        case 'c':
            appendChar(va_arg(args, int));
            break;
        case 'd':
            appendInt(va_arg(args, int), 10);
            break;
        case 'f':
            appendNumber(va_arg(args, double));
            break;
        case 'p': {
            // Pointers are machine words here.
            uintptr_t word = reinterpret_cast<uintptr_t>(va_arg(args, const void*));
            append("0x");
            char digits[2 * sizeof(uintptr_t)];
            int n = 0;
            do {
                digits[n++] = "0123456789abcdef"[word & 15];
                word >>= 4;
            } while (word);
            while (n > 0) appendChar(digits[--n]);
            break;
        }
        case 's':
            append(va_arg(args, const char*));
            break;
        case 'x':
            appendInt(va_arg(args, int), 16);
            break;
        default:
            break;
        }
    }
}

void VantelString::appendEscaped(const char* s, int contentVersion, int spaceAsPlus, int useCodePage) {
    if (!s) return;
    char* converted = nullptr;
    if (contentVersion >= contentversion::kUnicodeText && useCodePage == 1)
        converted = utf8ToNativeCodePage(s, 1);
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(converted ? converted : s); *p; ++p) {
        if (isUrlSafe(*p)) {
            appendChar(*p);
        } else if (*p == ' ' && spaceAsPlus == 1) {
            appendChar('+');
        } else {
            appendChar('%');
            appendHexByte(*p);
        }
    }
    HXgc::systemFree(converted);
}

char* VantelString::percentEncodeCopy(int mode) const {
    if (length_ == 0) return nullptr;
    VantelString out;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text_);
    const uint8_t* end = p + length_;
    while (p < end) {
        int sequence = utf8SequenceLength(*p);
        if (sequence >= 2) {
            for (int i = 0; i < sequence && p < end; ++i, ++p) {
                out.appendChar('%');
                out.appendHexByte(*p);
            }
            continue;
        }
        uint8_t b = *p++;
        if (mode == 1 && !isUrlSafe(b) && b != '-' && b != '.') {
            out.appendChar('%');
            out.appendHexByte(b);
        } else {
            out.appendChar(b);
        }
    }
    return heapStrNDup(out.text_, out.length_);
}

bool VantelString::equals(const VantelString& other) const {
    if (this == &other || text_ == other.text_) return true;
    if (!text_ || !other.text_) return false;
    return std::strcmp(text_, other.text_) == 0;
}

bool VantelString::equalsCString(const char* s) const {
    if (text_ == s) return true;
    return text_ && s && std::strcmp(text_, s) == 0;
}

bool VantelString::lessThan(const VantelString& other) const {
    if (this == &other) return false;
    if (text_) return other.text_ && std::strcmp(text_, other.text_) < 0;
    return other.text_ && other.text_[0];
}

double VantelString::charCodeAt(int i) const {
    if (i < 0 || i >= length_) return doubleNaN();
    return uint8_t(text_[i]);
}

void VantelString::toLowerAscii() {
    if (!ownsBuffer()) return;
    for (int i = 0; i < length_; ++i) text_[i] = char(foldLower(uint8_t(text_[i])));
}

void VantelString::toUpperAscii() {
    if (!ownsBuffer()) return;
    for (int i = 0; i < length_; ++i) text_[i] = char(foldUpper(uint8_t(text_[i])));
}

const char* VantelString::c_str() const {
    return text_ ? text_ : sharedEmptyText();
}

} // namespace player
