// The URL tests the player's request queue and its security checks share:
// scripting URLs, print URLs and same-window names, blocked ports and the
// scheme scan, the multipart bodies that may not be sent, the comparison
// of two decoded URLs and the joining of relative URLs. The domain
// comparison is the security model's (DomainMatch.h).
#pragma once

#include <string>
#include <string_view>

#include "player/security/DomainMatch.h"

namespace player {

// A scheme whose letters and digits end in "script" (longer than five),
// or that begins with "data" or "zscommand" (case ignored).
bool isScriptingUrl(std::string_view url);
// "", "_self", "_parent" or "_top" (case ignored).
bool isSameWindowTarget(std::string_view name);
// "Print:" or "PrintAsBitmap:" at the start (case ignored).
bool isPrintUrl(std::string_view url);
// Ports no content but local-trusted or application content may reach by
// http, https or ftp; ftp itself may use 20 and 21.
bool isBlockedPort(int port, bool ftp);
// The scheme scan: false when a ':' comes before any of " #/;=?" and the
// text before it is not made of letters, digits and '-'.
bool hasWellFormedScheme(std::string_view url);

// Whether a request body may not be sent: no content type, or a multipart
// body that is malformed or carries a file or a nested multipart part.
bool isRestrictedMultipartBody(const char* contentType, const char* body, int length);
// The boundary parameter of a multipart content type; empty when there is
// none.
std::string multipartBoundary(const char* contentType);
bool isWellFormedBoundaryUse(const char* body, int length, const std::string& boundary);
bool isAllowedMultipartPart(const char* part, int length);
bool hasOnlyCrlfLineEnds(const char* text, int length);

// The two URLs differ once their escapes are decoded, a trailing "/"
// dropped and the texts normalised (case ignored).
bool decodedUrlsDiffer(std::string_view a, std::string_view b);

// A URL text resolved against a base URL text: texts with a scheme stand
// alone; "//host", "/path", "?query", "#fragment" and relative paths (with
// "." and ".." segments) combine with the base; an empty text is the base.
// An empty base leaves the text as it is.
std::string joinUrlText(std::string_view text, std::string_view base);

} // namespace player
