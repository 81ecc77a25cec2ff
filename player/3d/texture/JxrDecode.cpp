#include "player/3d/texture/JxrDecode.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "player/3d/texture/JxrSection.h"
#include "player/foundation/BackgroundJobCode.h"
#include "player/foundation/BackgroundThread.h"
#include "player/foundation/BackgroundThreadManager.h"
#include "player/foundation/IsolatedCall.h"

namespace player {

namespace {

// Columns are split over the pool only up to this many.
constexpr int kMostColumnsSplit = 16;
constexpr int kMostWorkers = 15;

// What the first child reports: the image decoded whole, or its columns
// for the pool.
struct HeaderResult {
    int32_t split; // 1: the columns are to be decoded one by one
    int32_t width, height;
    int32_t columns;
    int32_t starts[NIMBRA_JXR_MAX_COLUMNS + 1];
};

struct Section {
    const JxrDecodeRequest* request;
    int32_t idleWorkers; // at the time of the call
    HeaderResult header;
    // One column job.
    int32_t left, columnsWidth;
    int32_t size[2];
};

// Two seconds, and a quarter of a second more per million pixels: far
// beyond what the largest texture takes to decode.
int32_t childLimitMs(const JxrDecodeRequest& r) {
    return int32_t(2000 + int64_t(r.maxWidth) * r.maxHeight / 4000);
}

int workerCap(const JxrDecodeRequest& r, int columns) {
    return r.halfTheColumns ? columns / 2 : kMostWorkers;
}

// Decodes columns [left, left + width) (width 0: all) into the request's
// output; 0 on success.
int decodeColumns(const JxrDecodeRequest& r, int left, int width, int32_t* size) {
    const int format = r.widenToBgra ? NIMBRA_JXR_BGR24 : r.format;
    int w = 0, h = 0;
    if (nimbra_jxr_decode_columns(r.data, r.size, format, r.maxWidth, r.maxHeight, left, width,
                                  r.widenToBgra ? 1 : 0, r.out, r.stride, &w, &h) != 0)
        return 1;
    size[0] = w, size[1] = h;
    return 0;
}

// The first child: the header, then the whole image unless its columns
// are to be split.
int readOrDecodeInChild(void* shared, void* context) {
    Section& s = *static_cast<Section*>(context);
    const JxrDecodeRequest& r = *s.request;
    auto* out = static_cast<HeaderResult*>(shared);
    if (s.idleWorkers > 0) {
        int columns = 0, rows = 0;
        if (nimbra_jxr_tiles(r.data, r.size, r.widenToBgra ? NIMBRA_JXR_BGR24 : r.format, r.maxWidth,
                             r.maxHeight, &columns, &rows, out->starts) == 0 &&
            columns <= kMostColumnsSplit && columns * rows >= 2 && workerCap(r, columns) >= 2) {
            out->split = 1;
            out->columns = columns;
            return 0;
        }
    }
    int32_t size[2] = {0, 0};
    if (decodeColumns(r, 0, 0, size) != 0) return 1;
    out->split = 0;
    out->width = size[0];
    out->height = size[1];
    return 0;
}

void takeHeader(const void* shared, void* context) {
    std::memcpy(&static_cast<Section*>(context)->header, shared, sizeof(HeaderResult));
}

int decodeColumnInChild(void* shared, void* context) {
    const Section& s = *static_cast<const Section*>(context);
    return decodeColumns(*s.request, s.left, s.columnsWidth, static_cast<int32_t*>(shared));
}

void takeSize(const void* shared, void* context) {
    std::memcpy(static_cast<Section*>(context)->size, shared, sizeof(Section::size));
}

// One tile column in its own child (job 7); the job's result is its size,
// zero on failure.
void decodeColumnJob(void* data) {
    Section& s = *static_cast<Section*>(data);
    s.size[0] = s.size[1] = 0;
    if (runIsolated(sizeof s.size, childLimitMs(*s.request), decodeColumnInChild, takeSize, &s) !=
        IsolatedResult::Done)
        s.size[0] = s.size[1] = 0;
}

std::once_flag gColumnJobRegistered;

// The held first child: the header, then the whole image into a block of
// its own memory (huge pages where the system gives them) unless its
// columns are to be split.
constexpr size_t kHeaderRoom = 4096;

int readOrDecodeHeld(void* context, const void** block, size_t* bytes) {
    Section& s = *static_cast<Section*>(context);
    const JxrDecodeRequest& r = *s.request;
    const size_t total = kHeaderRoom + size_t(r.stride) * size_t(r.maxHeight);
    void* pages = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) return 1;
    ::madvise(pages, total, MADV_HUGEPAGE);
    auto* header = static_cast<HeaderResult*>(pages);
    if (s.idleWorkers > 0) {
        int columns = 0, rows = 0;
        if (nimbra_jxr_tiles(r.data, r.size, r.widenToBgra ? NIMBRA_JXR_BGR24 : r.format, r.maxWidth,
                             r.maxHeight, &columns, &rows, header->starts) == 0 &&
            columns <= kMostColumnsSplit && columns * rows >= 2 && workerCap(r, columns) >= 2) {
            header->split = 1;
            header->columns = columns;
            *block = pages, *bytes = sizeof(HeaderResult);
            return 0;
        }
    }
    JxrDecodeRequest here = r;
    here.out = static_cast<uint8_t*>(pages) + kHeaderRoom;
    int32_t size[2] = {0, 0};
    if (decodeColumns(here, 0, 0, size) != 0) return 1;
    header->split = 0;
    header->width = size[0], header->height = size[1];
    *block = pages, *bytes = kHeaderRoom + size_t(r.stride) * size_t(size[1]);
    return 0;
}

bool takeHeld(const IsolatedBlock& block, void* context) {
    Section& s = *static_cast<Section*>(context);
    const JxrDecodeRequest& r = *s.request;
    if (!block.copy(0, &s.header, sizeof(HeaderResult))) return false;
    if (s.header.split) return true;
    const HeaderResult& h = s.header;
    if (h.width <= 0 || h.height <= 0 || h.width > r.maxWidth || h.height > r.maxHeight) return false;
    return block.copy(kHeaderRoom, r.out, size_t(r.stride) * size_t(h.height));
}

JxrDecodeResult decodeIntoSharedCopy(const JxrDecodeRequest& r);

// The image into this process's memory: decoded whole by a held child and
// copied from it; split into columns (or where children's memory cannot be
// read) decoded into a shared copy first.
JxrDecodeResult decodeIntoOwnMemory(const JxrDecodeRequest& r) {
    if (isolatedBlocksReadable()) {
        Section first{&r, 0, {}, 0, 0, {0, 0}};
        if (r.pool && !r.pool->isDisabled())
            first.idleWorkers = r.pool->acquireIdle(kMostWorkers, nullptr, 1);
        const IsolatedResult held = runIsolatedHeld(childLimitMs(r), readOrDecodeHeld, takeHeld, &first);
        if (held == IsolatedResult::Done && !first.header.split)
            return JxrDecodeResult{true, first.header.width, first.header.height, 0};
        if (held != IsolatedResult::Done && (held != IsolatedResult::NoChild || isolatedBlocksReadable()))
            return JxrDecodeResult{};
    }
    return decodeIntoSharedCopy(r);
}

} // namespace

