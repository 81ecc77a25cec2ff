// Decoding of URL-encoded text (pairs name=value joined by '&'), one unit
// at a time, as the legacy machine reads it: escapes, '+' for a space,
// UTF-8 sequences kept whole, and runs of escapes that spell native
// code-page text.
#pragma once

#include <string>
#include <string_view>

namespace player {

class VantelString;

// Decodes the unit at text (a NUL-terminated text) and appends it to out;
// answers the position after what it consumed. keepEscapedNul keeps "%00"
// as its three characters, keepSpecials keeps '+' and the escapes of '%',
// '&', '+' and '=' as written, codepageRuns reads a run of escapes as one
// text in the native code page.
const char* decodeUrlEncodedChar(const char* text, VantelString& out, int contentVersion, bool useCodepage,
                                 bool keepEscapedNul, bool keepSpecials, bool codepageRuns);

// A whole text decoded unit by unit (no code-page runs, specials decoded).
std::string decodeUrlEncodedText(std::string_view text, int contentVersion, bool keepEscapedNul);

} // namespace player
