#include "player/foundation/PlatformEClipboard.h"

#include <cstring>

namespace player {

bool PlatformEClipboard::isTextFormat(const char* format) {
    return format && std::strncmp(format, kTextFormat, std::strlen(kTextFormat)) == 0;
}

} // namespace player
