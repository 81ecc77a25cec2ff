// The VM's string: an immutable sequence of 8-bit (Latin-1) or 16-bit
// (UTF-16) code units, managed by the collector and reference counted.
// A string holds its text in one of three ways:
//  - its own buffer, a plain-data managed block (possibly with spare room
//    behind the text, into which an append can write in place);
//  - a static view of text it neither owns nor traces;
//  - as a dependent substring of a root master string (never of another
//    dependent: offsets are added up, so reaching the text takes one step).
// The text visible to a holder never changes; in-place appends only write
// behind everything any existing string can see.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "vm/core/NumberUtils.h"

namespace qvmplus {

class StringCore;
class PrintWriter;

class String : public HXgc::RCObject {
public:
    enum Flags : uint32_t {
        kWidth16 = 0x1,
        kKindMask = 0x6,
        kKindStatic = 0x2,
        kKindDependent = 0x4,
        kPureAscii = 0x8,
        kInterned = 0x10,
        kNotIntegerAtom = 0x20,
        kNotArrayIndex = 0x40,
        kCachesInteger = 0x80,
        kCachesIndex = 0x100,
        kSpareShift = 9,
        kSpareMax = 0x7FFFFF,
    };
    // The width argument of the creators: 8-bit, 16-bit, or the narrowest
    // that holds the text.
    enum Width : int32_t { kAuto = -1, k8 = 0, k16 = 1 };

    // ---- Creation

    // Own buffer for length units plus room for extra more; copies length
    // units of text when text is not null.
    static String* createDynamic(HXgc::GC* gc, const void* text, int32_t length, int32_t width,
                                 bool pureAscii, int32_t extra);
    // A view of text that outlives the string; no copy.
    static String* createStaticView(HXgc::GC* gc, const void* text, int32_t length, int32_t width,
                                    bool pureAscii);
    // length -1: NUL-terminated. Width -1 counts as 8-bit.
    static String* fromLatin1(StringCore* core, const char* bytes, int32_t length, int32_t width,
                              bool isStatic);
    // Null when strict and the text is malformed, or when width 0 is asked
    // and a character needs 16 bits.
    static String* fromUTF8(StringCore* core, const char* bytes, int32_t length, int32_t width, bool isStatic,
                            bool strict);
    // length -1: 0-terminated. Null when strict and a high surrogate is
    // unpaired, or when width 0 is asked and a unit is above 0xFF.
    static String* fromUTF16(StringCore* core, const char16_t* units, int32_t length, int32_t width,
                             bool isStatic, bool strict);
    // An equal string of another core (never static, never dependent).
    String* copyForCore(StringCore* core);

    // Buffer-kind changes in place (text and length kept).
    void detachFromMaster();
    void copyIfInRange(const void* base, size_t size);
    void copyToOwnBuffer();
    String* dependentMaster() const { return isDependent() ? master_ : nullptr; }
    // This string when it has that width; null for -1; else a copy in the
    // other width (narrowing keeps the low 8 bits of each unit).
    String* toWidth(int32_t width);
    // Set by the core's intern table when it keeps the string.
    void setInterned() { flags_ |= kInterned; }
    // Set on an 8-bit string found to hold only ASCII.
    void markPureAscii() {
        if (is8Bit()) flags_ |= kPureAscii;
    }

    // ---- Fields and text

    int32_t length() const { return length_; }
    uint32_t flags() const { return flags_; }
    int32_t width() const { return int32_t(flags_ & kWidth16); }
    bool is8Bit() const { return !(flags_ & kWidth16); }
    bool isDependent() const { return (flags_ & kKindMask) == kKindDependent; }
    bool isStatic() const { return (flags_ & kKindMask) == kKindStatic; }
    bool isOwnBuffer() const { return (flags_ & kKindMask) == 0; }
    bool isPureAscii() const { return flags_ & kPureAscii; }
    bool isInterned() const { return flags_ & kInterned; }
    // Units the own buffer can still take behind everything written into it.
    int32_t spareRoom() const { return int32_t(flags_ >> kSpareShift); }
    // Address of the first unit.
    const void* text() const {
        return isDependent() ? reinterpret_cast<const char*>(master_->buffer_) + buffer_
                             : reinterpret_cast<const void*>(buffer_);
    }
    const uint8_t* text8() const { return static_cast<const uint8_t*>(text()); }
    const char16_t* text16() const { return static_cast<const char16_t*>(text()); }
    // No bound check.
    char16_t codeUnitAt(int32_t index) const { return is8Bit() ? text8()[index] : text16()[index]; }
    // The string's atom: its address tagged 2.
    uintptr_t atom() const { return reinterpret_cast<uintptr_t>(this) | 2; }
    // The object plus its own buffer's usable size.
    size_t memorySize() const;

