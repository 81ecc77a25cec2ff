#include "gc/SystemAlloc.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "gc/GCHeap.h"
#include "gc/Platform.h"

namespace HXgc {

void* systemMalloc(size_t size, int flags) {
    void* p = platformMalloc(size);
    if (!p) {
        if (flags & kSystemCanFail) return nullptr;
        for (uint32_t attempt = 0; !p; ++attempt) {
            if (GCHeap* heap = GCHeap::instance())
                heap->systemAllocFailed(size, attempt);
            else if (attempt > 0)
                GCHeap::abortOutOfMemory();
            p = platformMalloc(size);
        }
    }
    if (flags & kSystemZero) std::memset(p, 0, size);
    return p;
}

void systemFree(void* pointer) {
    platformFree(pointer);
}

void systemFreeIfSet(void* pointer) {
    if (pointer) systemFree(pointer);
}

void* systemAllocOrNull(size_t size, bool mayFail) {
    if (size == 0) return nullptr;
    return systemMalloc(size, mayFail ? kSystemCanFail : 0);
}

void* systemMallocNoRetry(size_t size, bool mayFail) {
    void* p = platformMalloc(size);
    if (!p && !mayFail) GCHeap::abortOutOfMemory();
    return p;
}

void* systemMallocForCodec(size_t size, int flags) {
    return systemMalloc(size, flags);
}
void systemFreeForCodec(void* pointer) {
    systemFree(pointer);
}

void heapLog(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    platformWriteLog(buffer);
}

bool profilingRequested() {
    const char* value = platformGetenv("HXGC_PROFILE");
    return value && value[0] == '1';
}

} // namespace HXgc
