// Error alerts of the shell, and ending the process.
#pragma once

#include <memory>
#include <string>

namespace hostuikit {
class AlertView;
}

namespace ctshell {

// Shows an alert with the title, the message and the one button "Thanks".
// A fatal error ends the process with status 1 a quarter of a millisecond
// later (a one-shot timer), whatever the user does. The alert stays up
// until its button is pressed; it is returned for those who look at it.
std::shared_ptr<hostuikit::AlertView> errorWithTitle(const std::string& title, const std::string& message,
                                                     bool fatal);

// Ends the process with the status; with an exit handler in place, calls
// that instead (tests; null restores the real ending).
void exitApplication(int status);
using ExitHandler = void (*)(int status);
void setExitHandler(ExitHandler handler);

} // namespace ctshell
