#include "runner/ContentWindow.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "host/foundation/HostClock.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/Application.h"
#include "host/uikit/Event.h"
#include "host/uikit/Screen.h"
#include "host/uikit/SdlWindow.h"
#include "host/uikit/View.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/View.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "player/core/headless/HeadlessView.h"
#include "player/core/input/PlayerInput.h"
#include "player/render/soft/surface/CpuBitmapSurface.h"
#include "runner/ContentEvents.h"

namespace player {

namespace {

using MouseKind = hostuikit::ScriptedEvent::Kind;

// The view over the whole window: its mouse touch is the mouse, handed to
// the player's view in view pixels.
class StageTouchView : public hostuikit::View {
public:
    StageTouchView(hostuikit::Rect frame, ContentSession& session) : View(frame), session_(session) {}

    void touchesBegan(const hostuikit::Event& e) override { send(mouse_.began(e), MouseKind::MouseDown); }
    void touchesMoved(const hostuikit::Event& e) override { send(mouse_.moved(e), MouseKind::MouseMove); }
    void touchesEnded(const hostuikit::Event& e) override { send(mouse_.ended(e), MouseKind::MouseUp); }
    // A touch the system takes back lets the button go where it was.
    void touchesCancelled(const hostuikit::Event& e) override { send(mouse_.ended(e), MouseKind::MouseUp); }

private:
    void send(const hostuikit::Touch* touch, MouseKind kind) {
        HeadlessView* stage = session_.view();
        if (!touch || !stage || !stage->view()) return;
        const hostuikit::Point at = touch->locationInView(this);
        const double scale = hostuikit::Screen::main().scale();
        ContentEvents::sendMouse(session_, stage->view(), kind, int32_t(at.x * scale), int32_t(at.y * scale));
    }

    ContentSession& session_;
    WindowMouse mouse_;
};

// Starts the session's frames once the application has launched, ticks
// them at the content's rate and presents each picture on the window.
class ContentWindowDelegate : public hostuikit::ApplicationDelegate {
public:
    ContentWindowDelegate(ContentSession& session, ContentEvents* events, const ContentRunOptions& options,
                          FILE* err)
        : session_(session), events_(events), options_(options), err_(err) {}

    int status() const { return status_; }

    bool didFinishLaunching(hostuikit::Application& app, const hostuikit::LaunchOptions&) override {
        if (!app.hasWindow()) {
            status_ = ContentWindow::kNoWindowStatus;
            app.terminate();
            return true;
        }
        app_ = &app;
        const hostuikit::Rect bounds = hostuikit::Screen::main().bounds();
        window_ = std::make_shared<hostuikit::Window>(bounds);
        window_->addSubview(std::make_shared<StageTouchView>(bounds, session_));
        window_->makeKeyAndVisible();
        const double rate = session_.file() ? session_.file()->frameRate() : 0;
        interval_ = 1.0 / std::clamp(rate, 0.01, 1000.0);
        next_ = hostfoundation::HostClock::now();
        tick_ = std::make_shared<std::function<void()>>();
        *tick_ = [this, weak = std::weak_ptr<std::function<void()>>(tick_)] {
            if (!weak.lock() || stopped_) return;
            tick();
            if (stopped_) return;
            // The next frame is due one period after this one was; a run
            // that fell behind by more than a frame starts again from now.
            const double now = hostfoundation::HostClock::now();
            next_ += interval_;
            if (next_ < now - interval_) next_ = now;
            if (auto next = weak.lock())
                hostfoundation::RunLoop::main().perform(std::max(0.0, next_ - now), *next);
        };
        hostfoundation::RunLoop::main().perform(0, *tick_);
        return true;
    }

    void willResignActive(hostuikit::Application&) override {
        if (HeadlessPlayer* player = session_.player()) player->keyboard().setApplicationActive(false, 0);
        resigned_ = true;
    }
    void didBecomeActive(hostuikit::Application&) override {
        // The launch's activation is the state the player starts in.
        if (!resigned_) return;
        resigned_ = false;
        if (HeadlessPlayer* player = session_.player()) player->keyboard().setApplicationActive(true, 0);
    }
    void willTerminate(hostuikit::Application&) override { stopped_ = true; }

    // The window's keys, as the key lines of an events file give them.
    void keyEvent(hostuikit::Application&, const hostuikit::KeyEvent& key) override {
        HeadlessPlayer* player = session_.player();
        HeadlessView* stage = session_.view();
        if (!player || !stage || !stage->view()) return;
        const int32_t character = key.character.size() == 1 ? int32_t(uint8_t(key.character[0])) : 0;
        PlayerInput::of(*player).send(InputEvent::key(key.down, key.code, character), stage->view());
    }

private:
    void tick() {
        const bool held = options_.frames >= 0 && frame_ >= uint64_t(options_.frames);
        if (!held) {
            const bool playing = session_.player() && session_.playFrame([&] {
                if (events_) events_->release(session_, frame_);
            });
            ++frame_;
            if (const std::string error = session_.frameError(); !error.empty()) {
                std::fprintf(err_, "%s: %s\n", options_.programName.c_str(), error.c_str());
                return finish(ContentRunner::kBadInputStatus);
            }
            if (options_.failOnError && session_.errorReports() > 0)
                return finish(ContentRunner::kErrorStatus);
            if (!playing) return finish(0);
        }
        // A new picture is presented at once; an unchanged one again now
        // and then, held or not, so that the window shows it whenever it
        // is uncovered.
        const double now = hostfoundation::HostClock::now();
        HeadlessView* stage = session_.view();
        // A GL context presents every frame it draws.
        const bool drawn =
            !held && stage &&
            (!stage->lastPresented().empty() || (!stage->context() && stage->displayContext()));
        if (drawn || now - presentedAt_ >= kRepresentInterval) {
            present();
            presentedAt_ = now;
        }
    }

