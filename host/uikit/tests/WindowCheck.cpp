// A small application for the window test (window-check.sh): it presents a
// test pattern in a window, writes the same frame headless as PNG, and
// prints the touches its view gets and will-terminate.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/foundation/RunLoop.h"
#include "host/uikit/Application.h"
#include "host/uikit/Screen.h"

using namespace hostuikit;

namespace {

struct Pad : View {
    void record(const char* what, const Event& e) {
        Point p = e.touches[0]->locationInView(this);
        std::printf("%s %d,%d\n", what, int(p.x), int(p.y));
        std::fflush(stdout);
    }
    void touchesBegan(const Event& e) override { record("began", e); }
    void touchesMoved(const Event& e) override { record("moved", e); }
    void touchesEnded(const Event& e) override { record("ended", e); }
};

struct Check : ApplicationDelegate {
    std::shared_ptr<Window> window;
    std::vector<uint32_t> frame;
    int width = 0, height = 0;
    std::shared_ptr<std::function<void()>> repaint;

    bool didFinishLaunching(Application& app, const LaunchOptions&) override {
        width = Screen::main().pixelWidth();
        height = Screen::main().pixelHeight();
        frame.resize(size_t(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                frame[size_t(y) * width + x] = 0xFF000000u | uint32_t((x * 255) / width) << 16 |
                                               uint32_t((y * 255) / height) << 8 |
                                               uint32_t(((x / 16) ^ (y / 16)) & 1) * 255;
        window = std::make_shared<Window>(Screen::main().bounds());
        window->addSubview(std::make_shared<Pad>());
        window->subviews()[0]->setFrame(Screen::main().bounds());
        window->makeKeyAndVisible();
        const auto& args = app.arguments();
        if (args.size() == 2 && args[0] == "--png") {
            MemorySurface headless;
            headless.present(frame.data(), width, height, size_t(width) * 4);
            std::string error;
            if (!headless.writePNG(args[1], &error)) std::fprintf(stderr, "%s\n", error.c_str());
        }
        // Presented again and again, so that the window shows it whenever it is looked at.
        repaint = std::make_shared<std::function<void()>>();
        *repaint = [this, &app, first = true]() mutable {
            app.surface().present(frame.data(), width, height, size_t(width) * 4);
            if (first) std::printf("ready %s\n", app.hasWindow() ? "window" : "headless");
            first = false;
            std::fflush(stdout);
            hostfoundation::RunLoop::main().perform(1.0 / 30, *repaint);
        };
        hostfoundation::RunLoop::main().perform(0, *repaint);
        return true;
    }
    void willTerminate(Application&) override {
        std::printf("will-terminate\n");
        std::fflush(stdout);
    }
};

} // namespace

int main(int argc, char** argv) {
    Check check;
    return Application::shared().run(argc, argv, check);
}
