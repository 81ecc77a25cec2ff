// The legacy machine's string: a collected, immutable UTF-16 string that
// remembers whether it came from content of the code-page era (version 5
// and below) and concatenates lazily. A concatenation node holds its left
// operand and the right operand's units; a chain of appends is a
// left-leaning list that the first reader of the units flattens into one
// buffer. Strings change only by that flattening and by filling their two
// caches (the UTF-8 text and the interned lower-case form).
#pragma once

#include <cstdint>

#include "gc/GCFinalizedObject.h"

namespace HXgc {
class GC;
}

namespace player {

class PlayerStrings;

class StringRep16 : public HXgc::GCFinalizedObject {
public:
    // min(len, units of src up to its NUL) units (none for a null src).
    static StringRep16* create(HXgc::GC* gc, const char16_t* src, int len, bool legacy);
    // a followed by b; b is flattened and its units shared. The legacy flag
    // is a's.
    static StringRep16* concat(HXgc::GC* gc, StringRep16* a, StringRep16* b);
    // count units of src from start; the legacy flag is src's.
    static StringRep16* substring(HXgc::GC* gc, StringRep16* src, int start, int count);

    ~StringRep16() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // The units, NUL-terminated (flattens the string first).
    const char16_t* chars();
    int length() const { return length_; }
    bool isEmpty() const { return length_ == 0; }
    bool isLegacy() const { return legacyCodePage_ != 0; }
    bool isFlat() const { return left_ == nullptr; }

    // A new heap text: the code-page bytes for a legacy string, else UTF-8;
    // null for an empty string.
    char* utf8();
    // A new heap UTF-8 text whatever the legacy flag says; null when empty.
    char* utf8Copy();
    // NaN for a negative index; at or beyond the length 0 for a legacy
    // string and NaN otherwise.
    double charCodeAt(int index);

    // 0 exactly when equal. A legacy and a Unicode string differ when either
    // holds a unit of 128 or more.
    static int compare(StringRep16* a, StringRep16* b);
    // The same against a NUL-terminated unit array (the intern table's).
    static int compareUnits(StringRep16* a, const char16_t* units, bool unitsAreLegacy);

    // The interned lower-case form: the string itself when it has no
    // upper-case ASCII letter and no unit above 127.
    StringRep16* lowerCaseInterned(PlayerStrings& strings);

    // A new string folded to lower or upper case (ASCII through the fold
    // tables, the rest by the VM's Unicode mapping); the receiver when empty.
    StringRep16* toLowerCase(HXgc::GC* gc);
    StringRep16* toUpperCase(HXgc::GC* gc);

    // The interned lower-case form once lowerCaseInterned made it; null
    // before.
    StringRep16* cachedLowerCase() const { return lowerCase_; }
    // Whether the string holds a unit of 128 or more.
    bool hasNonAscii();

    // The array index an interned name stands for when its whole text is a
    // decimal integer; the name table sets it when it interns the name.
    bool hasNameIndex() const { return hasNameIndex_ != 0; }
    int32_t nameIndex() const { return nameIndex_; }
    void setNameIndex(int32_t index) {
        nameIndex_ = index;
        hasNameIndex_ = 1;
    }

private:
    StringRep16(char16_t* chars, StringRep16* left, int length, bool legacy);
    void flatten();
    StringRep16* caseCopy(HXgc::GC* gc, bool upper);

    char16_t* chars_;
    StringRep16* left_;
    StringRep16* lowerCase_ = nullptr;
    char* auxText_ = nullptr;
    char* utf8Cache_ = nullptr;
    int length_;
    int32_t nameIndex_ = 0;
    uint8_t legacyCodePage_;
    uint8_t hasNameIndex_ = 0;
};

// Difference of the first differing units, or of the terminating NULs.
int compare16(const char16_t* p, const char16_t* q);
// The same over at most n units; n = 0 gives 0.
int compare16N(const char16_t* p, const char16_t* q, int n);
// compare16N after mapping both units to lower case.
int compareNoCase16N(const char16_t* p, const char16_t* q, int n);

} // namespace player
