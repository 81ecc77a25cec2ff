// The end of the process for states the player cannot continue from (a lock
// that cannot be made, a lock destroyed while held).
#pragma once

namespace player {

// Writes "fatal: <text>" to standard error and aborts.
[[noreturn]] void fatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace player
