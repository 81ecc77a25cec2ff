// Rewrites a pattern (UTF-8) before it is compiled so that the white-space
// class escapes \s and \S also take U+00A0, U+200B, U+2060, U+3000 and U+FEFF
// as white space, inside and outside bracketed classes. Everything else is
// copied unchanged; a malformed pattern stays malformed for the compiler.
#pragma once

#include <string>
#include <string_view>

namespace qvmplus {

std::string rewriteWhiteSpaceEscapes(std::string_view pattern);

} // namespace qvmplus
