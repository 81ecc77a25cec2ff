#include "player/content/FileBuffer.h"

#include "host/mach/HostKernel.h"
#include "host/mach/HostLargePages.h"
#include "player/geometry/TagReader.h"

namespace player::FileBuffer {

namespace {

constexpr size_t kLargePageThreshold = size_t(4) << 20;

size_t roundToPages(size_t bytes) {
    size_t page = hostkernel::systemPageSize();
    return (bytes + page - 1) / page * page;
}

void releaseMapped(const uint8_t* data, uintptr_t bytes) {
    release(data, size_t(bytes));
}

} // namespace

uint8_t* reserve(size_t bytes) {
    if (bytes == 0) bytes = 1;
    size_t mapped = roundToPages(bytes);
    auto* data = static_cast<uint8_t*>(
        hostkernel::vmMap(nullptr, mapped, hostkernel::kProtRead | hostkernel::kProtWrite, false, -1));
    // Large files fill faster in large pages; small ones keep small pages.
    if (data && mapped >= kLargePageThreshold) hostkernel::vmAdviseLargePages(data, mapped);
    return data;
}

void release(const uint8_t* data, size_t bytes) {
    if (data) hostkernel::vmDeallocate(const_cast<uint8_t*>(data), roundToPages(bytes ? bytes : 1));
}

void attach(TagReader& reader, uint8_t* data, size_t bytes, int32_t length) {
    reader.attachOwned(data, length, length);
    reader.buffer()->setReleaser(releaseMapped, uintptr_t(bytes));
}

} // namespace player::FileBuffer
