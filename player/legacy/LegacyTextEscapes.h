// Text escapes of the legacy machine: URL escaping of bytes (everything but
// ASCII letters and digits as "%" and two upper-case hexadecimal digits),
// the URL-decoding step, and the XML escaping of the five special
// characters, which the script API shares.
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

} // namespace player
