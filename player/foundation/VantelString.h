// The player's narrow byte string {text, length, capacity} on the system
// allocator: URLs, paths, names, configuration values, protocol and log
// lines. Its text is null after clear (and when constructed empty), or the
// shared one-byte empty text after an empty assignment; both read as the
// empty string. Appends grow the buffer by 257 bytes while it is small and
// by half its size once it has reached 1,024 bytes. A plain value: copies
// are deep. Text is UTF-8 unless the caller keeps code-page bytes in it.
#pragma once

#include <cstdarg>
#include <cstdint>

namespace qvmplus {
class String;
}

namespace player {

class VantelString {
public:
    VantelString() = default;
    // Null gives the empty string.
    explicit VantelString(const char* s);
    VantelString(const VantelString& other);
    VantelString(VantelString&& other) noexcept;
    VantelString& operator=(const VantelString& other);
    VantelString& operator=(VantelString&& other) noexcept;
    ~VantelString() { clear(); }

    // A buffer of n bytes holding an empty text; n = 0 leaves the text null.
    static VantelString withCapacity(int n);
    // The VM string as UTF-8; null or empty give the shared empty text.
    static VantelString fromScriptString(qvmplus::String* s);
    // Bytes first to end inclusive (end -1: to the last byte); empty (null
    // text) when first is negative or not below the length, end is not below
    // the length, or end < first.
    static VantelString substring(const VantelString& source, int first, int end);

    // A null source text clears.
    void assignCopy(const VantelString& other);
    void assign(const char* s) { assignRange(s, -1); }
    // The first n bytes of s, stopping at a NUL; negative n: all of s. n = 0,
    // null or an empty s give the shared empty text. Reuses the buffer when
    // it has room, else allocates exactly the count plus one.
    void assignRange(const char* s, int n);
    // Frees an owned buffer; the text becomes null.
    void clear();
    // Cuts the text at pos when pos is below the length.
    void truncate(int pos);

    void appendChar(int c);
    // Null is ignored.
    void append(const char* s);
    // min(strlen(s), max) bytes; null is ignored.
    void appendRange(const char* s, int max);
    void append(const VantelString& other) { appendRange(other.text_, other.length_); }
    // Radix 2..36 (else nothing), lower-case digits; only radix 10 writes a
    // sign, other radixes write the 32-bit pattern unsigned.
    void appendInt(int value, int radix = 10);
    // Decimal, zero-padded on the left to width characters.
    void appendZeroPadded(int value, int width);
    // s[0], s[1] and s[2].
    void appendThreeChars(const char* s);
    // Two upper-case hexadecimal digits of the low byte.
    void appendHexByte(int b);
    // The legacy text of a number ("NaN", "Infinity", integers in decimal).
    void appendNumber(double value);

    // The formatter: %% %2 %3 %b %c %d %f %p %s %x, no widths or flags; any
    // other directive writes nothing and takes no argument. format clears
    // first; a null format appends nothing.
    void format(const char* fmt, ...);
    void appendFormat(const char* fmt, ...);
    void appendFormatV(const char* fmt, va_list args);

    // URL escaping: letters and digits as they are, a space as "+" when
    // spaceAsPlus is 1, every other byte as "%XX". With contentVersion > 5
    // and useCodePage 1 the UTF-8 text is first mapped to the single-byte
    // code page.
    void appendEscaped(const char* s, int contentVersion, int spaceAsPlus, int useCodePage);
    // A new heap text (null when empty) in which multi-byte UTF-8 sequences
    // are percent-encoded; mode 1 also encodes every single byte but
    // '-', '.' and letters and digits.
    char* percentEncodeCopy(int mode) const;

    // Same object, both texts null, or equal bytes.
    bool equals(const VantelString& other) const;
    // Identical pointers, or both non-null and equal bytes.
    bool equalsCString(const char* s) const;
    bool lessThan(const VantelString& other) const;
    // The byte at i (0-255), NaN outside the text.
    double charCodeAt(int i) const;
    void toLowerAscii();
    void toUpperAscii();

    const char* text() const { return text_; }
    // The text, or "" when it is null.
    const char* c_str() const;
    int length() const { return length_; }
    int capacity() const { return capacity_; }
    bool isEmpty() const { return length_ == 0; }

private:
    // Makes room for n more bytes by the growth rule.
    void reserveMore(int n);
    bool ownsBuffer() const;

    char* text_ = nullptr;
    int length_ = 0;
    int capacity_ = 0;
};

} // namespace player
