#include "shell/player/DebuggerPrompts.h"

#include <cstdio>

#include "host/foundation/RunLoop.h"
#include "shell/player/RemoteDebuggingAlert.h"

namespace ctshell {

namespace {

// Shows the alert and spins the current run loop in steps until the flag
// is set.
void runUntil(hostuikit::AlertView& alert, const bool& flag, double step) {
    alert.show();
    hostfoundation::RunLoop& loop = hostfoundation::RunLoop::current();
    while (!flag && alert.isVisible()) loop.runFor(step);
}

} // namespace

std::string ListenErrorAlert::messageFor(int port) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "The Nimbra application was unable to listen on the port %d. Please use another port.",
                  port);
    return text;
}

void ListenErrorAlert::showListenErrorAlert(int port) {
    hostuikit::AlertView alert("Corvane Nimbra: Listening for Port.", messageFor(port), this, "",
                               {"Continue"});
    runUntil(alert, continueClicked_, 1.0);
}

void NotConnectedErrorAlert::showNotConnectedAlert() {
    hostuikit::AlertView alert("Corvane Nimbra", "Unable to connect to the debugger.", this, "",
                               {"Continue"});
    runUntil(alert, continueClicked_, 1.0);
}

std::optional<std::string> AlertController::getIPAddress() {
    hostuikit::AlertView alert("Vantel Debugger", "\n\n", this, "Cancel", {"OK"});
    field_ = AlertTextField{};
    plainTextInput_ = systemVersionNumber() >= 7;
    offset_ = 0;
    if (!plainTextInput_) {
        field_.frame = {{12, 47}, {260, 25}};
        offset_ = 30;
    }
    field_.placeholder = "IP Address or Hostname";
    alert_ = &alert;
    alert.show();
    buttonState = kWaiting;
    hostfoundation::RunLoop& loop = hostfoundation::RunLoop::current();
    while (buttonState == kWaiting) loop.runFor(0.5);
    alert_ = nullptr;
    if (buttonState == kOK) return field_.text;
    return std::nullopt;
}

} // namespace ctshell
