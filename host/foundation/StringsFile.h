// Strings files: the localized tables of a bundle, lines of
//   "key" = "value";
// with /* */ and // comments, keys and values quoted (with the escapes \n,
// \t, \r, \", \\, \', \a, \b, \f, \v, \0, octal \ooo and \Uhhhh) or bare
// words, and a key alone ("key";) standing for itself. The text is UTF-16
// (with a byte-order mark, or without one when its zero bytes say so) or
// UTF-8 (a mark optional). A later duplicate key replaces the earlier one.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

namespace hostfoundation {

// Appends the UTF-8 form of a code point (at most 0x10FFFF).
void appendUtf8(std::string& out, uint32_t cp);
// Appends the code points of UTF-16 bytes in either byte order; false for
// an odd length or an unpaired surrogate.
bool decodeUtf16(std::span<const uint8_t> bytes, bool littleEndian, std::u32string& out);

class StringsFile {
public:
    using Table = std::map<std::string, std::string>;

    // The table, or nullopt with the reason (and its line) in `error`.
    static std::optional<Table> parse(std::span<const uint8_t> bytes, std::string* error = nullptr);
    static std::optional<Table> readFile(const std::string& path, std::string* error = nullptr);
};

} // namespace hostfoundation
