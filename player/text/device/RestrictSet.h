// The set of UTF-16 code units a restrict pattern lets through: one bit a
// code unit (8 KB). Text fields filter typed text with it and the stage
// text's restrict map is built from the same compiler.
//
// Patterns read as lists of characters and ranges ("A-Z", "0-9\-"): an
// unescaped "^" toggles between including and excluding what follows, a
// leading "^" starts from the full set, "\" makes the next character
// literal.
#pragma once

#include <cstdint>
#include <string>

namespace player::richtext {

class RestrictSet {
public:
    static constexpr uint32_t kUnits = 65536;

    // Every bit clear: nothing allowed.
    RestrictSet() { clear(false); }
    // The set of pattern; an empty pattern gives the empty set and answers
    // false.
    bool compile(const std::u16string& pattern);

    bool allows(char16_t unit) const { return (bits_[unit >> 6] >> (unit & 63)) & 1; }
    // The unit itself, else the other case of an ASCII letter when that is
    // allowed, else -1.
    int32_t admit(char16_t unit) const;
    // One unit allowed or not; every unit allowed or none.
    void set(char16_t unit, bool on) { assign(unit, on); }
    void setAll(bool on) { clear(on); }

private:
    void clear(bool allSet);
    void assign(uint32_t unit, bool include) {
        const uint64_t bit = uint64_t(1) << (unit & 63);
        if (include)
            bits_[unit >> 6] |= bit;
        else
            bits_[unit >> 6] &= ~bit;
    }

    uint64_t bits_[kUnits / 64];
};

} // namespace player::richtext