    void present() {
        HeadlessView* stage = session_.view();
        CpuDisplayContext* context = stage ? stage->context() : nullptr;
        ViewDisplayContext::PresentedPicture picture;
        if (!context && stage && stage->displayContext() &&
            stage->displayContext()->presentedPicture(picture)) {
            // What a GL context presented last.
            app_->surface().present(picture.pixels, picture.width, picture.height, picture.stride);
            return;
        }
        CpuBitmapSurface* front = context ? context->frontSurface() : nullptr;
        if (!front || !front->hasPixels()) return;
        const ViewSize size = context->size();
        app_->surface().present(reinterpret_cast<const uint32_t*>(front->storageRow(0)), size.width,
                                size.height, size_t(front->rowBytes()));
    }

    void finish(int status) {
        status_ = status;
        stopped_ = true;
        app_->terminate();
    }

    ContentSession& session_;
    ContentEvents* events_;
    const ContentRunOptions& options_;
    FILE* err_;
    hostuikit::Application* app_ = nullptr;
    std::shared_ptr<hostuikit::Window> window_;
    std::shared_ptr<std::function<void()>> tick_;
    // Seconds between presents of an unchanged picture.
    static constexpr double kRepresentInterval = 0.25;
    double presentedAt_ = -1e9;
    double interval_ = 1.0 / 30;
    double next_ = 0;
    // Frames played: the first as the content started.
    uint64_t frame_ = 1;
    bool stopped_ = false;
    bool resigned_ = false;
    int status_ = 0;
};

} // namespace

bool WindowMouse::changes(const hostuikit::Event& e) const {
    for (const auto& touch : e.touches)
        if (touch == touch_) return true;
    return false;
}

const hostuikit::Touch* WindowMouse::began(const hostuikit::Event& e) {
    if (touch_ || e.touches.empty()) return nullptr;
    touch_ = e.touches.front();
    return touch_.get();
}

const hostuikit::Touch* WindowMouse::moved(const hostuikit::Event& e) const {
    return touch_ && changes(e) ? touch_.get() : nullptr;
}

const hostuikit::Touch* WindowMouse::ended(const hostuikit::Event& e) {
    if (!touch_ || !changes(e)) return nullptr;
    const hostuikit::Touch* touch = touch_.get();
    // The touch stays alive in the event that ends it.
    touch_.reset();
    return touch;
}

bool ContentWindow::displayPresent() {
    return hostuikit::SdlWindow::displayReachable(nullptr);
}

int ContentWindow::play(const qvmplus::AotBlockInfo& block, const std::string& path,
                        ContentRunOptions options, const std::string& title, FILE* out, FILE* err) {
    const bool window = !options.headless && displayPresent();
    // Through the device shell the stand-in application opens the window.
    options.window = options.shell && window;
    if (window && !options.shell) {
        const int status = run(block, path, options, title, out, err);
        if (status != kNoWindowStatus) return status;
    }
    return ContentRunner::run(block, path, options, out, err);
}

int ContentWindow::run(const qvmplus::AotBlockInfo& block, const std::string& path,
                       const ContentRunOptions& options, const std::string& title, FILE* out, FILE* err) {
    if (!displayPresent()) {
        std::fprintf(err, "%s: no display to open a window on\n", options.programName.c_str());
        return kNoWindowStatus;
    }
    std::error_code failure;
    if (!std::filesystem::is_regular_file(path, failure)) {
        std::fprintf(err, "%s: %s: no such file\n", options.programName.c_str(), path.c_str());
        return ContentRunner::kBadInputStatus;
    }
    std::unique_ptr<ContentEvents> events;
    if (!options.events.empty()) {
        std::string error;
        events = ContentEvents::load(options.events, error);
        if (!events) {
            std::fprintf(err, "%s: %s\n", options.programName.c_str(), error.c_str());
            return ContentRunner::kBadInputStatus;
        }
    }
    // The window's sound is heard.
    ContentRunOptions windowed = options;
    windowed.soundDevice = true;
    ContentSession session(block, windowed, out, err);
    if (!session.open(path, err)) return ContentRunner::kBadInputStatus;
    if (events) events->attach(session);
    // The window is the view's size in pixels, at the screen's scale 1.
    const HeadlessViewClient* client = session.view() ? session.view()->client() : nullptr;
    const ViewSize size = client ? client->size() : ViewSize{800, 600};
    std::vector<std::string> words = {options.programName,
                                      "--window",
                                      "--title",
                                      title,
                                      "--size",
                                      std::to_string(size.width) + "x" + std::to_string(size.height)};
    // A GL render mode draws through the player's own GL context on this
    // thread: the window puts its pictures up without a GL context of its
    // own, which the window system would refuse to make current beside it.
    if (options.renderMode == "gpu" || options.renderMode == "direct")
        words.push_back("--software-presenter");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ContentWindowDelegate delegate(session, events.get(), options, err);
    hostuikit::Application& app = hostuikit::Application::shared();
    const int ran = app.run(int(words.size()), argv.data(), delegate);
    // The view the events attached goes while the player is there.
    events.reset();
    hostfoundation::RunLoop::main().cancelAll();
    if (ran != 0) return ran;
    return delegate.status();
}

} // namespace player
