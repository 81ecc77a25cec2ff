#include "shell/support/CTApplicationExtensions.h"

#include <cstdlib>
#include <vector>

#include "host/foundation/RunLoop.h"
#include "host/foundation/Timer.h"
#include "host/uikit/AlertView.h"

namespace ctshell {

namespace {

ExitHandler exitHandler = nullptr;

// The alerts on screen: each stays alive until its button dismissed it,
// whether or not the caller keeps it, and is let go on a later pass (not
// from inside its own dismissal).
std::vector<std::shared_ptr<hostuikit::AlertView>>& shownAlerts() {
    static std::vector<std::shared_ptr<hostuikit::AlertView>> alerts;
    return alerts;
}

// Dismissing the alert is all its button does.
class AlertDelegate : public hostuikit::AlertViewDelegate {
public:
    void didDismissWithButtonIndex(hostuikit::AlertView& alert, int) override {
        hostuikit::AlertView* dismissed = &alert;
        hostfoundation::RunLoop::main().perform(0, [dismissed] {
            std::erase_if(shownAlerts(), [dismissed](const auto& held) { return held.get() == dismissed; });
        });
    }
};
AlertDelegate alertDelegate;

} // namespace

std::shared_ptr<hostuikit::AlertView> errorWithTitle(const std::string& title, const std::string& message,
                                                     bool fatal) {
    auto alert = std::make_shared<hostuikit::AlertView>(title, message, &alertDelegate, "Thanks");
    shownAlerts().push_back(alert);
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
