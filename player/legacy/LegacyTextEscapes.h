// Text escapes of the legacy machine: URL escaping of bytes (everything but
// ASCII letters and digits as "%" and two upper-case hexadecimal digits),
// the URL-decoding step, and the XML escaping of the five special
// characters, which the script API shares; and the platform code page's
// text as UTF-8, which the global text functions and the loaders share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace player {

std::string escapeUrlBytes(const std::string& text);
// Decodes one unit of text at position at into out: "%" with two
// hexadecimal digits gives their byte, "+" a space, any other byte itself
// (a "%" without two digits too). Answers the position after it.
size_t unescapeStep(const std::string& text, size_t at, std::string& out);
// '"', '&', '\'', '<' and '>' as "&quot;", "&amp;", "&apos;", "&lt;" and
// "&gt;": appended to out, or as a string of their own.
void appendEscapedXMLText(std::u16string& out, const char16_t* text, int32_t length);
std::u16string escapeXMLText(const char16_t* text, int32_t length);
// Text read in the platform's native code page as UTF-8 (up to its first
// NUL); empty when it cannot be converted.
std::string codePageTextAsUtf8(const std::string& text);

} // namespace player
