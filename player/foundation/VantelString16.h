// The one-word handle through which player code holds a legacy string.
// Operations that make strings take the player's shared strings, whose
// collector they allocate on and whose empty string every empty result is.
#pragma once

#include <cstdint>

namespace qvmplus {
class String;
}

namespace player {

class PlayerStrings;
class StringRep16;

class VantelString16 {
public:
    explicit VantelString16(StringRep16* rep) : rep_(rep) {}

    static VantelString16 empty(PlayerStrings& strings);
    // A flat copy of the VM string's units, not legacy.
    static VantelString16 fromScriptString(PlayerStrings& strings, qvmplus::String* s);
    // Above version 5 the UTF-8 text decoded (a trailing NUL unit of a
    // truncated sequence dropped); otherwise the bytes are native code-page
    // text and the string is legacy.
    static VantelString16 fromUtf8(PlayerStrings& strings, const char* s, int contentVersion);
    // Legacy when contentVersion < 6.
    static VantelString16 fromUtf16(PlayerStrings& strings, const char16_t* units, int contentVersion);
    static VantelString16 fromUtf16(PlayerStrings& strings, const char16_t* units, int count,
                                    int contentVersion);

    // A concatenation node on the left string's collector when both are
    // non-empty; an empty receiver takes other.
    VantelString16& operator+=(const VantelString16& other);

    bool equals(const VantelString16& other) const;
    int compare(const VantelString16& other) const;
    // end -1 means the length; an end beyond it counts as the length.
    VantelString16 substring(PlayerStrings& strings, int start, int end) const;
    // Whether the units from start to end (-1: the length) equal other.
    bool substringEquals(int start, int end, const VantelString16& other) const;
    double charCodeAt(int index) const;
    // Every byte of ascii equals the unit at its position.
    bool startsWith(const char* ascii) const;
    // Position of the first u from start, counted from start; -1 when there
    // is none or when that match is the last unit.
    int indexOfUnit(char16_t u, int start) const;
    VantelString16 toLowerCase(PlayerStrings& strings) const;
    VantelString16 toUpperCase(PlayerStrings& strings) const;

    StringRep16* rep() const { return rep_; }
    int length() const;
    bool isEmpty() const { return length() == 0; }

private:
    StringRep16* rep_;
};

} // namespace player
