#include "player/content/ContentHost.h"

#include <unistd.h>

namespace player {

size_t ContentHost::maxFileBufferLength() {
    long pages = sysconf(_SC_AVPHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return size_t(64) << 20;
    return size_t(pages) * size_t(pageSize) / 4;
}

} // namespace player
