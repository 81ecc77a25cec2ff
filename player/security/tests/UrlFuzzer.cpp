// Any bytes as a URL text, a relative text against a base made of the same
// bytes (also taken as a redirect target and a request's URL), and an
// address text: every parse, resolution, dot-dot check and
// comparison form runs to completion on it; the bytes as UTF-16 units go
// through the host name conversion.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "host/foundation/UrlSyntax.h"
#include "player/security/Idna.h"
#include "player/security/NetAddress.h"
#include "player/security/RedirectedUrl.h"
#include "player/security/UrlResolution.h"

using namespace player;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const size_t split = size ? data[0] % (size + 1) : 0;
    const std::string_view base = text.substr(0, split), rel = text.substr(split);

    UrlResolution baseUrl;
    baseUrl.setWithBase(base, nullptr, false);
    UrlResolution url;
    url.setWithBase(rel, &baseUrl, true);
    UrlResolution root;
    (void)url.siteRoot(root);
    (void)url.requestText();
    url.convertUtf8ToLatin1(true);
    UrlResolution platform;
    platform.set(text, size & 1, size & 2);
    UrlResolution plain(text);

    std::string out;
    (void)collapseDotDotSegments(text, out);
    (void)decodeDotAndSlashEscapes(text);
    (void)hasDotDotSegment(text, true);
    (void)hasDotDotSegment(text, false);
    (void)normalizeUrlForCompare(text, out);
    (void)stripDefaultPort(text);
    (void)fileUrlToPath(nullptr, text, out, true, true);
    std::string host = std::string(text);
    ipHostToHttpUrl(host);
    const hostfoundation::UrlSyntax syntax = hostfoundation::parseUrlSyntax(text);
    // Every part is a view into the text, and a valid port is a port.
    for (std::string_view part :
         {syntax.scheme, syntax.authorityText, syntax.path, syntax.query, syntax.fragment})
        if (!part.empty() &&
            (part.data() < text.data() || part.data() + part.size() > text.data() + text.size()))
            __builtin_trap();
    if (syntax.authority.port > 65535) __builtin_trap();

    // A redirect target from a server taken into a request's URL: the site
    // form is always an http or https URL (or nothing), and neither form
    // grows past the two texts but for the site's canonical form: "https"
    // and a "/" or two, and an address host written out in full ("1::" is
    // "1:0:0:0:0:0:0:0", 12 more; "1" is "0.0.0.1").
    for (const bool whole : {true, false}) {
        const std::string moved = redirectedRequestUrl(std::string(base), std::string(rel), whole);
        if (moved.size() > size + 9 + 13) __builtin_trap();
        if (!whole && !moved.empty() && !startsWithIgnoringAsciiCase(moved, "http://") &&
            !startsWithIgnoringAsciiCase(moved, "https://"))
            __builtin_trap();
    }

    NetAddress address;
    for (int mode = 0; mode < 2; ++mode)
        if (address.parse(text, mode)) {
            NetAddress again;
            if (!again.parse(address.format(), 1)) __builtin_trap(); // a formatted address reads back
        }

    // The bytes as UTF-16 units of a host name.
    std::vector<uint16_t> units(size / 2);
    if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);
    std::vector<char> ascii(1024 + (size & 7));
    int32_t length = int32_t(ascii.size()), detail = 0;
    const int rc = idnaHostToAscii(units.data(), int32_t(units.size()), ascii.data(), &length, &detail);
    if (rc == 0 && (length < 0 || length > 1024)) __builtin_trap();
    return 0;
}
