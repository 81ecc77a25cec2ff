#include "platform/ios/support/CTApplicationExtensions.h"

#include <cstdlib>

#include "platform/host/foundation/Timer.h"
#include "platform/host/uikit/AlertView.h"

namespace ctshell {

namespace {

ExitHandler exitHandler = nullptr;

// Dismissing the alert is all its button does.
class AlertDelegate : public hostuikit::AlertViewDelegate {};
AlertDelegate alertDelegate;

} // namespace

std::shared_ptr<hostuikit::AlertView> errorWithTitle(const std::string& title, const std::string& message,
                                                     bool fatal) {
    auto alert = std::make_shared<hostuikit::AlertView>(title, message, &alertDelegate, "Thanks");
    alert->show();
    if (fatal)
        hostfoundation::Timer::schedule(0.00025, false, [](hostfoundation::Timer&) { exitApplication(1); });
    return alert;
}

void exitApplication(int status) {
    if (exitHandler) return exitHandler(status);
    std::exit(status);
}

void setExitHandler(ExitHandler handler) {
    exitHandler = handler;
}

} // namespace ctshell
