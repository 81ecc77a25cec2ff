// The diagnostics files: each trace category's lines go to a file of its own
// in the "Logs" folder while the globals hold a trace file service; messages
// to standard error; and the leak report.
#pragma once

#include <cstdint>
#include <cstdio>

namespace player {

class CTFileManager;
class CTGlobals;

inline constexpr int32_t kTraceCategoryCount = 9;
// The file of each category.
extern const char* const traceCategoryFiles[kTraceCategoryCount];

// Sends trace lines of the categories in mask (bit 8 never) to their files
// through files; null files stops them and clears the mask.
void setTraceFileService(CTFileManager* files, uint32_t mask);

// Formats the message and writes it to standard error under the globals'
// message lock (without a lock when globals is null).
void printToStderr(CTGlobals* globals, int32_t ignored, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Writes "Leaked bytes: " and the decimal count, without a line end; true
// when both writes were complete.
bool writeLeakReport(FILE* file, uint64_t bytes);

// The open leak file; closed with the object.
class LeakReportFile {
public:
    explicit LeakReportFile(FILE* file) : file_(file) {}
    virtual ~LeakReportFile() {
        if (file_) std::fclose(file_);
    }
    LeakReportFile(const LeakReportFile&) = delete;
    LeakReportFile& operator=(const LeakReportFile&) = delete;
    FILE* file() const { return file_; }

private:
    FILE* file_;
};

} // namespace player
