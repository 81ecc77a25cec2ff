// The system log: each message is one line on standard error, headed by the
// process name and id, written in one call so that lines of several
// threads do not mix.
#pragma once

#include <string_view>

namespace hostfoundation {

void log(std::string_view message);
// printf-style.
void logf(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace hostfoundation
