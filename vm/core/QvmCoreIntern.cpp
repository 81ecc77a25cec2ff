// The core's intern tables: one String per text and one canonical namespace
// per URI, kind and API version. Both tables live in system memory where
// marking does not see them, so they hold their entries weakly: the purge
// before each sweep takes out what the mark phase did not reach.
#include <cstring>
#include <new>

#include "gc/SystemAlloc.h"
#include "vm/core/HeapHashtable.h"
#include "vm/core/Namespace.h"
#include "vm/core/NumberUtils.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/core/UnicodeUtils.h"

namespace qvmplus {

using HXgc::GC;
using HXgc::RCObject;

// ---- Tables

uintptr_t* QvmCore::allocTable(uint32_t capacity, bool mayFail) {
    if (capacity >= 0x40000000u) {
        if (mayFail) return nullptr;
        HXgc::GC::abortObjectTooLarge();
    }
    auto* words =
        static_cast<uintptr_t*>(HXgc::systemMalloc((size_t(capacity) + 1) * sizeof(uintptr_t),
                                                   HXgc::kSystemZero | (mayFail ? HXgc::kSystemCanFail : 0)));
    if (!words) return nullptr;
    words[0] = capacity;
    return words + 1;
}

void QvmCore::freeTable(uintptr_t* table) {
    if (table) HXgc::systemFree(table - 1);
}

// ---- The string table's probe

template <class Match>
uint32_t QvmCore::probeStrings(int32_t hash, Match&& match) {
    const uint32_t mask = stringTableCapacity_ - 1;
    uint32_t index = uint32_t(hash) & mask & 0x7FFFFFFF;
    if (internedDeleted_ == 0) {
        for (uint32_t n = 0;; ++n) {
            String* s = stringTable_[index];
            if (!s || match(s)) return index;
            index = (index + 7 + n) & mask;
        }
    }
    uint32_t deleted = ~0u;
    for (uint32_t n = 0;; ++n) {
        String* s = stringTable_[index];
        if (!s) return deleted != ~0u ? deleted : index;
        if (reinterpret_cast<uintptr_t>(s) == kDeletedSlot) {
            if (deleted == ~0u) deleted = index;
        } else if (match(s)) {
            return index;
        }
        index = (index + 7 + n) & mask;
    }
}

void QvmCore::growStringTableIfNeeded() {
    if ((internedCount_ + internedDeleted_) * 5 + 5 > stringTableCapacity_ * 4)
        rehashStrings(2 * internedCount_ > stringTableCapacity_ ? stringTableCapacity_ * 2
                                                                : stringTableCapacity_);
}

void QvmCore::rehashStrings(uint32_t capacity) {
    if (capacity > 0x3FFFFFFFu) HXgc::GC::abortObjectTooLarge();
    auto* fresh = reinterpret_cast<String**>(allocTable(capacity, false));
    String** old = stringTable_;
    const uint32_t oldCapacity = stringTableCapacity_;
    const uint32_t mask = capacity - 1;
    for (uint32_t i = 0; i < oldCapacity; ++i) {
        String* s = old[i];
        if (reinterpret_cast<uintptr_t>(s) <= kDeletedSlot) continue;
        uint32_t index = uint32_t(s->hashCode()) & mask & 0x7FFFFFFF;
        for (uint32_t n = 0; fresh[index]; ++n) index = (index + 7 + n) & mask;
        // The new table takes over the old one's reference.
        fresh[index] = s;
    }
    stringTable_ = fresh;
    stringTableCapacity_ = capacity;
    internedDeleted_ = 0;
    freeTable(reinterpret_cast<uintptr_t*>(old));
}

template <class Make>
String* QvmCore::enterString(uint32_t slot, Make&& make) {
    String** table = stringTable_;
    String* s = make();
    if (!s) return nullptr;
    if (table != stringTable_ || stringTable_[slot] > reinterpret_cast<String*>(kDeletedSlot)) {
        // Making the string changed the table: probe again for its text.
        growStringTableIfNeeded();
        slot = probeStrings(s->hashCode(), [s](String* t) { return String::equals(t, s); });
        if (stringTable_[slot] > reinterpret_cast<String*>(kDeletedSlot)) return stringTable_[slot];
    }
    if (reinterpret_cast<uintptr_t>(stringTable_[slot]) == kDeletedSlot) internedDeleted_ -= 1;
    RCObject::incrementRef(s);
    stringTable_[slot] = s;
    internedCount_ += 1;
    s->setInterned();
    return s;
}

// ---- Interning

String* QvmCore::internStringObject(String* s) {
    if (s->isInterned()) return s;
    growStringTableIfNeeded();
    const uint32_t slot = probeStrings(s->hashCode(), [s](String* t) { return String::equals(t, s); });
    if (stringTable_[slot] > reinterpret_cast<String*>(kDeletedSlot)) return stringTable_[slot];
    return enterString(slot, [s] {
        s->detachFromMaster();
        return s;
    });
}

String* QvmCore::internStringAtom(Atom a) {
    return internStringObject(static_cast<String*>(atomPtr(a)));
}

String* QvmCore::internFromUTF8(const char* bytes, int32_t length, bool isStatic, bool strict) {
    String* s = String::fromUTF8(this, bytes, length, String::kAuto, isStatic, strict);
    return s ? internStringObject(s) : nullptr;
}

String* QvmCore::internFromUTF16(const char16_t* units, int32_t length) {
    if (length < 0) length = utf16Length(units);
    growStringTableIfNeeded();
    const uint32_t slot = probeStrings(String::hashUTF16(units, length),
                                       [&](String* t) { return t->equalsUTF16(units, length); });
    if (stringTable_[slot] > reinterpret_cast<String*>(kDeletedSlot)) return stringTable_[slot];
    return enterString(slot,
                       [&] { return String::fromUTF16(this, units, length, String::kAuto, false, false); });
}

String* QvmCore::internFromLatin1(const char* bytes, int32_t length) {
    if (length < 0) length = checkedStrlen(bytes);
    growStringTableIfNeeded();
    const uint32_t slot = probeStrings(String::hashLatin1(bytes, length),
                                       [&](String* t) { return t->matchesLatin1(bytes, length); });
    if (stringTable_[slot] > reinterpret_cast<String*>(kDeletedSlot)) return stringTable_[slot];
    return enterString(slot, [&] { return String::fromLatin1(this, bytes, length, String::k8, false); });
}

String* QvmCore::internStaticLatin1(const char* cstr) {
    const int32_t length = checkedStrlen(cstr);
    growStringTableIfNeeded();
    const uint32_t slot = probeStrings(String::hashLatin1(cstr, length),
                                       [&](String* t) { return t->matchesLatin1(cstr, length); });
    if (stringTable_[slot] > reinterpret_cast<String*>(kDeletedSlot)) return stringTable_[slot];
    return enterString(slot, [&] { return String::fromLatin1(this, cstr, length, String::k8, true); });
}

String* QvmCore::internSubstring(String* s, int32_t start, int32_t end) {
    if (start < 0) start = 0;
    if (end > s->length()) end = s->length();
    if (end < start) end = start;
    const int32_t length = end - start;
    int32_t hash;
    if (s->is8Bit())
        hash = String::hashLatin1(reinterpret_cast<const char*>(s->text8() + start), length);
    else
        hash = String::hashUTF16(s->text16() + start, length);
    growStringTableIfNeeded();
    const uint32_t slot = probeStrings(hash, [&](String* t) {
        if (t->length() != length) return false;
        for (int32_t i = 0; i < length; ++i)
            if (t->codeUnitAt(i) != s->codeUnitAt(start + i)) return false;
        return true;
    });
    if (stringTable_[slot] > reinterpret_cast<String*>(kDeletedSlot)) return stringTable_[slot];
    return enterString(slot, [&] {
        String* sub = s->substringInt(start, end);
        sub->detachFromMaster();
        return sub;
    });
}

String* QvmCore::internStringCopy(String* s) {
    growStringTableIfNeeded();
    const uint32_t slot = probeStrings(s->hashCode(), [s](String* t) { return String::equals(t, s); });
    if (stringTable_[slot] > reinterpret_cast<String*>(kDeletedSlot)) return stringTable_[slot];
    return enterString(slot, [&] {
        String* copy = s->copyForCore(this);
        copy->detachFromMaster();
        return copy;
    });
}

String* QvmCore::internIntText(int32_t v) {
    char buffer[16];
    int32_t length = sizeof buffer;
    const char* text = NumberUtils::integerToChars(v, buffer, &length, 10, false);
    return internFromLatin1(text, length);
}

String* QvmCore::internUintText(uint32_t v) {
    if (v < 0x80000000u) return internIntText(int32_t(v));
    return internStringObject(textOfNumber(double(v)));
}

String* QvmCore::internNumberText(double d) {
    return internStringObject(textOfNumber(d));
}

String* QvmCore::findInternedUTF8(const char* bytes, int32_t length) {
    if (length < 0) length = checkedStrlen(bytes);
    const int32_t units = utf8ToUtf16(reinterpret_cast<const uint8_t*>(bytes), length, nullptr, 0, true);
    if (units < 0) return nullptr;
    // The machine stack for short names, the collector's temporary stack
    // for long ones.
    char16_t local[2000];
    GC::TempStackCookie cookie;
    char16_t* buffer = local;
    if (2 * (size_t(units) + 1) > sizeof local) {
        buffer = static_cast<char16_t*>(gc()->pushTempStack(uint32_t(2 * (size_t(units) + 1)), cookie));
        if (!buffer) return nullptr;
    }
    utf8ToUtf16(reinterpret_cast<const uint8_t*>(bytes), length, buffer, units, true);
    buffer[units] = 0;
    growStringTableIfNeeded();
    const uint32_t slot = probeStrings(String::hashUTF16(buffer, units),
                                       [&](String* t) { return t->equalsUTF16(buffer, units); });
    if (buffer != local) gc()->restoreTempStack(cookie.savedTop);
    String* s = stringTable_[slot];
    return s > reinterpret_cast<String*>(kDeletedSlot) ? s : nullptr;
}

bool QvmCore::findInternedUint(uint32_t v, String** out) {
    growStringTableIfNeeded();
    uint32_t slot;
    if (v >= 0x80000000u) {
        String* text = textOfNumber(double(v));
        slot = probeStrings(text->hashCode(), [text](String* t) { return String::equals(t, text); });
    } else {
        slot = probeStrings(String::hashOfUint(v), [v](String* t) {
            uint32_t index;
            return t->toArrayIndex(index) && index == v;
        });
    }
    String* s = stringTable_[slot];
    if (s <= reinterpret_cast<String*>(kDeletedSlot)) return false;
    *out = s;
    return true;
}

String* QvmCore::atomToInternedString(Atom a) {
    if (atomIsNull(a)) return kstr_null;
    switch (atomKind(a)) {
    case kSpecialType:
        return kstr_undefined;
    case kBooleanType:
        return booleanString(atomGetBoolean(a));
    case kIntptrType:
        return internIntText(atomGetInt(a));
    case kDoubleType:
        return internStringObject(textOfNumber(atomGetDouble(a)));
    case kStringType:
        return internStringAtom(a);
    case kNamespaceType:
        return static_cast<Namespace*>(atomPtr(a))->uri();
    default:
        return internStringObject(atomToString(a));
    }
}

// ---- Canonical namespaces

uint32_t QvmCore::probeNamespaces(uintptr_t uriWord, int32_t apiVersion) const {
    const uint32_t mask = namespaceTableCapacity_ - 1;
    uint32_t index = uint32_t(uriWord >> 3) & mask;
    for (uint32_t n = 0;; ++n) {
        Namespace* ns = namespaceTable_[index];
        if (!ns || (ns->uriWord() == uriWord && ns->apiVersion() == apiVersion)) return index;
        index = (index + 7 + n) & mask;
    }
}

Namespace* QvmCore::canonicalNamespace(Namespace* ns) {
    if (ns->prefix() < 4) return ns;
    if (namespaceCount_ * 5 >= namespaceTableCapacity_ * 4)
        rehashNamespaces(namespaceTableCapacity_ * 2, false);
    const uint32_t slot = probeNamespaces(ns->uriWord(), ns->apiVersion());
    if (Namespace* found = namespaceTable_[slot]) return found;
    RCObject::incrementRef(ns);
    namespaceTable_[slot] = ns;
    namespaceCount_ += 1;
    return ns;
}

Namespace* QvmCore::findCanonicalNamespace(uintptr_t uriWord, int32_t apiVersion) {
    return namespaceTable_[probeNamespaces(uriWord, apiVersion)];
}

void QvmCore::rehashNamespaces(uint32_t capacity, bool mayFail) {
    if (capacity > 0x3FFFFFFFu && !mayFail) HXgc::GC::abortObjectTooLarge();
    auto* fresh = reinterpret_cast<Namespace**>(allocTable(capacity, mayFail));
    if (!fresh) return;
    Namespace** old = namespaceTable_;
    const uint32_t oldCapacity = namespaceTableCapacity_;
    namespaceTable_ = fresh;
    namespaceTableCapacity_ = capacity;
    uint32_t count = 0;
    for (uint32_t i = 0; i < oldCapacity; ++i) {
        Namespace* ns = old[i];
        if (!ns) continue;
        const uint32_t slot = probeNamespaces(ns->uriWord(), ns->apiVersion());
        if (Namespace* equal = fresh[slot]) {
            RCObject::decrementRef(equal);
        } else {
            count += 1;
        }
        // The new table takes over the old one's reference.
        fresh[slot] = ns;
    }
    namespaceCount_ = count;
    freeTable(reinterpret_cast<uintptr_t*>(old));
}

void QvmCore::addVersionedUris(const char* const* uris) {
    for (; *uris; ++uris) versionedUris_->add(internStaticLatin1(*uris)->atom(), trueAtom);
}

bool QvmCore::isVersionedUri(String* uri) {
    return uri && versionedUris_->contains(uri->atom());
}

// ---- The purge before each sweep

void QvmCore::purgeUnmarkedInterned() {
    for (uint32_t i = 0; i < stringTableCapacity_; ++i) {
        String* s = stringTable_[i];
        if (reinterpret_cast<uintptr_t>(s) <= kDeletedSlot || GC::isMarked(s)) continue;
        stringTable_[i] = reinterpret_cast<String*>(kDeletedSlot);
        RCObject::decrementRef(s);
        internedDeleted_ += 1;
        internedCount_ -= 1;
    }
    bool emptied = false;
    for (uint32_t i = 0; i < namespaceTableCapacity_; ++i) {
        Namespace* ns = namespaceTable_[i];
        if (!ns || GC::isMarked(ns)) continue;
        namespaceTable_[i] = nullptr;
        RCObject::decrementRef(ns);
        namespaceCount_ -= 1;
        emptied = true;
    }
    // The namespace probe has no deleted markers: close the gaps.
    if (emptied) rehashNamespaces(namespaceTableCapacity_, true);
}

} // namespace qvmplus