JxrDecodeResult decodeJxrShared(const JxrDecodeRequest& r) {
    JxrDecodeResult result;
    if (!r.data || !r.out || r.maxWidth <= 0 || r.maxHeight <= 0 || r.stride <= 0) return result;
    if (!r.outShared) return decodeIntoOwnMemory(r);
    Section first{&r, 0, {}, 0, 0, {0, 0}};
    if (r.pool && !r.pool->isDisabled()) first.idleWorkers = r.pool->acquireIdle(kMostWorkers, nullptr, 1);
    if (runIsolated(sizeof(HeaderResult), childLimitMs(r), readOrDecodeInChild, takeHeader, &first) !=
        IsolatedResult::Done)
        return result;
    const HeaderResult& h = first.header;
    if (!h.split) {
        if (h.width <= 0 || h.height <= 0 || h.width > r.maxWidth || h.height > r.maxHeight) return result;
        result.decoded = true;
        result.width = h.width, result.height = h.height;
        return result;
    }
    // The columns in increasing order, as many at a time as there are idle
    // workers (up to the cap); with none free the next column is decoded
    // by a child of this thread, so the decode always moves on.
    std::call_once(gColumnJobRegistered,
                   [] { setBackgroundJobRoutine(kJobTextureTranscodeA, decodeColumnJob); });
    const int columns = h.columns;
    if (columns < 1 || columns > kMostColumnsSplit || h.starts[0] != 0 || h.starts[columns] > r.maxWidth)
        return result;
    for (int i = 0; i < columns; i++)
        if (h.starts[i] % 16 != 0 || h.starts[i + 1] <= h.starts[i]) return result;
    const int cap = std::max(1, std::min(workerCap(r, columns), kMostWorkers));
    Section jobs[kMostColumnsSplit];
    bool failed = false;
    int width = -1, height = -1;
    const auto check = [&](const Section& s) {
        if (s.size[0] <= 0 || s.size[1] <= 0 || (width >= 0 && (s.size[0] != width || s.size[1] != height))) {
            failed = true;
            return;
        }
        width = s.size[0], height = s.size[1];
    };
    for (int next = 0; next < columns && !failed;) {
        BackgroundThread* threads[kMostWorkers] = {};
        const int wanted = std::min(cap, columns - next);
        const int k = r.pool->acquireIdle(wanted, threads, 1);
        if (k <= 0) {
            Section& s = jobs[next];
            s = Section{&r, 0, {}, h.starts[next], h.starts[next + 1] - h.starts[next], {0, 0}};
            if (runIsolated(sizeof s.size, childLimitMs(r), decodeColumnInChild, takeSize, &s) !=
                IsolatedResult::Done)
                s.size[0] = 0;
            check(s);
            next++;
            continue;
        }
        for (int i = 0; i < k; i++) {
            Section& s = jobs[next + i];
            s = Section{&r, 0, {}, h.starts[next + i], h.starts[next + i + 1] - h.starts[next + i], {0, 0}};
            threads[i]->postJob(kJobTextureTranscodeA, &s);
        }
        for (int i = 0; i < k; i++) threads[i]->waitIdle();
        for (int i = 0; i < k; i++) check(jobs[next + i]);
        result.columnsOnPool += k;
        next += k;
    }
    if (failed || width <= 0 || width > r.maxWidth || height > r.maxHeight || h.starts[columns] != width)
        return JxrDecodeResult{false, 0, 0, result.columnsOnPool};
    result.decoded = true;
    result.width = width, result.height = height;
    return result;
}

