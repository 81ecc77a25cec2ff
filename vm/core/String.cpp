// String representation and creation: the three buffer kinds, the creators
// from Latin-1, UTF-8 and UTF-16, and the buffer-kind changes.
#include "vm/core/String.h"

#include <cstring>
#include <new>

#include "vm/core/StringCore.h"
#include "vm/core/UnicodeUtils.h"

namespace qvmplus {

using HXgc::GC;
using HXgc::GCBlockHeader;
using HXgc::GCHeap;

namespace {

constexpr uint32_t kStringAllocFlags =
    GC::kZero | GC::kContainsPointers | GC::kFinalize | GC::kReferenceCounted | GC::kExact;

inline uint32_t usableSize(const void* block) {
    return GCBlockHeader::of(block)->size;
}

// Byte size of n units of width w; beyond 31 bits is the too-large abort.
inline uint32_t byteSize(int64_t units, int32_t width) {
    int64_t bytes = units << width;
    if (units < 0 || bytes > INT32_MAX) HXgc::GC::abortObjectTooLarge();
    return uint32_t(bytes);
}

inline String* sharedTiny(StringCore* core, int32_t length, uint32_t unit) {
    if (!core || !core->emptyString()) return nullptr;
    if (length == 0) return core->emptyString();
    if (length == 1 && unit < 0x80) return core->charString(unit);
    return nullptr;
}

} // namespace

StringCore* String::coreOf(const void* object) {
    return static_cast<StringCore*>(gcOf(object)->core);
}

String* String::allocateObject(GC* gc, int32_t length, uint32_t flags) {
    void* memory = gc->allocate(sizeof(String), kStringAllocFlags);
    return new (memory) String(length, flags);
}

String* String::createDynamic(GC* gc, const void* text, int32_t length, int32_t width, bool pureAscii,
                              int32_t extra) {
    if (length < 0 || extra < 0) HXgc::GC::abortObjectTooLarge();
    int64_t total = int64_t(length) + extra;
    uint32_t bytes = byteSize(total, width);
    void* buffer = gc->allocate(bytes, GC::kCanFail);
    if (!buffer) {
        int32_t retryExtra = extra < (16384 >> width) ? extra : (16384 >> width);
        buffer = gc->allocate(byteSize(int64_t(length) + retryExtra, width), 0);
    }
    int64_t spare = int64_t(usableSize(buffer) >> width) - length;
    if (spare > kSpareMax) spare = kSpareMax;
    uint32_t flags = uint32_t(width) | ((pureAscii && width == 0) ? uint32_t(kPureAscii) : 0u) |
                     (uint32_t(spare) << kSpareShift);
    String* s = allocateObject(gc, length, flags);
    gc->barrierStore(s, &s->buffer_, buffer);
    if (text && length) std::memcpy(buffer, text, size_t(length) << width);
    return s;
}

String* String::createStaticView(GC* gc, const void* text, int32_t length, int32_t width, bool pureAscii) {
    uint32_t flags = uint32_t(width) | ((pureAscii && width == 0) ? uint32_t(kPureAscii) : 0u) | kKindStatic;
    String* s = allocateObject(gc, length, flags);
    s->buffer_ = reinterpret_cast<uintptr_t>(text);
    return s;
}

String::~String() {
    switch (flags_ & kKindMask) {
    case kKindDependent:
        GC::clearRCSlot(&master_);
        break;
    case 0:
        if (void* buffer = reinterpret_cast<void*>(buffer_)) {
            buffer_ = 0;
            gcOf(this)->free(buffer);
        }
        break;
    default:
        break;
    }
    buffer_ = 0;
    master_ = nullptr;
    length_ = 0;
    flags_ = 0;
}

bool String::gcTrace(GC* gc, size_t) {
    switch (flags_ & kKindMask) {
    case kKindDependent:
        gc->tracePointer(master_);
        break;
    case 0:
        gc->tracePointer(reinterpret_cast<const void*>(buffer_));
        break;
    default:
        break;
    }
    return false;
}

size_t String::memorySize() const {
    if (isOwnBuffer() && buffer_) return sizeof(String) + usableSize(reinterpret_cast<const void*>(buffer_));
    return sizeof(String);
}

String* String::fromLatin1(StringCore* core, const char* bytes, int32_t length, int32_t width,
                           bool isStatic) {
    if (!bytes) bytes = "", length = 0;
    if (length < 0) length = checkedStrlen(bytes);
    if (width < 0) width = 0;
    if (width == 0) {
        if (String* s = sharedTiny(core, length, length ? uint8_t(bytes[0]) : 0)) return s;
        if (isStatic) return createStaticView(core->gc(), bytes, length, 0, false);
        return createDynamic(core->gc(), bytes, length, 0, false, 0);
    }
    String* s = createDynamic(core->gc(), nullptr, length, 1, false, 0);
    char16_t* out = const_cast<char16_t*>(s->text16());
    for (int32_t i = 0; i < length; ++i) out[i] = uint8_t(bytes[i]);
    return s;
}

String* String::fromUTF8(StringCore* core, const char* chars, int32_t length, int32_t width, bool isStatic,
                         bool strict) {
    if (!chars) chars = "", length = 0;
    if (length < 0) length = checkedStrlen(chars);
    const auto* bytes = reinterpret_cast<const uint8_t*>(chars);

    // Counting scan: 8-bit units, 16-bit units, surrogate pairs; a run of
    // ASCII eight bytes at a time first.
    int64_t narrow = 0, wide = 0, pairs = 0;
    bool pureAscii = true;
    int32_t ascii = 0;
    for (uint64_t word; length - ascii >= 8; ascii += 8) {
        std::memcpy(&word, bytes + ascii, sizeof word);
        if (word & 0x8080808080808080u) break;
    }
    narrow = ascii;
    for (int32_t i = ascii; i < length;) {
        uint32_t b = bytes[i];
        int32_t left = length - i;
        if (b < 0x80) {
            ++narrow, ++i;
            continue;
        }
        pureAscii = false;
        if (b >= 0xC0 && b <= 0xDF && left >= 2 && (bytes[i + 1] & 0xC0) == 0x80) {
            uint32_t v = ((b & 0x1F) << 6) | (bytes[i + 1] & 0x3F);
            if (v >= 0x80) {
                if (v <= 0xFE)
                    ++narrow;
                else
                    ++wide;
                i += 2;
                continue;
            }
        } else if (b >= 0xE0 && b <= 0xEF && left >= 3 && (bytes[i + 1] & 0xC0) == 0x80 &&
                   (bytes[i + 2] & 0xC0) == 0x80) {
            uint32_t v = ((b & 0x0F) << 12) | ((bytes[i + 1] & 0x3F) << 6) | (bytes[i + 2] & 0x3F);
            if (v >= 0x800) {
                ++wide, i += 3;
                continue;
            }
        } else if (b >= 0xF0 && (!strict || b <= 0xF7) && left >= 4 && (bytes[i + 1] & 0xC0) == 0x80 &&
                   (bytes[i + 2] & 0xC0) == 0x80 && (bytes[i + 3] & 0xC0) == 0x80) {
            uint32_t v = ((b & 7) << 18) | ((bytes[i + 1] & 0x3F) << 12) | ((bytes[i + 2] & 0x3F) << 6) |
                         (bytes[i + 3] & 0x3F);
            if (v > 0xFFFF) {
                ++pairs, i += 4;
                continue;
            }
        }
        if (strict) return nullptr;
        ++narrow, ++i;
    }

    if (width == 0 && (wide || pairs)) return nullptr;
    if (width < 0) width = (wide || pairs) ? 1 : 0;

    if (width == 0) {
        if (length == 0 || (length == 1 && bytes[0] < 0x80))
            if (String* s = sharedTiny(core, length, length ? bytes[0] : 0)) return s;
        if (isStatic && pureAscii) return createStaticView(core->gc(), bytes, length, 0, true);
        String* s = createDynamic(core->gc(), nullptr, int32_t(narrow), 0, pureAscii, 0);
        auto* out = const_cast<uint8_t*>(s->text8());
        // The scan found no 16-bit unit: every two-byte sequence it took as
        // one unit is stored as its value, every other byte as itself.
        for (int32_t i = 0; i < length;) {
            uint32_t b = bytes[i];
            if (b >= 0xC0 && b <= 0xDF && length - i >= 2 && (bytes[i + 1] & 0xC0) == 0x80) {
                uint32_t v = ((b & 0x1F) << 6) | (bytes[i + 1] & 0x3F);
                if (v >= 0x80) {
                    *out++ = uint8_t(v);
                    i += 2;
                    continue;
                }
            }
            *out++ = uint8_t(b);
            ++i;
        }
        return s;
    }
    int64_t units = narrow + wide + 2 * pairs;
    if (units > INT32_MAX) HXgc::GC::abortObjectTooLarge();
    String* s = createDynamic(core->gc(), nullptr, int32_t(units), 1, pureAscii, 0);
    if (utf8ToUtf16(bytes, length, const_cast<char16_t*>(s->text16()), int32_t(units), strict) < 0)
        return nullptr;
    return s;
}

String* String::fromUTF16(StringCore* core, const char16_t* units, int32_t length, int32_t width,
                          bool isStatic, bool strict) {
    static const char16_t kNoUnits[1] = {0};
    if (!units) units = kNoUnits, length = 0;
    if (length < 0) length = utf16Length(units);
    bool pureAscii = true;
    if (width != 1) {
        bool anyWide = false;
        for (int32_t i = 0; i < length; ++i) {
            uint32_t u = units[i];
            if (u < 0x80) continue;
            pureAscii = false;
            if (u <= 0xFF) continue;
            if (u >= 0xD800 && u <= 0xDBFF) {
                if (i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
                    anyWide = true;
                    ++i;
                    continue;
                }
                if (strict) return nullptr;
            }
            anyWide = true;
        }
        if (width == 0 && anyWide) return nullptr;
        if (width < 0) width = anyWide ? 1 : 0;
    } else {
        for (int32_t i = 0; i < length && pureAscii; ++i) pureAscii = units[i] < 0x80;
    }
    if (width == 0) {
        if (String* s = sharedTiny(core, length, length ? units[0] : 0)) return s;
        String* s = createDynamic(core->gc(), nullptr, length, 0, pureAscii, 0);
        auto* out = const_cast<uint8_t*>(s->text8());
        for (int32_t i = 0; i < length; ++i) out[i] = uint8_t(units[i]);
        return s;
    }
    if (isStatic) return createStaticView(core->gc(), units, length, 1, false);
    return createDynamic(core->gc(), units, length, 1, false, 0);
}

String* String::copyForCore(StringCore* core) {
    if (is8Bit()) return fromLatin1(core, reinterpret_cast<const char*>(text8()), length_, 0, false);
    return fromUTF16(core, text16(), length_, 1, false, false);
}

// Gives a static view or a dependent string its own exact-size copy of its
// text; a dependent one lets go of its master. A string that already has its
// own buffer keeps it: dependents read their text through it, including text
// appended in place behind this string's own length, which a copy of length
// units would lose.
void String::takeOwnCopy() {
    if (isOwnBuffer()) return;
    GC* gc = gcOf(this);
    int32_t w = width();
    void* buffer = gc->allocate(byteSize(length_, w), 0);
    std::memcpy(buffer, text(), size_t(length_) << w);
    if (isDependent()) {
        // The offset is no address: clear it before the barrier sees the slot.
        buffer_ = 0;
        GC::clearRCSlot(&master_);
    }
    gc->barrierStore(this, &buffer_, buffer);
    flags_ &= ~uint32_t(kKindMask);
    setSpare(0);
}

void String::detachFromMaster() {
    if (!isDependent()) return;
    if (length_ < master_->length_ - (24 >> width())) takeOwnCopy();
}

void String::copyIfInRange(const void* base, size_t size) {
    if (isDependent() || (isStatic() && buffer_ - reinterpret_cast<uintptr_t>(base) < size)) takeOwnCopy();
}

void String::copyToOwnBuffer() {
    takeOwnCopy();
}

String* String::toWidth(int32_t w) {
    if (w < 0) return nullptr;
    if (w == width()) return this;
    GC* gc = gcOf(this);
    String* s = createDynamic(gc, nullptr, length_, w, false, 0);
    if (w == 1) {
        auto* out = const_cast<char16_t*>(s->text16());
        const uint8_t* in = text8();
        for (int32_t i = 0; i < length_; ++i) out[i] = in[i];
    } else {
        auto* out = const_cast<uint8_t*>(s->text8());
        const char16_t* in = text16();
        for (int32_t i = 0; i < length_; ++i) out[i] = uint8_t(in[i]);
    }
    return s;
}

} // namespace qvmplus
