#include "player/foundation/VantelString16.h"

#include <cstring>

#include "gc/GC-inline.h"
#include "gc/GC.h"
#include "gc/SystemAlloc.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/LegacyUnits.h"
#include "player/foundation/PlayerMath.h"
#include "player/foundation/PlayerStrings.h"
#include "player/foundation/StringRep16.h"
#include "player/foundation/TextEncodings.h"
#include "vm/core/UTF16StringCopy.h"
#include "vm/core/UnicodeUtils.h"

namespace player {

VantelString16 VantelString16::empty(PlayerStrings& strings) {
    return VantelString16(strings.empty());
}

VantelString16 VantelString16::fromScriptString(PlayerStrings& strings, qvmplus::String* s) {
    qvmplus::UTF16StringCopy copy(s);
    if (copy.length == 0) return empty(strings);
    return VantelString16(StringRep16::create(strings.gc(), copy.units, copy.length, false));
}

VantelString16 VantelString16::fromUtf8(PlayerStrings& strings, const char* s, int contentVersion) {
    if (!s || !*s) return empty(strings);
    int bytes = qvmplus::checkedStrlen(s);
    if (contentVersion < contentversion::kUnicodeText) {
        char16_t* units = bytesToLegacyUnits(s, 0, bytes);
        StringRep16* rep = StringRep16::create(strings.gc(), units, bytes, true);
        HXgc::systemFree(units);
        return rep->isEmpty() ? empty(strings) : VantelString16(rep);
    }
    // Short texts decode on the stack; every sequence gives at most one unit
    // per byte, so strlen + 1 units always hold the result.
    char16_t stackUnits[256];
    char16_t* units =
        bytes < 256 ? stackUnits
                    : static_cast<char16_t*>(HXgc::systemMalloc((size_t(bytes) + 1) * sizeof(char16_t)));
    int capacity = bytes < 256 ? 256 : bytes + 1;
    int n = utf8ToUtf16(s, bytes, units, capacity);
    if (n > 0 && units[n - 1] == 0) --n;
    StringRep16* rep = n > 0 ? StringRep16::create(strings.gc(), units, n, false) : strings.empty();
    if (units != stackUnits) HXgc::systemFree(units);
    return VantelString16(rep);
}

VantelString16 VantelString16::fromUtf16(PlayerStrings& strings, const char16_t* units, int contentVersion) {
    return fromUtf16(strings, units, INT32_MAX, contentVersion);
}

VantelString16 VantelString16::fromUtf16(PlayerStrings& strings, const char16_t* units, int count,
                                         int contentVersion) {
    if (!units || count <= 0 || !units[0]) return empty(strings);
    return VantelString16(
        StringRep16::create(strings.gc(), units, count, contentVersion < contentversion::kUnicodeText));
}

VantelString16& VantelString16::operator+=(const VantelString16& other) {
    if (other.isEmpty()) return *this;
    if (isEmpty()) {
        rep_ = other.rep_;
        return *this;
    }
    rep_ = StringRep16::concat(HXgc::GC::collectorOf(rep_), rep_, other.rep_);
    return *this;
}

int VantelString16::length() const {
    return rep_ ? rep_->length() : 0;
}

bool VantelString16::equals(const VantelString16& other) const {
    return compare(other) == 0;
}

int VantelString16::compare(const VantelString16& other) const {
    return StringRep16::compare(rep_, other.rep_);
}

VantelString16 VantelString16::substring(PlayerStrings& strings, int start, int end) const {
    int n = length();
    if (end == -1 || end > n) end = n;
    if (start == end || n == 0 || start < 0 || start >= n || end - start <= 0) return empty(strings);
    return VantelString16(StringRep16::substring(strings.gc(), rep_, start, end - start));
}

bool VantelString16::substringEquals(int start, int end, const VantelString16& other) const {
    int n = length();
    if (end == -1 || end > n) end = n;
    if (start == end || n == 0 || start < 0 || start >= n) return other.isEmpty();
    if (end - start != other.length()) return false;
    if (rep_->isLegacy() || other.rep_->isLegacy()) {
        StringRep16* part = StringRep16::substring(HXgc::GC::collectorOf(rep_), rep_, start, end - start);
        return StringRep16::compare(part, other.rep_) == 0;
    }
    return compare16N(rep_->chars() + start, other.rep_->chars(), end - start) == 0;
}

double VantelString16::charCodeAt(int index) const {
    return rep_ ? rep_->charCodeAt(index) : doubleNaN();
}

bool VantelString16::startsWith(const char* ascii) const {
    if (!ascii) return true;
    int n = int(std::strlen(ascii));
    if (n > length()) return false;
    const char16_t* units = rep_->chars();
    for (int i = 0; i < n; ++i)
        if (units[i] != char16_t(uint8_t(ascii[i]))) return false;
    return true;
}

int VantelString16::indexOfUnit(char16_t u, int start) const {
    int n = length();
    if (start < 0) start = 0;
    if (start >= n) return -1;
    const char16_t* units = rep_->chars();
    for (int i = start; i < n; ++i)
        if (units[i] == u) return i == n - 1 ? -1 : i - start;
    return -1;
}

VantelString16 VantelString16::toLowerCase(PlayerStrings& strings) const {
    return VantelString16(rep_->toLowerCase(strings.gc()));
}

VantelString16 VantelString16::toUpperCase(PlayerStrings& strings) const {
    return VantelString16(rep_->toUpperCase(strings.gc()));
}

} // namespace player
