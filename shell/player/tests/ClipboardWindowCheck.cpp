// A small application for the desktop clipboard check (clipboard-check.sh):
// with a window open, the general clipboard's text is the desktop's. It puts
// its text on the general clipboard and prints "ready", then prints every
// different text the general clipboard reads until the desktop's text is
// "done", and ends.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "host/foundation/RunLoop.h"
#include "host/uikit/Application.h"
#include "host/uikit/Screen.h"
#include "shell/player/CTClipboard.h"

using namespace hostuikit;

namespace {

struct Check : ApplicationDelegate {
    std::shared_ptr<Window> window;
    std::unique_ptr<ctshell::CTClipboard> clipboard;
    std::shared_ptr<std::function<void()>> poll;
    std::string last;

    bool didFinishLaunching(Application& app, const LaunchOptions&) override {
        window = std::make_shared<Window>(Screen::main().bounds());
        window->makeKeyAndVisible();
        clipboard = std::make_unique<ctshell::CTClipboard>(nullptr, player::PlatformEClipboard::kGeneral);
        last = "from the player";
        clipboard->putString(last);
        std::printf("ready %s\n", app.hasWindow() ? "window" : "headless");
        std::fflush(stdout);
        poll = std::make_shared<std::function<void()>>();
        *poll = [this, &app]() {
            const std::optional<std::string> text = clipboard->getString();
            if (text && *text != last) {
                last = *text;
                std::printf("read %s\n", last.c_str());
                std::fflush(stdout);
                if (last == "done") {
                    app.terminate();
                    return;
                }
            }
            hostfoundation::RunLoop::main().perform(0.05, *poll);
        };
        hostfoundation::RunLoop::main().perform(0, *poll);
        return true;
    }
};

} // namespace

int main(int argc, char** argv) {
    Check check;
    return Application::shared().run(argc, argv, check);
}
