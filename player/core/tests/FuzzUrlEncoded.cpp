// Any bytes as URL-encoded text: the variables text of a content file and
// of loaded variables (pairs split at '&' and '=', each decoded), the whole
// text decoded for each content version, and unit by unit with the
// options the legacy machine reads it with (the first byte picks them).
// Checks: no crash, no hang; the unit decoder always moves on and never
// reads past the end of the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "player/content/ScriptPlayer.h"
#include "player/core/UrlEncoded.h"
#include "player/foundation/VantelString.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 8192) return 0;
    const uint8_t options = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    (void)player::parseVariablesText(text);
    std::string query;
    (void)player::urlQuery(text, &query);
    for (int version : {5, 6, 10})
        for (bool keepNul : {false, true}) (void)player::decodeUrlEncodedText(text, version, keepNul);

    // The unit decoder reads a NUL-terminated text.
    const std::string terminated = text.c_str();
    const char* p = terminated.c_str();
    const char* end = p + terminated.size();
    player::VantelString out = player::VantelString::withCapacity(int(terminated.size()) + 1);
    const int version = (options & 0x03) == 0 ? 5 : (options & 0x03) == 1 ? 6 : 10;
    while (*p) {
        const char* next = player::decodeUrlEncodedChar(p, out, version, options & 0x04, options & 0x08,
                                                        options & 0x10, options & 0x20);
        check(next > p && next <= end);
        p = next;
    }
    return 0;
}
