#include "player/core/TextToBoolean.h"
#include "bytes/AsciiCase.h"

#include <cstdlib>
#include <strings.h>

namespace player {

bool textToBoolean(const char* text) {
    if (!text) return false;
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    // Only a digit, sign or point starts a number: strtod's words ("nan",
    // "inf") are not numbers here.
    if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.') {
        char* end = nullptr;
        double value = std::strtod(p, &end);
        if (end != p) {
            while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r') ++end;
            if (*end == 0) return value != 0;
        }
    }
    return bytes::asciiEqualIgnoringCase(text, "true") || bytes::asciiEqualIgnoringCase(text, "yes");
}

} // namespace player