    ~String() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // ---- Equality, comparison, hashing

    static bool equals(const String* a, const String* b);
    bool equalsUTF16(const char16_t* units, int32_t count) const;
    // count -1: NUL-terminated.
    bool matchesLatin1(const char* bytes, int32_t count) const;
    bool matchesLatin1At(const char* bytes, int32_t count, int32_t position) const;
    bool matchesLatin1NoCaseAt(const char* bytes, int32_t count, int32_t position) const;
    // Positive when other's stretch [start, start + limit) sorts after this
    // string, negative before, 0 equal; a limit below 1 means all of other.
    int32_t compare(const String* other, int32_t start, int32_t limit) const;
    int32_t hashCode() const;
    static int32_t hashLatin1(const char* bytes, int32_t count);
    static int32_t hashUTF16(const char16_t* units, int32_t count);
    static int32_t hashOfUint(uint32_t value);

    // ---- Search (-1 when absent)

    int32_t indexOfCharCode(char16_t unit, int32_t start, int32_t end) const;
    int32_t indexOfString(const String* sub, int32_t start) const;
    int32_t lastIndexOfString(const String* sub, int32_t start) const;
    int32_t findLatin1(const char* bytes, int32_t count, int32_t start, int32_t end) const;
    // Every unit is tab, line feed, carriage return or space.
    bool isWhitespace() const;

    // ---- Numeric names, with their caches in the string

    bool toArrayIndex(uint32_t& out);
    // The integer atom of the text, or 0.
    uintptr_t toIntegerAtom();

    // ---- Substrings and concatenation

    String* substringInt(int32_t start, int32_t end);
    String* substrInt(int32_t start, int32_t length);
    // Appends right (or, with right null, count units of text of width
    // rightWidth): in place into the root master's spare room when left ends
    // at its used end, else into a new string with room to grow.
    static String* appendBuffer(String* left, const String* right, const void* text, int32_t count,
                                int32_t rightWidth);
    static String* appendString(String* left, const String* right);
    static String* concatenate(String* left, String* right);

    // ---- Case

    String* toLowerCase();
    String* toUpperCase();

    // ---- Number

    // The string-to-number conversion: the empty text is 0, malformed text NaN.
    double toNumber(ConversionCompat compat = {}) const;

    // ---- Output

    PrintWriter& printTo(PrintWriter& writer) const;

    static HXgc::GC* gcOf(const void* object) { return HXgc::GC::collectorOf(object); }
    // Keeps a string referenced from a register or the stack up to this
    // point: a string whose text is being read across an allocation must not
    // be reaped by the zero-count table meanwhile (the reap pins only what
    // the stack refers to, and a pointer into the text does not count).
    static void keepAlive(const void* object) { asm volatile("" : : "g"(object) : "memory"); }
    static StringCore* coreOf(const void* object);

private:
    String(int32_t length, uint32_t flags) : length_(length), flags_(flags) {}
    static String* allocateObject(HXgc::GC* gc, int32_t length, uint32_t flags);
    String* newDependent(String* master, int32_t unitOffset, int32_t length, uint32_t flags);
    void takeOwnCopy();
    String* caseMap(char16_t (*map)(char16_t));
    void setSpare(int32_t spare) {
        flags_ = (flags_ & ((1u << kSpareShift) - 1)) | (uint32_t(spare) << kSpareShift);
    }

    // Own buffer and static view: the address of the first unit. Dependent:
    // the byte offset of the first unit inside the master's text.
    uintptr_t buffer_ = 0;
    // Dependent: the counted master. Otherwise the cached integer or index
    // value when flag 0x80 or 0x100 is set, else 0.
    String* master_ = nullptr;
    int32_t length_;
    uint32_t flags_;
};

} // namespace qvmplus
