#include "player/foundation/FatalError.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace player {

void fatalError(const char* format, ...) {
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    std::fprintf(stderr, "fatal: %s\n", text);
    std::fflush(nullptr);
    std::abort();
}

} // namespace player
