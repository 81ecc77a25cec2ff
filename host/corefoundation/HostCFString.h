// The foundation framework's strings and their encodings, provided over
// ICU's converters. A platform string is an immutable run of UTF-16 units;
// it is made from bytes in a named encoding (failing when the bytes are not
// valid in it) and written back to bytes in any encoding, with a loss byte
// for characters the encoding lacks or failing without one.
//
// Encodings are named by their Windows code-page numbers, which is how the
// player names them everywhere; whether an encoding exists is whether ICU
// has a converter for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hostcf {

using StringEncoding = uint32_t;

inline constexpr StringEncoding kStringEncodingInvalid = 0xFFFFFFFF;
inline constexpr StringEncoding kStringEncodingMacRoman = 10000;
inline constexpr StringEncoding kStringEncodingWindowsLatin1 = 1252;
inline constexpr StringEncoding kStringEncodingUTF8 = 65001;
inline constexpr StringEncoding kStringEncodingUTF16LE = 1200;
inline constexpr StringEncoding kStringEncodingUTF16BE = 1201;

// The encoding of a Windows code page, or kStringEncodingInvalid when no
// converter exists for it.
StringEncoding encodingForWindowsCodePage(uint32_t codePage);
// The Windows code page of an encoding (the inverse of the above).
uint32_t windowsCodePageForEncoding(StringEncoding encoding);
// The system's encoding for text of no declared encoding: Mac Roman, as on
// the device the player was made for (the Linux locale's code set is
// usually UTF-8, which code-page-era content cannot mean).
StringEncoding systemEncoding();
// Whether the encoding is a double-byte code page, and if so which bytes
// begin a two-byte character (leadBytes[b] is true for them).
bool encodingLeadBytes(StringEncoding encoding, bool leadBytes[256]);

// The text in Unicode normalization form C (file names are stored so);
// false when the text is not UTF-8.
bool normalizeToFormC(const std::string& utf8, std::string* out);

class PlatformString {
public:
    // Decodes bytes in the encoding; null when the encoding does not exist
    // or the bytes are not valid in it.
    static PlatformString* createWithBytes(const void* bytes, size_t count, StringEncoding encoding);
    // Decodes a NUL-terminated byte text.
    static PlatformString* createWithCString(const char* text, StringEncoding encoding);
    static PlatformString* createWithCharacters(const char16_t* units, size_t count);
    // Null is ignored.
    static void release(PlatformString* string);

    size_t length() const { return units_.size(); }
    const char16_t* characters() const { return units_.c_str(); }

    // Encodes the whole string. lossByte 0: false when a character is
    // missing from the encoding; otherwise each such character becomes
    // lossByte. False also when the encoding does not exist.
    bool getBytes(StringEncoding encoding, uint8_t lossByte, std::string* out) const;

private:
    explicit PlatformString(std::u16string units) : units_(std::move(units)) {}
    std::u16string units_;
};

} // namespace hostcf
