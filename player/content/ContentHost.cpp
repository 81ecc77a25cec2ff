#include "player/content/ContentHost.h"

#include <unistd.h>

#include "player/content/ScriptPlayer.h"
#include "player/geometry/TagBuffer.h"
#include "vm/core/QvmCore.h"

namespace player {

size_t ContentHost::maxFileBufferLength() {
    long pages = sysconf(_SC_AVPHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return size_t(64) << 20;
    return size_t(pages) * size_t(pageSize) / 4;
}

HXgc::GC* ContentHost::legacyCollector() {
    qvmplus::QvmCore* core = vmCore();
    return core ? core->gc() : nullptr;
}

bool ContentHost::isQl3Refused(ScriptPlayer* player) {
    return player && player->isQl3Refused();
}

void ContentHost::retireFileBuffer(TagBuffer* buffer) {
    if (buffer) buffer->release();
}

} // namespace player