namespace {

JxrDecodeResult decodeIntoSharedCopy(const JxrDecodeRequest& r) {
    const size_t bytes = size_t(r.stride) * size_t(r.maxHeight);
    void* pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) return JxrDecodeResult{};
    JxrDecodeRequest shared = r;
    shared.out = static_cast<uint8_t*>(pages);
    shared.outShared = true;
    const JxrDecodeResult d = decodeJxrShared(shared);
    if (d.decoded) std::memcpy(r.out, pages, size_t(r.stride) * size_t(d.height));
    ::munmap(pages, bytes);
    return d;
}

} // namespace

bool decodeJxrApart(const uint8_t* data, size_t size, int format, int maxWidth, int maxHeight,
                    ptrdiff_t stride,
                    const std::function<bool(const uint8_t* rows, int width, int height)>& place,
                    BackgroundThreadManager* pool, bool halfTheColumns, int* columnsOnPool) {
    if (!data || maxWidth <= 0 || maxHeight <= 0 || stride <= 0) return false;
    const size_t bytes = size_t(stride) * size_t(maxHeight);
    void* pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) return false;
    JxrDecodeRequest r;
    r.data = data, r.size = size, r.format = format, r.maxWidth = maxWidth, r.maxHeight = maxHeight;
    r.out = static_cast<uint8_t*>(pages), r.stride = stride;
    r.pool = pool, r.halfTheColumns = halfTheColumns;
    const JxrDecodeResult d = decodeJxrShared(r);
    if (columnsOnPool) *columnsOnPool += d.columnsOnPool;
    const bool placed = d.decoded && place(r.out, d.width, d.height);
    ::munmap(pages, bytes);
    return placed;
}

} // namespace player
