#include "player/foundation/StringRep16.h"

#include <cstring>
#include <new>

#include "gc/GC-inline.h"
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/SystemAlloc.h"
#include "player/foundation/CStringUtils.h"
#include "player/foundation/LegacyUnits.h"
#include "player/foundation/PlayerMath.h"
#include "player/foundation/PlayerStrings.h"
#include "player/foundation/TextEncodings.h"
#include "vm/core/UnicodeUtils.h"

namespace player {

namespace {

constexpr uint32_t kObjectFlags =
    HXgc::GC::kZero | HXgc::GC::kContainsPointers | HXgc::GC::kFinalize | HXgc::GC::kExact;

// A plain block of the collector for count units (2 bytes for none).
char16_t* allocateUnits(HXgc::GC* gc, int64_t count) {
    if (count >= int64_t(1) << 31) HXgc::GCHeap::abortObjectTooLarge();
    uint32_t bytes = count == 0 ? 2 : uint32_t(count) * 2;
    return static_cast<char16_t*>(gc->allocate(bytes, 0));
}

int unitLengthUpTo(const char16_t* src, int limit) {
    int n = 0;
    while (n < limit && src[n]) ++n;
    return n;
}

} // namespace

StringRep16::StringRep16(char16_t* chars, StringRep16* left, int length, bool legacy)
    : chars_(chars), left_(left), length_(length), legacyCodePage_(legacy ? 1 : 0) {}

StringRep16::~StringRep16() {
    HXgc::systemFree(auxText_);
    HXgc::systemFree(utf8Cache_);
}

bool StringRep16::gcTrace(HXgc::GC* gc, size_t) {
    gc->tracePointer(chars_);
    gc->tracePointer(left_);
    gc->tracePointer(lowerCase_);
    return false;
}

StringRep16* StringRep16::create(HXgc::GC* gc, const char16_t* src, int len, bool legacy) {
    int n = src && len > 0 ? unitLengthUpTo(src, len) : 0;
    char16_t* units = allocateUnits(gc, int64_t(n) + 1);
    if (n) std::memcpy(units, src, size_t(n) * sizeof(char16_t));
    units[n] = 0;
    return new (gc->allocate(sizeof(StringRep16), kObjectFlags)) StringRep16(units, nullptr, n, legacy);
}

StringRep16* StringRep16::concat(HXgc::GC* gc, StringRep16* a, StringRep16* b) {
    int64_t length = int64_t(a->length_) + b->length_;
    if (length > INT32_MAX) HXgc::GCHeap::abortObjectTooLarge();
    char16_t* right = const_cast<char16_t*>(b->chars());
    return new (gc->allocate(sizeof(StringRep16), kObjectFlags))
        StringRep16(right, a, int(length), a->isLegacy());
}

StringRep16* StringRep16::substring(HXgc::GC* gc, StringRep16* src, int start, int count) {
    const char16_t* units = src->chars();
    if (start < 0) start = 0;
    if (start > src->length_) start = src->length_;
    if (count < 0) count = 0;
    if (count > src->length_ - start) count = src->length_ - start;
    return create(gc, units + start, count, src->isLegacy());
}

void StringRep16::flatten() {
    if (!left_) return;
    char16_t* units = allocateUnits(HXgc::GC::collectorOf(this), int64_t(length_) + 1);
    units[length_] = 0;
    StringRep16* r = this;
    while (r->left_) {
        int offset = r->left_->length_;
        std::memcpy(units + offset, r->chars_, size_t(r->length_ - offset) * sizeof(char16_t));
        r = r->left_;
    }
    std::memcpy(units, r->chars_, size_t(r->length_) * sizeof(char16_t));
    HXgc::GC::slotBarrierStore(&chars_, units);
    HXgc::GC::slotBarrierStore(&left_, nullptr);
}

const char16_t* StringRep16::chars() {
    flatten();
    return chars_;
}

char* StringRep16::utf8() {
    if (length_ == 0) return nullptr;
    if (isLegacy()) return legacyUnitsToBytes(chars(), 0, length_);
    return utf8Copy();
}

char* StringRep16::utf8Copy() {
    if (length_ == 0) return nullptr;
    if (!utf8Cache_) utf8Cache_ = utf16ToUtf8Heap(chars(), 0);
    return utf8Cache_ ? heapStrDup(utf8Cache_) : nullptr;
}

double StringRep16::charCodeAt(int index) {
    if (index < 0) return doubleNaN();
    if (index >= length_) return isLegacy() ? 0 : doubleNaN();
    return chars()[index];
}

bool StringRep16::hasNonAscii() {
    const char16_t* units = chars();
    for (int i = 0; i < length_; ++i)
        if (units[i] >= 128) return true;
    return false;
}

int StringRep16::compare(StringRep16* a, StringRep16* b) {
    if (a == b) return 0;
    if (!b) return a->length_;
    if (a->isEmpty() || b->isEmpty()) {
        if (a->isEmpty() && b->isEmpty()) return 0;
        return b->isEmpty() ? -1 : 1;
    }
    if (a->isLegacy() != b->isLegacy() && (a->hasNonAscii() || b->hasNonAscii())) return 1;
    return compare16(a->chars(), b->chars());
}

int StringRep16::compareUnits(StringRep16* a, const char16_t* units, bool unitsAreLegacy) {
    if (!units) return -1;
    bool unitsEmpty = units[0] == 0;
    if (a->isEmpty() || unitsEmpty) {
        if (a->isEmpty() && unitsEmpty) return 0;
        return unitsEmpty ? -1 : 1;
    }
    if (a->isLegacy() != unitsAreLegacy) {
        bool wide = a->hasNonAscii();
        for (const char16_t* p = units; *p && !wide; ++p) wide = *p >= 128;
        if (wide) return 1;
    }
    return compare16(a->chars(), units);
}

StringRep16* StringRep16::lowerCaseInterned(PlayerStrings& strings) {
    if (lowerCase_) return lowerCase_;
    const char16_t* units = chars();
    bool changes = false;
    for (const char16_t* p = units; *p && !changes; ++p) changes = *p > 127 || (*p >= 'A' && *p <= 'Z');
    if (!changes) {
        HXgc::GC::slotBarrierStore(&lowerCase_, this);
        return this;
    }
    StringRep16* lower = strings.intern(toLowerCase(strings.gc()));
    if (!lower->lowerCase_) HXgc::GC::slotBarrierStore(&lower->lowerCase_, lower);
    HXgc::GC::slotBarrierStore(&lowerCase_, lower);
    return lower;
}

StringRep16* StringRep16::caseCopy(HXgc::GC* gc, bool upper) {
    if (length_ == 0) return this;
    const char16_t* units = chars();
    StringRep16* copy = create(gc, units, length_, isLegacy());
    char16_t* out = copy->chars_;
    int i = 0;
    for (; i < length_ && units[i] <= 127; ++i)
        out[i] = upper ? foldUpper(uint8_t(units[i])) : foldLower(uint8_t(units[i]));
    for (; i < length_; ++i)
        out[i] = upper ? qvmplus::unicodeToUpper(units[i]) : qvmplus::unicodeToLower(units[i]);
    return copy;
}

StringRep16* StringRep16::toLowerCase(HXgc::GC* gc) {
    return caseCopy(gc, false);
}

StringRep16* StringRep16::toUpperCase(HXgc::GC* gc) {
    return caseCopy(gc, true);
}

int compare16(const char16_t* p, const char16_t* q) {
    for (;; ++p, ++q)
        if (*p != *q || !*p) return int(*p) - int(*q);
}

int compare16N(const char16_t* p, const char16_t* q, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i] != q[i] || !p[i]) return int(p[i]) - int(q[i]);
    return 0;
}

int compareNoCase16N(const char16_t* p, const char16_t* q, int n) {
    for (int i = 0; i < n; ++i) {
        char16_t a = qvmplus::unicodeToLower(p[i]), b = qvmplus::unicodeToLower(q[i]);
        if (a != b || !a) return int(a) - int(b);
    }
    return 0;
}

} // namespace player
