#include "player/foundation/TraceFiles.h"

#include <atomic>
#include <cinttypes>
#include <cstdarg>
#include <cstring>

#include "player/foundation/CTFileManager.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/CriticalSection.h"
#include "player/foundation/HeapEntry.h"
#include "player/foundation/PlayerTrace.h"
#include "player/foundation/VantelString.h"

namespace player {

const char* const traceCategoryFiles[kTraceCategoryCount] = {"playerstats.txt",
                                                             "extvideo.txt",
                                                             "playerlifeevents.txt",
                                                             "playerinstancemanagement.txt",
                                                             "gpustats.txt",
                                                             "memorystats.txt",
                                                             "reserved",
                                                             "reserved",
                                                             "instaback.txt"};

namespace {

std::atomic<CTFileManager*> traceFileService{nullptr};

void writeTraceLine(int32_t category, const char* text) {
    CTFileManager* files = traceFileService.load(std::memory_order_acquire);
    if (!files || category >= kTraceCategoryCount) return;
    // Entered like any host entry point, so that an out-of-memory abort
    // while writing drops the line instead of unwinding through the caller.
    runAsHostEntry([&] { writeLogText(files, traceCategoryFiles[category], text, 0); });
}

} // namespace

void setTraceFileService(CTFileManager* files, uint32_t mask) {
    if (!files) {
        setTraceMask(0);
        setTraceSink(nullptr);
        traceFileService.store(nullptr, std::memory_order_release);
        return;
    }
    traceFileService.store(files, std::memory_order_release);
    setTraceSink(writeTraceLine);
    setTraceMask(mask & ~0x100u);
}

void printToStderr(CTGlobals* globals, int32_t, const char* format, ...) {
    VantelString text;
    va_list arguments;
    va_start(arguments, format);
    if (globals) {
        CriticalSectionGuard guard(globals->messageLock);
        text.appendFormatV(format, arguments);
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
    } else {
        text.appendFormatV(format, arguments);
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
    }
    va_end(arguments);
}

bool writeLeakReport(FILE* file, uint64_t bytes) {
    if (!file) return false;
    char digits[24];
    int n = std::snprintf(digits, sizeof digits, "%" PRIu64, bytes);
    bool head = std::fwrite("Leaked bytes: ", 1, 14, file) == 14;
    bool tail = std::fwrite(digits, 1, size_t(n), file) == size_t(n);
    return head && tail;
}

} // namespace player
