// The task handler that starts real programs: it runs only the programs the
// application allows, named by absolute path (the executable's built-in
// list, which nimbra_allowed_programs generates, and those a player's
// command line adds with --allow-program). A path matches when it names
// the same existing, executable file as an allowed one once links are
// resolved. The program is started with posix_spawn (ProgramLauncher):
// the task's three pipe ends as its standard streams, its argument vector
// as given, the task's working folder, a process group of its own. An
// interrupted task sends it SIGINT, a terminated one SIGTERM, and SIGKILL
// follows 2,000 ms later; a normal exit gives its code, a signal none.
#pragma once

#include <string>
#include <vector>

namespace player {
struct NativeExtensionTaskHandler;
}

namespace ctshell {

// The executable's built-in list, ended by null. An executable without a
// generated one has an empty list.
extern const char* const builtInAllowedPrograms[];

// Allows the program at an absolute path; false (nothing allowed) for a
// relative or empty path.
bool allowProgram(const std::string& path);
// Forgets the programs allowed with allowProgram (the built-in ones stay).
void forgetAllowedPrograms();
// The resolved path of the allowed program that path names, or empty.
std::string allowedProgramFor(const char* path);

const player::NativeExtensionTaskHandler* programTaskHandler();
// Registers the handler with the foundation's registry (once).
void registerProgramTaskHandler();

} // namespace ctshell
