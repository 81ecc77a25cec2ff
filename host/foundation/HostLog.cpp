#include "host/foundation/HostLog.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "host/foundation/Bundle.h"

namespace hostfoundation {

void log(std::string_view message) {
    static const std::string head = Bundle::processName() + "[" + std::to_string(getpid()) + "] ";
    std::string line = head;
    line.append(message);
    if (line.back() != '\n') line += '\n';
    size_t done = 0;
    while (done < line.size()) {
        ssize_t n = write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += size_t(n);
    }
}

void logf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(length > 0 ? size_t(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    log(text);
}

} // namespace hostfoundation
