// The framework's URL escaping and the unescaped path of a URL.
// Escaping works on UTF-8 bytes: every byte outside the characters a URL may
// hold (letters, digits, "-_.!~*'()", "/" and the reserved ";?:@&=+$,#") is
// written as %XX, "%" among them, so that an escaped text unescapes to
// exactly what was given.
#pragma once

#include <string>

namespace hostfoundation {

// The ten reserved characters, which a caller may ask to escape as well.
inline constexpr const char* kURLReservedCharacters = ";?:@&=+$,#";

// Appends the byte as %XX (upper-case hex digits).
void appendPercentEscaped(std::string* out, unsigned char c);
// Escapes what a URL may not hold, and also each character of alsoEscape.
std::string addPercentEscapes(const std::string& text, const char* alsoEscape = "");
// Escapes everything but letters, digits, "-_.~" and "/": the path of a file
// URL made from a file-system path.
std::string escapeFileSystemPath(const std::string& path);
// Replaces each %XX (two hex digits) by its byte; other "%" stay. False
// when the bytes that result are not UTF-8.
bool replacePercentEscapes(const std::string& text, std::string* out);

// The unescaped path of a URL; false when it does not unescape to UTF-8.
bool urlPath(const std::string& text, std::string* out);

} // namespace hostfoundation
